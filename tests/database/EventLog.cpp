// The event log: walking by type mask, the event text with its date and
// time, the adders and the in-memory list.
#include "database/EventLog.h"
#include "database/DataBase.h"
#include "foundation/DateTime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Splits on '\r' without keeping it: "a\rb\r" gives {"a", "b"} and leaves start at 4, the size of
// the text. Text after the last '\r' is not returned, so without the check on start a missing
// final terminator would go unnoticed. An empty text gives no lines and passes.
std::vector<std::string> Lines(std::string const& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t cr; (cr = text.find('\r', start)) != std::string::npos; start = cr + 1)
        lines.push_back(text.substr(start, cr - start));
    EXPECT_EQ(start, text.size()) << "every line ends with a carriage return";
    return lines;
}

TEST(EventLog, NextEventLogWalksByTypeMask)
{
    CEventLogManager log;
    ASSERT_TRUE(log.AddEventLog(kEventUserAdded, "s", "a"));
    ASSERT_TRUE(log.AddEventLog(kEventLogonSucceeded, "s", "b"));
    ASSERT_TRUE(log.AddEventLog(kEventLogonAttempt, "s", "c"));
    CEventLog* found = nullptr;
    // 24 has the bits 8 and 16 set. The user-added event at 0 shares no bit with it, so the walk
    // that starts after -1 goes past it and stops at index 1.
    EXPECT_EQ(log.NextEventLog(-1, 24, &found), 1);
    EXPECT_STREQ(found->GetDetails(), "b");
    // The first argument is the index to continue after, so handing back the last result resumes
    // the walk without finding the same event twice.
    EXPECT_EQ(log.NextEventLog(1, 24, &found), 2);
    EXPECT_STREQ(found->GetDetails(), "c");
    EXPECT_EQ(log.NextEventLog(2, 24, &found), -1);
    EXPECT_STREQ(found->GetDetails(), "c") << "untouched when none is found";
    std::vector<int> all;
    // A mask of -1 has every bit set, so each of the three events matches and the loop ends on the
    // negative result.
    for (int i = log.NextEventLog(-1, -1, &found); i >= 0; i = log.NextEventLog(i, -1, &found))
        all.push_back(i);
    EXPECT_EQ(all, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(log.NextEventLog(-1, kEventOutputJob, &found), -1);
}

TEST(EventLog, TypeNames)
{
    struct Case {
        int type;
        char const* name;
    };
    // The argument is one type, not a mask. 3 has two bits set and is no type of its own, and -1,
    // which NextEventLog takes as all types, has no name either. 0 shares its name with 1.
    Case const cases[] = {
        {0, "Added User"},
        {1, "Added User"},
        {3, "*Invalid*"},
        {16, "Logon Succeeded"},
        {256, "Output Job"},
        {512, "Added Site"},
        {2048, "Deleted Site"},
        {4096, "Job Recovery"},
        {8192, "*Invalid*"},
        {-1, "*Invalid*"},
    };
    for (Case const& c : cases)
        EXPECT_STREQ(EventTypeName(c.type), c.name) << c.type;
}

TEST(EventLog, TextCarriesTheEventsDateAndTime)
{
    // A zone with zero offset is set before any time is converted. Under another zone the hour,
    // and even the day, could differ from the 14:30 on 5 March looked for below.
    setenv("TZ", "UTC0", 1);
    CEventLog event;
    event.SetEventID(0);
    event.SetEventType(kEventLogonSucceeded);
    event.SetOperatorName("anna");
    event.SetSiteName("Press room");
    event.SetDetails("Logon attempt successful");
    unsigned long long const when = DateToUTCSeconds(2026, 3, 5, 14, 30);
    event.SetDateTime(when);
    char text[kEventTextSize];
    std::vector<std::string> lines = Lines(event.FormatEventText(text));
    // Asserted rather than expected, because the checks below index lines[0] to lines[6].
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "Event ID: 0");
    EXPECT_EQ(lines[1], "Event Type: Logon Succeeded");
    // The date and time are those of the user's locale, shown apart.
    char both[256];
    FormatDateTime(both, when, 0, true);
    std::string const expected = both;
    // "Date: " and "Time: " are both six characters long, so substr(6) leaves the bare value. The
    // rfind calls with position 0 can match only at the start and so confirm the labels.
    std::string const date = lines[2].substr(6);
    std::string const time = lines[3].substr(6);
    EXPECT_EQ(lines[2].rfind("Date: ", 0), 0u);
    EXPECT_EQ(lines[3].rfind("Time: ", 0), 0u);
    EXPECT_EQ(time + ", " + date, expected);
    // Only the digits are looked for, since their order and the separators depend on the locale.
    EXPECT_NE(time.find("14"), std::string::npos);
    EXPECT_NE(time.find("30"), std::string::npos);
    EXPECT_NE(date.find("05"), std::string::npos);
    EXPECT_EQ(lines[4], "Operator: anna");
    EXPECT_EQ(lines[5], "Site: Press room");
    EXPECT_EQ(lines[6], "Details: Logon attempt successful");
    // TZ belongs to the whole process, so it is removed for the tests that run after this one.
    unsetenv("TZ");
}

TEST(EventLog, LongestEventFitsItsTextAndFieldsAreCutOnCharacters)
{
    CEventLog event;
    std::string wide;
    while (wide.size() < 3000)
        wide += "\xE2\x82\xAC"; // three bytes each
    event.SetOperatorName(wide.c_str());
    event.SetSiteName(wide.c_str());
    event.SetDetails(wide.c_str());
    // 126 bytes are 42 whole characters of three bytes, and 2046 are 682. A cut inside a character
    // would leave a length that three does not divide.
    EXPECT_EQ(std::string(event.GetOperatorName()).size(), 126u);
    EXPECT_EQ(std::string(event.GetDetails()).size(), 2046u);
    event.SetEventType(3);
    // The lowest 32-bit int has the longest ID text, eleven characters with its sign. It is
    // written as a difference because 2147483648 itself does not fit an int.
    event.SetEventID(-2147483647 - 1);
    char text[kEventTextSize];
    std::string const shown = event.FormatEventText(text);
    EXPECT_EQ(Lines(shown).size(), 7u) << "nothing cut off the end";
    EXPECT_NE(shown.find("Event Type: *Invalid*\r"), std::string::npos);
    char small[40];
    // A buffer of 40 bytes holds 39 characters and the terminator; the rest of the text is
    // dropped.
    EXPECT_EQ(std::string(event.FormatEventText(small, sizeof small)).size(), 39u);
}

TEST(EventLog, AddersStampOperatorTimeAndDetails)
{
    CEventLogManager log;
    log.SetOperatorName("olaf");
    // All-zero arguments give the current time here. The two readings enclose the four adds, and
    // the bounds below include equality because the clock may not move on between them.
    unsigned long long const before = DateToUTCSeconds(0, 0, 0, 0, 0);
    ASSERT_TRUE(log.AddLogonAttemptEvent("Night", "mia"));
    ASSERT_TRUE(log.AddUserEditedEvent("Night", "ben"));
    ASSERT_TRUE(log.AddSiteDeletedEvent("Day"));
    ASSERT_TRUE(log.AddOutputJobEvent("Night", "Job 12 to plate"));
    unsigned long long const after = DateToUTCSeconds(0, 0, 0, 0, 0);
    ASSERT_EQ(log.NumberEventLogs(), 4);

    struct Expect {
        int type;
        char const* site;
        char const* details;
    };
    // The operator comes from the manager, while the user named in a call goes into the details.
    // AddSiteDeletedEvent uses its one argument for both site and details, and AddOutputJobEvent
    // takes the details word for word.
    Expect const expect[] = {
        {kEventLogonAttempt, "Night", "User - mia - attempted logon"},
        {kEventUserEdited, "Night", "Edited user - ben"},
        {kEventSiteDeleted, "Day", "Deleted site - Day"},
        {kEventOutputJob, "Night", "Job 12 to plate"},
    };
    for (int i = 0; i < 4; ++i) {
        CEventLog* e = log.GetEventLog(i);
        EXPECT_EQ(e->GetEventID(), i);
        EXPECT_EQ(e->GetEventType(), expect[i].type);
        EXPECT_STREQ(e->GetOperatorName(), "olaf");
        EXPECT_STREQ(e->GetSiteName(), expect[i].site);
        EXPECT_STREQ(e->GetDetails(), expect[i].details);
        EXPECT_GE(e->GetDateTime(), before);
        EXPECT_LE(e->GetDateTime(), after);
    }
}

TEST(EventLog, InsertionAndInitKeepTheListInMemoryOnly)
{
    CDataBase db;
    CEventLogManager log;
    ASSERT_TRUE(log.AddLogonFailedEvent("a"));
    ASSERT_TRUE(log.AddLogonFailedEvent("b"));
    CEventLog middle;
    middle.SetSiteName("m");
    // With two events in the list the valid places are 0 to 2, where 2 would append.
    EXPECT_FALSE(log.InsertEventLog(3, middle));
    EXPECT_FALSE(log.InsertEventLog(-1, middle));
    ASSERT_TRUE(log.InsertEventLog(1, middle));
    EXPECT_STREQ(log.GetEventLog(1)->GetSiteName(), "m");
    EXPECT_EQ(log.GetEventLog(2)->GetEventID(), 1) << "IDs are positions when added";
    EXPECT_EQ(log.GetEventLog(3), nullptr);

    // Init returns false here and also empties the list, so the three events above are gone
    // afterwards.
    EXPECT_FALSE(log.Init(&db));
    EXPECT_EQ(log.NumberEventLogs(), 0);
}

} // namespace
