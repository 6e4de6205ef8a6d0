// bench-libstrs: separated-text and replacement helpers on large inputs, each beside a plain
// std::string_view pass over the same input measured in the same run.
//   - a record of 10,000 fields: CountFields, GetField of the last field and SplitHead until
//     empty, beside one find() loop over the record;
//   - ReplaceText "ab" -> "ba" on 5,000 a's then 5,000 b's (the replacement keeps forming
//     occurrences; the guard must stop it), and "\r\n" -> "" over 100,000 lines, beside one
//     copy that skips the separators.
#include "LibStrs.h"
#include "SysUtils.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

namespace {
using Clock = std::chrono::steady_clock;

constexpr int kFieldCount = 10000;
constexpr int kPairs = 5000;
constexpr int kLines = 100000;

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

void Report(const char* what, double seconds, double reference) {
    std::printf("%-58s %9.4f s   reference %9.4f s   ratio %7.1f\n", what, seconds, reference,
                reference > 0 ? seconds / reference : 0.0);
}

// The fields of text, one find() pass: the least any split can cost.
int PlainFieldCount(std::string_view text, std::string_view separator) {
    int count = 1;
    for (std::size_t at = text.find(separator); at != std::string_view::npos;
         at = text.find(separator, at + separator.size()))
        ++count;
    return count;
}

std::string PlainRemove(std::string_view text, std::string_view separator) {
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (std::size_t at = text.find(separator); at != std::string_view::npos;
         at = text.find(separator, from)) {
        out.append(text.substr(from, at - from));
        from = at + separator.size();
    }
    out.append(text.substr(from));
    return out;
}

void SeparatedRecord() {
    const std::string sep(1, RecordSeparator);
    std::string record;
    for (int i = 1; i <= kFieldCount; ++i)
        record += "f" + std::to_string(i) + sep;

    auto start = Clock::now();
    const int plain = PlainFieldCount(record, sep);
    const double reference = Seconds(start);

    start = Clock::now();
    const int counted = CountFields(record, sep);
    const std::string last = GetField(record, sep, kFieldCount);
    Report("CountFields + GetField(last), 10,000 fields", Seconds(start), reference);

    start = Clock::now();
    std::string rest = record;
    int heads = 0;
    while (!rest.empty()) {
        SplitHead(rest, sep);
        ++heads;
    }
    Report("SplitHead until empty, 10,000 fields", Seconds(start), reference);
    if (counted != plain || last != "f10000" || heads != kFieldCount)
        std::printf("  wrong result: %d fields (plain %d), last %s, %d heads\n", counted, plain,
                    last.c_str(), heads);
}

void Replacements() {
    const std::string lines = [] {
        std::string text;
        for (int i = 0; i < kLines; ++i)
            text += "line\r\n";
        return text;
    }();
    auto start = Clock::now();
    const std::string plain = PlainRemove(lines, "\r\n");
    const double reference = Seconds(start);

    start = Clock::now();
    const std::string removed = ReplaceText(lines, "\r\n", "", false);
    Report("ReplaceText \\r\\n -> \"\", 100,000 lines", Seconds(start), reference);
    if (removed != plain)
        std::printf("  wrong result: %zu bytes, plain %zu\n", removed.size(), plain.size());

    const std::string pairs = std::string(kPairs, 'a') + std::string(kPairs, 'b');
    start = Clock::now();
    const std::string moved = ReplaceText(pairs, "ab", "ba", false);
    Report("ReplaceText ab -> ba, 5,000 a + 5,000 b (guarded)", Seconds(start), reference);
    if (moved.size() != pairs.size())
        std::printf("  wrong result: %zu characters of %zu\n", moved.size(), pairs.size());
}
} // namespace

int main() {
    SeparatedRecord();
    Replacements();
    return 0;
}
