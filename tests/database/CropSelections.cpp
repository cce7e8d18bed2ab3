// Crop-selection sets: the stored layout, validity on load, the default
// sets, and laying a set on pages of other resolutions.
#include "database/CropSelections.h"
#include "database/DataBase.h"
#include "platform/RecordingDialogs.h"
#include "support/DatabaseFakes.h"
#include "support/UserFakes.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

class CropSelectionsTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(db.DeleteSelectionsFile()); }

    static CCropSelectionSet MakeSet(char const* name, int rects)
    {
        CCropSelectionSet set;
        EXPECT_TRUE(set.SetName(name));
        set.SetResolution(1200, 600);
        SCropSelections& s = set.Selections();
        s.count = rects;
        s.current = rects - 1;
        for (int i = 0; i < rects; ++i) {
            s.rects[i][0] = 10.0 * i;
            s.rects[i][1] = 20.0 * i;
            s.rects[i][2] = 10.0 * i + 5;
            s.rects[i][3] = 20.0 * i + 5;
        }
        return set;
    }

    CDataBase db;
};

TEST_F(CropSelectionsTest, FirstStartGivesTheTwoDefaultSets)
{
    CCropSelectionManager sets;
    ASSERT_TRUE(sets.SetDataBase(&db));
    EXPECT_FALSE(sets.Load());
    ASSERT_TRUE(sets.SetDataBase(&db));
    ASSERT_EQ(sets.NumberCropSets(), 2);
    EXPECT_STREQ(sets.GetCropSet(0)->Name(), "Default");
    EXPECT_STREQ(sets.GetCropSet(1)->Name(), "<New...>");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(sets.GetCropSet(i)->Selections().count, 0);
        EXPECT_EQ(sets.GetCropSet(i)->Selections().current, -1);
    }
    EXPECT_EQ(sets.GetCropSet(-1), sets.GetCropSet(0));
    // A session's start loads the user's sets again: with none stored, the
    // two defaults are there all the same (the selection window's set menu
    // and its "<New...>" come from them).
    EXPECT_FALSE(sets.Load());
    ASSERT_EQ(sets.NumberCropSets(), 2);
    EXPECT_STREQ(sets.GetCropSet(0)->Name(), "Default");
    EXPECT_STREQ(sets.GetCropSet(1)->Name(), "<New...>");
    EXPECT_EQ(sets.GetCropSet(2), sets.GetCropSet(0));
    sets.ClearCropSets();
    EXPECT_EQ(sets.GetCropSet(0), nullptr);
}

TEST_F(CropSelectionsTest, StoredLayoutIsByteExact)
{
    CCropSelectionSet set = MakeSet("Marks", 2);
    set.Selections().viewFlag1 = 1;
    set.Selections().viewFlag2 = 7;
    uint8_t rec[kCropSelectionSetRecordSize];
    set.Store(rec);
    auto dbl = [&](int offset) {
        double v;
        std::memcpy(&v, rec + offset, 8);
        return v;
    };
    EXPECT_EQ(dbl(0), 1200.0);
    EXPECT_EQ(dbl(8), 600.0);
    EXPECT_STREQ(reinterpret_cast<char*>(rec + 16), "Marks");
    EXPECT_EQ(GetLE32At(rec, 48), 2);
    EXPECT_EQ(GetLE32At(rec, 52), 1);
    EXPECT_EQ(rec[56], 1);
    EXPECT_EQ(rec[57], 7);
    EXPECT_EQ(dbl(60 + 32 + 8), 20.0) << "top of rectangle 1";
    EXPECT_EQ(dbl(60 + 32 + 24), 25.0) << "bottom of rectangle 1";

    CCropSelectionSet back;
    ASSERT_TRUE(back.Restore(rec));
    EXPECT_TRUE(back.IsValid());
    EXPECT_EQ(back.Selections().rects[1][2], 15.0);
    EXPECT_EQ(back.Selections().viewFlag2, 7);
}

TEST_F(CropSelectionsTest, InvalidStoredSetsAreSkippedOnLoad)
{
    double const nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        char const* what;
        std::function<void(uint8_t*)> spoil;
        bool kept;
    };
    std::vector<Case> const cases = {
        {"as written", [](uint8_t*) {}, true},
        {"no rectangles, none current",
            [](uint8_t* r) { PutLE32At(r, 48, 0), PutLE32At(r, 52, -1); }, true},
        {"60 rectangles", [](uint8_t* r) { PutLE32At(r, 48, 60); }, false},
        {"negative count", [](uint8_t* r) { PutLE32At(r, 48, -1), PutLE32At(r, 52, -1); }, false},
        {"huge count", [](uint8_t* r) { PutLE32At(r, 48, 0x7FFFFFFF); }, false},
        {"current equal to count", [](uint8_t* r) { PutLE32At(r, 52, 3); }, false},
        {"current below -1", [](uint8_t* r) { PutLE32At(r, 52, -2); }, false},
        {"name of 32 characters", [](uint8_t* r) { std::memset(r + 16, 'n', 32); }, false},
        {"negative coordinate",
            [](uint8_t* r) {
                double v = -1;
                std::memcpy(r + 60 + 8, &v, 8);
            },
            false},
        {"coordinate not a number", [nan](uint8_t* r) { std::memcpy(r + 60 + 64 + 16, &nan, 8); },
            false},
        {"bad value in an unused slot",
            [](uint8_t* r) {
                double v = -5;
                std::memcpy(r + 60 + 32 * 10, &v, 8);
            },
            true},
    };
    uint8_t rec[kCropSelectionSetRecordSize];
    for (size_t i = 0; i < cases.size(); ++i) {
        MakeSet(std::to_string(i).c_str(), 3).Store(rec);
        cases[i].spoil(rec);
        ASSERT_TRUE(db.WriteCropSelectionSet(rec, static_cast<int>(i)));
    }
    CCropSelectionManager sets;
    ASSERT_TRUE(sets.SetDataBase(&db));
    std::vector<std::string> names;
    for (int i = 0; i < sets.NumberCropSets(); ++i)
        names.push_back(sets.GetCropSet(i)->Name());
    std::vector<std::string> expected;
    for (size_t i = 0; i < cases.size(); ++i) {
        if (cases[i].kept)
            expected.push_back(std::to_string(i));
    }
    EXPECT_EQ(names, expected);
}

TEST_F(CropSelectionsTest, AllSetsInvalidGivesTheDefaults)
{
    uint8_t rec[kCropSelectionSetRecordSize];
    MakeSet("bad", 2).Store(rec);
    PutLE32At(rec, 52, 5);
    ASSERT_TRUE(db.WriteCropSelectionSet(rec, 0));
    CCropSelectionManager sets;
    ASSERT_TRUE(sets.SetDataBase(&db));
    ASSERT_EQ(sets.NumberCropSets(), 2);
    EXPECT_STREQ(sets.GetCropSet(0)->Name(), "Default");
}

TEST_F(CropSelectionsTest, SaveLoadAndListOperations)
{
    CCropSelectionManager sets;
    ASSERT_TRUE(sets.SetDataBase(&db));
    CCropSelectionSet a = MakeSet("A", 3);
    EXPECT_FALSE(sets.InsertCropSet(3, &a));
    ASSERT_TRUE(sets.InsertCropSet(1, &a));
    sets.UpdateCropSet(5, &a); // ignored
    CCropSelectionSet b = MakeSet("B", 59);
    sets.UpdateCropSet(0, &b);
    EXPECT_FALSE(sets.RemoveCropSet(3));
    ASSERT_TRUE(sets.RemoveCropSet(2));
    ASSERT_TRUE(sets.Save());

    CCropSelectionManager again;
    ASSERT_TRUE(again.SetDataBase(&db));
    ASSERT_EQ(again.NumberCropSets(), 2);
    EXPECT_STREQ(again.GetCropSet(0)->Name(), "B");
    EXPECT_EQ(again.GetCropSet(0)->Selections().count, 59);
    EXPECT_EQ(again.GetCropSet(0)->Selections().rects[58][3], 20.0 * 58 + 5);
    EXPECT_STREQ(again.GetCropSet(1)->Name(), "A");
    EXPECT_FALSE(a.SetName(std::string(32, 'x').c_str()));
    EXPECT_STREQ(a.Name(), "A");
}

// One program instance on the shared data root: its sets and the page it
// has on view. Viewing a page lays the current set on it; the view hands its
// selections back (on every page and at its close) and the sets are saved.
struct SCropInstance {
    SCropInstance(double horizontal, double vertical) : page(horizontal, vertical) { sets.SetDataBase(&db); }

    bool Store(int index)
    {
        CCropSelectionSet set = *sets.GetCropSet(index);
        if (set.TakeFrom(&page))
            sets.UpdateCropSet(index, &set);
        return sets.Save();
    }
    bool View(int index)
    {
        sets.GetCropSet(index)->GiveTo(&page);
        return Store(index);
    }
    // A rectangle drawn on the page, made the current one. Coordinates here
    // are pixels at 1200 x 600 dpi, whatever the page's resolution.
    bool Draw(int index, double left, double top)
    {
        double const sx = Horizontal() / 1200, sy = Vertical() / 600;
        SCropSelections& s = page.selections;
        double* r = s.rects[s.count];
        r[0] = left * sx, r[1] = top * sy, r[2] = (left + 40) * sx, r[3] = (top + 30) * sy;
        s.current = s.count++;
        return Store(index);
    }
    bool Holds(int index, double left, double top) const
    {
        CCropSelectionSet const* set = sets.GetCropSet(index);
        double const h = set->HorizontalResolution(), v = set->VerticalResolution();
        for (int i = 0; i < set->Selections().count; ++i) {
            double const* r = set->Selections().rects[i];
            if (h != 0 && v != 0 && r[0] * 1200 / h == left && r[1] * 600 / v == top)
                return true;
        }
        return false;
    }
    double Horizontal()
    {
        SCropSelections unused;
        double h = 0, v = 0;
        page.GetSelections(&unused, &h, &v);
        return h;
    }
    double Vertical()
    {
        SCropSelections unused;
        double h = 0, v = 0;
        page.GetSelections(&unused, &h, &v);
        return v;
    }

    CDataBase db; // a handle of its own on the same data root
    CCropSelectionManager sets;
    CFakeCropView page;
};

// Two instances side by side on one data root view pages (of other
// resolutions) over and over: nothing changed, so nothing is written and no
// one is told the sets were changed elsewhere. A real change of one is saved;
// a change of the other made over it is still refused and said.
TEST_F(CropSelectionsTest, TwoInstancesViewingPagesStayQuietUntilOneChangesASet)
{
    struct SCase {
        char const* what;
        bool stored; // sets stored at the start; otherwise a first start
        int index;   // the set both have on view
    } const cases[] = {
        {"stored sets, a named set on view", true, 1},
        {"stored sets, the scratch set on view", true, 0},
        {"a first start, the scratch set on view", false, 0},
    };
    std::string const file = PosixOf(db.MakeUsrPath(kSelectionsFile));
    auto inode = [&] {
        struct stat st;
        return stat(file.c_str(), &st) == 0 ? static_cast<long long>(st.st_ino) : -1;
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(db.DeleteSelectionsFile());
        if (c.stored) {
            CCropSelectionManager start;
            ASSERT_TRUE(start.SetDataBase(&db));
            CCropSelectionSet marks = MakeSet("Marks", 2);
            ASSERT_TRUE(start.InsertCropSet(1, &marks));
            CCropSelectionSet scratch = MakeSet("Default", 1);
            start.UpdateCropSet(0, &scratch);
            ASSERT_TRUE(start.Save());
        }
        std::vector<uint8_t> const before = FileBytes(file);
        long long const node = inode();
        ASSERT_EQ(before.empty(), !c.stored);
        CRecordingDialogs dialogs;

        SCropInstance a(1200, 600), b(2400, 1200);
        for (int round = 0; round < 3; ++round) {
            EXPECT_TRUE(a.View(c.index)) << "round " << round;
            EXPECT_TRUE(b.View(c.index)) << "round " << round;
            EXPECT_TRUE(b.Store(c.index)) << "round " << round; // b's view closes
            EXPECT_TRUE(a.Store(c.index)) << "round " << round; // a's zoom changes
        }
        EXPECT_TRUE(dialogs.Texts().empty());
        EXPECT_EQ(FileBytes(file), before) << "nothing was written";
        EXPECT_EQ(inode(), node) << "nor replaced";

        // b draws a rectangle: saved, without a word.
        EXPECT_TRUE(b.View(c.index));
        EXPECT_TRUE(b.Draw(c.index, 300, 200));
        EXPECT_TRUE(dialogs.Texts().empty());
        std::vector<uint8_t> const bs = FileBytes(file);
        EXPECT_NE(bs, before);
        {
            SCropInstance third(1200, 600);
            EXPECT_TRUE(third.Holds(c.index, 300, 200));
        }
        // a only looks: still nothing to write, nothing to say.
        EXPECT_TRUE(a.View(c.index));
        EXPECT_TRUE(dialogs.Texts().empty());
        EXPECT_EQ(FileBytes(file), bs);

        // a draws its own over a set older than the file: refused, reloaded, said.
        EXPECT_FALSE(a.Draw(c.index, 500, 100));
        ASSERT_EQ(dialogs.Texts().size(), 1u);
        EXPECT_EQ(dialogs.Texts()[0].rfind("The crop selections were changed on another workstation", 0), 0u)
            << dialogs.Texts()[0];
        EXPECT_EQ(FileBytes(file), bs) << "b's change stays";
        EXPECT_TRUE(a.Holds(c.index, 300, 200)) << "reloaded";
        EXPECT_FALSE(a.Holds(c.index, 500, 100)) << "to be made again";
    }
}

TEST_F(CropSelectionsTest, LastSelection)
{
    CCropSelectionManager sets;
    EXPECT_EQ(sets.LastSelection()[0], -1);
    double const rect[4] = {1, 2, 3, 4};
    sets.SetLastSelection(rect, 300, 150);
    EXPECT_EQ(sets.LastSelection()[3], 4);
    EXPECT_EQ(sets.LastVerticalResolution(), 150);
    sets.SetLastSelection(nullptr, 300, 150);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(sets.LastSelection()[k], -1);
    EXPECT_EQ(sets.LastHorizontalResolution(), 0);
    EXPECT_EQ(sets.LastVerticalResolution(), 0);
}

TEST_F(CropSelectionsTest, SetsAreScaledToThePageTheyAreLaidOn)
{
    CFakeCropView drawn(1200, 1200);
    drawn.selections = MakeSet("x", 2).Selections();
    CCropSelectionSet set;
    set.TakeFrom(&drawn);
    EXPECT_EQ(set.HorizontalResolution(), 1200);

    CFakeCropView finer(2400, 2400);
    set.GiveTo(&finer);
    for (int i = 0; i < 2; ++i) {
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(finer.selections.rects[i][k], 2 * drawn.selections.rects[i][k]);
    }
    EXPECT_EQ(finer.selections.count, 2);
    EXPECT_EQ(finer.selections.current, 1);

    CFakeCropView wide(600, 2400); // each axis by its own resolution
    set.GiveTo(&wide);
    EXPECT_EQ(wide.selections.rects[1][0], 5.0);
    EXPECT_EQ(wide.selections.rects[1][1], 40.0);

    // Stored through the record and laid back on the page it came from.
    uint8_t rec[kCropSelectionSetRecordSize];
    set.Store(rec);
    CCropSelectionSet back;
    ASSERT_TRUE(back.Restore(rec));
    CFakeCropView same(1200, 1200);
    back.GiveTo(&same);
    EXPECT_EQ(same.selections.rects[1][2], drawn.selections.rects[1][2]);

    // Taken at an unknown resolution: unscaled.
    CCropSelectionSet unknown = set;
    unknown.SetResolution(0, 0);
    unknown.GiveTo(&finer);
    EXPECT_EQ(finer.selections.rects[1][3], drawn.selections.rects[1][3]);
}

} // namespace
