/*
 * Checks that numbers are written and read with a given decimal point and thousands separator, and
 * that plain text takes over where the local patterns do not reach. A test builds a locale record,
 * installs it through PrepareLocalNumberFormats, then formats into a stack buffer or parses a
 * character array and compares the outcome. The installed formats outlast the call that sets them,
 * so they must be in place before a value is formatted or read, and the fixture puts them back
 * after each test.
 */
#include "foundation/NumberFormat.h"
#include "foundation/Strings.h"
#include "platform/Locale.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Starts from a record filled for the "C" locale, so the fields not overridden here hold values
// that were really read, then replaces the three number fields.
SPlatformLocale Parts(const char* point, const char* separator, bool has = true)
{
    SPlatformLocale locale;
    PlatformReadLocale("C", &locale);
    locale.hasNumberParts = has;
    locale.decimalPoint = point;
    locale.thousandsSep = separator;
    return locale;
}

// Each test injects the number parts it needs and restores the user's.
class LocalNumbers : public ::testing::Test {
protected:
    void Use(const SPlatformLocale& locale) { PrepareLocalNumberFormats(&locale); }
    // Runs even when an ASSERT ends a test early, so injected parts do not reach the next test.
    void TearDown() override { PrepareLocalNumberFormats(nullptr); }
};

std::string Number(double v)
{
    char out[256];
    FormatLocalNumber(out, v);
    return out;
}
std::string Integer(int v)
{
    char out[256];
    FormatLocalInteger(out, v);
    return out;
}
// Any count of places other than 1 to 3 ends in the four-decimal formatter.
std::string Decimal(int places, double v)
{
    char out[256];
    switch (places) {
    case 1: FormatLocalDecimal1(out, v); break;
    case 2: FormatLocalDecimal2(out, v); break;
    case 3: FormatLocalDecimal3(out, v); break;
    default: FormatLocalDecimal4(out, v); break;
    }
    return out;
}

std::string Fixed2(double v)
{
    char out[256];
    FormatDecimal2(out, v);
    return out;
}

TEST_F(LocalNumbers, USFormats)
{
    Use(Parts(".", ","));
    // The got strings are computed while this array is initialized, so Use has to come first.
    // Number keeps at most two decimals and drops trailing zeros: 2.999 rounds to 3.00 and is
    // shown as "3". A negative value that rounds to zero loses its sign: -0.004 gives "0.00".
    struct Case {
        std::string got, expected;
    } cases[] = {
        {Number(2.0), "2"},
        {Number(2.5), "2.5"},
        {Number(2.25), "2.25"},
        {Number(2.999), "3"},
        {Number(1234.5), "1,234.5"},
        {Number(-0.5), "-0.5"},
        {Integer(0), "0"},
        {Integer(999), "999"},
        {Integer(123456), "123,456"},
        {Integer(1234567), "1,234,567"},    // the second pattern takes seven digits
        {Integer(-1234567), "-1,234,567"},
        {Integer(12345678), "12345678"},    // beyond both patterns: the fixed text
        {Decimal(1, 0.05), "0.1"},
        {Decimal(2, 1234.5), "1,234.50"},
        {Decimal(3, -2.0005), "-2.001"},
        {Decimal(4, 1.23456), "1.2346"},
        {Decimal(2, -0.004), "0.00"},
        {Decimal(2, 1e300), Fixed2(1e300)}, // past the patterns: the fixed text
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected);
}

TEST_F(LocalNumbers, CommaAsDecimalPoint)
{
    Use(Parts(",", "."));
    EXPECT_EQ(Decimal(2, 1234.5), "1.234,50");
    EXPECT_EQ(Number(1234.25), "1.234,25");
    EXPECT_EQ(Integer(1234567), "1.234.567");

    char text[] = "1.234,50";
    double value = 0;
    ASSERT_TRUE(ParseLocalDecimal2(text, &value));
    EXPECT_DOUBLE_EQ(value, 1234.5);
    char integer[] = "1.234.567";
    int n = 0;
    ASSERT_TRUE(ParseLocalInteger(integer, &n));
    EXPECT_EQ(n, 1234567);
    // Blanks on both sides and a leading minus are accepted, with the comma read as the decimal
    // point.
    char negative[] = " -12,5 ";
    ASSERT_TRUE(ParseLocalDecimal1(negative, &value));
    EXPECT_DOUBLE_EQ(value, -12.5);
}

TEST_F(LocalNumbers, ReadingFailuresLeaveTheValue)
{
    Use(Parts(".", ","));
    // One row holds the expected answer of each of the three readers; they share the value because
    // a successful read must give the same number.
    struct Case {
        const char* text;
        bool decimal1, decimal2, lenient;
        double value; // when read
    } cases[] = {
        {"12.5", true, true, true, 12.5},
        {"1,234.5", true, true, true, 1234.5},
        {"1.2.3", false, false, false, 0},     // an extra decimal point
        {"abc", false, false, false, 0},       // not a number
        {"", false, false, false, 0},
        {"12x", false, false, false, 0},       // the plain reader refuses it too
        {"1.2345", true, true, true, 1.2345},  // more decimals: the plain reader reads it
        {"12,34.5", false, false, true, 1234.5}, // misplaced separator: a best guess
        {"2.5e-3", true, true, true, 0.0025},  // not the pattern, but a plain number
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        // No row expects -7, so a refused read that still wrote to the value would show.
        double value = -7;
        EXPECT_EQ(ParseLocalDecimal1(text.data(), &value), c.decimal1) << c.text;
        EXPECT_DOUBLE_EQ(value, c.decimal1 ? c.value : -7) << c.text;
        value = -7;
        EXPECT_EQ(ParseLocalDecimal2(text.data(), &value), c.decimal2) << c.text;
        EXPECT_DOUBLE_EQ(value, c.decimal2 ? c.value : -7) << c.text;
        value = -7;
        // Only "12,34.5" separates this reader from the strict ones: it passes over the misplaced
        // comma and gives 1234.5.
        EXPECT_EQ(ParseLocalDecimal2Lenient(text.data(), &value), c.lenient) << c.text;
        EXPECT_DOUBLE_EQ(value, c.lenient ? c.value : -7) << c.text;
    }
}

TEST_F(LocalNumbers, ReadingIntegers)
{
    Use(Parts(".", ","));
    struct Case {
        const char* text;
        bool ok;
        int value;
    } cases[] = {
        {"1,234", true, 1234},
        {"1,234,567", true, 1234567},
        {"-42", true, -42},
        {"1234", true, 1234},
        {"1.5", false, 0},      // an extra decimal point for an integer
        {"1,5", false, 0},      // a best guess the plain reader refuses
        {"seven", false, 0},
        {"12apples", false, 0},
        {"12 apples", true, 12}, // the plain reader takes the first token
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        int value = -7;
        EXPECT_EQ(ParseLocalInteger(text.data(), &value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : -7) << c.text;
    }
}

TEST_F(LocalNumbers, WithoutNumberPartsEverythingIsPlain)
{
    // With hasNumberParts false the patterns are off, so 1234567 is written without grouping.
    Use(Parts("", "", false));
    EXPECT_EQ(Integer(1234567), "1234567");
    EXPECT_EQ(Decimal(2, 1234.5), "1234.50");
    EXPECT_EQ(Number(1234.25), "1234.25");
    char text[] = "2.5";
    double value = 0;
    EXPECT_TRUE(ParseLocalDecimal2(text, &value));
    EXPECT_DOUBLE_EQ(value, 2.5);
    char bad[] = "2,5";
    EXPECT_FALSE(ParseLocalDecimal2(bad, &value));
    // Still the 2.5 of the earlier read, so the refused text did not touch it.
    EXPECT_DOUBLE_EQ(value, 2.5);

    // Number parts are present here, yet with one sign for both roles "1.234" could mean 1234 or
    // 1.234, so the plain text is used.
    Use(Parts(".", ".")); // a point that is also the separator cannot be read back
    EXPECT_EQ(Integer(1234567), "1234567");
}

} // namespace
