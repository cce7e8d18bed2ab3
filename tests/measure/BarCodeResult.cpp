// Result records: defaults, equality, copying, pairs, the text layout and the
// type table.
#include "measure/barcode/BarCodeResult.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

// Builds result records by hand, with no image or decoder, and checks them through their fields
// and accessors. Fill supplies a common record that the equality test varies field by field and
// the copy test uses as its source. The last tests turn working characters into UTF-8 text and
// look types up by id. A fresh record has -1 for every check, since 0 is a possible check digit,
// and type 0, which has no name in the type table.
TEST(BarCodeResult, StartsEmptyWithoutChecks)
{
    CUIBarCode r;
    EXPECT_FALSE(r.valid);
    EXPECT_EQ(r.type, 0);
    EXPECT_EQ(r.checkRead, -1);
    EXPECT_EQ(r.secondCheckRead, -1);
    EXPECT_EQ(r.checkComputed, -1);
    EXPECT_EQ(r.secondCheckComputed, -1);
    EXPECT_EQ(r.pairs.GetCount(), 0);
    EXPECT_EQ(r.GetTextLength(), 0);
    EXPECT_STREQ(r.GetText(), "");
}

// Leaves the second checks, the pairs and the text at their defaults, so a caller can change those
// too and get a record that differs.
void Fill(CUIBarCode* r)
{
    r->valid = true;
    r->type = kBarCodeEAN13;
    r->gain = -0.25;
    r->magnification = 90;
    r->minModule = 2.5;
    r->maxModule = 3.5;
    r->meanModule = 3.0;
    r->checkRead = 7;
    r->checkComputed = 7;
    r->SetDigit(0, 5);
    r->SetDigit(11, 5);
}

TEST(BarCodeResult, EqualityComparesReportedFieldsOnly)
{
    CUIBarCode a, b;
    Fill(&a);
    Fill(&b);
    // Working characters are not part of what is reported.
    a.charCount = 3;
    a.chars[0] = 'x';
    EXPECT_TRUE(a.IsEqual(b));

    // Each entry must move its field off the value Fill gave it, or the record would still compare
    // equal.
    struct Change {
        char const* name;
        void (*apply)(CUIBarCode*);
    } const changes[] = {
        {"digit", [](CUIBarCode* r) { r->SetDigit(5, 9); }},
        {"check read", [](CUIBarCode* r) { r->checkRead = 1; }},
        {"second check", [](CUIBarCode* r) { r->secondCheckComputed = 1; }},
        {"gain", [](CUIBarCode* r) { r->gain = 0; }},
        {"type", [](CUIBarCode* r) { r->type = kBarCodeUPCA; }},
        {"extra pair", [](CUIBarCode* r) { r->AddPair("Batch Number", "A1"); }},
    };
    for (Change const& c : changes) {
        // A fresh record for each change keeps earlier changes from hiding one that the comparison
        // misses.
        CUIBarCode changed;
        Fill(&changed);
        c.apply(&changed);
        EXPECT_FALSE(changed.IsEqual(b)) << c.name;
        // Both directions matter for the extra pair: a comparison that walked only the pairs of b,
        // which has none, would find no difference.
        EXPECT_FALSE(b.IsEqual(changed)) << c.name;
    }

    CUIBarCode p, q;
    p.AddPair("Batch Number", "A1");
    q.AddPair("Batch Number", "A2");
    EXPECT_FALSE(p.IsEqual(q));
    q.pairs[0].Set("Batch Number", "A1");
    EXPECT_TRUE(p.IsEqual(q));
}

TEST(BarCodeResult, CopyKeepsTargetPairsWhenSourceHasNone)
{
    CUIBarCode source;
    Fill(&source);
    source.charCount = 2;
    CUIBarCode target;
    target.AddPair("Serial Number", "7");
    ASSERT_TRUE(target.CopyFrom(source));
    EXPECT_EQ(target.pairs.GetCount(), 1);
    EXPECT_EQ(target.charCount, 0);
    EXPECT_EQ(target.GetDigit(0), 5);
    EXPECT_EQ(target.meanModule, 3.0);

    // Once the source has pairs they replace the target's: appending to "Serial Number" would give
    // three, not two.
    source.AddPair("Batch Number", "B");
    source.AddPair("Expiration Date", "250101");
    ASSERT_TRUE(target.CopyFrom(source));
    ASSERT_EQ(target.pairs.GetCount(), 2);
    EXPECT_STREQ(target.pairs[1].GetValue(), "250101");
    EXPECT_TRUE(target.IsEqual(source));
}

TEST(BarCodeResult, PairTextsAreCutOnCharacterBoundaries)
{
    std::string longName;
    for (int i = 0; i < 100; ++i)
        longName += "\xC3\xA9"; // 200 bytes of two-byte characters
    CBarCodeNVPair pair;
    pair.Set(longName.c_str(), nullptr);
    // 126 bytes are 63 whole characters; a cut at 127 would split the 64th.
    EXPECT_EQ(std::strlen(pair.GetName()), 126u);
    EXPECT_STREQ(pair.GetValue(), "");
}

TEST(BarCodeResult, TextFromWorkingCharacters)
{
    CUIBarCode r;
    int chars[] = {kBarCodeFNC1, 'A', 0xE9, kBarCodeFNC1, '1'};
    ASSERT_TRUE(r.SetTextFromChars(chars, 5));
    // FNC1 leaves no text and 0xE9 becomes two bytes, so five characters give four bytes. The
    // literal is split because "\xA91" would be read as one hex escape.
    EXPECT_STREQ(r.GetText(), "A\xC3\xA9" "1");
    EXPECT_EQ(r.GetTextLength(), 4);

    int wide[] = {'A', 300};
    EXPECT_FALSE(r.SetTextFromChars(wide, 2));
    // 300 does not fit a byte; the failed call also drops the text set before.
    EXPECT_EQ(r.GetTextLength(), 0);

    // 251 bytes fit with the terminator, 252 do not.
    std::vector<int> many(kBarCodeMaxTextLength, 'x');
    EXPECT_TRUE(r.SetTextFromChars(many.data(), static_cast<int>(many.size())));
    EXPECT_EQ(r.GetTextLength(), kBarCodeMaxTextLength);
    many.push_back('y');
    EXPECT_FALSE(r.SetTextFromChars(many.data(), static_cast<int>(many.size())));
}

TEST(BarCodeResult, TypeTable)
{
    EXPECT_STREQ(GetBarCodeTypeName(kBarCodeEAN13), "EAN-13");
    EXPECT_STREQ(GetBarCodeTypeName(kBarCode32), "Code 32 (Paraf Italy)");
    EXPECT_STREQ(GetBarCodeTypeName(kBarCodeHIBC128), "HIBC-128");
    EXPECT_EQ(GetBarCodeTypeInfo(kBarCodeITF16)->panel, 6);
    EXPECT_EQ(GetBarCodeTypeInfo(kBarCodeGS1Data)->panel, 9);
    EXPECT_EQ(GetBarCodeTypeName(0), nullptr);
    EXPECT_EQ(GetBarCodeTypeName(26), nullptr);
    // A set drops duplicates, so full size with ends 1 and kBarCodeTypeCount proves that each id
    // is registered exactly once.
    std::set<int> ids(GetBarCodeRegistrationOrder(), GetBarCodeRegistrationOrder() + kBarCodeTypeCount);
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(kBarCodeTypeCount));
    EXPECT_EQ(*ids.begin(), 1);
    EXPECT_EQ(*ids.rbegin(), kBarCodeTypeCount);
    // The set loses the order, so this position is checked on the array itself.
    EXPECT_EQ(GetBarCodeRegistrationOrder()[7], kBarCodeGS1_128);
}

} // namespace
