// The job parameter array a report form submits: [environment 1..a, descriptions 1..n,
// values 1..n] and, for a repeating job, [schedule record, rule list]. Read and checked as a
// whole before anything is stored, so a malformed array is refused with a reason.
#pragma once

#include "Schedule.h"
#include "ServerStore.h"

#include <string>
#include <vector>

// Environment entries by index.
namespace jobenv {
inline constexpr int ProgramCode = 1;
inline constexpr int EnvironmentCount = 2;
inline constexpr int ConditionCount = 3;
inline constexpr int CompanyID = 4;
inline constexpr int UserID = 5;
inline constexpr int DbName = 6;
inline constexpr int AssemblyTime = 7;
inline constexpr int ServerClassName = 8;
inline constexpr int ProgramType = 9;
inline constexpr int GenerationMode = 10;
inline constexpr int RunMoment = 11;
inline constexpr int Receivers = 12;
} // namespace jobenv

// Sections of the parameter array.
inline constexpr int kSectionEnvironment = 0;
inline constexpr int kSectionDescriptions = 1;
inline constexpr int kSectionValues = 2;
inline constexpr int kSectionSchedule = 3;
inline constexpr int kSectionRules = 4;

struct TJobRequest {
    TJobRecord job; // everything but number, created, state
    TSchedule schedule;
    std::vector<std::string> rules; // rule records, each ending with its position field
};

// Raises EJobParameterError with a reason a user can act on.
TJobRequest ParseJobRequest(const Variant& parameters);

// The parameter set ShiftConditionDates reads (values at 1, rule list at 3) built from a job
// parameter array.
Variant RuleParameterSet(const Variant& parameters);
