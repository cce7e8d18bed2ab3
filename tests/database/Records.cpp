// The record serialiser and the CColor record.
#include "database/Color.h"
#include "database/RecordIO.h"
#include "support/DatabaseFakes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The bytes are compared with a hand-written array as well as read back, because a writer and
// reader that shared the same byte-order mistake would still agree with each other.
TEST(RecordIO, FieldsLandLittleEndianAtTheirOffsets)
{
    uint8_t buf[32];
    // The non-zero fill makes clearing visible: byte 31 is checked before any Put call, so a zero
    // there has to come from the constructor.
    std::memset(buf, 0xAA, sizeof buf);
    CRecordWriter w(buf, 32);
    EXPECT_EQ(buf[31], 0); // the writer clears padding and pointer slots first
    w.PutI32(0, -2);
    w.PutU16(4, 0x1234);
    w.PutFloat(8, 0.25f);
    w.PutDouble(12, -1.0);
    w.PutBool(20, true);
    w.PutPointerSlot(24);
    w.PutI64(24, 0); // overwrites the slot with the same zeros
    EXPECT_TRUE(w.Good());
    // -2 is FE FF FF FF, 0x1234 is 34 12, 0.25f (0x3E800000) ends in 80 3E, and -1.0 ends in F0 BF
    // at bytes 18 and 19. Bytes 6 and 7 are the gap before the float.
    uint8_t expect[] = {0xFE, 0xFF, 0xFF, 0xFF, 0x34, 0x12, 0, 0, 0x00, 0x00, 0x80, 0x3E,
                        0, 0, 0, 0, 0, 0, 0xF0, 0xBF, 1};
    EXPECT_EQ(0, std::memcmp(buf, expect, sizeof expect));

    CRecordReader r(buf, 32);
    EXPECT_EQ(r.GetI32(0), -2);
    EXPECT_EQ(r.GetU16(4), 0x1234);
    EXPECT_EQ(r.GetFloat(8), 0.25f);
    EXPECT_EQ(r.GetDouble(12), -1.0);
    EXPECT_TRUE(r.GetBool(20));
    buf[20] = 0x40; // any non-zero byte is true
    EXPECT_TRUE(r.GetBool(20));
    EXPECT_TRUE(r.Good());
}

TEST(RecordIO, AccessesPastTheEndAreDroppedAndReported)
{
    uint8_t buf[8] = {};
    CRecordWriter w(buf, 8);
    // Four bytes from offset 6 would end at 10 in an 8-byte buffer. Writing -1 would leave FF
    // bytes behind if the part that fits were stored.
    w.PutI32(6, -1);
    // "abc" and its terminator would fit in bytes 4 to 7, but the field's width of 8 is what
    // counts against the end.
    w.PutText(4, 8, "abc");
    w.PutI32(-1, 5);
    EXPECT_FALSE(w.Good());
    for (uint8_t b : buf)
        EXPECT_EQ(b, 0);
    CRecordReader r(buf, 8);
    EXPECT_EQ(r.GetI32(5), 0);
    EXPECT_FALSE(r.Good());
}

TEST(RecordIO, TextIsCutOnACharacterBoundaryAndBounded)
{
    uint8_t buf[16];
    CRecordWriter w(buf, 16);
    // "é" is two bytes: a 6-byte field holds 5 bytes, so two whole characters.
    w.PutText(0, 6, "\xC3\xA9\xC3\xA9\xC3\xA9");
    EXPECT_EQ(0, std::memcmp(buf, "\xC3\xA9\xC3\xA9\0\0", 6));
    w.PutText(6, 4, "abcdef");
    EXPECT_EQ(0, std::memcmp(buf + 6, "abc\0", 4));

    // A field without a terminator reads bounded by its width.
    std::memcpy(buf + 10, "xyzuvw", 6);
    // The field at 10 runs to the last byte of the buffer, so a read that looked for a terminator
    // would leave the array.
    CRecordReader r(buf, 16);
    char out[32];
    EXPECT_EQ(r.GetText(10, 6, out, sizeof out), 6);
    EXPECT_STREQ(out, "xyzuvw");
    // A smaller output buffer cuts on a character boundary.
    char small[4];
    // Four bytes leave room for three plus the terminator. The second two-byte character would
    // need a fourth, so the length is 2.
    EXPECT_EQ(r.GetText(0, 6, small, sizeof small), 2);
    EXPECT_STREQ(small, "\xC3\xA9");
    // A broken sequence counts byte by byte.
    EXPECT_EQ(RecordTextCut("\xC3" "a", 5), 2);
}

TEST(Color, DefaultAndStoredLayout)
{
    CColor c;
    EXPECT_EQ(c.ID(), -1);
    EXPECT_STREQ(c.ColorName(), "");
    EXPECT_EQ(c.fRed, 1.0f);
    EXPECT_TRUE(c.IsValid());

    c.SetID(12);
    c.SetColorName("Pantone 185 C");
    c.SetColorAlias("P185C");
    c.SetRGB(0.5f, 0.0f, 0.25f);
    uint8_t rec[kColorRecordSize];
    c.ToRecord(rec);
    EXPECT_EQ(GetLE32At(rec, 0), 0x434C0003);
    EXPECT_EQ(GetLE32At(rec, 4), 12);
    EXPECT_STREQ(reinterpret_cast<char*>(rec + 8), "Pantone 185 C");
    EXPECT_STREQ(reinterpret_cast<char*>(rec + 72), "P185C");
    // Copied out because a byte buffer need not be aligned for a float.
    float red;
    std::memcpy(&red, rec + 88, 4);
    EXPECT_EQ(red, 0.5f);
    CColor back;
    back.FromRecord(rec);
    EXPECT_TRUE(back == c);
    EXPECT_STREQ(back.ColorAlias(), "P185C");
    back.SetColorName("Other"); // names are not compared
    EXPECT_TRUE(back == c);
    back.fBlue = 0.3f;
    EXPECT_TRUE(back != c);

    // Over-long texts are cut to what the fields hold.
    c.SetColorName(std::string(80, 'n').c_str());
    c.SetColorAlias(std::string(20, 'a').c_str());
    // The fields are 64 and 16 bytes wide, and each gives up one byte to the terminator.
    EXPECT_EQ(std::strlen(c.ColorName()), 63u);
    EXPECT_EQ(std::strlen(c.ColorAlias()), 15u);
}

TEST(Color, ValidityOfStoredRecords)
{
    struct SCase {
        char const* what;
        // Lambdas without captures convert to this plain function pointer.
        void (*change)(uint8_t*);
        bool valid;
    } cases[] = {
        {"as written", [](uint8_t*) {}, true},
        {"wrong tag", [](uint8_t* r) { PutLE32At(r, 0, 0x434C0002); }, false},
        {"red 1.01", [](uint8_t* r) { float v = 1.01f; std::memcpy(r + 88, &v, 4); }, false},
        {"blue -0.0", [](uint8_t* r) { float v = -0.0f; std::memcpy(r + 96, &v, 4); }, true},
        {"green NaN",
         [](uint8_t* r) {
             // NaN compares false with every bound, so a test for "below 0 or above 1" alone would
             // accept it.
             float v = std::numeric_limits<float>::quiet_NaN();
             std::memcpy(r + 92, &v, 4);
         },
         false},
        {"name without terminator", [](uint8_t* r) { std::memset(r + 8, 'x', 64); }, false},
        {"alias without terminator", [](uint8_t* r) { std::memset(r + 72, 'y', 16); }, false},
    };
    // Each case changes a freshly written record, so one case's damage can't decide the next.
    for (auto const& c : cases) {
        CColor color;
        color.SetColorName("Cyan");
        uint8_t rec[kColorRecordSize];
        color.ToRecord(rec);
        c.change(rec);
        CColor back;
        back.FromRecord(rec);
        EXPECT_EQ(back.IsValid(), c.valid) << c.what;
        // Holds for the rejected records too: 64 'x' bytes must still load as a terminated string.
        EXPECT_LT(std::strlen(back.ColorName()), 64u);
    }
}

TEST(Color, OlderLayoutsAreUpgraded)
{
    // This layout has no tag, so each field sits 4 bytes earlier than in the current record. The
    // zeroed buffer supplies the terminators that the copies below leave out.
    uint8_t v2[kColorV2RecordSize] = {};
    PutLE32At(v2, 0, 77);
    std::memcpy(v2 + 4, "Magenta", 7);
    std::memcpy(v2 + 68, "mag", 3);
    float comps[3] = {1.0f, 0.0f, 0.5f};
    std::memcpy(v2 + 84, comps, 12);
    CColorV2 old2;
    old2.FromRecord(v2);
    CColor c;
    // With 5 here and 77 in the old record, the -1 expected below shows that Upgrade resets the ID
    // and neither keeps nor copies one.
    c.SetID(5);
    c.Upgrade(old2);
    EXPECT_EQ(c.ID(), -1);
    EXPECT_EQ(c.fTag, kColorTag);
    EXPECT_STREQ(c.ColorName(), "Magenta");
    EXPECT_STREQ(c.ColorAlias(), "mag");
    EXPECT_EQ(c.fBlue, 0.5f);

    // Here the components follow the name directly at 36, with no alias between.
    uint8_t v1[kColorV1RecordSize] = {};
    std::memcpy(v1 + 4, "Yellow", 6);
    float y[3] = {1.0f, 1.0f, 0.0f};
    std::memcpy(v1 + 36, y, 12);
    CColorV1 old1;
    old1.FromRecord(v1);
    // The old record has no alias to copy, so a leftover "zzz" would show that Upgrade had not
    // cleared it.
    c.SetColorAlias("zzz");
    c.Upgrade(old1);
    EXPECT_STREQ(c.ColorName(), "Yellow");
    EXPECT_STREQ(c.ColorAlias(), "");
    EXPECT_EQ(c.fGreen, 1.0f);
    EXPECT_EQ(c.fBlue, 0.0f);
    EXPECT_TRUE(c.IsValid());
}

} // namespace
