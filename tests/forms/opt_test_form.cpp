/*
 * Builds a small report option form on top of TfrmBaseOpt: the constructor places a range panel, a
 * kind combo, a check box, a memo and a title edit on the inherited first page. InitSettings lets
 * the base run first, then sets three module conditions and the must-fill list from the static
 * requiredFields. FillDescriptions and FillValues write slots 1 to 3 (panel, kind, title) before
 * handing on to the base. FillEnvironment lets the base fill first, then overwrites entry 10
 * whenever forcedMode is not negative.
 */
#include "opt_test_form.h"

#include "ComCtrls.h"

namespace opttest {

namespace {

// Matches the three slots that FillDescriptions and FillValues fill.
constexpr int kModuleConditions = 3;

// Creates the control with the form as owner, so the form's FindComponent finds it by name. Left
// edge and width are fixed; only top, height and tab order vary.
template <class T>
T* Place(TfrmBaseOpt* form, TWinControl* parent, const char* name, int top, int height,
         int tabOrder) {
    T* control = new T(form);
    control->SetName(name);
    control->SetParent(parent);
    control->SetBounds(8, top, 300, height);
    control->SetTabOrder(tabOrder);
    return control;
}

} // namespace

TfrmQmeOpt::TfrmQmeOpt(TComponent* owner) : TfrmBaseOpt(owner) {
    SetName("frmQmeOpt");
    // The first page comes from the inherited option form and is found by name.
    auto* page = dyn<TWinControl>(FindComponent("tsOption1"));
    sp01 = Place<TSelectPanel>(this, page, "sp01", 4, 60, 0);
    sp01->SetCaption("费用编号");
    sp01->SetStyle(sp_Range);
    cboKind = Place<TComboBox>(this, page, "cboKind", 68, 21, 1);
    for (const char* kind : {"全部", "管理费用", "销售费用"})
        cboKind->Items()->Add(kind);
    cboKind->SetItemIndex(0);
    chkAll = Place<TCheckBox>(this, page, "chkAll", 92, 17, 2);
    meNote = Place<TMemo>(this, page, "meNote", 112, 40, 3);
    edTitle = Place<TEdit>(this, page, "edTitle", 156, 21, 4);
    SetBounds(0, 0, 640, 520);
}

void TfrmQmeOpt::InitSettings() {
    TfrmBaseOpt::InitSettings();
    SetModuleConditionCount(kModuleConditions);
    SetRequiredFields(requiredFields);
}

bool TfrmQmeOpt::FillEnvironment(Variant& section, int count) {
    if (!TfrmBaseOpt::FillEnvironment(section, count))
        return false;
    // This runs after the base has filled the section, so a non-negative forcedMode replaces
    // whatever the base wrote in entry 10.
    if (forcedMode >= 0)
        section[10] = std::int32_t{forcedMode};
    return true;
}

bool TfrmQmeOpt::FillDescriptions(Variant& section, int index) {
    // Each description pairs a display text with a control name; slot 1 uses the panel's current
    // caption.
    section[1] = VarArrayOf({Variant::OleStr(sp01->Caption()), Variant::OleStr("sp01")});
    section[2] = VarArrayOf({Variant::OleStr("成本归属"), Variant::OleStr("cboKind")});
    section[3] = VarArrayOf({Variant::OleStr("标题"), Variant::OleStr("edTitle")});
    return TfrmBaseOpt::FillDescriptions(section, index);
}

bool TfrmQmeOpt::FillValues(Variant& section, int index) {
    PanelValue(sp01, section, 1);
    section[2] = std::int32_t{cboKind->ItemIndex()};
    section[3] = Variant::OleStr(edTitle->Text());
    return TfrmBaseOpt::FillValues(section, index);
}

STEWARD_REGISTER_CLASS(TfrmQmeOpt, [](auto&) {});

} // namespace opttest
