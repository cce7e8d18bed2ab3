// Options: the stored layout, every older layout converted, the options file
// fallback, the fresh start at every login, and ValidateOptions.
#include "database/DataBase.h"
#include "database/Options.h"
#include "foundation/Dialogs.h"
#include "foundation/Paths.h"
#include "foundation/Translate.h"
#include "platform/RecordingDialogs.h"
#include "support/DatabaseFakes.h"
#include "support/TempResources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Gives each test its own user number, and with it a user space in which nothing has been stored
// yet, plus a folder that exists on disk for workspace paths. The options file and the old system
// record lie outside the user space, so every test shares them, and TearDown takes both away
// again.
class OptionsTest : public testing::Test {
protected:
    void SetUp() override
    {
        static int n = 0;
        // The counter is static, so it runs on from test to test: the first test is user 4000, the
        // next 4001. A record saved by one test is therefore not found by a later one in the same
        // run. The numbers 4998 and 4999 are used directly further down and must stay out of this
        // range.
        user = 4000 + n++;
        db.SetUserSpace(user);
        // A folder that exists, for stored workspace paths.
        folder = std::string(GetApplicationFolder(0)) + "Jobs" + std::to_string(user) + ":";
        // The folder has to be there before a record naming it is loaded or validated. A path
        // without a folder is replaced by the default on loading and refused by ValidateOptions.
        fs::create_directories(PosixOf(folder.c_str()));
        ini = PosixOf(GetApplicationFolder(0)) + "Conqv.ini";
    }
    void TearDown() override
    {
        // Left behind, this file would feed the next test's Init, since that test's user has no
        // record yet. Removing a file that was never written is not an error here.
        fs::remove(ini);
        db.DeleteSysFile(kOldOptionsFile);
    }
    void WriteIni(std::string const& text)
    {
        // Opening truncates, so each call replaces the earlier text. Binary mode keeps every
        // newline a single byte, and the stream closes on return, before any Init reads the file.
        std::ofstream out(ini, std::ios::binary);
        out << text;
    }

    CDataBase db;
    int user = 0;
    std::string folder, ini;
};

// Copies the text with its terminating zero and leaves the bytes after it alone. Nothing checks
// the length, so offset plus text plus one must fit into the record.
void PutText(uint8_t* rec, int offset, std::string const& text) { std::memcpy(rec + offset, text.c_str(), text.size() + 1); }

// Works on a manager that never saw Init, so the values checked first are those of construction
// alone. The second half changes a few of them and looks for each at its byte offset.
TEST_F(OptionsTest, DefaultsAndStoredLayout)
{
    COptionsManager o;
    EXPECT_EQ(std::string(o.WorkSpace()), std::string(GetApplicationFolder(0)) + "WorkSpace:");
    // The default path must also name a folder on disk, although nothing has been loaded or saved
    // yet.
    EXPECT_TRUE(fs::is_directory(PosixOf(o.WorkSpace())));
    EXPECT_EQ(o.WorkDiskSpace(), 10000);
    EXPECT_EQ(o.ClDnUnits(), 5);
    EXPECT_EQ(o.RefreshInterval(), 60);
    EXPECT_EQ(o.DownSampleMode(), 3);
    EXPECT_TRUE(o.DisableJobNotes());
    EXPECT_TRUE(o.ExtendedViews());
    EXPECT_TRUE(o.DownSampleOnIdle());

    o.SetHideBackupJobs(true);
    o.SetAlertOldJobs(true);
    o.SetCustomFactor(4);
    o.SetMonitorProfile("Display");
    o.SetColorMethod(static_cast<CM_Type>(6));
    uint8_t rec[kOptionsRecordSize];
    // The fill is neither 0 nor 1, so a byte that ToRecord leaves unwritten shows up in the checks
    // below.
    std::memset(rec, 0xCC, sizeof rec);
    o.ToRecord(rec);
    EXPECT_EQ(GetLE32At(rec, 0), 0);
    EXPECT_EQ(GetLE32At(rec, 4), 0); // pointer slots are stored as 0
    EXPECT_EQ(GetLE32At(rec, 428), 0);
    // The low half of the tag is the layout version, here 5. The older layouts further down carry
    // 4, 3 and 1 there with the same high half.
    EXPECT_EQ(GetLE32At(rec, 8), 0x4F4D0005);
    EXPECT_STREQ(reinterpret_cast<char*>(rec + 24), o.WorkSpace());
    EXPECT_EQ(GetLE32At(rec, 284), 10000);
    EXPECT_EQ(GetLE32At(rec, 300), 5);
    EXPECT_EQ(rec[315], 1);
    // Nothing above set this flag: it is disableJobNotes, whose default is true. Its neighbours at
    // 315 and 317 are the two flags switched on above.
    EXPECT_EQ(rec[316], 1);
    EXPECT_EQ(rec[317], 1);
    // No field lies at 318, between the last flag at 317 and the alert interval at 320. It must
    // still be written as 0 and not keep the 0xCC of the buffer.
    EXPECT_EQ(rec[318], 0);
    EXPECT_EQ(GetLE32At(rec, 344), 4);
    EXPECT_STREQ(reinterpret_cast<char*>(rec + 350), "Display");
    EXPECT_EQ(GetLE32At(rec, 420), 6);

    // The limit is 62 characters. A name of 63 is refused as a whole, not cut, and the old name
    // stays in place.
    EXPECT_FALSE(o.SetMonitorProfile(std::string(63, 'm').c_str()));
    EXPECT_STREQ(o.MonitorProfile(), "Display");
    EXPECT_TRUE(o.SetMonitorProfile(std::string(62, 'm').c_str()));
    EXPECT_EQ(std::strlen(o.MonitorProfile()), 62u);
}

// Every field of the version-5 record at its offset, written out plainly here.
// The 32-bit fields carry values that differ from each other, so a field at
// another offset or two swapped fields show; the flag bytes are set one at a
// time, each in a pass of its own, so each must land at its own offset.
TEST(OptionsLayout, VersionFiveIsByteExactInEveryField)
{
    // A pointer to member ties each offset to its field, so one loop can fill the fields and the
    // expected bytes, and another can compare them after reading back.
    struct SWord {
        int offset;
        int32_t SOptionsFields::*field;
    } const words[] = {
        {12, &SOptionsFields::totalMemory},
        {16, &SOptionsFields::usedMemory},
        {20, &SOptionsFields::freeMemory},
        {280, &SOptionsFields::freeDiskSpace},
        {284, &SOptionsFields::workDiskSpace},
        {288, &SOptionsFields::pageUnits},
        {292, &SOptionsFields::dotsUnits},
        {296, &SOptionsFields::lineUnits},
        {300, &SOptionsFields::clDnUnits},
        {308, &SOptionsFields::refreshInterval},
        {320, &SOptionsFields::alertInterval},
        {324, &SOptionsFields::defaultView},
        {332, &SOptionsFields::customFit},
        {336, &SOptionsFields::downSampleMode},
        {344, &SOptionsFields::customFactor},
        {416, &SOptionsFields::renderIntent},
        {420, &SOptionsFields::colorMethod},
        {424, &SOptionsFields::standardObserver},
    };
    struct SFlag {
        int offset;
        bool SOptionsFields::*field;
    } const flags[] = {
        {304, &SOptionsFields::automaticRefresh},
        {312, &SOptionsFields::autoRefreshEnabled},
        {313, &SOptionsFields::alertNewJobs},
        {314, &SOptionsFields::hideOutputJobs},
        {315, &SOptionsFields::hideBackupJobs},
        {316, &SOptionsFields::disableJobNotes},
        {317, &SOptionsFields::alertOldJobs},
        {328, &SOptionsFields::extendedViews},
        {348, &SOptionsFields::downSampleOnIdle},
        {349, &SOptionsFields::downSampleIdleAsView},
    };
    // Texts that run close to the ends of their fields (24 + 256, 350 + 64).
    std::string workSpace = "Media:Spool:";
    // Pads the path to 250 characters, and the closing colon makes it 251. At offset 24 the text
    // then ends at byte 274, inside a field that runs to 279. The folder is never created, so
    // converting a record must not depend on its existence.
    while (workSpace.size() < 250)
        workSpace += static_cast<char>('a' + workSpace.size() % 26);
    workSpace += ":";
    std::string const profile = "Monitor profile with a name of sixty-one characters, D65 2.2";

    int const nFlags = static_cast<int>(std::size(flags));
    // Pass -1 has every flag clear, and passes 0 to 9 set one flag each. With several flags set at
    // once, two swapped ones could not be told apart.
    for (int pass = -1; pass < nFlags; ++pass) {
        SOptionsFields f;
        // The expected record starts as zeros, so gaps between fields, pointer slots and the space
        // behind the texts are all required to be 0.
        std::vector<uint8_t> expect(kOptionsRecordSize, 0);
        PutLE32At(expect.data(), 8, 0x4F4D0005);
        f.tag = 0x4F4D0005;
        for (size_t k = 0; k < std::size(words); ++k) {
            // The value grows with the offset and the index, so no two words are equal. Offset 12
            // with index 0 gives 0x5A000C0C, and offset 424 with index 17 gives 0x5A01A9B9. Such
            // values are far outside the accepted units and modes, yet must come back unchanged:
            // FieldsFromRecord converts only, and range checks belong to loading.
            int32_t value = 0x5A000000 + words[k].offset * 0x101 + static_cast<int32_t>(k);
            f.*words[k].field = value;
            PutLE32At(expect.data(), words[k].offset, value);
        }
        for (int k = 0; k < nFlags; ++k)
            f.*flags[k].field = k == pass;
        // Pass -1 has no entry in the table, so indexing with it must be avoided.
        if (pass >= 0)
            expect[static_cast<size_t>(flags[pass].offset)] = 1;
        std::memcpy(f.workSpace, workSpace.c_str(), workSpace.size() + 1);
        // The terminator need not be copied, because the expected bytes are already zero.
        std::memcpy(expect.data() + 24, workSpace.c_str(), workSpace.size());
        std::memcpy(f.monitorProfile, profile.c_str(), profile.size() + 1);
        std::memcpy(expect.data() + 350, profile.c_str(), profile.size());
        std::string const what = pass < 0 ? "no flag set" : "flag at " + std::to_string(flags[pass].offset);

        uint8_t rec[kOptionsRecordSize];
        std::memset(rec, 0xCC, sizeof rec);
        COptionsManager::FieldsToRecord(f, rec);
        // An assertion per byte stops at the first wrong one and names its offset, which points
        // straight at the misplaced field.
        for (int at = 0; at < kOptionsRecordSize; ++at)
            ASSERT_EQ(rec[at], expect[static_cast<size_t>(at)]) << "byte " << at << ", " << what;

        uint8_t stored[kOptionsRecordSize];
        // The reader is given the bytes built by hand and not the writer's output, so each
        // direction is held to the layout by itself.
        std::memcpy(stored, expect.data(), sizeof stored);
        SOptionsFields back;
        ASSERT_TRUE(COptionsManager::FieldsFromRecord(stored, &back)) << what;
        for (SWord const& w : words)
            EXPECT_EQ(back.*w.field, f.*w.field) << "word at " << w.offset << ", " << what;
        for (SFlag const& flag : flags)
            EXPECT_EQ(back.*flag.field, f.*flag.field) << "flag at " << flag.offset << ", " << what;
        EXPECT_EQ(std::string(back.workSpace), workSpace) << what;
        EXPECT_EQ(std::string(back.monitorProfile), profile) << what;
    }
}

// First saves through one manager and loads through another, then plants single values in a stored
// record to see which ones loading accepts.
TEST_F(OptionsTest, VersionFiveRoundTripAndFieldTests)
{
    COptionsManager o;
    o.Init(&db, nullptr);
    o.SetWorkSpace(folder.c_str());
    o.SetPageUnits(UM_Points);
    o.SetAlertNewJobs(true);
    o.SetAutoRefreshEnabled(true);
    ASSERT_TRUE(o.Save());
    // A second manager is needed, because the first one would show the values from its own memory
    // even if nothing had reached the record.
    COptionsManager back;
    back.Init(&db, nullptr);
    EXPECT_EQ(std::string(back.WorkSpace()), folder);
    EXPECT_EQ(back.PageUnits(), UM_Points);
    EXPECT_TRUE(back.AlertNewJobs());
    EXPECT_FALSE(back.AutoRefreshEnabled()); // a run-time switch, never restored

    // Each row alters one 32-bit word of a valid record. An accepted value comes back as stored,
    // and a refused one comes back as that field's default: page units 4 stays 4, but 5 becomes 0.
    // The lambdas capture nothing, which lets them convert to plain function pointers.
    struct SCase {
        char const* what;
        int offset;
        int32_t value;
        int (*get)(COptionsManager const&);
        int expect;
    } cases[] = {
        {"page units 4", 288, 4, [](COptionsManager const& m) { return int(m.PageUnits()); }, 4},
        {"page units 5", 288, 5, [](COptionsManager const& m) { return int(m.PageUnits()); }, 0},
        {"resolution units 2", 292, 2, [](COptionsManager const& m) { return int(m.DotsUnits()); }, 0},
        {"resolution units 3", 292, 3, [](COptionsManager const& m) { return int(m.DotsUnits()); }, 3},
        {"frequency units 1", 296, 1, [](COptionsManager const& m) { return int(m.LineUnits()); }, 1},
        {"read-out units 6", 300, 6, [](COptionsManager const& m) { return int(m.ClDnUnits()); }, 6},
        {"read-out units 4", 300, 4, [](COptionsManager const& m) { return int(m.ClDnUnits()); }, 5},
        {"reserve 0", 284, 0, [](COptionsManager const& m) { return m.WorkDiskSpace(); }, 10000},
        {"refresh -1", 308, -1, [](COptionsManager const& m) { return m.RefreshInterval(); }, 60},
        {"alert interval 0", 320, 0, [](COptionsManager const& m) { return m.AlertInterval(); }, 0},
        {"default view 0", 324, 0, [](COptionsManager const& m) { return int(m.DefaultView()); }, 1},
        {"default view 3", 324, 3, [](COptionsManager const& m) { return int(m.DefaultView()); }, 3},
        {"down-sampling 5", 336, 5, [](COptionsManager const& m) { return int(m.DownSampleMode()); }, 3},
        {"down-sampling 6", 336, 6, [](COptionsManager const& m) { return int(m.DownSampleMode()); }, 6},
        {"intent 2", 416, 2, [](COptionsManager const& m) { return int(m.RenderIntent()); }, 0},
        {"colour method 6", 420, 6, [](COptionsManager const& m) { return int(m.ColorMethod()); }, 6},
        {"colour method 7", 420, 7, [](COptionsManager const& m) { return int(m.ColorMethod()); }, 0},
        {"observer 1", 424, 1, [](COptionsManager const& m) { return int(m.StandardObserver()); }, 1},
        {"custom fit -2", 332, -2, [](COptionsManager const& m) { return m.CustomFit(); }, 0},
    };
    for (auto const& c : cases) {
        COptionsManager fresh;
        uint8_t rec[kOptionsRecordSize];
        // Starts from the defaults so that the one altered word is the only thing loading can
        // object to. For "read-out units 4", the 4 goes in at offset 300 and the default 5 comes
        // out.
        fresh.ToRecord(rec);
        PutLE32At(rec, c.offset, c.value);
        // Replaces the record of the previous case, as the user is the same throughout.
        ASSERT_TRUE(db.WriteOptions(rec));
        COptionsManager loaded;
        loaded.Init(&db, nullptr);
        EXPECT_EQ(c.get(loaded), c.expect) << c.what;
    }
}

TEST_F(OptionsTest, AMissingWorkspaceFolderKeepsTheDefaultPath)
{
    COptionsManager fresh;
    uint8_t rec[kOptionsRecordSize];
    fresh.ToRecord(rec);
    // No folder of this name is made, so the path in the record leads nowhere.
    PutText(rec, 24, std::string(GetApplicationFolder(0)) + "Gone:");
    // The odd reserve shows that only the path is dropped: the rest of the same record must still
    // be taken.
    PutLE32At(rec, 284, 1234);
    ASSERT_TRUE(db.WriteOptions(rec));
    COptionsManager o;
    o.Init(&db, nullptr);
    EXPECT_EQ(std::string(o.WorkSpace()), std::string(GetApplicationFolder(0)) + "WorkSpace:");
    EXPECT_EQ(o.WorkDiskSpace(), 1234);
}

// Version 4 has the same size as version 5, so only the tag tells them apart. The flags from 315
// on mean something else: version 5 put hideBackupJobs at 315 and moved disableJobNotes to 316 and
// alertOldJobs to 317.
TEST_F(OptionsTest, VersionFourIsConverted)
{
    uint8_t rec[kOptionsRecordSize] = {};
    PutLE32At(rec, 8, 0x4F4D0004);
    PutText(rec, 24, folder);
    PutLE32At(rec, 284, 500);
    PutLE32At(rec, 288, 3);
    PutLE32At(rec, 300, 6);
    rec[304] = 1;
    PutLE32At(rec, 308, 90);
    // Set on purpose, although the loaded manager must report it off: the run-time switch is
    // dropped from older layouts too.
    rec[312] = 1; // auto-refresh switch
    rec[313] = 1; // alert new jobs
    rec[314] = 1; // hide output jobs
    // This 0 is what exposes a plain copy. Read as version 5, byte 316 would switch
    // disableJobNotes on, whereas the conversion must take it from here and leave it off.
    rec[315] = 0; // disable job notes
    rec[316] = 1; // alert old jobs
    rec[317] = 1; // unused in version 4
    PutLE32At(rec, 320, 15);
    PutLE32At(rec, 324, 2);
    PutLE32At(rec, 336, 6);
    PutText(rec, 350, "Monitor");
    PutLE32At(rec, 424, 1);
    ASSERT_TRUE(db.WriteOptions(rec));
    COptionsManager o;
    o.Init(&db, nullptr);
    EXPECT_EQ(std::string(o.WorkSpace()), folder);
    EXPECT_EQ(o.WorkDiskSpace(), 500);
    EXPECT_EQ(o.PageUnits(), 3);
    EXPECT_EQ(o.ClDnUnits(), 6);
    EXPECT_TRUE(o.AutomaticRefresh());
    EXPECT_EQ(o.RefreshInterval(), 90);
    EXPECT_FALSE(o.AutoRefreshEnabled());
    EXPECT_TRUE(o.AlertNewJobs());
    EXPECT_TRUE(o.HideOutputJobs());
    // Version 4 has no such flag, so the conversion has to supply false.
    EXPECT_FALSE(o.HideBackupJobs());
    EXPECT_FALSE(o.DisableJobNotes());
    EXPECT_TRUE(o.AlertOldJobs());
    EXPECT_EQ(o.AlertInterval(), 15);
    EXPECT_EQ(o.DefaultView(), 2);
    EXPECT_EQ(o.DownSampleMode(), 6);
    EXPECT_STREQ(o.MonitorProfile(), "Monitor");
    EXPECT_EQ(o.StandardObserver(), 1);
}

// Version 3 is a shorter record. Its words at 288 and 292 hold the down-sampling mode and the
// default view, where version 5 keeps page and resolution units. Taken as it stands, mode 2 would
// turn into a page unit.
TEST_F(OptionsTest, VersionThreeIsConverted)
{
    uint8_t rec[kOptionsV3RecordSize] = {};
    PutLE32At(rec, 8, 0x4F4D0003);
    PutText(rec, 24, folder);
    PutLE32At(rec, 280, 77);
    PutLE32At(rec, 284, 800);
    PutLE32At(rec, 288, 2); // down-sampling mode
    PutLE32At(rec, 292, 3); // default view
    rec[296] = 1;           // automatic refresh
    PutLE32At(rec, 300, 120);
    rec[304] = 1;           // auto-refresh switch
    // WriteOptions takes the full-size record, so the shorter one is stored under the same file,
    // type and ID with its size given.
    ASSERT_TRUE(db.SaveUsrRecord(kOptionsFile, rec, kOptionsV3RecordSize, kTypeOptions, 0));
    COptionsManager o;
    o.Init(&db, nullptr);
    EXPECT_EQ(std::string(o.WorkSpace()), folder);
    EXPECT_EQ(o.WorkDiskSpace(), 800);
    EXPECT_EQ(o.DownSampleMode(), 2);
    EXPECT_EQ(o.DefaultView(), 3);
    EXPECT_TRUE(o.AutomaticRefresh());
    EXPECT_EQ(o.RefreshInterval(), 120);
    EXPECT_FALSE(o.AutoRefreshEnabled());
    // Version 3 has no units and no job-notes flag, so these five checks expect the defaults.
    EXPECT_EQ(o.PageUnits(), 0);
    EXPECT_EQ(o.DotsUnits(), 0);
    EXPECT_EQ(o.LineUnits(), 0);
    EXPECT_EQ(o.ClDnUnits(), 5);
    EXPECT_TRUE(o.DisableJobNotes());

    // A 312-byte record with another tag is not taken.
    PutLE32At(rec, 8, 0x4F4D0002);
    ASSERT_TRUE(db.SaveUsrRecord(kOptionsFile, rec, kOptionsV3RecordSize, kTypeOptions, 0));
    // Loads into the manager that still holds mode 2 from the first record. Getting 3 shows both
    // that the foreign tag is refused and that Load goes back to the defaults first.
    o.Load();
    EXPECT_EQ(o.DownSampleMode(), 3);
}

// Version 1 lies in the system space, and is reached here because this user has no record. Its tag
// is at 0 instead of 8, and the path, reserve and mode also lie 8 bytes lower than in version 3.
// The refresh flag and interval lie only 4 bytes lower.
TEST_F(OptionsTest, VersionOneInTheSystemSpaceIsConverted)
{
    uint8_t rec[kOptionsV1RecordSize] = {};
    PutLE32At(rec, 0, 0x4F4D0001);
    PutText(rec, 16, folder);
    PutLE32At(rec, 276, 640);
    PutLE32At(rec, 280, 4);
    // A default view of 2 is planted where version 3's position, moved down by 8, would fall. The
    // view must still come out as the default 1.
    PutLE32At(rec, 284, 2); // unused in version 1
    rec[292] = 1;
    PutLE32At(rec, 296, 30);
    ASSERT_TRUE(db.SaveSysRecord(kOldOptionsFile, rec, kOptionsV1RecordSize, kTypeOptions, 0));
    COptionsManager o;
    o.Init(&db, nullptr);
    EXPECT_EQ(std::string(o.WorkSpace()), folder);
    EXPECT_EQ(o.WorkDiskSpace(), 640);
    EXPECT_EQ(o.DownSampleMode(), 4);
    EXPECT_EQ(o.DefaultView(), 1);
    EXPECT_TRUE(o.AutomaticRefresh());
    EXPECT_EQ(o.RefreshInterval(), 30);
}

// With no record stored, Init takes its settings from the options file. Values that cannot be
// used, such as text or a number out of range, leave the default of that one setting.
TEST_F(OptionsTest, TheOptionsFileIsTheFallback)
{
    // The numbers in the file are not the stored ones: a down-sampling option of 1 becomes mode 4,
    // and 4 becomes mode 1. A default view of 3 is not taken from the file, although a stored
    // record may hold it. The comment line in the fourth case must be skipped.
    struct SCase {
        std::string text;
        int mode, view, reserve;
    } cases[] = {
        {"[downsample]\noption=1\n", 4, 1, 10000},
        {"[downsample]\noption=5\n", 3, 1, 10000},
        {"[downsample]\noption=4\n[defaultview]\noption=2\n", 1, 2, 10000},
        {"; settings\n[workspace]\nallocated=1\n[defaultview]\noption=3\n", 3, 1, 1},
        {"[workspace]\nallocated=2000000000\n", 3, 1, 10000},
        {"[downsample]\noption=x\n", 3, 1, 10000},
    };
    for (auto const& c : cases) {
        WriteIni(c.text);
        COptionsManager o;
        // All cases run for one user, so this also relies on Init not saving what it read. A
        // record stored by the first case would hide the file from the rest.
        o.Init(&db, nullptr);
        EXPECT_EQ(o.DownSampleMode(), c.mode) << c.text;
        EXPECT_EQ(o.DefaultView(), c.view) << c.text;
        EXPECT_EQ(o.WorkDiskSpace(), c.reserve) << c.text;
    }
    // A stored record wins over the file.
    COptionsManager stored;
    stored.Init(&db, nullptr);
    ASSERT_TRUE(stored.Save());
    // Without the record this text would give mode 4, as in the first case above. The record saved
    // just before holds 3.
    WriteIni("[downsample]\noption=1\n");
    COptionsManager o;
    o.Init(&db, nullptr);
    EXPECT_EQ(o.DownSampleMode(), 3);
}

// Uses one manager for several users in turn, as happens when people log in one after another.
// Nothing of the previous user may remain after Load.
TEST_F(OptionsTest, ALoginStartsFromTheDefaults)
{
    COptionsManager o;
    o.Init(&db, nullptr);
    o.SetWorkSpace(folder.c_str());
    o.SetMonitorProfile("Operator A");
    o.SetPageUnits(UM_Millimeters);
    ASSERT_TRUE(o.Save());

    db.SetUserSpace(4999); // no record of their own
    // The manager still holds the first user's folder, profile and unit, and Load finds nothing to
    // overwrite them with. Only a reset at its start brings the defaults back.
    o.Load();
    EXPECT_EQ(std::string(o.WorkSpace()), std::string(GetApplicationFolder(0)) + "WorkSpace:");
    EXPECT_STREQ(o.MonitorProfile(), "");
    EXPECT_EQ(o.PageUnits(), 0);

    // A user whose record holds a bad unit gets the default, not A's unit.
    db.SetUserSpace(user);
    // Also prepares the next step: the manager must hold a unit other than the default before the
    // bad record is loaded.
    o.Load();
    EXPECT_EQ(o.PageUnits(), UM_Millimeters);
    db.SetUserSpace(4998);
    COptionsManager fresh;
    uint8_t rec[kOptionsRecordSize];
    fresh.ToRecord(rec);
    // The 9 is no valid page unit. A Load that merely skipped it would leave the millimetres from
    // the record before.
    PutLE32At(rec, 288, 9);
    ASSERT_TRUE(db.WriteOptions(rec));
    o.Load();
    EXPECT_EQ(o.PageUnits(), 0);
}

// Each case spoils one setting of a copy and expects exactly one message. The copies also name
// another folder than the live options do, so a cache move would be due if validation went on too
// far.
TEST_F(OptionsTest, ValidateRefusesBeforeTouchingTheDiskCache)
{
    CFakeDiskCache cache;
    COptionsManager live;
    live.Init(&db, &cache);
    std::string missing = std::string(GetApplicationFolder(0)) + "NotThere:";
    struct SCase {
        char const* message;
        // The two strings are the folder that exists and the one that does not, in that order. The
        // lambdas cannot capture them and still convert to function pointers, so they are passed
        // in.
        void (*edit)(COptionsManager&, std::string const&, std::string const&);
    } cases[] = {
        {"WorkSpace Folder doesn't exist: ",
         [](COptionsManager& o, std::string const&, std::string const& miss) { o.SetWorkSpace(miss.c_str()); }},
        {"Invalid reserve disk space allocation",
         [](COptionsManager& o, std::string const& f, std::string const&) {
             o.SetWorkSpace(f.c_str());
             o.SetWorkDiskSpace(-1);
         }},
        {"There is not enough free disk space",
         [](COptionsManager& o, std::string const& f, std::string const&) {
             o.SetWorkSpace(f.c_str());
             // Counted in megabytes, this is about two petabytes, far above the free space of a
             // test machine.
             o.SetWorkDiskSpace(2000000000);
         }},
        {"Invalid Page units",
         [](COptionsManager& o, std::string const& f, std::string const&) {
             o.SetWorkSpace(f.c_str());
             o.SetPageUnits(static_cast<UM_Type>(5));
         }},
        {"Invalid Resolution units",
         [](COptionsManager& o, std::string const& f, std::string const&) {
             o.SetWorkSpace(f.c_str());
             o.SetDotsUnits(UM_Pixels);
         }},
        {"Invalid Screen Frequency units",
         [](COptionsManager& o, std::string const& f, std::string const&) {
             o.SetWorkSpace(f.c_str());
             // Points are refused here but accepted as page units in the round trip above: each
             // kind of unit has its own set of allowed values.
             o.SetLineUnits(UM_Points);
         }},
        {"Invalid Color/Density units",
         [](COptionsManager& o, std::string const& f, std::string const&) {
             o.SetWorkSpace(f.c_str());
             o.SetClDnUnits(UM_Inches);
         }},
        {"Invalid refresh scan interval",
         [](COptionsManager& o, std::string const& f, std::string const&) {
             o.SetWorkSpace(f.c_str());
             o.SetRefreshInterval(-1);
         }},
        {"Invalid old job alert interval",
         [](COptionsManager& o, std::string const& f, std::string const&) {
             o.SetWorkSpace(f.c_str());
             o.SetAlertInterval(-5);
         }},
    };
    for (auto const& c : cases) {
        // A new recorder for every case, so the count of one message below belongs to this case
        // alone.
        CRecordingDialogs dialogs;
        // The copy brings along the database and cache that Init gave to the live options, so it
        // can be validated without an Init of its own.
        COptionsManager edit = live;
        // A reserve any test machine has, so that each case fails on its own
        // check and not on the default's 10,000 MB.
        edit.SetWorkDiskSpace(1);
        c.edit(edit, folder, missing);
        EXPECT_FALSE(edit.ValidateOptions(&live)) << c.message;
        auto texts = dialogs.Texts();
        ASSERT_EQ(texts.size(), 1u) << c.message;
        // Searching backwards from position 0 can only match at the very start, so this is a
        // prefix test. The folder message goes on with the path, which an exact comparison would
        // reject.
        EXPECT_EQ(texts[0].rfind(c.message, 0), 0u) << texts[0];
        EXPECT_TRUE(cache.calls.empty()) << c.message; // the cache was never touched
    }
    // The missing folder is named after the message.
    CRecordingDialogs dialogs;
    COptionsManager edit = live;
    edit.SetWorkSpace(missing.c_str());
    edit.ValidateOptions(&live);
    EXPECT_EQ(dialogs.Texts().at(0), "WorkSpace Folder doesn't exist: " + missing);
}

// Joins the longest translation to a workspace path of full length and checks that the warning
// arrives uncut.
TEST_F(OptionsTest, TheMissingFolderWarningHoldsTheLongestTranslationAndPath)
{
    // A translation may be as long as a list item holds; the path follows it.
    std::string const key = "WorkSpace Folder doesn't exist: ";
    std::string translation = "Dossier de travail introuvable : ";
    // Fills up to one character below kTranslationSize, which leaves room for the terminator.
    while (translation.size() < static_cast<size_t>(kTranslationSize - 1))
        translation += static_cast<char>('A' + translation.size() % 26);
    CTempResources resources("resources-options");
    resources.WriteList(1000, key + "\n" + translation + "\n");
    // Drops whatever table is loaded already, so that the list written above is the one read.
    FreeMessageTranslations();
    LoadMessageTranslations();
    // Checked first, because a translation shortened on loading would make the final comparison
    // meaningless.
    ASSERT_EQ(std::string(TranslateMessage(key.c_str())), translation);

    std::string missing = std::string(GetApplicationFolder(0)) + "Gone";
    // Pads to 254 characters, and the colon makes 255. With its terminator that fills the 256
    // bytes of the stored path field exactly.
    while (missing.size() < 254)
        missing += 'g';
    missing += ":";
    CFakeDiskCache cache;
    COptionsManager live;
    live.Init(&db, &cache);
    COptionsManager edit = live;
    edit.SetWorkSpace(missing.c_str());
    ASSERT_EQ(std::string(edit.WorkSpace()), missing);
    // The warning as handed over, before any dialog cuts it to its size.
    struct SWholeWarnings : CWarningDialogImp {
        bool DisplayWarning(char const* text) override
        {
            texts.emplace_back(text);
            return false;
        }
        // Both ways of warning end in the same list, so the test does not depend on which one
        // validation uses.
        bool AsyncWarning(char const* text) override { return DisplayWarning(text); }
        std::vector<std::string> texts;
    } warnings;
    CWarningDialogImp* installed = gWarningDialogImp;
    gWarningDialogImp = &warnings;
    // A failed EXPECT goes on to the next line, so the global pointer is always put back. An
    // ASSERT could return and leave it pointing at a local object.
    EXPECT_FALSE(edit.ValidateOptions(&live));
    gWarningDialogImp = installed;
    // Later tests compare against the untranslated messages, so the table must not outlive this
    // one.
    FreeMessageTranslations();
    ASSERT_EQ(warnings.texts.size(), 1u);
    EXPECT_EQ(warnings.texts[0], translation + missing);
    EXPECT_TRUE(cache.calls.empty());
}

// Follows an accepted change through its steps: empty the old cache, point it at the new folder,
// store the copy. Two further calls cover an unchanged folder and a cache that refuses to be
// emptied.
TEST_F(OptionsTest, ValidateMovesTheCacheAndStoresTheCopy)
{
    CFakeDiskCache cache;
    COptionsManager live;
    live.Init(&db, &cache);
    COptionsManager edit = live;
    edit.SetWorkSpace(folder.c_str());
    edit.SetWorkDiskSpace(3);
    edit.SetAlertOldJobs(true);
    CRecordingDialogs dialogs;
    ASSERT_TRUE(edit.ValidateOptions(&live));
    EXPECT_TRUE(dialogs.Texts().empty());
    ASSERT_EQ(cache.calls.size(), 2u);
    // The order matters: the data has to be deleted while the cache still points at the old
    // folder.
    EXPECT_EQ(cache.calls[0].what, "delete");
    EXPECT_EQ(cache.calls[1].what, "set");
    EXPECT_EQ(cache.calls[1].path, folder);
    // The option counts megabytes and the cache kilobytes, so a reserve of 3 becomes a limit of
    // 3072.
    EXPECT_EQ(cache.calls[1].limitKB, 3 * 1024);
    // A new manager reads the record back, which shows that ValidateOptions itself saved the copy.
    // No call to Save appears in this test.
    COptionsManager back;
    back.Init(&db, nullptr);
    EXPECT_TRUE(back.AlertOldJobs());
    EXPECT_EQ(std::string(back.WorkSpace()), folder);

    // The same folder only sets the limit again; nothing is deleted.
    cache.calls.clear();
    COptionsManager again = edit;
    ASSERT_TRUE(again.ValidateOptions(&edit));
    ASSERT_EQ(cache.calls.size(), 1u);
    EXPECT_EQ(cache.calls[0].what, "set");

    // A cache that cannot be emptied stops the change without a message.
    cache.calls.clear();
    cache.deleteResult = false;
    COptionsManager other = edit;
    // Going back to the live folder makes this a real move, which is what brings the failing
    // delete into play.
    other.SetWorkSpace(live.WorkSpace());
    EXPECT_FALSE(other.ValidateOptions(&edit));
    EXPECT_TRUE(dialogs.Texts().empty());
}

// Saving comes after the cache has moved, so a failed save has to undo the move. Otherwise the
// cache would work in a folder that the stored options do not name.
TEST_F(OptionsTest, ValidatePutsTheCacheBackWhenTheRecordCannotBeSaved)
{
    CFakeDiskCache cache;
    COptionsManager live;
    live.Init(&db, &cache);
    // A folder where the data file belongs makes every save fail.
    std::string data = PosixOf(db.MakeUsrPath(kOptionsFile));
    fs::remove(data); // loading left an empty data file
    fs::create_directories(data);
    COptionsManager edit = live;
    edit.SetWorkSpace(folder.c_str());
    // A small reserve gets past the check for free space, so the failure can come from saving.
    edit.SetWorkDiskSpace(1);
    EXPECT_FALSE(edit.ValidateOptions(&live));
    // Three calls are expected: the delete, the set to the new folder, and the set back to the old
    // one.
    ASSERT_EQ(cache.calls.size(), 3u);
    EXPECT_EQ(cache.calls[1].path, folder);
    EXPECT_EQ(cache.calls[2].what, "set");
    EXPECT_EQ(cache.calls[2].path, std::string(live.WorkSpace()));
    // Folder and limit both go back. With the default reserve of 10000, the limit is 10,240,000
    // KB.
    EXPECT_EQ(cache.calls[2].limitKB, live.WorkDiskSpace() * 1024);
    EXPECT_EQ(cache.workSpace, std::string(live.WorkSpace()));
}

TEST_F(OptionsTest, ClearingTheCacheAsksFirst)
{
    CFakeDiskCache cache;
    COptionsManager o;
    o.Init(&db, &cache);
    CRecordingDialogs dialogs;
    // Answers are queued before the call that asks for them. Declining counts as success and
    // leaves the cache alone, while an accepted deletion that fails returns false.
    dialogs.QueueAnswer(false);
    EXPECT_TRUE(o.ClearDownSampledData());
    EXPECT_TRUE(cache.calls.empty());
    dialogs.QueueAnswer(true);
    cache.deleteResult = false;
    EXPECT_FALSE(o.ClearDownSampledData());
    ASSERT_EQ(cache.calls.size(), 1u);
    EXPECT_EQ(dialogs.Texts().at(0), "All down sampled data will be deleted, do you wish to continue?");
}

// The figures differ from machine to machine, so only relations that hold everywhere are checked.
TEST_F(OptionsTest, FiguresComeFromTheMachine)
{
    COptionsManager o;
    o.UpdateFigures();
    EXPECT_GT(o.TotalMemory(), 0);
    EXPECT_GE(o.TotalMemory(), o.UsedMemory());
    EXPECT_GE(o.FreeDiskSpace(), 0);
}

} // namespace
