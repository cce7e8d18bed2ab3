// Inputs of every kind behind one manager: routing by kind, the counted
// index across kinds, defaults, the inputs of no kind handed out where
// nothing answers, loading and saving through the kind managers; and the
// no-input kind's connection, job manager and lists.
#include "inputs/MultiConnectionManager.h"

#include "database/DataBase.h"
#include "inputs/null/NULLConnection.h"
#include "inputs/null/NULLLists.h"

#include "support/DatabaseFakes.h"
#include "support/TestKind.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>

namespace {

// The test kind under another kind number and folder name.
class CKindConnection : public CTestConnection {
public:
    // The kind number is given at construction, so this one class stands in for RIP, TIFF and LEN
    // inputs alike.
    explicit CKindConnection(int type) : m_Type(type) {}
    int ConnectionType() const override { return m_Type; }
    // Both copies must be made here: create gives a blank input of the same kind, clone one with
    // this input's state as well. Inherited versions would know nothing of m_Type. With nothrow,
    // running out of memory gives null instead of an exception.
    CConnection* create() const override { return new (std::nothrow) CKindConnection(m_Type); }
    CConnection* clone() const override { return new (std::nothrow) CKindConnection(*this); }

private:
    int m_Type;
};

// A manager for one kind. Its template carries the kind number, so the manager's own kind and that
// of its template cannot drift apart.
class CKindManager : public CConnectionManager {
public:
    CKindManager(int type, char const* name) : m_Name(name), m_Template(type) {}
    char const* ConnectionName() const override { return m_Name.c_str(); }
    int ConnectionType() const override { return m_Template.ConnectionType(); }
    // The address of a member: never null, the same for the manager's whole life, and not the
    // caller's to delete. The tests compare this pointer to recognise the template.
    CConnection* DefaultConnection(int) override { return &m_Template; }

private:
    // Held as a string of its own, so the pointer from ConnectionName stays good as long as the
    // manager lives.
    std::string m_Name;
    CKindConnection m_Template;
};

CKindConnection Input(int type, char const* name)
{
    CKindConnection input(type);
    input.SetName(name);
    input.SetImagePath("Disk:Jobs:");
    return input;
}

// Each test starts with two RIP inputs and two TIFF inputs and no default, so the counted indexes
// 0 to 3 are R0, R1, T0, T1.
class MultiInputTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Static, so the number goes up with each test in the run and every test gets a user space
        // of its own; inputs saved by one are kept apart from the next.
        static int user = 8000;
        db.SetUserSpace(user++);
        // The order in this array is the order in which a counted index runs through the kinds:
        // RIP before TIFF.
        CConnectionManager* managers[] = {new CKindManager(kConnectionRIP, "QVKRIP"),
                                          new CKindManager(kConnectionTIFF, "QVKTIFF")};
        // The answer is the number of managers taken. The last argument says whether stored inputs
        // are loaded at once; false leaves the lists empty for the loops below.
        ASSERT_EQ(all.Init(&db, nullptr, nullptr, nullptr, 2, managers, false), 2);
        for (char const* name : {"R0", "R1"}) {
            CKindConnection input = Input(kConnectionRIP, name);
            // Inserting at the kind's current count appends: R0 goes in at 0, R1 at 1.
            ASSERT_TRUE(all.InsertConnection(all.NumberConnections(kConnectionRIP), &input, kConnectionRIP));
        }
        for (char const* name : {"T0", "T1"}) {
            CKindConnection input = Input(kConnectionTIFF, name);
            ASSERT_TRUE(all.InsertConnection(all.NumberConnections(kConnectionTIFF), &input, kConnectionTIFF));
        }
    }

    // The result of GetConnection is used unchecked, which relies on the manager answering with an
    // input even where no list entry matches.
    std::string NameAt(int index, int kind) { return all.GetConnection(index, kind)->Name(); }

    // Declared before the manager that is given its address, so it is destroyed after it.
    CDataBase db;
    CMultiConnectionManager all;
};

TEST_F(MultiInputTest, AnIndexCountsThroughTheKindsInTheirOrder)
{
    EXPECT_EQ(NameAt(0, kConnectionAll), "R0");
    EXPECT_EQ(NameAt(1, kConnectionAll), "R1");
    // Index 2 passes over the two RIP inputs and leaves 2 - 2 = 0, the first TIFF input.
    EXPECT_EQ(NameAt(2, kConnectionAll), "T0");
    EXPECT_EQ(NameAt(3, kConnectionAll), "T1");
    // With a kind, the index is that kind's own.
    EXPECT_EQ(NameAt(1, kConnectionTIFF), "T1");
    EXPECT_EQ(NameAt(0, kConnectionRIP), "R0");
    EXPECT_EQ(all.GetConnection(5, kConnectionTIFF), all.DefaultConnection(kConnectionTIFF)); // its template

    // Past the end of all kinds there is no single template to fall back on, so the answer is an
    // input of no kind. Index 4, the first past the four, gives the same object as 10.
    CConnection* past = all.GetConnection(10, kConnectionAll);
    ASSERT_NE(past, nullptr);
    EXPECT_EQ(past->ConnectionType(), kConnectionNone);
    EXPECT_EQ(past->ConnectionName(), nullptr);
    EXPECT_EQ(past, all.GetConnection(4, kConnectionAll));

    // The same through the store's view of the inputs.
    CMultiConnectionManagerBase* base = &all;
    EXPECT_EQ(base->NumberConnections(kAllConnectionKinds), 4);
    EXPECT_EQ(base->GetConnection(3, kAllConnectionKinds), all.GetConnection(3, kConnectionAll));
    EXPECT_EQ(base->DataBase(), &db);
}

TEST_F(MultiInputTest, CountsPerKindAndInAll)
{
    EXPECT_EQ(all.NumberConnections(kConnectionAll), 4);
    EXPECT_EQ(all.NumberConnections(kConnectionRIP), 2);
    EXPECT_EQ(all.NumberConnections(kConnectionTIFF), 2);
    // A count above zero therefore does not prove that the kind has a manager.
    EXPECT_EQ(all.NumberConnections(kConnectionLEN), 4); // no LEN manager: all of them
}

TEST_F(MultiInputTest, InsertingNeedsAManagerOfTheKind)
{
    CKindConnection len = Input(kConnectionLEN, "L0");
    // Asking for all kinds does not help either: no manager takes a LEN input, and the lists stay
    // as they were.
    EXPECT_FALSE(all.InsertConnection(0, &len, kConnectionLEN));
    EXPECT_FALSE(all.InsertConnection(0, &len, kConnectionAll));
    EXPECT_EQ(all.NumberConnections(kConnectionAll), 4);

    CKindConnection tiff = Input(kConnectionTIFF, "T-first");
    EXPECT_TRUE(all.InsertConnection(0, &tiff, kConnectionTIFF));
    // Place 0 among the TIFF inputs is counted index 2, after the two RIP inputs; T0 moves up to
    // 3.
    EXPECT_EQ(NameAt(2, kConnectionAll), "T-first");
    EXPECT_EQ(all.NumberConnections(kConnectionRIP), 2);
}

TEST_F(MultiInputTest, ReplacingAndDeletingByACountedIndex)
{
    CKindConnection replacement = Input(kConnectionTIFF, "T1b");
    // Counted index 3 is TIFF index 3 - 2 = 1. The same index in the RIP list is left alone.
    EXPECT_TRUE(all.ReplaceConnection(3, &replacement, kConnectionAll));
    EXPECT_EQ(NameAt(1, kConnectionTIFF), "T1b");
    EXPECT_EQ(NameAt(1, kConnectionRIP), "R1");

    EXPECT_TRUE(all.DeleteConnection(2, kConnectionAll)); // T0
    EXPECT_EQ(all.NumberConnections(kConnectionTIFF), 1);
    // The delete closes the gap, so T1b drops from 3 to 2. Three inputs remain, which is why index
    // 3 fails just below.
    EXPECT_EQ(NameAt(2, kConnectionAll), "T1b");
    EXPECT_FALSE(all.DeleteConnection(3, kConnectionAll));
    EXPECT_FALSE(all.ReplaceConnection(7, &replacement, kConnectionAll));

    EXPECT_TRUE(all.DeleteConnection(0, kConnectionRIP));
    EXPECT_EQ(NameAt(0, kConnectionAll), "R1");
}

TEST_F(MultiInputTest, TheDefaultComesFromTheFirstManagerThatHasOne)
{
    EXPECT_FALSE(all.HasDefaultConnection(kConnectionAll));
    // Index -1 stands for the default. With no default in any kind the answer is still an input,
    // one of no kind.
    CConnection* none = all.GetConnection(-1, kConnectionAll);
    EXPECT_EQ(none->ConnectionType(), kConnectionNone);
    CConnection* noKind = all.DefaultConnection(kConnectionLEN);
    EXPECT_EQ(noKind->ConnectionType(), kConnectionNone);
    // Three different inputs of no kind, each kept for the whole run.
    EXPECT_NE(none, noKind);
    EXPECT_NE(none, all.GetConnection(10, kConnectionAll));
    EXPECT_NE(noKind, all.GetConnection(10, kConnectionAll));
    EXPECT_EQ(none, all.GetConnection(-1, kConnectionAll));
    CKindConnection replacement = Input(kConnectionTIFF, "Nothing to replace");
    // The input handed out for a missing default is no list entry, so it can be neither replaced
    // nor deleted.
    EXPECT_FALSE(all.ReplaceConnection(-1, &replacement, kConnectionAll));
    EXPECT_FALSE(all.DeleteConnection(-1, kConnectionAll));

    CKindConnection standard = Input(kConnectionTIFF, "TIFF default");
    // Inserting at -1 is what makes a default; the calls just above show that replacing cannot.
    ASSERT_TRUE(all.InsertConnection(-1, &standard, kConnectionTIFF));
    EXPECT_TRUE(all.HasDefaultConnection(kConnectionAll));
    EXPECT_TRUE(all.HasDefaultConnection(kConnectionTIFF));
    // RIP comes first but has no default, so a question to all kinds passes on to TIFF, for
    // reading, replacing and deleting alike.
    EXPECT_FALSE(all.HasDefaultConnection(kConnectionRIP));
    EXPECT_EQ(NameAt(-1, kConnectionAll), "TIFF default");
    CKindConnection changed = Input(kConnectionTIFF, "TIFF default 2");
    EXPECT_TRUE(all.ReplaceConnection(-1, &changed, kConnectionAll));
    EXPECT_EQ(NameAt(-1, kConnectionAll), "TIFF default 2");
    EXPECT_TRUE(all.DeleteConnection(-1, kConnectionAll));
    EXPECT_FALSE(all.HasDefaultConnection(kConnectionAll));
}

TEST_F(MultiInputTest, SavedInputsOfEveryKindLoadAgain)
{
    ASSERT_TRUE(all.Save(kConnectionAll));
    CMultiConnectionManager again;
    CConnectionManager* managers[] = {new CKindManager(kConnectionRIP, "QVKRIP"),
                                      new CKindManager(kConnectionTIFF, "QVKTIFF")};
    // Given the same database and user space, a second manager loads during Init what the first
    // one saved.
    EXPECT_EQ(again.Init(&db, nullptr, nullptr, nullptr, 2, managers, true), 2);
    EXPECT_EQ(again.NumberConnections(kConnectionAll), 4);
    EXPECT_EQ(std::string(again.GetConnection(3, kConnectionAll)->Name()), "T1");

    // A kind without stored inputs does not keep the next kind from loading.
    ASSERT_TRUE(all.DeleteConnection(0, kConnectionRIP));
    // Index 0 again: after the first delete R1 has moved down to it.
    ASSERT_TRUE(all.DeleteConnection(0, kConnectionRIP));
    ASSERT_TRUE(all.Save(kConnectionRIP)); // the RIP kind's file goes
    CMultiConnectionManager third;
    CConnectionManager* more[] = {new CKindManager(kConnectionRIP, "QVKRIP"),
                                  new CKindManager(kConnectionTIFF, "QVKTIFF")};
    third.Init(&db, nullptr, nullptr, nullptr, 2, more, false);
    // False tells that some kind had nothing to load, not that nothing was loaded: the two TIFF
    // inputs are there.
    EXPECT_FALSE(third.LoadConnections());
    EXPECT_EQ(third.NumberConnections(kConnectionTIFF), 2);
}

TEST(MultiInputEmpty, WithoutKindManagersEveryLookupStillAnswers)
{
    CMultiConnectionManager none;
    // No database and no managers: the lookups below must not depend on either.
    EXPECT_EQ(none.Init(nullptr, nullptr, nullptr, nullptr, 0, nullptr, true), 0);
    EXPECT_EQ(none.ConnectionType(), kConnectionAll);
    EXPECT_EQ(none.ConnectionName(), nullptr);
    EXPECT_EQ(none.NumberConnections(kConnectionAll), 0);
    EXPECT_EQ(none.DataBase(), nullptr);
    EXPECT_EQ(none.GetConnection(0, kConnectionAll)->ConnectionType(), kConnectionNone);
    // With nothing to save or delete, both report success, so callers need no special case for an
    // empty manager.
    EXPECT_TRUE(none.Save(kConnectionAll));
    EXPECT_TRUE(none.DeleteConnectionFiles(none.GetConnection(0, kConnectionAll)));
}

// ---- The no-input kind ----------------------------------------------------------------------------

TEST(NoInputKind, TheConnectionHasNoNameSizeOrJobs)
{
    CNULLConnection input(0);
    EXPECT_EQ(input.ConnectionType(), kConnectionNone);
    EXPECT_EQ(input.ConnectionName(), nullptr);
    EXPECT_EQ(input.ConnectionSize(), -1);
    // This kind cannot be copied or made anew; code that clones inputs in general has to expect
    // null here.
    EXPECT_EQ(input.create(), nullptr);
    EXPECT_EQ(input.clone(), nullptr);
    EXPECT_EQ(input.NewJobManager(nullptr), nullptr);
    // Both start at values a cleared result would not have, so the checks show that the call
    // leaves its outputs untouched.
    std::string path = "kept";
    bool sub = true;
    input.GetImageScanPath(0, &path, &sub);
    EXPECT_EQ(path, "kept");
    EXPECT_TRUE(sub);

    // The caller owns the managers made here. Unlike the job manager, access and held managers
    // exist even for this kind.
    std::unique_ptr<CAccessManager> access(input.NewAccessManager(nullptr));
    ASSERT_NE(access, nullptr);
    for (char const* setup : {"", "Proof", "Any setup at all"})
        EXPECT_TRUE(access->HasAccess(setup)) << setup;
    // Access is never stored, though a file name is still answered.
    EXPECT_FALSE(access->AllowSaveLoad());
    EXPECT_STREQ(access->GetDBFilename(true), "QVNULL:NULLAccess");
    std::unique_ptr<CHeldManager> held(input.NewHeldManager(nullptr));
    ASSERT_NE(held, nullptr);
    EXPECT_TRUE(held->Save());
    EXPECT_STREQ(held->GetDBFilename(true), "QVNULL:NULLHeld");
}

TEST(NoInputKind, TheJobManagerScansNothing)
{
    CNULLConnection input(0);
    CNULLJobManager jobs(nullptr);
    // The input is the only part of the context that is set; everything asked below has to work
    // with the other pointers null.
    jobs.SetContext(nullptr, &input, nullptr, nullptr, nullptr, kSortByJobNumber);
    EXPECT_STREQ(jobs.ConnectionName(), "QVUNKNOWN");
    EXPECT_EQ(jobs.ScanPathCount(false), 0);
    EXPECT_EQ(jobs.ScanPathTypeOfIndex(0), kScanPathNone);
    EXPECT_EQ(jobs.GetJobManagerScanPathType(), kScanPathNone);
    // No scan path has an index, so the answer is -1, while a type asked for by index gives
    // kScanPathNone.
    EXPECT_EQ(jobs.ScanPathIndexOfType(kScanPathInput), -1);
    EXPECT_EQ(jobs.NewPageBuffer(), nullptr);
    EXPECT_EQ(jobs.NewDownSampleManager(), nullptr);
    EXPECT_TRUE(jobs.NewScanManagers(3).empty());
    EXPECT_FALSE(jobs.ExtensionMakesUnique());
    EXPECT_FALSE(jobs.ChangeSepnCount(&input, -1, 1));
    EXPECT_FALSE(jobs.ChangePageNumber(&input, -1, 1));
    EXPECT_FALSE(jobs.ChangeJobColorName(&input, -1, "j", "c"));
    bool changed = true;
    EXPECT_FALSE(jobs.OutputJob(0, "", &changed, nullptr));
    // A scan is refused at its start, and the job list stays empty.
    EXPECT_FALSE(jobs.BeginScan("file", true));
    EXPECT_EQ(jobs.GetJobCount(), 0);
}

} // namespace
