// Saved values of the selection panel read back into a panel, then saved and ordered as
// leaving the panel does. Two bytes choose the panel's style, value type, edit mask and
// date display; the rest is the saved value.
#include "Forms.h"
#include "FuzzInput.h"
#include "SelectPnl.h"

#include <cstdio>
#include <cstdlib>

namespace {
constexpr const char* kMasks[] = {"",         "9999/99/99;1;_", "999/99/99;1;_",
                                  "!999;0; ", "99:99;1;_",      ">LLL;0;_"};
constexpr TValueType kValueTypes[] = {vt_String, vt_Number, vt_Date,
                                      vt_Time,   vt_Float,  vt_OtherMask};
constexpr TSelectStyle kStyles[] = {sp_Range, sp_Discrete, sp_UserChoice};

// The widget-free reader: a value it reads writes a text that reads back to the same text.
void CheckSavedValueText(std::string_view text) {
    std::optional<TSelectSavedValue> value = TSelectSavedValue::Read(text);
    if (!value)
        return;
    std::string written = value->Text();
    std::optional<TSelectSavedValue> again = TSelectSavedValue::Read(written);
    if (!again || again->Text() != written) {
        std::fprintf(stderr, "saved value does not read back: \"%s\"\n", written.c_str());
        std::abort();
    }
    TSelectSavedValue::ForEachRow(value->List, [](std::vector<std::string>&&) { return true; });
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::StartHeadlessApplication();
    std::string_view rest = fuzz::AsText(data, size);
    unsigned kind = fuzz::TakeByte(rest);
    unsigned look = fuzz::TakeByte(rest);
    TSelectStyle style = kStyles[kind % std::size(kStyles)];
    TValueType valueType = kValueTypes[kind / 3 % std::size(kValueTypes)];
    std::string mask = kMasks[look % std::size(kMasks)];
    auto dateType = static_cast<TDateType>(look / 8 % 6);
    bool withDates = kind & 0x80;
    CheckSavedValueText(rest);

    TForm* form = Create<TForm>(nullptr);
    auto* panel = new TSelectPanel(form);
    panel->SetParent(form);
    panel->SetStyle(style);
    panel->SetValueType(valueType);
    panel->SetEditMask(mask);
    panel->SetDateType(dateType);
    TSaveValueDates dates{mask, static_cast<int>(dateType), "/"};
    try {
        panel->LoadSaveValue(std::string(rest), withDates ? &dates : nullptr);
    } catch (const Exception&) {
        // A list that cannot be rebuilt is reported, by design.
    }
    std::string saved = panel->SaveValue();
    (void)panel->RebuildList(panel->ListText());

    TSelectPanel::TRangeRule rule;
    rule.ValueType = valueType;
    rule.EmptyMaskText = panel->EmptyMaskText();
    rule.DateType = dateType;
    std::string begin = panel->edBegin->Text();
    std::string end = panel->edFinal->Text();
    (void)TSelectPanel::OrderRange(begin, end, rule);
    form->Free();
    return 0;
}
