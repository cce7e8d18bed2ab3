// Job-name patterns: the fields a filter string takes out of a file name,
// the limits that make a pattern match nothing, and the bound on the work.
#include "inputs/JobNameMatcher.h"

#include "database/Filters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>

namespace {

constexpr uint32_t C = kFoundColorName, J = kFoundJobName, N = kFoundJobNumber, P = kFoundPageNumber,
                   S = kFoundPageSide, R = kFoundResolution;

struct SExpect {
    char const* pattern;
    char const* name;
    bool matches;
    uint32_t found = 0;
    char const* job = "";
    char const* color = "";
    int32_t jobNumber = 0;
    int32_t page = 0;
    char const* side = "";
    int32_t resolution = 0;
    char const* spareText = "";
    int32_t spareNumber = 0;
};

void Check(SExpect const& e)
{
    SCOPED_TRACE(std::string("pattern ") + e.pattern + " on " + e.name);
    SJobNameFields f;
    ClearJobNameFields(&f);
    CJobNameMatcher matcher;
    ASSERT_EQ(matcher.Match(&f, e.name, e.pattern), e.matches);
    if (!e.matches)
        return;
    EXPECT_EQ(f.FoundFields, e.found);
    EXPECT_STREQ(f.JobName, e.job);
    EXPECT_STREQ(f.ColorName, e.color);
    EXPECT_EQ(f.JobNumber, e.jobNumber);
    EXPECT_EQ(f.PageNumber, e.page);
    EXPECT_STREQ(f.PageSide, e.side);
    EXPECT_EQ(f.Resolution, e.resolution);
    EXPECT_STREQ(f.SpareText, e.spareText);
    EXPECT_EQ(f.SpareNumber, e.spareNumber);
}

// The default filters and the plain examples, every field of the result.
TEST(JobNameMatcher, WorkedExamples)
{
    char const* pantone = "[%p]%j%1-c=\"[Pantone %i%t][%1{cmyk}t]\"%2i.tif[f]";
    SExpect const cases[] = {
        {"%j.tif[f]", "Brochure.tif", true, J, "Brochure"},
        {"%j.tif[f]", "Brochure.TIFF", true, J, "Brochure"},
        {"%j.tif[f]", "a.b.tif", true, J, "a.b"},
        {"%j.tif[f]", ".tif", false},
        {"%j%3p.%3c", "Brochure001.cyn", true, J | P | C, "Brochure", "cyn", 0, 1},
        {"%j%3p.%3c", "Brochure0012.mag", true, J | P | C, "Brochure0", "mag", 0, 12},
        {"%j%3p.%3c", "Brochure12.cyn", false},
        {"[%p]%j%1{cmyk}c%2i.tif[f]", "12MyJobC01.tif", true, P | J | C, "MyJob", "C", 0, 12, "", 0, "", 1},
        {"[%p]%j%1{cmyk}c%2i.tif[f]", "MyJobK03.tiff", true, J | C, "MyJob", "K", 0, 0, "", 0, "", 3},
        {pantone, "3MyJobPantone 185 CVC01.tif", true, P | J | C, "MyJob", "Pantone 185 CVC", 0, 3, "", 0, "", 1},
        {pantone, "3MyJobK01.tif", true, P | J | C, "MyJob", "K", 0, 3, "", 0, "", 1},
        {"%j_%~{_}c.tif[f]", "Annual_Report_Cyan.tif", true, J | C, "Annual_Report", "Cyan"},
        {"%j[%1{cmyk}c].tif[f]", "LabelsC.tif", true, J | C, "Labels", "C"},
        {"%j[%1{cmyk}c].tif[f]", "LabelsX.tif", true, J, "LabelsX"},
        {"%~{_}j_[%t_]%~{_}c.len", "Job42_Front_Cyan.len", true, J | C, "Job42", "Cyan", 0, 0, "", 0, "Front"},
        {"%~{_}j_[%t_]%~{_}c.len", "Job42_Cyan.len", true, J | C, "Job42", "Cyan"},
        {"%j-%t=\"%n_%p\".tif", "Job-12_3.tif", true, J | N | P, "Job", "", 12, 3, "", 0, "12_3"},
        {"%j[_%s]_%c.tif", "Job_Front_Cyan.tif", true, J | S | C, "Job", "Cyan", 0, 0, "Front"},
        {"%r_%j", "2400_Job1", true, R | J, "Job1", "", 0, 0, "", 2400},
        {"%2-4n?%j", "123456Abc", true, N | J, "6Abc", "", 1234},
    };
    for (SExpect const& e : cases)
        Check(e);
}

TEST(JobNameMatcher, FieldsCountsAndWildcards)
{
    SExpect const cases[] = {
        // A second occurrence of a text field continues it; of a number field starts again.
        {"%c%c", "ABC", true, C, "", "ABC"},
        {"%n%n", "12345", true, N, "", "", 5},
        // Ten digits at most without a count: the first field takes ten, "?" one.
        {"%n", "123456789012", false},
        {"%n?%n", "123456789012", true, N, "", "", 2},
        // Ten digits wrap in 32 bits.
        {"%n", "4294967297", true, N, "", "", 1},
        {"%n", "9999999999", true, N, "", "", 1410065407},
        // "*" takes at least one character; "?" exactly one.
        {"%j*.tif", "Job1.tif", true, J, "J"},
        {"%j*.tif", "J.tif", false},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        // A text field never captures nothing; the empty pattern matches only the empty text.
        {"%j", "", false},
        {"", "", true},
        {"", "a", false},
        {"[x]", "", true},
        {"[a[b]]c", "ac", true},
        {"[a[b]]c", "abc", true},
        {"[a[b]]c", "bc", false},
        // Counts: exactly, at least, at most, a range, a lone hyphen.
        {"%3c.x", "abc.x", true, C, "", "abc"},
        {"%3c.x", "ab.x", false},
        {"%2-c.x", "a.x", false},
        {"%2-c.x", "abcd.x", true, C, "", "abcd"},
        {"%-2c%j", "abcd", true, C | J, "bcd", "a"},
        {"%2-3n%j", "12345x", true, N | J, "45x", "", 123},
        {"%-n%j", "123456789012x", true, N | J, "12x", "", 1234567890},
        {"%0j.x", "abc.x", true, J, "abc"},
        // Classes: case ignored, ranges, refused members, backslash members.
        {"%{a-f0-9}j", "CAFE01", true, J, "CAFE01"},
        {"%{a-f0-9}j", "cafe01", true, J, "cafe01"},
        {"%{a-f0-9}j", "cafe0g", false},
        {"%~{_}j", "a-b.c", true, J, "a-b.c"},
        {"%~{_}j", "a_b", false},
        {"%{z-a}j", "a", false},
        {"%{\\}\\-}j", "}-}", true, J, "}-}"},
        {"%{a-}j", "a-a", true, J, "a-a"},
        // A number field ignores its class.
        {"%{a}n", "42", true, N, "", "", 42},
        // Backslashes make characters plain.
        {"a\\*b", "a*b", true},
        {"a\\*b", "axb", false},
        {"100\\%_%j", "100%_x", true, J, "x"},
        // Letters in either case in the pattern and the text.
        {"%J-%N", "AbC-7", true, J | N, "AbC", "", 7},
        // Wildcards alone find nothing of interest.
        {"*.tif", "Page.tif", true, 0},
        // After a number field's letter an equals sign and quotes are plain text.
        {"%n=\"x\"", "12=\"x\"", true, N, "", "", 12},
        // A literal's fields stay while its field goes on growing.
        {"%c=\"*[%n]\"!", "a7b!", true, C | N, "", "a7b", 7},
        // A field whose literal captured the same field with a shorter text
        // goes on growing after the text it now holds.
        {"%c=\"?%c\"", "abc", true, C, "", "c"},
        {"%c=\"%1c*\"x", "abcx", true, C, "", "a"},
        {"%~{}t%s%s%j=\"%{}n%J\"", "423251", true, S | J | N, "1", "", 5, 0, "23", 0, "4"},
        // Two ways reach the same field at the same place with the same
        // counts, holding different texts: the first fails (its literal never
        // sees a leading b), the second must still be searched.
        {"*%1c*%c=\"b*\"z", "0ab12zz", true, C, "", "b2z"},
        // A backslash inside a literal is taken away before the literal is
        // matched as a pattern: the asterisk below is a wildcard again.
        {"%t=\"\\*\"", "a", true, 0, "", "", 0, 0, "", 0, "a"},
        {"%t=\"\\*\"", "*", true, 0, "", "", 0, 0, "", 0, "*"},
    };
    for (SExpect const& e : cases)
        Check(e);
}

// Every path through an invalid field specifier fails; a skipped group is never read.
TEST(JobNameMatcher, InvalidSpecifiersMatchNothing)
{
    struct SCase {
        char const* pattern;
        char const* name;
    } const cases[] = {
        {"%200j", "abc"},                 // beyond the field's capacity
        {"%64c", "abc"},
        {"%0-0j", "abc"},                 // upper bound 0
        {"%-0n", "12"},
        {"%5-3n", "1234"},                // upper below lower
        {"%x", "abc"},                    // no such field
        {"abc%", "abc%"},                 // a percent sign at the end
        {"a%%b", "a%b"},                  // two percent signs are no escape
        {"%{abcj", "abc"},                // class not closed
        {"%j=\"abc", "abc"},              // literal not closed
        {"%j=\"\"", "abc"},               // an empty literal never lets its field end
        {"%{a-zA-Z0-9a-zA-Z0-9abcde}j", "a"}, // 129 members
    };
    for (SCase const& c : cases) {
        SJobNameFields f;
        ClearJobNameFields(&f);
        CJobNameMatcher matcher;
        EXPECT_FALSE(matcher.Match(&f, c.name, c.pattern)) << c.pattern;
    }
    // 128 members are still a class.
    Check({"%{a-zA-Z0-9a-zA-Z0-9abcd}j", "a", true, J, "a"});
    // The invalid specifier inside a group that is skipped is never read.
    Check({"%j[%x]", "abc", true, J, "abc"});
}

TEST(JobNameMatcher, AFailedMatchLeavesTheCallersRecordAlone)
{
    SJobNameFields f;
    std::memset(&f, 0x5A, sizeof f);
    SJobNameFields const before = f;
    CJobNameMatcher matcher;
    EXPECT_FALSE(matcher.Match(&f, "Brochure12.cyn", "%j%3p.%3c"));
    EXPECT_EQ(std::memcmp(&f, &before, sizeof f), 0);
    // A match clears what the record held before.
    EXPECT_TRUE(matcher.Match(&f, "Job.tif", "%j.tif"));
    EXPECT_EQ(f.FoundFields, J);
    EXPECT_EQ(f.JobNumber, 0);
    EXPECT_STREQ(f.ColorName, "");
}

std::string Repeat(char const* piece, int times, char const* tail = "")
{
    std::string s;
    for (int i = 0; i < times; ++i)
        s += piece;
    return s + tail;
}

long AttemptsSpent(CJobNameMatcher const& matcher)
{
    return kJobNameMatchAttempts - matcher.AttemptsLeft();
}

// Patterns that split a name in a number of ways that grows as a power of
// its length. A failed way through is not tried again from the same point
// with the same state, so the attempts stay within the number of points:
// pattern positions times text positions, times the values the state can
// take there (the digits of a number field, the length of a text field a
// later specifier goes on with, the text a literal reads).
TEST(JobNameMatcher, SplittingPatternsCostAttemptsInProportionToTheirPoints)
{
    std::string const a255(255, 'a');
    struct SCase {
        std::string pattern;
        std::string name;
        long stateValues; // per pattern and text position
    } const cases[] = {
        {"*a*a*a*a*a*a*b.qvt", a255, 1},
        {Repeat("*?", 63, "b"), a255, 1},
        {Repeat("[*]", 42, "b"), a255, 1},
        {"%j%j%j%j%j%jb", a255, kJobNameJobSize},
        {Repeat("%n", 20, "b"), std::string(255, '1'), 11},
        // A literal reads every text its field holds on the way.
        {"[%p]%j%1-c=\"[Pantone %i%t][%1{cmyk}t]\"%2i.tif[f]", a255, kJobNameColorSize},
        {"%c=\"*a*a*a*b\"", a255, kJobNameColorSize},
    };
    for (SCase const& c : cases) {
        SJobNameFields f;
        ClearJobNameFields(&f);
        CJobNameMatcher matcher;
        EXPECT_FALSE(matcher.Match(&f, c.name.c_str(), c.pattern.c_str())) << c.pattern;
        long const points = long(c.pattern.size() + 1) * long(c.name.size() + 1);
        EXPECT_LE(AttemptsSpent(matcher), points * c.stateValues) << c.pattern;
    }
    // With one more character the same patterns match, quickly.
    CJobNameMatcher matcher;
    SJobNameFields f;
    EXPECT_TRUE(matcher.Match(&f, (a255 + "b.qvt").c_str(), "*a*a*a*a*a*a*b.qvt"));
    EXPECT_LE(AttemptsSpent(matcher), 256 * 19);
    // Six occurrences of one text field share its 126 characters.
    EXPECT_FALSE(matcher.Match(&f, (a255 + "b").c_str(), "%j%j%j%j%j%jb"));
    ASSERT_TRUE(matcher.Match(&f, (std::string(126, 'a') + "b").c_str(), "%j%j%j%j%j%jb"));
    EXPECT_STREQ(f.JobName, std::string(126, 'a').c_str());
}

// A text field takes no more than the job list holds of it (a page side 14
// bytes, a colour name 62, a job name 126), so that whatever a filter finds
// can be listed; the spare text, never listed, takes its 63. One byte more
// and the field does not match, and the file keeps its header's values.
TEST(JobNameMatcher, TextFieldsTakeWhatTheJobListHolds)
{
    struct SCase {
        char const* pattern;
        int length; // of the field's text
        bool matches;
    } const cases[] = {
        {"%s.tif", 14, true},   {"%s.tif", 15, false},   {"%14s.tif", 14, true},  {"%15s.tif", 14, false},
        {"%c.tif", 62, true},   {"%c.tif", 63, false},   {"%62c.tif", 62, true},  {"%63c.tif", 62, false},
        {"%j.tif", 126, true},  {"%j.tif", 127, false},  {"%126j.tif", 126, true}, {"%127j.tif", 126, false},
        {"%t.tif", 63, true},   {"%t.tif", 64, false},   {"%c%c.tif", 62, true},  {"%c%c.tif", 63, false},
        {"%-14s.tif", 14, true}, {"%-15s.tif", 14, false},
    };
    for (SCase const& c : cases) {
        std::string const text(size_t(c.length), 'x');
        std::string const name = text + ".tif";
        SJobNameFields f;
        ClearJobNameFields(&f);
        CJobNameMatcher matcher;
        ASSERT_EQ(matcher.Match(&f, name.c_str(), c.pattern), c.matches) << c.pattern << " on " << c.length;
        if (!c.matches)
            continue;
        char const* got = c.pattern[std::strlen(c.pattern) - 5] == 's'   ? f.PageSide
                          : c.pattern[std::strlen(c.pattern) - 5] == 'c' ? f.ColorName
                          : c.pattern[std::strlen(c.pattern) - 5] == 'j' ? f.JobName
                                                                         : f.SpareText;
        EXPECT_EQ(std::string(got), text) << c.pattern;
    }
    // A long spot ink in a file's name: 63 bytes are no colour of the
    // filter (the header's colours stay), 62 are.
    std::string const ink = "PANTONE Metallic Silver Overprint Varnish Gloss Finish 2024 v01";
    ASSERT_EQ(ink.size(), 63u);
    SJobNameFields f;
    ClearJobNameFields(&f);
    CJobNameMatcher matcher;
    EXPECT_FALSE(matcher.Match(&f, ("job_43(" + ink + ").tif").c_str(), "%j_%n(%c).tif"));
    ASSERT_TRUE(matcher.Match(&f, ("job_43(" + ink.substr(1) + ").tif").c_str(), "%j_%n(%c).tif"));
    EXPECT_EQ(std::string(f.ColorName), ink.substr(1));
    EXPECT_EQ(f.JobNumber, 43);
}

// A literal that reads a field as it grows can still see as many distinct
// texts as the name has pieces; the budget of attempts bounds that search,
// and the match then fails.
TEST(JobNameMatcher, ALiteralReadingAGrowingFieldGivesUpWithinTheBudget)
{
    std::string const a255(255, 'a');
    SJobNameFields f;
    std::memset(&f, 0x5A, sizeof f);
    SJobNameFields const before = f;
    CJobNameMatcher matcher;
    EXPECT_FALSE(matcher.Match(&f, a255.c_str(), "*%j=\"*a*a*a*b\"x"));
    EXPECT_EQ(matcher.AttemptsLeft(), 0);
    EXPECT_EQ(std::memcmp(&f, &before, sizeof f), 0);
}

// Remembering failed points must not change what a match finds: random
// patterns of the whole language on short names, searched with and without
// them, give the same result and the same fields.
TEST(JobNameMatcher, RememberedFailuresLeaveEveryResultAsThePlainSearchFindsIt)
{
    std::mt19937 random(20261214);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    char const* const letters = "aab1_";
    std::function<std::string(int)> pattern = [&](int depth) {
        std::string s;
        int const elements = 1 + pick(depth ? 3 : 7);
        for (int i = 0; i < elements; ++i) {
            switch (pick(12)) {
                case 0: case 1: case 2: s += letters[pick(5)]; break;
                case 3: s += '?'; break;
                case 4: s += '*'; break;
                case 5: s += depth < 2 ? "[" + pattern(depth + 1) + "]" : "a"; break;
                case 6: s += std::string("\\") + "*%[a"[pick(4)]; break;
                default: {
                    s += '%';
                    switch (pick(6)) {
                        case 0: s += std::to_string(pick(4)); break;
                        case 1: s += std::to_string(pick(3)) + "-"; break;
                        case 2: s += "-" + std::to_string(pick(4)); break;
                        case 3: s += std::to_string(pick(3)) + "-" + std::to_string(pick(5)); break;
                        default: break;
                    }
                    if (pick(4) == 0)
                        s += pick(2) ? "{a-b}" : "~{_}";
                    s += "cjstnpriCJ"[pick(10)];
                    if (depth < 2 && pick(4) == 0) {
                        std::string literal;
                        for (char ch : pattern(depth + 1)) {
                            if (ch == '"')
                                literal += '\\';
                            literal += ch;
                        }
                        s += "=\"" + literal + "\"";
                    }
                }
            }
        }
        return s;
    };
    int compared = 0, matched = 0;
    for (int i = 0; i < 40000; ++i) {
        std::string const p = pattern(0);
        std::string name;
        for (int k = pick(4) == 0 ? pick(30) : pick(12); k > 0; --k)
            name += letters[pick(5)];
        SJobNameFields plain, remembered;
        ClearJobNameFields(&plain);
        ClearJobNameFields(&remembered);
        CJobNameMatcher a;
        a.RememberFailures(false);
        bool const foundPlain = a.Match(&plain, name.c_str(), p.c_str());
        if (a.AttemptsLeft() == 0)
            continue;
        CJobNameMatcher b;
        bool const foundRemembered = b.Match(&remembered, name.c_str(), p.c_str());
        ASSERT_EQ(foundPlain, foundRemembered) << p << " on " << name;
        ASSERT_EQ(std::memcmp(&plain, &remembered, sizeof plain), 0) << p << " on " << name;
        ++compared;
        matched += foundPlain;
    }
    // The random patterns must exercise both outcomes.
    EXPECT_GT(compared, 30000);
    EXPECT_GT(matched, 2000);
}

TEST(JobNameMatcher, OverlongTextsAndPatternsDoNotMatch)
{
    CJobNameMatcher matcher;
    SJobNameFields f;
    std::string text(kJobNameMatchTextMax, 'x');
    EXPECT_TRUE(matcher.Match(&f, text.c_str(), "*"));
    text += 'x';
    EXPECT_FALSE(matcher.Match(&f, text.c_str(), "*"));
    std::string pattern(kJobNamePatternMax, '?');
    EXPECT_TRUE(matcher.Match(&f, std::string(kJobNamePatternMax, 'y').c_str(), pattern.c_str()));
    pattern += '?';
    EXPECT_FALSE(matcher.Match(&f, std::string(kJobNamePatternMax + 1, 'y').c_str(), pattern.c_str()));
}

// The settings database's hook gives the fields as texts with found flags.
TEST(JobNameMatcher, TheDatabaseHookReportsFieldsAsText)
{
    SJobNameMatch m;
    ASSERT_TRUE(MatchJobNamePattern("7_Job_3_Back_Cyan_1200.tif", "%n_%j_%p_%s_%c_%r.tif", &m));
    EXPECT_STREQ(m.text[kFieldJobNumber], "7");
    EXPECT_STREQ(m.text[kFieldJobName], "Job");
    EXPECT_STREQ(m.text[kFieldPageNumber], "3");
    EXPECT_STREQ(m.text[kFieldPageSide], "Back");
    EXPECT_STREQ(m.text[kFieldColor], "Cyan");
    EXPECT_STREQ(m.text[kFieldFurtherNumber], "1200");
    for (bool found : m.found)
        EXPECT_TRUE(found);

    SJobNameMatch partial;
    ASSERT_TRUE(MatchJobNamePattern("Job_12.tif", "%j_%i.tif", &partial));
    EXPECT_TRUE(partial.found[kFieldJobName]);
    EXPECT_FALSE(partial.found[kFieldJobNumber]);
    EXPECT_FALSE(partial.found[kFieldFurtherNumber]);
    EXPECT_STREQ(partial.text[kFieldJobNumber], "");

    EXPECT_FALSE(MatchJobNamePattern("Job.len", "%j.tif", &partial));
    EXPECT_TRUE(MatchJobNamePattern("Job.tif", "%j.tif", nullptr));
}

} // namespace
