// reportctl: the administrator's view of the application server's jobs, straight from the
// server database (docs/server.md).
//
//   reportctl [--db FILE] list [--user U] [--state S] [--program P]
//   reportctl [--db FILE] show JOB
//   reportctl [--db FILE] cancel JOB
//   reportctl [--db FILE] rerun JOB
//   reportctl [--db FILE] next JOB [N]
#include "DateUtils.h"
#include "JobParameters.h"
#include "LibStrs.h"
#include "NumText.h"
#include "RunPlan.h"
#include "ServerStore.h"

#include <cstdlib>
#include <iostream>
#include <map>

namespace {

// Returned from main when a command is refused, whether by a Refusal or by any std::exception
// escaping Dispatch.
constexpr int kExitRefused = 1;
// Returned when the arguments fit none of the command shapes; the usage text goes to stderr in
// that case.
constexpr int kExitUsage = 2;
// Used when next gets no N; any N given must lie from 1 to kMaxNext, checked in Dispatch.
constexpr int kDefaultNext = 5;
constexpr int kMaxNext = 1000;
// The list command cuts each status text to this many characters; show prints it whole.
constexpr std::size_t kStatusWidth = 60;
// Splits a rule string into fields in DateConditions.
const std::string kSeparator{"\x03"};

const char* const kUsage =
    "usage: reportctl [--db FILE] COMMAND\n"
    "  list [--user U] [--state S] [--program P]   jobs, oldest first\n"
    "  show JOB                                    one job with its runs, outputs and notices\n"
    "  cancel JOB                                  no further runs (a run in progress ends)\n"
    "  rerun JOB                                   run a finished, failed or cancelled job again\n"
    "  next JOB [N]                                the next N runs of a job (default 5) and the\n"
    "                                              date conditions each run uses\n"
    "states: waiting, running, done, failed, cancelled, client\n";

// Carries the text of a refusal up to main, which prints it after "reportctl: " and exits with
// kExitRefused. It is caught before std::exception in main.
struct Refusal {
    std::string text;
};

// A moment of zero or less counts as not set and prints as "-".
std::string Moment(TDateTime moment) {
    return moment > 0 ? FormatDateTime("YYYY/MM/DD hh:nn:ss", moment) : "-";
}

// The client state takes precedence over repeating, and repeating over the stored mode; a mode
// outside the three cases gives "?".
std::string ModeName(const TJobRecord& job) {
    if (job.state == TJobState::Client) {
        return "client";
    }
    if (job.repeating) {
        return "repeating";
    }
    switch (job.mode) {
    case TJobMode::Queue:
        return "queue";
    case TJobMode::AtOnce:
        return "at once";
    case TJobMode::Timed:
        return "timed";
    }
    return "?";
}

// Turns a missing job into a Refusal, so callers can assume a job record.
TJobRecord FindJob(IServerStore& store, const std::string& number) {
    auto job = store.Job(number);
    if (!job) {
        throw Refusal{"There is no job " + number};
    }
    return *job;
}

// Options come in pairs, option then value; a later repeat of an option overrides an earlier one.
// For example, "--user x --state" stops at "--state" because no value follows it.
int List(IServerStore& store, const std::vector<std::string>& args) {
    TJobFilter filter;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i + 1 >= args.size()) {
            throw Refusal{"Option " + args[i] + " needs a value"};
        }
        const std::string& option = args[i];
        const std::string& value = args[++i];
        if (option == "--user") {
            filter.user = value;
        } else if (option == "--program") {
            filter.program = value;
        } else if (option == "--state") {
            // An empty result means the name is not a known state.
            filter.state = JobStateFromName(value);
            if (!filter.state) {
                throw Refusal{"Unknown state " + value};
            }
        } else {
            throw Refusal{"Unknown option " + option};
        }
    }
    std::cout << "job                 state      mode       user      program   next run"
                 "             runs  status\n";
    for (const TJobRecord& job : store.Jobs(filter)) {
        std::string status = job.statusText.substr(0, kStatusWidth);
        // Pads with spaces but never shortens, then adds one space. "ab" at width 5 becomes "ab"
        // plus four spaces, while a value longer than its width pushes the later columns right.
        const auto pad = [](std::string text, std::size_t width) {
            text.resize(std::max(text.size(), width), ' ');
            return text + " ";
        };
        // The next run time only means something for a waiting job; other states print "-".
        std::cout << pad(job.number, 19) << pad(std::string(JobStateName(job.state)), 10)
                  << pad(ModeName(job), 10) << pad(job.user, 9) << pad(job.program, 9)
                  << pad(job.state == TJobState::Waiting ? Moment(job.runAt) : "-", 20)
                  << pad(IntToText(job.runsDone), 5) << status << "\n";
    }
    return 0;
}

// Prints the job's fields, then each run with its error and outputs, then the notices.
int Show(IServerStore& store, const std::string& number) {
    const TJobRecord job = FindJob(store, number);
    std::cout << "job        " << job.number << "\nstate      " << JobStateName(job.state)
              << "\nmode       " << ModeName(job) << "\nuser       " << job.user << "\nprogram    "
              << job.program << " (" << job.programType << ", " << job.serverClass
              << ")\ncompany    " << job.company << " / " << job.dbName << "\ncomputer   "
              << job.computer << "\nsubmitted  " << Moment(job.created) << "\nnext run   "
              << (job.state == TJobState::Waiting ? Moment(job.runAt) : "-") << "\nruns       "
              << job.runsDone << "\nstatus     " << job.statusText << "\n";
    const auto outputs = store.Outputs(number);
    // Outputs are grouped by the run id they belong to, so each run's outputs print under that
    // run. Only outputs whose id matches a run from store.Runs are printed.
    std::map<std::int64_t, std::vector<TOutputRecord>> byRun;
    for (const TOutputRecord& output : outputs) {
        byRun[output.run].push_back(output);
    }
    for (const TRunRecord& run : store.Runs(number)) {
        std::cout << "run " << run.sequence << "  " << JobStateName(run.state) << "  for "
                  << run.runDate << "  planned " << Moment(run.planned) << "  started "
                  << Moment(run.started) << "  ended " << Moment(run.ended) << "\n";
        if (!run.error.empty()) {
            std::cout << "  error: " << run.error << "\n";
        }
        // operator[] gives an empty list for a run with no outputs.
        for (const TOutputRecord& output : byRun[run.id]) {
            std::cout << "  " << output.kind << ": " << output.path << "\n";
        }
    }
    for (const TNoticeRecord& notice : store.Notices(number)) {
        std::cout << "notice " << notice.channel << " to " << notice.receiver << " ("
                  << notice.address << ") " << notice.state << ": " << notice.text << "\n";
    }
    return 0;
}

// Only the job status changes here; a run already in progress is not stopped by this command,
// which the message says.
int Cancel(IServerStore& store, const std::string& number) {
    const TJobRecord job = FindJob(store, number);
    if (job.state != TJobState::Waiting && job.state != TJobState::Running) {
        throw Refusal{"Job " + number + " is " + std::string(JobStateName(job.state)) +
                      "; only waiting and running jobs can be cancelled"};
    }
    store.SetJobStatus(number, TJobState::Cancelled,
                       "cancelled by the administrator at " + Moment(Now()));
    std::cout << "Job " << number << " cancelled"
              << (job.state == TJobState::Running ? "; the run in progress ends on its own" : "")
              << "\n";
    return 0;
}

// Done, failed and cancelled jobs go back to waiting; runsDone is not touched here.
int Rerun(IServerStore& store, const std::string& number) {
    const TJobRecord job = FindJob(store, number);
    if (job.state == TJobState::Waiting || job.state == TJobState::Running ||
        job.state == TJobState::Client) {
        throw Refusal{"Job " + number + " is " + std::string(JobStateName(job.state)) +
                      "; only done, failed and cancelled jobs can run again"};
    }
    store.SetJobStatus(number, TJobState::Waiting,
                       "run again by the administrator at " + Moment(Now()));
    std::cout << "Job " << number << " waits to run again\n";
    return 0;
}

// The date conditions a run uses: "caption: begin - end" for each rule's condition.
std::string DateConditions(const TJobRecord& job, const std::vector<std::string>& rules,
                           const Variant& values) {
    // Each rule's position indexes both the job's description section, whose element 0 is the
    // caption, and the run's values.
    const Variant& descriptions = job.parameters.Deref()[kSectionDescriptions].Deref();
    std::string text;
    for (const std::string& rule : rules) {
        // The field whose index equals the field count is read as the parameter position; rules
        // where that field is not a number add nothing.
        const int fields = CountFields(rule, kSeparator);
        const auto position = TextToInt64(GetField(rule, kSeparator, fields));
        if (!position) {
            continue;
        }
        const int at = static_cast<int>(*position);
        const std::string caption = VarToStr(descriptions[at].Deref()[0]);
        const Variant& value = values[at].Deref();
        text += "  " + caption + ": ";
        // An array value prints its elements 1 and 2 as a begin - end range; any other value
        // prints as it is.
        text +=
            VarIsArray(value) ? VarToStr(value[1]) + " - " + VarToStr(value[2]) : VarToStr(value);
        text += "\n";
    }
    return text;
}

// Lists up to count coming runs of a waiting job, numbered on from the runs already made. With
// runsDone at 4 and three runs ahead, they print as runs 5, 6 and 7.
int Next(IServerStore& store, const std::string& number, int count) {
    const TJobRecord job = FindJob(store, number);
    if (job.state != TJobState::Waiting) {
        throw Refusal{"Job " + number + " is " + std::string(JobStateName(job.state)) +
                      "; it has no runs ahead"};
    }
    // The parsed request supplies the rules that DateConditions shows for each run.
    const TJobRequest request = ParseJobRequest(job.parameters);
    const auto runs = UpcomingRuns(job, count);
    // No runs ahead is reported as a message, not a refusal, so the exit code stays 0.
    if (runs.empty()) {
        std::cout << "Job " << number << " has no runs ahead\n";
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        std::cout << "run " << job.runsDone + 1 + static_cast<int>(i) << "  "
                  << Moment(runs[i].moment) << "  for " << runs[i].runDate << "\n"
                  << DateConditions(job, request.rules, runs[i].values);
    }
    return 0;
}

// list accepts any number of options; show, cancel and rerun need exactly one job; next takes a
// job and an optional N. Any other shape prints the usage and gives kExitUsage.
int Dispatch(const std::vector<std::string>& args) {
    if (args.empty()) {
        std::cerr << kUsage;
        return kExitUsage;
    }
    const std::string& command = args[0];
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    // The store is opened before the command is checked, after main has applied any --db setting.
    const auto store = SharedServerStore();
    if (command == "list") {
        return List(*store, rest);
    }
    if (rest.empty()) {
        std::cerr << kUsage;
        return kExitUsage;
    }
    if (command == "show" && rest.size() == 1) {
        return Show(*store, rest[0]);
    }
    if (command == "cancel" && rest.size() == 1) {
        return Cancel(*store, rest[0]);
    }
    if (command == "rerun" && rest.size() == 1) {
        return Rerun(*store, rest[0]);
    }
    if (command == "next" && rest.size() <= 2) {
        // Without N the default is used. A non-number gives an empty result and is refused like 0
        // or 1001.
        const auto count = rest.size() == 2 ? TextToInt64(rest[1]) : kDefaultNext;
        if (!count || *count < 1 || *count > kMaxNext) {
            throw Refusal{"N must be a number from 1 to " + IntToText(kMaxNext)};
        }
        return Next(*store, rest[0], static_cast<int>(*count));
    }
    std::cerr << kUsage;
    return kExitUsage;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // --db is recognised only as the first two arguments. It sets STEWARD_SERVER_DB before
    // Dispatch opens the store, overriding any value set in the environment.
    if (args.size() >= 2 && args[0] == "--db") {
        setenv("STEWARD_SERVER_DB", args[1].c_str(), 1);
        args.erase(args.begin(), args.begin() + 2);
    }
    // Help is recognised only as the first argument left after --db.
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << kUsage;
        return 0;
    }
    // Both refusals and std::exception errors end with exit code 1 and one line on stderr.
    try {
        return Dispatch(args);
    } catch (const Refusal& refusal) {
        std::cerr << "reportctl: " << refusal.text << "\n";
        return kExitRefused;
    } catch (const std::exception& error) {
        std::cerr << "reportctl: " << error.what() << "\n";
        return kExitRefused;
    }
}
