// Language files applied to a small form holding the common controls.
#include "ComCtrls.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "FuzzInput.h"
#include "LangReader.h"
#include "Mask.h"
#include "StdCtrls.h"

namespace {
// The control is owned by form, so the form's Free at the end of each input releases it as well.
template <class T> T* Add(TForm* form, TWinControl* parent, const char* name) {
    auto* control = new T(form);
    control->SetName(name);
    control->SetParent(parent);
    return control;
}

// A fresh form for every input, so text applied by one language file never carries into the next;
// the combo item and the two list view columns give the reader entries to change.
TForm* MakeForm() {
    TForm* form = Create<TForm>(nullptr);
    form->SetName("Form1");
    auto* panel = Add<TPanel>(form, form, "Panel1");
    Add<TLabel>(form, panel, "Label1");
    Add<TEdit>(form, panel, "Edit1");
    Add<TMaskEdit>(form, panel, "MaskEdit1")->SetEditMask("9999/99/99;1;_");
    Add<TMemo>(form, form, "Memo1");
    Add<TCheckBox>(form, form, "CheckBox1");
    Add<TComboBox>(form, form, "ComboBox1")->Items()->Add("one");
    Add<TListBox>(form, form, "ListBox1");
    auto* list = Add<TListView>(form, form, "ListView1");
    list->Columns()->Add();
    list->Columns()->Add();
    return form;
}
} // namespace

// Order matters: the application must exist before any control is made, and the form is freed
// after the reader has applied the document.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::StartHeadlessApplication();
    TXmlDocument document = LoadXmlText(fuzz::AsText(data, size));
    TForm* form = MakeForm();
    auto reader = std::make_shared<TLangReader>(document);
    reader->ReadComponent(form);
    form->Free();
    return 0;
}
