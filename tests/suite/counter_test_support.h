// Job parameter arrays as a report form builds them, for the server tests: a queue job of the
// expense report with one range condition and the print date, and the schedule record and
// rule list of a repeating job.
#pragma once

#include "DateUtils.h"
#include "Variant.h"

#include <string>

namespace countertest {

inline constexpr int kEnvironmentCount = 14;

// Environment 1..14 of the report form; mode 0 queue, 1 at once, 2 at a set time.
inline Variant Environment(int mode, TDateTime runAt, int conditions = 2,
                           const std::string& receivers = "") {
    Variant env = VarArrayCreate({1, kEnvironmentCount}, varVariant);
    env[1] = Variant::OleStr("QMER04");
    env[2] = kEnvironmentCount;
    env[3] = conditions;
    env[4] = Variant::OleStr("SDTest60");
    env[5] = Variant::OleStr("796");
    env[6] = Variant::OleStr("SDTest60");
    env[7] = Variant::FromDate(EncodeDate(2004, 3, 5) + EncodeTime(8, 0, 0, 0));
    env[8] = Variant::OleStr("QMER04S.Class1");
    env[9] = Variant::OleStr("R");
    env[10] = mode;
    env[11] = Variant::FromDate(runAt);
    env[12] = Variant::OleStr(receivers);
    env[13] = 1;
    env[14] = Variant::OleStr("");
    return env;
}

// Condition 1: a date range panel "sp03"; condition 2: the print date.
inline Variant Descriptions() {
    Variant d = VarArrayCreate({1, 2}, varVariant);
    d[1] = VarArrayOf({Variant::OleStr("日期"), Variant::OleStr("sp03")});
    d[2] = VarArrayOf({Variant::OleStr("列印日期"), Variant::OleStr("edPrintDate")});
    return d;
}

inline Variant Values(const std::string& begin = "20040301", const std::string& end = "20040331") {
    Variant v = VarArrayCreate({1, 2}, varVariant);
    v[1] = VarArrayOf({Variant::OleStr("\x04"), Variant::OleStr(begin), Variant::OleStr(end)});
    v[2] = Variant::OleStr("20040305");
    return v;
}

inline Variant PlainJob(int mode = 0, TDateTime runAt = EncodeDate(2004, 3, 5)) {
    return VarArrayOf({Environment(mode, runAt), Descriptions(), Values()});
}

inline Variant ScheduleRecord(const Variant& cycle, const Variant& range,
                              const std::string& time = "08:05") {
    return VarArrayOf({Variant::OleStr("Y"), Variant::OleStr(time), cycle, range});
}

// The range condition at position 1 follows the run date: begin = first day of the month,
// end = the run date itself.
inline std::string RangeRule() {
    const std::string s{"\x03"};
    return "0" + s + "sp03" + s + "Y" + s + "0" + s + "1" + s + "1" + s + "0" + s + "Y" + s + "0" +
           s + "0" + s + "0" + s + "0" + s + "D" + s + "1";
}

inline Variant RuleList(const std::string& rule = RangeRule()) {
    return VarArrayOf({1, Variant::OleStr(rule)});
}

inline Variant RepeatingJob(const Variant& cycle, const Variant& range) {
    return VarArrayOf({Environment(2, EncodeDate(2004, 3, 5)), Descriptions(), Values(),
                       ScheduleRecord(cycle, range), RuleList()});
}

} // namespace countertest
