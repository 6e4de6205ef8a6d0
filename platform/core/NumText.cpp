/*
 * Converts between numbers and text with std::to_chars and std::from_chars, which ignore the
 * process locale, so '.' is the decimal point wherever the program runs. The three float writers
 * share SpecialText, so NaN and the infinities become fixed words before to_chars is asked. The
 * readers share TakeSign, which strips at most one sign before the digits reach from_chars.
 * Integers are read as an unsigned magnitude, and Signed then checks the range once, after
 * parsing.
 */
#include "NumText.h"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

namespace {

// Enough for the longest shortest-form double ("-2.2250738585072014e-308") and for
// fixed forms of large values with a few decimals.
constexpr std::size_t kFloatBufferSize = 400;
// FloatToFixed clamps decimals to 0..30. The largest double has 309 integer digits, so a sign,
// those digits, the point and 30 decimals (341 characters) still fit the 400-byte buffer.
constexpr int kMaxFixedDecimals = 30;

// Strips one optional sign; false when a second sign follows.
bool TakeSign(std::string_view& text, bool& negative) {
    negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Refuses "+-7" and "--5": once one sign is stripped, another sign at the front rejects the
    // text. An empty rest returns true, and each caller decides what emptiness means.
    return text.empty() || (text.front() != '+' && text.front() != '-');
}

std::optional<std::string> SpecialText(double value) {
    if (std::isnan(value)) {
        return "NAN";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-INF" : "INF";
    }
    return std::nullopt;
}

} // namespace

std::string FloatToText(double value) {
    if (auto special = SpecialText(value)) {
        return *special;
    }
    std::array<char, kFloatBufferSize> buffer{};
    // The shortest form of any double fits the buffer, so result.ptr marks the end of the written
    // text and no error check is made.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

std::string FloatToFixed(double value, int decimals) {
    if (auto special = SpecialText(value)) {
        return *special;
    }
    if (decimals < 0) {
        decimals = 0;
    } else if (decimals > kMaxFixedDecimals) {
        decimals = kMaxFixedDecimals;
    }
    std::array<char, kFloatBufferSize> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) {
        return FloatToText(value);
    }
    return std::string(buffer.data(), result.ptr);
}

std::optional<double> TextToFloat(std::string_view text) {
    bool negative = false;
    // A lone sign such as "-" leaves empty text and is refused here, before from_chars sees it.
    if (!TakeSign(text, negative) || text.empty()) {
        return std::nullopt;
    }
    // from_chars would also read "inf" and "nan"; a number text is digits only.
    if (text.front() != '.' && (text.front() < '0' || text.front() > '9')) {
        return std::nullopt;
    }
    double value = 0;
    const auto result =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // A trailing character, as in "1.5x", leaves ptr short of the end and refuses the whole text.
    // A value too large for a double, as in "1e400", comes back as result_out_of_range.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    // The sign is applied after parsing, so "-0" gives negative zero.
    return negative ? -value : value;
}

namespace {

constexpr int kDecimalBase = 10;
constexpr int kHexBase = 16;
constexpr int kMaxPrecision = 17;

// Strips "$" or "0x"/"0X"; true when one was there.
bool TakeHexPrefix(std::string_view& text) {
    if (text.starts_with('$')) {
        text.remove_prefix(1);
        return true;
    }
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
        return true;
    }
    return false;
}

// The signed value of a magnitude; nothing outside the 64-bit range.
std::optional<std::int64_t> Signed(std::uint64_t magnitude, bool negative) {
    constexpr std::uint64_t kMaxPositive = static_cast<std::uint64_t>(INT64_MAX);
    if (negative) {
        // The magnitude 2^63, one above INT64_MAX, is allowed only when negative. It maps straight
        // to INT64_MIN because negating it as an int64 would overflow: "-9223372036854775808"
        // reads exactly.
        if (magnitude > kMaxPositive + 1) {
            return std::nullopt;
        }
        return magnitude == kMaxPositive + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > kMaxPositive) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(magnitude);
}

std::optional<std::int64_t> ReadInteger(std::string_view text, bool hexAllowed) {
    bool negative = false;
    if (!TakeSign(text, negative)) {
        return std::nullopt;
    }
    // The hex prefix is looked for only after the sign. For "-0x10" the sign is taken, "0x" is
    // stripped and base 16 gives magnitude 16, so the result is -16.
    const int base = hexAllowed && TakeHexPrefix(text) ? kHexBase : kDecimalBase;
    // from_chars takes no sign of its own for unsigned values, so "--5" stays refused;
    // reading the magnitude unsigned keeps the most negative value exact.
    std::uint64_t magnitude = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    // Refuses empty digits (as in "", "$" or "-0x") and any character left over, so a text such as
    // "0x0x5" fails.
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return Signed(magnitude, negative);
}

} // namespace

std::optional<std::int64_t> TextToInt64(std::string_view text) {
    return ReadInteger(text, false);
}

std::optional<std::int64_t> TextToInt64OrHex(std::string_view text) {
    return ReadInteger(text, true);
}

std::string FloatToPrecision(double value, int digits) {
    if (auto special = SpecialText(value)) {
        return *special;
    }
    // -0 == 0 holds, so both zeros return "0" here, before to_chars could write "-0".
    if (value == 0) {
        return "0";
    }
    // Digits are clamped to 1..17, and 17 significant digits are enough to round-trip any double.
    // For example, 0.1 with 15 digits gives "0.1".
    digits = digits < 1 ? 1 : (digits > kMaxPrecision ? kMaxPrecision : digits);
    std::array<char, kFloatBufferSize> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::general, digits);
    return std::string(buffer.data(), result.ptr);
}

std::string IntToText(std::int64_t value) {
    return std::to_string(value);
}
