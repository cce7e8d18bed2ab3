// The number fields' rules without a widget: each typed key judged by the
// prospective text in one and two decimals, with a full stop and with a
// comma as the decimal separator; reading, replacing and reformatting texts;
// the read-only filter.
#include "controls/NumericText.h"
#include "foundation/NumberFormat.h"
#include "platform/Locale.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using fw::KeyEvent;
using fw::KeyStatus;

SPlatformLocale Locale(char const* point, char const* thousands)
{
    SPlatformLocale l;
    l.name = "test";
    l.hasNumberParts = true;
    l.decimalPoint = point;
    l.thousandsSep = thousands;
    return l;
}

class NumericText : public testing::TestWithParam<char const*> {
protected:
    void SetUp() override
    {
        std::string point = GetParam();
        locale = Locale(point.c_str(), point == "." ? "," : ".");
        PrepareLocalNumberFormats(&locale);
    }
    void TearDown() override { PrepareLocalNumberFormats(nullptr); }

    // The text with "." standing for the locale's decimal separator.
    std::string L(std::string text) const
    {
        for (size_t i = text.find('.'); i != std::string::npos; i = text.find('.', i + 1))
            text.replace(i, 1, locale.decimalPoint);
        return text;
    }
    static KeyEvent Typed(std::string const& c) { return KeyEvent{uint32_t(uint8_t(c[0])), 0, 0, c}; }

    SPlatformLocale locale;
};

struct STyping {
    int decimals;
    char const* before; // "." is the locale's separator
    char const* typed;
    char const* after;
    KeyStatus status;
};

TEST_P(NumericText, EachPrintingKeyIsJudgedByTheProspectiveText)
{
    constexpr KeyStatus ok = fw::keyStatus_Input;
    constexpr KeyStatus beep = fw::keyStatus_Reject;
    STyping const cases[] = {
        // One decimal: up to three digits, one digit after the separator.
        {1, "", "5", "", ok},
        {1, "99", "9", "", ok},
        {1, "12.", "5", "", ok},
        {1, "123", "4", "", beep},
        {1, "12.5", "5", "", beep},
        {1, "", ".", "", ok},        // a lone separator reads as 0 and the separator
        {1, "1.", ".", "", beep},    // a second separator
        {1, "1", ".", "2.5", beep},
        {1, "12", "3", "4.5", ok},   // 1234.5 by an insertion into 124.5
        {1, "1", ".", "25", beep},   // 1.25: two digits after the separator
        // Two decimals: up to four digits, two after the separator.
        {2, "999", "9", "", ok},
        {2, "12.2", "5", "", ok},
        {2, "0.", "5", "", ok},
        {2, "1234", "5", "", beep},
        {2, "1.25", "5", "", beep},
        {2, "", ".", "", ok},
        {2, "1.2", ".", "", beep},
    };
    for (STyping const& c : cases) {
        std::string typed = L(c.typed);
        EXPECT_EQ(NumericKeyStatus(c.decimals, L(c.before), Typed(typed), L(c.after)), c.status)
            << c.decimals << ": " << L(c.before) << "[" << typed << "]" << L(c.after);
    }
}

TEST_P(NumericText, AProspectiveTextLongerThanTheBufferBeeps)
{
    // 30 characters of an accepted shape plus one more digit still fit; two do not.
    std::string digits(28, '0');
    EXPECT_EQ(NumericKeyStatus(1, digits + L("1."), Typed("5"), ""), fw::keyStatus_Input); // 31 bytes
    EXPECT_EQ(NumericKeyStatus(1, digits + L("01."), Typed("5"), ""), fw::keyStatus_Reject); // 32 bytes
    EXPECT_EQ(NumericKeyStatus(2, std::string(40, '0') + L("1."), Typed("5"), ""), fw::keyStatus_Reject);
}

TEST_P(NumericText, EditingKeysEditAndOthersGoUp)
{
    struct SKey {
        KeyEvent key;
        KeyStatus status;
    } const keys[] = {
        {{8, 0x33, 0, ""}, fw::keyStatus_TEDelete},    // backspace
        {{28, 0x7B, 0, ""}, fw::keyStatus_TECursor},   // left
        {{29, 0x7C, 0, ""}, fw::keyStatus_TECursor},   // right
        {{30, 0x7E, 0, ""}, fw::keyStatus_TECursor},   // up
        {{31, 0x7D, 0, ""}, fw::keyStatus_TECursor},   // down
        {{1, 0x73, 0, ""}, fw::keyStatus_ExtraEdit},   // Home
        {{4, 0x77, 0, ""}, fw::keyStatus_ExtraEdit},   // End
        {{11, 0x74, 0, ""}, fw::keyStatus_ExtraEdit},  // Page Up
        {{12, 0x79, 0, ""}, fw::keyStatus_ExtraEdit},  // Page Down
        {{127, 0x75, 0, ""}, fw::keyStatus_ExtraEdit}, // forward delete
        {{27, 0x47, 0, ""}, fw::keyStatus_ExtraEdit},  // Clear
        {{27, 0x35, 0, ""}, fw::keyStatus_PassUp},     // Escape
        {{13, 0x24, 0, ""}, fw::keyStatus_PassUp},     // Return
        {{3, 0x4C, 0, ""}, fw::keyStatus_PassUp},      // Enter
        {{9, 0x30, 0, ""}, fw::keyStatus_PassUp},      // Tab
    };
    for (int decimals : {1, 2})
        for (SKey const& k : keys)
            EXPECT_EQ(NumericKeyStatus(decimals, "1234567", k.key, "99"), k.status)
                << decimals << " " << k.key.charCode << " " << int(k.key.keyCode);
}

TEST_P(NumericText, TextsReadAsNumbers)
{
    struct SRead {
        int decimals;
        std::string text;
        float value;
    } const cases[] = {
        {1, "", -1},
        {1, L("."), 0},
        {2, L("."), 0},
        {1, L("12.5"), 12.5f},
        {2, L("0.25"), 0.25f},
        {1, L("1.2.3"), -1},          // a second separator
        {1, "abc", -1},               // not a number
        {1, std::string(40, '7'), -1}, // longer than the buffer (a paste can make one)
        {1, std::string(31, '0'), 0},  // just fits
    };
    for (SRead const& c : cases)
        EXPECT_EQ(ReadDecimalText(c.decimals, c.text), c.value) << c.decimals << " \"" << c.text << "\"";
}

TEST_P(NumericText, ReformattingWritesTheSystemFormatAndLeavesEmptyAlone)
{
    EXPECT_EQ(ReformattedDecimalText(1, ""), "");
    EXPECT_EQ(ReformattedDecimalText(1, "abc"), L("0.0"));
    EXPECT_EQ(ReformattedDecimalText(2, "abc"), L("0.00"));
    EXPECT_EQ(ReformattedDecimalText(1, L("7")), L("7.0"));
    EXPECT_EQ(ReformattedDecimalText(2, L("3.5")), L("3.50"));
    EXPECT_EQ(ReformattedDecimalText(1, std::string(40, '7')), L("0.0"));
    EXPECT_EQ(FormatDecimalText(1, 12.26), L("12.3"));
    EXPECT_EQ(FormatDecimalText(2, -0.5), L("-0.50"));
}

INSTANTIATE_TEST_SUITE_P(Separators, NumericText, testing::Values(".", ","),
                         [](testing::TestParamInfo<char const*> const& p) {
                             return std::string(p.param) == "." ? "FullStop" : "Comma";
                         });

TEST(NumericTextReplacement, OnlyADifferentTextReplacesTheShownOne)
{
    EXPECT_FALSE(TextsDiffer("12.5", "12.5"));
    EXPECT_FALSE(TextsDiffer("1e5", "1E5"));   // letter case alone
    EXPECT_FALSE(TextsDiffer("", ""));
    EXPECT_TRUE(TextsDiffer("12.5", "12.50")); // length
    EXPECT_TRUE(TextsDiffer("12.5", "12.6"));
    EXPECT_TRUE(TextsDiffer("", "0.0"));
    EXPECT_TRUE(TextsDiffer("\xC3\xA9", "\xC3\x89")); // only ASCII letters fold
}

TEST(NumericTextReadOnly, LettersAreSilentPunctuationBeepsArrowsMove)
{
    struct SKey {
        KeyEvent key;
        KeyStatus status;
    } const keys[] = {
        {{'a', 0, 0, "a"}, fw::keyStatus_Ignore},      {{'Q', 0, 0, "Q"}, fw::keyStatus_Ignore},
        {{'7', 0, 0, "7"}, fw::keyStatus_Ignore},      {{8, 0x33, 0, ""}, fw::keyStatus_Ignore},
        {{127, 0x75, 0, ""}, fw::keyStatus_Ignore},    {{'-', 0, 0, "-"}, fw::keyStatus_Reject},
        {{' ', 0, 0, " "}, fw::keyStatus_Reject},      {{0xE9, 0, 0, "\xC3\xA9"}, fw::keyStatus_Reject},
        {{28, 0x7B, 0, ""}, fw::keyStatus_TECursor},   {{31, 0x7D, 0, ""}, fw::keyStatus_TECursor},
        {{1, 0x73, 0, ""}, fw::keyStatus_ExtraEdit},   {{4, 0x77, 0, ""}, fw::keyStatus_ExtraEdit},
        {{11, 0x74, 0, ""}, fw::keyStatus_ExtraEdit},  {{27, 0x47, 0, ""}, fw::keyStatus_ExtraEdit},
        {{13, 0x24, 0, ""}, fw::keyStatus_PassUp},     {{9, 0x30, 0, ""}, fw::keyStatus_PassUp},
        {{27, 0x35, 0, ""}, fw::keyStatus_PassUp},     {{3, 0x4C, 0, ""}, fw::keyStatus_PassUp},
    };
    for (SKey const& k : keys)
        EXPECT_EQ(ReadOnlyKeyStatus(k.key), k.status) << k.key.charCode << " " << int(k.key.keyCode);
}

} // namespace
