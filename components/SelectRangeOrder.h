// TSelectRangeRule: how a selection panel orders its range (begin and end texts) when the
// user leaves it, by the kind of value it holds. No widgets.
#pragma once

#include "LibStrs.h"

#include <string>
#include <string_view>

enum TValueType { vt_String, vt_Number, vt_Date, vt_Time, vt_Float, vt_OtherMask };

struct TSelectRangeRule {
    TValueType ValueType = vt_String;
    std::string EmptyMaskText; // what an empty edit shows under the edit mask
    bool UseDiscard = false;
    std::string Discard;
    bool AutoChangeDateSite = true;
    TDateType DateType = dt_NoneCare;
    std::string DateSign = "/";

    // Orders begin and end in place; true when they were exchanged (vt_Float texts are
    // rewritten in their canonical form either way).
    bool Order(std::string& begin, std::string& end) const;

    // A shown date read for ordering; 0 (earlier than every date) for no date.
    static TDateTime ReadDate(std::string_view text, TDateType type, std::string_view sign,
                              std::string_view emptyMaskText);
    // A decimal text in plain notation without superfluous zeros, the same under every
    // locale; false for a non-number.
    static bool CanonicalDecimal(std::string_view text, std::string& result);

private:
    bool Exempt(const std::string& begin, const std::string& end) const;
};
