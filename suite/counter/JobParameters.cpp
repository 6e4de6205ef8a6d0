/*
 * Reads a job parameter array of Variants and checks its whole shape before any part is stored.
 * ParseJobRequest checks the outer array for three or five sections, matches the environment's
 * bounds against its own count entry, and matches the description and value sections against the
 * condition count. ReadEnvironment then fills the job record, and with five sections ParseSchedule
 * and ParseRules add the schedule and the date rules. The helpers Text, Whole and Moment each
 * dereference a Variant and either return a typed value or refuse. Every refusal goes through
 * Refuse as an EJobParameterError, with Describe naming what was found.
 */
#include "JobParameters.h"

#include "LibStrs.h"
#include "NumText.h"

#include <algorithm>

namespace {

// Entries 1..9 are always read; entries 10 to 12 (mode, run moment, receivers) are read only when
// the count reaches them.
constexpr int kMinEnvironment = 9;
constexpr int kPlainSections = 3;
constexpr int kScheduledSections = 5;
// Range rule layout: 1 kind, 2 name, 3 Y/N, 4-7 first side, 8 Y/N, 9-12 second side, 13 D/M, 14
// condition position. A single-date rule has 1 kind, 2 name, 3 Y/N, 4-7 its side, 8 D/M and 9
// position.
constexpr int kRangeRuleFields = 14;
constexpr int kSingleRuleFields = 9;
// Bounds for RuleInt: extra days lie in -999..999 and counts in -99..99.
constexpr int kMaxRuleDays = 999;
constexpr int kMaxRuleUnits = 99;
// Pair array of a range value: [character 4, begin, end].
constexpr int kRangeEnd = 2;

// Being noreturn lets Whole and Moment end with Refuse and no return statement.
[[noreturn]] void Refuse(const std::string& what) {
    throw EJobParameterError(what);
}

// Arrays are named only as "an array"; other values are named by their type name and their text in
// quotes.
std::string Describe(const Variant& value) {
    if (VarIsArray(value)) {
        return "an array";
    }
    return VarTypeName(VarType(value)) + " '" + VarToStr(value) + "'";
}

// A one-dimensional array with the given bounds, or a clear refusal.
const Variant& Section(const Variant& value, int low, int high, const std::string& name) {
    const Variant& section = value.Deref();
    if (!VarIsArray(section) || VarArrayDimCount(section) != 1) {
        Refuse("The " + name + " must be a one-dimensional array, not " + Describe(section));
    }
    // The bounds must match exactly. With three conditions, a value section indexed 0..3 is
    // refused even though it holds entries 1..3.
    const int actualLow = VarArrayLowBound(section, 1);
    const int actualHigh = VarArrayHighBound(section, 1);
    if (actualLow != low || actualHigh != high) {
        Refuse("The " + name + " has indexes " + IntToText(actualLow) + ".." +
               IntToText(actualHigh) + " but its count says " + IntToText(low) + ".." +
               IntToText(high));
    }
    return section;
}

// An empty Variant passes the type check and is read through AsString. The required check trims
// blanks first, so an entry of only blanks counts as empty.
std::string Text(const Variant& env, int index, const std::string& name, bool required) {
    const Variant& value = env[index].Deref();
    if (!VarIsStr(value) && !VarIsEmpty(value)) {
        Refuse("Environment entry " + IntToText(index) + " (" + name + ") must be a text, not " +
               Describe(value));
    }
    std::string text = value.AsString();
    if (required && TrimBlanks(text).empty()) {
        Refuse("Environment entry " + IntToText(index) + " (" + name + ") is empty");
    }
    return text;
}

// Numbers and texts are both accepted when AsDouble gives a whole value: 3.0 or "3" gives 3, while
// 2.5 is refused. A conversion that throws falls through to the same refusal.
int Whole(const Variant& value, const std::string& name) {
    const Variant& v = value.Deref();
    if (!VarIsNumeric(v) && !VarIsStr(v)) {
        Refuse(name + " must be a whole number, not " + Describe(v));
    }
    try {
        const double d = v.AsDouble();
        // A round trip through int detects a fractional part: 2.5 becomes 2, and 2.0 differs from
        // 2.5.
        if (d == static_cast<double>(static_cast<int>(d))) {
            return static_cast<int>(d);
        }
    } catch (const Exception&) {
    }
    Refuse(name + " must be a whole number, not " + Describe(v));
}

// Arrays, empty and null are refused before conversion. After conversion, only a value whose
// decoded year is above zero is returned.
TDateTime Moment(const Variant& value, const std::string& name) {
    const Variant& v = value.Deref();
    if (VarIsArray(v) || VarIsEmpty(v) || VarIsNull(v)) {
        Refuse(name + " must be a date and time, not " + Describe(v));
    }
    try {
        const TDateTime moment = v.AsDate();
        int year = 0, month = 0, day = 0;
        DecodeDate(moment, year, month, day);
        if (year > 0) {
            return moment;
        }
    } catch (const Exception&) {
    }
    Refuse(name + " must be a date and time, not " + Describe(v));
}

// Each description must be an array indexed from 0 with at least two entries, and entries 0 and 1
// must both be texts.
void CheckDescriptions(const Variant& descriptions, int count) {
    for (int i = 1; i <= count; ++i) {
        const Variant& entry = descriptions[i].Deref();
        if (!VarIsArray(entry) || VarArrayDimCount(entry) != 1 || VarArrayLowBound(entry, 1) != 0 ||
            VarArrayHighBound(entry, 1) < 1 || !VarIsStr(entry[0].Deref()) ||
            !VarIsStr(entry[1].Deref())) {
            Refuse("Description entry " + IntToText(i) +
                   " must be [caption, control name] texts, not " + Describe(entry));
        }
    }
}

// Only values of type varDispatch are refused; every other value type passes.
void CheckValues(const Variant& values, int count) {
    for (int i = 1; i <= count; ++i) {
        if (VarType(values[i].Deref()) == varDispatch) {
            Refuse("Value entry " + IntToText(i) + " is an object; objects do not travel");
        }
    }
}

// Accepts a number in -limit..limit. With limit 99, "-99" passes, while "100" or a non-number
// fails.
bool RuleInt(const std::string& text, int limit) {
    const auto number = TextToInt64(text);
    return number && *number >= -limit && *number <= limit;
}

// One side of a rule (count, unit, how, extra days) from field first on.
bool RuleSideValid(const std::string& rule, int first) {
    // The side's fields, from first on: a count within 99, a unit of 0 or 1, a kind of 0..2, and
    // extra days within 999.
    const auto field = [&](int offset) {
        return GetField(rule, RecordSeparatorText, first + offset);
    };
    return RuleInt(field(0), kMaxRuleUnits) && (field(1) == "0" || field(1) == "1") &&
           (field(2) == "0" || field(2) == "1" || field(2) == "2") &&
           RuleInt(field(3), kMaxRuleDays);
}

void CheckRule(const std::string& rule, int index, const Variant& values, int conditions) {
    const auto field = [&](int n) { return GetField(rule, RecordSeparatorText, n); };
    const std::string where = "Date rule " + IntToText(index) + " ('" + field(2) + "')";
    // Field 1 "0" marks a range rule; any other value is checked as a single-date rule, and the
    // field count must then match that kind.
    const bool range = field(1) == "0";
    const int fields = CountFields(rule, RecordSeparatorText);
    const int expected = range ? kRangeRuleFields : kSingleRuleFields;
    if (fields != expected) {
        Refuse(where + " has " + IntToText(fields) + " fields; a " +
               (range ? "range" : "single-date") + " rule has " + IntToText(expected));
    }
    const bool flagsValid =
        range ? (field(3) == "Y" || field(3) == "N") && (field(8) == "Y" || field(8) == "N") &&
                    RuleSideValid(rule, 4) && RuleSideValid(rule, 9) &&
                    (field(13) == "D" || field(13) == "M")
              : (field(3) == "Y" || field(3) == "N") && RuleSideValid(rule, 4) &&
                    (field(8) == "D" || field(8) == "M");
    if (!flagsValid) {
        Refuse(where + " has a field outside its values (Y/N flags, counts -99..99, units 0/1,"
                       " kinds 0..2, days -999..999, date type D/M)");
    }
    // The last field is a 1-based condition index. For example, "2" with three conditions points
    // at value entry 2.
    const auto position = TextToInt64(field(expected));
    if (!position || *position < 1 || *position > conditions) {
        Refuse(where + " points at condition '" + field(expected) + "', outside 1.." +
               IntToText(conditions));
    }
    // A range rule's value must be an array starting at index 1 or lower and reaching at least
    // index kRangeEnd, so both begin and end exist.
    if (range) {
        const Variant& pair = values[static_cast<int>(*position)].Deref();
        if (!VarIsArray(pair) || VarArrayDimCount(pair) != 1 || VarArrayLowBound(pair, 1) > 1 ||
            VarArrayHighBound(pair, 1) < kRangeEnd) {
            Refuse(where + " is a range rule but condition " + field(expected) +
                   " holds no begin and end");
        }
    }
}

std::vector<std::string> ParseRules(const Variant& list, const Variant& values, int conditions) {
    const Variant& rules = list.Deref();
    // The list is [count, rule 1 .. rule n], indexed from 0.
    if (!VarIsArray(rules) || VarArrayDimCount(rules) != 1 || VarArrayLowBound(rules, 1) != 0) {
        Refuse("The date rule list must be an array [count, rules...], not " + Describe(rules));
    }
    const int count = Whole(rules[0], "The date rule count");
    // The high bound must equal the count: a count of 2 needs indexes 0..2.
    if (count < 0 || VarArrayHighBound(rules, 1) != count) {
        Refuse("The date rule list says " + IntToText(count) + " rules but holds " +
               IntToText(VarArrayHighBound(rules, 1)));
    }
    std::vector<std::string> texts;
    for (int i = 1; i <= count; ++i) {
        const Variant& rule = rules[i].Deref();
        if (!VarIsStr(rule)) {
            Refuse("Date rule " + IntToText(i) + " must be a text, not " + Describe(rule));
        }
        texts.push_back(rule.AsString());
        CheckRule(texts.back(), i, values, conditions);
    }
    return texts;
}

// The job starts as Queue with runAt 0, and optional entries override these. Entry 7 is only
// checked as a moment and is not stored.
void ReadEnvironment(const Variant& env, int envCount, TJobRequest& request) {
    TJobRecord& job = request.job;
    job.program = Text(env, jobenv::ProgramCode, "program code", true);
    job.company = Text(env, jobenv::CompanyID, "company", false);
    job.user = Text(env, jobenv::UserID, "user", true);
    job.dbName = Text(env, jobenv::DbName, "database", true);
    Moment(env[jobenv::AssemblyTime], "Environment entry 7 (time of assembly)");
    job.serverClass = Text(env, jobenv::ServerClassName, "server class", true);
    job.programType = Text(env, jobenv::ProgramType, "program type", false);
    job.mode = TJobMode::Queue;
    job.runAt = 0;
    if (envCount >= jobenv::GenerationMode) {
        const int mode =
            Whole(env[jobenv::GenerationMode], "Environment entry 10 (generation mode)");
        if (mode < 0 || mode > 2) {
            Refuse("Environment entry 10 (generation mode) must be 0, 1 or 2, not " +
                   IntToText(mode));
        }
        job.mode = static_cast<TJobMode>(mode);
    }
    if (envCount >= jobenv::RunMoment) {
        job.runAt = Moment(env[jobenv::RunMoment], "Environment entry 11 (run moment)");
    }
    if (envCount >= jobenv::Receivers) {
        job.receivers = Text(env, jobenv::Receivers, "receivers", false);
    }
    // This check comes after the optional entries. A mode 2 job whose environment stops before
    // entry 11 therefore still has runAt 0 and is refused.
    if (job.mode == TJobMode::Timed && job.runAt == 0) {
        Refuse("A job at a set time needs its run moment (environment entry 11)");
    }
}

} // namespace

TJobRequest ParseJobRequest(const Variant& parameters) {
    const Variant& array = parameters.Deref();
    if (!VarIsArray(array) || VarArrayDimCount(array) != 1 || VarArrayLowBound(array, 1) != 0) {
        Refuse("The job parameter array must be an array [environment, descriptions, values]"
               ", not " +
               Describe(array));
    }
    // The low bound was checked to be 0, so high bound + 1 is the count: indexes 0..4 give 5
    // sections.
    const int sections = VarArrayHighBound(array, 1) + 1;
    if (sections != kPlainSections && sections != kScheduledSections) {
        Refuse("The job parameter array has " + IntToText(sections) +
               " sections; it needs environment, descriptions and values, and a schedule"
               " record and rule list for a repeating job");
    }
    const Variant& envValue = array[kSectionEnvironment].Deref();
    // Index EnvironmentCount must exist before its count entry can be read. Section then checks
    // the exact bounds.
    if (!VarIsArray(envValue) || VarArrayDimCount(envValue) != 1 ||
        VarArrayHighBound(envValue, 1) < jobenv::EnvironmentCount ||
        VarArrayLowBound(envValue, 1) != 1) {
        Refuse("The environment section must be an array with indexes from 1, not " +
               Describe(envValue));
    }
    const int envCount = Whole(envValue[jobenv::EnvironmentCount], "Environment entry 2 (count)");
    if (envCount < kMinEnvironment) {
        Refuse("The environment section needs at least " + IntToText(kMinEnvironment) +
               " entries, its count says " + IntToText(envCount));
    }
    // With an exact 1..envCount match, entries beyond the stated count are refused.
    const Variant& env = Section(envValue, 1, envCount, "environment section");
    const int conditions =
        Whole(env[jobenv::ConditionCount], "Environment entry 3 (condition count)");
    if (conditions < 0) {
        Refuse("The condition count is negative");
    }
    // No conditions means both sections must have bounds 1..0.
    const Variant& descriptions =
        Section(array[kSectionDescriptions], 1, conditions, "description section");
    const Variant& values = Section(array[kSectionValues], 1, conditions, "value section");
    CheckDescriptions(descriptions, conditions);
    CheckValues(values, conditions);

    TJobRequest request;
    ReadEnvironment(env, envCount, request);
    if (sections == kScheduledSections) {
        // A schedule error is raised again as a new EJobParameterError that carries the same
        // message.
        try {
            request.schedule = ParseSchedule(array[kSectionSchedule]);
        } catch (const EJobParameterError& error) {
            Refuse(error.Message());
        }
        request.rules = ParseRules(array[kSectionRules], values, conditions);
    }
    request.job.repeating = request.schedule.on;
    if (request.job.repeating && request.job.mode != TJobMode::Timed) {
        Refuse("A repeating job must use generation mode 2 (at a set time)");
    }
    // The whole array is kept with the job. JobRunner::Run parses it again to find a repeating
    // job's next moment.
    request.job.parameters = array;
    return request;
}

// Reads sections 3 and 4, so it expects a five-section array. Index 0 is left as an empty Variant.
Variant RuleParameterSet(const Variant& parameters) {
    const Variant& array = parameters.Deref();
    return VarArrayOf(
        {Variant(), array[kSectionValues], array[kSectionSchedule], array[kSectionRules]});
}
