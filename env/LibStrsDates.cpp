// Dates in their displayed, stored (date-8 "YYYYMMDD", year-month "YYYYMM") and shifted
// forms, and the evaluation of a condition scheme's date-shift rules.
#include "LibStrs.h"
#include "SysUtils.h"

#include <cstdint>
#include <cstdio>
#include <optional>

namespace {

// Year bounds that AddMonthsClamped enforces on its result; a month shift landing outside them
// yields nullopt rather than a date.
constexpr int MinYear = 1;
constexpr int MaxYear = 9999;
constexpr int DaysPerWeek = 7;
constexpr int MonthsPerYear = 12;
// Eight is the length of a date-8 text. Six is the year-month length, which ShiftRuleDate also
// uses to tell a year-month text from a full date and which gives the year-month prefix of a
// date-8.
constexpr std::size_t Date8Length = 8;
constexpr std::size_t YearMonthLength = 6;
// IsValidDate8 compares against these as text. That matches numeric order because ParseDate8Parts
// only admits eight-character all-digit texts: any non-digit part reads as 0 and is rejected.
constexpr std::string_view FirstValidDate8 = "17530101";
constexpr std::string_view LastValidDate8 = "99991231";

// Period kinds and forms of a schedule's period array.
constexpr int PeriodDaily = 0;
// Element 0 of a period array. Any other kind, hourly included, makes FirstPeriodDate return "".
constexpr int PeriodWeekly = 1;
constexpr int PeriodMonthly = 2;
// Element 0 of the monthly parameter array picks between a fixed day of the month and an n-th
// weekday.
constexpr int MonthlyOnDay = 0;
constexpr int MonthlyOnWeekday = 1;
// Occurrences 0..3 are the first to fourth matching weekday of the month, and 4 is the last. The
// fourth always falls by day 28, since the first falls within days 1..7.
constexpr int LastOccurrence = 4;

// Plain holder with no checks of its own. Validity is decided by DayOf.
struct CivilDate {
    int year = 0;
    int month = 0;
    int day = 0;
};

// A whole day of the calendar, counted as date values count (0 = 30 December 1899).
using DayNumber = std::int64_t;

// TryEncodeDate rejects impossible dates such as 30 February, so a present result always names a
// real calendar day.
std::optional<DayNumber> DayOf(const CivilDate& date) {
    TDateTime value = 0;
    if (!TryEncodeDate(date.year, date.month, date.day, value)) {
        return std::nullopt;
    }
    return static_cast<DayNumber>(value);
}

// 1 January 0001 and 31 December 9999 as day numbers.
constexpr DayNumber FirstDay = -693593;
// InCalendar uses these bounds to keep day arithmetic within years 1..9999, so CivilOf and
// DecodeDate are only given days inside them.
constexpr DayNumber LastDay = 2958465;

// The day of the date value 0: no date.
constexpr DayNumber NoDateDay = 0;

// Every added-day result passes through here. Date8OfDay turns any day outside the calendar into
// "".
bool InCalendar(DayNumber day) {
    return day >= FirstDay && day <= LastDay;
}

// The caller must pass an in-calendar day; no check is made here.
CivilDate CivilOf(DayNumber day) {
    CivilDate date;
    DecodeDate(static_cast<TDateTime>(day), date.year, date.month, date.day);
    return date;
}

// The whole day a date value falls on; nullopt outside years 1..9999.
std::optional<DayNumber> DayOfValue(TDateTime value) {
    // The bounds admit fractional values within the first and last day. Written as a negated test,
    // it also rejects NaN, because every comparison with NaN is false.
    if (!(value > FirstDay - 1 && value < LastDay + 1)) {
        return std::nullopt;
    }
    // Decoding and re-encoding drops the time part. For example, a value of 45000.75 yields day
    // 45000.
    CivilDate date;
    DecodeDate(value, date.year, date.month, date.day);
    return DayOf(date);
}

// 0 = Sunday ... 6 = Saturday.
int WeekdayOf(DayNumber day) {
    // DayOfWeek counts 1 = Sunday to 7 = Saturday, so subtracting one gives 0..6.
    return DayOfWeek(static_cast<TDateTime>(day)) - 1;
}

// (value mod 7) taken in 0..6.
int PositiveMod7(int value) {
    // The C++ % operator keeps the dividend's sign. For example, -3 % 7 is -3; adding 7 and taking
    // % 7 again gives 4.
    return ((value % DaysPerWeek) + DaysPerWeek) % DaysPerWeek;
}

// The %.*lld precision pads with leading zeros to width but never truncates. Padded(5, 2) is "05",
// Padded(113, 2) is "113", and a negative value keeps its sign in front of the zeros.
std::string Padded(std::int64_t value, int width) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.*lld", width, static_cast<long long>(value));
    return buffer;
}

// For years 1..9999 the result is always eight characters; year 1 gives "00010101".
std::string Date8Of(const CivilDate& date) {
    return Padded(date.year, 4) + Padded(date.month, 2) + Padded(date.day, 2);
}

std::string Date8OfDay(DayNumber day) {
    return InCalendar(day) ? Date8Of(CivilOf(day)) : "";
}

// A date-8 part: its digits as a number, 0 when it is empty or has any other character.
int DigitsValue(std::string_view part) {
    // Parts are at most four characters, so the accumulation cannot overflow an int.
    if (part.empty()) {
        return 0;
    }
    int value = 0;
    for (const char c : part) {
        if (c < '0' || c > '9') {
            return 0;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

// A zero part, whether written "00" or containing a non-digit, is rejected before the real-date
// check.
std::optional<CivilDate> ParseDate8Parts(std::string_view text) {
    if (text.size() != Date8Length) {
        return std::nullopt;
    }
    const CivilDate date{DigitsValue(text.substr(0, 4)), DigitsValue(text.substr(4, 2)),
                         DigitsValue(text.substr(6, 2))};
    if (date.year == 0 || date.month == 0 || date.day == 0 || !DayOf(date)) {
        return std::nullopt;
    }
    return date;
}

// The day a date-8 text names. "18991230" is the date value 0, which stands for no date,
// so it names no day and is never shifted.
std::optional<DayNumber> DayOfDate8(std::string_view text) {
    // "18991230" parses to day 0 and is therefore treated as no date.
    const auto date = ParseDate8Parts(text);
    const auto day = date ? DayOf(*date) : std::nullopt;
    return day && *day != NoDateDay ? day : std::nullopt;
}

// The first UTF-8 character of the separator; only that one is written between parts.
std::string_view FirstCharacter(std::string_view text) {
    // The length comes from the UTF-8 lead byte and is cut to what is present. An empty separator
    // makes the parts join with nothing between them.
    if (text.empty()) {
        return text;
    }
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 1;
    if (lead >= 0xF0) {
        length = 4;
    } else if (lead >= 0xE0) {
        length = 3;
    } else if (lead >= 0xC0) {
        length = 2;
    }
    return text.substr(0, std::min(length, text.size()));
}

// Only codes 1..5 have a display form; dt_NoneCare and any other number get "" or 0.
bool IsDisplayCode(int code) {
    return code >= dt_YYYYMMDD && code <= dt_YYYMMDD;
}

// For example, 2024 gives 113. Years before 1912 give 0 or a negative number, which Padded prints
// with its sign.
int MinguoYear(int year) {
    return year - MinguoYearOffset;
}

std::string Joined(std::string_view sep, const std::string& a, const std::string& b) {
    return a + std::string(sep) + b;
}

// The three-part form joins twice, so the separator appears between each pair of parts.
std::string Joined(std::string_view sep, const std::string& a, const std::string& b,
                   const std::string& c) {
    return Joined(sep, Joined(sep, a, b), c);
}

// The date a date value or a date-8 text variant names.
std::optional<DayNumber> DayOfVariant(const Variant& value) {
    // By-reference values are looked through before the type is tested.
    const Variant& target = value.Deref();
    switch (target.VType()) {
    // A date value of 0 is no date; any other date value falls on its whole day.
    case varDate:
        // The date value 0 means no date.
        return target.AsDate() == 0 ? std::nullopt : DayOfValue(target.AsDate());
    // Both string kinds are read as date-8 texts. Any other type, numbers included, names no day.
    case varString:
    case varOleStr:
        return DayOfDate8(target.AsString());
    default:
        return std::nullopt;
    }
}

// Works in total months since year 0. For example, 2024-01-31 plus 1 gives total 24290 → 2024,
// month 2, and the day is clamped to 29. A remainder of 0 means December of the year before. Any
// year below 1, including year 0 for small or negative totals, is rejected.
std::optional<DayNumber> AddMonthsClamped(DayNumber day, std::int64_t months) {
    const CivilDate date = CivilOf(day);
    const std::int64_t total = std::int64_t{date.year} * MonthsPerYear + date.month + months;
    std::int64_t year = total / MonthsPerYear;
    std::int64_t month = total % MonthsPerYear;
    if (month == 0) {
        month = MonthsPerYear;
        --year;
    }
    if (year < MinYear || year > MaxYear) {
        return std::nullopt;
    }
    const CivilDate moved{
        static_cast<int>(year), static_cast<int>(month),
        std::min(date.day, DaysInMonth(static_cast<int>(year), static_cast<int>(month)))};
    return DayOf(moved);
}

// Whole years are shifted as months, so 29 February plus one year lands on 28 February.
std::optional<DayNumber> AddYearsClamped(DayNumber day, std::int64_t years) {
    return AddMonthsClamped(day, years * MonthsPerYear);
}

std::optional<DayNumber> AddDays(DayNumber day, std::int64_t days) {
    const DayNumber moved = day + days;
    return InCalendar(moved) ? std::optional<DayNumber>(moved) : std::nullopt;
}

// The unit must be exactly one character; a longer or empty text is an unknown unit.
std::optional<DayNumber> ShiftDay(DayNumber day, std::string_view unit, std::int64_t n) {
    if (unit.size() != 1) {
        return std::nullopt;
    }
    switch (unit[0]) {
    case 'Y':
    case 'y':
        return AddYearsClamped(day, n);
    case 'M':
    case 'm':
        return AddMonthsClamped(day, n);
    case 'D':
    case 'd':
        return AddDays(day, n);
    default:
        return std::nullopt;
    }
}

std::string ShiftDate8(std::string_view date8, std::string_view unit, std::int64_t n) {
    const auto day = DayOfDate8(date8);
    const auto shifted = day ? ShiftDay(*day, unit, n) : std::nullopt;
    return shifted ? Date8OfDay(*shifted) : std::string();
}

// The caller passes an in-calendar day, so day 1 of its month always encodes.
DayNumber FirstOfMonth(DayNumber day) {
    const CivilDate date = CivilOf(day);
    return *DayOf({date.year, date.month, 1});
}

// DaysInMonth makes the month's last day always encodable for an in-calendar day.
DayNumber LastOfMonth(DayNumber day) {
    const CivilDate date = CivilOf(day);
    return *DayOf({date.year, date.month, DaysInMonth(date.year, date.month)});
}

// An integer element of a schedule array.
int IntegerAt(const Variant& array, int index) {
    // AsInteger may raise on a non-integer element. Both public callers catch it and return their
    // empty result.
    return array.Deref()[index].Deref().AsInteger();
}

// Parameters are [N, w]. From a Wednesday (3) with w = 1 and N = 2, the weekday is already past,
// so weeks = 2: 14 + (1 − 3) = 12 days later. With w = 3 and N = 1, the date itself is returned.
std::string WeeklyFirstDate(DayNumber day, const Variant& parameters) {
    const int interval = IntegerAt(parameters, 0);
    const int weekday = IntegerAt(parameters, 1);
    if (interval < 1 || weekday < 0 || weekday >= DaysPerWeek) {
        return {};
    }
    const int today = WeekdayOf(day);
    const std::int64_t weeks = weekday >= today ? interval - 1 : interval;
    const auto result = AddDays(day, DaysPerWeek * weeks + (weekday - today));
    return result ? Date8OfDay(*result) : std::string();
}

std::string MonthlyOnDayFirstDate(DayNumber day, const Variant& parameters) {
    const int interval = IntegerAt(parameters, 1);
    const int dayOfMonth = IntegerAt(parameters, 2);
    constexpr int MaxDayOfMonth = 31;
    if (interval < 1 || dayOfMonth < 1 || dayOfMonth > MaxDayOfMonth) {
        return {};
    }
    // If the target day is still ahead this month, the count starts from the current month. For
    // example, from 2024-01-20 with D = 15 and N = 1, the result lands in February.
    const int monthOffset = dayOfMonth >= CivilOf(day).day ? interval - 1 : interval;
    const auto month = AddMonthsClamped(day, monthOffset);
    if (!month) {
        return {};
    }
    // Only the year-month of the shifted month is kept, so its clamped day does not matter. For
    // example, D = 31 in February 2024 gives "20240231", which fails validation and falls back to
    // 20240229.
    std::string candidate = Date8OfDay(*month).substr(0, YearMonthLength) + Padded(dayOfMonth, 2);
    if (IsValidDate8(candidate)) {
        return candidate;
    }
    // Day 31 of a shorter month falls on its last day.
    return Date8OfDay(LastOfMonth(*month));
}

// If the month starts on a Tuesday (2), Monday (1) occurrence 0 is first + PositiveMod7(−1) =
// first + 6, the 7th. For the last occurrence, going back from a Thursday month end to Monday
// subtracts 3.
std::optional<DayNumber> WeekdayOccurrence(DayNumber day, int monthOffset, int occurrence,
                                           int weekday) {
    const auto month = AddMonthsClamped(day, monthOffset);
    if (!month) {
        return std::nullopt;
    }
    if (occurrence == LastOccurrence) {
        const DayNumber last = LastOfMonth(*month);
        return last - PositiveMod7(WeekdayOf(last) - weekday);
    }
    const DayNumber first = FirstOfMonth(*month);
    return first + PositiveMod7(weekday - WeekdayOf(first)) + DaysPerWeek * occurrence;
}

// Tries the month N−1 months ahead first. If that occurrence is already before the date, it takes
// the one N months ahead instead. A match on the date itself is kept.
std::string MonthlyOnWeekdayFirstDate(DayNumber day, const Variant& parameters) {
    const int interval = IntegerAt(parameters, 1);
    const int occurrence = IntegerAt(parameters, 2);
    const int weekday = IntegerAt(parameters, 3);
    if (interval < 1 || occurrence < 0 || occurrence > LastOccurrence || weekday < 0 ||
        weekday >= DaysPerWeek) {
        return {};
    }
    auto result = WeekdayOccurrence(day, interval - 1, occurrence, weekday);
    if (result && *result < day) {
        result = WeekdayOccurrence(day, interval, occurrence, weekday);
    }
    return result ? Date8OfDay(*result) : std::string();
}

std::string MonthlyFirstDate(DayNumber day, const Variant& parameters) {
    switch (IntegerAt(parameters, 0)) {
    case MonthlyOnDay:
        return MonthlyOnDayFirstDate(day, parameters);
    case MonthlyOnWeekday:
        return MonthlyOnWeekdayFirstDate(day, parameters);
    default:
        return {};
    }
}

// The EConvertError propagates to ShiftConditionDates, which then returns its empty result.
int RuleInteger(std::string_view text) {
    int value = 0;
    if (!TryTextToInt(text, value)) {
        throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
    }
    return value;
}

// Date-shift rule record fields (counted from 1).
constexpr int FieldConditionKind = 1;
// Field 1 equal to "0" marks a range rule with a start and an end side; anything else is a
// single-date rule.
constexpr std::string_view RangeConditionKind = "0";
// A single rule has its flag in field 3, its side in fields 4..7, its date type in 8 and its value
// position in 9. A range rule has its start flag in 3 with side 4..7, its end flag in 8 with side
// 9..12, its type in 13 and its position in 14.
constexpr int SingleShifted = 3;
constexpr int SingleDateType = 8;
constexpr int SinglePosition = 9;
constexpr int RangeStartShifted = 3;
constexpr int RangeEndShifted = 8;
constexpr int RangeDateType = 13;
constexpr int RangePosition = 14;
constexpr int RangeStartElement = 1;
constexpr int RangeEndElement = 2;

// Value array and rule list of a parameter set.
constexpr int ParameterValues = 1;
// The rule list holds its count at element 0 and one rule text per element from 1.
constexpr int ParameterRules = 3;

// One side of a rule: count, unit, kind and extra days from firstField on.
std::string RuleSideDate(const std::string& rule, int firstField, const std::string& baseDate) {
    // The side's fields are count, unit, kind and extra days, in that order.
    const auto field = [&](int offset) {
        return GetField(rule, RecordSeparatorText, firstField + offset);
    };
    const std::string count = field(0);
    const std::string unit = field(1);
    const std::string kind = field(2);
    const std::string extraDays = field(3);
    // An all-zero shift returns the base date without parsing anything; the unit is not examined.
    // An empty base therefore stays "".
    if (count == "0" && kind == "0" && extraDays == "0") {
        return baseDate;
    }
    return ShiftRuleDate(baseDate, count, unit, kind, extraDays);
}

void ApplyRule(const std::string& rule, std::string_view runDate8, Variant& values) {
    const auto field = [&](int n) { return GetField(rule, RecordSeparatorText, n); };
    // Date type "D" means a full date. Any other type works on the year-month, so the base becomes
    // the run date's first six characters.
    const bool isRange = field(FieldConditionKind) == RangeConditionKind;
    const bool fullDate = field(isRange ? RangeDateType : SingleDateType) == "D";
    // A run date that is no date gives no date to any full-date rule, shifted or not.
    const std::string baseDate(!fullDate              ? runDate8.substr(0, YearMonthLength)
                               : DayOfDate8(runDate8) ? runDate8
                                                      : std::string_view());
    // A single rule replaces the whole value at its position, and only when its shifted flag is
    // "Y".
    if (!isRange) {
        if (field(SingleShifted) == "Y") {
            values[RuleInteger(field(SinglePosition))] =
                RuleSideDate(rule, SingleShifted + 1, baseDate);
        }
        return;
    }
    // The value at a range rule's position must itself be an array. Its elements 1 and 2 receive
    // the start and end dates.
    Variant& pair = values[RuleInteger(field(RangePosition))].Deref();
    if (field(RangeStartShifted) == "Y") {
        pair[RangeStartElement] = RuleSideDate(rule, RangeStartShifted + 1, baseDate);
    }
    if (field(RangeEndShifted) == "Y") {
        pair[RangeEndElement] = RuleSideDate(rule, RangeEndShifted + 1, baseDate);
    }
}

} // namespace

// ---- Display forms ------------------------------------------------------------------------------

std::string DateToCodeText(int code, std::string_view separator, TDateTime date) {
    // Date 0 is tested directly because DayOfValue accepts it as day 0. Code 5 with "/" turns
    // 2024-03-05 into "113/03/05"; for 1990, code 4 gives "79" and code 5 gives "079".
    const auto day = DayOfValue(date);
    if (date == 0 || !day || !IsDisplayCode(code)) {
        return {};
    }
    const CivilDate parts = CivilOf(*day);
    const std::string_view sep = FirstCharacter(separator);
    const std::string month = Padded(parts.month, 2);
    const std::string dayText = Padded(parts.day, 2);
    switch (code) {
    case dt_YYYYMMDD:
        return Joined(sep, Padded(parts.year, 4), month, dayText);
    case dt_MMDDYYYY:
        return Joined(sep, month, dayText, Padded(parts.year, 4));
    case dt_DDMMYYYY:
        return Joined(sep, dayText, month, Padded(parts.year, 4));
    case dt_YYMMDD:
        return Joined(sep, Padded(MinguoYear(parts.year), 2), month, dayText);
    default:
        return Joined(sep, Padded(MinguoYear(parts.year), 3), month, dayText);
    }
}

// Codes 2 and 3 both put the month first, since their forms differ only in the position of the
// day.
std::string YearMonthToCodeText(int code, std::string_view separator, TDateTime date) {
    const auto day = DayOfValue(date);
    if (date == 0 || !day || !IsDisplayCode(code)) {
        return {};
    }
    const CivilDate parts = CivilOf(*day);
    const std::string_view sep = FirstCharacter(separator);
    const std::string month = Padded(parts.month, 2);
    switch (code) {
    case dt_YYYYMMDD:
        return Joined(sep, Padded(parts.year, 4), month);
    case dt_MMDDYYYY:
    case dt_DDMMYYYY:
        return Joined(sep, month, Padded(parts.year, 4));
    case dt_YYMMDD:
        return Joined(sep, Padded(MinguoYear(parts.year), 2), month);
    default:
        return Joined(sep, Padded(MinguoYear(parts.year), 3), month);
    }
}

// The whole separator splits the text, unlike the display side. With code 5 and "/", "113/02/30"
// gives 2024, month 2, day 30 → 1 February + 29 days = 2024-03-01. A missing field reads as "" and
// gives 0.
TDateTime CodeTextToDate(std::string_view text, int code, std::string_view separator) {
    std::string rest(TrimBlanks(text));
    if (rest.empty() || !IsDisplayCode(code)) {
        return 0;
    }
    const auto readField = [](std::string_view field) {
        // −1 marks an unreadable field. A 64-bit result leaves room to add the Minguo offset or a
        // large day count.
        int value = -1;
        return TryTextToInt(TrimBlanks(field), value) ? std::int64_t{value} : std::int64_t{-1};
    };
    const std::int64_t first = readField(SplitHead(rest, separator));
    const std::int64_t second = readField(SplitHead(rest, separator));
    const std::int64_t third = readField(rest);
    if (first <= 0 || second <= 0 || third <= 0) {
        return 0;
    }
    std::int64_t year = first;
    std::int64_t month = second;
    std::int64_t day = third;
    switch (code) {
    case dt_MMDDYYYY:
        year = third, month = first, day = second;
        break;
    case dt_DDMMYYYY:
        year = third, month = second, day = first;
        break;
    case dt_YYMMDD:
    case dt_YYYMMDD:
        year = first + MinguoYearOffset;
        break;
    default:
        break;
    }
    // Lower bounds were already enforced by the positivity test above.
    if (year > MaxYear || month > MonthsPerYear) {
        return 0;
    }
    const auto firstOfMonth = DayOf({static_cast<int>(year), static_cast<int>(month), 1});
    // The day may run past the month's end, but not past the calendar's.
    const auto result = firstOfMonth ? AddDays(*firstOfMonth, day - 1) : std::nullopt;
    return result ? static_cast<TDateTime>(*result) : 0;
}

// ---- Stored forms -------------------------------------------------------------------------------

TDateTime Date8ToDate(std::string_view text) {
    // "18991230" also gives 0, because DayOfDate8 treats day 0 as no date.
    const auto day = DayOfDate8(text);
    return day ? static_cast<TDateTime>(*day) : 0;
}

// Unlike Date8ToDate, this accepts "18991230" and any real date from 17530101 on, and treats "" as
// valid.
bool IsValidDate8(std::string_view text) {
    if (text.empty()) {
        return true;
    }
    return ParseDate8Parts(text).has_value() && text >= FirstValidDate8 && text <= LastValidDate8;
}

int DaysInMonth(int year, int month) {
    return DaysInAMonth(year, month);
}

// ---- Shifting -----------------------------------------------------------------------------------

std::string ShiftDate(const Variant& date, std::string_view unit, int n) {
    // Any exception from reading the value, such as a failed AsDate or AsString, also gives "".
    try {
        const auto day = DayOfVariant(date);
        const auto shifted = day ? ShiftDay(*day, unit, n) : std::nullopt;
        return shifted ? Date8OfDay(*shifted) : std::string();
    } catch (...) {
        return {};
    }
}

// The value is wrapped as a date variant, so 0 still gives "".
std::string ShiftDate(TDateTime date, std::string_view unit, int n) {
    return ShiftDate(Variant::FromDate(date), unit, n);
}

// Element 1 is read before the kind, so a period array without it fails even for a daily period.
// Daily returns the date itself.
std::string FirstPeriodDate(std::string_view date8, const Variant& period) {
    try {
        const auto day = DayOfDate8(date8);
        if (!day) {
            return {};
        }
        const Variant& array = period.Deref();
        const Variant& parameters = array[1].Deref();
        switch (IntegerAt(array, 0)) {
        case PeriodDaily:
            return Date8OfDay(*day);
        case PeriodWeekly:
            return WeeklyFirstDate(*day, parameters);
        case PeriodMonthly:
            return MonthlyFirstDate(*day, parameters);
        default:
            return {};
        }
    } catch (...) {
        return {};
    }
}

// From 20240605, a Wednesday, with n = 1 the date moves to 20240612 (weekday 3). Kind "1" goes
// back 3 days to Sunday 20240609; any other kind goes forward 3 to Saturday 20240615.
std::string WeekEdgeDate(std::string_view date8, int n, std::string_view kind) {
    const auto day = DayOfDate8(date8);
    const auto moved = day ? AddDays(*day, std::int64_t{DaysPerWeek} * n) : std::nullopt;
    if (!moved) {
        return {};
    }
    const int weekday = WeekdayOf(*moved);
    const auto edge =
        kind == "1" ? AddDays(*moved, -weekday) : AddDays(*moved, DaysPerWeek - 1 - weekday);
    return edge ? Date8OfDay(*edge) : std::string();
}

// Both integers are parsed first, so a bad count or extra-days text raises even on the year-month
// path.
std::string ShiftRuleDate(std::string_view date, std::string_view count, std::string_view unit,
                          std::string_view kind, std::string_view extraDays) {
    const int n = RuleInteger(count);
    const int days = RuleInteger(extraDays);
    // Year-month texts ignore unit, kind and extra days. For example, "202401" with n = −1 goes
    // through "20240101" and "20231201" to "202312". An invalid or empty text gives "".
    if (date.size() <= YearMonthLength) {
        const std::string shifted = ShiftDate8(std::string(date) + "01", "M", n);
        return shifted.substr(0, std::min(shifted.size(), YearMonthLength));
    }
    // For weeks with kind "0", the day shift is 7·n + extra days. For example, n = 2 with 1 extra
    // day moves the date 15 days.
    if (unit == "0") {
        if (kind == "0") {
            return ShiftDate8(date, "D", std::int64_t{DaysPerWeek} * n + days);
        }
        return WeekEdgeDate(date, n, kind);
    }
    const auto day = DayOfDate8(date);
    const auto shifted = day ? AddMonthsClamped(*day, n) : std::nullopt;
    if (!shifted) {
        return {};
    }
    if (kind == "0") {
        const auto moved = AddDays(*shifted, days);
        return moved ? Date8OfDay(*moved) : std::string();
    }
    if (kind == "1") {
        return Date8OfDay(FirstOfMonth(*shifted));
    }
    if (kind == "2") {
        return Date8OfDay(LastOfMonth(*shifted));
    }
    // An unknown kind keeps the month-shifted date as it is.
    return Date8OfDay(*shifted);
}

// Rules apply in order to a copy of the value array, so a later rule can overwrite an earlier
// one's position. Any exception returns an empty text value instead of a partly updated array.
Variant ShiftConditionDates(const Variant& parameters, std::string_view runDate8) {
    try {
        const Variant& set = parameters.Deref();
        Variant values = set[ParameterValues].Deref();
        const Variant& rules = set[ParameterRules].Deref();
        const int ruleCount = IntegerAt(rules, 0);
        for (int i = 1; i <= ruleCount; ++i) {
            // Each rule is converted to its record text before its fields are read.
            ApplyRule(VarToStr(rules[i].Deref()), runDate8, values);
        }
        return values;
    } catch (...) {
        return Variant(std::string());
    }
}
