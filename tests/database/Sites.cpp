// Sites: IDs and the default site, the stored layout, the clean-up of access
// lists and user caches, and the all-page-setups check over the inputs'
// access lists.
#include "database/Sites.h"
#include "database/DataBase.h"
#include "database/PasswordHash.h"
#include "database/Users.h"
#include "support/UserFakes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

// Checks how CSite and CSiteManager behave against files on disk. The fixture deletes the sites
// file before a test, so stored sites come from records the test writes itself or from a manager's
// Save. A manager reads them in Init, and the tests then look at the manager, at the raw record
// bytes and at the folders named after site and user IDs. The derived fixture adds two inputs with
// saved access lists, from which CheckAllPageSetups works out one flag of the site. Several tests
// write a good state first and then spoil one thing, so the order of steps within a test matters.
class SitesTest : public testing::Test {
protected:
    void SetUp() override { db.DeleteSitesFile(); }

    static CSite MakeSite(char const* name, int id = -1)
    {
        CSite site;
        site.SetSiteName(name);
        site.SetID(id);
        return site;
    }

    // The position in the vector becomes the record number. Records beyond the vector's end are
    // left alone, so a second call with a longer list overwrites the first call's records and adds
    // to them. A failed ASSERT_TRUE leaves this helper, not the calling test.
    void WriteRecords(std::vector<CSite> const& sites)
    {
        uint8_t rec[kSiteRecordSize];
        for (size_t i = 0; i < sites.size(); ++i) {
            sites[i].Store(rec);
            ASSERT_TRUE(db.WriteSite(rec, static_cast<int>(i)));
        }
    }

    CDataBase db;
};

TEST_F(SitesTest, FreshStartGivesTheUnsavedLocalInstallation)
{
    CSiteManager sites;
    ASSERT_TRUE(sites.Init(&db));
    ASSERT_EQ(sites.NumberSites(), 1);
    CSite* local = sites.GetSite(0);
    EXPECT_STREQ(local->GetSiteName(), "Local Installation");
    EXPECT_EQ(local->GetID(), 0);
    EXPECT_TRUE(local->GetAllPageSetups());
    EXPECT_FALSE(local->GetConfirmDelete() || local->GetConfirmOutput());
    uint8_t rec[kSiteRecordSize];
    // Reading record 0 fails because Init put the default site in memory without writing it.
    EXPECT_FALSE(db.ReadSite(rec, 0));
    EXPECT_EQ(sites.GetCurrentSite(), local);
}

TEST_F(SitesTest, StoredLayoutIsByteExact)
{
    CSite site = MakeSite("Press", 3);
    site.SetAllPageSetups(false);
    site.SetConfirmOutput(true);
    site.AccessChanges(true);
    uint8_t rec[kSiteRecordSize];
    site.Store(rec);
    // The tag holds the letters in its upper half and the layout version in its lower half: 0x53
    // is 'S', 0x56 is 'V', and 0001 is version 1.
    EXPECT_EQ(GetLE32At(rec, 0), 0x53560001);
    EXPECT_EQ(GetLE32At(rec, 4), 3);
    EXPECT_STREQ(reinterpret_cast<char*>(rec + 8), "Press");
    uint8_t const flags[] = {0, 0, 1, 0, 0, 1, 0, 0};
    // Comparing the eight bytes together also pins the zeros between and after the two flags that
    // are on.
    EXPECT_EQ(std::vector<uint8_t>(rec + 136, rec + 144), std::vector<uint8_t>(flags, flags + 8));
    CSite back;
    ASSERT_EQ(back.Restore(rec), kRestoreOK);
    EXPECT_TRUE(back.GetConfirmOutput() && back.AccessChanged());
    EXPECT_FALSE(back.GetAllPageSetups());
    // Only the version in the tag changes, so the refusal comes from the tag and not from the
    // contents.
    PutLE32At(rec, 0, RecordTag('S', 'V', 2));
    EXPECT_EQ(back.Restore(rec), kRestoreInvalid);
}

TEST_F(SitesTest, LoadingKeepsIDsAndOneSiteIsALoad)
{
    WriteRecords({MakeSite("only", 2)});
    CSiteManager one;
    ASSERT_TRUE(one.Init(&db));
    // Init has already loaded the file; this second Load must also report success for a single
    // record and must not add that site twice.
    EXPECT_TRUE(one.Load());
    ASSERT_EQ(one.NumberSites(), 1);
    EXPECT_STREQ(one.GetSite(0)->GetSiteName(), "only");

    WriteRecords({MakeSite("a", 0), MakeSite("b", 5), MakeSite("c", 3)});
    CSiteManager sites;
    ASSERT_TRUE(sites.Init(&db));
    EXPECT_EQ(sites.NumberSites(), 3);
    // The new ID follows the highest one, not the last one: the IDs are 0, 5 and 3, so the result
    // is 6.
    EXPECT_EQ(sites.NewSiteID(), 6);

    ASSERT_TRUE(sites.Save());
    CSiteManager again;
    again.Init(&db);
    ASSERT_EQ(again.NumberSites(), 3);
    // Position and ID are independent. The site at position 1 still has ID 5 after a save and a
    // load, so IDs are not renumbered by position.
    EXPECT_EQ(again.GetSite(1)->GetID(), 5);
}

TEST_F(SitesTest, DeletingASiteRemovesItsAccessListsButNeverTheDefault)
{
    CSiteManager sites;
    sites.Init(&db);
    // The ID appears in folder names as eight hex digits, so 0x2A gives the 0000002A used in the
    // paths below.
    CSite site = MakeSite("Gone", 0x2A);
    ASSERT_TRUE(sites.InsertSite(1, &site));
    for (char const* kind : {"QVPGB", "QVRAS", "QVLEN", "QVPDI", "QVTIFF"})
        MakeFile(SysPosix(db, std::string(kind) + ":QVSites:0000002A:00000001.data"));
    // Not a data file, so the clean-up has to leave it, and with it the folder it lies in. The
    // folders that held nothing but data files disappear.
    fs::path readme = SysPosix(db, "QVRAS:QVSites:0000002A:readme.txt");
    MakeFile(readme);
    fs::path otherSite = SysPosix(db, "QVPGB:QVSites:00000000:00000001.data");
    MakeFile(otherSite);

    EXPECT_FALSE(sites.DeleteSite(0));
    // With two sites the valid positions are 0 and 1, so 2 is just past the end.
    EXPECT_FALSE(sites.DeleteSite(2));
    ASSERT_TRUE(sites.DeleteSite(1));
    EXPECT_EQ(sites.NumberSites(), 1);
    EXPECT_FALSE(fs::exists(SysPosix(db, "QVPGB:QVSites:0000002A:")));
    EXPECT_FALSE(fs::exists(SysPosix(db, "QVTIFF:QVSites:0000002A:")));
    EXPECT_TRUE(fs::exists(readme));
    EXPECT_FALSE(fs::exists(readme.parent_path() / "00000001.data"));
    EXPECT_TRUE(fs::exists(otherSite));
}

TEST_F(SitesTest, ChangedAccessClearsTheCachesOfTheSitesUsers)
{
    SetPasswordHashLimits(1, 8192);
    CUserManager users;
    users.Init(&db);
    CUser day;
    day.SetUserName("d");
    day.SetSiteName("Day");
    day.SetID(4);
    // The copy keeps the user name, so the two users differ in site name and ID alone. The
    // clean-up has to pick its users by site name, because a user holds no site ID.
    CUser night = day;
    night.SetSiteName("Night");
    night.SetID(5);
    ASSERT_TRUE(users.InsertUser(1, &day));
    ASSERT_TRUE(users.InsertUser(2, &night));
    fs::path dayCache = SysPosix(db, "QVUsers:00000004:QVPGB:QVConnections:00000001.data");
    fs::path nightCache = SysPosix(db, "QVUsers:00000005:QVPGB:QVConnections:00000001.data");
    MakeFile(dayCache);
    MakeFile(nightCache);

    CSiteManager sites;
    sites.Init(&db);
    CSite site = MakeSite("Day", 1);
    ASSERT_TRUE(sites.InsertSite(1, &site));

    CSite edited = site;
    edited.SetConfirmDelete(true);
    edited.AccessChanges(true);
    sites.ReplaceSite(1, &edited, nullptr);
    EXPECT_TRUE(fs::exists(dayCache)) << "no user manager: no user is touched";
    EXPECT_FALSE(sites.GetSite(1)->AccessChanged());
    EXPECT_FALSE(edited.AccessChanged()) << "the edited site's flag is cleared too";

    // The flag has to be set again: the previous ReplaceSite cleared it in this object as well as
    // in the stored site.
    edited.AccessChanges(true);
    sites.ReplaceSite(1, &edited, &users);
    // Two levels above the data file is the QVPGB folder of user 4, so the whole kind folder must
    // be gone and not just the file.
    EXPECT_FALSE(fs::exists(dayCache.parent_path().parent_path()));
    EXPECT_TRUE(fs::exists(nightCache));
    EXPECT_TRUE(sites.GetSite(1)->GetConfirmDelete());
    EXPECT_FALSE(sites.GetSite(1)->AccessChanged());
    EXPECT_FALSE(edited.AccessChanged()) << "the edited site's flag is cleared too";

    // Without the flag nobody's caches go.
    MakeFile(dayCache);
    // The copy is taken after the flag was cleared. It therefore differs by an ordinary setting,
    // which is stored without touching the user's files.
    CSite quiet = edited;
    quiet.SetConfirmOutput(true);
    sites.ReplaceSite(1, &quiet, &users);
    EXPECT_TRUE(fs::exists(dayCache));
    EXPECT_TRUE(sites.GetSite(1)->GetConfirmOutput());
    // The hash limits are not held by an object of this test, so they are put back here for the
    // tests that follow.
    ResetPasswordHashLimits();
}

TEST_F(SitesTest, ARecordThatCannotBeReadFailsTheLoadAndStaysOnDisk)
{
    WriteRecords({MakeSite("Local", 0), MakeSite("Day", 1), MakeSite("Night", 2)});
    uint8_t rec[kSiteRecordSize];
    // Starts from the good stored record and changes its tag alone. The records before and after
    // it stay readable, yet the load must not keep those two.
    ASSERT_TRUE(db.ReadSite(rec, 1));
    PutLE32At(rec, 0, RecordTag('S', 'V', 2)); // a later layout
    ASSERT_TRUE(db.WriteSite(rec, 1));
    std::string file = PosixOf(db.MakeSysPath(kSitesFile));
    std::vector<uint8_t> before = FileBytes(file);

    CSiteManager sites;
    EXPECT_FALSE(sites.Init(&db));
    EXPECT_EQ(sites.NumberSites(), 0) << "no default site, which opens every page setup, stands in";
    // The added site gives Save something to write. It must still refuse, since writing this short
    // list would replace the three records on disk.
    CSite added = MakeSite("New");
    ASSERT_TRUE(sites.InsertSite(0, &added));
    EXPECT_FALSE(sites.Save());
    EXPECT_EQ(FileBytes(file), before);
}

// Access lists of one site for several inputs.
class AllPageSetupsTest : public SitesTest {
protected:
    void SetUp() override
    {
        SitesTest::SetUp();
        site = MakeSite("Shop", 7);
        inputs.db = &db;
        for (int id : {1, 2}) {
            // owned keeps the inputs alive, while the fake manager gets plain pointers in the same
            // order. Input ID 1 has the kind QVPGB and ID 2 the kind QVTIFF.
            owned.push_back(std::make_unique<CListConnection>(id, id == 1 ? "QVPGB" : "QVTIFF"));
            inputs.connections.push_back(owned.back().get());
        }
    }

    // Saves the site's list for one input with the two flags and entries.
    void SaveList(CListConnection& input, bool all, bool root, std::vector<bool> const& entries)
    {
        std::unique_ptr<CAccessManager> access(input.NewAccessManager(&db));
        ASSERT_TRUE(access->LoadSite(&input, &site));
        // Drops the entries of an earlier call for the same input; without this the lists would
        // grow from one case to the next.
        access->RemoveAll();
        for (bool on : entries)
            ASSERT_TRUE(access->InsertBool(access->NumberBools(), "Setup", on, false));
        access->SetAllBools(all);
        access->SetRootBool(root);
        ASSERT_TRUE(access->Save());
    }

    CListConnection& Input(int i) { return *owned[static_cast<size_t>(i)]; }

    CSite site;
    CFakeMultiConnectionManager inputs;
    std::vector<std::unique_ptr<CListConnection>> owned;
};

TEST_F(AllPageSetupsTest, OnOnlyWhenEveryListGrantsAll)
{
    // Set to true first, so that the false below shows that a null manager switches the flag off.
    site.SetAllPageSetups(true);
    site.CheckAllPageSetups(nullptr);
    EXPECT_FALSE(site.GetAllPageSetups());

    SaveList(Input(0), true, true, {true, true});
    // A list without entries still grants everything when both of its flags are on.
    SaveList(Input(1), true, true, {});
    site.CheckAllPageSetups(&inputs);
    EXPECT_TRUE(site.GetAllPageSetups());

    // The all flag is on here and one entry is off. The case depends on SetAllBools leaving the
    // inserted entries as they are.
    SaveList(Input(1), true, true, {true, false});
    site.CheckAllPageSetups(&inputs);
    EXPECT_FALSE(site.GetAllPageSetups()) << "an entry that is off";

    SaveList(Input(1), true, false, {});
    site.CheckAllPageSetups(&inputs);
    EXPECT_FALSE(site.GetAllPageSetups()) << "root flag off";
}

TEST_F(AllPageSetupsTest, FailsClosedOnAnUnreadableListOrNoManager)
{
    SaveList(Input(0), true, true, {});
    SaveList(Input(1), true, true, {});
    // Confirms that both lists grant everything to begin with. Without this a false further down
    // could have another cause.
    site.CheckAllPageSetups(&inputs);
    ASSERT_TRUE(site.GetAllPageSetups());

    Input(1).outOfMemory = true;
    site.CheckAllPageSetups(&inputs);
    EXPECT_FALSE(site.GetAllPageSetups());
    // Reset before the next case, which would otherwise fail for lack of memory and say nothing
    // about the corrupt file.
    Input(1).outOfMemory = false;

    // The list file of the second input is corrupt: it grants nothing.
    fs::path list = SysPosix(db, "QVTIFF:QVSites:00000007:00000002.data");
    // Guards the spelled-out path, with site 7 and input 2 in hex. If it were wrong, MakeFile
    // would create an unrelated file and leave the real list intact.
    ASSERT_TRUE(fs::exists(list));
    MakeFile(list, "not a data file at all, just some bytes");
    site.CheckAllPageSetups(&inputs);
    EXPECT_FALSE(site.GetAllPageSetups());
}

} // namespace
