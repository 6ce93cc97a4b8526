// Numbers in texts that travel, read and written the same way under any C locale.

#include "core/text/Numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include "core/geometry/dPoint.h"
#include "core/settings/IniFileManager.h"
#include "core/streams/MemZubStream.h"
#include "support/TestSupport.h"

namespace {

// A whole-number read takes the entire text or nothing: one optional sign, then digits up to the
// end. Blanks on either side, a second sign, a hexadecimal prefix or a decimal point each make it
// fail.
TEST(NumbersTest, ReadsWholeTextsOnly) {
    struct Case {
        const char* text;
        // An empty optional marks a text that must be refused.
        std::optional<long long> expected;
    } const cases[] = {
        {"42", 42},
        {"+42", 42},
        {"-42", -42},
        {"0", 0},
        {"", {}},
        {"+", {}},
        {"-", {}},
        {"+-1", {}},
        {"++1", {}},
        {" 1", {}},
        {"1 ", {}},
        {"1x", {}},
        {"0x10", {}},
        {"1.5", {}},
        {"9223372036854775807", 9223372036854775807LL},
        {"9223372036854775808", {}},
    };
    for (const auto& c : cases) {
        // No row expects -7, so a reader that stored 0 or a partly read number before failing
        // would be noticed.
        long long value = -7;
        const bool read = util::readWholeNumber(c.text, value);
        EXPECT_EQ(read, c.expected.has_value()) << c.text;
        EXPECT_EQ(value, c.expected.value_or(-7)) << c.text; // untouched on failure
    }
    int narrow = 3;
    // The limits follow the type of the output argument: 2147483648 fits a long long but is one
    // past the largest 32-bit int, so it is refused here.
    EXPECT_FALSE(util::readWholeNumber("2147483648", narrow));
    EXPECT_TRUE(util::readWholeNumber("-2147483648", narrow));
    EXPECT_EQ(narrow, std::numeric_limits<int>::min());
    unsigned positive = 3;
    // A minus sign is refused for an unsigned target instead of wrapping round to 4294967295.
    EXPECT_FALSE(util::readWholeNumber("-1", positive));
}

TEST(NumbersTest, ReadsWholeDecimals) {
    struct Case {
        const char* text;
        std::optional<double> expected;
    } const cases[] = {
        {"0.5", 0.5}, {"+0.5", 0.5}, {"-.5", -0.5}, {"1e3", 1000}, {"1E-2", 0.01}, {"5.", 5},
        {"0,5", {}},  {"1e", {}},    {"", {}},      {".", {}},     {"1e400", {}},  {"0x1p3", {}},
    };
    for (const auto& c : cases) {
        double value = -7;
        // The whole-text reader refuses 1e400 because it exceeds the range of double, whereas the
        // leading-number reader further down turns the same text into infinity, as atof does.
        EXPECT_EQ(util::readWholeNumber(c.text, value), c.expected.has_value()) << c.text;
        EXPECT_DOUBLE_EQ(value, c.expected.value_or(-7)) << c.text;
    }
}

// The reader skips leading blanks, takes one sign and then digits, and stops at the first other
// character, so "  \t-7 mm" gives -7. Without any digit the result is 0. Values out of range stop
// at the nearest limit of the type, where the behaviour of atoi is undefined.
TEST(NumbersTest, ReadsLeadingIntegersAsAtoiDoesWithoutItsOverflow) {
    struct Case {
        const char* text;
        int expected;
    } const cases[] = {
        {"12abc", 12},
        {"  \t-7 mm", -7},
        {"+3", 3},
        {"", 0},
        {"abc", 0},
        {"+-3", 0},
        {"- 3", 0},
        {"007", 7},
        {"1.9", 1},
        {"2147483647", 2147483647},
        {"2147483648", 2147483647},
        {"99999999999999999999", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"-99999999999", -2147483647 - 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(util::readLeadingNumber<int>(c.text), c.expected) << c.text;
    }
    // This is exactly the minimum, whose magnitude is one more than the maximum, so the digits
    // cannot be gathered as a positive long long and negated afterwards.
    EXPECT_EQ(util::readLeadingNumber<long long>("-9223372036854775808x"),
              std::numeric_limits<long long>::min());
    EXPECT_EQ(util::readLeadingNumber<long long>("123456789012345678901"),
              std::numeric_limits<long long>::max());
}

TEST(NumbersTest, ReadsLeadingDecimalsAsAtofDoes) {
    const char* const texts[] = {"0.5mm", " -1.25e2x", "+.5", "3.", "1e", "abc", "", "12,5", "-0", "1e400",
                                 "-1e400", "1e-400", "0.0000000001", "7e+2 kVp", "  42",
                                 // exponents past the range of long long
                                 "44E55555555555555551555", "-5e99999999999999999999",
                                 "0.001e-99999999999999999999", "1e-9223372036854775808"};
    // The table holds no expected values: atof itself supplies them, so a new text only has to be
    // added to the list.
    for (const char* text : texts) {
        const double expected = std::atof(text); // the test runs in the C locale
        const double read = util::readLeadingNumber<double>(text);
        // Infinities compare equal, which covers 1e400 and -1e400, but NaN never equals itself and
        // needs the second condition.
        EXPECT_TRUE(read == expected || (std::isnan(read) && std::isnan(expected))) << text << ": " << read;
    }
    // Four hundred nines are about 1e400, above the largest double of about 1.8e308.
    EXPECT_EQ(util::readLeadingNumber<double>(std::string(400, '9')), HUGE_VAL);
    // The 1 stands at the 401st decimal place, so the value is 1e-401, below the smallest
    // subnormal double, and becomes 0.
    EXPECT_EQ(util::readLeadingNumber<double>("0." + std::string(400, '0') + "1"), 0.0);
}

TEST(NumbersTest, FormatsAsPrintfInTheCLocale) {
    struct Case {
        double value;
        char conversion;
        int precision;
        // Must name the same conversion as the field above; the asterisk takes the precision from
        // the argument list.
        const char* format;
    } const cases[] = {
        {0.5, 'g', 6, "%.*g"}, {1e20, 'g', 6, "%.*g"},     {100000, 'g', 6, "%.*g"},
        {1e6, 'g', 6, "%.*g"}, {-1.0 / 3, 'g', 6, "%.*g"}, {1.0 / 3, 'f', 16, "%.*f"},
        {-2, 'f', 2, "%.*f"},  {1e300, 'f', 3, "%.*f"},    {12345.678, 'e', 3, "%.*e"},
        {0, 'g', 6, "%.*g"},   {1e-5, 'g', 6, "%.*g"},     {123456789, 'g', 17, "%.*g"},
    };
    for (const auto& c : cases) {
        // The longest row is 1e300 with three decimals: 301 digits, the point and 3 more make 305
        // characters, well within the array.
        char expected[512];
        std::snprintf(expected, sizeof expected, c.format, c.precision, c.value);
        EXPECT_EQ(util::formatDouble(c.value, c.conversion, c.precision), expected) << expected;
    }
}

// Under a locale whose decimal mark is a comma, settings files and XML still carry "0.5", and a
// file written then reads back the same numbers.
TEST(NumbersTest, SettingsAndXmlKeepThePointUnderAGermanLocale) {
    kytest::ScopedLocale german("de_DE.UTF-8");
    ASSERT_TRUE(german.active()) << "the locale de_DE.UTF-8 could not be made";
    char probe[16];
    // Shows that printf really writes a comma now; otherwise the rest could pass under the C
    // locale and prove nothing.
    std::snprintf(probe, sizeof probe, "%g", 0.5);
    ASSERT_STREQ(probe, "0,5") << "the locale is not in effect";

    kytest::TempDir dir;
    const std::string path = dir.file("numbers.ini");
    {
        IniFileManager settings;
        settings.setDouble("S", "ZOOM", 0.5);
        settings.setDouble("S", "TINY", 1.5e-7);
        settings.setDPoint("S", "AT", dPoint(0.25, -1.5, 1.0 / 3));
        ASSERT_TRUE(settings.save(path.c_str()));
    }
    const std::string text = kytest::readFile(path);
    EXPECT_NE(text.find("ZOOM=0.5"), std::string::npos) << text;
    EXPECT_NE(text.find("TINY=1.5e-07"), std::string::npos) << text;
    // Points are written with 16 decimals per coordinate, while single doubles use the short form.
    EXPECT_NE(text.find("AT=0.2500000000000000,-1.5000000000000000,0.3333333333333333"), std::string::npos)
        << text;

    IniFileManager reread;
    ASSERT_TRUE(reread.load(path.c_str()));
    // The default of 0 differs from the stored value, so a key that was not found would fail the
    // check.
    EXPECT_EQ(reread.getDouble("S", "ZOOM", 0), 0.5);
    EXPECT_EQ(reread.getDouble("S", "TINY", 0), 1.5e-7);
    const dPoint at = reread.getDPoint("S", "AT", dPoint(9, 9, 9));
    EXPECT_EQ(at.x, 0.25);
    EXPECT_EQ(at.y, -1.5);
    // One third is cut to 16 decimals in the file and may come back slightly different; 0.25 and
    // -1.5 are exact in both binary and decimal and can be compared for equality.
    EXPECT_NEAR(at.z, 1.0 / 3, 1e-15);
    EXPECT_EQ(util::readLeadingNumber<double>("2.5 mm"), 2.5);

    MemZubStream stream;
    stream.writeXmlDouble("v", 0.5);
    stream.writeXmlDPoint("d", dPoint(0.5, 0, 0));
    // The length is passed explicitly, so the comparison does not depend on a terminating zero in
    // the stream's data.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.getData()), stream.getLength()),
              "<v>0.5</v>\n<d>0.5000000000000000,0.0000000000000000,0.0000000000000000</d>\n");
}

} // namespace
