// Crop-selection sets: the stored layout, validity on load, the default
// sets, and laying a set on pages of other resolutions.
#include "database/CropSelections.h"
#include "database/DataBase.h"
#include "support/UserFakes.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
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
