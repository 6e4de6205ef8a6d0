#include "SelectRangeOrder.h"

#include "NumText.h"

#include <cmath>
#include <cstdint>
#include <utility>

namespace {
// Years a date value can hold; a field outside them (before or after the Minguo offset)
// is no date.
constexpr std::int64_t kFirstYear = 1;
constexpr std::int64_t kLastYear = 9999;
// Decimals of the canonical form of a vt_Float text.
constexpr int kFloatDecimals = 15;

int CountOf(std::string_view text, std::string_view sign) {
    if (sign.empty())
        return 0;
    int n = 0;
    for (std::size_t p = text.find(sign); p != std::string_view::npos;
         p = text.find(sign, p + sign.size()))
        ++n;
    return n;
}

bool ReadInt(std::string_view text, int& value) {
    return TryTextToInt(TrimBlanks(text), value);
}

// A shown year-month text with the day "01" put where the date type expects it.
std::string WithFirstDay(std::string t, TDateType type, std::string_view sign) {
    std::string s(sign);
    if (type == dt_MMDDYYYY)
        return t.substr(0, 2) + s + "01" + t.substr(std::min<std::size_t>(2, t.size()));
    if (type == dt_DDMMYYYY)
        return "01" + s + t;
    return t + s + "01";
}
} // namespace

TDateTime TSelectRangeRule::ReadDate(std::string_view text, TDateType type, std::string_view sign,
                                     std::string_view emptyMaskText) {
    std::string t(TrimBlanks(text));
    if (t.empty() || t == TrimBlanks(emptyMaskText))
        return 0;
    int signs = CountOf(t, sign);
    if (signs == 1)
        t = WithFirstDay(std::move(t), type, sign);
    else if (signs != 2)
        return 0;
    int f[3];
    for (int i = 0; i < 3; ++i)
        if (!ReadInt(GetField(t, sign, i + 1), f[i]))
            return 0;
    // The year in 64 bits: a Minguo field near the top of int must not wrap into a year.
    std::int64_t year = 0;
    int month = 0, day = 0;
    switch (type) {
    case dt_YYYYMMDD:
        year = f[0], month = f[1], day = f[2];
        break;
    case dt_MMDDYYYY:
        year = f[2], month = f[0], day = f[1];
        break;
    case dt_DDMMYYYY:
        year = f[2], month = f[1], day = f[0];
        break;
    case dt_YYMMDD:
    case dt_YYYMMDD:
        year = std::int64_t(f[0]) + MinguoYearOffset, month = f[1], day = f[2];
        break;
    default:
        return 0;
    }
    if (year < kFirstYear || year > kLastYear)
        return 0;
    TDateTime date = 0;
    return TryEncodeDate(static_cast<int>(year), month, day, date) ? date : 0;
}

bool TSelectRangeRule::CanonicalDecimal(std::string_view text, std::string& result) {
    std::optional<double> value = TextToFloat(TrimBlanks(text));
    if (!value || !std::isfinite(*value))
        return false;
    std::string s = FloatToFixed(*value, kFloatDecimals);
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0')
            s.pop_back();
        if (s.back() == '.')
            s.pop_back();
    }
    if (s == "-0")
        s = "0";
    result = s;
    return true;
}

bool TSelectRangeRule::Exempt(const std::string& begin, const std::string& end) const {
    if (begin == EmptyMaskText || end == EmptyMaskText)
        return true;
    return UseDiscard && (TrimBlanks(begin) == Discard || TrimBlanks(end) == Discard);
}

bool TSelectRangeRule::Order(std::string& begin, std::string& end) const {
    if (begin.empty() || end.empty())
        return false;
    bool swap = false;
    switch (ValueType) {
    case vt_String:
    case vt_Time:
        swap = !Exempt(begin, end) && begin > end;
        break;
    case vt_Number: {
        // A text that is no integer counts as 0.
        int b = 0, e = 0;
        if (!ReadInt(begin, b))
            b = 0;
        if (!ReadInt(end, e))
            e = 0;
        swap = b > e;
        break;
    }
    case vt_Date:
        if (!AutoChangeDateSite || Exempt(begin, end))
            break;
        if (DateType == dt_NoneCare)
            swap = begin > end;
        else
            swap = ReadDate(begin, DateType, DateSign, EmptyMaskText) >
                   ReadDate(end, DateType, DateSign, EmptyMaskText);
        break;
    case vt_Float: {
        std::string b, e;
        if (!CanonicalDecimal(begin, b) || !CanonicalDecimal(end, e))
            break;
        begin = b;
        end = e;
        // The canonical texts are what the user sees, so they are what is compared.
        swap = TextToFloat(e).value_or(0) < TextToFloat(b).value_or(0);
        break;
    }
    case vt_OtherMask:
        break;
    }
    if (swap)
        std::swap(begin, end);
    return swap;
}
