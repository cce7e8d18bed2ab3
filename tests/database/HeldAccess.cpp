// Held and access lists: the list file's records, the two list flags, the
// access test, and failing closed on a list that cannot be read.
#include "database/HeldAccess.h"
#include "database/DataBase.h"
#include "database/Sites.h"
#include "support/UserFakes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Takes access and held lists through their list file and back, and checks that a list which
// cannot be read grants nothing. The fixture binds one manager to a site and a connection, then
// deletes the list file those two name, so each test begins without it. Managers and raw record
// calls share one database object, which lets a test save through a manager and look at the
// records, or write odd records and then load them. Raw record calls work on the list file that is
// open at the time, so they sit between OpenListFile and CloseListFile.
class HeldAccessTest : public testing::Test {
protected:
    void SetUp() override
    {
        site.SetID(0x11);
        access.SetDataBase(&db);
        ASSERT_TRUE(access.SetConnectionID(&input));
        ASSERT_TRUE(access.SetSiteDBFilename(&site, "QVTIFF:QVSites:"));
        // The file name depends on the site bound above, so the delete has to come last.
        ASSERT_TRUE(db.DeleteListFile(access.GetDBFilename(true), input.ID()));
    }

    // The PSUS records of the access list file: id -> (name, value).
    std::vector<int> RecordIDs()
    {
        std::vector<int> ids;
        EXPECT_TRUE(db.OpenListFile(access.GetDBFilename(true), input.ID()));
        // An absent record reports size 0. The probe covers IDs -2 to 9, so an entry stored at 10
        // or above would go unnoticed.
        for (int id = -2; id < 10; ++id) {
            if (db.RecordSize(kTypeSetupBool, id) != 0)
                ids.push_back(id);
        }
        db.CloseListFile(false);
        return ids;
    }

    // Writes into the list file the caller has open. A failed ASSERT here leaves just this helper,
    // and the calling test runs on.
    void WriteEntry(int id, char const* name, bool value)
    {
        CSetupBool entry;
        entry.SetName(name);
        entry.SetValue(value);
        uint8_t rec[kSetupBoolRecordSize];
        entry.Store(rec);
        ASSERT_TRUE(db.WriteSetupBool(rec, id));
    }

    // The site ID 0x11 becomes the folder and the connection ID 0xFF the file name, each as eight
    // hex digits.
    fs::path ListFile() { return SysPosix(db, "QVTIFF:QVSites:00000011:000000FF.data"); }

    CDataBase db;
    CSite site;
    CListConnection input{0xFF, "QVTIFF"};
    CFakeAccessManager access{"QVTIFF"};
};

// The record is a little-endian word at 0, the name in 128 bytes from 4, the value at 132, the
// mark at 133 and two zero bytes.
TEST_F(HeldAccessTest, EntryLayoutIsByteExact)
{
    CSetupBool entry;
    ASSERT_TRUE(entry.SetName("A4 Portrait"));
    entry.SetValue(true);
    entry.SetMark(true);
    uint8_t rec[kSetupBoolRecordSize];
    entry.Store(rec);
    EXPECT_EQ(GetLE32At(rec, 0), 0x46560001);
    EXPECT_STREQ(reinterpret_cast<char*>(rec + 4), "A4 Portrait");
    EXPECT_EQ(rec[132], 1);
    EXPECT_EQ(rec[133], 1);
    EXPECT_EQ(rec[134] | rec[135], 0);
    // 128 characters and their terminator would need 129 bytes, one more than the name field has.
    EXPECT_FALSE(entry.SetName(std::string(128, 'x').c_str()));
    // Fills the field up to byte 131, leaving no terminator before the value byte at 132.
    std::memset(rec + 4, 'x', 128);
    EXPECT_FALSE(entry.Restore(rec)) << "unterminated name";
}

TEST_F(HeldAccessTest, SavedListLoadsBackWithAnOffEntryTurningAllBoolsOff)
{
    ASSERT_TRUE(access.InsertBool(0, "A", true, true));
    ASSERT_TRUE(access.InsertBool(1, "B", false, true));
    access.SetAllBools(true); // stored as on in record -1
    access.SetRootBool(false);
    ASSERT_TRUE(access.Save());
    EXPECT_EQ(RecordIDs(), (std::vector<int>{-2, -1, 0, 1}));
    EXPECT_TRUE(fs::exists(ListFile()));

    // A second manager has nothing in memory, so what it reports after LoadSite comes from the
    // file.
    CFakeAccessManager back("QVTIFF");
    back.SetDataBase(&db);
    ASSERT_TRUE(back.LoadSite(&input, &site));
    ASSERT_EQ(back.NumberBools(), 2);
    EXPECT_STREQ(back.BoolName(0), "A");
    EXPECT_TRUE(back.GetBool(0));
    EXPECT_FALSE(back.GetBool(1));
    EXPECT_FALSE(back.GetMark(0)) << "marks are not kept";
    // Record -1 says on, but entry B is off, and one off entry outweighs the stored flag.
    EXPECT_FALSE(back.AllBools());
    EXPECT_FALSE(back.RootBool());
    EXPECT_FALSE(back.LoadFailed());
}

TEST_F(HeldAccessTest, MissingFlagRecordsKeepTheFlags)
{
    ASSERT_TRUE(db.OpenListFile(access.GetDBFilename(true), input.ID()));
    WriteEntry(0, "A", true);
    ASSERT_TRUE(db.CloseListFile(false));
    // Entry A is on, yet loading it must not raise this flag: entries can turn it off but not on.
    access.SetAllBools(false);
    access.SetRootBool(true);
    ASSERT_TRUE(access.Load());
    EXPECT_EQ(access.NumberBools(), 1);
    EXPECT_FALSE(access.AllBools());
    EXPECT_TRUE(access.RootBool());

    ASSERT_TRUE(db.OpenListFile(access.GetDBFilename(true), input.ID()));
    WriteEntry(1, "B", false);
    ASSERT_TRUE(db.CloseListFile(false));
    // Still no record -1, so the change to false below comes from entry B alone.
    access.SetAllBools(true);
    ASSERT_TRUE(access.Load());
    EXPECT_FALSE(access.AllBools());

    // No file at all: an empty list, flags as they were.
    ASSERT_TRUE(db.DeleteListFile(access.GetDBFilename(true), input.ID()));
    access.SetAllBools(true);
    ASSERT_TRUE(access.Load());
    EXPECT_EQ(access.NumberBools(), 0);
    EXPECT_TRUE(access.AllBools() && access.RootBool());
}

TEST_F(HeldAccessTest, EmptyListSavesOnlyItsFlags)
{
    access.SetAllBools(false);
    ASSERT_TRUE(access.Save());
    EXPECT_EQ(RecordIDs(), (std::vector<int>{-2, -1}));
    // Flipped in memory so that the false seen after Load can have come only from the file.
    access.SetAllBools(true);
    ASSERT_TRUE(access.Load());
    EXPECT_FALSE(access.AllBools());
    EXPECT_TRUE(access.RootBool());
}

TEST_F(HeldAccessTest, HasAccessTakesTheFirstWholeCaseSensitiveName)
{
    ASSERT_TRUE(access.InsertBool(0, "Proof", true, false));
    // The same name again with the opposite value: duplicates are accepted, and the entry at 0
    // decides.
    ASSERT_TRUE(access.InsertBool(1, "Proof", false, false));
    ASSERT_TRUE(access.InsertBool(2, "Plate", false, false));
    EXPECT_TRUE(access.HasAccess("Proof"));
    EXPECT_FALSE(access.HasAccess("proof"));
    EXPECT_FALSE(access.HasAccess("Proo"));
    EXPECT_FALSE(access.HasAccess("Plate"));
    EXPECT_FALSE(access.HasAccess("Film"));
}

TEST_F(HeldAccessTest, InsertAndRemoveCheckTheirPositions)
{
    EXPECT_FALSE(access.InsertBool(1, "late", true, false));
    // The list grows as b, then a b, then a b c. With three entries, position 3 would still append
    // and 4 is refused.
    ASSERT_TRUE(access.InsertBool(0, "b", true, false));
    ASSERT_TRUE(access.InsertBool(0, "a", true, false));
    ASSERT_TRUE(access.InsertBool(2, "c", true, false)) << "at count: appends";
    EXPECT_FALSE(access.InsertBool(4, "d", true, false));
    EXPECT_FALSE(access.InsertBool(-1, "d", true, false));
    EXPECT_STREQ(access.BoolName(2), "c");
    // Removal needs an existing entry, so the count itself, valid for an insert, is out of range
    // here.
    EXPECT_FALSE(access.RemoveBool(3));
    ASSERT_TRUE(access.RemoveBool(0));
    EXPECT_STREQ(access.BoolName(0), "b");
    EXPECT_STREQ(access.BoolName(7), "") << "bad index reads nothing";
}

TEST_F(HeldAccessTest, UnreadableListDeniesEverything)
{
    ASSERT_TRUE(access.InsertBool(0, "Proof", true, false));
    ASSERT_TRUE(access.Save());
    MakeFile(ListFile(), std::string(300, '\x7f'));
    EXPECT_FALSE(access.Load());
    EXPECT_TRUE(access.LoadFailed());
    EXPECT_EQ(access.NumberBools(), 0);
    EXPECT_FALSE(access.HasAccess("Proof"));
    EXPECT_FALSE(access.AllBools());
    EXPECT_FALSE(access.RootBool());
    // Load neither repairs nor deletes what it cannot read.
    EXPECT_EQ(FileBytes(ListFile().string()), std::vector<uint8_t>(300, 0x7f))
        << "the bad file is kept";

    // A list whose entry record has another size is not read in part.
    ASSERT_TRUE(db.DeleteListFile(access.GetDBFilename(true), input.ID()));
    ASSERT_TRUE(db.OpenListFile(access.GetDBFilename(true), input.ID()));
    // Entry 0 is well formed and on. It must still grant nothing, because the 20-byte record
    // beside it spoils the whole list.
    WriteEntry(0, "Proof", true);
    uint8_t shortRecord[20] = {};
    ASSERT_TRUE(db.Write(shortRecord, sizeof shortRecord, kTypeSetupBool, 1));
    ASSERT_TRUE(db.CloseListFile(false));
    EXPECT_FALSE(access.Load());
    EXPECT_FALSE(access.HasAccess("Proof"));

    // A good list opens access again (the list is read again after the file
    // changed under it: a save over a file changed since it was read fails).
    ASSERT_TRUE(db.DeleteListFile(access.GetDBFilename(true), input.ID()));
    EXPECT_FALSE(access.Save());
    // A missing file counts as a good empty list, so this load succeeds where the save was
    // refused.
    ASSERT_TRUE(access.Load());
    // The failed load turned both flags off and a missing file leaves flags alone, so they are
    // switched on by hand.
    access.SetAllBools(true);
    access.SetRootBool(true);
    ASSERT_TRUE(access.InsertBool(0, "Proof", true, false));
    ASSERT_TRUE(access.Save());
    ASSERT_TRUE(access.Load());
    EXPECT_TRUE(access.HasAccess("Proof"));
}

TEST_F(HeldAccessTest, HeldListLivesUnderItsOwnName)
{
    CFakeHeldManager held;
    held.SetDataBase(&db);
    ASSERT_TRUE(held.LoadConnection(&input));
    ASSERT_TRUE(held.InsertBool(0, "Hold me", true, false));
    ASSERT_TRUE(held.Save());
    // A held list is named by its connection alone, with no site folder in the path.
    EXPECT_TRUE(fs::exists(SysPosix(db, "QVPGB:QVHeldSetups:000000FF.data")));
    CFakeHeldManager back;
    back.SetDataBase(&db);
    ASSERT_TRUE(back.LoadConnection(&input));
    EXPECT_STREQ(back.BoolName(0), "Hold me");
}

TEST_F(HeldAccessTest, AnAccessListWithoutItsSiteHasNoFile)
{
    CFakeAccessManager unbound("QVTIFF");
    unbound.SetDataBase(&db);
    unbound.SetConnectionID(&input);
    ASSERT_TRUE(unbound.InsertBool(0, "x", true, false));
    EXPECT_FALSE(unbound.Save());
    EXPECT_FALSE(unbound.Load());
    // The entry was inserted as on, but after the failed load it no longer grants access.
    EXPECT_FALSE(unbound.HasAccess("x"));
}

TEST_F(HeldAccessTest, WithoutStoreOrPermissionTheStoreIsNotTouched)
{
    CFakeAccessManager loose("QVTIFF");
    ASSERT_TRUE(loose.InsertBool(0, "x", true, false));
    EXPECT_TRUE(loose.Load());
    EXPECT_EQ(loose.NumberBools(), 1) << "no store: the list stays";
    EXPECT_TRUE(loose.Save());

    // Has a store, a connection and a site, so the refusal from AllowSaveLoad is the one thing
    // that keeps it off the disk.
    struct CNoStore : CFakeAccessManager {
        CNoStore()
            : CFakeAccessManager("QVTIFF")
        {
        }
        bool AllowSaveLoad() override { return false; }
    } closed;
    closed.SetDataBase(&db);
    closed.SetConnectionID(&input);
    closed.SetSiteDBFilename(&site, "QVTIFF:QVSites:");
    ASSERT_TRUE(closed.InsertBool(0, "x", true, false));
    EXPECT_TRUE(closed.Save());
    // The manager has the fixture's site and connection, so this is the file a real save would
    // have made.
    EXPECT_FALSE(fs::exists(ListFile()));
    EXPECT_TRUE(closed.Load());
    // Unlike the manager without a store, a refused load reports success but empties the list.
    EXPECT_EQ(closed.NumberBools(), 0);
}

} // namespace
