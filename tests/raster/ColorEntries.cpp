// Colour entries, view settings and the tables built from them: colour
// mixing tables, tone tables and dot-gain tables.
#include "database/DotGain.h"
#include "database/ToneCurve.h"
#include "foundation/BKWArray.h"
#include "foundation/Memory.h"
#include "platform/RecordingDialogs.h"
#include "raster/PageBuffer.h"
#include "support/TestPageBuffer.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

using qvtest::CTestPageBuffer;
using qvtest::STestPageHeader;

namespace {

constexpr char kPath[] = "Vol:pages:p1";

// Reaches the flag that rendering clears once it has built the tables.
class CStalePage : public CTestPageBuffer {
public:
    using CTestPageBuffer::CTestPageBuffer;
    // Clearing the flag by hand lets each later check of MixTablesStale() see just the effect of
    // the calls made since.
    void MixTablesBuilt() { m_MixTablesStale = false; }
};

// The header asks for two channels but gives no names, so both entries must show their initial
// state. The setters are then called on one entry or the other, and the separation check confirms
// that showing entry 1 leaves entry 0 hidden.
TEST(ColorEntry, NewEntryIsAnUnnamedUnshownTransparentInk)
{
    STestPageHeader h;
    h.channels = 2;
    CTestPageBuffer page(h);
    ASSERT_TRUE(page.Open(nullptr, kPath, kModeView, true, true));
    for (int n = 0; n < 2; ++n) {
        EXPECT_STREQ(page.ColorName(n), "(missing colorant)");
        EXPECT_DOUBLE_EQ(page.AreaCoverage(n), -1.0);
        EXPECT_FALSE(page.SeparationShown(n));
        EXPECT_FALSE(page.OpaqueInk(n));
        EXPECT_FALSE(page.ColorEntry(n)->Invert);
    }
    page.ShowSeparation(1);
    EXPECT_TRUE(page.SeparationShown(1));
    EXPECT_FALSE(page.SeparationShown(0));
    EXPECT_TRUE(page.SetColorName(0, "Spot 1"));
    EXPECT_STREQ(page.ColorName(0), "Spot 1");
    EXPECT_TRUE(page.SetOpaqueInk(0, true));
    EXPECT_TRUE(page.OpaqueInk(0));
    EXPECT_TRUE(page.SetInkOrder(1, 7));
    EXPECT_EQ(page.InkOrder(1), 7);
    page.SetAreaCoverage(1, 12.5);
    EXPECT_DOUBLE_EQ(page.AreaCoverage(1), 12.5);
}

// Renaming has to obtain the new name's storage before giving up the old one. With allocation
// refused, the call returns false, reports the error and leaves "Cyan" readable.
TEST(ColorEntry, FailedRenameKeepsTheOldName)
{
    CRecordingDialogs dialogs;
    STestPageHeader h;
    h.colorNames = {"Cyan"};
    CTestPageBuffer page(h);
    ASSERT_TRUE(page.Open(nullptr, kPath, kModeView, true, true));
    // The previous hook is kept so that it can be put back. While this one is installed, each
    // allocation that consults it is refused.
    BKWAllocationHook previous = SetBKWAllocationHook([](std::size_t) { return false; });
    EXPECT_TRUE(page.SetColorName(0, "Cyan")); // the same name: nothing to copy
    EXPECT_FALSE(page.SetColorName(0, "Magenta"));
    // Restored before the checks, because the second rename to "Magenta" below must succeed.
    SetBKWAllocationHook(previous);
    EXPECT_STREQ(page.ColorName(0), "Cyan");
    // Exactly one message is expected: the refused rename reports, while the same-name call before
    // it stays silent.
    EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{"Memory exhaustion error"});
    EXPECT_TRUE(page.SetColorName(0, "Magenta"));
    EXPECT_STREQ(page.ColorName(0), "Magenta");
}

// Setting a colour marks the mix tables stale if the bytes differ from those held. The loop runs
// this for the ink colour and then the equivalent colour, which are stored apart: the second pass
// still finds its own colour unset after the first pass has changed the other.
TEST(ColorEntry, ChangedColourMakesTheMixTablesStale)
{
    CStalePage page;
    ASSERT_TRUE(page.Open(nullptr, kPath, kModeView, true, true));
    uint8_t const rgb[3] = {10, 20, 30};
    for (bool equivalent : {false, true}) {
        page.MixTablesBuilt();
        page.SetColorantRGB(0, rgb, equivalent);
        EXPECT_TRUE(page.MixTablesStale());
        page.MixTablesBuilt();
        page.SetColorantRGB(0, rgb, equivalent); // the same three bytes
        EXPECT_FALSE(page.MixTablesStale());
        // One byte differs by one, so a comparison that stopped before the third component would
        // miss the change.
        uint8_t const other[3] = {10, 20, 31};
        page.SetColorantRGB(0, other, equivalent);
        EXPECT_TRUE(page.MixTablesStale());
        EXPECT_EQ(page.ColorantRGB(0, equivalent)[2], 31);
    }
    // The flag picks the stored colour: false gives InkRGB, true gives EquivalentRGB.
    EXPECT_EQ(page.ColorantRGB(0, false), page.ColorEntry(0)->InkRGB);
    EXPECT_EQ(page.ColorantRGB(0, true), page.ColorEntry(0)->EquivalentRGB);
}

// The inverted view is the exclusive or of two independent settings, the negative view and the
// image negation. With both on they cancel, so InvertView() is false while NegativeView() still
// reports true.
TEST(ViewSettings, ImageNegationKeepsTheNegativeViewChoice)
{
    CTestPageBuffer page;
    ASSERT_TRUE(page.Open(nullptr, kPath, kModeView, true, true));
    for (bool negative : {false, true}) {
        for (bool negate : {false, true}) {
            // Negation is cleared first so that each round sets the negative view from the same
            // state. Negating afterwards then shows whether SetImageNegate disturbs that choice.
            page.SetImageNegate(false);
            page.SetViewNegative(negative);
            page.SetImageNegate(negate);
            EXPECT_EQ(page.NegativeView(), negative);
            EXPECT_EQ(page.InvertView(), negative != negate);
            EXPECT_EQ(page.ImageNegate(), negate);
        }
    }
    // The negative view of a negated image shows the stored polarity.
    page.SetImageNegate(true);
    // Here the view is chosen after the negation, the reverse of the order in the loop, and the
    // result must be the same.
    page.SetViewNegative(true);
    EXPECT_FALSE(page.InvertView());
}

// ---- Colour mixing tables ---------------------------------------------------------

struct SMixCase {
    // Also serves as the parameter suffix of the test name, so it must be unique and hold just
    // letters and digits. "CyanInk" additionally switches on the literal probes in the test body.
    char const* name;
    // In ExpectedMix, depth and style matter for family 1 alone, where depth 1 or style 4 reverses
    // the stored value.
    int family, depth, style;
    char const* color;
    std::array<uint8_t, 3> rgb;
    bool invertView, invert, trapBlack, trapColor, viewBlack;
    // Read for families 3 and 4, where it selects the field that receives the value. The other
    // families ignore it in ExpectedMix.
    int component;
};

// The table entry for v, from the rules written out plainly.
uint32_t ExpectedMix(SMixCase const& c, uint32_t v)
{
    // Up to three complements apply, and two of them cancel. In RGBOneBitNegativeView, v = 0
    // becomes 255 for the one-bit depth and 0 again for the negative view.
    uint32_t x = v;
    if (c.family == 1 && (c.depth == 1 || c.style == 4))
        x = 255 - x;
    if (c.invertView)
        x = 255 - x;
    if (c.invert)
        x = 255 - x;
    // These families skip trapping, and being tested first below, they also skip the black view.
    // LabComponent1 turns on all three options and still expects the plain value. The complements
    // above do apply to them.
    bool lab = c.family == 3 || c.family == 4;
    if (!lab) {
        // Halving follows the complements, and the order matters: an inverted 0 becomes 255 and
        // then 127, whereas halving first would leave 255. With both options on, Black is halved
        // twice, 255 to 127 to 63. The name must match exactly, so "black" is not halved here.
        if (c.trapBlack && std::string(c.color) == "Black")
            x /= 2;
        if (c.trapColor)
            x /= 2;
    }
    uint32_t r, g, b;
    if (lab) {
        // A component of 3 matches none of the fields, so the whole table is zero, as
        // XYZComponent3 expects.
        r = c.component == 0 ? x : 0;
        g = c.component == 1 ? x : 0;
        b = c.component == 2 ? x : 0;
    } else if (c.viewBlack) {
        // The ink's own colour plays no part, so the three fields are equal whatever the family.
        r = g = b = x;
    } else if (c.family == 1) {
        // Additive: the value scales the colour's own light. For {250, 10, 0} and x = 128 this
        // gives 125, 5 and 0. Multiplying before dividing keeps the integer division from dropping
        // nearly everything to zero.
        r = x * c.rgb[0] / 255;
        g = x * c.rgb[1] / 255;
        b = x * c.rgb[2] / 255;
    } else {
        // Subtractive: the value scales the light that the ink takes away. Orange {255, 140, 20}
        // gives 0, 115 and 235 at x = 255, and 0, 57 and 117 at x = 128.
        r = (255 - c.rgb[0]) * x / 255;
        g = (255 - c.rgb[1]) * x / 255;
        b = (255 - c.rgb[2]) * x / 255;
    }
    // Each field is ten bits wide and holds at most 255, so four entries can be added without a
    // carry into the next field: 4 * 255 = 1020.
    return r << 20 | g << 10 | b;
}

class MixTable : public testing::TestWithParam<SMixCase> {};

// Both tables of one entry are built from different colours and compared, value by value, with
// ExpectedMix.
TEST_P(MixTable, FollowsFamilyPolarityAndViewOptions)
{
    SMixCase const& c = GetParam();
    STestPageHeader h;
    h.family = c.family;
    h.depth = c.depth;
    h.style = c.style;
    h.channels = 4;
    // The entry under test is the last of four, with placeholder names before it. A name or invert
    // flag read from the wrong channel therefore shows up in the cases that depend on them.
    h.colorNames = {"Dummy", "Dummy", "Dummy", c.color};
    h.invert = {false, false, false, c.invert};
    CTestPageBuffer page(h);
    ASSERT_TRUE(page.Open(nullptr, kPath, kModeView, true, true));
    page.SetViewNegative(c.invertView);
    page.SetTrapBlack(c.trapBlack);
    page.SetTrapColor(c.trapColor);
    page.SetViewBlack(c.viewBlack);
    CRIPColorEntry* e = page.ColorEntry(3);
    uint8_t const other[3] = {1, 2, 3};
    page.SetColorantRGB(3, c.rgb.data(), false);
    // The equivalent colour differs from every case's ink colour, so building from the wrong one
    // is caught for the families that use colour.
    page.SetColorantRGB(3, other, true);
    page.BuildMixTable(e, c.component, false);
    SMixCase eq = c;
    eq.rgb = {1, 2, 3};
    page.BuildMixTable(e, c.component, true);
    for (uint32_t v = 0; v < 256; ++v) {
        // Checked after both builds, so the equivalent build must also have left the ink table
        // intact.
        ASSERT_EQ(e->InkMixTable[v], ExpectedMix(c, v)) << "v " << v;
        ASSERT_EQ(e->EquivalentMixTable[v], ExpectedMix(eq, v)) << "v " << v;
    }
    // The Part's three probes, spelt out for the subtractive cyan case.
    if (std::string(c.name) == "CyanInk") {
        EXPECT_EQ(e->InkMixTable[0], 0u);
        EXPECT_EQ(e->InkMixTable[128], 128u << 20);
        EXPECT_EQ(e->InkMixTable[255], 255u << 20);
    }
}

// Values follow the field order of SMixCase. Some cases exist to show that an input has no effect:
// InvertedChannel has depth 1 outside family 1, where depth must not reverse the value, and the
// colour {9, 9, 9} must not show in the Lab and XYZ tables.
INSTANTIATE_TEST_SUITE_P(Cases, MixTable,
    testing::Values(
        SMixCase{"CyanInk", 2, 8, 1, "Cyan", {0, 255, 255}, false, false, false, false, false, 3},
        SMixCase{"SpotInk", 5, 8, 1, "Orange", {255, 140, 20}, false, false, false, false, false, 3},
        SMixCase{"NegativeView", 2, 8, 1, "Cyan", {0, 255, 255}, true, false, false, false, false, 3},
        SMixCase{"InvertedChannel", 2, 1, 1, "Cyan", {0, 255, 255}, false, true, false, false, false, 3},
        SMixCase{"InvertedChannelNegativeView", 2, 8, 1, "Cyan", {0, 255, 255}, true, true, false, false, false, 3},
        SMixCase{"RGBEightBit", 1, 8, 2, "Red", {255, 0, 0}, false, false, false, false, false, 3},
        SMixCase{"RGBOneBitStoresLight", 1, 1, 1, "Red", {250, 10, 0}, false, false, false, false, false, 3},
        SMixCase{"RGBOneBitNegativeView", 1, 1, 1, "Red", {250, 10, 0}, true, false, false, false, false, 3},
        SMixCase{"RGBSeparateBands", 1, 8, 4, "Green", {0, 255, 0}, false, false, false, false, false, 3},
        SMixCase{"TrapBlackOnBlack", 2, 8, 1, "Black", {0, 0, 0}, false, false, true, false, false, 3},
        SMixCase{"TrapBothOnBlack", 2, 8, 1, "Black", {0, 0, 0}, false, false, true, true, false, 3},
        SMixCase{"TrapBothOnCyan", 2, 8, 1, "Cyan", {0, 255, 255}, false, false, true, true, false, 3},
        SMixCase{"TrapBlackIsCaseSensitive", 2, 8, 1, "black", {0, 0, 0}, false, false, true, false, false, 3},
        SMixCase{"ViewBlack", 2, 8, 1, "Magenta", {255, 0, 255}, false, false, false, false, true, 3},
        SMixCase{"ViewBlackRGB", 1, 8, 1, "Blue", {0, 0, 255}, false, false, false, false, true, 3},
        SMixCase{"LabComponent1", 3, 8, 3, "b", {9, 9, 9}, false, false, true, true, true, 1},
        SMixCase{"LabComponent0Inverted", 3, 8, 3, "L", {9, 9, 9}, true, false, false, true, false, 0},
        SMixCase{"XYZComponent2", 4, 8, 3, "Z", {9, 9, 9}, false, false, false, false, false, 2},
        SMixCase{"XYZComponent3", 4, 8, 3, "extra", {9, 9, 9}, false, false, false, false, false, 3}),
    [](testing::TestParamInfo<SMixCase> const& info) { return std::string(info.param.name); });

// ---- Tone tables --------------------------------------------------------------------

CToneCurveSet CyanCurveSet()
{
    CToneCurveSet set;
    CToneCurveData cyan;
    // Lower case on purpose for the lookup: separations named "Cyan" and "CYAN" are both expected
    // to find this curve.
    cyan.SetColorName("cyan");
    cyan.SetEnableColor(true);
    cyan.SetUnits(255);
    // Neither end point lies on the identity, 0 going to 40 and 255 to 200, so a table left at
    // identity cannot pass for this curve.
    cyan.InsertPoint(0, 0.0f, 40.0f);
    cyan.InsertPoint(1, 255.0f, 200.0f);
    set.InsertCurve(1, cyan); // after the (disabled) default curve
    return set;
}

// Separations find their curve by name, and one without a curve gets the identity instead of an
// empty table. The literal 40 and 200 check the curve independently of ToneValue.
TEST(ToneTables, EachEntryTakesTheCurveOfItsColour)
{
    STestPageHeader h;
    h.depth = 8;
    h.channels = 2;
    h.colorNames = {"Cyan", "Magenta"};
    CTestPageBuffer page(h);
    ASSERT_TRUE(page.Open(nullptr, kPath, kModeView, true, true));
    CToneCurveSet set = CyanCurveSet();
    CToneCurveData const cyan = set.GetCurve(1);
    ASSERT_TRUE(cyan.EnableColor());
    page.SetToneCurves(true, &set);
    EXPECT_TRUE(page.ToneCurvesEnabled());
    for (int v = 0; v < 256; ++v) {
        ASSERT_EQ(page.ColorEntry(0)->ToneTable[v], cyan.ToneValue(v)) << v;
        ASSERT_EQ(page.ColorEntry(1)->ToneTable[v], v) << v; // no curve: identity
    }
    EXPECT_EQ(page.ColorEntry(0)->ToneTable[0], 40);
    EXPECT_EQ(page.ColorEntry(0)->ToneTable[255], 200);

    // A renamed separation takes the curve of its new colour.
    EXPECT_TRUE(page.SetColorName(1, "CYAN"));
    // No second SetToneCurves call is made, so the rename itself must refresh the table.
    EXPECT_EQ(page.ColorEntry(1)->ToneTable[255], 200);
}

// The setting is still recorded as enabled, but the table is left unfilled: entry 255 stays 0,
// where an identity table would hold 255.
TEST(ToneTables, OneBitPagesBuildNone)
{
    STestPageHeader h;
    h.colorNames = {"Cyan"};
    CTestPageBuffer page(h);
    ASSERT_TRUE(page.Open(nullptr, kPath, kModeView, true, true));
    CToneCurveSet set = CyanCurveSet();
    page.SetToneCurves(true, &set);
    EXPECT_TRUE(page.ToneCurvesEnabled());
    EXPECT_EQ(page.ColorEntry(0)->ToneTable[255], 0);
}

// ---- Dot-gain tables ------------------------------------------------------------------

CDotGainData Entry(char const* name, bool enable, float laserDot, float exposure, bool sense = true)
{
    CDotGainData d;
    d.SetColorName(name);
    d.SetEnableColor(enable);
    d.SetLaserDot(laserDot);
    d.SetExposure(exposure);
    d.SetDotSense(sense);
    return d;
}

// Default (enabled, 0.2) and the given colour entries, before the placeholder.
CDotGainSet MakeSet(std::vector<CDotGainData> const& colours, bool defaultEnabled = true)
{
    // Index 0 is the default entry that a new set already holds, so the given colours take indices
    // 1, 2 and so on. Tests rely on these positions when they check ColorIndex() or call
    // GetColor(1).
    CDotGainSet set;
    set.GetColor(0).SetEnableColor(defaultEnabled);
    set.GetColor(0).SetLaserDot(0.2f);
    set.GetColor(0).SetExposure(0.1f);
    for (size_t i = 0; i < colours.size(); ++i)
        EXPECT_TRUE(set.InsertColor(int(i) + 1, colours[i]));
    return set;
}

// The caller owns the returned page. Opening is checked with EXPECT because ASSERT needs a
// function returning void, so a page that failed to open is still returned.
CTestPageBuffer* NewCMYKPage(STestPageHeader h = STestPageHeader())
{
    h.channels = 4;
    h.colorNames = {"Cyan", "Magenta", "Yellow", "Black"};
    auto* page = new CTestPageBuffer(h);
    EXPECT_TRUE(page->Open(nullptr, kPath, kModeView, true, true));
    return page;
}

// A separation shares the default's table when its settings equal the default's or it has no entry
// of its own. Magenta and Yellow equal each other but not the default, so each keeps a separate
// table.
TEST(DotGainTables, ColoursLikeTheDefaultShareOneTable)
{
    std::unique_ptr<CTestPageBuffer> page(NewCMYKPage());
    // Cyan equals the default; Magenta and Yellow have equal settings of their own.
    CDotGainSet set = MakeSet({Entry("Cyan", true, 0.2f, 0.1f), Entry("Magenta", true, 0.6f, 0.0f),
                               Entry("Yellow", true, 0.6f, 0.0f)});
    ASSERT_TRUE(page->BuildDotGainTables(&set));
    CDotGainTable* cyan = page->DotGainTable(0);
    CDotGainTable* black = page->DotGainTable(3); // no entry of its own: the default
    ASSERT_NE(cyan, nullptr);
    EXPECT_EQ(cyan, black);
    // Cyan's own entry is at index 1, but because its settings match the default it is recorded
    // under index 0.
    EXPECT_EQ(page->ColorEntry(0)->DotGainTable.ColorIndex(), 0);
    EXPECT_EQ(page->ColorEntry(1)->DotGainTable.ColorIndex(), 2);
    EXPECT_EQ(page->ColorEntry(2)->DotGainTable.ColorIndex(), 3);
    CDotGainTable* magenta = page->DotGainTable(1);
    CDotGainTable* yellow = page->DotGainTable(2);
    EXPECT_NE(magenta, cyan);
    EXPECT_NE(magenta, yellow);
    EXPECT_EQ(magenta, &page->ColorEntry(1)->DotGainTable);
    EXPECT_EQ(cyan->WindowRadius(), 1);
    EXPECT_EQ(page->ColorEntry(3)->DotGainTable.WindowRadius(), 1);

    // The tables are those of the entries' own settings.
    CDotGainTable direct;
    // The arguments are laser dot, exposure, dot sense and negative. The same object is built
    // again below, so the second build must replace the first table completely.
    ASSERT_TRUE(direct.Build(0.6f, 0.0f, true, false));
    EXPECT_EQ(0, std::memcmp(direct.table3x3, magenta->table3x3, sizeof direct.table3x3));
    EXPECT_EQ(0, std::memcmp(direct.table3x3, yellow->table3x3, sizeof direct.table3x3));
    ASSERT_TRUE(direct.Build(0.2f, 0.1f, true, false));
    EXPECT_EQ(0, std::memcmp(direct.table3x3, cyan->table3x3, sizeof direct.table3x3));
}

// Three ways to end up without a table: Magenta's entry is disabled, while Yellow and Black have
// none and the default is off. The build still returns true, so callers must expect a null table
// after success.
TEST(DotGainTables, ColourWithoutAnEnabledEntryGetsNone)
{
    std::unique_ptr<CTestPageBuffer> page(NewCMYKPage());
    CDotGainSet set = MakeSet({Entry("Cyan", true, 0.6f, 0.0f), Entry("Magenta", false, 0.6f, 0.0f)}, false);
    ASSERT_TRUE(page->BuildDotGainTables(&set));
    EXPECT_NE(page->DotGainTable(0), nullptr);
    EXPECT_EQ(page->DotGainTable(1), nullptr);
    EXPECT_EQ(page->DotGainTable(2), nullptr);
    EXPECT_EQ(page->DotGainTable(3), nullptr);
}

TEST(DotGainTables, AnEqualSetBuildsNothing)
{
    std::unique_ptr<CTestPageBuffer> page(NewCMYKPage());
    CDotGainSet set = MakeSet({Entry("Magenta", true, 0.6f, 0.0f)});
    ASSERT_TRUE(page->BuildDotGainTables(&set));
    // A copy at another address, so the sets have to be compared by content.
    CDotGainSet same = set;
    // From here allocations fail until the call with (0, 0) lifts it, so success proves that the
    // build was skipped.
    InjectAllocationFailure(0, 1000000);
    EXPECT_TRUE(page->BuildDotGainTables(&same)); // nothing built, nothing allocated
    InjectAllocationFailure(0, 0);

    // A set that differs does build; failing, it leaves the build to the next call.
    CDotGainSet other = MakeSet({Entry("Magenta", true, 0.7f, 0.0f)});
    InjectAllocationFailure(0, 1000000);
    EXPECT_FALSE(page->BuildDotGainTables(&other));
    InjectAllocationFailure(0, 0);
    EXPECT_TRUE(page->BuildDotGainTables(&other));
    // A true result could also come from the shortcut for an equal set, had the failed build
    // recorded it. Comparing with a table built for 0.7 shows that the retry did the work.
    CDotGainTable direct;
    ASSERT_TRUE(direct.Build(0.7f, 0.0f, true, false));
    EXPECT_EQ(0, std::memcmp(direct.table3x3, page->DotGainTable(1)->table3x3, sizeof direct.table3x3));
}

// The two sets have the same numbers at the same indices, so a comparison that left out the names
// would keep Cyan's table and give Magenta none.
TEST(DotGainTables, SetsThatDifferOnlyInNamesRebuild)
{
    std::unique_ptr<CTestPageBuffer> page(NewCMYKPage());
    CDotGainSet forCyan = MakeSet({Entry("Cyan", true, 0.6f, 0.0f)}, false);
    CDotGainSet forMagenta = MakeSet({Entry("Magenta", true, 0.6f, 0.0f)}, false);
    ASSERT_TRUE(page->BuildDotGainTables(&forCyan));
    EXPECT_NE(page->DotGainTable(0), nullptr);
    EXPECT_EQ(page->DotGainTable(1), nullptr);
    ASSERT_TRUE(page->BuildDotGainTables(&forMagenta));
    EXPECT_EQ(page->DotGainTable(0), nullptr);
    EXPECT_NE(page->DotGainTable(1), nullptr);

    // So does the same set after a separation is renamed.
    EXPECT_TRUE(page->SetColorName(0, "Magenta"));
    // The set equals the last one built, so without the rename being noticed the shortcut would
    // leave separation 0 with its null table.
    ASSERT_TRUE(page->BuildDotGainTables(&forMagenta));
    EXPECT_NE(page->DotGainTable(0), nullptr);
}

// The set stays the same throughout, so the change of negation alone must cause each rebuild, for
// a separate table as well as the shared one.
TEST(DotGainTables, NegatingTheImageInvertsTheTables)
{
    std::unique_ptr<CTestPageBuffer> page(NewCMYKPage());
    CDotGainSet set = MakeSet({Entry("Magenta", true, 0.6f, 0.05f)});
    ASSERT_TRUE(page->BuildDotGainTables(&set));
    // Copied out because the rebuild may write over the table behind the pointer.
    std::vector<uint8_t> positive(page->DotGainTable(1)->table3x3, page->DotGainTable(1)->table3x3 + 512);
    std::vector<uint8_t> shared(page->DotGainTable(0)->table3x3, page->DotGainTable(0)->table3x3 + 512);
    page->SetImageNegate(true);
    ASSERT_TRUE(page->BuildDotGainTables(&set));
    // Stored ink is now paper: each neighbourhood reads as its complement,
    // and the printed value is complemented back.
    for (unsigned i = 0; i < 512; ++i) {
        // The index has one bit for each of the nine cells of the 3x3 window, and ~i & 511 flips
        // them all. Entry 0 must equal 255 - positive[511], and entry 1 must equal 255 -
        // positive[510].
        ASSERT_EQ(page->DotGainTable(1)->table3x3[i], 255 - positive[~i & 511]) << i;
        ASSERT_EQ(page->DotGainTable(0)->table3x3[i], 255 - shared[~i & 511]) << i;
    }
    page->SetImageNegate(false);
    ASSERT_TRUE(page->BuildDotGainTables(&set));
    EXPECT_EQ(std::vector<uint8_t>(page->DotGainTable(1)->table3x3, page->DotGainTable(1)->table3x3 + 512), positive);
}

// The negative form is expected here without SetImageNegate, from the colour family alone. The set
// holds no colours of its own, so Blue takes the default's 0.2 and 0.1.
TEST(DotGainTables, OneBitRGBPagesBuildNegativeTables)
{
    STestPageHeader rgb;
    rgb.channels = 3;
    rgb.family = kFamilyRGB;
    rgb.colorNames = {"Red", "Green", "Blue"};
    CTestPageBuffer page(rgb);
    ASSERT_TRUE(page.Open(nullptr, kPath, kModeView, true, true));
    CDotGainSet set = MakeSet({});
    ASSERT_TRUE(page.BuildDotGainTables(&set));
    CDotGainTable direct;
    ASSERT_TRUE(direct.Build(0.2f, 0.1f, true, true));
    EXPECT_EQ(0, std::memcmp(direct.table3x3, page.DotGainTable(2)->table3x3, sizeof direct.table3x3));
}

TEST(DotGainSettings, SetDotGainCopiesTheSet)
{
    CTestPageBuffer page;
    CDotGainSet set = MakeSet({Entry("Cyan", true, 0.6f, 0.0f)});
    page.SetDotGain(true, &set);
    // Changing the caller's set afterwards must not reach the page, which still reports 0.6.
    set.GetColor(1).SetLaserDot(0.9f);
    EXPECT_TRUE(page.DotGainEnabled());
    EXPECT_FLOAT_EQ(page.DotGainSet().GetColor(1).LaserDot(), 0.6f);
    page.SetDotGain(false, &set);
    EXPECT_FALSE(page.DotGainEnabled());
}

} // namespace
