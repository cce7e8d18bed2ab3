// Dot gain and tone curves are edited against a page on view: the windows'
// edit toggles follow the zoom level, the display state and the depth of the
// page (1-bit for dot gain, 8-bit for tone curves), and beginning
// and ending an edit switch the page view's editing preview.
#include "support/DataSetCore.h"
#include "support/ViewCore.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

class CDataSetViewCore : public qvtest::CViewCore {
public:
    void UIUpdateDotGainView(unsigned char* flags, CDotGainSet* set) override
    {
        CViewCore::UIUpdateDotGainView(flags, set);
        dotGainState.assign(flags, flags + kDotGainViewStateSize);
    }
    void UIUpdateToneCurveView(unsigned char* flags, CToneCurveSet* set) override
    {
        CViewCore::UIUpdateToneCurveView(flags, set);
        toneState.assign(flags, flags + kToneCurveViewStateSize);
    }
    std::vector<uint8_t> dotGainState, toneState;
};

TEST(DataSetsOnView, TheEditTogglesNeedFullResolutionWithTheDisplayOn)
{
    qvtest::WipeDataSetFiles();
    CDataSetViewCore core;
    core.ShowPage({"A.pgb", "B.pgb"});
    core.DotGainManager()->Load(core.DataBase());
    core.ToneCurveManager()->Load(core.DataBase());
    core.StatusManager()->DotGain = 1;
    core.StatusManager()->ToneCurve = 1;
    int const full = core.roam->ZoomInLevels();

    // Dot gain acts on 1-bit separations, tone curves on 8-bit ones: each
    // toggle is offered only against a page of its depth.
    struct SCase {
        char const* what;
        int zoom;
        int display;
        int depth;
        uint8_t dotGain, tone;
    };
    std::vector<SCase> const cases = {
        {"100 %, 1-bit", full, 1, 1, 1, 0},
        {"100 %, 8-bit", full, 1, 8, 0, 1},
        {"enlarged, 1-bit", 0, 1, 1, 1, 0},
        {"enlarged, 8-bit", 0, 1, 8, 0, 1},
        {"reduced", full + 1, 1, 1, 0, 0},
        {"reduced, 8-bit", full + 1, 1, 8, 0, 0},
        {"display off", full, 2, 1, 0, 0},
        {"display off, 8-bit", full, 2, 8, 0, 0},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.what);
        core.jobs->GetJob(0)->GetPage(0)->SetRasterDepth(c.depth);
        core.SetZoomLevelForTest(c.zoom);
        core.StatusManager()->DotGain = c.display;
        core.StatusManager()->ToneCurve = c.display;
        core.UpdateDotGainView(true);
        core.UpdateToneCurveView(true);
        ASSERT_EQ(core.dotGainState.size(), 9u);
        ASSERT_EQ(core.toneState.size(), 10u);
        EXPECT_EQ(core.dotGainState[4], c.dotGain);
        EXPECT_EQ(core.toneState[2], c.tone);
    }
    core.jobs->GetJob(0)->GetPage(0)->SetRasterDepth(1);
    core.SetPageOnView(false);
    core.SetZoomLevelForTest(full);
    core.StatusManager()->DotGain = 1;
    core.UpdateDotGainView(true);
    EXPECT_EQ(core.dotGainState[4], 0) << "no page open";
}

TEST(DataSetsOnView, EditingSwitchesThePreviewAndACommitRedrawsAndRefreshesTheZoomMenu)
{
    qvtest::WipeDataSetFiles();
    CDataSetViewCore core;
    core.ShowPage({"A.pgb"});
    core.DotGainManager()->Load(core.DataBase());
    core.ToneCurveManager()->Load(core.DataBase());
    core.StatusManager()->DotGain = 1;

    ASSERT_TRUE(core.CommitDotGainSet(false));
    EXPECT_FALSE(core.roam->DotGainEditing());
    core.redraws.clear();
    core.SetDotGainValues(0.5f, 0.25f, 1);
    EXPECT_EQ(core.redraws.size(), 1u) << "the working copy is shown at once";
    core.redraws.clear();
    size_t const menus = core.CallsOf("UIUpdateZoomLevelMenu").size();
    ASSERT_TRUE(core.CommitDotGainSet(true));
    EXPECT_TRUE(core.roam->DotGainEditing());
    EXPECT_FALSE(core.redraws.empty());
    EXPECT_GT(core.CallsOf("UIUpdateZoomLevelMenu").size(), menus);

    ASSERT_TRUE(core.CommitToneCurveSet(false));
    EXPECT_FALSE(core.roam->ToneCurvePreview());
    ASSERT_TRUE(core.CommitToneCurveSet(true));
    EXPECT_TRUE(core.roam->ToneCurvePreview());
}

} // namespace
