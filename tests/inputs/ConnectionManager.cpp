// The inputs of one kind: identifiers, loading with its refusals, insert,
// replace and delete with the data files that go with an input, and saving
// the list so that a failure at any step keeps the stored inputs.
#include "inputs/ConnectionManager.h"

#include "database/DataBase.h"
#include "database/Sites.h"
#include "database/Users.h"
#include "database/PasswordHash.h"
#include "inputs/InputPaths.h"
#include "support/DatabaseFakes.h"
#include "support/FileFaults.h"
#include "support/FilesTestSupport.h"
#include "support/FolderTree.h"
#include "support/TestKind.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using qvtest::CScratchFolder;

namespace {

// Shared ground for these tests: one manager, `inputs`, tied to a fresh database and to a cache
// that only records its calls. Its list starts empty, so a test fills it with InsertConnection or
// stores records first and calls LoadConnections; tests that check a reload build a second manager
// on the same database.
class ConnectionManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Every test starts from an empty data folder.
        fs::remove_all(DataRoot() / "Data");
        // The database comes after the folder has been removed, and the manager after the
        // database, because Init keeps working with the pointer it is given.
        db = std::make_unique<CDataBase>();
        // The two nulls stand where ConnectionFilesTest passes its user and site managers. The
        // last argument is false to leave the stored list unread; with true, Init loads it at
        // once.
        inputs.Init(db.get(), nullptr, nullptr, &cache, 0, nullptr, false);
    }

    // QUARRYVIEW_HOME must be set before the tests run, since a path cannot be built from the null
    // pointer that getenv gives for a missing variable.
    static fs::path DataRoot() { return std::getenv("QUARRYVIEW_HOME"); }
    // Takes a colon-separated path relative to the system space, which already ends in its
    // separator, so an empty string gives the folder itself.
    fs::path SysPosix(std::string const& relative) { return PosixOf((db->GetSysSpace() + relative).c_str()); }
    fs::path ConnectionFile() { return SysPosix("QVTEST:QVConnection.data"); }

    // With an ID of -1 the manager hands out the next free one at the insert; an ID given here is
    // kept, and later ones are counted on from it.
    CTestConnection Input(char const* name, int id = -1, char const* folder = "Disk:Jobs:")
    {
        CTestConnection c;
        c.SetName(name);
        c.SetID(id);
        c.SetImagePath(folder);
        return c;
    }

    // Writes records straight into the connection file.
    void StoreRecords(std::vector<std::vector<uint8_t>> const& records)
    {
        // Record i goes to position i of the file, so the order of the vector is the order a load
        // should give. A failed ASSERT leaves only this helper, not the test that called it.
        for (size_t i = 0; i < records.size(); ++i) {
            ASSERT_TRUE(db->WriteConnection(records[i].data(), static_cast<int>(records[i].size()), "QVTEST",
                                            static_cast<int>(i)));
        }
    }

    // The names and IDs of a manager's list.
    static std::vector<std::pair<std::string, int>> List(CConnectionManager& m)
    {
        // Walks indexes from 0 up to the count, so the default input at index -1 does not show up
        // in the result.
        std::vector<std::pair<std::string, int>> list;
        for (int i = 0; i < m.NumberConnections(kTestConnectionType); ++i) {
            CConnection* c = m.GetConnection(i, kTestConnectionType);
            list.emplace_back(c->Name(), c->ID());
        }
        return list;
    }

    // Members are destroyed in reverse order, so the manager goes before the cache and the
    // database whose raw pointers it was given. Keep `db` first and `inputs` last.
    std::unique_ptr<CDataBase> db;
    CFakeDiskCache cache;
    CTestConnectionManager inputs;
};

// ---- Identifiers ----------------------------------------------------------------------------

TEST_F(ConnectionManagerTest, LoadingRaisesTheNextIDPastEveryIDReadAndIDsAreNeverReused)
{
    // The higher ID is stored first, so a manager that counted on from the last record read would
    // continue at 3 instead of 8.
    StoreRecords({Input("Seven", 7).Record(), Input("Two", 2).Record()});
    CTestConnectionManager loaded;
    // Moves the counter to 3 before the load, to show that loading raises a counter already in
    // use: the highest ID read is 7, so the next one is 8.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(loaded.NewConnectionID(), i);
    loaded.Init(db.get(), nullptr, nullptr, nullptr, 0, nullptr, true);
    ASSERT_EQ(List(loaded), (std::vector<std::pair<std::string, int>>{{"Seven", 7}, {"Two", 2}}));

    // `fresh` carries -1 at both inserts, so each one draws a new ID: 8 first, then 9, although 8
    // has been deleted in between.
    CTestConnection fresh = Input("Fresh");
    ASSERT_TRUE(loaded.InsertConnection(2, &fresh, kTestConnectionType));
    EXPECT_EQ(loaded.GetConnection(2, kTestConnectionType)->ID(), 8);
    ASSERT_TRUE(loaded.DeleteConnection(2, kTestConnectionType));
    ASSERT_TRUE(loaded.InsertConnection(2, &fresh, kTestConnectionType));
    EXPECT_EQ(loaded.GetConnection(2, kTestConnectionType)->ID(), 9) << "a deleted input's ID is not handed out again";
}

TEST_F(ConnectionManagerTest, TheLastIDIsHandedOutOnceAndThenNoMore)
{
    // One below the largest 32-bit signed value. Inserting it leaves exactly one ID, 0x7FFFFFFF;
    // after that the counter must report -1 and not wrap round to negative numbers.
    CTestConnection top = Input("Top", 0x7FFFFFFE);
    ASSERT_TRUE(inputs.InsertConnection(0, &top, kTestConnectionType));
    EXPECT_EQ(inputs.NewConnectionID(), 0x7FFFFFFF);
    EXPECT_EQ(inputs.NewConnectionID(), -1);
    // This input needs an ID from the manager and none is left, so the insert is refused and the
    // list stays at one entry.
    CTestConnection more = Input("More");
    EXPECT_FALSE(inputs.InsertConnection(1, &more, kTestConnectionType));
    EXPECT_EQ(inputs.NumberConnections(kTestConnectionType), 1);
}

// ---- Loading ---------------------------------------------------------------------------------

TEST_F(ConnectionManagerTest, ARecordOfAnotherLengthLoadsNothing)
{
    // A wrong record length refuses the whole load, so the well-formed second record is not taken
    // either. A bad value inside a record of the right length costs only that record, as the next
    // test shows.
    std::vector<uint8_t> shorter = Input("Short", 1).Record();
    shorter.resize(600);
    StoreRecords({shorter, Input("Later", 2).Record()});
    EXPECT_FALSE(inputs.LoadConnections());
    EXPECT_EQ(inputs.NumberConnections(kTestConnectionType), 0);
}

TEST_F(ConnectionManagerTest, RecordsOutOfRangeAreSkippedAndTheOthersLoad)
{
    // The two refused records sit between two good ones, which shows that loading goes on after a
    // refusal and that the list closes up: the fourth record ends at index 1.
    CTestConnection badUnits = Input("Units", 2);
    badUnits.SetClDnUnits(4);
    std::vector<uint8_t> unterminated = Input("Open", 3).Record();
    // Overwrites bytes 16 to 47, 32 in all, so that no terminating zero is left among them and a
    // string read from there would run on past its field.
    std::fill(unterminated.begin() + 16, unterminated.begin() + 48, 'x');
    StoreRecords({Input("First", 1).Record(), badUnits.Record(), unterminated, Input("Last", 4).Record()});
    EXPECT_TRUE(inputs.LoadConnections());
    EXPECT_EQ(List(inputs), (std::vector<std::pair<std::string, int>>{{"First", 1}, {"Last", 4}}));
}

TEST_F(ConnectionManagerTest, AFileWithOnlyRefusedRecordsLoadsNothing)
{
    // When every record is refused the load returns false, although the file itself could be read,
    // so true means that at least one input arrived.
    CTestConnection bad = Input("Units", 2);
    bad.SetPageUnits(9);
    StoreRecords({bad.Record()});
    EXPECT_FALSE(inputs.LoadConnections());
    EXPECT_EQ(inputs.NumberConnections(kTestConnectionType), 0);
}

TEST_F(ConnectionManagerTest, EachLoadedInputIsMarkedValidWhenItsFolderExists)
{
    // Both flags are stored as the opposite of the truth, so the test passes only if the load
    // works validity out from the folder and ignores the stored flag. The "Gone:" folder is never
    // created.
    CScratchFolder folder;
    CTestConnection there = Input("There", 1, folder.HFS().c_str());
    there.SetValid(false);
    CTestConnection gone = Input("Gone", 2, folder.HFS("Gone:").c_str());
    gone.SetValid(true);
    StoreRecords({there.Record(), gone.Record()});
    ASSERT_TRUE(inputs.LoadConnections());
    EXPECT_TRUE(inputs.GetConnection(0, kTestConnectionType)->IsValid());
    EXPECT_FALSE(inputs.GetConnection(1, kTestConnectionType)->IsValid());
}

TEST_F(ConnectionManagerTest, WithoutADatabaseNothingLoadsAndSavingIsANoOp)
{
    // Init is never called on this manager. The list still works in memory, and saving or clearing
    // counts as success because there is no store to change; only loading reports false.
    CTestConnectionManager unlinked;
    EXPECT_FALSE(unlinked.LoadConnections());
    CTestConnection c = Input("A");
    ASSERT_TRUE(unlinked.InsertConnection(0, &c, kTestConnectionType));
    EXPECT_TRUE(unlinked.WriteConnections());
    EXPECT_TRUE(unlinked.ClearConnections());
    EXPECT_TRUE(unlinked.DeleteConnection(0, kTestConnectionType));
}

// ---- The list --------------------------------------------------------------------------------

TEST_F(ConnectionManagerTest, InsertTakesACopyAtTheIndexOrAsTheDefault)
{
    // C goes in at index 1 and B then pushes it to index 2. IDs follow the order of the inserts,
    // not the positions, which is why B has 2 and C has 1.
    CTestConnection a = Input("A"), b = Input("B"), c = Input("C"), d = Input("Default");
    ASSERT_TRUE(inputs.InsertConnection(0, &a, kTestConnectionType));
    ASSERT_TRUE(inputs.InsertConnection(1, &c, kTestConnectionType));
    ASSERT_TRUE(inputs.InsertConnection(1, &b, kTestConnectionType));
    // With three entries, index 3 would still append; 4 would leave a gap. Below zero only -1 has
    // a meaning, the default, so -2 is refused too.
    EXPECT_FALSE(inputs.InsertConnection(4, &b, kTestConnectionType)) << "past the end";
    EXPECT_FALSE(inputs.InsertConnection(-2, &b, kTestConnectionType));
    EXPECT_FALSE(inputs.InsertConnection(0, &b, kConnectionTIFF)) << "a kind argument of another kind";
    EXPECT_EQ(List(inputs), (std::vector<std::pair<std::string, int>>{{"A", 0}, {"B", 2}, {"C", 1}}));
    // The caller's object may change or go away after the insert without touching the list.
    a.SetName("Changed after the insert");
    EXPECT_STREQ(inputs.GetConnection(0, kTestConnectionType)->Name(), "A");

    EXPECT_FALSE(inputs.HasDefaultConnection(kTestConnectionType));
    // The default is held apart from the list: it has its own flag, and the count stays at 3.
    ASSERT_TRUE(inputs.InsertConnection(-1, &d, kTestConnectionType));
    EXPECT_TRUE(inputs.HasDefaultConnection(kTestConnectionType));
    EXPECT_STREQ(inputs.GetConnection(-1, kTestConnectionType)->Name(), "Default");
    EXPECT_EQ(inputs.NumberConnections(kTestConnectionType), 3);
}

TEST_F(ConnectionManagerTest, AnIndexOutsideTheListGivesTheKindsTemplate)
{
    CTestConnection a = Input("A"), b = Input("B");
    inputs.InsertConnection(0, &a, kTestConnectionType);
    inputs.InsertConnection(1, &b, kTestConnectionType);
    // The comparisons below are of pointers, so an index outside the list must give this very
    // object and not an equal copy. A caller cannot tell a bad index by a null result.
    CConnection* tmpl = inputs.DefaultConnection(kConnectionAll);
    ASSERT_NE(tmpl, nullptr);
    EXPECT_EQ(inputs.GetConnection(5, kTestConnectionType), tmpl);
    // Index 2 equals the count and is the first one past the end, the edge where an off-by-one
    // error would show.
    EXPECT_EQ(inputs.GetConnection(2, kTestConnectionType), tmpl);
    EXPECT_EQ(inputs.GetConnection(-1, kTestConnectionType), tmpl) << "no default yet";
    EXPECT_EQ(inputs.GetConnection(-7, kTestConnectionType), tmpl);
}

TEST_F(ConnectionManagerTest, ReplacingWithAnotherLocationDeletesTheDataFilesAndKeepsTheID)
{
    CTestConnection old = Input("Old", 5, "Disk:Jobs:");
    ASSERT_TRUE(inputs.InsertConnection(0, &old, kTestConnectionType));
    CFolderTree data(SysPosix(""));
    // The file name is the input's ID, 5, as eight hex digits.
    data.File("QVTEST/QVPageSetups/00000005.data", 10);

    struct SCase {
        char const* what;
        std::function<void(CTestConnection&)> change;
        bool moved;
    } cases[] = {
        {"the name only", [](CTestConnection& c) { c.SetName("Renamed"); }, false},
        {"sub-folder scanning", [](CTestConnection& c) { c.SetScanDirectories(!c.ScanDirectories()); }, true},
        {"the input folder", [](CTestConnection& c) { c.SetImagePath("Disk:Other:"); }, true},
    };
    // Each round edits what the previous one left in the list, so the changes add up, and `moved`
    // refers to the difference from that state, not from the first input.
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.what);
        // Put back each round, because a round that moves the input deletes it.
        data.File("QVTEST/QVPageSetups/00000005.data", 10);
        cache.calls.clear();
        CTestConnection edited(*static_cast<CTestConnection*>(inputs.GetConnection(0, kTestConnectionType)));
        // A false ID, to show that the replacement takes over the ID already in the list. The data
        // files are named after that ID, so it must survive an edit.
        edited.SetID(99);
        c.change(edited);
        // Asked before the replacement; afterwards the stored input would equal the edited one and
        // no change could be seen.
        EXPECT_EQ(inputs.LocationChanged(0, &edited), c.moved);
        ASSERT_TRUE(inputs.ReplaceConnection(0, &edited, kTestConnectionType));
        EXPECT_EQ(inputs.GetConnection(0, kTestConnectionType)->ID(), 5) << "the old ID stays";
        EXPECT_STREQ(inputs.GetConnection(0, kTestConnectionType)->ImagePath(), edited.ImagePath());
        EXPECT_EQ(fs::exists(data.Posix("QVTEST/QVPageSetups/00000005.data")), !c.moved);
        if (c.moved) {
            ASSERT_EQ(cache.calls.size(), 1u);
            EXPECT_EQ(cache.calls[0].what, "connection");
            EXPECT_EQ(cache.calls[0].path, "QVTEST");
            // The fake cache notes the input's ID in this field, so 5 is the ID here and not a
            // size.
            EXPECT_EQ(cache.calls[0].limitKB, 5);
        } else {
            EXPECT_TRUE(cache.calls.empty());
        }
    }
    // The object is of the test kind and only the argument differs. InsertConnection refuses the
    // same mismatch.
    CTestConnection tiffLike = Input("Other kind");
    EXPECT_TRUE(inputs.ReplaceConnection(0, &tiffLike, kConnectionTIFF)) << "the kind argument is not checked";
}

TEST_F(ConnectionManagerTest, DeletingTheDefaultRemovesItsFilesAndClearsTheFlagOnly)
{
    CTestConnection d = Input("Default", 3);
    ASSERT_TRUE(inputs.InsertConnection(-1, &d, kTestConnectionType));
    CFolderTree data(SysPosix(""));
    data.File("QVUsers/FFFFFFFF/QVTEST/QVConnections/00000003.data", 20);
    // Ties the planted file to the path builder: the same place, written with colons, is what
    // MakeJobCachePath gives for ID 3.
    ASSERT_EQ(std::string(db->MakeJobCachePath("QVTEST", 3)),
              db->GetSysSpace() + std::string("QVUsers:FFFFFFFF:QVTEST:QVConnections:00000003.data"));

    ASSERT_TRUE(inputs.DeleteConnection(-1, kTestConnectionType));
    EXPECT_FALSE(fs::exists(data.Posix("QVUsers/FFFFFFFF/QVTEST/QVConnections/00000003.data")));
    EXPECT_FALSE(inputs.HasDefaultConnection(kTestConnectionType));
    // After the deletion index -1 gives the old object, not the template, so HasDefaultConnection
    // is the way to learn whether a default is set.
    EXPECT_STREQ(inputs.GetConnection(-1, kTestConnectionType)->Name(), "Default") << "the object stays";
    ASSERT_EQ(cache.calls.size(), 1u);
    EXPECT_EQ(cache.calls[0].limitKB, 3);
    EXPECT_FALSE(inputs.DeleteConnection(1, kTestConnectionType));
    EXPECT_FALSE(inputs.DeleteConnection(-2, kTestConnectionType));
}

// ---- Saving ----------------------------------------------------------------------------------

TEST_F(ConnectionManagerTest, SavedInputsLoadBackInOrderWithoutTheDefault)
{
    CTestConnection a = Input("A", 4), b = Input("B", 9), d = Input("Default", 1);
    // Marker is set on one input only, to show that this value travels through the record along
    // with the name and ID.
    b.SetMarker(77);
    inputs.InsertConnection(0, &a, kTestConnectionType);
    inputs.InsertConnection(1, &b, kTestConnectionType);
    inputs.InsertConnection(-1, &d, kTestConnectionType);
    ASSERT_TRUE(inputs.Save(kTestConnectionType));

    // A new manager holds nothing in memory, so what it lists can only have come from the file.
    CTestConnectionManager loaded;
    loaded.Init(db.get(), nullptr, nullptr, nullptr, 0, nullptr, true);
    EXPECT_EQ(List(loaded), (std::vector<std::pair<std::string, int>>{{"A", 4}, {"B", 9}}));
    EXPECT_EQ(static_cast<CTestConnection*>(loaded.GetConnection(1, kTestConnectionType))->Marker(), 77);
    EXPECT_FALSE(loaded.HasDefaultConnection(kTestConnectionType));

    // A shorter list leaves no record of the longer one behind.
    ASSERT_TRUE(inputs.DeleteConnection(0, kTestConnectionType));
    ASSERT_TRUE(inputs.WriteConnections());
    CTestConnectionManager again;
    again.Init(db.get(), nullptr, nullptr, nullptr, 0, nullptr, true);
    EXPECT_EQ(List(again), (std::vector<std::pair<std::string, int>>{{"B", 9}}));

    ASSERT_TRUE(inputs.DeleteConnection(0, kTestConnectionType));
    ASSERT_TRUE(inputs.WriteConnections());
    EXPECT_FALSE(fs::exists(ConnectionFile())) << "an empty list is no file";
    // Clearing when the file is already gone counts as success.
    ASSERT_TRUE(inputs.ClearConnections());
}

// A crash at every step of a save, and a single failure at every step: the
// connection file holds the old bytes or the new bytes, never anything else,
// a failed save says so and leaves the old bytes, and a reload gives the old
// or the new list.
TEST_F(ConnectionManagerTest, ASaveThatFailsAtAnyStepKeepsTheStoredInputs)
{
    using SList = std::vector<std::pair<std::string, int>>;
    CTestConnection a = Input("Alpha", 1), b = Input("Beta", 2), c = Input("Gamma", 3);
    inputs.InsertConnection(0, &a, kTestConnectionType);
    inputs.InsertConnection(1, &b, kTestConnectionType);
    ASSERT_TRUE(inputs.WriteConnections());
    // Whole bytes and records are kept apart: a failed save must leave every byte as it was, while
    // any outcome is matched by its records against the old or new set.
    std::string oldBytes = qvtest::ReadWholeFile(ConnectionFile());
    std::string oldRecords = qvtest::DataFileRecords(oldBytes);
    SList oldList = List(inputs);

    // A save makes this instance's changes since the list was read: each
    // round reads the old list and makes the same two changes.
    CTestConnection renamed = Input("Beta 2", 2);
    // Init reads the old list first, so the insert at 2 appends Gamma and the replacement at 1
    // renames Beta, which keeps ID 2.
    auto changed = [&](CTestConnectionManager& m) {
        m.Init(db.get(), nullptr, nullptr, nullptr, 0, nullptr, true);
        m.InsertConnection(2, &c, kTestConnectionType);
        m.ReplaceConnection(1, &renamed, kTestConnectionType);
    };
    CTestConnectionManager first;
    changed(first);
    SList newList = List(first);
    std::string dataFolder = SysPosix("").string();
    // A trial save without faults counts the file calls under the data folder. The rounds below
    // repeat the same changes, so this count covers each step of their saves.
    int steps = CountFileCalls([&] { ASSERT_TRUE(first.WriteConnections()); }, dataFolder);
    std::string newRecords = qvtest::DataFileRecords(qvtest::ReadWholeFile(ConnectionFile()));
    // With no steps the loops below would not run and the test would pass without checking
    // anything; with equal records, old and new could not be told apart.
    ASSERT_GT(steps, 0);
    ASSERT_NE(oldRecords, newRecords);

    for (bool crash : {true, false}) {
        for (int k = 1; k <= steps; ++k) {
            SCOPED_TRACE((crash ? "crash at step " : "failure at step ") + std::to_string(k));
            // Restores the starting point before `changed` reads the list, since an earlier round
            // may have stored the new one.
            qvtest::WriteWholeFile(ConnectionFile(), oldBytes);
            CTestConnectionManager round;
            changed(round);
            bool saved;
            {
                // The faults cover the save alone: the list was read before this block, and the
                // checks read the file after it, when `faults` has gone.
                CFileFaults faults;
                faults.OnlyUnder(dataFolder);
                if (crash)
                    faults.CrashAt(k, ENOSPC);
                else
                    faults.FailAt(k, EIO);
                saved = round.WriteConnections();
                // Makes sure a fault really struck; otherwise the round would only have tested an
                // ordinary save.
                EXPECT_GE(faults.FailedCount(), 1) << faults.Describe();
            }
            std::string now = qvtest::ReadWholeFile(ConnectionFile());
            std::string records = qvtest::DataFileRecords(now);
            EXPECT_TRUE(records == oldRecords || records == newRecords);
            if (!saved) {
                EXPECT_EQ(now, oldBytes);
            }
            // Reading through a new manager shows that what was left is also a list that loads,
            // not just bytes that match.
            CTestConnectionManager reloaded;
            reloaded.Init(db.get(), nullptr, nullptr, nullptr, 0, nullptr, true);
            SList list = List(reloaded);
            EXPECT_TRUE(list == oldList || list == newList);
        }
    }
}

// ---- An input's data files ------------------------------------------------------------------

class ConnectionFilesTest : public ConnectionManagerTest {
protected:
    // Adds one user and one site at index 1, next to those already at index 0, so that deletion
    // has to go through several users and sites.
    void SetUp() override
    {
        // Must come first, since it creates the database that the user and site managers are
        // started with.
        ConnectionManagerTest::SetUp();
        // The limits belong to no object, so they would carry over into later tests if TearDown
        // did not reset them.
        SetPasswordHashLimits(1, 8192);
        users.Init(db.get());
        CUser night;
        night.SetUserName("Night");
        night.SetID(0x2A);
        ASSERT_TRUE(users.InsertUser(1, &night));
        sites.Init(db.get());
        CSite annex;
        annex.SetSiteName("Annex");
        annex.SetID(0x3B);
        ASSERT_TRUE(sites.InsertSite(1, &annex));
        // A second Init on the same manager, now with the users and sites whose folders it must
        // search.
        inputs.Init(db.get(), &users, &sites, &cache, 0, nullptr, false);
    }
    void TearDown() override { ResetPasswordHashLimits(); }

    CUserManager users;
    CSiteManager sites;
};

TEST_F(ConnectionFilesTest, DeletingAnInputRemovesOnlyItsOwnFiles)
{
    // The five-digit ID shows both name forms: 00012345 for data files and CID12345 for thumbnail
    // folders, where 7 gives CID00007.
    CTestConnection gone = Input("Gone", 0x12345), kept = Input("Kept", 0x7);
    ASSERT_TRUE(inputs.InsertConnection(0, &gone, kTestConnectionType));
    ASSERT_TRUE(inputs.InsertConnection(1, &kept, kTestConnectionType));
    std::string u0 = HexID8(users.GetUser(0)->GetID()), u1 = HexID8(users.GetUser(1)->GetID());
    std::string s0 = HexID8(sites.GetSite(0)->GetID()), s1 = HexID8(sites.GetSite(1)->GetID());

    CFolderTree data(SysPosix(""));
    std::vector<std::string> goneFiles = {
        "QVTEST/QVPageSetups/00012345.data",
        "QVUsers/" + u0 + "/QVTEST/QVConnections/00012345.data",
        "QVUsers/" + u1 + "/QVTEST/QVConnections/00012345.data",
        "QVUsers/" + u0 + "/QVTEST/QVThumbnails/CID12345/TID00001.TMB",
        "QVUsers/" + u0 + "/QVTEST/QVThumbnails/CID12345/TID0000A.TMB",
        "QVUsers/" + u1 + "/QVTEST/QVThumbnails/CID12345/TID00003.TMB",
        "QVTEST/QVSites/" + s0 + "/00012345.data",
        "QVTEST/QVSites/" + s1 + "/00012345.data",
    };
    for (std::string const& f : goneFiles)
        data.File(f, 64);
    // The other input of the kind, the same ID of another kind, the kind's
    // connection file, and the operator's own files.
    data.File("QVTEST/QVPageSetups/00000007.data", 64)
        .File("QVUsers/" + u0 + "/QVTEST/QVConnections/00000007.data", 64)
        .File("QVUsers/" + u0 + "/QVTEST/QVThumbnails/CID00007/TID00001.TMB", 64)
        .File("QVUsers/" + u1 + "/QVTEST/QVThumbnails/CID12345/Notes.txt", 64)
        .Strays("QVUsers/" + u1 + "/QVTEST/QVThumbnails/CID12345")
        .File("QVTEST/QVSites/" + s1 + "/00000007.data", 64)
        .File("QVPGB/QVPageSetups/00012345.data", 64)
        .File("QVUsers/" + u0 + "/QVPGB/QVConnections/00012345.data", 64)
        .File("QVTEST/QVConnection.data", 64);
    // Taken after all files are in place, so the comparison covers the whole tree and also catches
    // a file that was wrongly added.
    auto before = data.Snapshot();

    ASSERT_TRUE(inputs.DeleteConnection(0, kTestConnectionType));

    auto expected = before;
    for (std::string const& f : goneFiles)
        expected.erase(f);
    // This thumbnail folder goes because the deletion empties it. The second user's folder of the
    // same name stays, as it still holds Notes.txt and the strays.
    expected.erase("QVUsers/" + u0 + "/QVTEST/QVThumbnails/CID12345/");
    EXPECT_EQ(data.Snapshot(), expected);
    EXPECT_EQ(List(inputs), (std::vector<std::pair<std::string, int>>{{"Kept", 7}}));
    ASSERT_EQ(cache.calls.size(), 1u);
    EXPECT_EQ(cache.calls[0].path, "QVTEST");
    EXPECT_EQ(cache.calls[0].limitKB, 0x12345);
}

TEST_F(ConnectionFilesTest, MissingFilesArePassedOverAndAFileThatStaysIsReported)
{
    // Never inserted: DeleteConnectionFiles works from the ID of the object it is given, not from
    // the list.
    CTestConnection input = Input("Input", 0x21);
    EXPECT_TRUE(inputs.DeleteConnectionFiles(&input)) << "nothing there";

    CFolderTree data(SysPosix(""));
    data.File("QVTEST/QVPageSetups/00000021.data", 8)
        .File("QVTEST/QVSites/" + HexID8(sites.GetSite(1)->GetID()) + "/00000021.data", 8);
    {
        CFileFaults faults;
        // Limits the faults to the page setups, so the site file with the same ID can still be
        // deleted and shows that the work goes on after a failure.
        faults.OnlyUnder(data.Posix("QVTEST/QVPageSetups"));
        faults.CrashAt(1, EACCES);
        EXPECT_FALSE(inputs.DeleteConnectionFiles(&input));
    }
    EXPECT_TRUE(fs::exists(data.Posix("QVTEST/QVPageSetups/00000021.data")));
    EXPECT_FALSE(fs::exists(data.Posix("QVTEST/QVSites/" + HexID8(sites.GetSite(1)->GetID()) + "/00000021.data")))
        << "one file that stays does not stop the others";
}

} // namespace
