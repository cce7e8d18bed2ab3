// The display settings: each setter changes nothing for an equal value and
// otherwise drops the kept tiles and restarts exactly the reductions that
// depend on it; the page sides, separation colours and ink order.
#include "viewmodel/RoamManager.h"

#include "raster/BitMap.h"
#include "raster/PageBuffer.h"
#include "viewmodel/TileFixtures.h"

#include "support/TestRoamManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using qvtest::STileView;

// One row per setter. Each row runs on a view of its own, so the counts are those caused by a
// single change from the opening state.
struct SSetterCase {
    char const* name;
    std::function<void(CRoamManager&)> equal;  // the stored value again
    std::function<void(CRoamManager&)> change; // another value
    int slotRestarts;                          // RestartDownSample of the slot's manager
    int compositeRestarts;                     // and of the composite's
};

CColor Rgb(float r, float g, float b)
{
    CColor c;
    c.SetRGB(r, g, b);
    return c;
}

// For each row the tiles are rendered, the logs emptied, and then the two calls made: the equal
// one must leave tiles and logs untouched, the other must drop the tiles and cause exactly the
// listed restarts.
TEST(Setters, EqualValuesChangeNothingOthersInvalidateAndRestartWhatDependsOnThem)
{
    // Static, so that the lambdas in the table can name these two sets without capturing them.
    static CDotGainSet const noGain;
    static CToneCurveSet const noCurves;
    // A local captured by reference in the last row, so it has to be declared ahead of the table
    // and outlive it.
    CSpectralDataSet inks;
    inks.SetName("Press inks");
    // The first lambda has to pass what a view opened with Open(0, 1) already holds, such as
    // colour method 1, flip 1 and opacity 1. Rows that take a set or limits pass the same ones in
    // both calls, so only the on switch differs. Dot gain alone restarts the slot; negative, paper
    // and ink spectra restart the composite only.
    SSetterCase const cases[] = {
        {"trap black", [](CRoamManager& r) { r.SetTrapBlack(false); }, [](CRoamManager& r) { r.SetTrapBlack(true); },
         0, 0},
        {"trap colour", [](CRoamManager& r) { r.SetTrapColor(false); },
         [](CRoamManager& r) { r.SetTrapColor(true); }, 0, 0},
        {"view black", [](CRoamManager& r) { r.SetViewBlack(false); }, [](CRoamManager& r) { r.SetViewBlack(true); },
         0, 0},
        {"duplex", [](CRoamManager& r) { r.SetDuplex(false); }, [](CRoamManager& r) { r.SetDuplex(true); }, 0, 0},
        {"flip", [](CRoamManager& r) { r.SetDuplexFlip(1); }, [](CRoamManager& r) { r.SetDuplexFlip(5); }, 0, 0},
        {"compare", [](CRoamManager& r) { r.SetCompareSeparations(false); },
         [](CRoamManager& r) { r.SetCompareSeparations(true); }, 0, 0},
        {"gamut", [](CRoamManager& r) { r.SetGamutCheck(false); }, [](CRoamManager& r) { r.SetGamutCheck(true); }, 0,
         0},
        {"opacity", [](CRoamManager& r) { r.SetDuplexOpacity(1.0f); },
         [](CRoamManager& r) { r.SetDuplexOpacity(0.5f); }, 0, 0},
        // Off stays off whatever the limits.
        {"ink limits", [](CRoamManager& r) { r.SetInkLimits(false, 250, Rgb(0, 1, 0), 20, Rgb(1, 1, 0)); },
         [](CRoamManager& r) { r.SetInkLimits(true, 250, Rgb(0, 1, 0), 20, Rgb(1, 1, 0)); }, 0, 0},
        {"tone curves", [](CRoamManager& r) { r.SetToneCurve(false, &noCurves); },
         [](CRoamManager& r) { r.SetToneCurve(true, &noCurves); }, 0, 0},
        {"colour method", [](CRoamManager& r) { r.SetColorMethod(1); }, [](CRoamManager& r) { r.SetColorMethod(2); },
         0, 0},
        {"negative", [](CRoamManager& r) { r.SetShowNegative(false); },
         [](CRoamManager& r) { r.SetShowNegative(true); }, 0, 1},
        {"paper", [](CRoamManager& r) { CColor white; r.SetPaperColor(&white); },
         [](CRoamManager& r) { CColor tint = Rgb(1, 0.9f, 0.8f); r.SetPaperColor(&tint); }, 0, 1},
        {"dot gain", [](CRoamManager& r) { r.SetDotGain(false, &noGain); },
         [](CRoamManager& r) { r.SetDotGain(true, &noGain); }, 1, 1},
        {"ink spectra", [](CRoamManager& r) { CSpectralDataSet same; r.SetSpectralDataSet(&same); },
         [&inks](CRoamManager& r) { r.SetSpectralDataSet(&inks); }, 0, 1},
    };
    for (SSetterCase const& c : cases) {
        SCOPED_TRACE(c.name);
        STileView v(600, 500);
        v.Open(0, 1); // a colour method, so that there is a composite
        ASSERT_NE(v.roam.Composite(), nullptr);
        CBitMap* tiles[122];
        int done = 0;
        // Rendering is what makes the tile range valid. Without it the check after the change
        // would hold even for a setter that drops nothing.
        ASSERT_EQ(v.roam.GetAreaTiles(0, 0, 599, 499, tiles, nullptr, &done), 2);
        ASSERT_TRUE(v.roam.TileRangeValid());
        // Opening the view has already logged its start calls, which must not count as restarts.
        v.roam.Manager(0)->log.clear();
        v.roam.Composite()->log.clear();

        // No call at all may reach a manager here, not even a stop without a restart.
        c.equal(v.roam);
        EXPECT_TRUE(v.roam.TileRangeValid());
        EXPECT_TRUE(v.roam.Manager(0)->log.empty());
        EXPECT_TRUE(v.roam.Composite()->log.empty());

        c.change(v.roam);
        EXPECT_FALSE(v.roam.TileRangeValid());
        EXPECT_EQ(v.roam.Manager(0)->Count("RestartDownSample"), c.slotRestarts);
        EXPECT_EQ(v.roam.Composite()->Count("RestartDownSample"), c.compositeRestarts);
        // Whatever restarts was stopped and let go of its files first.
        EXPECT_EQ(v.roam.Manager(0)->Count("AbortDownSample"), c.slotRestarts);
        EXPECT_EQ(v.roam.Composite()->Count("ReleaseCacheFiles"), c.compositeRestarts);
    }
}

// The setters are called with the buffers already open, so the values have to be passed on at once
// and not only to buffers opened later. The negative view arrives as InvertView, and trap black
// leaves trap colour alone.
TEST(Setters, ValuesReachTheRenderedBuffers)
{
    STileView v(600, 500);
    v.Open();
    v.roam.SetTrapBlack(true);
    v.roam.SetViewBlack(true);
    v.roam.SetShowNegative(true);
    v.roam.SetColorMethod(2);
    CPageBuffer* b = v.roam.RenderedBuffer(0);
    EXPECT_TRUE(b->TrapBlack());
    EXPECT_FALSE(b->TrapColor());
    EXPECT_TRUE(b->ViewBlack());
    EXPECT_TRUE(b->InvertView());
    EXPECT_EQ(v.roam.SourceBuffer(0)->ColorMethod(), 2);
}

TEST(Setters, ToggleDuplexSideAlwaysInvalidates)
{
    STileView v(600, 500);
    v.Open();
    // Both passes use the same view, so the side carries over: the first toggle puts the back on
    // top, the second, with duplex on, returns to the front. That is why the expected value is
    // !duplex.
    for (bool duplex : {false, true}) {
        v.roam.SetDuplex(duplex);
        CBitMap* tiles[122];
        int done = 0;
        // With duplex on, the page (a front) is the back under a blank front.
        ASSERT_EQ(v.roam.GetAreaTiles(0, 0, 10, 10, tiles, nullptr, &done), 2);
        ASSERT_TRUE(v.roam.TileRangeValid());
        // Unlike the setters, a toggle has no equal value to ignore, and it drops the tiles even
        // with duplex off, where both sides are shown.
        v.roam.ToggleDuplexSide();
        EXPECT_FALSE(v.roam.TileRangeValid());
        EXPECT_EQ(v.roam.BackSideOnTop(), !duplex);
    }
}

// The set is stored before the tiles are rendered, so the second call meets valid tiles and a set
// equal to the stored one.
TEST(Setters, AnEqualDotGainSetIsStillCopiedButRendersNothingAnew)
{
    STileView v(600, 500);
    v.Open();
    CDotGainSet gain;
    gain.SetName("Press A");
    v.roam.SetDotGain(false, &gain);
    CBitMap* tiles[122];
    int done = 0;
    ASSERT_EQ(v.roam.GetAreaTiles(0, 0, 10, 10, tiles, nullptr, &done), 2);
    CDotGainSet same = gain;
    same.SetName("Press A");
    // Makes sure that the two sets compare equal, name included, before the second call relies on
    // it.
    ASSERT_TRUE(same == gain);
    v.roam.SetDotGain(false, &same);
    EXPECT_TRUE(v.roam.TileRangeValid());
    EXPECT_TRUE(v.roam.DotGainWorkingSet() == same);
}

// SetDotGain changes the working set while editing is on, as it is after opening. Turning editing
// off makes that set the applied one.
TEST(Setters, DotGainEditingOffAppliesTheWorkingSet)
{
    STileView v(600, 500);
    v.Open();
    CDotGainSet gain;
    gain.SetName("Edited");
    ASSERT_TRUE(v.roam.DotGainEditing());
    v.roam.SetDotGain(true, &gain);
    v.roam.SetDotGainEditing(false);
    EXPECT_TRUE(v.roam.DotGainAppliedSet() == gain);
    // Emptied because the calls above may restart the slot; only turning editing on again is
    // counted.
    v.roam.Manager(0)->log.clear();
    // Editing again from the stored copy: nothing to rebuild.
    v.roam.SetDotGainEditing(true);
    EXPECT_EQ(v.roam.Manager(0)->Count("RestartDownSample"), 0);
}

TEST(PageSides, WithDuplexOffTheSidesChangeButTheTilesStay)
{
    STileView v(600, 500);
    v.Open();
    CBitMap* tiles[122];
    int done = 0;
    ASSERT_EQ(v.roam.GetAreaTiles(0, 0, 10, 10, tiles, nullptr, &done), 2);
    // This changes the job's page only. The roam manager learns of it in UpdatePageSides, which
    // compares the page with the side kept in its slot.
    v.jobs.GetJob(0)->GetPage(0)->SetBackSide(true);
    // False although the slot's side does change, as the next line shows: with duplex off the side
    // has no effect on the picture, so the tiles can stay.
    EXPECT_FALSE(v.roam.UpdatePageSides());
    EXPECT_TRUE(v.roam.SlotSide(0));
    EXPECT_TRUE(v.roam.TileRangeValid());
    v.roam.SetDuplex(true);
    v.jobs.GetJob(0)->GetPage(0)->SetBackSide(false);
    // The same kind of change now returns true, because duplex makes the picture depend on the
    // side.
    EXPECT_TRUE(v.roam.UpdatePageSides());
    EXPECT_FALSE(v.roam.SlotSide(0));
    EXPECT_FALSE(v.roam.UpdatePageSides()); // nothing changed
}

TEST(SeparationColors, AChangedColourReachesItsSlotAndTheMarkIsCleared)
{
    STileView v(600, 500);
    v.Open();
    v.Sep(1)->SetColor(10, 20, 30);
    v.Sep(1)->SetColorChanged(true);
    v.Sep(2)->SetColorChanged(true);
    // Separation 2 is marked and then taken off the view. Its mark must go too, or the last call
    // would find it again and report a change.
    v.Sep(2)->Deselect(); // not viewed any more: only the mark goes
    ASSERT_TRUE(v.roam.SyncViewedSeparations());
    EXPECT_TRUE(v.roam.UpdateSeparationColors());
    // Colorant 1 of slot 0: the page's separations are planes of one buffer here, numbered like
    // the separations.
    uint8_t const* rgb = v.roam.RenderedBuffer(0)->ColorantRGB(1, false);
    EXPECT_EQ(rgb[0], 10);
    EXPECT_EQ(rgb[1], 20);
    EXPECT_EQ(rgb[2], 30);
    EXPECT_FALSE(v.Sep(1)->ColorChanged());
    EXPECT_FALSE(v.Sep(2)->ColorChanged());
    // With both marks cleared by the first call there is nothing left to report.
    EXPECT_FALSE(v.roam.UpdateSeparationColors());
}

TEST(InkOrder, RefreshOnlyWithOpaqueInksAndUpdateRestartsTheComposite)
{
    STileView v(600, 500);
    v.Open(0, 1);
    // The order of inks matters to the picture only when some ink covers those below it, so
    // without an opaque ink there is nothing to refresh.
    EXPECT_FALSE(v.roam.RefreshInkOrder());
    v.Sep(0)->SetOpaqueInk(true);
    v.roam.Composite()->log.clear();
    // UpdateInkOrder takes over the new opaque flag and restarts the composite, whose mixing
    // depends on it.
    EXPECT_TRUE(v.roam.UpdateInkOrder());
    EXPECT_TRUE(v.roam.OpaqueInksPresent());
    EXPECT_TRUE(v.roam.RenderedBuffer(0)->OpaqueInk(0));
    EXPECT_EQ(v.roam.Composite()->Count("RestartDownSample"), 1);
    EXPECT_FALSE(v.roam.RefreshInkOrder()); // present, but nothing changed
}

} // namespace

namespace {

// The converter is prepared when the view opens with a colour method. Methods 3 to 5 chosen later
// find none, and the tiles must still be rendered, at the full tile width of 256.
TEST(Setters, ASpectralMethodWithoutAPreparedConverterShowsTheBuffersOwnMixing)
{
    qvtest::STileView v(600, 500);
    v.Open(); // colour method 0: no converter prepared
    for (int method : {3, 4, 5}) {
        v.roam.SetColorMethod(method);
        CBitMap* tiles[122];
        int done = 0;
        ASSERT_EQ(v.roam.GetAreaTiles(0, 0, 599, 499, tiles, nullptr, &done), 2) << method;
        EXPECT_EQ(tiles[0]->Width(), 256);
        EXPECT_EQ(tiles[0]->Depth(), 4);
    }
}

} // namespace

namespace {

TEST(Setters, ColourMethodNoneDropsTheCompositeLevelAndTheBuffersMixTheirInks)
{
    qvtest::STileView v(600, 500);
    // Set before Open, because the script runs on each manager as it is created.
    v.roam.script = [](qvtest::CScriptedDownSampleManager& m) {
        m.factors = {1, 2, 4, 8};
        m.startStatus = kDownSampleIdle;
        m.SetLevel(3, true, true, kLevelComplete);
    };
    // The size of the 600 x 500 page at factor 8: 600 / 8 = 75, and 500 / 8 = 62.5 rounded up to
    // 63.
    v.roam.levelPage.width = 75;
    v.roam.levelPage.height = 63;
    v.roam.levelPage.channels = 3;
    v.Open(0, 1);
    int const cached = v.roam.ZoomInLevels() + 3; // factor 8, from the level files
    ASSERT_TRUE(v.roam.CachedLevel(cached));
    ASSERT_TRUE(v.roam.SetDownSampleLevel(cached, false, false, true, true));
    // Precondition: the composite's level file is on show, so its removal below is a real change.
    ASSERT_NE(v.roam.CompositeLevelBuffer(), nullptr);
    CBitMap* tiles[122];
    int done = 0;
    ASSERT_EQ(v.roam.GetAreaTiles(0, 0, 74, 62, tiles, nullptr, &done), 2);
    // Method 0 needs no composite. Its level buffer is let go and the tiles made from it become
    // invalid.
    v.roam.SetColorMethod(0);
    EXPECT_EQ(v.roam.CompositeLevelBuffer(), nullptr);
    EXPECT_FALSE(v.roam.TileRangeValid());
    done = 0;
    ASSERT_EQ(v.roam.GetAreaTiles(0, 0, 74, 62, tiles, nullptr, &done), 2);
    // The cached level stays in place: the new tile has the reduced width of 75, now mixed from
    // the separations' own level buffer.
    EXPECT_EQ(tiles[0]->Width(), 75);
}

} // namespace
