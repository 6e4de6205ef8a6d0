// Date texts: date-8 values, coded date displays and date shifts. Three bytes choose the
// display code, the shift count and unit; the first line is the date text, the second the
// separator or rule kind.
#include "FuzzInput.h"
#include "LibStrs.h"
#include "SysUtils.h"

namespace {
constexpr std::string_view kUnits[] = {"Y", "M", "D", "d", "W", ""};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest = fuzz::AsText(data, size);
    int code = static_cast<int>(fuzz::TakeByte(rest) % 7);
    int n = static_cast<int>(static_cast<std::int8_t>(fuzz::TakeByte(rest))) * 97;
    std::string_view unit = kUnits[fuzz::TakeByte(rest) % std::size(kUnits)];
    std::string_view text = fuzz::TakePart(rest);
    std::string_view separator = fuzz::TakePart(rest);

    (void)IsValidDate8(text);
    TDateTime date = Date8ToDate(text);
    (void)ShiftDate(Variant(std::string(text)), unit, n);
    (void)ShiftDate(date, unit, n);
    (void)WeekEdgeDate(text, n, separator);
    (void)DaysInMonth(n, code * 3 - 1);

    TDateTime coded = CodeTextToDate(text, code, separator);
    (void)DateToCodeText(code, separator, coded);
    (void)YearMonthToCodeText(code, separator, coded);
    (void)DateToCodeText(code, separator, date);
    try {
        std::string_view kind = rest.substr(0, 1);
        (void)ShiftRuleDate(text, separator, unit, kind, rest.substr(kind.size()));
    } catch (const EConvertError&) {
    }
    // Period arrays: daily, weekly [N, w] and monthly [0, N, D] / [1, N, k, w].
    (void)FirstPeriodDate(
        text, VarArrayOf({Variant(code), Variant(n), Variant(n / 7), Variant(code + 1)}));
    (void)FirstPeriodDate(text, VarArrayOf({Variant(code % 2), Variant(n)}));
    return 0;
}
