// Separated texts, values and numbers, environment and dialog captions.
#include "LibStrs.h"

#include "AlertLog.h"
#include "NumText.h"
#include "Registry.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <utility>

namespace {

// A replacement that keeps forming new occurrences (e.g. "ab" -> "ba" over a long text) is
// stopped after this many replacements or once the text has grown to this size.
constexpr std::size_t MaxReplacements = 1u << 20;
// These limits apply only to ReplaceUntilNoneLeft; a single pass grows at most in proportion to
// the text.
constexpr std::size_t MaxReplacedLength = 64u << 20;

// Every occurrence replaced in one left-to-right pass; replacements are not searched again.
std::string ReplaceInOnePass(std::string_view text, std::string_view oldText,
                             std::string_view newText) {
    std::string result;
    std::size_t from = 0;
    // The search resumes after the replaced text, so matches never overlap: replacing "aa" in
    // "aaa" replaces once and keeps the last "a".
    for (std::size_t at = text.find(oldText); at != std::string_view::npos;
         at = text.find(oldText, from)) {
        result.append(text.substr(from, at - from)).append(newText);
        from = at + oldText.size();
    }
    result.append(text.substr(from));
    return result;
}

// Replaces the leftmost occurrence again and again until none is left, as a restart from
// the beginning after each replacement would, but without rescanning: characters move from
// the pending input onto the output, which never holds a whole occurrence, and a
// replacement goes back in front of the pending input. Pending is kept reversed so its
// front is its back.
std::string ReplaceUntilNoneLeft(std::string_view text, std::string_view oldText,
                                 std::string_view newText) {
    std::string output;
    std::string pending(text.rbegin(), text.rend());
    std::size_t replacements = 0;
    while (!pending.empty()) {
        output.push_back(pending.back());
        pending.pop_back();
        // Testing only the tail is enough because output never holds an earlier occurrence, so the
        // first match is the leftmost. For "aab" with "ab" replaced by "b": "aab" matches and
        // leaves "a" with "b" pending, then "ab" matches again, and the result is "b".
        if (!output.ends_with(oldText)) {
            continue;
        }
        const bool withinLimits =
            replacements < MaxReplacements &&
            output.size() + pending.size() + newText.size() <= MaxReplacedLength;
        if (!withinLimits) {
            // When a limit is reached, that occurrence and all pending input stay unreplaced.
            break;
        }
        output.resize(output.size() - oldText.size());
        pending.append(newText.rbegin(), newText.rend());
        ++replacements;
    }
    // Pending is reversed back into reading order before it is appended.
    output.append(pending.rbegin(), pending.rend());
    return output;
}

} // namespace

// ---- Small text helpers -------------------------------------------------------------------------

bool TryTextToInt(std::string_view text, int& value) {
    const auto parsed = TextToInt64(text);
    // Out-of-range or unparsable text fails and leaves value untouched.
    if (!parsed || *parsed < INT_MIN || *parsed > INT_MAX) {
        return false;
    }
    value = static_cast<int>(*parsed);
    return true;
}

// ---- Separated texts ----------------------------------------------------------------------------

std::string GetField(std::string_view text, std::string_view separator, int n) {
    // Fields count from 1. GetField("a,b,c", ",", 2) is "b", while n below 1 or past the last
    // field gives an empty string.
    if (n < 1) {
        return {};
    }
    if (separator.empty()) {
        return n == 1 ? std::string(text) : std::string();
    }
    std::size_t from = 0;
    for (int field = 1; field < n; ++field) {
        const std::size_t at = text.find(separator, from);
        if (at == std::string_view::npos) {
            return {};
        }
        from = at + separator.size();
    }
    const std::size_t end = text.find(separator, from);
    // The last field runs to the end of text, because npos as the length takes the rest.
    return std::string(text.substr(from, end == std::string_view::npos ? end : end - from));
}

int CountFields(std::string_view text, std::string_view separator) {
    // Empty text has no fields, but text that is a lone separator has two empty ones, so ","
    // counts 2.
    if (text.empty()) {
        return 0;
    }
    if (separator.empty()) {
        return 1;
    }
    int count = 1;
    for (std::size_t at = text.find(separator); at != std::string_view::npos;
         at = text.find(separator, at + separator.size())) {
        ++count;
    }
    return count;
}

std::string SplitHead(std::string& text, std::string_view separator) {
    // "a;b;c" returns "a" and leaves "b;c". Without the separator, or with an empty one, the whole
    // text is returned and text is left empty.
    const std::size_t at = separator.empty() ? std::string::npos : text.find(separator);
    if (at == std::string::npos) {
        return std::exchange(text, std::string());
    }
    std::string head = text.substr(0, at);
    text.erase(0, at + separator.size());
    return head;
}

std::string ReplaceText(std::string_view text, std::string_view oldText, std::string_view newText,
                        bool trim) {
    std::string result;
    // Nothing is replaced when the old text is empty or equals the new text ignoring ASCII case,
    // so a change of case alone leaves the text unchanged.
    if (oldText.empty() || SameTextAscii(oldText, newText)) {
        result = text;
    } else if (newText.find(oldText) != std::string_view::npos) {
        // Searching the replacement again would never end.
        result = ReplaceInOnePass(text, oldText, newText);
    } else {
        // Replacing "ab" with "b" turns "aaab" into "b", because each replacement forms a new
        // occurrence.
        result = ReplaceUntilNoneLeft(text, oldText, newText);
    }
    // Trimming happens after the replacement, so blanks produced by it are trimmed too.
    return trim ? std::string(TrimBlanks(result)) : result;
}

std::u16string BuildRecordText(std::string_view prefix, const Variant& countedValues) {
    // Deref follows a by-reference variant. Element 0 holds the count and elements 1 to count hold
    // the values, each followed by RecordSeparatorText: prefix P, count 2 and values x, y give P,
    // separator, 2, separator, x, separator, y, separator.
    const Variant& values = countedValues.Deref();
    const Variant& countValue = values[0];
    std::string record(prefix);
    record.append(RecordSeparatorText).append(VarToStr(countValue)).append(RecordSeparatorText);
    const int count = countValue.AsInteger();
    for (int i = 1; i <= count; ++i) {
        record.append(VarToStr(values[i])).append(RecordSeparatorText);
    }
    return Utf8ToUtf16(record);
}

// ---- Values and numbers -------------------------------------------------------------------------

Variant VarIIf(bool flag, const Variant& a, const Variant& b) {
    return flag ? a : b;
}

bool VarIsBlank(const Variant& value) {
    const Variant& target = value.Deref();
    // Deref makes a by-reference variant count by the value it refers to.
    return VarIsEmpty(target) || VarIsNull(target);
}

double TextToFloatDef(std::string_view text, double fallback) {
    // Blanks around the number are trimmed first; text that does not parse gives the fallback.
    return TextToFloat(TrimBlanks(text)).value_or(fallback);
}

// ---- Environment and messages -------------------------------------------------------------------

namespace {

constexpr std::string_view StewardKey = "Software\\KTW\\Steward";

std::string WithForwardSlashes(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

} // namespace

std::string GetStewardDir() {
    try {
        TRegistry registry;
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        // Opened read-only; a missing key gives an empty folder, which callers replace with
        // another folder.
        if (!registry.OpenKeyReadOnly(StewardKey)) {
            return {};
        }
        // ClientPath is preferred; ServerPath is read only when ClientPath is missing or empty.
        std::string folder = registry.TryReadString("ClientPath").value_or(std::string());
        if (folder.empty()) {
            folder = registry.TryReadString("ServerPath").value_or(std::string());
        }
        // Backslashes become slashes, so JoinPath's test for a trailing '/' works on a path read
        // from the registry.
        return WithForwardSlashes(std::move(folder));
    } catch (...) {
        return {};
    }
}

std::string GetTempDirectory() {
    const char* fromEnvironment = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp, and the result always ends in '/'.
    std::string folder =
        (fromEnvironment != nullptr && *fromEnvironment != '\0') ? fromEnvironment : "/tmp";
    if (!folder.ends_with('/')) {
        folder.push_back('/');
    }
    return folder;
}

bool IsLoopbackAddress(std::string_view address) {
    return address == "127.0.0.1";
}

bool WriteAlertLog(std::string_view name, std::string_view message, std::string_view period) {
    // Same first choice as the generator log, but the fallback is the host program's folder rather
    // than the temp directory.
    std::string baseFolder = GetStewardDir();
    if (baseFolder.empty()) {
        baseFolder = HostProgramDir();
    }
    return AppendAlertLog(baseFolder, name, message, period);
}

std::string DialogButtonCaption(std::string_view buttonName) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> Captions{{
        {"Yes", "是(&Y)"},
        {"No", "否(&N)"},
        {"OK", "确定"},
        {"Cancel", "取消"},
        {"Abort", "中断(&A)"},
        {"Retry", "重试(&R)"},
        {"Ignore", "忽略(&I)"},
        {"All", "全部(&A)"},
        {"NoToAll", "全否(&o)"},
        {"YesToAll", "全是(&A)"},
        {"Help", "帮助(&H)"},
    }};
    for (const auto& [name, caption] : Captions) {
        if (name == buttonName) {
            return std::string(caption);
        }
    }
    // An unknown name comes back unchanged and serves as its own caption.
    return std::string(buttonName);
}
