// Spectral colours and sets: the stored record, validity of what is read
// back, equality, the active colour and the default contents.
#include "measure/spectral/SpectralData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

// Shifting by position puts byte 0 lowest, so the result does not depend on the byte order of the
// host. The bytes F9 FF FF FF give 0xFFFFFFF9, which is -7.
int32_t I32(uint8_t const* p)
{
    // The bytes are widened to uint32_t before the shift; as a plain int, a byte of 0x80 or more
    // shifted by 24 would run into the sign bit.
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// The loop runs from byte 7 down to byte 0, so byte 0 ends up in the lowest bits, the same order
// I32 uses.
double F64(uint8_t const* p)
{
    uint64_t u = 0;
    for (int k = 7; k >= 0; --k)
        u = (u << 8) | p[k];
    double d;
    // The bit pattern is copied, not converted: assigning u to d would turn the encoding into a
    // large number.
    std::memcpy(&d, &u, 8);
    return d;
}

// The inverse of I32, used to patch one field of a stored record: 33 becomes 21 00 00 00 and -1
// becomes four FF bytes.
void PutI32(uint8_t* p, int32_t v)
{
    for (int k = 0; k < 4; ++k)
        p[k] = uint8_t(uint32_t(v) >> (8 * k));
}

// Colour k with values that differ from every other colour's and field's.
CSpectralDataData Distinct(int k)
{
    CSpectralDataData c;
    c.SetColorName(("Ink " + std::to_string(k)).c_str());
    // The two flags follow different patterns, so swapped flag bytes would show: colour 3 is
    // enabled and not emissive, colour 4 the reverse.
    c.SetEnableColor(k % 2 == 1);
    c.SetEmissive(k % 3 == 1);
    // These are binary fractions that a double holds exactly, so the tests can compare them with
    // plain equality. Colour 1 gets 41, 51.25 and 0.25.
    c.SetGainLabel(40.0 + k);
    c.SetGainValue(50.25 + k);
    c.SetTrapAdjust(0.125 * (k + 1));
    // i / 64.0 ends at 35/64, below 1, so no sample value occurs in two colours and a misplaced
    // sample is noticed.
    for (int i = 0; i < kSpectralSamples; ++i)
        c.SetSpectralValue(i, k + i / 64.0);
    return c;
}

// A set of n colours, each Distinct(k).
CSpectralDataSet DistinctSet(int n)
{
    CSpectralDataSet set;
    set.SetID(0x0A0B0C0D);
    set.SetDsID(-7);
    set.SetName("Coated FOGRA");
    set.SetDefault(true);
    // A new set already holds a placeholder colour. Removing it leaves just the n colours and
    // makes room for n = 32, where the last insertion would otherwise be refused.
    set.DeleteSpectralDataData(0);
    for (int k = 0; k < n; ++k) {
        CSpectralDataData c = Distinct(k);
        // k equals the current count, so this appends. EXPECT is used because a gtest ASSERT
        // returns without a value, which does not compile in a function that returns a set.
        EXPECT_TRUE(set.InsertSpectralDataData(k, &c));
    }
    // The last colour becomes active; n = 0 would give -1, the value for no active colour.
    set.SetActiveColor(n - 1);
    return set;
}

// A colour takes 348 bytes: two flag bytes, 34 for the name, 24 for three doubles and 288 for 36
// samples. Colour 0 starts after a header of 56 bytes.
void ExpectColorAt(uint8_t const* rec, int k)
{
    SCOPED_TRACE("colour " + std::to_string(k));
    CSpectralDataData want = Distinct(k);
    uint8_t const* c = rec + 56 + 348 * k;
    EXPECT_EQ(c[0], want.EnableColor() ? 1 : 0);
    EXPECT_EQ(c[1], want.Emissive() ? 1 : 0);
    EXPECT_STREQ(reinterpret_cast<char const*>(c + 2), want.ColorName());
    // For "Ink 1" this covers bytes 7 to 35: the terminator and the unused rest of the name field
    // must be zero.
    for (int b = 2 + int(std::strlen(want.ColorName())); b < 36; ++b)
        EXPECT_EQ(c[b], 0) << b;
    EXPECT_EQ(F64(c + 36), want.GainLabel());
    EXPECT_EQ(F64(c + 44), want.GainValue());
    EXPECT_EQ(F64(c + 52), want.TrapAdjust());
    for (int i = 0; i < kSpectralSamples; ++i)
        EXPECT_EQ(F64(c + 60 + 8 * i), k + i / 64.0) << i;
}

// The 0xEE fill exposes bytes that the set leaves unwritten, which would otherwise hold whatever
// was on the stack. Taking the array by reference makes the compiler reject a buffer of another
// size.
void Store(CSpectralDataSet const& set, uint8_t (&rec)[kSpectralDataRecordSize])
{
    std::memset(rec, 0xEE, sizeof rec);
    set.Store(rec);
}

// --- The stored record ---------------------------------------------------------

TEST(SpectralRecord, EveryFieldAtItsOffset)
{
    // A full set carries real data up to the last byte of the record, so a wrong colour size shows
    // at the far end.
    CSpectralDataSet set = DistinctSet(kSpectralMaxColors);
    ASSERT_EQ(set.NumberColors(), 32);
    uint8_t rec[kSpectralDataRecordSize];
    Store(set, rec);

    // The tag 0x53440002, lowest byte first.
    EXPECT_EQ(rec[0], 0x02);
    EXPECT_EQ(rec[1], 0x00);
    EXPECT_EQ(rec[2], 0x44);
    EXPECT_EQ(rec[3], 0x53);
    EXPECT_EQ(I32(rec + 4), 0x0A0B0C0D);
    EXPECT_EQ(I32(rec + 8), -7);
    EXPECT_STREQ(reinterpret_cast<char*>(rec + 12), "Coated FOGRA");
    // The 12 characters end at offset 24; the rest of the 32-byte name field, up to 43, must be
    // zero.
    for (int b = 12 + 12; b < 44; ++b)
        EXPECT_EQ(rec[b], 0) << b;
    // The flag takes one byte, and three zero bytes bring the next integer to offset 48.
    EXPECT_EQ(rec[44], 1);
    EXPECT_EQ(rec[45], 0);
    EXPECT_EQ(rec[46], 0);
    EXPECT_EQ(rec[47], 0);
    EXPECT_EQ(I32(rec + 48), 31);
    EXPECT_EQ(I32(rec + 52), 32);
    for (int k = 0; k < kSpectralMaxColors; ++k)
        ExpectColorAt(rec, k);
    // Colour 1 at 404, its gain label at 440; the last sample ends the record.
    EXPECT_STREQ(reinterpret_cast<char*>(rec + 406), "Ink 1");
    EXPECT_EQ(F64(rec + 440), 41.0);
    // Sample 35 of colour 31 sits at 56 + 348 * 31 + 60 + 280 = 11184, eight bytes before the end
    // at 11192.
    EXPECT_EQ(F64(rec + kSpectralDataRecordSize - 8), 31 + 35 / 64.0);

    CSpectralDataSet back;
    back.Restore(rec);
    EXPECT_TRUE(back.IsValid());
    EXPECT_TRUE(back == set);
    // Set equality leaves out the IDs, the built-in flag, the active colour and the emissive
    // flags. Losing one of them would pass the comparison above, so they are checked one by one.
    EXPECT_EQ(back.ID(), 0x0A0B0C0D);
    EXPECT_EQ(back.DsID(), -7);
    EXPECT_TRUE(back.Default());
    EXPECT_EQ(back.ActiveColor(), 31);
    for (int k = 0; k < kSpectralMaxColors; ++k)
        EXPECT_EQ(back.GetSpectralDataData(k)->Emissive(), Distinct(k).Emissive()) << k;
}

TEST(SpectralRecord, ColoursPastTheCountAreWrittenAsZeros)
{
    CSpectralDataSet set = DistinctSet(5);
    // A deleted colour keeps its bytes in memory but must not reach the record.
    ASSERT_TRUE(set.DeleteSpectralDataData(4));
    set.SetDefault(false);
    uint8_t rec[kSpectralDataRecordSize];
    Store(set, rec);
    EXPECT_EQ(rec[44], 0);
    EXPECT_EQ(I32(rec + 52), 4);
    for (int k = 0; k < 4; ++k)
        ExpectColorAt(rec, k);
    // The tail starts at 56 + 1392 = 1448. ASSERT stops at the first bad byte instead of reporting
    // thousands of them.
    for (int b = 56 + 348 * 4; b < kSpectralDataRecordSize; ++b)
        ASSERT_EQ(rec[b], 0) << b;
}

TEST(SpectralRecord, ValidityOfWhatIsReadBack)
{
    uint8_t good[kSpectralDataRecordSize];
    // Three colours with colour 2 active: an active colour of 3 is the first one out of range, and
    // colour 5 lies past the count.
    Store(DistinctSet(3), good);
    // The cases patch the name at 12, the active colour at 48, the count at 52 and the name of
    // colour 1 at 406. A name needs a zero byte inside its own field, so 31 of 32 bytes or 33 of
    // 34 is the longest. The active colour may run from -1 to count - 1. With the count raised to
    // 32, colours 3 to 31 are zeros and read as empty names.
    struct SCase {
        char const* what;
        void (*change)(uint8_t* rec);
        bool valid;
    } const cases[] = {
        {"as stored", [](uint8_t*) {}, true},
        {"other tag", [](uint8_t* r) { r[0] = 0x01; }, false},
        {"other version", [](uint8_t* r) { PutI32(r, kSpectralSetTag + 1); }, false},
        {"31-byte name", [](uint8_t* r) { std::memset(r + 12, 'N', 31); r[43] = 0; }, true},
        {"32-byte name", [](uint8_t* r) { std::memset(r + 12, 'N', 32); }, false},
        {"count 0", [](uint8_t* r) { PutI32(r + 52, 0); }, false},
        {"count 32", [](uint8_t* r) { PutI32(r + 52, 32); }, true},
        {"count 33", [](uint8_t* r) { PutI32(r + 52, 33); }, false},
        {"count negative", [](uint8_t* r) { PutI32(r + 52, -1); }, false},
        {"no active colour", [](uint8_t* r) { PutI32(r + 48, -1); }, true},
        {"active colour -2", [](uint8_t* r) { PutI32(r + 48, -2); }, false},
        {"active colour = count", [](uint8_t* r) { PutI32(r + 48, 3); }, false},
        {"active colour 32 of 32", [](uint8_t* r) { PutI32(r + 52, 32); PutI32(r + 48, 32); }, false},
        {"33-byte colour name", [](uint8_t* r) { std::memset(r + 56 + 348 + 2, 'c', 33); }, true},
        {"unterminated colour name", [](uint8_t* r) { std::memset(r + 56 + 348 + 2, 'c', 34); }, false},
        // Colours past the count are never read as text.
        {"unterminated name past the count", [](uint8_t* r) { std::memset(r + 56 + 348 * 5 + 2, 'c', 34); }, true},
    };
    for (auto const& c : cases) {
        uint8_t rec[kSpectralDataRecordSize];
        // Every case starts from the good record again, so changes do not add up.
        std::memcpy(rec, good, sizeof rec);
        c.change(rec);
        CSpectralDataSet set;
        set.Restore(rec);
        EXPECT_EQ(set.IsValid(), c.valid) << c.what;
        // Whatever the record says, names read back stay within their buffers.
        EXPECT_LE(std::strlen(set.Name()), 32u) << c.what;
        // The bounds are the field sizes, one looser than the longest valid names, because records
        // that fail IsValid are measured here too.
        EXPECT_LE(std::strlen(set.GetSpectralDataData(1)->ColorName()), 34u) << c.what;
    }
}

TEST(SpectralRecord, AStoredCountPastTheArrayStaysInside)
{
    uint8_t rec[kSpectralDataRecordSize];
    Store(DistinctSet(32), rec);
    // Restore takes the record in even though its count is invalid, so code that loops over the
    // count has to bound it itself.
    PutI32(rec + 52, 1000);
    CSpectralDataSet huge, other;
    huge.Restore(rec);
    other.Restore(rec);
    // Comparisons, searches and copies walk at most the 32 colours.
    EXPECT_TRUE(huge == other);
    // "Ink 31" is in the last slot and enabled, since 31 is odd, so finding it shows that the
    // search covers the whole array.
    huge.SetActiveColor("Ink 31");
    EXPECT_EQ(huge.ActiveColor(), 31);
    CSpectralDataSet copy;
    copy.CopyColorNames(&huge);
    EXPECT_EQ(copy.NumberColors(), 32);
    EXPECT_FALSE(huge.InsertSpectralDataData(0, huge.GetSpectralDataData(0)));
}

// --- Colours -------------------------------------------------------------------------

TEST(SpectralColor, ConstructedState)
{
    CSpectralDataData c;
    EXPECT_FALSE(c.EnableColor());
    EXPECT_FALSE(c.Emissive());
    EXPECT_STREQ(c.ColorName(), "");
    EXPECT_EQ(c.GainLabel(), 0.0);
    EXPECT_EQ(c.GainValue(), 0.0);
    EXPECT_EQ(c.TrapAdjust(), 0.0);
    EXPECT_EQ(CSpectralDataData::NumberSpectralDataData(), 36);
    for (int i = 0; i < kSpectralSamples; ++i) {
        // Starting from 0 makes the check fail if the getter writes nothing.
        double v = 0;
        c.GetSpectralValue(i, &v);
        EXPECT_EQ(v, -1.0);
    }
    // A new colour's samples are -1, outside the range 0 to 1, so it does not count as in range
    // until they are filled.
    EXPECT_FALSE(c.ValuesInRange());
}

TEST(SpectralColor, ValuesInRange)
{
    // Both ends of 0 to 1 are included. NaN needs its own case: it compares false with everything,
    // so a check for "below 0 or above 1" would let it through.
    struct SCase {
        double sample;
        bool inRange;
    } const cases[] = {
        {0.0, true},  {1.0, true},   {0.5, true}, {-0.0001, false}, {1.0001, false},
        {-1.0, false}, {std::numeric_limits<double>::quiet_NaN(), false},
        {std::numeric_limits<double>::infinity(), false},
    };
    for (auto const& c : cases) {
        CSpectralDataData color;
        color.FillSpectralValues(0.25);
        // The differing sample is the last one, which a loop that ends early would miss.
        color.SetSpectralValue(35, c.sample);
        EXPECT_EQ(color.ValuesInRange(), c.inRange) << c.sample;
    }
}

TEST(SpectralColor, EqualityIgnoresOnlyTheEmissiveFlag)
{
    CSpectralDataData base = Distinct(2);
    // The name is compared with its case here, while SetActiveColor finds a colour by name
    // whatever the case. The samples of Distinct(2) start at 2.0, so 0.75 is a real change at
    // either end.
    struct SCase {
        char const* what;
        void (*change)(CSpectralDataData& c);
        bool equal;
    } const cases[] = {
        {"emissive", [](CSpectralDataData& c) { c.SetEmissive(!c.Emissive()); }, true},
        {"enable", [](CSpectralDataData& c) { c.SetEnableColor(!c.EnableColor()); }, false},
        {"name case", [](CSpectralDataData& c) { c.SetColorName("ink 2"); }, false},
        {"gain label", [](CSpectralDataData& c) { c.SetGainLabel(c.GainLabel() + 1); }, false},
        {"gain value", [](CSpectralDataData& c) { c.SetGainValue(c.GainValue() + 1); }, false},
        {"trap adjust", [](CSpectralDataData& c) { c.SetTrapAdjust(c.TrapAdjust() + 1); }, false},
        {"first sample", [](CSpectralDataData& c) { c.SetSpectralValue(0, 0.75); }, false},
        {"last sample", [](CSpectralDataData& c) { c.SetSpectralValue(35, 0.75); }, false},
    };
    for (auto const& c : cases) {
        CSpectralDataData other = base;
        c.change(other);
        EXPECT_EQ(other == base, c.equal) << c.what;
        EXPECT_EQ(other != base, !c.equal) << c.what;
    }
}

TEST(SpectralColor, NamesLongerThanTheFieldAreRefused)
{
    CSpectralDataData c;
    // 33 characters and the terminator fill the 34-byte name field exactly.
    std::string longest(33, 'x');
    EXPECT_TRUE(c.SetColorName(longest.c_str()));
    EXPECT_EQ(c.ColorName(), longest);
    // A name that is too long is refused whole, not cut, and the previous one stays.
    EXPECT_FALSE(c.SetColorName(std::string(34, 'y').c_str()));
    EXPECT_EQ(c.ColorName(), longest);

    CSpectralDataSet set;
    EXPECT_TRUE(set.SetName(std::string(31, 'n').c_str()));
    EXPECT_FALSE(set.SetName(std::string(32, 'm').c_str()));
    EXPECT_EQ(set.Name(), std::string(31, 'n'));
}

// --- Sets --------------------------------------------------------------------------------

TEST(SpectralSet, ConstructedSetAndInsertion)
{
    CSpectralDataSet set;
    EXPECT_EQ(set.Tag(), 0x53440002);
    EXPECT_EQ(set.ID(), -1);
    EXPECT_EQ(set.DsID(), -1);
    EXPECT_STREQ(set.Name(), "");
    EXPECT_FALSE(set.Default());
    EXPECT_EQ(set.ActiveColor(), 0);
    ASSERT_EQ(set.NumberColors(), 1);
    EXPECT_STREQ(set.GetSpectralDataData(0)->ColorName(), "<New...>");
    EXPECT_TRUE(set.IsValid());

    CSpectralDataData cyan = Distinct(4);
    ASSERT_TRUE(set.InsertSpectralDataData(0, &cyan));
    ASSERT_EQ(set.NumberColors(), 2);
    EXPECT_TRUE(*set.GetSpectralDataData(0) == cyan);
    EXPECT_STREQ(set.GetSpectralDataData(1)->ColorName(), "<New...>");
    // With two colours held, positions 0 to 2 are open, 2 being the end; 3 would leave a gap.
    EXPECT_FALSE(set.InsertSpectralDataData(3, &cyan));
    EXPECT_FALSE(set.InsertSpectralDataData(-1, &cyan));

    while (set.NumberColors() < kSpectralMaxColors)
        ASSERT_TRUE(set.InsertSpectralDataData(1, &cyan));
    // The copy is taken when the set is full, to show that a refused insertion changes neither the
    // count nor the colours.
    CSpectralDataSet full = set;
    EXPECT_FALSE(set.InsertSpectralDataData(0, &cyan));
    EXPECT_TRUE(set == full);
}

TEST(SpectralSet, DeletingKeepsTheActiveColourInside)
{
    CSpectralDataSet set = DistinctSet(4);
    set.SetActiveColor(3);
    EXPECT_FALSE(set.DeleteSpectralDataData(4));
    ASSERT_TRUE(set.DeleteSpectralDataData(1));
    EXPECT_EQ(set.NumberColors(), 3);
    EXPECT_STREQ(set.GetSpectralDataData(1)->ColorName(), "Ink 2");
    EXPECT_STREQ(set.GetSpectralDataData(2)->ColorName(), "Ink 3");
    // Three colours remain, so the old index 3 would point past them; 2 is where "Ink 3" has
    // moved.
    EXPECT_EQ(set.ActiveColor(), 2);
    EXPECT_TRUE(set.IsValid());
}

TEST(SpectralSet, DefaultInkColours)
{
    CSpectralDataSet set;
    set.SetDefaultInkColors();
    char const* names[] = {"Paper", "Default", "Cyan", "Magenta", "Yellow", "Black", "<New...>"};
    ASSERT_EQ(set.NumberColors(), 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_STREQ(set.GetSpectralDataData(i)->ColorName(), names[i]);
        EXPECT_FALSE(set.GetSpectralDataData(i)->EnableColor());
    }
    // Paper is filled with 1.0 and Default with 0.0, both within range. Cyan still has the unset
    // value -1, so it is not.
    EXPECT_TRUE(set.GetSpectralDataData(0)->ValuesInRange());
    EXPECT_EQ(set.GetSpectralDataData(0)->SpectralValue(17), 1.0);
    EXPECT_EQ(set.GetSpectralDataData(1)->SpectralValue(17), 0.0);
    EXPECT_FALSE(set.GetSpectralDataData(2)->ValuesInRange());
    EXPECT_EQ(set.GetSpectralDataData(2)->SpectralValue(0), -1.0);

    CSpectralDataSet light;
    light.SetDefaultLightColor();
    // Unlike the ink set, the light set has no placeholder after its colour.
    ASSERT_EQ(light.NumberColors(), 1);
    EXPECT_STREQ(light.GetSpectralDataData(0)->ColorName(), "Default");
}

TEST(SpectralSet, CopyColorNamesTakesNamesOnly)
{
    CSpectralDataSet source = DistinctSet(4);
    CSpectralDataSet set;
    // Set to -1 first, so that the 0 expected below must come from CopyColorNames.
    set.SetActiveColor(-1);
    set.CopyColorNames(&source);
    EXPECT_EQ(set.ActiveColor(), 0);
    ASSERT_EQ(set.NumberColors(), 4);
    for (int k = 0; k < 4; ++k) {
        EXPECT_STREQ(set.GetSpectralDataData(k)->ColorName(), source.GetSpectralDataData(k)->ColorName());
        // Colours 1 and 3 are enabled in the source and the gain labels there start at 40, so
        // copied fields would fail here.
        EXPECT_FALSE(set.GetSpectralDataData(k)->EnableColor());
        EXPECT_EQ(set.GetSpectralDataData(k)->GainLabel(), 0.0);
    }
    // The samples go by position, not by name: 1.0 for colour 0, 0.0 for colour 1 and -1 for
    // colour 2, as in the default ink set.
    EXPECT_EQ(set.GetSpectralDataData(0)->SpectralValue(9), 1.0);
    EXPECT_EQ(set.GetSpectralDataData(1)->SpectralValue(9), 0.0);
    EXPECT_EQ(set.GetSpectralDataData(2)->SpectralValue(9), -1.0);
}

TEST(SpectralSet, ActiveColourByName)
{
    // A colour that matches the name and is enabled wins. Otherwise colour 1 is taken if it is
    // enabled, and failing that the result is -1. So "cyan" gives 2 when Cyan is enabled, 1 when
    // just Default is, and -1 when neither is.
    struct SCase {
        char const* what;
        bool cyanEnabled;
        bool defaultEnabled;
        char const* name;
        int active;
    } const cases[] = {
        {"cyan enabled", true, false, "cyan", 2},
        {"cyan enabled, exact case", true, true, "Cyan", 2},
        {"nothing enabled", false, false, "cyan", -1},
        {"falls back to Default", false, true, "cyan", 1},
        {"unknown name", true, true, "Orange", 1},
        // Only colours in use are searched: the placeholder is the last.
        {"the placeholder is not a colour to find", true, false, "<new...>", -1},
    };
    for (auto const& c : cases) {
        CSpectralDataSet set;
        set.SetDefaultInkColors();
        set.GetSpectralDataData(2)->SetEnableColor(c.cyanEnabled);
        set.GetSpectralDataData(1)->SetEnableColor(c.defaultEnabled);
        set.SetActiveColor(c.name);
        EXPECT_EQ(set.ActiveColor(), c.active) << c.what;
    }
    // Colour 1 past the count is not a fallback.
    CSpectralDataSet one;
    // The accessor reaches slot 1 although the count is 1, so the slot can be enabled without
    // being in use.
    one.GetSpectralDataData(1)->SetEnableColor(true);
    one.SetActiveColor("x");
    EXPECT_EQ(one.ActiveColor(), -1);
}

TEST(SpectralSet, EqualityComparesCountsNamesAndColours)
{
    CSpectralDataSet base = DistinctSet(3);
    // Equality is about contents: the name, the count and the colours within the count. Identities
    // and selection may differ, and colour 5 is outside a set of three.
    struct SCase {
        char const* what;
        void (*change)(CSpectralDataSet& s);
        bool equal;
    } const cases[] = {
        {"id", [](CSpectralDataSet& s) { s.SetID(99); }, true},
        {"dsID", [](CSpectralDataSet& s) { s.SetDsID(99); }, true},
        {"active colour", [](CSpectralDataSet& s) { s.SetActiveColor(0); }, true},
        {"built-in flag", [](CSpectralDataSet& s) { s.SetDefault(false); }, true},
        {"emissive colour", [](CSpectralDataSet& s) { s.GetSpectralDataData(2)->SetEmissive(true); }, true},
        {"colour past the count", [](CSpectralDataSet& s) { s.GetSpectralDataData(5)->SetGainLabel(9); }, true},
        {"name case", [](CSpectralDataSet& s) { s.SetName("coated FOGRA"); }, false},
        {"count", [](CSpectralDataSet& s) { s.DeleteSpectralDataData(2); }, false},
        {"a sample of the last colour", [](CSpectralDataSet& s) { s.GetSpectralDataData(2)->SetSpectralValue(7, 0); },
         false},
    };
    for (auto const& c : cases) {
        CSpectralDataSet other = base;
        c.change(other);
        EXPECT_EQ(other == base, c.equal) << c.what;
        EXPECT_EQ(other != base, !c.equal) << c.what;
    }
}

} // namespace
