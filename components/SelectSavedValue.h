// TSelectSavedValue: a selection panel's value as the record text a condition scheme keeps
// (spSaveValue), written and read without any widget. Fields are separated by #3; a list is
// its rows in order, each the caption, then #1 and the text of each sub-item, then #4.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TStrings;

enum TSelectStyle { sp_Range, sp_Discrete, sp_UserChoice };

inline constexpr const char* kSaveValueParseError = "parse spSaveValue error";

struct TSelectSavedValue {
    TSelectStyle Style = sp_Range;
    // sp_UserChoice: range input ("True") or list input ("False"). sp_Range is always
    // range input, sp_Discrete always list input.
    bool RangeMode = true;
    std::string Begin, End; // range input
    std::string List;       // list input: the list text

    // The record text: "sp_Range" #3 begin #3 end, "sp_Discrete" #3 list,
    // "sp_UserChoice" #3 "True" #3 begin #3 end, or "sp_UserChoice" #3 "False" #3 list.
    std::string Text() const;
    // Nothing for a first field that names no style. Missing fields read as empty; an
    // sp_UserChoice choice other than "True" is list input.
    static std::optional<TSelectSavedValue> Read(std::string_view text);

    // ---- List texts ----
    // Appends one row to a list text.
    static void AppendRow(std::string& list, std::string_view caption, const TStrings& subItems);
    // Calls add(texts) for every non-empty row of a list text, in order, texts being the
    // caption and the sub-items; stops and returns false as soon as add does.
    static bool ForEachRow(std::string_view list,
                           const std::function<bool(std::vector<std::string>&&)>& add);
};
