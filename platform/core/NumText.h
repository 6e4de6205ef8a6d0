// Numbers as text, the same under every process locale: '.' is the decimal point and there
// is no digit grouping. A Qt application sets the C locale from the environment, so printf
// and strtod would write and read "1,5" under a comma-decimal locale; every number the
// platform and the module keep as text goes through this one pair instead.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The shortest text that reads back as the same double ("0.1", "1234567", "1e+300").
// Not-a-number and the infinities are "NAN", "INF" and "-INF".
std::string FloatToText(double value);

// A fixed number of decimals, rounded to nearest ("3.142" for 3.14159 and 3).
std::string FloatToFixed(double value, int decimals);

// The whole text as a decimal number: one optional sign ('+' or '-'), digits with an
// optional '.' and exponent. Anything else, an empty text or a value outside the double
// range gives nothing. Leading and trailing blanks are the caller's to trim.
std::optional<double> TextToFloat(std::string_view text);

// The whole text as a 64-bit integer: one optional sign and at least one decimal digit.
// "--5", "+-7", "1x" and values outside the range give nothing; "-9223372036854775808"
// is read exactly.
std::optional<std::int64_t> TextToInt64(std::string_view text);

// As TextToInt64, and after the sign "$" or "0x" introduce hexadecimal digits ("$1F",
// "-0x10"). Hexadecimal magnitudes outside the range are refused as decimal ones are.
std::optional<std::int64_t> TextToInt64OrHex(std::string_view text);

// A value with a number of significant digits, trailing zeros dropped: "%.15g" written
// the same under every locale ("0.1", "1e+20"); zero is "0", also for -0.
std::string FloatToPrecision(double value, int digits);

// The decimal text of an integer.
std::string IntToText(std::int64_t value);
