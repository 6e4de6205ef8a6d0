// A repeating job's schedule as the client sends it (schedule record: flag, run time "hh:mm",
// cycle array, range array) and the run moments it gives: every N days, every N weeks on a
// weekday, day D or the k-th/last weekday of every N months, every N hours; without end,
// for N runs or until an end date.
#pragma once

#include "SysUtils.h"
#include "Variant.h"

#include <optional>
#include <string>
#include <vector>

// A job parameter array (or part of it) that is not what a report form sends.
STEWARD_DECLARE_EXCEPTION(EJobParameterError, Exception);

enum class TCycleKind : int { Daily = 0, Weekly = 1, Monthly = 2, Hourly = 3 };
enum class TRangeKind : int { NoEnd = 0, Runs = 1, EndDate = 2 };

struct TSchedule {
    bool on = false;
    int hour = 0;
    int minute = 0;
    TCycleKind kind = TCycleKind::Daily;
    int interval = 1;              // days, weeks or months
    int weekday = 0;               // 0 Sunday .. 6 Saturday (weekly, monthly by weekday)
    bool monthlyByWeekday = false; // [1, N, k, w] rather than [0, N, D]
    int monthDay = 1;              // 1..31
    int occurrence = 0;            // 0..3 first to fourth, 4 last
    double hours = 1;              // hourly interval
    std::string startDate;         // "YYYYMMDD"
    TRangeKind range = TRangeKind::NoEnd;
    int runLimit = 0;    // TRangeKind::Runs
    std::string endDate; // TRangeKind::EndDate, "YYYYMMDD"
    Variant cycle;       // the cycle array as sent (FirstPeriodDate reads it)
};

// Reads and checks a schedule record; raises EJobParameterError naming what is wrong.
TSchedule ParseSchedule(const Variant& record);

// The first run moment (local date value): the first date on or after the start date that
// the cycle selects, at the run time; an hourly cycle runs first at submitted (the moment the
// client asked for). Nothing when the range ends before it.
std::optional<TDateTime> FirstRunMoment(const TSchedule& schedule, TDateTime submitted);
// The run moment after previous, the runsDone-th run having been made; nothing when the range
// is exhausted.
std::optional<TDateTime> NextRunMoment(const TSchedule& schedule, TDateTime previous, int runsDone);
// The "YYYYMMDD" date of a moment.
std::string Date8Of(TDateTime moment);
