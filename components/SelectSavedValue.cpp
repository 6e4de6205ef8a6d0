/*
 * Converts a selection panel's value to and from a record text, which is a style name followed by
 * fields joined by RecordSeparator. It also builds list texts and splits them back into rows. Text
 * and Read must use the same field order: the sp_UserChoice choice is written before the values,
 * so Read knows which fields follow.
 */
#include "SelectSavedValue.h"

#include "Classes.h"
#include "LibStrs.h"

namespace {
constexpr char kSubItemMark = '\x01';
constexpr char kRowEnd = '\x04';
// Indexed by TSelectStyle, so this order must match the enum's order.
constexpr const char* kStyleNames[] = {"sp_Range", "sp_Discrete", "sp_UserChoice"};
constexpr const char* kRangeChoice = "True";
constexpr const char* kListChoice = "False";

std::string Field(std::string_view text, int n) {
    return GetField(text, RecordSeparatorText, n);
}
} // namespace

std::string TSelectSavedValue::Text() const {
    std::string text = kStyleNames[Style];
    auto field = [&text](std::string_view value) {
        text += RecordSeparator;
        text += value;
    };
    // Range fields are written for sp_Range and for sp_UserChoice in range mode; every other case
    // writes the list text.
    bool range = Style == sp_Range || (Style == sp_UserChoice && RangeMode);
    if (Style == sp_UserChoice)
        field(RangeMode ? kRangeChoice : kListChoice);
    if (range) {
        field(Begin);
        field(End);
    } else {
        field(List);
    }
    return text;
}

std::optional<TSelectSavedValue> TSelectSavedValue::Read(std::string_view text) {
    std::string kind = Field(text, 1);
    TSelectSavedValue value;
    // The defaults of a new value are already sp_Range with range input, so only Begin and End
    // need reading.
    if (kind == kStyleNames[sp_Range]) {
        value.Begin = Field(text, 2);
        value.End = Field(text, 3);
        return value;
    }
    if (kind == kStyleNames[sp_Discrete]) {
        value.Style = sp_Discrete;
        value.RangeMode = false;
        value.List = Field(text, 2);
        return value;
    }
    if (kind == kStyleNames[sp_UserChoice]) {
        value.Style = sp_UserChoice;
        // Any text other than the range choice, including a missing field, reads as list input.
        value.RangeMode = Field(text, 2) == kRangeChoice;
        if (value.RangeMode) {
            value.Begin = Field(text, 3);
            value.End = Field(text, 4);
        } else {
            value.List = Field(text, 3);
        }
        return value;
    }
    return std::nullopt;
}

void TSelectSavedValue::AppendRow(std::string& list, std::string_view caption,
                                  const TStrings& subItems) {
    list += caption;
    for (int k = 0; k < subItems.Count(); ++k) {
        list += kSubItemMark;
        list += subItems.Get(k);
    }
    list += kRowEnd;
}

bool TSelectSavedValue::ForEachRow(std::string_view list,
                                   const std::function<bool(std::vector<std::string>&&)>& add) {
    std::size_t start = 0;
    // The <= test lets the piece after the last row end be read, so a list without a final row end
    // still yields its last row. Empty pieces are skipped, so a row with an empty caption and no
    // sub-items does not come back.
    while (start <= list.size()) {
        std::size_t end = list.find(kRowEnd, start);
        if (end == std::string_view::npos)
            end = list.size();
        std::string_view piece = list.substr(start, end - start);
        start = end + 1;
        if (piece.empty())
            continue; // such as the one after the last row end
        std::vector<std::string> texts;
        for (std::size_t p = 0;;) {
            std::size_t q = piece.find(kSubItemMark, p);
            // Example: A #1 x #4 B #4 gives the rows [A, x] and [B].
            texts.emplace_back(piece.substr(p, q == std::string_view::npos ? piece.npos : q - p));
            if (q == std::string_view::npos)
                break;
            p = q + 1;
        }
        if (!add(std::move(texts)))
            return false;
    }
    return true;
}
