// What one run of a job is: its moment, the date its conditions follow, the condition values
// shifted for that date, and the argument array the program's server class is given. The
// runner and `reportctl next` plan with these same routines, so what the administrator is
// shown is what runs.
#pragma once

#include "JobParameters.h"
#include "ServerStore.h"

#include <optional>
#include <string>
#include <vector>

struct TPlannedRun {
    TDateTime moment = 0;
    std::string runDate; // "YYYYMMDD"
    Variant values;      // the value section the run is given
    int missed = 0;      // run moments passed over because the server was down
};

// The run a claimed job makes at now. A repeating job whose moment was missed (the server
// was down) runs once for the latest moment that is due, with the dates of that moment; a
// timed job runs late rather than never. Raises EJobParameterError when the stored array no
// longer reads or its date rules give no values.
TPlannedRun PlanDueRun(const TJobRecord& job, TDateTime now);

// The moment of the run after the one made for moment (runsDone runs made, this one
// included), passing over moments already past at now so a late server does not burst.
// Nothing when the schedule has ended.
std::optional<TDateTime> NextRunAfter(const TSchedule& schedule, TDateTime moment, int runsDone,
                                      TDateTime now);

// The next count runs of a job as the runner will make them, from its planned moment on.
std::vector<TPlannedRun> UpcomingRuns(const TJobRecord& job, int count);

// The value section for runDate: the job's values with its date rules applied. Raises
// EJobParameterError naming the date when the rules give nothing.
Variant ShiftedValues(const Variant& parameters, const std::string& runDate);

// The sub-job number of a run: the first eight characters of the job number followed by the
// run's sequence in four digits ("0001" for the first run).
std::string SubJobNumber(const std::string& jobNumber, int sequence);

// The argument array the server class's Execute is given, by program type: "B" the seven
// entries of a batch program, any other type the twelve of a report.
Variant ExecuteArguments(const TJobRecord& job, const Variant& values, const std::string& subJob);
