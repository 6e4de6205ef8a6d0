// steward-demo --out DIR [--entries N] [--seed N] [--name NAME]
// Writes the demo company database DIR/NAME.db (default SDTest60.db).
#include "DemoCompany.h"
#include "NumText.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

namespace {

// Exit status for a bad command line, kept apart from the status 1 that main returns when
// generation raises.
constexpr int kUsageError = 2;

void Usage() {
    std::fprintf(stderr, "usage: steward-demo --out DIR [--entries N] [--seed N] [--name NAME]\n"
                         "  writes DIR/NAME.db (NAME defaults to SDTest60, N entries to 100000)\n");
}

// Accepts only text that TextToInt64 reads as a number of zero or more. On refusal, value is left
// as it was and main falls through to Usage.
bool ReadCount(std::string_view text, std::int64_t& value) {
    const auto parsed = TextToInt64(text);
    if (!parsed || *parsed < 0) {
        return false;
    }
    value = *parsed;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    TDemoOptions options;
    std::string out;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Every option takes a value. An option given as the last argument, an unknown argument,
        // or a count that does not read as a number all end the program with usage and status 2.
        const bool hasValue = i + 1 < argc;
        std::int64_t number = 0;
        if (arg == "--out" && hasValue) {
            out = argv[++i];
        } else if (arg == "--name" && hasValue) {
            options.name = argv[++i];
        } else if (arg == "--entries" && hasValue && ReadCount(argv[i + 1], number)) {
            options.entries = number;
            ++i;
        } else if (arg == "--seed" && hasValue && ReadCount(argv[i + 1], number)) {
            // ReadCount has already refused negative numbers, so the cast keeps the value. Seeds
            // above the largest int64 cannot be given here.
            options.seed = static_cast<std::uint64_t>(number);
            ++i;
        } else {
            Usage();
            return kUsageError;
        }
    }
    if (out.empty()) {
        Usage();
        return kUsageError;
    }
    try {
        // steady_clock times only the generation, so a change of the wall clock does not change
        // the reported milliseconds.
        const auto start = std::chrono::steady_clock::now();
        const TDemoSummary summary = GenerateDemoCompany(out, options);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
        std::printf("%s: %lld subjects, %lld expense codes, %lld entries, %lld users (%lld ms)\n",
                    summary.file.c_str(), static_cast<long long>(summary.subjects),
                    static_cast<long long>(summary.expenseCodes),
                    static_cast<long long>(summary.entries), static_cast<long long>(summary.users),
                    static_cast<long long>(ms));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "steward-demo: %s\n", e.what());
        return 1;
    }
}
