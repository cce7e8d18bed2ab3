// Job-name patterns: the fields a filter string takes out of a file name,
// the limits that make a pattern match nothing, and the bound on the work.
#include "inputs/JobNameMatcher.h"

#include "database/Filters.h"

#include <gtest/gtest.h>

#include <cstring>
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

// Backtracking without a bound would take hours on these; the matcher stops
// after its budget of attempts, and the match fails.
TEST(JobNameMatcher, PathologicalPatternsGiveUpWithinTheBudget)
{
    std::string const name(255, 'a');
    char const* patterns[] = {
        "*a*a*a*a*b",
        "%j%j%j%j%j%jb",
        "%c=\"*a*a*a*b\"",
    };
    for (char const* pattern : patterns) {
        SJobNameFields f;
        ClearJobNameFields(&f);
        CJobNameMatcher matcher;
        EXPECT_FALSE(matcher.Match(&f, name.c_str(), pattern)) << pattern;
        EXPECT_EQ(matcher.AttemptsLeft(), 0) << pattern;
    }
    // The same pattern on a name it matches is quick and does not run out.
    CJobNameMatcher matcher;
    SJobNameFields f;
    EXPECT_TRUE(matcher.Match(&f, (name + "b").c_str(), "*a*a*a*a*b"));
    EXPECT_GT(matcher.AttemptsLeft(), kJobNameMatchAttempts - 10000);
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
