/*
 * Works out what each run of a job is: PlanDueRun gives the moment, run date and values for a
 * claimed job run now, NextRunAfter gives the moment after it, UpcomingRuns lists runs ahead, and
 * ExecuteArguments builds the array handed to the server class. Repeating jobs walk their schedule
 * through LatestDue, which skips every moment up to a limit and counts them. Each planned run's
 * values come from ShiftedValues for that run's own date. Non-repeating jobs take the stored value
 * section unchanged.
 */
#include "RunPlan.h"

#include "LibStrs.h"
#include "NumText.h"
#include "TextUtil.h"

#include <cmath>

namespace {

// A schedule walked further than this is not one a server falls behind on; the walk stops
// rather than spin.
constexpr int kMaxSteps = 100'000;
constexpr double kHoursPerDay = 24.0;
constexpr int kSequenceDigits = 4;
constexpr int kDatePrefix = 8;
constexpr int kFlagRunReport = 1;
constexpr int kQueryModeFull = 1;
constexpr int kProductCodeUnknown = 0;
// The server has no user interface; the arrays it is given carry Unicode texts.
constexpr const char* kServerCodePage = "936";
constexpr int kExtNameEntry = 14;

// Parses the schedule anew from the stored parameters on each call, so a parse error surfaces in
// whichever routine asked.
TSchedule ScheduleOf(const TJobRecord& job) {
    return ParseJobRequest(job.parameters).schedule;
}

// The latest moment reachable from `from` by the schedule that is not after limit (from
// itself when the next one is already after it).
TDateTime LatestDue(const TSchedule& schedule, TDateTime from, int runsDone, TDateTime limit,
                    int& steps) {
    // Reset first so steps counts only the moments passed over in this walk; PlanDueRun stores it
    // as the run's missed count.
    steps = 0;
    // Hourly cycles are solved in closed form rather than walked: with a 6-hour cycle (0.25 day),
    // from 10.0 and limit 11.1, floor(1.1 / 0.25) = 4, giving 11.0 with steps 4.
    if (schedule.kind == TCycleKind::Hourly) {
        const double step = schedule.hours / kHoursPerDay;
        TDateTime end = limit;
        if (schedule.range == TRangeKind::EndDate) {
            // The end date counts whole: the next midnight less a tiny margin, so a moment late on
            // the end day still falls inside.
            end = std::min(end, Date8ToDate(schedule.endDate) + 1 - 1e-9);
        }
        if (end <= from) {
            return from;
        }
        steps = static_cast<int>(std::floor((end - from) / step));
        return from + steps * step;
    }
    TDateTime moment = from;
    // Other cycles step through NextRunMoment with runsDone unchanged for the whole walk;
    // kMaxSteps bounds the loop.
    for (int i = 0; i < kMaxSteps; ++i) {
        const auto next = NextRunMoment(schedule, moment, runsDone);
        // Stops at the first moment after limit or when the schedule ends, leaving moment at the
        // last one not after limit.
        if (!next || *next > limit) {
            break;
        }
        moment = *next;
        ++steps;
    }
    return moment;
}

// An index beyond the environment section's high bound gives empty text rather than an error.
Variant EnvEntry(const Variant& parameters, int index) {
    const Variant& env = parameters.Deref()[kSectionEnvironment].Deref();
    if (VarArrayHighBound(env, 1) < index) {
        return Variant::OleStr("");
    }
    return env[index].Deref();
}

} // namespace

Variant ShiftedValues(const Variant& parameters, const std::string& runDate) {
    const Variant shifted = ShiftConditionDates(RuleParameterSet(parameters), runDate);
    // Anything other than an array from the date rules is refused, naming the run date.
    if (!VarIsArray(shifted)) {
        throw EJobParameterError("The date rules give no condition values for the run date " +
                                 runDate);
    }
    return shifted;
}

TPlannedRun PlanDueRun(const TJobRecord& job, TDateTime now) {
    TPlannedRun run;
    const Variant& parameters = job.parameters.Deref();
    if (!job.repeating) {
        // A runAt of zero or less means no set moment, so the run is for now.
        run.moment = job.runAt > 0 ? job.runAt : now;
        run.runDate = Date8Of(run.moment);
        run.values = parameters[kSectionValues];
        return run;
    }
    const TSchedule schedule = ScheduleOf(job);
    // Run again by hand after the schedule ended: a run for now.
    const TDateTime from = job.runAt > 0 ? job.runAt : now;
    // Bounded by now: a daily 09:00 job whose runAt is Monday 09:00, claimed Thursday at 10:00,
    // walks Tuesday, Wednesday and Thursday and runs for Thursday 09:00 with missed 3.
    run.moment = LatestDue(schedule, from, job.runsDone, now, run.missed);
    run.runDate = Date8Of(run.moment);
    // Values are shifted for the run's own date, not for the day it is claimed.
    run.values = ShiftedValues(parameters, run.runDate);
    return run;
}

std::optional<TDateTime> NextRunAfter(const TSchedule& schedule, TDateTime moment, int runsDone,
                                      TDateTime now) {
    auto next = NextRunMoment(schedule, moment, runsDone);
    // A next moment still ahead of now, or none, is returned as it is.
    if (!next || *next > now) {
        return next;
    }
    int steps = 0;
    // Otherwise jumps to the latest due moment and steps once more: hourly every hour, moment
    // 10:00, now 13:30 gives next 11:00, latest due 13:00, result 14:00.
    return NextRunMoment(schedule, LatestDue(schedule, *next, runsDone, now, steps), runsDone);
}

std::vector<TPlannedRun> UpcomingRuns(const TJobRecord& job, int count) {
    std::vector<TPlannedRun> runs;
    // A job with no planned moment, or a count of zero or less, lists nothing.
    if (job.runAt <= 0 || count <= 0) {
        return runs;
    }
    if (!job.repeating) {
        runs.push_back({job.runAt, Date8Of(job.runAt), job.parameters.Deref()[kSectionValues], 0});
        return runs;
    }
    const TSchedule schedule = ScheduleOf(job);
    std::optional<TDateTime> moment = job.runAt;
    // done counts the runs made up to each listed one, so a run-count range cuts the list where
    // the runner would stop.
    for (int done = job.runsDone; moment && static_cast<int>(runs.size()) < count; ++done) {
        TPlannedRun run;
        run.moment = *moment;
        run.runDate = Date8Of(*moment);
        run.values = ShiftedValues(job.parameters, run.runDate);
        runs.push_back(std::move(run));
        moment = NextRunMoment(schedule, *moment, done + 1);
    }
    return runs;
}

// Example: job number "ABCDEFGHXY" and sequence 7 give "ABCDEFGH0007"; a sequence above 9999 keeps
// all its digits and the result grows longer.
std::string SubJobNumber(const std::string& jobNumber, int sequence) {
    std::string digits = IntToText(sequence);
    if (digits.size() < kSequenceDigits) {
        digits.insert(0, kSequenceDigits - digits.size(), '0');
    }
    // A job number shorter than eight characters is taken whole.
    return jobNumber.substr(0, kDatePrefix) + digits;
}

Variant ExecuteArguments(const TJobRecord& job, const Variant& values, const std::string& subJob) {
    const auto text = [](const std::string& s) { return Variant::OleStr(s); };
    const std::string type = AsciiUpperCase(job.programType);
    // The type is compared upper-cased, so "b" is a batch program too.
    if (type == "B") {
        return VarArrayOf({text(job.number), text(job.company), text(job.user), values,
                           text(job.dbName), text(subJob), kProductCodeUnknown});
    }
    // The twelve entries are positional; the one taken from the environment section is empty text
    // when that section is too short.
    return VarArrayOf({text(job.number), EnvEntry(job.parameters, kExtNameEntry), text(job.company),
                       text(job.user), text(job.dbName), values, kFlagRunReport, text(type),
                       text(subJob), kProductCodeUnknown, kQueryModeFull, text(kServerCodePage)});
}
