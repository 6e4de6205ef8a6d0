// Separated record texts: the first line is the separator (empty for the record separator),
// the next the replacement text, the rest the record.
#include "FuzzInput.h"
#include "LibStrs.h"

namespace {
constexpr int kMaxFields = 256;
constexpr std::size_t kMaxReplaceText = 4096;
constexpr std::size_t kMaxReplacement = 64;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest = fuzz::AsText(data, size);
    std::string_view separator = fuzz::TakePart(rest);
    if (separator.empty())
        separator = RecordSeparatorText;
    std::string_view replacement = fuzz::TakePart(rest).substr(0, kMaxReplacement);
    std::string_view text = rest;

    int count = CountFields(text, separator);
    for (int n = -1; n <= count + 1 && n <= kMaxFields; ++n) {
        std::string field = GetField(text, separator, n);
        int value = 0;
        (void)TryTextToInt(field, value);
        (void)TextToFloatDef(field, 0.0);
        (void)TrimBlanks(field);
    }
    std::string remaining(text);
    for (int n = 0; !remaining.empty() && n <= kMaxFields; ++n)
        (void)SplitHead(remaining, separator);
    // A replacement longer than the text it replaces may grow a chain up to the 64 MiB
    // limit: bounded by design, yet seconds per input, which would stall the campaign.
    std::string_view small = text.substr(0, kMaxReplaceText);
    if (replacement.size() <= separator.size())
        (void)ReplaceText(small, separator, replacement, false);
    if (separator.size() <= replacement.size())
        (void)ReplaceText(small, replacement, separator, true);
    return 0;
}
