// Options: the stored layout, every older layout converted, the options file
// fallback, the fresh start at every login, and ValidateOptions.
#include "database/DataBase.h"
#include "database/Options.h"
#include "foundation/Paths.h"
#include "platform/RecordingDialogs.h"
#include "support/DatabaseFakes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class OptionsTest : public testing::Test {
protected:
    void SetUp() override
    {
        static int n = 0;
        user = 4000 + n++;
        db.SetUserSpace(user);
        // A folder that exists, for stored workspace paths.
        folder = std::string(GetApplicationFolder(0)) + "Jobs" + std::to_string(user) + ":";
        fs::create_directories(PosixOf(folder.c_str()));
        ini = PosixOf(GetApplicationFolder(0)) + "Conqv.ini";
    }
    void TearDown() override
    {
        fs::remove(ini);
        db.DeleteSysFile(kOldOptionsFile);
    }
    void WriteIni(std::string const& text)
    {
        std::ofstream out(ini, std::ios::binary);
        out << text;
    }

    CDataBase db;
    int user = 0;
    std::string folder, ini;
};

void PutText(uint8_t* rec, int offset, std::string const& text) { std::memcpy(rec + offset, text.c_str(), text.size() + 1); }

TEST_F(OptionsTest, DefaultsAndStoredLayout)
{
    COptionsManager o;
    EXPECT_EQ(std::string(o.WorkSpace()), std::string(GetApplicationFolder(0)) + "WorkSpace:");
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
    std::memset(rec, 0xCC, sizeof rec);
    o.ToRecord(rec);
    EXPECT_EQ(GetLE32At(rec, 0), 0);
    EXPECT_EQ(GetLE32At(rec, 4), 0); // pointer slots are stored as 0
    EXPECT_EQ(GetLE32At(rec, 428), 0);
    EXPECT_EQ(GetLE32At(rec, 8), 0x4F4D0005);
    EXPECT_STREQ(reinterpret_cast<char*>(rec + 24), o.WorkSpace());
    EXPECT_EQ(GetLE32At(rec, 284), 10000);
    EXPECT_EQ(GetLE32At(rec, 300), 5);
    EXPECT_EQ(rec[315], 1);
    EXPECT_EQ(rec[316], 1);
    EXPECT_EQ(rec[317], 1);
    EXPECT_EQ(rec[318], 0);
    EXPECT_EQ(GetLE32At(rec, 344), 4);
    EXPECT_STREQ(reinterpret_cast<char*>(rec + 350), "Display");
    EXPECT_EQ(GetLE32At(rec, 420), 6);

    EXPECT_FALSE(o.SetMonitorProfile(std::string(63, 'm').c_str()));
    EXPECT_STREQ(o.MonitorProfile(), "Display");
    EXPECT_TRUE(o.SetMonitorProfile(std::string(62, 'm').c_str()));
    EXPECT_EQ(std::strlen(o.MonitorProfile()), 62u);
}

TEST_F(OptionsTest, VersionFiveRoundTripAndFieldTests)
{
    COptionsManager o;
    o.Init(&db, nullptr);
    o.SetWorkSpace(folder.c_str());
    o.SetPageUnits(UM_Points);
    o.SetAlertNewJobs(true);
    o.SetAutoRefreshEnabled(true);
    ASSERT_TRUE(o.Save());
    COptionsManager back;
    back.Init(&db, nullptr);
    EXPECT_EQ(std::string(back.WorkSpace()), folder);
    EXPECT_EQ(back.PageUnits(), UM_Points);
    EXPECT_TRUE(back.AlertNewJobs());
    EXPECT_FALSE(back.AutoRefreshEnabled()); // a run-time switch, never restored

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
        fresh.ToRecord(rec);
        PutLE32At(rec, c.offset, c.value);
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
    PutText(rec, 24, std::string(GetApplicationFolder(0)) + "Gone:");
    PutLE32At(rec, 284, 1234);
    ASSERT_TRUE(db.WriteOptions(rec));
    COptionsManager o;
    o.Init(&db, nullptr);
    EXPECT_EQ(std::string(o.WorkSpace()), std::string(GetApplicationFolder(0)) + "WorkSpace:");
    EXPECT_EQ(o.WorkDiskSpace(), 1234);
}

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
    rec[312] = 1; // auto-refresh switch
    rec[313] = 1; // alert new jobs
    rec[314] = 1; // hide output jobs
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
    EXPECT_FALSE(o.HideBackupJobs());
    EXPECT_FALSE(o.DisableJobNotes());
    EXPECT_TRUE(o.AlertOldJobs());
    EXPECT_EQ(o.AlertInterval(), 15);
    EXPECT_EQ(o.DefaultView(), 2);
    EXPECT_EQ(o.DownSampleMode(), 6);
    EXPECT_STREQ(o.MonitorProfile(), "Monitor");
    EXPECT_EQ(o.StandardObserver(), 1);
}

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
    EXPECT_EQ(o.PageUnits(), 0);
    EXPECT_EQ(o.DotsUnits(), 0);
    EXPECT_EQ(o.LineUnits(), 0);
    EXPECT_EQ(o.ClDnUnits(), 5);
    EXPECT_TRUE(o.DisableJobNotes());

    // A 312-byte record with another tag is not taken.
    PutLE32At(rec, 8, 0x4F4D0002);
    ASSERT_TRUE(db.SaveUsrRecord(kOptionsFile, rec, kOptionsV3RecordSize, kTypeOptions, 0));
    o.Load();
    EXPECT_EQ(o.DownSampleMode(), 3);
}

TEST_F(OptionsTest, VersionOneInTheSystemSpaceIsConverted)
{
    uint8_t rec[kOptionsV1RecordSize] = {};
    PutLE32At(rec, 0, 0x4F4D0001);
    PutText(rec, 16, folder);
    PutLE32At(rec, 276, 640);
    PutLE32At(rec, 280, 4);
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

TEST_F(OptionsTest, TheOptionsFileIsTheFallback)
{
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
        o.Init(&db, nullptr);
        EXPECT_EQ(o.DownSampleMode(), c.mode) << c.text;
        EXPECT_EQ(o.DefaultView(), c.view) << c.text;
        EXPECT_EQ(o.WorkDiskSpace(), c.reserve) << c.text;
    }
    // A stored record wins over the file.
    COptionsManager stored;
    stored.Init(&db, nullptr);
    ASSERT_TRUE(stored.Save());
    WriteIni("[downsample]\noption=1\n");
    COptionsManager o;
    o.Init(&db, nullptr);
    EXPECT_EQ(o.DownSampleMode(), 3);
}

TEST_F(OptionsTest, ALoginStartsFromTheDefaults)
{
    COptionsManager o;
    o.Init(&db, nullptr);
    o.SetWorkSpace(folder.c_str());
    o.SetMonitorProfile("Operator A");
    o.SetPageUnits(UM_Millimeters);
    ASSERT_TRUE(o.Save());

    db.SetUserSpace(4999); // no record of their own
    o.Load();
    EXPECT_EQ(std::string(o.WorkSpace()), std::string(GetApplicationFolder(0)) + "WorkSpace:");
    EXPECT_STREQ(o.MonitorProfile(), "");
    EXPECT_EQ(o.PageUnits(), 0);

    // A user whose record holds a bad unit gets the default, not A's unit.
    db.SetUserSpace(user);
    o.Load();
    EXPECT_EQ(o.PageUnits(), UM_Millimeters);
    db.SetUserSpace(4998);
    COptionsManager fresh;
    uint8_t rec[kOptionsRecordSize];
    fresh.ToRecord(rec);
    PutLE32At(rec, 288, 9);
    ASSERT_TRUE(db.WriteOptions(rec));
    o.Load();
    EXPECT_EQ(o.PageUnits(), 0);
}

TEST_F(OptionsTest, ValidateRefusesBeforeTouchingTheDiskCache)
{
    CFakeDiskCache cache;
    COptionsManager live;
    live.Init(&db, &cache);
    std::string missing = std::string(GetApplicationFolder(0)) + "NotThere:";
    struct SCase {
        char const* message;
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
        CRecordingDialogs dialogs;
        COptionsManager edit = live;
        c.edit(edit, folder, missing);
        EXPECT_FALSE(edit.ValidateOptions(&live)) << c.message;
        auto texts = dialogs.Texts();
        ASSERT_EQ(texts.size(), 1u) << c.message;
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
    EXPECT_EQ(cache.calls[0].what, "delete");
    EXPECT_EQ(cache.calls[1].what, "set");
    EXPECT_EQ(cache.calls[1].path, folder);
    EXPECT_EQ(cache.calls[1].limitKB, 3 * 1024);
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
    other.SetWorkSpace(live.WorkSpace());
    EXPECT_FALSE(other.ValidateOptions(&edit));
    EXPECT_TRUE(dialogs.Texts().empty());
}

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
    EXPECT_FALSE(edit.ValidateOptions(&live));
    ASSERT_EQ(cache.calls.size(), 3u);
    EXPECT_EQ(cache.calls[1].path, folder);
    EXPECT_EQ(cache.calls[2].what, "set");
    EXPECT_EQ(cache.calls[2].path, std::string(live.WorkSpace()));
    EXPECT_EQ(cache.calls[2].limitKB, live.WorkDiskSpace() * 1024);
    EXPECT_EQ(cache.workSpace, std::string(live.WorkSpace()));
}

TEST_F(OptionsTest, ClearingTheCacheAsksFirst)
{
    CFakeDiskCache cache;
    COptionsManager o;
    o.Init(&db, &cache);
    CRecordingDialogs dialogs;
    dialogs.QueueAnswer(false);
    EXPECT_TRUE(o.ClearDownSampledData());
    EXPECT_TRUE(cache.calls.empty());
    dialogs.QueueAnswer(true);
    cache.deleteResult = false;
    EXPECT_FALSE(o.ClearDownSampledData());
    ASSERT_EQ(cache.calls.size(), 1u);
    EXPECT_EQ(dialogs.Texts().at(0), "All down sampled data will be deleted, do you wish to continue?");
}

TEST_F(OptionsTest, FiguresComeFromTheMachine)
{
    COptionsManager o;
    o.UpdateFigures();
    EXPECT_GT(o.TotalMemory(), 0);
    EXPECT_GE(o.TotalMemory(), o.UsedMemory());
    EXPECT_GE(o.FreeDiskSpace(), 0);
}

} // namespace
