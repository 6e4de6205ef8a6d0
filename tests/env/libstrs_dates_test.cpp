// Date routines of LibStrs, checked against the <chrono> calendar over whole ranges of days
// and against hand-picked cases where the rules have corners.
#include "LibStrs.h"
#include "SysUtils.h"

#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace std::chrono;

// Day 0 of TDateTime. ValueOf counts whole days from it, so 1899-12-31 is 1, 1900-01-01 is 2, and
// earlier days are negative.
constexpr sys_days ValueEpoch = sys_days{year{1899} / December / 30};
// The sweeps walk this range, which holds 2000, a century leap year, besides ordinary leap years.
constexpr sys_days RangeFirst = sys_days{year{1990} / January / 1};
constexpr sys_days RangeLast = sys_days{year{2040} / December / 31};

TDateTime ValueOf(sys_days day) {
    return static_cast<TDateTime>((day - ValueEpoch).count());
}

// Writes the calendar's date as eight digits with the year zero-padded to four, so 2004-03-05
// becomes "20040305". This is the oracle text every routine is compared with.
std::string Date8(const year_month_day& date) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02u%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

std::string Date8(sys_days day) {
    return Date8(year_month_day{day});
}

// Month arithmetic with the day lowered to the month's last when it does not exist.
year_month_day ClampedToMonth(year_month target, day wanted) {
    // Target 2004-02 with wanted 31 finds the last day 29 and gives 2004-02-29. A wanted day that
    // exists is kept.
    const day lastDay = year_month_day_last{target / last}.day();
    return target / (wanted > lastDay ? lastDay : wanted);
}

year_month_day AddMonths(const year_month_day& date, int n) {
    // year_month plus months carries into the year, so 2004-12 plus 1 is 2005-01, and 2004-01-31
    // plus 1 clamps to 2004-02-29.
    return ClampedToMonth(year_month{date.year(), date.month()} + months{n}, date.day());
}

year_month_day AddYears(const year_month_day& date, int n) {
    // Only the year moves, so 2004-02-29 plus one year clamps to 2005-02-28.
    return ClampedToMonth(year_month{date.year() + years{n}, date.month()}, date.day());
}

Variant ArrayOf(std::vector<Variant> values) {
    return VarArrayOf(std::move(values));
}

// Kind 1 with [interval, weekday]. The oracle reads the weekday as std::chrono does, 0 for Sunday
// through 6 for Saturday.
Variant WeeklyPeriod(int interval, int weekday) {
    return ArrayOf({1, ArrayOf({interval, weekday})});
}

// Kind 2 with sub-kind 0: every interval months, on the given day of the month.
Variant MonthlyDayPeriod(int interval, int dayOfMonth) {
    return ArrayOf({2, ArrayOf({0, interval, dayOfMonth})});
}

// Kind 2 with sub-kind 1: occurrence 0 to 3 picks the first to fourth such weekday, and 4 picks
// the last, as WeekdayInMonth reads it.
Variant MonthlyWeekdayPeriod(int interval, int occurrence, int weekday) {
    return ArrayOf({2, ArrayOf({1, interval, occurrence, weekday})});
}

// ---- Display forms ------------------------------------------------------------------------------

TEST(DateDisplay, FormatsEveryCodeAsTheCompanySeesIt) {
    const TDateTime march5 = EncodeDate(2004, 3, 5);
    // in2011 pushes the short-year form past two digits.
    const TDateTime in2011 = EncodeDate(2011, 3, 5);
    struct Case {
        int code;
        std::string separator;
        TDateTime date;
        std::string full;
        std::string yearMonth;
    };
    // The short year is the year minus 1911: 2004 gives "93" and 2011 gives "100", with no width
    // cap, while dt_YYYMMDD pads to three digits. Only the separator's first character is used,
    // kept whole even when it is several UTF-8 bytes, and an empty separator joins the fields.
    // NoneCare, an unknown code and the date value 0 all give empty text.
    const std::vector<Case> cases{
        {dt_YYYYMMDD, "/", march5, "2004/03/05", "2004/03"},
        {dt_MMDDYYYY, "/", march5, "03/05/2004", "03/2004"},
        {dt_DDMMYYYY, "/", march5, "05/03/2004", "03/2004"},
        {dt_YYMMDD, "/", march5, "93/03/05", "93/03"},
        {dt_YYMMDD, "/", in2011, "100/03/05", "100/03"},
        {dt_YYYMMDD, "/", march5, "093/03/05", "093/03"},
        {dt_YYYYMMDD, "-.", march5, "2004-03-05", "2004-03"},
        {dt_YYYYMMDD, "", march5, "20040305", "200403"},
        {dt_YYYYMMDD, "年月", march5, "2004年03年05", "2004年03"},
        {dt_NoneCare, "/", march5, "", ""},
        {6, "/", march5, "", ""},
        {dt_YYYYMMDD, "/", 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.code) + " sep '" + c.separator + "'");
        EXPECT_EQ(DateToCodeText(c.code, c.separator, c.date), c.full);
        EXPECT_EQ(YearMonthToCodeText(c.code, c.separator, c.date), c.yearMonth);
    }
}

TEST(DateDisplay, ParsesWhatItFormatsForEveryDayAndCode) {
    for (sys_days day = RangeFirst; day <= RangeLast; day += days{3}) {
        const TDateTime value = ValueOf(day);
        // The loop relies on the codes from dt_YYYYMMDD to dt_YYYMMDD being consecutive. ASSERT
        // stops at the first failing day instead of flooding the log.
        for (int code = dt_YYYYMMDD; code <= dt_YYYMMDD; ++code) {
            const std::string text = DateToCodeText(code, "/", value);
            ASSERT_EQ(CodeTextToDate(text, code, "/"), value) << text << " code " << code;
        }
    }
}

TEST(DateDisplay, ParsingRollsDaysOverAndRejectsTheRest) {
    struct Case {
        std::string text;
        int code;
        std::string separator;
        TDateTime expected;
    };
    // Days past a month's end roll on, so February 30 of 2004 becomes March 1. Spaces around
    // fields and a separator of several characters are accepted. A wrong field count or separator,
    // a month outside 1..12, a non-digit or negative field, an empty separator and blank text all
    // give 0. So do numbers that overflow, such as a short year that cannot take its 1911 in an
    // int.
    const std::vector<Case> cases{
        {"2004/02/30", dt_YYYYMMDD, "/", EncodeDate(2004, 3, 1)},
        {" 2004 / 3 / 5 ", dt_YYYYMMDD, "/", EncodeDate(2004, 3, 5)},
        {"05/03/2004", dt_DDMMYYYY, "/", EncodeDate(2004, 3, 5)},
        {"03/05/2004", dt_MMDDYYYY, "/", EncodeDate(2004, 3, 5)},
        {"93/03/05", dt_YYMMDD, "/", EncodeDate(2004, 3, 5)},
        {"2004--03--05", dt_YYYYMMDD, "--", EncodeDate(2004, 3, 5)},
        {"2004/2", dt_YYYYMMDD, "/", 0},
        {"2004-03-05", dt_YYYYMMDD, "/", 0},
        {"2004/03/05/01", dt_YYYYMMDD, "/", 0},
        {"2004/13/01", dt_YYYYMMDD, "/", 0},
        {"2004/00/01", dt_YYYYMMDD, "/", 0},
        {"2004/x/01", dt_YYYYMMDD, "/", 0},
        {"2004/03/-1", dt_YYYYMMDD, "/", 0},
        {"2004/03/05", dt_NoneCare, "/", 0},
        {"   ", dt_YYYYMMDD, "/", 0},
        {"20040305", dt_YYYYMMDD, "", 0},
        {"99999/01/01", dt_YYYYMMDD, "/", 0},
        {"9999/12/2147483647", dt_YYYYMMDD, "/", 0},
        {"2147483647/12/01", dt_YYMMDD, "/", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CodeTextToDate(c.text, c.code, c.separator), c.expected) << c.text;
    }
}

// ---- Stored forms -------------------------------------------------------------------------------

TEST(Date8, ReadsEveryDayAndAgreesWithTheCalendar) {
    // Checks every day of the range, not a sample, since each day costs only two calls.
    for (sys_days day = RangeFirst; day <= RangeLast; day += days{1}) {
        const std::string text = Date8(day);
        ASSERT_EQ(Date8ToDate(text), ValueOf(day)) << text;
        ASSERT_TRUE(IsValidDate8(text)) << text;
    }
}

TEST(Date8, RejectsTextsThatAreNoDate) {
    struct Case {
        std::string text;
        bool valid;    // IsValidDate8
        bool readable; // Date8ToDate gives a date
    };
    // Splitting the literal keeps "\0" from taking the following digits into an octal escape. The
    // length 8 keeps the embedded NUL in the string.
    const std::string withNul("2004\0"
                              "305",
                              8);
    // The empty text counts as valid but reads as no date. Validity covers 17530101 to 99991231
    // and the Gregorian leap rules: 2004 is a leap year, while 2003 and the century 1900 are not.
    // Wrong lengths, signs, spaces, letters, a NUL and high bytes fail both checks.
    const std::vector<Case> cases{
        {"", true, false},
        {"17530101", true, true},
        {"99991231", true, true},
        {"20040229", true, true},
        // Calendar dates before the accepted range still read as dates.
        {"17521231", false, true},
        {"00010101", false, true},
        {"20040230", false, false},
        {"20030229", false, false},
        {"19000229", false, false},
        {"00000101", false, false},
        {"2004031", false, false},
        {"200403055", false, false},
        {"2004+305", false, false},
        {"2004 305", false, false},
        {"0000ABCD", false, false},
        {withNul, false, false},
        {"\xff\xfe\xfd\xfc\xfb\xfa\xf9\xf8", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsValidDate8(c.text), c.valid) << c.text;
        EXPECT_EQ(Date8ToDate(c.text) != 0, c.readable) << c.text;
    }
    // Days before the epoch count backwards, so this date reads as a negative value.
    EXPECT_EQ(Date8ToDate("17521231"), ValueOf(sys_days{year{1752} / December / 31}));
}

TEST(Date8, DaysInMonthFollowsTheGregorianCalendar) {
    // Steps one year at a time from the first sampled year past 1500 up to 2500, and by 97
    // elsewhere. The dense stretch meets the century rules many times while the rest of 1 to 9999
    // is still sampled.
    for (int y = 1; y <= 9999; y += (y > 1500 && y < 2500) ? 1 : 97) {
        for (unsigned m = 1; m <= 12; ++m) {
            const unsigned expected =
                static_cast<unsigned>(year_month_day_last{year{y} / month{m} / last}.day());
            ASSERT_EQ(DaysInMonth(y, static_cast<int>(m)), static_cast<int>(expected))
                << y << "/" << m;
        }
    }
    // A month outside 1..12 gives 0 rather than a length.
    EXPECT_EQ(DaysInMonth(2004, 0), 0);
    EXPECT_EQ(DaysInMonth(2004, 13), 0);
    EXPECT_EQ(DaysInMonth(2004, -1), 0);
}

// ---- ShiftDate ----------------------------------------------------------------------------------

TEST(ShiftDate, MovesEveryDayByMonthsYearsAndDaysAsTheCalendarDoes) {
    // Every other day: the odd month lengths still bring every day of the month round.
    for (sys_days day = RangeFirst; day <= RangeLast; day += days{2}) {
        const year_month_day date{day};
        const Variant text(Date8(date));
        // n from -13 to 13 crosses year ends both ways and reaches a full year plus one month,
        // using Date8 text input and the "M" unit.
        for (int n = -13; n <= 13; ++n) {
            ASSERT_EQ(ShiftDate(text, "M", n), Date8(AddMonths(date, n)))
                << Date8(date) << " by " << n << " months";
        }
    }
    for (sys_days day = RangeFirst; day <= RangeLast; day += days{5}) {
        const year_month_day date{day};
        for (int n = -13; n <= 13; ++n) {
            // Years use a lower-case "y" and a TDateTime input. Days step in multiples of 37, so
            // shifts of up to 481 days cross months and years.
            ASSERT_EQ(ShiftDate(ValueOf(day), "y", n), Date8(AddYears(date, n)))
                << Date8(date) << " by " << n << " years";
            ASSERT_EQ(ShiftDate(ValueOf(day), "D", n * 37), Date8(day + days{n * 37}))
                << Date8(date) << " by " << n * 37 << " days";
        }
    }
}

TEST(ShiftDate, HandlesKindsUnitsAndTheCalendarsEdges) {
    struct Case {
        Variant date;
        std::string unit;
        int n;
        std::string expected;
    };
    // 20040131 plus a month clamps to 20040229, and a leap day plus a year gives 20050228. Units
    // are case-insensitive, and a date Variant's time part is dropped. Units W, empty and MM,
    // malformed text, the date value 0, numeric Variants and empty, null or array Variants give
    // empty text. So does any result outside 00010101 to 99991231 or any count that overflows,
    // though 99991231 shifted by 0 stands.
    const std::vector<Case> cases{
        {"20040131", "M", 1, "20040229"},
        {"20040229", "Y", 1, "20050228"},
        {"20040315", "m", -3, "20031215"},
        {"20041215", "M", 1, "20050115"},
        {"20040115", "M", -1, "20031215"},
        {"20040305", "D", 0, "20040305"},
        {Variant::OleStr("20040305"), "d", 1, "20040306"},
        {Variant::FromDate(EncodeDate(2004, 3, 5) + 0.75), "D", 1, "20040306"},
        {"20040305", "W", 1, ""},
        {"20040305", "", 1, ""},
        {"20040305", "MM", 1, ""},
        {"2004035", "D", 1, ""},
        {"garbage!", "D", 1, ""},
        {Variant::FromDate(0), "D", 1, ""},
        {Variant(38051.0), "D", 1, ""},
        {Variant(20040305), "D", 1, ""},
        {Variant(), "D", 1, ""},
        {Variant(VarNullValue), "D", 1, ""},
        {ArrayOf({"20040305"}), "D", 1, ""},
        {"99991231", "D", 1, ""},
        {"99991231", "D", 0, "99991231"},
        {"00010101", "D", -1, ""},
        {"99991215", "M", 1, ""},
        {"00010115", "M", -1, ""},
        {"20040305", "Y", 8000, ""},
        {"20040305", "M", 2147483647, ""},
        {"20040305", "Y", -2147483647 - 1, ""},
        {"20040305", "D", 2147483647, ""},
    };
    for (const Case& c : cases) {
        // An array date is logged as an empty Variant instead of being passed to VarToStr.
        EXPECT_EQ(ShiftDate(c.date, c.unit, c.n), c.expected)
            << VarToStr(VarIsArray(c.date) ? Variant() : c.date) << " " << c.unit << " " << c.n;
    }
}

// ---- FirstPeriodDate ----------------------------------------------------------------------------

// The oracle's idea of each period: the next matching day, then whole periods further on.
std::string ExpectedWeekly(sys_days day, int interval, int weekday) {
    // Subtracting one std::chrono weekday from another wraps modulo 7 and gives 0 to 6 days, so a
    // day that already matches counts; interval-1 further weeks follow. Friday 2004-03-05 with
    // weekday 5 gives that same day for interval 1 and the 12th for interval 2.
    const sys_days next =
        day + (std::chrono::weekday{static_cast<unsigned>(weekday)} - std::chrono::weekday{day});
    return Date8(next + weeks{interval - 1});
}

std::string ExpectedMonthlyDay(sys_days day, int interval, int dayOfMonth) {
    const year_month_day date{day};
    // A day on or before the wanted day keeps this month in the count, and a later day moves one
    // month further. 2004-01-31 asking for the 30th: 31 > 30, so offset 1 gives February, clamped
    // to 20040229.
    const int offset = static_cast<unsigned>(date.day()) <= static_cast<unsigned>(dayOfMonth)
                           ? interval - 1
                           : interval;
    const year_month target = year_month{date.year(), date.month()} + months{offset};
    return Date8(ClampedToMonth(target, std::chrono::day{static_cast<unsigned>(dayOfMonth)}));
}

// Occurrence 0 to 3 maps onto std::chrono's 1-based index. 4 asks for the last such weekday, which
// may be the fourth or the fifth.
sys_days WeekdayInMonth(year_month target, int occurrence, int weekday) {
    const std::chrono::weekday wd{static_cast<unsigned>(weekday)};
    if (occurrence == 4) {
        return sys_days{target / wd[last]};
    }
    return sys_days{target / wd[static_cast<unsigned>(occurrence + 1)]};
}

std::string ExpectedMonthlyWeekday(sys_days day, int interval, int occurrence, int weekday) {
    const year_month_day date{day};
    const year_month thisMonth{date.year(), date.month()};
    // 2004-03-05 asking for the first Monday finds March 1, which is before the day, so it takes
    // April 5 in the next month.
    sys_days result = WeekdayInMonth(thisMonth + months{interval - 1}, occurrence, weekday);
    if (result < day) {
        result = WeekdayInMonth(thisMonth + months{interval}, occurrence, weekday);
    }
    return Date8(result);
}

// a, b and c keep the numbers the period was built from. The expected function is a captureless
// lambda turned into a plain function pointer, so it reads them from the form it is given.
struct PeriodForm {
    Variant period;
    std::string description;
    std::string (*expected)(sys_days, const PeriodForm&);
    int a = 0, b = 0, c = 0;
};

// Each interval from 1 to 3 adds 7 weekly forms, 31 monthly-by-day forms and 35 monthly-by-weekday
// forms: 73 per interval, 219 in all.
std::vector<PeriodForm> EveryPeriodForm() {
    std::vector<PeriodForm> forms;
    for (int n = 1; n <= 3; ++n) {
        for (int w = 0; w <= 6; ++w) {
            forms.push_back(
                {WeeklyPeriod(n, w), "weekly " + std::to_string(n) + "/" + std::to_string(w),
                 [](sys_days d, const PeriodForm& f) { return ExpectedWeekly(d, f.a, f.b); }, n,
                 w});
        }
        for (int dd = 1; dd <= 31; ++dd) {
            forms.push_back(
                {MonthlyDayPeriod(n, dd),
                 "monthly " + std::to_string(n) + " day " + std::to_string(dd),
                 [](sys_days d, const PeriodForm& f) { return ExpectedMonthlyDay(d, f.a, f.b); }, n,
                 dd});
        }
        for (int k = 0; k <= 4; ++k) {
            for (int w = 0; w <= 6; ++w) {
                forms.push_back({MonthlyWeekdayPeriod(n, k, w),
                                 "monthly " + std::to_string(n) + " occurrence " +
                                     std::to_string(k) + " weekday " + std::to_string(w),
                                 [](sys_days d, const PeriodForm& f) {
                                     return ExpectedMonthlyWeekday(d, f.a, f.b, f.c);
                                 },
                                 n, k, w});
            }
        }
    }
    return forms;
}

TEST(FirstPeriodDate, AgreesWithTheCalendarForEveryPeriodForm) {
    const std::vector<PeriodForm> forms = EveryPeriodForm();
    // Each form sees every 17th day (17 is coprime to the week and to the month lengths,
    // so every form still meets every weekday and every day of the month).
    constexpr int Stride = 17;
    int dayIndex = 0;
    for (sys_days day = RangeFirst; day <= RangeLast; day += days{1}, ++dayIndex) {
        const std::string date8 = Date8(day);
        for (std::size_t i = 0; i < forms.size(); ++i) {
            // Form i runs on the days whose index plus i is a multiple of 17. This spreads the
            // forms over different days, so each day checks only a few of them.
            if ((dayIndex + static_cast<int>(i)) % Stride != 0) {
                continue;
            }
            const PeriodForm& form = forms[i];
            ASSERT_EQ(FirstPeriodDate(date8, form.period), form.expected(day, form))
                << date8 << " " << form.description;
        }
        // The daily period [0, 1] gives the start date itself for every day of the range.
        ASSERT_EQ(FirstPeriodDate(date8, ArrayOf({0, 1})), date8);
    }
}

TEST(FirstPeriodDate, GivesNothingForHourlyUnknownAndMalformedPeriods) {
    // Each of these is rejected: kind 3, the unknown kind 7, occurrence 5, weekday 7 or -1,
    // sub-kind 2, interval 0, day of month 0 or 32, a short or missing inner array, a non-numeric
    // kind, an empty Variant and a plain string.
    const std::vector<Variant> periods{
        ArrayOf({3, 2}),
        ArrayOf({7, ArrayOf({1, 1})}),
        MonthlyWeekdayPeriod(1, 5, 1),
        MonthlyWeekdayPeriod(1, 0, 7),
        ArrayOf({2, ArrayOf({2, 1, 1})}),
        WeeklyPeriod(0, 3),
        WeeklyPeriod(1, -1),
        MonthlyDayPeriod(1, 0),
        MonthlyDayPeriod(1, 32),
        ArrayOf({1, ArrayOf({1})}),
        ArrayOf({1}),
        ArrayOf({"x", ArrayOf({1, 1})}),
        Variant(),
        Variant("20040305"),
    };
    for (const Variant& period : periods) {
        EXPECT_EQ(FirstPeriodDate("20040305", period), "");
    }
    EXPECT_EQ(FirstPeriodDate("2004030", WeeklyPeriod(1, 1)), "");
    // The second Monday after 9999-12-31 has no eight-digit date, so nothing comes back.
    EXPECT_EQ(FirstPeriodDate("99991231", WeeklyPeriod(2, 1)), "");
}

TEST(FirstPeriodDate, KnownDates) {
    // 5 March 2004 is a Friday (5).
    EXPECT_EQ(FirstPeriodDate("20040305", WeeklyPeriod(1, 5)), "20040305");
    // April has no 31st, so the day is lowered to the 30th; January has one, so it stays.
    EXPECT_EQ(FirstPeriodDate("20040415", MonthlyDayPeriod(1, 31)), "20040430");
    EXPECT_EQ(FirstPeriodDate("20040115", MonthlyDayPeriod(1, 31)), "20040131");
    EXPECT_EQ(FirstPeriodDate("20040131", MonthlyDayPeriod(1, 30)), "20040229");
    // The first Monday of March 2004 was the 1st: next month's first Monday is 5 April.
    EXPECT_EQ(FirstPeriodDate("20040305", MonthlyWeekdayPeriod(1, 0, 1)), "20040405");
    // Occurrence 4 is the last Wednesday (3) of March 2004, the 31st.
    EXPECT_EQ(FirstPeriodDate("20040305", MonthlyWeekdayPeriod(1, 4, 3)), "20040331");
}

// ---- Date-shift rules ---------------------------------------------------------------------------

TEST(ShiftRuleDate, WeekEdgesMatchTheCalendarsWeeks) {
    for (sys_days day = RangeFirst; day <= RangeLast; day += days{3}) {
        const std::string date8 = Date8(day);
        for (int n = -2; n <= 2; ++n) {
            const sys_days moved = day + weeks{n};
            // c_encoding counts Sunday as 0, so subtracting it lands on the Sunday that opens the
            // moved day's week. Adding six gives that week's Saturday.
            const days sinceSunday{std::chrono::weekday{moved}.c_encoding()};
            ASSERT_EQ(WeekEdgeDate(date8, n, "1"), Date8(moved - sinceSunday)) << date8 << n;
            ASSERT_EQ(WeekEdgeDate(date8, n, "2"), Date8(moved - sinceSunday + days{6}))
                << date8 << n;
        }
    }
}

TEST(ShiftRuleDate, MonthUnitsGiveTheShiftedMonthsEdgesAndDays) {
    for (sys_days day = RangeFirst; day <= RangeLast; day += days{5}) {
        const year_month_day date{day};
        const std::string date8 = Date8(date);
        for (int n = -13; n <= 13; n += 2) {
            const year_month_day moved = AddMonths(date, n);
            const year_month ym{moved.year(), moved.month()};
            const std::string count = std::to_string(n);
            // Unit "1" moves by months. Kind "1" gives the moved month's first day, "2" its last
            // day, and "0" the clamped moved day plus the days field, here -3. Odd counts from -13
            // to 13 keep the sweep short yet still cross year ends.
            ASSERT_EQ(ShiftRuleDate(date8, count, "1", "1", "0"), Date8(ym / 1d)) << date8 << n;
            ASSERT_EQ(ShiftRuleDate(date8, count, "1", "2", "0"), Date8(year_month_day{ym / last}))
                << date8 << n;
            ASSERT_EQ(ShiftRuleDate(date8, count, "1", "0", "-3"), Date8(sys_days{moved} - days{3}))
                << date8 << n;
        }
    }
}

TEST(ShiftRuleDate, KnownCases) {
    struct Case {
        std::string date, count, unit, kind, days, expected;
    };
    // A six-character month text gives back a month, moved by the count even under unit "0", and
    // kind and days leave no mark. 2004-03-10 is a Wednesday, so kinds "1" and "2" give that
    // week's Sunday 7th and Saturday 13th, and count 1 with days 2 gives 10 + 7 + 2 = 19. The
    // unknown kind "9" acts as kind "0" and unit "M" acts as months. Bad dates, or a result past
    // 99991231, give empty text.
    const std::vector<Case> cases{
        {"200403", "2", "0", "0", "5", "200405"},      {"200411", "2", "1", "1", "0", "200501"},
        {"200401", "-1", "1", "2", "0", "200312"},     {"20040310", "0", "0", "1", "0", "20040307"},
        {"20040310", "0", "0", "2", "0", "20040313"},  {"20040310", "1", "0", "0", "2", "20040319"},
        {"20040310", "-1", "0", "0", "0", "20040303"}, {"20040131", "1", "1", "9", "0", "20040229"},
        {"20040131", "1", "M", "0", "1", "20040301"},  {"xx", "1", "1", "0", "0", ""},
        {"abcdefgh", "1", "1", "0", "0", ""},          {"99991231", "1", "0", "0", "0", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShiftRuleDate(c.date, c.count, c.unit, c.kind, c.days), c.expected)
            << c.date << " " << c.count << " " << c.unit << " " << c.kind << " " << c.days;
    }
    // A bad date only gives empty text, but a count or days field that is not an integer, whether
    // empty or "1.5", throws EConvertError.
    EXPECT_THROW(ShiftRuleDate("20040310", "x", "0", "0", "0"), EConvertError);
    EXPECT_THROW(ShiftRuleDate("20040310", "1", "0", "0", ""), EConvertError);
    EXPECT_THROW(ShiftRuleDate("200403", "1", "0", "0", "1.5"), EConvertError);
}

// A parameter set as the scheduler keeps it: [_, values 1..n, period, rules].
class ShiftConditionDatesTest : public ::testing::Test {
protected:
    // Every field, the last one included, is followed by RecordSeparator.
    static std::string Rule(std::vector<std::string> fields) {
        std::string record;
        for (const std::string& field : fields) {
            record += field + RecordSeparator;
        }
        return record;
    }

    Variant ParameterSet(std::vector<std::string> rules) {
        // Slot 0 holds the rule count and slots 1..n hold the rules, so rule i lines up with value
        // i.
        Variant ruleList = VarArrayCreate({0, static_cast<int>(rules.size())}, varVariant);
        ruleList[0] = static_cast<int>(rules.size());
        for (std::size_t i = 0; i < rules.size(); ++i) {
            ruleList[static_cast<int>(i) + 1] = rules[i];
        }
        // Slot 2 is the daily period [0, 1], and slot 0 stays empty.
        return ArrayOf({Variant(), values, ArrayOf({0, 1}), ruleList});
    }

    void SetUp() override {
        // Three values, indexed 1..3 like the rules: a full date, a range held as [_, start, end],
        // and a year-month.
        values = VarArrayCreate({1, 3}, varVariant);
        values[1] = "20000101";
        values[2] = ArrayOf({Variant(), "20000101", "20000131"});
        values[3] = "200001";
    }

    Variant values;
};

TEST_F(ShiftConditionDatesTest, AppliesSingleAndRangeRulesFromTheRunDate) {
    const Variant result = ShiftConditionDates(
        ParameterSet({
            // single date: one month back, first day of that month
            Rule({"1", "", "Y", "-1", "1", "1", "0", "D", "1"}),
            // range: start = run date itself, end = Saturday of next week
            Rule({"0", "", "Y", "0", "1", "0", "0", "Y", "1", "0", "2", "0", "D", "2"}),
            // year-month: one month on
            Rule({"1", "", "Y", "1", "1", "0", "0", "M", "3"}),
        }),
        "20040310");
    ASSERT_TRUE(VarIsArray(result));
    // From 20040310, one month back is 20040210, and that month's first day is 20040201. The range
    // end moves one week to the 17th, then to that week's Saturday, the 20th.
    EXPECT_EQ(VarToStr(result[1]), "20040201");
    EXPECT_EQ(VarToStr(result[2][1]), "20040310");
    EXPECT_EQ(VarToStr(result[2][2]), "20040320");
    EXPECT_EQ(VarToStr(result[3]), "200404");
}

TEST_F(ShiftConditionDatesTest, LeavesValuesWhoseRuleDoesNotShift) {
    const Variant result = ShiftConditionDates(
        ParameterSet({
            Rule({"1", "", "N", "-1", "1", "1", "0", "D", "1"}),
            Rule({"0", "", "N", "0", "1", "0", "0", "Y", "0", "1", "0", "0", "M", "2"}),
        }),
        "20040310");
    ASSERT_TRUE(VarIsArray(result));
    // With N, the single value and the range start keep their old texts. The end half carries its
    // own Y, so it becomes the run date's month, 200403.
    EXPECT_EQ(VarToStr(result[1]), "20000101");
    EXPECT_EQ(VarToStr(result[2][1]), "20000101");
    EXPECT_EQ(VarToStr(result[2][2]), "200403");
}

TEST_F(ShiftConditionDatesTest, AnyFailureGivesAnEmptyText) {
    // Each set fails on one point: a non-numeric count, bad trailing fields, an end rule with
    // empty fields, a rule list whose count far exceeds its items, a set without its later slots,
    // a string or an empty Variant.
    const std::vector<Variant> sets{
        ParameterSet({Rule({"1", "", "Y", "x", "1", "1", "0", "D", "1"})}),
        ParameterSet({Rule({"1", "", "Y", "1", "1", "1", "0", "D", "9"})}),
        ParameterSet({Rule({"1", "", "Y", "1", "1", "1", "0", "D", "abc"})}),
        ParameterSet({Rule({"0", "", "Y", "1", "1", "1", "0", "N", "", "", "", "", "D", "1"})}),
        ArrayOf({Variant(), values, Variant(), ArrayOf({2147483647, "x"})}),
        ArrayOf({Variant(), values}),
        Variant("not a set"),
        Variant(),
    };
    for (const Variant& set : sets) {
        const Variant result = ShiftConditionDates(set, "20040310");
        // Any failure gives one empty string, not a partly shifted array.
        EXPECT_EQ(VarType(result), varString);
        EXPECT_EQ(VarToStr(result), "");
    }
}

// ---- No date ------------------------------------------------------------------------------------

// "18991230" is the date value 0, which means no date: no routine shifts it into a date,
// while the days around it shift as any other.
TEST(NoDate, IsNeverShiftedIntoADate) {
    // The same day as ValueEpoch.
    const std::string none = "18991230";
    struct Case {
        const char* what;
        std::string got;
        std::string expected;
    };
    // The neighbours show that only day 0 itself is refused. 18991229 plus two days passes over it
    // to 18991231, and a month text that contains it still shifts.
    const Case cases[] = {
        {"ShiftDate by a day", ShiftDate(none, "D", 1), ""},
        {"ShiftDate by nothing", ShiftDate(none, "D", 0), ""},
        {"ShiftDate by a month", ShiftDate(Variant::OleStr(none), "M", 1), ""},
        {"ShiftDate by a year", ShiftDate(none, "y", -1), ""},
        {"ShiftDate of the date value 0", ShiftDate(TDateTime{0}, "D", 1), ""},
        {"daily first date", FirstPeriodDate(none, ArrayOf({0, 1})), ""},
        {"weekly first date", FirstPeriodDate(none, WeeklyPeriod(1, 1)), ""},
        {"monthly first date", FirstPeriodDate(none, MonthlyDayPeriod(1, 5)), ""},
        {"Sunday of the week", WeekEdgeDate(none, 0, "1"), ""},
        {"Saturday next week", WeekEdgeDate(none, 1, "2"), ""},
        {"rule by weeks and days", ShiftRuleDate(none, "1", "0", "0", "2"), ""},
        {"rule to a week edge", ShiftRuleDate(none, "0", "0", "1", "0"), ""},
        {"rule to a month's first day", ShiftRuleDate(none, "1", "1", "1", "0"), ""},
        {"rule by months and days", ShiftRuleDate(none, "0", "1", "0", "1"), ""},
        {"the day before", ShiftDate("18991229", "D", 2), "18991231"},
        {"the day after", ShiftDate("18991231", "D", 1), "19000101"},
        {"the month of no date", ShiftRuleDate("189912", "1", "1", "0", "0"), "190001"},
        {"week edge of the day after", WeekEdgeDate("18991231", 0, "2"), "19000106"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got, c.expected) << c.what;
    }
}

TEST_F(ShiftConditionDatesTest, ARunDateThatIsNoDateGivesNoFullDates) {
    const Variant result = ShiftConditionDates(
        ParameterSet({
            Rule({"1", "", "Y", "0", "1", "0", "0", "D", "1"}),
            Rule({"0", "", "Y", "-1", "0", "0", "0", "Y", "0", "1", "2", "0", "D", "2"}),
            Rule({"1", "", "Y", "1", "1", "0", "0", "M", "3"}),
        }),
        "18991230");
    ASSERT_TRUE(VarIsArray(result));
    // With no run date, each full-date rule and both halves of the range give empty text.
    EXPECT_EQ(VarToStr(result[1]), "");
    EXPECT_EQ(VarToStr(result[2][1]), "");
    EXPECT_EQ(VarToStr(result[2][2]), "");
    EXPECT_EQ(VarToStr(result[3]), "190001"); // year-month rules read only the month
}

// ---- Malformed input ----------------------------------------------------------------------------

TEST(DateRoutines, SurviveRandomBytes) {
    // The seed is fixed, so failures repeat. Lengths from 0 to 12 include the empty text and go
    // past eight characters.
    std::mt19937 random(20040305);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(0, 12);
    const std::string alphabet = "0123456789/-+ ";
    for (int i = 0; i < 4000; ++i) {
        std::string text;
        const int n = length(random);
        for (int k = 0; k < n; ++k) {
            // Half the texts are nearly dates, so the parsers get past their first checks.
            text.push_back(
                i % 2 ? static_cast<char>(byte(random))
                      : alphabet[static_cast<std::size_t>(byte(random)) % alphabet.size()]);
        }
        // A shifted result must be empty or a valid Date8, never a malformed date.
        const std::string shifted = ShiftDate(Variant(text), "M", 1);
        EXPECT_TRUE(shifted.empty() || IsValidDate8(shifted)) << shifted;
        // Codes 1 to 5 take turns, and any date that parses must format again.
        const TDateTime parsed = CodeTextToDate(text, 1 + i % 5, "/");
        EXPECT_TRUE(parsed == 0 || !DateToCodeText(1, "/", parsed).empty());
        (void)Date8ToDate(text);
        (void)IsValidDate8(text);
        (void)FirstPeriodDate(text, MonthlyWeekdayPeriod(1, 4, 6));
        (void)WeekEdgeDate(text, 1, "1");
        // The remaining calls only need to return. ShiftRuleDate may throw EConvertError on
        // non-numeric fields, which is allowed, while any other exception fails the test.
        try {
            (void)ShiftRuleDate(text, text, text, text, text);
        } catch (const EConvertError&) {
        }
    }
}

} // namespace
