// The status record: layout, what a load accepts field by field, and the
// fresh start at every login.
#include "database/DataBase.h"
#include "database/Status.h"
#include "support/DatabaseFakes.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Checks how CStatusManager turns its fields into a fixed record and which stored values it takes
// back. A test usually lets a default object write a record, changes bytes at known offsets,
// stores the result through CDataBase and loads it into a status object. A field that is refused
// shows its default afterwards, which is how the tests tell taken from refused values. The
// database keeps one record per user space, so the space selected at the time of a save or load
// decides which record is used.
class StatusTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The static counter gives a test its own space, so no record of an earlier test is found.
        // The six tests here use 2000 to 2005, well below the 2997 to 2999 that the last one
        // selects itself.
        static int n = 0;
        db.SetUserSpace(2000 + n++);
    }
    // A stored record of a default object with one change applied.
    void Store(void (*change)(uint8_t*))
    {
        CStatusManager s;
        uint8_t rec[kStatusRecordSize];
        s.ToRecord(rec);
        change(rec);
        ASSERT_TRUE(db.WriteStatus(rec));
    }

    CDataBase db;
};

TEST_F(StatusTest, RecordLayout)
{
    CStatusManager s;
    s.TrapColor = 3;
    s.ColorDensityAperture = 17;
    s.PaperColor.SetColorName("Paper");
    s.GridSize = 2.5f;
    uint8_t rec[kStatusRecordSize];
    // Filled with a non-zero pattern, so the zeros expected in the reserved fields must have been
    // written by ToRecord.
    std::memset(rec, 0xCC, sizeof rec);
    s.ToRecord(rec);
    // Letters in the upper half, version in the lower: 0x53 is 'S', 0x4D is 'M', and the layout
    // version is 4.
    EXPECT_EQ(GetLE32At(rec, 0), 0x534D0004);
    EXPECT_EQ(GetLE32At(rec, 12), 3);
    EXPECT_EQ(GetLE32At(rec, 144), 3);   // SortJobsBy
    EXPECT_EQ(GetLE32At(rec, 148), 0);   // reserved
    EXPECT_EQ(GetLE32At(rec, 152), 0);
    float grid;
    std::memcpy(&grid, rec + 156, 4);
    EXPECT_EQ(grid, 2.5f);
    EXPECT_EQ(GetLE32At(rec, 160), 280);
    EXPECT_EQ(GetLE32At(rec, 164), 0x434C0003); // the colours are whole CColor records
    EXPECT_STREQ(reinterpret_cast<char*>(rec + 368 + 8), "Paper");
    EXPECT_EQ(GetLE32At(rec, 472), 17);
    EXPECT_EQ(rec[476], 1);
    EXPECT_EQ(rec[477], 0);
    EXPECT_EQ(GetLE32At(rec, 480), 1);
    EXPECT_EQ(GetLE32At(rec, 484), 0); // the database link is never stored
}

TEST_F(StatusTest, LoadTakesOnlyAcceptedValues)
{
    struct SCase {
        char const* what;
        int offset;
        int32_t value;
        // A pointer to member lets one loop check a different field in each row.
        int32_t CStatusManager::*field;
        int32_t expect;
    } cases[] = {
        {"TrapColor 2 is no value of its own", 12, 2, &CStatusManager::TrapColor, 1},
        {"TrapColor 3", 12, 3, &CStatusManager::TrapColor, 3},
        {"MinInkLimit 100", 264, 100, &CStatusManager::MinInkLimit, 1},
        {"MinInkLimit 99", 264, 99, &CStatusManager::MinInkLimit, 99},
        {"MaxInkLimit 999", 160, 999, &CStatusManager::MaxInkLimit, 999},
        {"MaxInkLimit 1000", 160, 1000, &CStatusManager::MaxInkLimit, 280},
        {"DuplexFlip 5", 68, 5, &CStatusManager::DuplexFlip, 5},
        {"DuplexFlip 3", 68, 3, &CStatusManager::DuplexFlip, 1},
        {"Orientation 7", 84, 7, &CStatusManager::Orientation, 7},
        {"Orientation 8", 84, 8, &CStatusManager::Orientation, 0},
        {"DotGainSet 4", 32, 4, &CStatusManager::DotGainSet, 4},
        {"DotGainSet -1", 32, -1, &CStatusManager::DotGainSet, 0},
        {"SortJobsBy 0", 144, 0, &CStatusManager::SortJobsBy, 3},
        {"RIPMode is never restored", 140, 2, &CStatusManager::RIPMode, 1},
        {"ColorDensityAperture 99", 472, 99, &CStatusManager::ColorDensityAperture, 99},
        {"ColorDensityAperture -1", 472, -1, &CStatusManager::ColorDensityAperture, 2},
    };
    for (auto const& c : cases) {
        CStatusManager s;
        uint8_t rec[kStatusRecordSize];
        s.ToRecord(rec);
        // One field differs from a default record, so the other fields stay acceptable.
        // MinInkLimit 99 comes back as 99, while 100 is refused and the default 1 remains.
        PutLE32At(rec, c.offset, c.value);
        ASSERT_TRUE(db.WriteStatus(rec));
        CStatusManager loaded;
        EXPECT_TRUE(loaded.Init(&db));
        EXPECT_EQ(loaded.*c.field, c.expect) << c.what;
    }
}

TEST_F(StatusTest, FloatsColoursAndTheFreeFields)
{
    Store([](uint8_t* rec) {
        // Three floats around their limits: the grid size is accepted as it is, the opacity falls
        // back to 0.25, and the red part spoils the whole paper colour.
        float grid = 999.5f, opacity = 1.5f, red = 1.01f;
        std::memcpy(rec + 156, &grid, 4);
        std::memcpy(rec + 468, &opacity, 4);
        // The paper colour gets a name, an ID and one component out of range.
        std::memcpy(rec + 368 + 8, "Cream", 6);
        PutLE32At(rec, 368 + 4, 44);
        std::memcpy(rec + 368 + 88, &red, 4);
        // A valid minimum-ink colour with a name.
        std::memcpy(rec + 268 + 8, "Lime", 5);
        rec[476] = 0;
        PutLE32At(rec, 480, 77);
    });
    CStatusManager s;
    s.Init(&db);
    EXPECT_EQ(s.GridSize, 999.5f);
    EXPECT_EQ(s.DuplexOpacity, 0.25f);
    // One component out of range discards the colour record as a whole, so the valid name "Cream"
    // and the ID 44 are dropped too.
    EXPECT_STREQ(s.PaperColor.ColorName(), "");
    EXPECT_EQ(s.PaperColor.ID(), -1);
    EXPECT_EQ(s.PaperColor.fRed, 1.0f);
    EXPECT_STREQ(s.MinInkLimitColor.ColorName(), "Lime");
    EXPECT_FALSE(s.ImageType());
    EXPECT_EQ(s.CleanType(), 77);

    // The setter clamps and still returns true: 1500 becomes 999 and -3 becomes 0. A load is a
    // little wider, as it kept 999.5 above.
    EXPECT_TRUE(s.SetGridSize(1500));
    EXPECT_EQ(s.GridSize, 999.0f);
    EXPECT_TRUE(s.SetGridSize(-3));
    EXPECT_EQ(s.GridSize, 0.0f);
}

TEST_F(StatusTest, AWrongTagOrSizeTakesNothing)
{
    Store([](uint8_t* rec) {
        PutLE32At(rec, 0, 0x534D0003);
        // TrapColor 3 is an acceptable value, so finding the default 1 after the load proves that
        // the older tag made the whole record be ignored.
        PutLE32At(rec, 12, 3);
    });
    CStatusManager s;
    s.Init(&db);
    EXPECT_EQ(s.TrapColor, 1);

    // Shorter than a full record. Load still returns true and leaves the defaults in place.
    uint8_t small[400] = {};
    ASSERT_TRUE(db.SaveUsrRecord(kStatusFile, small, 400, kTypeStatus, 0));
    EXPECT_TRUE(s.Load());
    EXPECT_EQ(s.SortJobsBy, 3);
}

TEST_F(StatusTest, SaveWritesTheWholeRecordAndWorksWithoutADataBase)
{
    // No Init, so there is no database. Saving and setting a value then succeed without storing
    // anything.
    CStatusManager loose;
    EXPECT_TRUE(loose.Save());
    EXPECT_TRUE(loose.ImageType(false));

    CStatusManager s;
    s.Init(&db);
    s.NavigatorWindow = 2;
    s.MaxInkLimitColor.SetRGB(0.5f, 0.5f, 0.5f);
    // There is no separate Save: this setter writes the record, and with it the two fields
    // assigned directly just before.
    ASSERT_TRUE(s.CleanType(kCleanFourNeighbour));
    CStatusManager back;
    back.Init(&db);
    EXPECT_EQ(back.NavigatorWindow, 2);
    EXPECT_EQ(back.MaxInkLimitColor.fGreen, 0.5f);
    EXPECT_EQ(back.CleanType(), kCleanFourNeighbour);
}

TEST_F(StatusTest, ALoginStartsFromTheDefaults)
{
    CStatusManager s;
    s.Init(&db);
    s.TrapColor = 3;
    s.GridSize = 10.0f;
    s.PaperColor.SetRGB(0.9f, 0.9f, 0.8f);
    s.RIPMode = 2;
    ASSERT_TRUE(s.Save());

    // The next user has no record, and one whose record holds a bad value.
    db.SetUserSpace(2999);
    s.Load();
    EXPECT_EQ(s.TrapColor, 1);
    EXPECT_EQ(s.GridSize, 0.0f);
    EXPECT_EQ(s.PaperColor.fBlue, 1.0f);
    EXPECT_EQ(s.RIPMode, 2); // belongs to the selected input, not to the user

    db.SetUserSpace(2998);
    Store([](uint8_t* rec) { PutLE32At(rec, 12, 2); });
    // Moves to another space before saving, because a Save in 2998 would overwrite the bad record
    // just stored there. The object then holds TrapColor 3, and the load from 2998 must give the
    // default 1, not the 3 left by the previous user.
    db.SetUserSpace(2997);
    s.TrapColor = 3;
    ASSERT_TRUE(s.Save());
    db.SetUserSpace(2998);
    s.Load();
    EXPECT_EQ(s.TrapColor, 1);
}

} // namespace
