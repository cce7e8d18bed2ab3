// Job-name filters: the ready-made list, IDs, the client and default
// filters, the stored layout and the text limits.
#include "database/Filters.h"
#include "database/DataBase.h"
#include "platform/RecordingDialogs.h"
#include "support/UserFakes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class FiltersTest : public testing::Test {
protected:
    // The database works on a real file, so filters saved by one test would otherwise be loaded by
    // the next.
    void SetUp() override { ASSERT_TRUE(db.DeleteFiltersFile()); }

    // An ID of -1 leaves the numbering to InsertFilter. The checks are EXPECT because ASSERT
    // cannot be used in a function that returns a value.
    static CFilter MakeFilter(char const* name, char const* filter, int id = -1)
    {
        CFilter f;
        EXPECT_TRUE(f.SetName(name));
        EXPECT_TRUE(f.SetString(filter));
        f.SetID(id);
        return f;
    }

    CDataBase db;
};

TEST_F(FiltersTest, FirstStartGivesTheSevenReadyMadeFilters)
{
    // The constructor takes the default filter's string. SetDataBase does the loading, and with no
    // file on disk it fills the list itself.
    CFilterManager filters("%j.tif[f]");
    ASSERT_TRUE(filters.SetDataBase(&db));
    struct Expect {
        char const* name;
        char const* filter;
    };
    Expect const expect[] = {
        {"All TIFF Files", "%j.tif[f]"},
        {"All LEN Files", "%~{_}j_[%t_]%~{_}c.len"},
        {"All PDI Files", "%j%3p.%3c"},
        {"Hqn TIFFs (CMYK)", "[%p]%j%1{cmyk}c%2i.tif[f]"},
        {"Hqn TIFFs (Pantone)", "[%p]%j%1-c=\"[Pantone %i%t][%1{cmyk}t]\"%2i.tif[f]"},
        {"Dantex TIFF Files", "%j_%~{_}c.tif[f]"},
        {"Scanner TIFF Files", "%j[%1{cmyk}c].tif[f]"},
    };
    ASSERT_EQ(filters.NumberFilters(), 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(filters.GetFilter(i)->ID(), i);
        EXPECT_STREQ(filters.GetFilter(i)->Name(), expect[i].name);
        EXPECT_STREQ(filters.GetFilter(i)->String(), expect[i].filter);
    }
    uint8_t rec[kFilterRecordSize];
    EXPECT_FALSE(db.ReadFilter(rec, 0)) << "written only by the next save";
    // The ready-made filters have the IDs 0 to 6, so 7 is the next free one.
    EXPECT_EQ(filters.NewFilterID(), 7);
}

TEST_F(FiltersTest, ClientAndDefaultFilters)
{
    CFilterManager core("%j.tif[f]");
    CFilterManager plain(nullptr);
    EXPECT_STREQ(core.GetFilter(0)->String(), "%j.tif[f]") << "empty list: the default";
    // An index outside the list still gives a usable filter: the default passed to the
    // constructor, or "*.*" when that was null.
    EXPECT_STREQ(plain.GetFilter(5)->String(), "*.*");
    EXPECT_EQ(core.GetFilter(-1)->ID(), -1) << "the client filter even when not set";
    EXPECT_FALSE(core.HasClientFilter());

    CFilter first = MakeFilter("c1", "%n.len", 40);
    CFilter second = MakeFilter("c2", "%j.pdi", 41);
    ASSERT_TRUE(core.InsertFilter(&first, -1));
    // Position -1 is the single place of the client filter. The second insert replaces the first,
    // so ID 40 can no longer be found, and neither counts in NumberFilters.
    ASSERT_TRUE(core.InsertFilter(&second, -1));
    EXPECT_TRUE(core.HasClientFilter());
    EXPECT_STREQ(core.GetFilter(-1)->Name(), "c2");
    EXPECT_EQ(core.NumberFilters(), 0);
    CFilter found;
    EXPECT_FALSE(core.FindFilter(40, &found));
    ASSERT_TRUE(core.FindFilter(41, &found));
    EXPECT_STREQ(found.String(), "%j.pdi");

    // A listed filter of the same ID comes first.
    CFilter listed = MakeFilter("listed", "*.tif", 41);
    ASSERT_TRUE(core.InsertFilter(&listed, 0));
    ASSERT_TRUE(core.FindFilter(41, &found));
    EXPECT_STREQ(found.Name(), "listed");
    // Empties the list again, so that the checks below concern the client filter alone.
    EXPECT_TRUE(core.RemoveFilter(0));

    EXPECT_TRUE(core.RemoveFilter(-1));
    EXPECT_FALSE(core.HasClientFilter());
    EXPECT_FALSE(core.FindFilter(41, &found));
    EXPECT_FALSE(core.RemoveFilter(0));
    // In an empty list 0 is the only place to insert at, 1 is already past the end, and of the
    // negative positions only -1 has a meaning.
    EXPECT_FALSE(core.InsertFilter(&first, 1));
    EXPECT_FALSE(core.InsertFilter(&first, -2));

    core.UpdateFilter(&first, 9); // out of range: the client filter
    EXPECT_STREQ(core.GetFilter(-1)->Name(), "c1");
    // UpdateFilter changes the client filter's contents but does not mark it as set; in this test
    // only InsertFilter at -1 does that.
    EXPECT_FALSE(core.HasClientFilter());
}

TEST_F(FiltersTest, SavedFiltersKeepTheirIDsAndLayout)
{
    CFilterManager filters;
    ASSERT_TRUE(filters.SetDataBase(&db));
    // Drops the ready-made filters, whose records and IDs would otherwise mix with the two added
    // here.
    filters.ClearFilters();
    CFilter a = MakeFilter("Plates", "%n_%c.tif", 12);
    CFilter b = MakeFilter("Proofs", "proof_%j.len");
    ASSERT_TRUE(filters.InsertFilter(&a, 0));
    ASSERT_TRUE(filters.InsertFilter(&b, 1));
    // The second filter came with -1 and gets the highest ID in the list plus one: 12 + 1 = 13.
    EXPECT_EQ(filters.GetFilter(1)->ID(), 13);
    ASSERT_TRUE(filters.Save());

    uint8_t rec[kFilterRecordSize];
    ASSERT_TRUE(db.ReadFilter(rec, 0));
    // The stored layout is fixed: the ID in four bytes, low byte first, then the name from 4 and
    // the filter string from 36, which leaves 32 bytes for the name. Moving a field would make
    // existing files unreadable.
    EXPECT_EQ(GetLE32At(rec, 0), 12);
    EXPECT_STREQ(reinterpret_cast<char*>(rec + 4), "Plates");
    EXPECT_STREQ(reinterpret_cast<char*>(rec + 36), "%n_%c.tif");
    EXPECT_FALSE(db.ReadFilter(rec, 2));

    CFilterManager again;
    ASSERT_TRUE(again.SetDataBase(&db));
    ASSERT_EQ(again.NumberFilters(), 2);
    EXPECT_EQ(again.GetFilter(0)->ID(), 12);
    EXPECT_STREQ(again.GetFilter(1)->String(), "proof_%j.len");
    // The next ID is worked out from the loaded filters, 12 and 13, and not from their number.
    EXPECT_EQ(again.NewFilterID(), 14);

    CFilter changed = MakeFilter("Renamed", "%j.tif", 99);
    again.UpdateFilter(&changed, 1);
    // An update replaces the whole filter including its ID, so 13 becomes 99.
    EXPECT_EQ(again.GetFilter(1)->ID(), 99);
}

TEST_F(FiltersTest, AFilterRecordThatCannotBeReadFailsTheLoadAndStaysOnDisk)
{
    CFilter good = MakeFilter("Good", "%j.tif", 3);
    uint8_t rec[kFilterRecordSize];
    good.Store(rec);
    ASSERT_TRUE(db.WriteFilter(rec, 0));
    std::memset(rec + 36, 'x', 128); // a filter string without its terminator
    ASSERT_TRUE(db.WriteFilter(rec, 1));
    // Fills the record afresh after the overwrite above. The unreadable record thus sits between
    // two good ones, and the load has to fail as a whole instead of keeping the first.
    good.Store(rec);
    ASSERT_TRUE(db.WriteFilter(rec, 2));
    std::string file = PosixOf(db.MakeSysPath(kFiltersFile));
    std::vector<uint8_t> before = FileBytes(file);

    CFilterManager filters;
    EXPECT_FALSE(filters.SetDataBase(&db));
    EXPECT_EQ(filters.NumberFilters(), 0) << "no ready-made filters stand in for the stored ones";
    CFilter added = MakeFilter("New", "%j.len");
    // The list in memory can still be changed after a failed load; only saving is blocked, so the
    // file has to stay the same byte for byte.
    ASSERT_TRUE(filters.InsertFilter(&added, 0));
    EXPECT_FALSE(filters.Save()) << "a save would erase the record that could not be read";
    EXPECT_EQ(FileBytes(file), before);
}

TEST_F(FiltersTest, SettersRefuseTextsThatDoNotFit)
{
    CFilter f = MakeFilter("keep", "%j.tif");
    // The fields are 32 and 128 bytes with the terminator, so 31 and 127 characters are the
    // longest texts. A refused text leaves the old one in place.
    EXPECT_FALSE(f.SetName(std::string(32, 'n').c_str()));
    EXPECT_TRUE(f.SetName(std::string(31, 'n').c_str()));
    EXPECT_FALSE(f.SetString(std::string(128, '*').c_str()));
    EXPECT_STREQ(f.String(), "%j.tif");
    EXPECT_TRUE(f.SetString(std::string(127, '*').c_str()));
}

TEST_F(FiltersTest, ValidateWarnsAboutTheFirstEmptyField)
{
    CRecordingDialogs dialogs;
    CFilter empty;
    // Both fields are empty here, yet only the name is reported, since Validate stops at the first
    // problem. The named filter then gets the second message and the complete one none, which
    // makes two texts in all.
    EXPECT_FALSE(empty.Validate());
    CFilter named = MakeFilter("n", "");
    EXPECT_FALSE(named.Validate());
    EXPECT_TRUE(MakeFilter("n", "*").Validate());
    EXPECT_EQ(dialogs.Texts(),
        (std::vector<std::string>{"Please enter a Filter Name", "Please enter a Filter String"}));
}

} // namespace
