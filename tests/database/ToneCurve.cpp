// Tone curves: the mapping, the stored layouts and the per-user sets.
#include "database/DataBase.h"
#include "database/ToneCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Checks tone curves at three levels: a single curve that maps one 8-bit level to another, a set
// of named curves with one active, and the manager that keeps a user's sets in a file. MakeCurve
// builds curves from points; sets are written with Store and read with Restore, which reports bad
// data through IsValid. The manager tests go through CDataBase, with a separate user space for
// each test. Version-1 records are built by hand to check that loading converts them.
struct Point {
    float first, second;
};

// Points are appended in the given order, without sorting. A refused point is reported by
// EXPECT_TRUE and the curve is still returned, so the test goes on with fewer points.
CToneCurveData MakeCurve(int units, int type, std::vector<Point> const& points)
{
    CToneCurveData curve;
    curve.SetUnits(units);
    curve.SetType(type);
    for (Point const& p : points)
        EXPECT_TRUE(curve.InsertPoint(curve.NumberPoints(), p.first, p.second));
    return curve;
}

TEST(ToneValue, TableOfCurves)
{
    struct Case {
        char const* what;
        // units is the full scale of the points, 100 or 255, while in and out are 8-bit levels in
        // either case. With type 1 the curve is read from the second value back to the first.
        int units, type;
        std::vector<Point> points;
        int in, out;
    };
    float const nan = std::numeric_limits<float>::quiet_NaN();
    // In the first percent case, level 127 is 49.8 percent, the segment from (0, 0) to (50, 60)
    // gives 59.76, and that is level 152.4, stored as 152. Read backwards, 64 on a curve that
    // rises to 128 lies halfway along 255, at 127.5, which becomes 128.
    std::vector<Case> const cases = {
        {"inverse", 255, 0, {{0, 255}, {255, 0}}, 64, 191},
        {"read backwards", 255, 1, {{0, 0}, {255, 128}}, 64, 128},
        {"percent, first segment", 100, 0, {{0, 0}, {50, 60}, {100, 100}}, 127, 152},
        {"percent, on a point", 100, 0, {{0, 0}, {50, 60}, {100, 100}}, 0, 0},
        {"percent, last point", 100, 0, {{0, 0}, {50, 60}, {100, 100}}, 255, 255},
        {"middle point hit by the search", 255, 0, {{0, 0}, {100, 50}, {200, 150}, {255, 255}}, 100, 50},
        // Extrapolation beyond the ends stays in the 8-bit range.
        {"steep, clamped high", 255, 0, {{0, 0}, {100, 200}}, 200, 255},
        {"falling, clamped low", 255, 0, {{0, 255}, {50, 155}}, 255, 0},
        {"results outside the range", 255, 0, {{0, -50}, {255, 300}}, 0, 0},
        {"results outside the range, top", 255, 0, {{0, -50}, {255, 300}}, 255, 255},
        // No points: the identity, within range.
        {"no points", 100, 0, {}, 77, 77},
        {"no points, negative input", 100, 0, {}, -3, 0},
        {"no points, large input", 100, 0, {}, 999, 255},
        // One point: its result everywhere.
        {"one point, on it", 255, 0, {{128, 200}}, 128, 200},
        {"one point, below", 255, 0, {{128, 200}}, 3, 200},
        {"one point, above", 255, 0, {{128, 200}}, 250, 200},
        // Two points on one input: the nearer end's result.
        {"vertical segment, below", 255, 0, {{100, 10}, {100, 90}}, 50, 10},
        {"vertical segment, above", 255, 0, {{100, 10}, {100, 90}}, 200, 90},
        {"flat segment", 255, 0, {{0, 40}, {255, 40}}, 100, 40},
        {"not a number", 255, 0, {{0, nan}, {255, nan}}, 100, 0},
    };
    for (Case const& c : cases) {
        CToneCurveData curve = MakeCurve(c.units, c.type, c.points);
        EXPECT_EQ(curve.ToneValue(c.in), c.out) << c.what;
    }
}

TEST(ToneValue, DefaultCurveIsIdentityAndInverseMapsEveryLevel)
{
    CToneCurveSet set;
    // The default curve of a new set has points at 0 and 100 percent, so a level is scaled to
    // percent and back. Going through all 256 levels shows that rounding loses none of them.
    CToneCurveData const& standard = set.GetCurve(0);
    CToneCurveData inverse = MakeCurve(255, 0, {{0, 255}, {255, 0}});
    for (int v = 0; v <= 255; ++v) {
        ASSERT_EQ(standard.ToneValue(v), v);
        ASSERT_EQ(inverse.ToneValue(v), 255 - v);
    }
}

TEST(ToneCurveSet, NewSetAndActiveCurve)
{
    CToneCurveSet set;
    EXPECT_EQ(set.ID(), -1);
    EXPECT_STREQ(set.Name(), "");
    EXPECT_EQ(set.NumberCurves(), 2);
    EXPECT_EQ(set.ActiveCurve(), 0);
    EXPECT_STREQ(set.GetCurve(0).ColorName(), "Default");
    EXPECT_EQ(set.GetCurve(0).NumberPoints(), 2);
    EXPECT_FALSE(set.GetCurve(0).EnableColor());
    EXPECT_STREQ(set.GetCurve(1).ColorName(), "<New...>");
    EXPECT_EQ(set.GetCurve(1).NumberPoints(), 0);
    EXPECT_TRUE(set.IsValid());

    CToneCurveData cyan = MakeCurve(255, 0, {{0, 255}, {255, 0}});
    cyan.SetColorName("Cyan");
    // Copied before cyan is enabled, so this curve stays disabled. Swapping these steps would
    // enable both.
    CToneCurveData disabled = cyan;
    disabled.SetColorName("Magenta");
    cyan.SetEnableColor(true);
    // Both go in behind "Default", which pushes "<New...>" to position 3.
    ASSERT_TRUE(set.InsertCurve(1, disabled));
    ASSERT_TRUE(set.InsertCurve(2, cyan));

    // Names are compared without regard to case.
    set.SelectActiveCurve("cYAN");
    EXPECT_EQ(set.ActiveCurve(), 2);
    // The set passes the level to its active curve, here the inverse: 255 - 10 is 245.
    EXPECT_EQ(set.ToneValue(10), 245);
    set.SelectActiveCurve("magenta"); // disabled: passed over, Default is off too
    EXPECT_EQ(set.ActiveCurve(), -1);
    // With no active curve the set returns the level unchanged.
    EXPECT_EQ(set.ToneValue(10), 10);
    // Once "Default" is enabled it takes over for a curve that is disabled, where the same call
    // gave -1 before.
    set.GetCurve(0).SetEnableColor(true);
    set.SelectActiveCurve("magenta");
    EXPECT_EQ(set.ActiveCurve(), 0);
    set.SelectActiveCurve(nullptr);
    EXPECT_EQ(set.ActiveCurve(), 0);
}

TEST(ToneCurveSet, CapacityLimits)
{
    CToneCurveData curve;
    for (int i = 0; i < kToneCurveMaxPoints; ++i)
        ASSERT_TRUE(curve.InsertPoint(i, float(i), float(i)));
    EXPECT_FALSE(curve.InsertPoint(0, 1, 1)); // a 25th point
    // With 24 points the last valid index is 23.
    EXPECT_FALSE(curve.RemovePoint(24));
    EXPECT_TRUE(curve.RemovePoint(0));
    float a, b;
    // Removing a point moves the later ones down, so the former second point (1, 1) is now the
    // first.
    curve.GetPoint(0, &a, &b);
    EXPECT_EQ(a, 1.0f);
    // There is room again, but with 23 points the highest index that can be inserted at is 23,
    // which appends. Index 24 would leave a gap.
    EXPECT_FALSE(curve.InsertPoint(24, 0, 0)); // beyond the count

    CToneCurveSet set;
    while (set.NumberCurves() < kToneCurveMaxCurves)
        ASSERT_TRUE(set.InsertCurve(set.NumberCurves(), curve));
    EXPECT_FALSE(set.InsertCurve(0, curve)); // a 33rd curve
    // The set is full and the index is negative, and either is a reason to refuse.
    EXPECT_FALSE(set.InsertCurve(-1, curve));
    // 31 is the last curve of a full set. After its removal 31 curves remain, so the active index
    // has to drop to 30.
    set.SetActiveCurve(31);
    EXPECT_TRUE(set.RemoveCurve(31));
    EXPECT_EQ(set.ActiveCurve(), 30); // kept on a curve in use
    EXPECT_TRUE(set.IsValid());
}

TEST(ToneCurveSet, RecordLayout)
{
    CToneCurveSet set;
    set.SetID(7);
    set.SetName("Press A");
    set.SetActiveCurve(1);
    set.GetCurve(0).SetInvertColor(true);
    uint8_t rec[kToneCurveSetRecordSize];
    set.Store(rec);
    // Puts the value together byte by byte, so the check states little-endian order whatever the
    // machine's own order is.
    auto i32 = [&](int o) {
        return int32_t(uint32_t(rec[o]) | uint32_t(rec[o + 1]) << 8 | uint32_t(rec[o + 2]) << 16 |
                       uint32_t(rec[o + 3]) << 24);
    };
    // Copies the bits instead of converting the number, since the record holds the float's bit
    // pattern.
    auto f32 = [&](int o) {
        uint32_t u = uint32_t(i32(o));
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    };
    // The tag is stored low byte first: the version 2 in the lower half comes first, and the two
    // letters follow.
    EXPECT_EQ(rec[0], 0x02);
    EXPECT_EQ(rec[1], 0x00);
    EXPECT_EQ(rec[2], 'C');
    EXPECT_EQ(rec[3], 'T');
    EXPECT_EQ(i32(4), 7);
    EXPECT_STREQ(reinterpret_cast<char*>(rec + 8), "Press A");
    EXPECT_EQ(i32(40), 1);
    EXPECT_EQ(i32(44), 2);
    // Curve 0 at 48: name, enable 80, invert 81, Units 84, Type 88, count 92,
    // first values from 96, second values from 192.
    EXPECT_STREQ(reinterpret_cast<char*>(rec + 48), "Default");
    EXPECT_EQ(rec[80], 0);
    EXPECT_EQ(rec[81], 1);
    EXPECT_EQ(i32(84), 100);
    EXPECT_EQ(i32(88), 0);
    EXPECT_EQ(i32(92), 2);
    EXPECT_EQ(f32(96), 0.0f);
    EXPECT_EQ(f32(100), 100.0f);
    // The second values start 24 floats after the first ones, 96 + 24 * 4 = 192, so the value of
    // point 1 is four bytes further on.
    EXPECT_EQ(f32(192 + 4), 100.0f);
    // Curve 1 at 288.
    EXPECT_STREQ(reinterpret_cast<char*>(rec + 288), "<New...>");

    CToneCurveSet back;
    back.Restore(rec);
    EXPECT_TRUE(back.IsValid());
    EXPECT_EQ(back.ID(), 7);
    EXPECT_STREQ(back.Name(), "Press A");
    EXPECT_TRUE(back == set);
    uint8_t again[kToneCurveSetRecordSize];
    back.Store(again);
    // Neither buffer is initialised, so equal bytes also require Store to fill the gaps between
    // fields.
    EXPECT_EQ(std::memcmp(rec, again, sizeof rec), 0);
}

TEST(ToneCurveSet, StoredValuesOutOfRangeAreInvalid)
{
    CToneCurveSet good;
    uint8_t base[kToneCurveSetRecordSize];
    good.Store(base);
    // Offsets follow the record layout: curves start at 48 and take 240 bytes, and a curve's point
    // count is 44 bytes into it. For curve 1 that gives 48 + 240 + 44 = 332.
    struct Case {
        char const* what;
        int offset;
        int32_t value; // written as a 32-bit field, or -1000 to fill the name
    };
    Case const cases[] = {
        {"version-1 tag", 0, kToneCurveSetV1Tag},
        {"name without terminator", 8, -1000},
        {"33 curves", 44, 33},
        {"negative curve count", 44, -1},
        {"active curve past the curves", 40, 2},
        {"active curve below -1", 40, -2},
        {"25 points in curve 1", 48 + 240 + 44, 25},
        {"negative points in curve 0", 48 + 44, -1},
    };
    for (Case const& c : cases) {
        uint8_t rec[kToneCurveSetRecordSize];
        // Each row starts from the good record again, so one bad field at a time is the reason for
        // the refusal.
        std::memcpy(rec, base, sizeof rec);
        if (c.value == -1000)
            std::memset(rec + c.offset, 'x', 32);
        else
            for (int k = 0; k < 4; ++k)
                rec[c.offset + k] = uint8_t(uint32_t(c.value) >> (8 * k));
        CToneCurveSet set;
        set.Restore(rec);
        EXPECT_FALSE(set.IsValid()) << c.what;
        set.ToneValue(100); // must stay within the arrays whatever was stored
    }
    CToneCurveSet set;
    set.Restore(base);
    // The untouched record is accepted, so the refusals above come from the changed fields.
    EXPECT_TRUE(set.IsValid());
}

// --- The manager --------------------------------------------------------------

class ToneCurveManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The counter is raised before use, so the first test gets space 101. A test that loads
        // before saving therefore finds no file.
        static int user = 100;
        db.SetUserSpace(++user); // a fresh user space per test
    }
    CDataBase db;
};

TEST_F(ToneCurveManagerTest, NoFileGivesDefaults)
{
    CToneCurveManager m;
    EXPECT_TRUE(m.Load(&db));
    ASSERT_EQ(m.NumberToneCurves(), 2);
    EXPECT_STREQ(m.GetToneCurve(0)->Name(), "Default");
    EXPECT_STREQ(m.GetToneCurve(1)->Name(), "<New...>");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(m.GetToneCurve(i)->NumberCurves(), 2);
        EXPECT_STREQ(m.GetToneCurve(i)->GetCurve(0).ColorName(), "Default");
        EXPECT_STREQ(m.GetToneCurve(i)->GetCurve(1).ColorName(), "<New...>");
    }
    EXPECT_EQ(m.GetToneCurve(0)->ID(), 0);
    EXPECT_EQ(m.GetToneCurve(1)->ID(), 1);
    // An index outside the list, below or above, gives the first set instead of null.
    EXPECT_EQ(m.GetToneCurve(-1), m.GetToneCurve(0));
    EXPECT_EQ(m.GetToneCurve(2), m.GetToneCurve(0));

    // Without a database the manager still offers its two defaults, and Save succeeds with nowhere
    // to write.
    CToneCurveManager none;
    EXPECT_TRUE(none.Load(nullptr));
    EXPECT_EQ(none.NumberToneCurves(), 2);
    EXPECT_TRUE(none.Save());
}

TEST_F(ToneCurveManagerTest, SaveAndLoadKeepSetsAndIDs)
{
    CToneCurveManager m;
    m.Load(&db);
    CToneCurveSet set;
    set.SetName("Newsprint");
    // An ID other than -1 is kept on insertion, and the manager raises its next ID past it.
    set.SetID(41);
    CToneCurveData curve = MakeCurve(100, 0, {{0, 0}, {50, 60}, {100, 100}});
    curve.SetColorName("Black");
    curve.SetEnableColor(true);
    // Goes between "Default" and "<New...>", so the set has three curves.
    set.InsertCurve(1, curve);
    ASSERT_TRUE(m.InsertToneCurve(1, set));
    CToneCurveSet fresh;
    ASSERT_TRUE(m.InsertToneCurve(3, fresh));
    EXPECT_EQ(m.GetToneCurve(3)->ID(), 42); // next ID rose past the kept 41
    // Four sets are present, so position 4 would append and 5 is refused.
    EXPECT_FALSE(m.InsertToneCurve(5, fresh));
    ASSERT_TRUE(m.Save());

    CToneCurveManager back;
    ASSERT_TRUE(back.Load(&db));
    ASSERT_EQ(back.NumberToneCurves(), 4);
    // Looked up by ID, because the position can change when sets are inserted or deleted.
    CToneCurveSet* loaded = back.GetToneCurve(back.ToneCurveIndex(41));
    EXPECT_STREQ(loaded->Name(), "Newsprint");
    EXPECT_TRUE(*loaded == set);
    // A stored set can be used right after loading: level 127 gives 152, as for the same points in
    // the table of curves.
    loaded->SelectActiveCurve("black");
    EXPECT_EQ(loaded->ToneValue(127), 152);
    // The highest loaded ID is 42, so counting goes on at 43.
    EXPECT_EQ(back.NewToneCurveID(), 43);

    // Unlike the first site or the first user, the first set can be deleted. Three sets remain, so
    // position 3 is now out of range for the two calls that follow.
    EXPECT_TRUE(back.DeleteToneCurve(0));
    EXPECT_FALSE(back.DeleteToneCurve(3));
    EXPECT_FALSE(back.ReplaceToneCurve(3, set));
    EXPECT_TRUE(back.ReplaceToneCurve(0, set));
    EXPECT_EQ(back.GetToneCurve(0)->ID(), 41);
}

TEST_F(ToneCurveManagerTest, InvalidStoredSetsAreSkipped)
{
    CToneCurveSet a, b, c;
    a.SetName("A");
    b.SetName("B");
    c.SetName("C");
    uint8_t rec[kToneCurveSetRecordSize];
    a.Store(rec);
    ASSERT_TRUE(db.SaveUsrRecord(kToneCurveFile, rec, sizeof rec, kTypeToneCurveSet, 0));
    b.Store(rec);
    // Changes the low byte of the curve count, and the other three are zero. 40 is above the limit
    // of 32.
    rec[44] = 40; // 40 curves
    ASSERT_TRUE(db.SaveUsrRecord(kToneCurveFile, rec, sizeof rec, kTypeToneCurveSet, 1));
    c.Store(rec);
    ASSERT_TRUE(db.SaveUsrRecord(kToneCurveFile, rec, sizeof rec, kTypeToneCurveSet, 2));
    CToneCurveManager m;
    ASSERT_TRUE(m.Load(&db));
    // The bad record in the middle is left out and the load still succeeds. "C" was record 2 and
    // becomes set 1, so record numbers and positions can differ after a load.
    ASSERT_EQ(m.NumberToneCurves(), 2);
    EXPECT_STREQ(m.GetToneCurve(0)->Name(), "A");
    EXPECT_STREQ(m.GetToneCurve(1)->Name(), "C");
}

// A version-1 record: tag, name, 4 unread bytes, count, 32 curves from 44.
void StoreVersion1(CDataBase& db, int id, char const* name, std::vector<CToneCurveData> const& curves)
{
    CToneCurveSet carrier; // lays the curves out as a version-2 record does
    // A new set already holds two curves. They have to go, or they would be written in front of
    // the given ones and a list of 32 would not fit.
    while (carrier.NumberCurves() > 0)
        carrier.RemoveCurve(0);
    for (CToneCurveData const& c : curves)
        carrier.InsertCurve(carrier.NumberCurves(), c);
    uint8_t v2[kToneCurveSetRecordSize];
    carrier.Store(v2);
    uint8_t rec[kToneCurveSetV1RecordSize] = {};
    uint32_t tag = uint32_t(kToneCurveSetV1Tag);
    // Writes the tag at 0 and the curve count at 40, both low byte first.
    for (int k = 0; k < 4; ++k) {
        rec[k] = uint8_t(tag >> (8 * k));
        rec[40 + k] = uint8_t(uint32_t(curves.size()) >> (8 * k));
    }
    // Copies at most 31 characters into a zeroed record, so the last of the 32 name bytes stays
    // zero and ends the text.
    std::strncpy(reinterpret_cast<char*>(rec + 4), name, 31);
    // A curve looks the same in both versions, but the block starts at 44 here and at 48 in
    // version 2, so it can be moved in one piece.
    std::memcpy(rec + 44, v2 + 48, 32 * kToneCurveDataSize);
    ASSERT_TRUE(db.SaveUsrRecord(kToneCurveFile, rec, sizeof rec, kTypeToneCurveSet, id));
}

TEST_F(ToneCurveManagerTest, Version1FilesAreConverted)
{
    CToneCurveData black = MakeCurve(255, 0, {{0, 255}, {255, 0}});
    black.SetColorName("Black");
    black.SetEnableColor(true);
    StoreVersion1(db, 0, "Old one", {black});
    // 32 curves fill the set, which leaves the conversion no room for curves of its own.
    std::vector<CToneCurveData> full(32, black);
    StoreVersion1(db, 1, "Full", full);

    CToneCurveManager m;
    ASSERT_TRUE(m.Load(&db));
    ASSERT_EQ(m.NumberToneCurves(), 2);
    CToneCurveSet* one = m.GetToneCurve(0);
    EXPECT_STREQ(one->Name(), "Old one");
    // One old curve plus "Default" and "<New...>" makes three, with the old one in front.
    ASSERT_EQ(one->NumberCurves(), 3);
    EXPECT_STREQ(one->GetCurve(0).ColorName(), "Black");
    EXPECT_STREQ(one->GetCurve(1).ColorName(), "Default");
    EXPECT_STREQ(one->GetCurve(2).ColorName(), "<New...>");
    EXPECT_EQ(one->ActiveCurve(), 0);
    // Curve 0 is active after the conversion, and it is the old inverse curve, so level 0 gives
    // 255.
    EXPECT_EQ(one->ToneValue(0), 255);
    // A full old set keeps all its curves; the new set's own give way.
    CToneCurveSet* all = m.GetToneCurve(1);
    ASSERT_EQ(all->NumberCurves(), 32);
    EXPECT_STREQ(all->GetCurve(31).ColorName(), "Black");
}

} // namespace
