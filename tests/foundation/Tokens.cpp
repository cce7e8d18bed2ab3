// Token readers of page-buffer headers and settings texts.
#include "foundation/Tokens.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct SStringCase {
    char const* text;
    bool ok;
    std::string value;
};

// Inner parentheses that balance belong to the value, and blanks inside the outer pair are kept. A
// backslash before a line end, whether LF or CR LF, joins the lines, and before a letter with no
// special meaning it simply drops out. In the last octal row 501 is 5 * 64 + 1 = 321, and 321 -
// 256 = 65, the letter A.
TEST(Tokens, StringTokens)
{
    SStringCase cases[] = {
        {"( a(b)c )", true, " a(b)c "},
        {"(x\\)y)", true, "x)y"},
        {"(\\101\\102)", true, "AB"},
        {"(abc", false, ""},
        {"(a\\\nb)", true, "ab"},
        {"(a\\\r\nb)", true, "ab"},
        {"(\\q)", true, "q"},
        {"(\\n\\t\\b\\f\\r)", true, "\n\t\b\f\r"},
        {"(\\501)", true, "A"}, // three octal digits, modulo 256
        {"  (x) rest", true, "x"},
        {"x", false, ""},
    };
    for (auto const& c : cases) {
        // The reader takes a char**, so the literal is copied into a string whose buffer gives a
        // non-const pointer.
        std::string text = c.text;
        char* cursor = text.data();
        // Null beforehand, so the check in the else branch shows that a refused token hands out no
        // value.
        char* value = nullptr;
        EXPECT_EQ(ReadStringToken(&cursor, &value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(std::string(value), c.value) << c.text;
            // The cursor must end just past the closing parenthesis: at the end of the text, or at
            // the blank before "rest".
            EXPECT_TRUE(*cursor == 0 || *cursor == ' ') << c.text;
        } else {
            EXPECT_EQ(value, nullptr);
        }
    }
    // The longest accepted value has 255 characters; one more is refused.
    std::string fits = "(" + std::string(255, 'z') + ")";
    std::string tooLong = "(" + std::string(256, 'z') + ")";
    char* cursor = fits.data();
    char* value;
    EXPECT_TRUE(ReadStringToken(&cursor, &value));
    EXPECT_EQ(std::string(value).size(), 255u);
    cursor = tooLong.data();
    EXPECT_FALSE(ReadStringToken(&cursor, &value));
}

TEST(Tokens, HexStringTokens)
{
    // Two digits of either case make one byte: 4a is J and 4B is K. A blank between digits, an odd
    // digit count or a letter past F refuses the token, while an empty pair of brackets is a valid
    // empty string.
    SStringCase cases[] = {
        {"<4a4B>", true, "JK"}, {"<>", true, ""}, {"<41 42>", false, ""}, {"<414>", false, ""}, {"<4g>", false, ""},
    };
    for (auto const& c : cases) {
        std::string text = c.text;
        char* cursor = text.data();
        char* value = nullptr;
        EXPECT_EQ(ReadHexStringToken(&cursor, &value), c.ok) << c.text;
        if (c.ok)
            EXPECT_EQ(std::string(value), c.value);
    }
    // The limit counts bytes, not digits: 510 digits make 255 bytes and pass, 512 make 256 and
    // fail.
    std::string fits = "<" + std::string(510, 'A') + ">";
    std::string tooLong = "<" + std::string(512, 'A') + ">";
    char* cursor = fits.data();
    char* value;
    EXPECT_TRUE(ReadHexStringToken(&cursor, &value));
    cursor = tooLong.data();
    EXPECT_FALSE(ReadHexStringToken(&cursor, &value));
}

TEST(Tokens, NumbersAndBooleans)
{
    // cursorAt is checked for refused rows too. "12)" fails because a closing parenthesis does not
    // delimit a number, yet the cursor has moved past both digits; "+5" fails at its first
    // character. A lone minus before a blank reads as 0.
    struct SInt {
        char const* text;
        bool ok;
        int value;
        int cursorAt;
    } ints[] = {
        {"-12/", true, -12, 3}, {"12)", false, 0, 2}, {"- x", true, 0, 1}, {"+5", false, 0, 0},
        {"  42", true, 42, 4},  {"", false, 0, 0},    {"7[", true, 7, 1},
    };
    for (auto const& c : ints) {
        std::string text = c.text;
        char* cursor = text.data();
        // No row expects 99, so finding it afterwards proves that a refused token left the output
        // alone.
        int value = 99;
        EXPECT_EQ(ReadIntegerToken(&cursor, &value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : 99) << c.text;
        EXPECT_EQ(cursor - text.data(), c.cursorAt) << c.text;
    }
    // Digits may be missing on one side of the point but not on both, and an exponent may carry a
    // minus but not a plus.
    struct SReal {
        char const* text;
        bool ok;
        double value;
    } reals[] = {
        {"2.5e-3", true, 0.0025}, {".5", true, 0.5}, {"5.", true, 5.0}, {"1e+3", false, 0},
        {".", false, 0},          {"-1.25E2 ", true, -125.0}, {"3x", false, 0},
    };
    for (auto const& c : reals) {
        std::string text = c.text;
        char* cursor = text.data();
        double value = 99;
        EXPECT_EQ(ReadRealToken(&cursor, &value), c.ok) << c.text;
        if (c.ok)
            EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        else
            EXPECT_EQ(value, 99);
    }
    // Refused rows expect 7, the value preset before the call, so one comparison covers both
    // outcomes.
    struct SBool {
        char const* text;
        bool ok;
        char value;
    } bools[] = {{"true[", true, 1}, {"false", true, 0}, {"trueish", false, 7}, {"True", false, 7}};
    for (auto const& c : bools) {
        std::string text = c.text;
        char* cursor = text.data();
        char value = 7;
        EXPECT_EQ(ReadBooleanToken(&cursor, &value), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(Tokens, IntegerArrays)
{
    std::string text = "[1 2]";
    char* cursor = text.data();
    // The nines make it visible that elements without a number in the text are set to 0 rather
    // than left as they were.
    int v[4] = {9, 9, 9, 9};
    EXPECT_TRUE(ReadIntegerArrayToken(&cursor, v, 4));
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(v[1], 2);
    EXPECT_EQ(v[2], 0);
    EXPECT_EQ(v[3], 0);
    EXPECT_EQ(*cursor, 0);
    std::string more = "[1 2 3]";
    cursor = more.data();
    int w[2] = {9, 9};
    EXPECT_FALSE(ReadIntegerArrayToken(&cursor, w, 2));
    EXPECT_EQ(w[0], 9);
}

TEST(Tokens, TextLines)
{
    std::string text = "\n\n  abc\r\nabcd";
    char* cursor = text.data();
    // Room for three characters and the terminator: "abc" fits once the empty lines and leading
    // blanks are skipped, "abcd" does not.
    char line[4];
    EXPECT_TRUE(ReadTextLine(&cursor, line, 4));
    EXPECT_STREQ(line, "abc");
    EXPECT_FALSE(ReadTextLine(&cursor, line, 4));
    std::string blanks = " \n\t";
    cursor = blanks.data();
    EXPECT_FALSE(ReadTextLine(&cursor, line, 4));
}

TEST(Tokens, SettingsSectionsAndKeys)
{
    // "colours" stands before "colour", and "firstly" begins with "first", so a lookup that
    // compared only a prefix would return the wrong value, such as 5 instead of 7.
    std::string text =
        "; options\n[first]\ncolours=5\ncolour = 7 ; seven\n[second]\nother=1\n[firstly]\nx=2\n";
    // Each lookup restarts at the top of the text. The section must be found first, because the
    // key search goes on from where the section search left the cursor.
    auto find = [&](char const* section, char const* key, int* value) {
        unsigned char* cursor = reinterpret_cast<unsigned char*>(text.data());
        if (!FindIniSection(&cursor, section) || !FindIniKey(&cursor, key))
            return false;
        char* c = reinterpret_cast<char*>(cursor);
        return ReadIntegerToken(&c, value);
    };
    int v = 0;
    EXPECT_TRUE(find("first", "colour", &v));
    EXPECT_EQ(v, 7);
    EXPECT_TRUE(find("first", "colours", &v));
    EXPECT_EQ(v, 5);
    EXPECT_TRUE(find("second", "other", &v));
    EXPECT_EQ(v, 1);
    EXPECT_TRUE(find("firstly", "x", &v));
    EXPECT_EQ(v, 2);
    EXPECT_FALSE(find("first", "other", &v)); // a key of the next section
    EXPECT_FALSE(find("third", "x", &v));
    EXPECT_FALSE(find("firs", "x", &v));

    // The cursor stands before the value after the key is found.
    unsigned char* cursor = reinterpret_cast<unsigned char*>(text.data());
    ASSERT_TRUE(FindIniSection(&cursor, "first"));
    ASSERT_TRUE(FindIniKey(&cursor, "colour"));
    // Skipping blanks first lets the check hold whether the cursor stands on the blank after the
    // equals sign or on the digit.
    EXPECT_EQ(*SkipWhitespace(reinterpret_cast<char*>(cursor)), '7');

    // Sections are searched from the cursor on: one before it is not found.
    std::string two = "[a]\nk=1\n[b]\nk=2\n";
    unsigned char* at = reinterpret_cast<unsigned char*>(two.data() + two.find("[b]"));
    // Searching with a copy lets the second search start at [b] again, whatever the first did to
    // its cursor.
    unsigned char* probe = at;
    EXPECT_FALSE(FindIniSection(&probe, "a"));
    probe = at;
    EXPECT_TRUE(FindIniSection(&probe, "b"));

    // A line that cannot be parsed ends the search with false, even where a proper [s] follows
    // further down.
    struct SBad {
        char const* text;
        char const* section;
    } bad[] = {
        {"key=1\n[s]\nk=2\n", "s"},     // a key line where a header belongs
        {"[a]\nk=\n[s]\nk=2\n", "s"},   // a pair without a value
        {"[a]\nk=1", "s"},              // a value that runs into the end of the text
        {"[a b]\n[s]\n", "s"},          // a malformed header
    };
    for (auto const& c : bad) {
        std::string t = c.text;
        unsigned char* cur = reinterpret_cast<unsigned char*>(t.data());
        EXPECT_FALSE(FindIniSection(&cur, c.section)) << c.text;
    }
}

TEST(Tokens, DelimitersWhiteSpaceAndComments)
{
    for (char c : std::string(" \t\r\n(/<[]"))
        EXPECT_TRUE(IsTokenDelimiter(&c)) << int(c);
    // A string built from a literal stops before its terminator, so the zero character needs a
    // check of its own.
    char end = 0;
    EXPECT_TRUE(IsTokenDelimiter(&end));
    // Closing brackets of strings do not delimit, unlike the square one, and neither do form feed
    // and vertical tab.
    for (char c : std::string(")>a\f\v"))
        EXPECT_FALSE(IsTokenDelimiter(&c)) << int(c);
    char const* text = "; note\nx";
    EXPECT_EQ(*SkipComment(text), '\n');
    // Offset 7 is the x after the line end; text that does not start with a semicolon comes back
    // unmoved.
    EXPECT_EQ(SkipComment(text + 7), text + 7);
    EXPECT_EQ(*SkipWhitespace(" \t\r\n\fz"), '\f');
}

} // namespace
