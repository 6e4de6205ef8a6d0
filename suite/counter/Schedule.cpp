/*
 * Reads a schedule record of flag, run time, cycle and range into a TSchedule, refusing with
 * EJobParameterError any element that is missing, out of range or of the wrong kind, and computes
 * run moments from it. Element and IntegerIn do the shape and range checks that each parser relies
 * on. ParseCycle keeps the raw cycle array, since FirstRunMoment and MonthlyDate hand a cycle to
 * FirstPeriodDate. FirstRunMoment gives the first moment, NextRunMoment each later one, and
 * WithinRange ends the series for both.
 */
#include "Schedule.h"

#include "DateUtils.h"
#include "LibStrs.h"
#include "NumText.h"

#include <cmath>

namespace {

constexpr int kMaxDayInterval = 999;
constexpr int kMaxInterval = 99;
constexpr int kMaxRuns = 999;
constexpr int kLastWeekday = 6;
constexpr int kLastOccurrence = 4;
constexpr int kLastMonthDay = 31;
// An hourly cycle longer than a year is not a cycle a user means; it also keeps the moment
// arithmetic far from overflow.
constexpr double kMaxHours = 24.0 * 366;
constexpr double kMinutesPerDay = 24.0 * 60;
constexpr double kHoursPerDay = 24.0;

// Every refusal carries the same prefix so the message points at the schedule record; it never
// returns.
[[noreturn]] void Refuse(const std::string& what) {
    throw EJobParameterError("Schedule record: " + what);
}

// Only a one-dimensional array with the index between both bounds passes; the array and the
// element are both dereferenced first.
const Variant& Element(const Variant& array, int index, const std::string& what) {
    const Variant& value = array.Deref();
    if (!VarIsArray(value) || VarArrayDimCount(value) != 1 || index < VarArrayLowBound(value, 1) ||
        index > VarArrayHighBound(value, 1)) {
        Refuse(what + " is missing");
    }
    return value[index].Deref();
}

// Accepts trimmed text that reads as a whole number, or a numeric value with no fraction: "  7 "
// and 7.0 give 7, while 7.5 is refused; the message shows the value, or "array" for an array.
int IntegerIn(const Variant& value, int low, int high, const std::string& what) {
    std::optional<std::int64_t> number;
    if (VarIsStr(value)) {
        number = TextToInt64(TrimBlanks(value.AsString()));
    } else if (VarIsNumeric(value)) {
        const double d = value.AsDouble();
        if (std::floor(d) == d) {
            number = static_cast<std::int64_t>(d);
        }
    }
    if (!number || *number < low || *number > high) {
        Refuse(what + " must be a whole number from " + IntToText(low) + " to " + IntToText(high) +
               ", not '" + (VarIsArray(value) ? "array" : VarToStr(value)) + "'");
    }
    return static_cast<int>(*number);
}

std::string Date8In(const Variant& value, const std::string& what) {
    // A value that is not text becomes empty text and is refused below.
    const std::string text = VarIsStr(value) ? value.AsString() : std::string();
    // "18991230" is the date value 0, no date.
    if (text.empty() || !IsValidDate8(text) || Date8ToDate(text) == 0) {
        Refuse(what + " must be a date \"YYYYMMDD\", not '" +
               (VarIsArray(value) ? "array" : VarToStr(value)) + "'");
    }
    return text;
}

// Splits at the first colon and reads each side as a whole number, so "9:5" is taken as 09:05;
// text with no colon is refused.
void ParseRunTime(const Variant& value, TSchedule& schedule) {
    const std::string text = VarIsStr(value) ? value.AsString() : std::string();
    const auto colon = text.find(':');
    const auto hour =
        colon == std::string::npos ? std::nullopt : TextToInt64(text.substr(0, colon));
    const auto minute =
        colon == std::string::npos ? std::nullopt : TextToInt64(text.substr(colon + 1));
    if (!hour || !minute || *hour < 0 || *hour > 23 || *minute < 0 || *minute > 59) {
        Refuse("the run time must be \"hh:mm\", not '" + VarToStr(value) + "'");
    }
    schedule.hour = static_cast<int>(*hour);
    schedule.minute = static_cast<int>(*minute);
}

void ParseCycle(const Variant& cycle, TSchedule& schedule) {
    // Only the high bound is checked here; Element checks the low bound when each entry is read.
    if (!VarIsArray(cycle) || VarArrayHighBound(cycle, 1) != 1) {
        Refuse("the cycle must be [kind, parameters]");
    }
    // The raw array is kept as sent, because FirstRunMoment passes it to FirstPeriodDate.
    schedule.cycle = cycle;
    const Variant& parameters = Element(cycle, 1, "the cycle's parameters");
    // Kinds run from 0 to 3, so the default branch is reached only for 3, the hourly cycle.
    switch (IntegerIn(Element(cycle, 0, "the cycle kind"), 0, 3, "the cycle kind")) {
    case 0:
        schedule.kind = TCycleKind::Daily;
        // A daily cycle's parameters are a single number, not an array.
        schedule.interval = IntegerIn(parameters, 1, kMaxDayInterval, "the day interval");
        return;
    case 1:
        schedule.kind = TCycleKind::Weekly;
        schedule.interval = IntegerIn(Element(parameters, 0, "the week interval"), 1, kMaxInterval,
                                      "the week interval");
        schedule.weekday =
            IntegerIn(Element(parameters, 1, "the weekday"), 0, kLastWeekday, "the weekday");
        return;
    case 2: {
        schedule.kind = TCycleKind::Monthly;
        // Monthly parameters are [form, N, D] for a day of the month or [form, N, k, w] for a
        // weekday occurrence.
        schedule.monthlyByWeekday =
            IntegerIn(Element(parameters, 0, "the monthly form"), 0, 1, "the monthly form") == 1;
        schedule.interval = IntegerIn(Element(parameters, 1, "the month interval"), 1, kMaxInterval,
                                      "the month interval");
        if (!schedule.monthlyByWeekday) {
            schedule.monthDay = IntegerIn(Element(parameters, 2, "the day of the month"), 1,
                                          kLastMonthDay, "the day of the month");
            return;
        }
        schedule.occurrence = IntegerIn(Element(parameters, 2, "the weekday occurrence"), 0,
                                        kLastOccurrence, "the weekday occurrence");
        schedule.weekday =
            IntegerIn(Element(parameters, 3, "the weekday"), 0, kLastWeekday, "the weekday");
        return;
    }
    default: {
        schedule.kind = TCycleKind::Hourly;
        // Hourly intervals may be fractional and come as text or a number; anything else becomes
        // -1 and is refused.
        const double hours = VarIsStr(parameters)
                                 ? TextToFloat(TrimBlanks(parameters.AsString())).value_or(-1)
                             : VarIsNumeric(parameters) ? parameters.AsDouble()
                                                        : -1;
        // Written as a negation so a NaN interval, which fails both comparisons, is refused as
        // well.
        if (!(hours > 0 && hours <= kMaxHours)) {
            Refuse("the hour interval must be a number above 0 and at most " +
                   IntToText(static_cast<std::int64_t>(kMaxHours)));
        }
        schedule.hours = hours;
        return;
    }
    }
}

void ParseRange(const Variant& range, TSchedule& schedule) {
    if (!VarIsArray(range)) {
        Refuse("the range must be [start date, end kind, ...]");
    }
    schedule.startDate = Date8In(Element(range, 0, "the start date"), "the start date");
    // The cast follows the 0..2 check, so it always lands on a TRangeKind value.
    schedule.range =
        static_cast<TRangeKind>(IntegerIn(Element(range, 1, "the end kind"), 0, 2, "the end kind"));
    // An open-ended range reads no third element.
    if (schedule.range == TRangeKind::Runs) {
        schedule.runLimit =
            IntegerIn(Element(range, 2, "the run count"), 1, kMaxRuns, "the run count");
    } else if (schedule.range == TRangeKind::EndDate) {
        schedule.endDate = Date8In(Element(range, 2, "the end date"), "the end date");
        // Both dates are valid "YYYYMMDD" text of equal length, so string order is date order.
        if (schedule.endDate < schedule.startDate) {
            Refuse("the end date " + schedule.endDate + " is before the start date " +
                   schedule.startDate);
        }
    }
}

// Date value plus the run time as a fraction of a day: 18:30 adds 1110 / 1440 ≈ 0.771.
TDateTime AtRunTime(const std::string& date8, const TSchedule& schedule) {
    return Date8ToDate(date8) + (schedule.hour * 60 + schedule.minute) / kMinutesPerDay;
}

// runsBefore is the number of runs made before this moment: a limit of 3 admits 0, 1 and 2. An end
// date compares the date only, so any time on that day is within.
bool WithinRange(const TSchedule& schedule, TDateTime moment, int runsBefore) {
    if (schedule.range == TRangeKind::Runs) {
        return runsBefore < schedule.runLimit;
    }
    if (schedule.range == TRangeKind::EndDate) {
        return Date8Of(moment) <= schedule.endDate;
    }
    return true;
}

// The cycle's date in the month that lies months after the month of date8.
std::string MonthlyDate(const TSchedule& schedule, const std::string& date8, int months) {
    // Moves from the first of the month so that a day such as the 31st cannot spill into the month
    // after; an empty result from ShiftDate ends the series.
    const std::string first = ShiftDate(date8.substr(0, 6) + "01", "M", months);
    if (first.empty()) {
        return {};
    }
    Variant cycle = schedule.cycle;
    if (!schedule.monthlyByWeekday) {
        // FirstPeriodDate from the first of the month with interval 1 picks day D of that
        // month (clamped to its last day).
        cycle = VarArrayOf({2, VarArrayOf({0, 1, schedule.monthDay})});
    } else {
        // With interval 1, FirstPeriodDate picks the k-th or last weekday w of that very month.
        cycle = VarArrayOf({2, VarArrayOf({1, 1, schedule.occurrence, schedule.weekday})});
    }
    return FirstPeriodDate(first, cycle);
}

} // namespace

std::string Date8Of(TDateTime moment) {
    return FormatDateTime("YYYYMMDD", moment);
}

// The record must be an array indexed exactly 0..3; the parts are then read in order, and the
// first fault raises.
TSchedule ParseSchedule(const Variant& record) {
    const Variant& value = record.Deref();
    if (!VarIsArray(value) || VarArrayDimCount(value) != 1 || VarArrayLowBound(value, 1) != 0 ||
        VarArrayHighBound(value, 1) != 3) {
        Refuse("it must be [flag, run time, cycle, range]");
    }
    TSchedule schedule;
    const std::string flag = VarIsStr(value[0]) ? value[0].AsString() : std::string();
    if (flag != "Y" && flag != "N") {
        Refuse("the flag must be \"Y\" or \"N\"");
    }
    schedule.on = flag == "Y";
    ParseRunTime(value[1].Deref(), schedule);
    ParseCycle(value[2].Deref(), schedule);
    ParseRange(value[3].Deref(), schedule);
    return schedule;
}

std::optional<TDateTime> FirstRunMoment(const TSchedule& schedule, TDateTime submitted) {
    TDateTime moment = submitted;
    // An hourly cycle starts at the submitted moment and ignores the start date; the other kinds
    // use the first date FirstPeriodDate selects.
    if (schedule.kind != TCycleKind::Hourly) {
        const std::string first = FirstPeriodDate(schedule.startDate, schedule.cycle);
        if (first.empty()) {
            return std::nullopt;
        }
        moment = AtRunTime(first, schedule);
    }
    // The first run has no runs before it, so a run-count range always admits it.
    if (!WithinRange(schedule, moment, 0)) {
        return std::nullopt;
    }
    return moment;
}

std::optional<TDateTime> NextRunMoment(const TSchedule& schedule, TDateTime previous,
                                       int runsDone) {
    TDateTime moment = 0;
    // Only the previous moment's date is used for day-based cycles; AtRunTime puts back the
    // schedule's run time.
    const std::string date = Date8Of(previous);
    switch (schedule.kind) {
    case TCycleKind::Hourly:
        // Six hours adds 0.25 of a day.
        moment = previous + schedule.hours / kHoursPerDay;
        break;
    case TCycleKind::Daily:
        moment = AtRunTime(ShiftDate(date, "D", schedule.interval), schedule);
        break;
    case TCycleKind::Weekly:
        // The weekday is not applied again here; each step keeps the weekday of previous.
        moment = AtRunTime(ShiftDate(date, "D", 7 * schedule.interval), schedule);
        break;
    case TCycleKind::Monthly: {
        // The day is worked out afresh for each month, so day 31 falls on the last day of shorter
        // months.
        const std::string next = MonthlyDate(schedule, date, schedule.interval);
        if (next.empty()) {
            return std::nullopt;
        }
        moment = AtRunTime(next, schedule);
        break;
    }
    }
    // A moment not after previous ends the series, so a walk over it cannot stall in place.
    if (moment <= previous || !WithinRange(schedule, moment, runsDone)) {
        return std::nullopt;
    }
    return moment;
}
