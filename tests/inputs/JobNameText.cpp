// Job names as RIPs write them: numbered and suffixed names cleaned, escaped
// Unicode and UTF-8 names converted through the input's script, plain names
// read in the script's character set.
#include "foundation/ScriptText.h"
#include "inputs/ScanManager.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// 日 U+65E5 and 本 U+672C, each escaped as DEL and three characters of
// "-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz" (6 bits
// each, most significant first): 0x65E5 = 6·4096 + 23·64 + 37 gives "5M_",
// 0x672C = 6·4096 + 28·64 + 44 gives "5Rg".
char const kEscapedNihon[] = "\x7f" "5M_" "\x7f" "5Rg";
char const kNihonUTF8[] = "\xe6\x97\xa5\xe6\x9c\xac";
char const kNihonShiftJIS[] = "\x93\xfa\x96\x7b"; // iconv -f UTF-8 -t CP932
// "Žluťoučký" in MAC-CENTRALEUROPE (iconv -t MAC-CENTRALEUROPE) and UTF-8.
char const kZlutouckyMac[] = "\xeb" "lu\xe9" "ou\x8b" "k\xf9";
char const kZlutouckyUTF8[] = "\xc5\xbdlu\xc5\xa5ou\xc4\x8dk\xc3\xbd";

TEST(CleanJobName, NumberingAndSuffixGo)
{
    struct SCase {
        char const* text;
        char const* cleaned;
    } const cases[] = {
        {"12. Brochure (3)", "Brochure"},
        {"A. Cover", "A. Cover"},     // not a number before the full stop
        {"Flyer(b)", "Flyer"},        // no space to drop
        {"(Proof)", "(Proof)"},       // nothing would be left
        {"7. (K)", "(K)"},            // the number goes, the suffix alone stays
        {"12. ", "12. "},             // nothing left at all: the text as given
        {". Title", "Title"},         // no digits before the full stop is a number too
        {"1.2. x", "1.2. x"},
        {"3. Job (K) (M)", "Job (K)"}, // only the last bracket
        {"Job  (K)", "Job "},         // one space only
        {"Job )", "Job )"},           // no opening bracket
        {"Name (", "Name ("},
        {"", ""},
    };
    for (SCase const& c : cases)
        EXPECT_EQ(CScanManager::CleanJobName(c.text), c.cleaned) << c.text;
}

TEST(RIPJobName, ConvertedThroughTheInputsScript)
{
    struct SCase {
        char const* what;
        std::string jobName;
        char const* jobNameUTF8;
        int encoding;
        std::string expected;
    } const cases[] = {
        {"ASCII", "12. Brochure (K)", "", 1, "Brochure"},
        {"escaped Japanese", std::string("3. ") + kEscapedNihon + " (C)", "", 1, kNihonUTF8},
        {"escaped Japanese, Chinese script", kEscapedNihon, "", 25, kNihonUTF8},
        {"UTF-8 name beside an ASCII one", "4. Job (K)", "4. Job\xc3\xa9 (K)", 29, "Job\xc3\xa9"},
        {"UTF-8 name beside an escaped one the script lacks", kEscapedNihon, "5. \xc3\xa9t\xc3\xa9 (Y)", 29,
         "\xc3\xa9t\xc3\xa9"},
        {"Shift-JIS plain name", std::string("1. ") + kNihonShiftJIS + " (M)", "", 1, kNihonUTF8},
        {"Central European plain name", kZlutouckyMac, "", 29, kZlutouckyUTF8},
        {"invalid escape", "Job\x7f" "5M", "", 1, "Job\x7f" "5M"},
        {"escape of a surrogate", "A\x7f" "CV-", "", 1, "A\x7f" "CV-"},
        // Not converted: the script is not above 0, or names no character set.
        {"Roman script", kEscapedNihon, kNihonUTF8, 0, kEscapedNihon},
        {"no script", std::string("2. ") + kNihonShiftJIS, "", -1, kNihonShiftJIS},
        {"script without a character set", kEscapedNihon, kNihonUTF8, 4, kEscapedNihon},
        // Bytes that are no text of the script: the cleaned name as read.
        {"broken Shift-JIS", "Job\x81", "", 1, "Job\x81"},
    };
    for (SCase const& c : cases)
        EXPECT_EQ(RIPJobName(c.jobName.c_str(), c.jobNameUTF8, c.encoding), c.expected) << c.what;
}

TEST(ScriptText, EscapedNames)
{
    struct SCase {
        char const* text;
        bool escaped;
    } const cases[] = {
        {kEscapedNihon, true},
        {"Job \x7f" "5M_ 1", true},
        {"Job", false},                // no escape
        {"\x7f" "5M", false},          // cut short
        {"\x7f" "5M!", false},         // not of the alphabet
        {"\x7f" "5M_\xc3\xa9", false}, // a byte outside 7-bit ASCII
        {"", false},
    };
    for (SCase const& c : cases)
        EXPECT_EQ(IsEscapedUnicodeName(c.text), c.escaped) << c.text;

    std::string out = "untouched";
    // U+D800 = 13·4096 + 32·64 + 0: "C" "V" "-".
    EXPECT_TRUE(IsEscapedUnicodeName("\x7f" "CV-"));
    EXPECT_FALSE(EscapedNameToText("\x7f" "CV-", 1, &out));
    // U+0000 would end the text.
    EXPECT_FALSE(EscapedNameToText("a\x7f" "---", 1, &out));
    // Ž (U+017D = 0·4096 + 5·64 + 61) is in the Central European set, not in the Japanese one.
    EXPECT_FALSE(EscapedNameToText("\x7f" "-4x", 1, &out));
    EXPECT_EQ(out, "untouched");
    EXPECT_TRUE(EscapedNameToText("\x7f" "-4x", 29, &out));
    EXPECT_EQ(out, "\xc5\xbd");
    // The highest code point three characters hold: U+3FFFF, a noncharacter
    // no script has.
    EXPECT_FALSE(EscapedNameToText("\x7f" "zzz", 1, &out));
    EXPECT_FALSE(UTF8ToText("\xc3", 29, &out)); // not UTF-8
    EXPECT_EQ(out, "\xc5\xbd");
}

} // namespace
