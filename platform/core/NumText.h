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

// The decimal text of an integer.
std::string IntToText(std::int64_t value);
