// Window layout: merging window records, tool bar records, what reaches the
// file, and the fresh start at every login.
#include "database/DataBase.h"
#include "database/WindowLayout.h"
#include "support/DatabaseFakes.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Checks how window and tool bar positions are merged in memory, packed into byte records and kept
// per user. A test fills positions with At, passes them to a CWindowLayout attached to the shared
// db, then reads them back or looks for the user's data file. FileThere shows whether a call
// wrote: the test removes the file, makes the call and looks again. Records can also go straight
// into db, which lets a test control what the layout finds when it loads.
class WindowLayoutTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The counter outlives the fixture objects, so each test in a run gets its own user number
        // (3000, 3001, ...) and does not meet records left by the test before. The space is set
        // before the path is made, because the path is the one for the current user.
        static int n = 0;
        db.SetUserSpace(3000 + n++);
        file = PosixOf(db.MakeUsrPath(kWindowsFile));
    }
    bool FileThere() const { return std::filesystem::exists(file); }

    CDataBase db;
    std::string file;
};

// The valid argument is a set of bits saying which of the other values count. Position, size and
// visibility together make 7.
SWindowPosition At(unsigned kind, int32_t valid, int left, int top, int width = 0, int height = 0,
                   bool visible = false)
{
    SWindowPosition p;
    p.stamp = WindowStamp(kind);
    p.valid = valid;
    p.left = left;
    p.top = top;
    p.width = width;
    p.height = height;
    p.visible = visible;
    return p;
}

TEST_F(WindowLayoutTest, RecordLayouts)
{
    SWindowPosition w = At(0, 7, -5, 20, 640, 480, true);
    // The buffer is deliberately not cleared: the zeros expected below, such as the one at byte 9
    // after the visible flag, must have been written by ToRecord itself.
    uint8_t rec[kWindowPositionRecordSize];
    w.ToRecord(rec);
    EXPECT_EQ(GetLE32At(rec, 0), 18);
    EXPECT_EQ(GetLE32At(rec, 4), 7);
    EXPECT_EQ(rec[8], 1);
    EXPECT_EQ(rec[9], 0);
    EXPECT_EQ(GetLE32At(rec, 12), -5);
    EXPECT_EQ(GetLE32At(rec, 24), 480);
    SToolBarPosition t;
    t.valid = true;
    t.dockPosition = 300;
    t.hidden = true;
    uint8_t bar[kToolBarPositionRecordSize];
    t.ToRecord(bar);
    EXPECT_EQ(bar[0], 1);
    EXPECT_EQ(GetLE32At(bar, 12), 300);
    EXPECT_EQ(bar[16], 0);
    EXPECT_EQ(bar[17], 1);
}

TEST_F(WindowLayoutTest, UpdatesWriteOnlyWhatChanged)
{
    CWindowLayout layout;
    EXPECT_TRUE(layout.SetDataBase(&db));
    std::filesystem::remove(file); // reading left an empty data file

    // The first position is written whatever its values.
    SWindowPosition p = At(1, kWindowPositionSet, 0, 0);
    EXPECT_TRUE(layout.UpdateWindowPosition(1, &p));
    EXPECT_TRUE(FileThere());
    std::filesystem::remove(file);
    // The same position again writes nothing.
    EXPECT_TRUE(layout.UpdateWindowPosition(1, &p));
    EXPECT_FALSE(FileThere());

    // Visibility alone leaves the position and size as they were.
    SWindowPosition size = At(1, kWindowSizeSet, 0, 0, 200, 100);
    EXPECT_TRUE(layout.SetWindowPosition(1, &size));
    // Only the visibility bit is set, so the 999s and 1s must be ignored. The bits add up with
    // those stored before to 7, while left stays 0 and width stays 200.
    SWindowPosition vis = At(1, kWindowVisibleSet, 999, 999, 1, 1, true);
    EXPECT_TRUE(layout.UpdateWindowPosition(1, &vis));
    SWindowPosition got;
    ASSERT_TRUE(layout.GetWindowPosition(1, &got));
    EXPECT_EQ(got.valid, 7);
    EXPECT_EQ(got.left, 0);
    EXPECT_EQ(got.width, 200);
    EXPECT_TRUE(got.visible);

    // A record with another stamp is no change.
    SWindowPosition wrong = At(1, kWindowPositionSet, 5, 5);
    wrong.stamp = 1;
    EXPECT_FALSE(layout.SetWindowPosition(1, &wrong));

    // A tool bar change of the default-place flag alone writes nothing.
    std::filesystem::remove(file);
    SToolBarPosition bar;
    ASSERT_TRUE(layout.GetToolBarPosition(2, &bar));
    bar.defaultPlace = true;
    EXPECT_TRUE(layout.UpdateToolBarPosition(2, &bar));
    EXPECT_FALSE(FileThere());
    bar.floating = true;
    EXPECT_TRUE(layout.UpdateToolBarPosition(2, &bar));
    EXPECT_TRUE(FileThere());
    // The test never sets valid on the bar itself, so finding it true shows that it comes from the
    // layout's side.
    ASSERT_TRUE(layout.GetToolBarPosition(2, &bar));
    EXPECT_TRUE(bar.valid);

    // Window 11 and tool bar 6 are refused with false.
    EXPECT_FALSE(layout.GetWindowPosition(11, &got));
    EXPECT_FALSE(layout.GetToolBarPosition(6, &bar));
}

TEST_F(WindowLayoutTest, LoadMergesStoredRecordsWithTheRightStamp)
{
    // Window 0 expects stamp 18, as RecordLayouts shows, so a record stamped 17 must be dropped
    // whole. Afterwards valid is 0 and the stamp is still 18, although the stored record had valid
    // 3.
    SWindowPosition stale = At(0, 3, 10, 20, 300, 200);
    stale.stamp = 17;
    uint8_t rec[kWindowPositionRecordSize];
    stale.ToRecord(rec);
    ASSERT_TRUE(db.WriteWindowPosition(0, rec));
    SWindowPosition nav = At(1, 1, 40, 50);
    nav.ToRecord(rec);
    ASSERT_TRUE(db.WriteWindowPosition(1, rec));

    CWindowLayout layout;
    ASSERT_TRUE(layout.SetDataBase(&db));
    SWindowPosition got;
    layout.GetWindowPosition(0, &got);
    EXPECT_EQ(got.valid, 0);
    EXPECT_EQ(got.stamp, 18);
    layout.GetWindowPosition(1, &got);
    EXPECT_EQ(got.valid, 1);
    EXPECT_EQ(got.left, 40);

    SWindowPosition main = At(0, 1, 10, 20);
    main.ToRecord(rec);
    ASSERT_TRUE(db.WriteWindowPosition(0, rec));
    // Load can be called again on an attached layout and picks up what was written to the database
    // since.
    layout.Load();
    layout.GetWindowPosition(0, &got);
    EXPECT_EQ(got.top, 20);
}

TEST_F(WindowLayoutTest, SaveNeedsADataBaseAndALoginStartsAfresh)
{
    CWindowLayout loose;
    SWindowPosition p = At(2, 1, 1, 1);
    EXPECT_FALSE(loose.UpdateWindowPosition(2, &p));
    EXPECT_FALSE(loose.Load());

    CWindowLayout layout;
    layout.SetDataBase(&db);
    EXPECT_TRUE(layout.UpdateWindowPosition(2, &p));
    // Far above the numbers SetUp hands out, so no other test here has written for this user. Load
    // must clear what is in memory before merging; otherwise the previous user's window 2 would
    // remain with valid 1.
    db.SetUserSpace(3999); // a user with no layout of their own
    EXPECT_TRUE(layout.Load());
    SWindowPosition got;
    layout.GetWindowPosition(2, &got);
    EXPECT_EQ(got.valid, 0);
}

} // namespace
