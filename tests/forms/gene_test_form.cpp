/*
 * Builds the demo module form's first page in code and gives the module hooks that the base form
 * calls. The constructor stacks the controls on the page named "tsOption1" and then runs the test
 * hook `prepareNext`. `InitSettings` applies the static settings from the header after the base
 * settings. `FillDescriptions` and `FillValues` fill entries 1 to 4 and leave the remaining
 * entries to the base form. `forgottenDescription` and `shortValues` can spoil a section on
 * purpose. `LookupRequested` sends each field to its own lookup.
 */
#include "gene_test_form.h"

#include "ComCtrls.h"
#include "ServerLink.h"
#include "TypInfo.h"

namespace genetest {

namespace {

// Entries 1 to 4 of the sections filled below. With one framework entry, the tests see five
// conditions.
constexpr int kModuleConditions = 4;

// Creates a control owned by the form, placed at left 8 with width 300. The caller stacks controls
// by passing top values that leave a 4-pixel gap, for example 4 + 60 gives 68.
template <class T>
T* Place(TfrmBaseGene* form, TWinControl* parent, const char* name, int top, int height,
         int tabOrder) {
    T* control = new T(form);
    control->SetName(name);
    control->SetParent(parent);
    control->SetBounds(8, top, 300, height);
    control->SetTabOrder(tabOrder);
    return control;
}

} // namespace

TfrmQmeDemo::TfrmQmeDemo(TComponent* owner) : TfrmQmeTst(owner) {
    SetName("frmQmeDemo");
    // The page comes from the base form by name. If it is missing, `dyn` gives no parent to the
    // controls below.
    auto* page = dyn<TWinControl>(FindComponent("tsOption1"));
    sp01 = Place<TSelectPanel>(this, page, "sp01", 4, 60, 0);
    sp01->SetCaption("费用编号");
    sp01->SetStyle(sp_Range);
    sp02 = Place<TSelectPanel>(this, page, "sp02", 68, 100, 1);
    sp02->SetCaption("费用清单");
    sp02->SetStyle(sp_Discrete);
    edDate = Place<TMaskEdit>(this, page, "edDate", 172, 21, 2);
    meNote = Place<TMemo>(this, page, "meNote", 196, 60, 3);
    cboKind = Place<TComboBox>(this, page, "cboKind", 260, 21, 4);
    for (const char* kind : {"全部", "管理费用", "销售费用"})
        cboKind->Items()->Add(kind);
    cboKind->SetItemIndex(0);
    sgRates = Place<TStringGrid>(this, page, "sgRates", 284, 80, 5);
    sgRates->SetColCount(3);
    sgRates->SetRowCount(2);
    sgRates->SetFixedCols(1);
    sgRates->SetFixedRows(1);
    // The hook runs last, so it sees every control and can set handlers before the controller
    // starts the form. The test `Start` sets the hook and then clears it again.
    SetBounds(0, 0, 640, 520);
    if (prepareNext)
        prepareNext(this);
}

void TfrmQmeDemo::InitSettings() {
    // The base settings go first, so the lines below add to them or replace them.
    TfrmQmeTst::InitSettings();
    if (useLookupWindow)
        serviceFlags_ |= kServiceLookupWindow;
    SetModuleConditionCount(kModuleConditions);
    SetDateFields(dateFields);
    SetRequiredFields(requiredFields);
    AddPageEndControl(cboKind);
}

bool TfrmQmeDemo::FillDescriptions(Variant& section, int index) {
    section[1] = VarArrayOf({Variant::OleStr(sp01->Caption()), Variant::OleStr("sp01")});
    section[2] = VarArrayOf({Variant::OleStr(sp02->Caption()), Variant::OleStr("sp02")});
    section[3] = VarArrayOf({Variant::OleStr("日期"), Variant::OleStr("edDate")});
    section[4] = VarArrayOf({Variant::OleStr("成本归属"), Variant::OleStr("cboKind")});
    // Puts a null into one entry. The base fill then makes the request fail with a warning that
    // names this index.
    if (forgottenDescription > 0)
        section[forgottenDescription] = Variant(VarNullValue);
    // The base form adds the framework entries after these; the print date is entry 5.
    return TfrmBaseGene::FillDescriptions(section, index);
}

bool TfrmQmeDemo::FillValues(Variant& section, int index) {
    PanelValue(sp01, section, 1);
    PanelValue(sp02, section, 2);
    section[3] = Variant::OleStr(DateTextTo8(edDate->Text()));
    // Stored as a 32-bit integer, so the value goes out as the index number, not as text.
    section[4] = std::int32_t{cboKind->ItemIndex()};
    if (!TfrmBaseGene::FillValues(section, index))
        return false;
    // Cuts the already-filled section down to `index`. The tests expect the request to fail with
    // one warning after this.
    if (shortValues)
        VarArrayRedim(section, index);
    return true;
}

void TfrmQmeDemo::LookupRequested(WORD key, TWinControl* control) {
    // The base handler runs first, and it also runs on a null control.
    TfrmBaseGene::LookupRequested(key, control);
    if (!control)
        return;
    // A single empty key, passed as the key list to the expense-table lookup.
    const Variant noKeys = VarArrayOf({Variant::OleStr("")});
    if (control == sp01->edBegin || control == sp01->edFinal || control == sp02->ListBox)
        PanelLookup(control, kExpenseTable, kExpenseQuery, allColumns, control->Text(), noKeys);
    else if (control == edDate)
        edDate->SetText(PickDate(edDate->Text(), true));
    else if (control == meNote)
        ShowPhrases(meNote);
}

STEWARD_REGISTER_CLASS(TfrmQmeDemo, [](auto&) {});

} // namespace genetest
