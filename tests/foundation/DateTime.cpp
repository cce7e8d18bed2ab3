/*
 * Tests the conversion of local dates to UTC seconds counted from 1904, date texts and stamps,
 * running commands without a shell, and the decoding of UTF-8 and escaped job names. The date
 * tests share a fixture that changes the process-wide TZ variable and puts it back afterwards, so
 * a test has to pick its zone with Zone before it converts anything. The command and text tests do
 * not use the fixture.
 */
#include "foundation/DateTime.h"
#include "platform/Locale.h"
#include "support/FilesTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// Sets TZ (a POSIX rule, so no zone database is needed) for one test.
class TimeZone : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The value is copied into a string because later setenv calls may invalidate the pointer
        // from getenv. mHadTZ keeps an unset TZ apart from an empty one, so that TearDown can
        // restore either.
        const char* tz = std::getenv("TZ");
        mHadTZ = tz != nullptr;
        if (tz)
            mOldTZ = tz;
        // Formats from the C locale keep the expected texts independent of the settings of the
        // machine that runs the tests.
        SPlatformLocale c;
        PlatformReadLocale("C", &c);
        PrepareLocalDateFormats(&c);
    }
    void TearDown() override
    {
        if (mHadTZ)
            setenv("TZ", mOldTZ.c_str(), 1);
        else
            unsetenv("TZ");
        // The C library keeps the zone it has parsed, so a changed variable takes full effect only
        // after tzset.
        tzset();
        PrepareLocalDateFormats(nullptr);
    }
    static void Zone(const char* tz)
    {
        setenv("TZ", tz, 1);
        tzset();
    }
    bool mHadTZ = false;
    std::string mOldTZ;
};

// Five hours behind UTC, with daylight time from the second Sunday in March to the first Sunday in
// November.
constexpr const char* kNewYork = "EST5EDT,M3.2.0,M11.1.0";

TEST_F(TimeZone, LocalDatesBecomeUTCSecondsSince1904)
{
    // POSIX offsets count westward, so EST5 lies behind UTC and IST-5:30 ahead of it. Midnight in
    // a New York winter is 05:00 UTC, which adds 5 * 3600 = 18000 seconds; midnight in India is
    // 18:30 UTC the day before, which takes off 330 * 60 = 19800.
    struct Case {
        const char* tz;
        int year, month, day, hour, minute;
        unsigned long long seconds;
    } cases[] = {
        {"UTC0", 2000, 1, 1, 0, 0, 3029529600ULL},
        {"UTC0", 1904, 1, 1, 0, 0, 0ULL},
        {"UTC0", 2040, 3, 1, 0, 0, 4297017600ULL},     // past 2^32 (2040-02-06 06:28:16)
        {"UTC0", 2041, 1, 2, 12, 30, 4323587400ULL},
        {kNewYork, 2000, 1, 1, 0, 0, 3029529600ULL + 5 * 3600},   // winter: UTC-5
        {kNewYork, 2000, 7, 1, 0, 0, 3045254400ULL + 4 * 3600},   // summer: UTC-4
        {"IST-5:30", 2000, 1, 1, 0, 0, 3029529600ULL - 330 * 60},
    };
    for (const Case& c : cases) {
        Zone(c.tz);
        EXPECT_EQ(DateToUTCSeconds(c.year, c.month, c.day, c.hour, c.minute), c.seconds)
            << c.tz << " " << c.year << "-" << c.month << "-" << c.day;
    }
    Zone("UTC0");
    // An all-zero date asks for the current time. 2082844800 is the number of seconds from 1904 to
    // 1970, where std::time starts. Two seconds of slack cover clock ticks between the two
    // readings.
    unsigned long long now = static_cast<unsigned long long>(std::time(nullptr)) + 2082844800ULL;
    unsigned long long got = DateToUTCSeconds(0, 0, 0, 0, 0);
    EXPECT_GE(got, now);
    EXPECT_LE(got, now + 2);
}

TEST_F(TimeZone, DateTimeTextsShowLocalTime)
{
    char out[256];
    const unsigned long long march2026 = 3855564420ULL; // 2026-03-05 14:07 UTC
    Zone("UTC0");
    FormatDateTime(out, march2026, 0, true);
    EXPECT_STREQ(out, "14:07, 03/05/26");
    // 5 March 2026 comes before the second Sunday, 8 March, so winter time still holds and 14:07
    // UTC becomes 09:07.
    Zone(kNewYork);
    FormatDateTime(out, march2026, 0, true);
    EXPECT_STREQ(out, "09:07, 03/05/26");
    FormatDateTime(out, march2026, 0, false);
    EXPECT_STREQ(out, "09:07, Thursday, March 5, 2026");
    Zone("UTC0");
    FormatDateTime(out, 4323587400ULL, 0, true);
    EXPECT_STREQ(out, "12:30, 01/02/41") << "dates after 2040 do not wrap";
}

TEST_F(TimeZone, OffsetsFromGMT)
{
    struct Case {
        const char* tz;
        int minutes;
    } cases[] = {{"EST5", -300}, {"IST-5:30", 330}, {"UTC0", 0}, {"NPT-5:45", 345}};
    for (const Case& c : cases) {
        Zone(c.tz);
        EXPECT_EQ(GetGMTOffsetMinutes(), c.minutes) << c.tz;
    }
}

TEST_F(TimeZone, DateAndTimeStamps)
{
    Zone("UTC0");
    // Eight date digits and six time digits, each with a terminator. The time is checked for its
    // form only, since the clock moves on between calls.
    char date[9], time[7];
    std::time_t before = std::time(nullptr);
    FormatDateStamp(date);
    FormatTimeStamp(time);
    std::tm tm;
    gmtime_r(&before, &tm);
    char expected[16];
    std::strftime(expected, sizeof expected, "%Y%m%d", &tm);
    EXPECT_STREQ(date, expected);
    EXPECT_EQ(std::strlen(time), 6u);
    EXPECT_EQ(std::strspn(time, "0123456789"), 6u);
}

TEST(ShellCommand, RunsWithoutAShellInItsFolder)
{
    qvtest::CScratchFolder folder;
    char before[4096];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    // Quotes group words as in a shell, but nothing else is interpreted, so touch receives three
    // names and creates three files.
    EXPECT_TRUE(RunShellCommand("touch 'job ticket.txt' '$(id)' x;y", folder.Posix().c_str()));
    EXPECT_TRUE(fs::exists(folder.Posix("job ticket.txt")));
    EXPECT_TRUE(fs::exists(folder.Posix("$(id)"))) << "no expansion";
    EXPECT_TRUE(fs::exists(folder.Posix("x;y"))) << "no command separator";
    char after[4096];
    ASSERT_NE(getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(before, after) << "our working directory stays";

    EXPECT_TRUE(RunShellCommand("sh -c 'exit 3'", nullptr)) << "other exit statuses count as run";
    // Shells report 127 for a command they cannot find, so this status counts as not run, unlike
    // the 3 above.
    EXPECT_FALSE(RunShellCommand("sh -c 'exit 127'", nullptr));
    EXPECT_FALSE(RunShellCommand("qv-no-such-program", nullptr));
    EXPECT_FALSE(RunShellCommand("true", folder.Posix("missing").c_str()));
    EXPECT_FALSE(RunShellCommand("", nullptr));
    EXPECT_FALSE(RunShellCommand("echo 'unbalanced", nullptr));
    const char* argv[] = {"touch", "from vector", nullptr};
    EXPECT_TRUE(RunShellCommand(argv, folder.Posix().c_str()));
    EXPECT_TRUE(fs::exists(folder.Posix("from vector")));
}

TEST(TextEncodings, UTF8IsTheHostScript)
{
    char out[256];
    ASSERT_TRUE(UTF8ToScript("Caf\xc3\xa9 Cr\xc3\xa8me", out, 0));
    EXPECT_STREQ(out, "Caf\xc3\xa9 Cr\xc3\xa8me");
    EXPECT_FALSE(UTF8ToScript("bad \xff", out, 0));
    EXPECT_FALSE(UTF8ToScript("\xed\xa0\x80", out, 0)) << "a surrogate is no character";
    // 254 + 2 bytes would fill all 256 and leave no room for the terminator, so the two-byte
    // character is dropped whole.
    std::string longText = std::string(254, 'a') + "\xc3\xa9";
    ASSERT_TRUE(UTF8ToScript(longText.c_str(), out, 0));
    EXPECT_EQ(std::strlen(out), 254u) << "cut before the character that does not fit";
}

TEST(TextEncodings, EscapedJobNames)
{
    char out[256];
    // U+00E9 is 0*4096 + 3*64 + 41: digits "-", "2", "d".
    ASSERT_TRUE(EscapedTextToScript("Caf\x7f-2d", out, 0));
    EXPECT_STREQ(out, "Caf\xc3\xa9");
    // U+20AC (euro) is 2*4096 + 2*64 + 44: digits "1", "1", "g".
    ASSERT_TRUE(EscapedTextToScript("\x7f" "11g 5", out, 0));
    EXPECT_STREQ(out, "\xe2\x82\xac 5");
    EXPECT_FALSE(EscapedTextToScript("\x7f-2", out, 0)) << "an escape cut short";
    // The literal is split because a hex escape takes in every hex digit after it, and C is one. C
    // counts 13 and V counts 32, giving 13*4096 + 32*64 = 55296, which is U+D800.
    EXPECT_FALSE(EscapedTextToScript("\x7f" "CV-", out, 0)) << "an unpaired surrogate (U+D800)";
}

} // namespace
