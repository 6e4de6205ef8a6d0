// Published properties set and read as text: numbers, enumerations and their refusals.
#include "TypInfo.h"
#include "locale_scope.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace {

// Registers a sample persistent class with int, int64, double, enumeration and set properties,
// then drives them through SetPropText and GetPropText. Before each case the test resets the
// property, so a refused text must throw and leave the preset value in place. A number text that
// fails to convert raises EConvertError. An enumeration or set value outside its type raises
// EPropertyError.
enum TShade { shLight, shMedium, shDark };
using TShades = TSet<TShade>;

class TSample : public TPersistent {
    STEWARD_CLASS(TSample, TPersistent)
    int Width() const { return width_; }
    void SetWidth(int value) { width_ = value; }
    std::int64_t Big() const { return big_; }
    void SetBig(std::int64_t value) { big_ = value; }
    double Ratio() const { return ratio_; }
    void SetRatio(double value) { ratio_ = value; }
    TShade Shade() const { return shade_; }
    void SetShade(TShade value) { shade_ = value; }
    TShades Shades() const { return shades_; }
    void SetShades(TShades value) { shades_ = value; }

private:
    int width_ = 0;
    std::int64_t big_ = 0;
    double ratio_ = 0;
    TShade shade_ = shMedium;
    TShades shades_;
};

// The type is built once on the first call, and as a function-local static it lives until exit.
// The names take ordinals 0, 1 and 2 in the order listed.
const TTypeInfo& TypeInfoShade() {
    static const TTypeInfo type = MakeEnumType("TShade", {"shLight", "shMedium", "shDark"});
    return type;
}

} // namespace

// Big is registered as an ordinal of the 64-bit integer type, and Width through Int. The tests
// show Width refusing anything that does not fit in 32 bits.
STEWARD_REGISTER_CLASS(TSample, [](TPropertyBuilder<TSample>& b) {
    b.Int("Width", &TSample::Width, &TSample::SetWidth);
    b.Ord("Big", TypeInfoInt64(), &TSample::Big, &TSample::SetBig);
    b.Float("Ratio", &TSample::Ratio, &TSample::SetRatio);
    b.Ord("Shade", TypeInfoShade(), &TSample::Shade, &TSample::SetShade);
    // Element n maps to bit 2^n, so shLight is 1, shMedium is 2 and shDark is 4.
    static const TTypeInfo shades = MakeSetType("TShades", {"shLight", "shMedium", "shDark"});
    b.Set("Shades", shades, &TSample::Shades, &TSample::SetShades);
});

namespace {

// Floats are written with '.' and read back exactly, whatever the process locale says.
TEST(PropText, FloatsRoundTripUnderEveryLocale) {
    // The values include 0.30000000000000004, which needs 17 digits, the smallest subnormal, and
    // negative zero.
    const double values[] = {0.1,     1.5,           -2.25, 1e-300, 1e300, 0.30000000000000004,
                             1.0 / 3, 123456789.125, 0,     -0.0,   5e-324};
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        LocaleScope scope(locale);
        if (!scope.Ok())
            GTEST_SKIP() << "locale " << locale << " is not installed";
        TSample sample;
        for (double value : values) {
            SetFloatProp(&sample, "Ratio", value);
            const std::string text = GetPropText(&sample, "Ratio");
            EXPECT_EQ(text.find(','), std::string::npos) << locale << " " << text;
            // Writing 42 first means the check can pass only if the text carries the value back.
            SetFloatProp(&sample, "Ratio", 42);
            SetPropText(&sample, "Ratio", text);
            EXPECT_EQ(sample.Ratio(), value) << locale << " " << text;
        }
        // Unlike TextToFloat, setting the property from text accepts blanks around the number.
        SetPropText(&sample, "Ratio", " 2.5 ");
        EXPECT_EQ(sample.Ratio(), 2.5) << locale;
        EXPECT_EQ(GetPropText(&sample, "Ratio"), "2.5") << locale;
    }
}

TEST(PropText, FloatTextsThatAreNoNumberAreRefused) {
    LocaleScope german("de_DE.UTF-8");
    if (!german.Ok())
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
    TSample sample;
    sample.SetRatio(7);
    // Even "1,5" fails under the German locale, and the preset 7 must survive each refusal.
    for (const char* text :
         {"1,5", "", "  ", "--1", "+-1", "1.5x", "inf", "nan", "1e999", "0x10"}) {
        EXPECT_THROW(SetPropText(&sample, "Ratio", text), EConvertError) << text;
        EXPECT_EQ(sample.Ratio(), 7) << text;
    }
}

// An integer text has one optional sign; the 64-bit range is read exactly and anything
// beyond it is refused rather than wrapped.
TEST(PropText, IntegersTakeOneSignAndRefuseOverflow) {
    // Blanks around the number are allowed, but a blank after the sign is not.
    // "18446744073709551616" and "$10000000000000000" are both 2^64 and are refused.
    struct Case {
        const char* text;
        bool valid;
        std::int64_t want;
    };
    const Case cases[] = {
        {"42", true, 42},
        {" -17 ", true, -17},
        {"+8", true, 8},
        {"$1F", true, 31},
        {"-0x10", true, -16},
        {"9223372036854775807", true, std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", true, std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", false, 0},
        {"-9223372036854775809", false, 0},
        {"--9223372036854775808", false, 0},
        {"18446744073709551616", false, 0},
        {"$10000000000000000", false, 0},
        {"--5", false, 0},
        {"+-7", false, 0},
        {"-+7", false, 0},
        {"$-5", false, 0},
        {"- 5", false, 0},
        {"5-", false, 0},
        {"-", false, 0},
        {"$", false, 0},
        {"1.5", false, 0},
    };
    TSample sample;
    for (const Case& c : cases) {
        sample.SetBig(99);
        if (c.valid) {
            SetPropText(&sample, "Big", c.text);
            EXPECT_EQ(sample.Big(), c.want) << c.text;
            // Reading back always gives decimal text, so "$1F" returns as "31".
            EXPECT_EQ(GetPropText(&sample, "Big"), std::to_string(c.want)) << c.text;
        } else {
            EXPECT_THROW(SetPropText(&sample, "Big", c.text), EConvertError) << c.text;
            EXPECT_EQ(sample.Big(), 99) << c.text;
        }
    }
}

// A 32-bit property takes its signed range and its bits written in hexadecimal; a wider
// value would be cut, so it is refused.
TEST(PropText, IntegerPropertiesRefuseValuesTheyCannotHold) {
    // Hex text is taken as the int's 32 bits, so "$FFFFFFFF" yields -1. Decimal text must lie in
    // the signed range, so 4294967296 (2^32) is refused.
    struct Case {
        const char* text;
        bool valid;
        int want;
    };
    const Case cases[] = {
        {"-2147483648", true, std::numeric_limits<int>::min()},
        {"2147483647", true, std::numeric_limits<int>::max()},
        {"$FFFFFFFF", true, -1},
        {"4294967296", false, 0},
        {"-2147483649", false, 0},
        {"-9223372036854775808", false, 0},
        {"--9223372036854775808", false, 0},
    };
    TSample sample;
    for (const Case& c : cases) {
        sample.SetWidth(5);
        if (c.valid) {
            SetPropText(&sample, "Width", c.text);
            EXPECT_EQ(sample.Width(), c.want) << c.text;
        } else {
            EXPECT_THROW(SetPropText(&sample, "Width", c.text), EConvertError) << c.text;
            EXPECT_EQ(sample.Width(), 5) << c.text;
        }
    }
}

// An enumeration takes its names and the ordinals it has; any other number is refused as
// an unknown name is, and the property keeps its value.
TEST(PropText, EnumerationOrdinalsOutsideTheTypeAreRefused) {
    // Names match regardless of case. Numbers in decimal or hex count as ordinals only from 0 to
    // 2. After a refusal, want is the preset shMedium.
    struct Case {
        const char* text;
        bool valid;
        TShade want;
    };
    const Case cases[] = {
        {"shDark", true, shDark},     {"SHLIGHT", true, shLight},
        {"0", true, shLight},         {"2", true, shDark},
        {"$1", true, shMedium},       {"3", false, shMedium},
        {"-1", false, shMedium},      {"4294967296", false, shMedium},
        {"shBlack", false, shMedium}, {"9223372036854775808", false, shMedium},
    };
    TSample sample;
    for (const Case& c : cases) {
        sample.SetShade(shMedium);
        if (c.valid) {
            SetPropText(&sample, "Shade", c.text);
        } else {
            EXPECT_THROW(SetPropText(&sample, "Shade", c.text), EPropertyError) << c.text;
        }
        EXPECT_EQ(sample.Shade(), c.want) << c.text;
    }
    sample.SetShade(shDark);
    EXPECT_EQ(GetPropText(&sample, "Shade"), "shDark");
}

// A set takes its element names or its bits as a number, but no bit the type has no element
// for.
TEST(PropText, SetBitsOutsideTheTypeAreRefused) {
    // want holds the set's bits, so "[shLight,shDark]" is 1 + 4 = 5, and a refused text leaves the
    // preset 1. "8" names bit 3, which has no element.
    struct Case {
        const char* text;
        bool valid;
        std::uint32_t want;
    };
    const Case cases[] = {
        {"[shLight,shDark]", true, 5},
        {"[]", true, 0},
        {"7", true, 7},
        {"$2", true, 2},
        {"8", false, 1},
        {"-1", false, 1},
        {"4294967295", false, 1},
        {"[shBlack]", false, 1},
        {"+-3", false, 1},
    };
    TSample sample;
    for (const Case& c : cases) {
        sample.SetShades(TShades{shLight});
        if (c.valid) {
            SetPropText(&sample, "Shades", c.text);
        } else {
            EXPECT_THROW(SetPropText(&sample, "Shades", c.text), EPropertyError) << c.text;
        }
        EXPECT_EQ(sample.Shades().ToInt(), c.want) << c.text;
    }
    sample.SetShades(TShades{shMedium, shDark});
    // The output lists elements in type order, inside brackets, with no spaces.
    EXPECT_EQ(GetPropText(&sample, "Shades"), "[shMedium,shDark]");
}

} // namespace
