/*
 * Checks the string and number-text helpers mostly with tables of inputs and exact results,
 * covering comparing, searching, copying, formatting, parsing and decoding. Many tests first fill
 * a buffer with a marker value, so that bytes a call must not touch can be told from those it
 * wrote. Where a result may hold zero bytes, it is compared as a std::string of a given length,
 * since a C string comparison would stop at the first zero. The allocation test puts a hook in for
 * the whole process and has to put the old one back.
 */
#include "foundation/Strings.h"

#include "foundation/BKWArray.h"
#include "platform/RecordingDialogs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The results are exactly -1, 0 or 1. Bytes compare as signed values, so 0xC0 is -64 and ranks
// below 'A' at 65. The end of a string ranks after any other byte, the reverse of strcmp: "abc"
// against "abcd" gives 1.
TEST(CompareStrings, SignedBytesFoldingAndEndOfStringLast)
{
    struct Case
    {
        char const* a;
        char const* b;
        bool fold;
        int n;
        int want;
    };
    Case const cases[] = {
        {"abc", "ABD", true, 0, -1},
        {"abc", "ABC", true, 0, 0},
        {"abc", "ABC", false, 0, 1},      // 'a' (0x61) > 'A' (0x41)
        {"abc", "abcd", false, 0, 1},     // the shorter string ranks after
        {"abcd", "abc", false, 0, -1},
        {"abcX", "abcY", false, 3, 0},    // only the first three bytes count
        {"abcX", "abcY", false, 4, -1},
        {"abcX", "abcY", false, 0, -1},   // n = 0: no limit
        {"abcX", "abcY", false, -2, -1},  // negative n: no limit
        {"\xC0", "A", false, 0, -1},      // 0xC0 ranks below every ASCII letter
        {"\xC3\xA9t\xC3\xA9", "ete", true, 0, -1}, // UTF-8 never equals ASCII, even folded
        {"\xC3\xA9", "\xC3\x89", true, 0, 1},      // folding leaves non-ASCII bytes alone
        {"", "", false, 0, 0},
        {"", "a", false, 0, 1},
        {"a[", "A{", true, 0, -1},        // '[' 0x5B < '{' 0x7B: only letters fold
    };
    for (Case const& c : cases)
        EXPECT_EQ(CompareStrings(c.a, c.b, c.fold, c.n), c.want)
            << '"' << c.a << "\" vs \"" << c.b << "\" fold " << c.fold << " n " << c.n;
}

// The result is the index just past the first match, not its start: the space in "Job 12" stands
// at 3 and gives 4. A miss and an empty pattern both give -1.
TEST(FindText, OffsetPastTheMatch)
{
    struct Case
    {
        char const* text;
        char const* pattern;
        bool fold;
        int want;
    };
    Case const cases[] = {
        {"Job 12", " ", false, 4},
        {"abc", "BC", true, 3},
        {"abc", "BC", false, -1},
        {"abc", "", false, -1},
        {"", "a", false, -1},
        {"abab", "ab", false, 2},
        {"ab", "abc", false, -1},
        {"Disk:Jobs:Page", ":", false, 5},
    };
    for (Case const& c : cases)
        EXPECT_EQ(FindText(c.text, c.pattern, c.fold), c.want) << c.text << " / " << c.pattern;
}

// The search for a point stays behind the last colon, so the one in "Jobs.old" is left alone. Of
// several points the last one counts. With keep set, the point is dropped but the old letters
// remain before the new extension: "Job.TIF" becomes "JobTIF.PGB".
TEST(ChangeExtension, ReplacesAppendsOrKeeps)
{
    struct Case
    {
        char const* path;
        char const* ext;
        bool keep;
        char const* want;
    };
    Case const cases[] = {
        {"Disk:Jobs:Page", ".tmp", false, "Disk:Jobs:Page.tmp"},
        {"Disk:Jobs.old:Page", ".tmp", false, "Disk:Jobs.old:Page.tmp"},
        {"Job.TIF", ".PGB", false, "Job.PGB"},
        {"Job.TIF", ".PGB", true, "JobTIF.PGB"},
        {"Disk:A.b.c", ".x", false, "Disk:A.b.x"},
        {"Job", ".PGB", false, "Job"},  // no point and no colon: unchanged
        {"", ".PGB", false, ""},
        {"Disk:", ".tmp", false, "Disk:.tmp"},
    };
    for (Case const& c : cases) {
        // The path is changed in place and may grow, so each case is copied into a buffer with
        // room to spare.
        char path[64];
        CopyStringField(path, c.path, sizeof path);
        ChangeExtension(path, c.ext, c.keep);
        EXPECT_STREQ(path, c.want) << c.path << " keep " << c.keep;
    }
}

TEST(StringCopies, CopyAppendFillAndCase)
{
    char buf[32];
    // The Z's mark untouched bytes. After copying three bytes of "abcdef" the fourth is still Z,
    // which shows that no terminator was added.
    std::memset(buf, 'Z', sizeof buf);
    CopyStringN(buf, "abcdef", 3);
    EXPECT_EQ(std::string(buf, 4), "abcZ") << "n bytes before the terminator leave dst open";
    CopyStringN(buf, "ab", 8);
    EXPECT_STREQ(buf, "ab");

    CopyStringField(buf, "ab", sizeof buf);
    AppendStringN(buf, "cdef", 2);
    EXPECT_STREQ(buf, "abcd");
    AppendStringN(buf, "xyz", 0);
    EXPECT_STREQ(buf, "abcd");
    AppendString(buf, "!");
    EXPECT_STREQ(buf, "abcd!");

    // The count includes the line feed that was added: 4 + 1 = 5. The terminator is not counted.
    EXPECT_EQ(CopyLine(buf, "line"), 5);
    EXPECT_STREQ(buf, "line\n");

    std::memset(buf, 'Z', sizeof buf);
    // The size includes the terminator: 4 gives three stars and a zero, and the fifth byte stays
    // Z.
    FillString(buf, 4, '*');
    EXPECT_EQ(std::string(buf, 5), std::string("***\0Z", 5));

    unsigned char mixed[] = "Mix\xC3\xA9 Case 9";
    // ASCII letters alone change case. The two bytes of the é and the digit come through both
    // calls as they were.
    UpperCaseString(mixed);
    EXPECT_STREQ(reinterpret_cast<char*>(mixed), "MIX\xC3\xA9 CASE 9");
    LowerCaseString(mixed);
    EXPECT_STREQ(reinterpret_cast<char*>(mixed), "mix\xC3\xA9 case 9");

    std::memset(buf, 'Z', sizeof buf);
    ClearString(buf, 3);
    EXPECT_EQ(std::string(buf, 4), std::string("\0\0\0Z", 4));
}

TEST(StringCopies, CutsFallOnCharacterBoundaries)
{
    // "Café" is 43 61 66 C3 A9: a cut after four bytes would split the é.
    char const* cafe = "Caf\xC3\xA9";
    struct Case
    {
        int limit;
        int want;
    };
    Case const cases[] = {{3, 3}, {4, 3}, {5, 5}, {9, 5}, {0, 0}};
    // Limit 4 falls between C3 and A9, so the cut moves back to 3. Limit 9 is past the end and
    // gives the full 5 bytes.
    for (Case const& c : cases)
        EXPECT_EQ(CharacterBoundaryLength(cafe, c.limit), c.want) << "limit " << c.limit;

    // Three- and four-byte characters, and bytes that are not UTF-8.
    EXPECT_EQ(CharacterBoundaryLength("a\xE2\x82\xAC", 3), 1);   // € cut inside
    // The first character needs four bytes and three are allowed, so nothing of it fits and the
    // length is 0. With a limit of 4 it fits whole.
    EXPECT_EQ(CharacterBoundaryLength("\xF0\x9F\x98\x80x", 3), 0);
    EXPECT_EQ(CharacterBoundaryLength("\xF0\x9F\x98\x80x", 4), 4);
    EXPECT_EQ(CharacterBoundaryLength("ab\x80\x80\x80\x80", 3), 3); // stray continuation bytes: bytewise
    EXPECT_EQ(CharacterBoundaryLength("caf\xE9!", 4), 4);            // Latin-1 é: bytewise

    char field[6];
    std::memset(field, 'Z', sizeof field);
    // A field of 5 has room for 4 bytes and the terminator. Four would split the é, so 3 are
    // copied and returned; a field of 6 takes all 5.
    EXPECT_EQ(CopyStringField(field, "Caf\xC3\xA9s", 5), 3);
    EXPECT_STREQ(field, "Caf");
    EXPECT_EQ(field[5], 'Z') << "never writes past the field";
    EXPECT_EQ(CopyStringField(field, "Caf\xC3\xA9", 6), 5);
    EXPECT_STREQ(field, "Caf\xC3\xA9");
    // A field of one byte holds nothing but the terminator.
    EXPECT_EQ(CopyStringField(field, "abc", 1), 0);
    EXPECT_STREQ(field, "");

    char buf[8];
    std::memset(buf, 'Z', sizeof buf);
    CopyStringN(buf, cafe, 4);
    EXPECT_EQ(std::string(buf, 5), std::string("Caf\0Z", 5)) << "no half character, zero-filled, nothing past n";

    CopyStringField(buf, "x", sizeof buf);
    AppendStringN(buf, cafe, 4);
    EXPECT_STREQ(buf, "xCaf");

    char* dup = DuplicateStringN(cafe, 4);
    ASSERT_NE(dup, nullptr);
    EXPECT_STREQ(dup, "Caf");
    FreeString(dup);
}

TEST(StringCopies, DuplicatesAndAllocationFailure)
{
    char* dup = DuplicateString("Job 12");
    ASSERT_NE(dup, nullptr);
    EXPECT_STREQ(dup, "Job 12");
    FreeString(dup);

    dup = DuplicateStringN("abcdef", 3);
    ASSERT_NE(dup, nullptr);
    EXPECT_STREQ(dup, "abc");
    FreeString(dup);
    dup = DuplicateStringN("ab", 5);
    ASSERT_NE(dup, nullptr);
    // The block has 5 + 1 bytes, and what the source does not fill is zeroed: "ab" is followed by
    // four zeros.
    EXPECT_EQ(std::string(dup, 6), std::string("ab\0\0\0\0", 6));
    FreeString(dup);

    char* buf = NewStringBuffer(10);
    ASSERT_NE(buf, nullptr);
    FreeString(buf);

    CRecordingDialogs dialogs;
    // A hook that returns false makes each allocation fail. The previous hook has to be restored
    // before the test ends, or later tests would be refused memory too.
    BKWAllocationHook previous = SetBKWAllocationHook([](std::size_t) { return false; });
    EXPECT_EQ(DuplicateString("x"), nullptr);
    EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{"Memory exhaustion error"});
    EXPECT_EQ(DuplicateStringN("x", 1), nullptr);
    EXPECT_EQ(NewStringBuffer(4), nullptr);
    SetBKWAllocationHook(previous);
    EXPECT_EQ(dialogs.Texts().size(), 1u) << "only DuplicateString warns";
}

TEST(NumberTexts, Integers)
{
    char buf[kNumberTextSize];
    struct Case
    {
        long long v;
        char const* want;
    };
    // The lowest int is written as a subtraction because 2147483648 alone does not fit an int. It
    // is worth a case of its own, since negating it to print the digits would overflow.
    Case const ints[] = {{0, "0"}, {7, "7"}, {-7, "-7"}, {2147483647, "2147483647"}, {-2147483647 - 1, "-2147483648"}};
    for (Case const& c : ints) {
        FormatInteger(buf, static_cast<int>(c.v));
        EXPECT_STREQ(buf, c.want);
    }
    FormatInteger64(buf, -9223372036854775807LL - 1);
    EXPECT_STREQ(buf, "-9223372036854775808");
    FormatInteger64(buf, 1234567890123LL);
    EXPECT_STREQ(buf, "1234567890123");
    FormatUnsigned64(buf, 18446744073709551615ULL);
    EXPECT_STREQ(buf, "18446744073709551615");

    FormatHex(buf, 0xDEADBEEF);
    EXPECT_STREQ(buf, "DEADBEEF");
    FormatHex(buf, 0);
    EXPECT_STREQ(buf, "00000000");
    // The text is padded to eight digits: 42 is 0x2A and gives six zeros before it.
    FormatHex(buf, 42);
    EXPECT_STREQ(buf, "0000002A");
}

TEST(NumberTexts, FixedDecimalsRoundHalfAwayFromZero)
{
    using Fn = void (*)(char*, double);
    // The function pointer lets one table drive the formatters for one to four decimals. The name
    // is used just for the failure message.
    struct Case
    {
        Fn fn;
        char const* name;
        double x;
        char const* want;
    };
    Case const cases[] = {
        {FormatDecimal1, "1", 0.05, "0.1"},
        {FormatDecimal1, "1", -0.05, "-0.1"},
        {FormatDecimal1, "1", 0.04, "0.0"},
        {FormatDecimal1, "1", 12.25, "12.3"},
        {FormatDecimal2, "2", -0.004, "0.00"},  // rounds to zero: no sign
        {FormatDecimal2, "2", 1.005, "1.00"},   // 1.005 + 0.005 is just below 1.01
        {FormatDecimal2, "2", 2.675, "2.68"},
        {FormatDecimal2, "2", -1.5, "-1.50"},
        {FormatDecimal2, "2", 0.07, "0.07"},
        {FormatDecimal3, "3", 0.0005, "0.001"},
        {FormatDecimal3, "3", -3.14159, "-3.142"},
        {FormatDecimal4, "4", 1.00005, "1.0001"},
        {FormatDecimal4, "4", 0, "0.0000"},
        {FormatDecimal2, "2", 1e300, "92233720368547758.07"},  // clamped to the 64-bit range
        {FormatDecimal2, "2", -1e300, "-92233720368547758.08"},
    };
    // The clamped cases show the scaled integer: 9223372036854775807 hundredths read as
    // 92233720368547758.07, and the negative end is one hundredth further from zero.
    char buf[kNumberTextSize];
    for (Case const& c : cases) {
        c.fn(buf, c.x);
        EXPECT_STREQ(buf, c.want) << "FormatDecimal" << c.name << "(" << c.x << ")";
    }
}

TEST(NumberTexts, SixDecimalsWithTrimAndFormatNumber)
{
    struct Case
    {
        double x;
        bool trim;
        char const* want;
    };
    Case const cases[] = {
        {0.1, false, "0.100000"}, {0.1, true, "0.1"}, {0.00000001, true, "0.0"},
        {0.00000001, false, "0.000000"}, {-1.25, true, "-1.25"}, {2.5, true, "2.5"},
        {3, true, "3"}, {0, true, "0.0"}, {0.0000005, true, "0.000001"}, {-3, true, "-3"},
    };
    char buf[kNumberTextSize];
    // Trimming removes trailing zeros, and the point too when a whole number remains: 3 gives "3".
    // A value that is or rounds to zero gives "0.0" instead, while 0.0000005 rounds up to the last
    // decimal.
    for (Case const& c : cases) {
        FormatDecimal6(buf, c.x, c.trim);
        EXPECT_STREQ(buf, c.want) << c.x << " trim " << c.trim;
    }

    struct NumberCase
    {
        double x;
        char const* want;
    };
    NumberCase const numbers[] = {
        {0.125, "0.13"}, {2.5, "2.5"}, {3.0, "3"}, {0, "0"}, {-4, "-4"}, {-0.5, "-0.5"},
        {1e12, "1000000000000.00"}, // beyond 32 bits: not an integer by the 32-bit test
    };
    // A whole number within 32 bits prints without a point. Others are rounded to two decimals, so
    // 0.125 gives "0.13", and 2.5 loses its trailing zero.
    for (NumberCase const& c : numbers) {
        FormatNumber(buf, c.x);
        EXPECT_STREQ(buf, c.want) << c.x;
    }
}

TEST(NumberTexts, FixedWidthHexIds)
{
    int v = -1;
    EXPECT_TRUE(ParseHex5("0001A", &v));
    EXPECT_EQ(v, 26);
    // Exactly five digits are read, in either case, and what follows them is ignored.
    EXPECT_TRUE(ParseHex5("fFfFf and more", &v));
    EXPECT_EQ(v, 0xFFFFF);
    // The value set here shows that a failed parse leaves the output as it was.
    v = 77;
    EXPECT_FALSE(ParseHex5("0001G", &v));
    EXPECT_EQ(v, 77);
    EXPECT_FALSE(ParseHex5("001", &v)) << "the terminator is not a digit";
    EXPECT_EQ(v, 77);

    unsigned u = 5;
    EXPECT_TRUE(ParseHex8("DEADBEEF", &u));
    EXPECT_EQ(u, 0xDEADBEEFu);
    u = 5;
    EXPECT_FALSE(ParseHex8("DEADBEE", &u));
    EXPECT_FALSE(ParseHex8("DEADBEEX", &u));
    EXPECT_EQ(u, 5u);

    char text[kNumberTextSize];
    FormatHex(text, 0x0ABCDEF1);
    ASSERT_TRUE(ParseHex8(text, &u));
    EXPECT_EQ(u, 0x0ABCDEF1u);
    // The text is "0ABCDEF1". Skipping three digits leaves "CDEF1", the five that ParseHex5 takes.
    ASSERT_TRUE(ParseHex5(text + 3, &v));
    EXPECT_EQ(v, 0xCDEF1);
}

TEST(EscapedCharacters, DetectAndDecode)
{
    std::string escaped = std::string("Job ") + "\x7F" + "-Dd" + "!";
    EXPECT_TRUE(HasEscapedCharacters(escaped.c_str()));
    short units[256];
    ASSERT_TRUE(DecodeEscapedCharacters(escaped.c_str(), units));
    // Four units for "Job " with its space, one for the escape, one for '!' and the closing zero
    // make 7. The escape has three digits of six bits, highest first: 0, 14 and 41 give 14 * 64 +
    // 41 = 937, which is 0x3A9.
    std::vector<short> got(units, units + 7);
    EXPECT_EQ(got, (std::vector<short>{'J', 'o', 'b', ' ', 0x3A9, '!', 0}));

    // "zzz" is 63 63 63: 0x3FFFF kept to 16 bits.
    ASSERT_TRUE(DecodeEscapedCharacters("\x7Fzzz", units));
    // The units are signed, so 0xFFFF is stored as -1 and has to be cast before comparing.
    EXPECT_EQ(static_cast<unsigned short>(units[0]), 0xFFFFu);
    EXPECT_EQ(units[1], 0);
    ASSERT_TRUE(DecodeEscapedCharacters("\x7F_09", units));
    // 37, 1 and 10 join to 0x2504A, of which the low 16 bits, 0x504A, are kept.
    EXPECT_EQ(static_cast<unsigned short>(units[0]), ((37 << 12) | (1 << 6) | 10) & 0xFFFF);

    struct Case
    {
        char const* text;
        char const* why;
    };
    Case const bad[] = {
        {"plain text", "no escape"},
        {"\x7F-D", "escape cut short by the end"},
        {"\x7F-D!", "digit outside the alphabet"},
        {"caf\xC3\xA9 \x7F-Dd", "byte of 0x80 and up"},
    };
    for (Case const& c : bad)
        EXPECT_FALSE(HasEscapedCharacters(c.text)) << c.why;
    // The two functions differ here: a text without an escape is reported as having none, yet it
    // decodes, one unit for each byte.
    EXPECT_TRUE(DecodeEscapedCharacters("plain text", units)) << "a plain text decodes";
    EXPECT_EQ(units[0], 'p');

    short untouched[256];
    // The marker value shows that a refused text leaves the start of the output alone, even where
    // valid characters come before the fault.
    std::fill(std::begin(untouched), std::end(untouched), short(-5));
    EXPECT_FALSE(DecodeEscapedCharacters("\x7F-D", untouched));
    EXPECT_FALSE(DecodeEscapedCharacters("caf\xC3\xA9", untouched));
    std::string longText(256, 'a');
    EXPECT_FALSE(DecodeEscapedCharacters(longText.c_str(), untouched)) << "more than 255 units";
    EXPECT_EQ(untouched[0], -5);
    // At 255 characters the text fits exactly: units 0 to 254 hold it and the closing zero goes
    // into the last place, 255.
    longText.pop_back();
    EXPECT_TRUE(DecodeEscapedCharacters(longText.c_str(), untouched));
    EXPECT_EQ(untouched[255], 0);
}

} // namespace
