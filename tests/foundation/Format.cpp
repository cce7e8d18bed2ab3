#include "foundation/Format.h"

#include "foundation/BKWArray.h"
#include "foundation/Tokens.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Formats into a buffer of exactly `capacity` bytes followed by canary bytes,
// and checks that nothing was written past the buffer.
template <class... Args>
std::string Format(int capacity, char const* format, Args... args)
{
    std::string storage(static_cast<std::size_t>(capacity) + 8, '\xA5');
    int n = FormatString(storage.data(), capacity, format, args...);
    for (std::size_t i = static_cast<std::size_t>(capacity); i < storage.size(); ++i)
        EXPECT_EQ(storage[i], '\xA5') << "byte " << i << " past a buffer of " << capacity << " for " << format;
    if (capacity < 1)
        return std::string("<nothing>") + (n == 0 ? "" : "<count>");
    EXPECT_EQ(n, static_cast<int>(std::strlen(storage.data()))) << format;
    return std::string(storage.data());
}

TEST(FormatString, Conversions)
{
    EXPECT_EQ(Format(64, "%s (%d)", "Job", 2), "Job (2)");
    char buf[32];
    EXPECT_EQ(FormatString(buf, sizeof buf, "%s (%d)", "Job", 2), 7);

    EXPECT_EQ(Format(64, "%f|%f|%f|%f", 0.5, 2.0, 0.0, -1.25), "0.5|2|0.0|-1.25");
    EXPECT_EQ(Format(64, "%x %X", 255u, 0xDEADBEEFu), "000000FF DEADBEEF");
    EXPECT_EQ(Format(64, "%d %i %D", -7, 0, 42), "-7 0 42");
    EXPECT_EQ(Format(64, "100%%"), "100%");
    EXPECT_EQ(Format(64, "a%qb"), "ab") << "unknown conversion: dropped, takes no argument";
    EXPECT_EQ(Format(64, "%q%d", 5), "5") << "the argument goes to the next real conversion";
    EXPECT_EQ(Format(64, "%c%C", 'o', 0x100 + 'k'), "ok");
    EXPECT_EQ(Format(64, "%S=%s", "key", "value"), "key=value");
    EXPECT_EQ(Format(64, "%f %s", 3.5, "in"), "3.5 in");
    EXPECT_EQ(Format(64, "%f", 0.0000004), "0.0");
}

TEST(FormatString, ZeroPaddedWidth)
{
    EXPECT_EQ(Format(64, "%03d", 7), "007");
    EXPECT_EQ(Format(64, "%02d", 123), "123");
    EXPECT_EQ(Format(64, "%09i", 42), "000000042");
    EXPECT_EQ(Format(64, "%04x", 10u), "0000000A") << "width before x is read and ignored";
    EXPECT_EQ(Format(64, "%03d", -7), "-07") << "width counts the sign; zeros follow it";
    EXPECT_EQ(Format(64, "%3d", 7), "d") << "without the zero the width is not recognised";
    EXPECT_EQ(Format(64, "%05s", "x"), "5s") << "a width before another letter is dropped with the percent";
}

TEST(FormatString, MalformedFormatsStopAtTheTerminator)
{
    EXPECT_EQ(Format(16, "abc%"), "abc");
    EXPECT_EQ(Format(16, "abc%0"), "abc");
    EXPECT_EQ(Format(16, "abc%03"), "abc3");
    EXPECT_EQ(Format(16, ""), "");
}

TEST(FormatString, NeverWritesPastTheCapacity)
{
    struct Case
    {
        int capacity;
        char const* want;
    };
    // "Job (12345)" is 11 characters.
    Case const cases[] = {{12, "Job (12345)"}, {11, "Job (12345"}, {5, "Job "}, {1, ""}, {0, "<nothing>"}, {-3, "<nothing>"}};
    for (Case const& c : cases)
        EXPECT_EQ(Format(c.capacity, "%s (%d)", "Job", 12345), c.want) << "capacity " << c.capacity;

    // Every conversion kind stops at the limit.
    EXPECT_EQ(Format(6, "%x", 0xABCDEF12u), "ABCDE");
    EXPECT_EQ(Format(4, "%f", 1.234567), "1.2");
    EXPECT_EQ(Format(5, "%p", "a(b)c"), "(a(b");
    EXPECT_EQ(Format(4, "%05d", 1), "000");

    // A cut never splits a UTF-8 character: "Café" is 43 61 66 C3 A9.
    EXPECT_EQ(Format(5, "%s", "Caf\xC3\xA9"), "Caf");
    EXPECT_EQ(Format(6, "%s", "Caf\xC3\xA9"), "Caf\xC3\xA9");
    EXPECT_EQ(Format(6, "%s!", "Caf\xC3\xA9"), "Caf\xC3\xA9");
    EXPECT_EQ(Format(5, "%s", "a\xE2\x82\xAC\xE2\x82\xAC"), "a\xE2\x82\xAC");
    EXPECT_EQ(Format(4, "%s", "a\xE2\x82\xAC"), "a");

    char name[8];
    std::memset(name, 'Z', sizeof name);
    EXPECT_EQ(MakeNumberedName(name, 7, "Copy", 3), name);
    EXPECT_STREQ(name, "Copy (");
    EXPECT_EQ(name[7], 'Z');
    char full[32];
    EXPECT_STREQ(MakeNumberedName(full, sizeof full, "Copy", 3), "Copy (3)");
}

TEST(FormatString, StringTokenEscapes)
{
    struct Case
    {
        char const* in;
        char const* want;
    };
    Case const cases[] = {
        {"a(b)c", "(a(b)c)"},
        {"a)b", "(a\\)b)"},
        {"a(b", "(a\\(b)"},
        {"((x)", "(\\((x))"},
        {"\\\t", "(\\\\\\t)"},
        {"r\rn\n", "(r\\rn\\n)"},
        {"", "()"},
        {"(a)(b)", "((a)(b))"},
        {"((a)b)", "(((a)b))"},
        {")(", "(\\)\\()"},
        {"(()", "(\\(())"},
        {"a(b))(", "(a(b)\\)\\()"},
        {"\x01\x04\x1F\x7F", "(\\001\\004\\037\\177)"}, // other control characters in octal
        {"\xC3\xA9 ~", "(\xC3\xA9 ~)"}, // other bytes unchanged
    };
    for (Case const& c : cases) {
        std::string token = Format(64, "%p", c.in);
        EXPECT_EQ(token, c.want) << c.in;
        // The token reader gives back the text, and nothing of it is left over.
        char* cursor = token.data();
        char* value = nullptr;
        ASSERT_TRUE(ReadStringToken(&cursor, &value)) << c.in;
        EXPECT_STREQ(value, c.in);
        EXPECT_EQ(*cursor, 0) << c.in;
    }

    // Without memory for its marks the escape measures each group instead, with
    // the same result.
    BKWAllocationHook previous = SetBKWAllocationHook([](std::size_t) { return false; });
    for (Case const& c : cases)
        EXPECT_EQ(Format(64, "%p", c.in), c.want) << c.in << " (no memory)";
    SetBKWAllocationHook(previous);
}

TEST(FormatString, StringTokenOnLongUnclosedRuns)
{
    // Runs of "(" that never close must not take quadratic time. The work is
    // bounded by the size, not by a clock: escaped in one pass this takes
    // milliseconds, while looking for each "("'s partner to the end of the
    // text (5 x 10^11 steps) would run for many minutes, far past the test's
    // time limit.
    std::string opens(1000000, '(');
    std::string out(opens.size() * 2 + 8, '\0');
    int n = FormatString(out.data(), static_cast<int>(out.size()), "%p", opens.c_str());
    EXPECT_EQ(n, static_cast<int>(opens.size() * 2 + 2));
    EXPECT_EQ(out.compare(0, 5, "(\\(\\("), 0);
    EXPECT_EQ(out.compare(static_cast<size_t>(n) - 5, 5, "\\(\\()"), 0);
}

TEST(BalancedGroupLength, CountsTheGroupsParentheses)
{
    EXPECT_EQ(BalancedGroupLength("(b)c"), 2);
    EXPECT_EQ(BalancedGroupLength("((a)(b))x)"), 6);
    EXPECT_EQ(BalancedGroupLength("((x)"), 0);
    EXPECT_EQ(BalancedGroupLength("("), 0);
}

TEST(MatchWildcard, Cases)
{
    struct Case
    {
        char const* text;
        char const* pattern;
        bool caseSensitive;
        bool want;
    };
    Case const cases[] = {
        {"job_12.pgb", "*.PGB", false, true},
        {"job_12.pgb", "*.PGB", true, false},
        {"job_12.pgb", "job_??.pgb", true, true},
        {"job_12.pgb", "job_?", true, false},
        {"job_12.pgb", "*", true, true},
        {"", "*", true, true},
        {"", "", true, true},
        {"", "?", true, false},
        {"", "a", true, false},
        {"a", "", true, false},
        {"abcbc", "*bc", true, true},
        {"abcbd", "*bc", true, false},
        {"abc", "a*?*c", true, true},
        {"ac", "a*?*c", true, false},
        {"aXbXc", "a*b*c", false, true},
        {"abc", "**", true, true},
        {"abc", "*?", true, true},
        {"ab", "*??*?", true, false},
        {"\xC3\xA9t\xC3\xA9", "?t*", true, false},        // "?" is one byte
        {"\xC3\xA9t\xC3\xA9", "??t*", true, true},
        {"\xC3\xA9t\xC3\xA9", "\xC3\x89T*", false, false}, // no folding outside ASCII
        {"[x]", "[?]", true, true},                         // no character classes
    };
    for (Case const& c : cases)
        EXPECT_EQ(MatchWildcard(c.text, c.pattern, c.caseSensitive), c.want)
            << '"' << c.text << "\" against \"" << c.pattern << "\" case-sensitive " << c.caseSensitive;

    unsigned char text[] = "File.TIF";
    unsigned char pattern[] = "f*.tif";
    EXPECT_TRUE(MatchWildcard(text, pattern, false));
}

TEST(MatchWildcard, PathologicalPatternsFinishFast)
{
    // Bounded by the sizes, not by a clock: at most text x pattern steps
    // (5 x 10^7 for the longest pattern here), while a matcher that
    // backtracks into every "*" would need more than 10^20 steps for the
    // first pattern and never reach the end of the test's time limit.
    std::string as(10000, 'a');
    EXPECT_FALSE(MatchWildcard(as.c_str(), "*a*a*a*a*a*a*a*b", true));
    EXPECT_TRUE(MatchWildcard(as.c_str(), "*a*a*a*a*a*a*a*a", true));
    EXPECT_FALSE(MatchWildcard(as.c_str(), "a*a*a*a*a*a*a*a*a*a*a*a*ab", false));
    std::string stars = std::string(500, '*') + "b";
    EXPECT_FALSE(MatchWildcard(as.c_str(), stars.c_str(), true));
    std::string questions = "*" + std::string(5000, '?') + "b";
    EXPECT_FALSE(MatchWildcard(as.c_str(), questions.c_str(), true));
}

} // namespace
