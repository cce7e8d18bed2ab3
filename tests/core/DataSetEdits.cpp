// Values of the entries being edited, the window states, tone-curve points
// and validation, and the sets a job recorded.
#include "support/DataSetCore.h"

#include "database/Options.h"
#include "database/ToneCurve.h"
#include "inputs/Connection.h"
#include "inputs/ConnectionKinds.h"
#include "inputs/cache/DiskGarbageCollector.h"
#include "inputs/MultiConnectionManager.h"
#include "measure/colour/DisplayColor.h"
#include "measure/spectral/SpectralDataManager.h"
#include "support/TestKind.h"
#include "viewmodel/RoamFixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using qvtest::CDataSetCore;

namespace {

using Points = std::vector<std::pair<float, float>>;

// Reads a curve out as label and value pairs in point order, so that a test can compare the whole
// curve in one EXPECT_EQ. The comparison is exact, and an unset label or value appears as -1.
Points PointsOf(CToneCurveData const& curve)
{
    Points out;
    for (int i = 0; i < curve.NumberPoints(); ++i) {
        float l = 0, v = 0;
        curve.GetPoint(i, &l, &v);
        out.push_back({l, v});
    }
    return out;
}

// Fixture for edits on the working copies. A test brings a set into editing, changes it through
// the core's edit calls and reads the result back from the working set, the recorded window states
// or the dialog texts.
class DataSetEdits : public testing::Test {
protected:
    // Runs before each test, and tests that loop over cases also call it by hand to start every
    // case afresh. The files are wiped before the new core loads its managers, so nothing saved by
    // an earlier case is read back.
    void SetUp() override
    {
        core.reset(); // one core at a time: each installs the dialogs
        qvtest::WipeDataSetFiles();
        core = std::make_unique<CDataSetCore>();
        core->LoadManagers();
    }

    // The tone-curve working copy's active curve set to these points.
    void ToneCurveOf(Points const& points, bool invert = false, int units = 100, char const* name = nullptr)
    {
        // The name has to be scripted before the selection, because choosing the last entry of the
        // list asks for the name of a new set.
        core->Script("UIAskToneCurveSetName", qvtest::Confirmed("Edit"));
        core->SelectToneCurveSet(core->ToneCurveManager()->NumberToneCurves() - 1);
        // The points go into the manager's own set first. The commit at the end of this helper
        // then makes them the working copy that the edit calls change.
        CToneCurveSet* set = core->ToneCurveManager()->GetToneCurve(core->ToneCurveSelected());
        CToneCurveData& curve = set->GetCurve(0);
        // Empties the curve whatever it started with, so that it holds exactly the points passed
        // in.
        while (curve.NumberPoints() > 0)
            curve.RemovePoint(0);
        // Inserting at the current count appends, which keeps the order as given. The validation
        // cases depend on this, since some of them pass falling labels on purpose.
        for (auto const& [l, v] : points)
            curve.InsertPoint(curve.NumberPoints(), l, v);
        curve.SetInvertColor(invert);
        curve.SetUnits(units);
        // The curve starts switched on, so a test that expects an edit to switch it off sees a
        // real change.
        curve.SetEnableColor(true);
        if (name)
            curve.SetColorName(name);
        ASSERT_TRUE(core->CommitToneCurveSet(false));
    }

    // The active curve of the working set. ToneCurveOf writes curve 0, so the tests see their
    // points here while curve 0 is the active one. Call it again after each edit rather than
    // keeping the reference.
    CToneCurveData const& Working() const
    {
        CToneCurveSet const& set = core->ToneCurveWorkingSet();
        return set.GetCurve(set.ActiveCurve());
    }

    // Held by pointer so that SetUp can destroy one core completely before it builds the next.
    std::unique_ptr<CDataSetCore> core;
};

// ---- Validation ------------------------------------------------------------------------------

TEST_F(DataSetEdits, ValidationNamesTheFirstFault)
{
    struct SCase {
        char const* what;
        Points points;
        bool invert;
        char const* message; // null: valid
    };
    // Validation makes two passes: missing and out-of-range numbers over all points, then the
    // order. "label unset" shows it: 0 followed by -1 also falls, yet the message is the missing
    // label. In "range before order" the labels fall at the second point, but the 120 in the third
    // is reported. Equal neighbours pass, so the order need not be strict.
    std::vector<SCase> const cases = {
        {"none", {}, false, nullptr},
        {"one point", {{40, 60}}, false, nullptr},
        {"the corners", {{0, 0}, {100, 100}}, false, nullptr},
        {"equal neighbours", {{0, 0}, {50, 50}, {50, 50}, {100, 100}}, false, nullptr},
        {"inverted and falling", {{0, 100}, {100, 0}}, true, nullptr},
        {"label unset", {{0, 0}, {-1, 40}}, false, "Missing Tone Curve Label."},
        {"label over units", {{0, 0}, {100.5f, 100}}, false, "Tone Curve Labels must not exceed 100/255."},
        {"value unset", {{0, 0}, {50, -1}}, false, "Missing Tone Curve Value."},
        {"value over units", {{0, 0}, {50, 101}}, false, "Tone Curve Values must not exceed 100/255."},
        // A missing value before a bad label: the points are checked in order.
        {"first point first", {{0, -1}, {120, 50}}, false, "Missing Tone Curve Value."},
        {"labels fall", {{0, 0}, {60, 50}, {40, 70}}, false, "Tone Curve Labels must be monotonically increasing."},
        {"values fall", {{0, 0}, {60, 50}, {80, 40}}, false, "Tone Curve Values must be monotonically increasing."},
        {"inverted values rise", {{0, 100}, {50, 40}, {100, 60}}, true,
         "Tone Curve Values must be monotonically decreasing."},
        // Range faults anywhere come before order faults.
        {"range before order", {{50, 0}, {10, 0}, {20, 120}}, false, "Tone Curve Values must not exceed 100/255."},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.what);
        // A new core for each case, so neither sets nor messages carry over from the one before.
        SetUp();
        ToneCurveOf(c.points, c.invert);
        // Drops whatever was said while the curve was set up, leaving only the messages of the
        // validation itself.
        core->Dialogs().Clear();
        EXPECT_EQ(core->ValidateToneCurve(), c.message == nullptr);
        std::vector<std::string> const expected =
            c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{};
        // Comparing the whole list also proves that a curve with several faults gives a single
        // message, and a valid one none.
        EXPECT_EQ(core->Dialogs().Texts(), expected);
    }
}

// ---- Tone-curve points -------------------------------------------------------------------------

TEST_F(DataSetEdits, MinusOneInTheLastLabelRemovesItAndTheUnlabelledPointsBeforeIt)
{
    // Row 4 is the last point. Unsetting its label removes it, then rows 3 and 2, which have no
    // label either; the removal stops at label 30. The third argument picks the column: true for
    // the label, false for the value.
    ToneCurveOf({{0, 0}, {30, 40}, {-1, 50}, {-1, 60}, {90, 95}});
    core->EditToneCurvePoint(4, -1.0f, true);
    EXPECT_EQ(PointsOf(Working()), (Points{{0, 0}, {30, 40}}));
    // Not the last point: the label becomes unset and the curve goes off.
    ToneCurveOf({{0, 0}, {30, 40}, {90, 95}});
    core->EditToneCurvePoint(1, -1.0f, true);
    // In the middle of the curve the point stays and keeps its value of 40; only the label turns
    // to -1.
    EXPECT_EQ(PointsOf(Working()), (Points{{0, 0}, {-1, 40}, {90, 95}}));
    EXPECT_FALSE(Working().EnableColor());
}

TEST_F(DataSetEdits, ALabelInTheFreeRowAppendsAPointWithoutValueAndSwitchesTheCurveOff)
{
    // With two points the free row is index 2, one past the last point. A number typed there
    // always becomes the label of a new point, whichever column it was typed in.
    ToneCurveOf({{0, 0}, {50, 55}});
    ASSERT_TRUE(Working().EnableColor());
    core->EditToneCurvePoint(2, 180.0f, false); // either column; clamped to the units
    EXPECT_EQ(PointsOf(Working()), (Points{{0, 0}, {50, 55}, {100, -1}}));
    EXPECT_FALSE(Working().EnableColor());
    ASSERT_FALSE(core->toneState.empty());
    EXPECT_EQ(core->toneState[5], 0) << "the enable box waits for the value";
    // Row 2 now exists, so the same call with the same column flag sets the value instead of
    // appending.
    core->EditToneCurvePoint(2, 97.0f, false);
    EXPECT_EQ(PointsOf(Working()), (Points{{0, 0}, {50, 55}, {100, 97}}));
    EXPECT_EQ(core->toneState[5], 1);
    core->EditToneCurvePoint(3, -5.0f, true); // a negative number appends nothing
    EXPECT_EQ(Working().NumberPoints(), 3);
}

TEST_F(DataSetEdits, EditsReachOnlyTheExistingRowsAndTheFreeRow)
{
    ToneCurveOf({{0, 0}, {100, 100}});
    // The curve has two points, so rows 0 and 1 exist and row 2 is free. Index 3 is the first one
    // past the free row, and -1 lies before the first.
    for (int index : {-1, 3, 23, 24, 30}) {
        SCOPED_TRACE(index);
        core->EditToneCurvePoint(index, 50.0f, true);
        core->EditToneCurvePoint(index, 50.0f, false);
        EXPECT_EQ(PointsOf(Working()), (Points{{0, 0}, {100, 100}}));
        // A refused edit must not touch the enable flag either, whereas a real append switches the
        // curve off.
        EXPECT_TRUE(Working().EnableColor());
    }
    // A full curve has no free row.
    Points full;
    // The labels run from 0 to 92, within the 100 units. The 99 tried below would therefore be a
    // fitting next label, and only the full curve can be the reason for refusing it.
    for (int i = 0; i < 24; ++i)
        full.push_back({float(i * 4), float(i * 4)});
    ToneCurveOf(full);
    core->EditToneCurvePoint(24, 99.0f, true);
    EXPECT_EQ(PointsOf(Working()), full);
}

TEST_F(DataSetEdits, SwitchingUnitsScalesSetValuesAndKeepsUnsetOnes)
{
    // Set numbers are multiplied by 255/100: 50 becomes 127.5, 20 becomes 51 and 80 becomes 204. A
    // -1 means unset and must not be scaled, or it would no longer be recognised.
    ToneCurveOf({{50, 50}, {-1, 20}, {80, -1}});
    core->SetToneCurveUnits(255);
    EXPECT_EQ(PointsOf(Working()), (Points{{127.5f, 127.5f}, {-1, 51}, {204, -1}}));
    EXPECT_EQ(Working().Units(), 255);
    core->SetToneCurveUnits(100);
    // Switching back restores the starting points exactly, so nothing is rounded to whole numbers
    // on the way.
    EXPECT_EQ(PointsOf(Working()), (Points{{50, 50}, {-1, 20}, {80, -1}}));
}

TEST_F(DataSetEdits, InvertingMirrorsTheSetValues)
{
    // A set value v becomes units - v, so 0 turns into 100 and 100 into 0, while the labels stay.
    // The unset value is left out; mirrored, it would become 101.
    ToneCurveOf({{0, 0}, {40, -1}, {100, 100}});
    core->SetToneCurveInvert(true);
    EXPECT_EQ(PointsOf(Working()), (Points{{0, 100}, {40, -1}, {100, 0}}));
    EXPECT_TRUE(Working().InvertColor());
    core->SetToneCurveInvert(false);
    EXPECT_EQ(PointsOf(Working()), (Points{{0, 0}, {40, -1}, {100, 100}}));
}

TEST_F(DataSetEdits, ReturnWithTheDensityToolFillsTheFirstMissingValue)
{
    struct SCase {
        char const* what;
        char const* curveName;
        std::vector<SDensityResult> results;
        int tool;
        bool pageOpen;
        Points expected;
    };
    // Two values are missing, at labels 40 and 70. One call may fill only the first, so 70 keeps
    // its -1 in every case.
    Points const before = {{0, 0}, {40, -1}, {70, -1}};
    std::vector<SDensityResult> const measured = {{"Cyan", 12.5f}, {"Magenta", 33.0f}, {nullptr, 0}};
    // For a curve named "Default" the zero of Cyan is passed over, and so is the 5 without a name.
    // The value taken is 41 from Yellow.
    std::vector<SDensityResult> const zeroFirst = {{"Cyan", 0.0f}, {nullptr, 5}, {"Yellow", 41.0f}};
    // The name of the curve chooses the result to use, by exact spelling. When "Default" finds no
    // non-zero result, 0 is entered, which counts as a set value and not as a missing one.
    std::vector<SCase> const cases = {
        {"matching separation", "Magenta", measured, 20, true, {{0, 0}, {40, 33}, {70, -1}}},
        {"case counts", "magenta", measured, 20, true, before},
        {"Default: first non-zero", "Default", zeroFirst, 20, true, {{0, 0}, {40, 41}, {70, -1}}},
        {"Default: none non-zero", "Default", {{"Cyan", 0.0f}}, 20, true, {{0, 0}, {40, 0}, {70, -1}}},
        {"another tool", "Magenta", measured, 19, true, before},
        {"no page", "Magenta", measured, 20, false, before},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        ToneCurveOf(before, false, 100, c.curveName);
        // The measurement, tool and page state belong to the core, so they are set after SetUp has
        // built the new one.
        core->density = c.results;
        core->densityTool = c.tool;
        core->SetPageOnViewForTest(c.pageOpen);
        core->EnterMeasuredToneValue();
        EXPECT_EQ(PointsOf(Working()), c.expected);
    }
    // Every value present: nothing changes.
    SetUp();
    ToneCurveOf({{0, 0}, {100, 90}});
    core->density = measured;
    core->SetPageOnViewForTest(true);
    core->EnterMeasuredToneValue();
    EXPECT_EQ(PointsOf(Working()), (Points{{0, 0}, {100, 90}}));
}

// ---- Spectral values and the spectral window --------------------------------------------------------

TEST_F(DataSetEdits, TheSpectralWindowState)
{
    core->Script("UIAskSpectralDataSetName", qvtest::Confirmed("Inks"));
    core->SelectSpectralDataSet(core->SpectralDataManager()->NumberSpectralDataSets() - 1);
    // The new set takes index 1, directly behind the set at index 0.
    ASSERT_EQ(core->SpectralSelected(), 1);
    core->SelectSpectralDataColor(2); // "Cyan"
    core->UpdateSpectralDataView(true);
    // Not editing: only visibility, the edit toggle (no page open), the
    // delete-set and delete-colour buttons.
    std::vector<uint8_t> expected = {1, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(core->spectralState, expected);

    ASSERT_TRUE(core->CommitSpectralDataSet(false));
    core->SetPageOnViewForTest(true);
    // Fills all 36 samples, because the state expected below is the one for a colour with no
    // sample unset.
    for (int i = 0; i < 36; ++i)
        core->SetSpectralDataValue(i, 0.5f);
    core->UpdateSpectralDataView(false);
    // Editing with every sample set; no measuring device is selected.
    expected = {0, 1, 0, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1};
    EXPECT_EQ(core->spectralState, expected);
    // The same address, not just equal content: while editing, the view is handed the working copy
    // itself.
    EXPECT_EQ(core->spectralShown, &core->SpectralWorkingSet());
}

TEST_F(DataSetEdits, ASampleOutOfRangeShowsWhiteWithStatusTwoAndAnUnsetOneSwitchesTheColourOff)
{
    ASSERT_TRUE(core->CommitSpectralDataSet(false));
    core->SelectSpectralDataColor(0); // commits: paper active in the stored set
    ASSERT_TRUE(core->CommitSpectralDataSet(false));
    // Switches the colour on, so that the checks below can tell an out-of-range sample, which
    // leaves it on, from an unset one, which switches it off.
    core->SetSpectralDataValid(1);
    core->SetSpectralDataValue(7, 1.2f);
    // The top byte is the status, here 2, and the lower three bytes are the colour, here white.
    EXPECT_EQ(uint32_t(core->spectralColor), 0x02FFFFFFu);
    EXPECT_EQ(core->spectralState[5], 0) << "the valid box is not offered";
    EXPECT_TRUE(core->SpectralWorkingSet().GetSpectralDataData(0)->EnableColor());
    core->SetSpectralDataValue(7, -1.0f);
    EXPECT_FALSE(core->SpectralWorkingSet().GetSpectralDataData(0)->EnableColor());
    core->SetSpectralDataValue(7, 0.9f);
    EXPECT_EQ(core->spectralState[5], 1);
    // Sample 35 is the last one. Checking that it still holds 1.0 shows that index 99 is ignored
    // and not pulled back to the end.
    core->SetSpectralDataValue(99, 0.1f); // no such sample: nothing
    EXPECT_EQ(core->SpectralWorkingSet().GetSpectralDataData(0)->SpectralValue(35), 1.0);
}

TEST_F(DataSetEdits, AnEmissiveColourIsShownUnderLightSourceSetZero)
{
    core->SelectLightSourceSet(2); // a daylight, not the monitor's white
    ASSERT_TRUE(core->CommitSpectralDataSet(false));
    CSpectralDataData const* light0 = core->LightSourceManager()->GetSpectralDataSet(0)->GetSpectralDataData(0);
    CSpectralDataData const* light2 = core->LightSourceManager()->GetSpectralDataSet(2)->GetSpectralDataData(0);
    COptionsManager const* options = core->OptionsManager();
    for (bool emissive : {false, true}) {
        SCOPED_TRACE(emissive);
        CSpectralDataData const& paper = *core->SpectralWorkingSet().GetSpectralDataData(0);
        CSpectralDataData color = paper;
        // The lower half of the spectrum is weak and the upper half strong, a shape whose colour
        // depends on the light. The last check of the test confirms that the two lights give
        // different colours.
        for (int i = 0; i < 36; ++i)
            color.SetSpectralValue(i, i < 18 ? 0.2 : 0.8);
        color.SetEmissive(emissive);
        // Selecting a colour commits the edit in progress, so editing has to be started again
        // before the samples are entered.
        core->SelectSpectralDataColor(0);
        // Measured values go in through the sample fields.
        ASSERT_TRUE(core->CommitSpectralDataSet(false));
        for (int i = 0; i < 36; ++i)
            core->SetSpectralDataValue(i, float(color.SpectralValue(i)));
        // The emissive flag comes with a measurement; set it in the copy's entry.
        const_cast<CSpectralDataData*>(core->SpectralWorkingSet().GetSpectralDataData(0))->SetEmissive(emissive);
        // The flag was changed directly in the entry, without the core noticing, so the view has
        // to be refreshed for the colour to be computed again.
        core->UpdateSpectralDataView(true);
        CRIPColor const want = SpectralDataToRGB(&color, emissive ? light0 : light2,
                                                 int(options->StandardObserver()), options->MonitorProfile(),
                                                 int(options->RenderIntent()));
        // Packed as the core reports it: red in the lowest byte, then green and blue, with the
        // gamut status in the top byte.
        uint32_t const packed = want.red | (want.green << 8) | (want.blue << 16) | (uint32_t(want.gamut) << 24);
        EXPECT_EQ(uint32_t(core->spectralColor), packed);
    }
    CRIPColor const under0 = SpectralDataToRGB(core->SpectralWorkingSet().GetSpectralDataData(0), light0, 0, "", 0);
    CRIPColor const under2 = SpectralDataToRGB(core->SpectralWorkingSet().GetSpectralDataData(0), light2, 0, "", 0);
    EXPECT_NE(under0.red | under0.green << 8 | under0.blue << 16, under2.red | under2.green << 8 | under2.blue << 16)
        << "the two lights must tell the cases apart";
}

TEST_F(DataSetEdits, ChangingTheGainLabelClearsTheGainValue)
{
    ASSERT_TRUE(core->CommitSpectralDataSet(false));
    core->SelectSpectralDataColor(2);
    ASSERT_TRUE(core->CommitSpectralDataSet(false));
    // Fetches the entry anew at each use, so no pointer into the working set is kept across an
    // edit call.
    auto entry = [&] { return core->SpectralWorkingSet().GetSpectralDataData(2); };
    core->SetSpectralDataGainLabel(50.0);
    // Stands in for a measured gain, as this test has no device. The cast writes to the working
    // copy directly, past the setters under test.
    const_cast<CSpectralDataData*>(entry())->SetGainValue(17.5);
    core->SetSpectralDataGainLabel(50.0);
    EXPECT_EQ(entry()->GainValue(), 17.5) << "the same label keeps the measured gain";
    // The gain was measured at label 50, so it no longer holds at 40 and is reset to 0. The
    // negative label further down clears it in the same way.
    core->SetSpectralDataGainLabel(40.0);
    EXPECT_EQ(entry()->GainLabel(), 40.0);
    EXPECT_EQ(entry()->GainValue(), 0.0);
    const_cast<CSpectralDataData*>(entry())->SetGainValue(9.0);
    core->SetSpectralDataGainLabel(-3.0);
    EXPECT_EQ(entry()->GainValue(), 0.0);
}

// ---- Dot-gain values and window ---------------------------------------------------------------------

TEST_F(DataSetEdits, DotGainValuesKeepWhatTheyAreNotGivenAndTheWindowState)
{
    core->Script("UIAskDotGainSetName", qvtest::Confirmed("CTP"));
    core->SelectDotGainSet(1);
    ASSERT_TRUE(core->CommitDotGainSet(false));
    // A reference into the working set, so the checks below see each edit without fetching the
    // entry again.
    CDotGainData const& entry = core->DotGainWorkingSet().GetColor(0);
    core->SetDotGainValues(0.5f, 0.25f, 0);
    // Negative arguments mean "not given". The laser dot keeps its 0.5, the exposure goes from
    // 0.25 to 0.75, and the sense stays at the 0 set by the first call.
    core->SetDotGainValues(-1.0f, 0.75f, -1);
    EXPECT_EQ(entry.LaserDot(), 0.5f);
    EXPECT_EQ(entry.Exposure(), 0.75f);
    EXPECT_FALSE(entry.DotSense()) << "a negative sense keeps the current one";
    // Forgets the refreshes of the two edits above, so that the next check counts only those of
    // the empty edit.
    core->ClearCalls();
    core->SetDotGainValues(-1.0f, -1.0f, -1);
    EXPECT_TRUE(core->CallsOf("UIUpdateDotGainView").empty()) << "nothing changed: nothing refreshed";
    core->SetDotGainValues(-1.0f, -1.0f, 1);
    EXPECT_TRUE(entry.DotSense());
    std::vector<uint8_t> const expected = {0, 1, 1, 1, 0, 1, 0, 1, 1};
    EXPECT_EQ(core->dotGainState, expected) << "no page open: not full resolution";
}

// ---- The sets a job recorded --------------------------------------------------------------------------

TEST_F(DataSetEdits, RestoringAJobsSetsCommitsTheEditedCopyToItsOwnSetFirst)
{
    // Each pass chooses the last entry and adds one set, so "Set 1" to "Set 3" end up at indices 1
    // to 3.
    for (int i = 1; i <= 3; ++i) {
        core->Script("UIAskSpectralDataSetName", qvtest::Confirmed("Set " + std::to_string(i)));
        core->SelectSpectralDataSet(core->SpectralDataManager()->NumberSpectralDataSets() - 1);
    }
    core->SelectSpectralDataSet(2);
    // A copy by value, taken before anything is edited, to compare with what the store holds at
    // the end.
    CSpectralDataSet const set3 = *core->SpectralDataManager()->GetSpectralDataSet(3);
    ASSERT_TRUE(core->CommitSpectralDataSet(false));
    // An edit to set 2 that is not committed yet. The value 0.125 is exact in binary, so it can be
    // compared with EXPECT_EQ after the trip through the file.
    core->SetSpectralDataValue(4, 0.125f);

    // The current job of the current input recorded set 3.
    CConnectionManager* kinds[CQuarryview::kMaxInputKinds] = {};
    int const n = core->MakeInputKindManagers(kinds);
    core->VisibleInputs()->Init(core->DataBase(), core->UserManager(), core->SiteManager(), core->DiskCache(), n,
                                kinds, false);
    CTestConnection input;
    input.SetName("Proofs");
    ASSERT_TRUE(core->VisibleInputs()->InsertConnection(0, &input, kTestConnectionType));
    // Restoring goes from the current input to its current job and from there to that job's
    // settings, so all three have to be in place before the call.
    core->VisibleInputs()->GetConnection(0, kConnectionAll)->SetCurrentJob(0);
    core->SetCurrentInputForTest(0);
    auto* jobs = new CTestJobManager();
    core->SetJobManagerForTest(jobs);
    CRIPJob* job = qvtest::AddRoamJob(*jobs, 7, {qvtest::RoamPageOf({"k"})});
    SJobViewSettings recorded = job->ViewSettings();
    recorded.spectralSetting = 1;
    // Jobs record sets by ID, not by position in the list. The restore has to turn these IDs back
    // into the indices 3 and 4 checked below.
    recorded.spectralDataSet = set3.ID();
    recorded.lightSource = core->LightSourceManager()->GetSpectralDataSet(4)->ID();
    job->SetViewSettings(recorded);

    // The edit has to be committed while set 2 is still selected. If the selection moved first,
    // the 0.125 would be lost or written into set 3.
    core->RestoreJobDataSets();
    EXPECT_EQ(core->SpectralSelected(), 3);
    EXPECT_EQ(core->LightSourceSelected(), 4);
    EXPECT_TRUE(core->SpectralStoredInUse());
    // Another instance reads the store: set 2 has the edit, set 3 is as it was.
    CDataSetCore fresh;
    fresh.LoadManagers();
    CSpectralDataSet const* stored2 = fresh.SpectralDataManager()->GetSpectralDataSet(2);
    // The edit went to whichever colour was active, so the check reads that same colour from the
    // stored set.
    EXPECT_EQ(stored2->GetSpectralDataData(stored2->ActiveColor())->SpectralValue(4), 0.125);
    CSpectralDataSet const* stored3 = fresh.SpectralDataManager()->GetSpectralDataSet(3);
    uint8_t recordBefore[kSpectralDataRecordSize], recordAfter[kSpectralDataRecordSize];
    set3.Store(recordBefore);
    stored3->Store(recordAfter);
    EXPECT_EQ(std::memcmp(recordBefore, recordAfter, sizeof recordBefore), 0) << "set 3 byte for byte";
    EXPECT_EQ(fresh.StatusManager()->SpectralDataSet, 3);

    // A job whose sets are not to be restored changes nothing.
    recorded.spectralSetting = 99;
    // Set 1 differs from the selected set 3, so a restore made by mistake would show in the
    // selection.
    recorded.spectralDataSet = core->SpectralDataManager()->GetSpectralDataSet(1)->ID();
    job->SetViewSettings(recorded);
    core->RestoreJobDataSets();
    EXPECT_EQ(core->SpectralSelected(), 3);
}

} // namespace
