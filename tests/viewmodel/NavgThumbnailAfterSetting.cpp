// The navigator after a display setting: the page view's update (what a
// toggle of the Ink Bar ends in) lays the navigators out before the page is
// drawn; the thumbnail is made again from the page's smallest level only at
// the navigator's next idle step. Rendering the
// overview inside the update held the page's own picture for as long as the
// overview took, which grows with the page.
#include "viewmodel/NavgBase.h"

#include "database/Color.h"
#include "foundation/Memory.h"
#include "viewmodel/TileFixtures.h"

#include "support/RecordingCompanions.h"
#include "support/RecordingPageView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

CColor Rgb(float r, float g, float b)
{
    CColor c;
    c.SetRGB(r, g, b);
    return c;
}

// A 400 x 300 page at 100 % in a page view of 200 x 150, with a navigator
// of 100 x 100 whose thumbnail is made from the page's smallest level.
struct SNavPage {
    CFakeTicks clock{1000};
    qvtest::STileView tile{400, 300};
    qvtest::CRecordingPageView view{200, 150, 400, 300};
    qvtest::CRecordingNavg navg{100, 100};
    qvtest::CTestRoamManager& roam = tile.roam;

    SNavPage()
    {
        tile.Open();
        for (int i = 0; i < roam.SlotCount(); ++i)
            roam.Manager(i)->SetLevel(roam.ZoomLevelCount() - 1 - roam.ZoomInLevels(), true, true, kLevelComplete);
        view.Attach(&roam, &navg, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1, 1, 0.0f, 0, 0, 0);
        // The first idle steps take in the levels found made, until one
        // renders nothing more.
        for (int i = 0; i < 10; ++i) {
            int64_t const was = roam.RenderedTileCount();
            navg.Idle(false);
            if (roam.RenderedTileCount() == was)
                break;
        }
        navg.ClearRecords();
        view.log.clear();
    }
    ~SNavPage() { view.Detach(); }

    std::vector<uint32_t> Thumbnail() const
    {
        CBitMap const* t = navg.NavgBitMap();
        if (t == nullptr || t->Words() == nullptr)
            return {};
        return std::vector<uint32_t>(t->Words(), t->Words() + t->PixelCount());
    }
    int Count(std::vector<std::string> const& log, std::string const& entry) const
    {
        return int(std::count(log.begin(), log.end(), entry));
    }
};

TEST(NavigatorAfterASetting, ThePageViewsUpdateLeavesTheThumbnailToTheIdleStep)
{
    struct SCase {
        char const* setting;
        void (*apply)(CRoamManager&);
    } const cases[] = {
        {"Show Negative", [](CRoamManager& r) { r.SetShowNegative(true); }},
        {"Ink Limits", [](CRoamManager& r) { r.SetInkLimits(true, 10, Rgb(1, 0, 0), 0, Rgb(0, 1, 0)); }},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.setting);
        SNavPage n;
        ASSERT_TRUE(n.navg.NavgBitMapBuilt());
        std::vector<uint32_t> const before = n.Thumbnail();
        ASSERT_FALSE(before.empty());
        int64_t const rendered = n.roam.RenderedTileCount();

        c.apply(n.roam);
        n.view.UpdateView(0, 0, 0);
        // The page view is asked to draw; the navigator rendered nothing.
        EXPECT_EQ(n.Count(n.view.log, "RefreshView"), 1);
        EXPECT_EQ(n.roam.RenderedTileCount(), rendered) << "the overview was rendered inside the page view's update";
        EXPECT_EQ(n.Thumbnail(), before);
        EXPECT_TRUE(n.navg.NavgBitMapBuilt()); // the old thumbnail stays on show meanwhile
        EXPECT_TRUE(n.navg.ThumbnailStale());

        // The idle step makes it from the page as it is now, and shows it.
        n.navg.ClearRecords();
        n.navg.Idle(false);
        EXPECT_EQ(n.roam.RenderedTileCount(), rendered + 1);
        EXPECT_NE(n.Thumbnail(), before);
        EXPECT_TRUE(n.navg.NavgBitMapBuilt());
        EXPECT_FALSE(n.navg.ThumbnailStale());
        EXPECT_EQ(n.Count(n.navg.log, "RefreshView"), 1);

        // Once: the next idle step renders nothing more.
        n.navg.Idle(false);
        EXPECT_EQ(n.roam.RenderedTileCount(), rendered + 1);
    }
}

TEST(NavigatorAfterASetting, ANewSizeIsStillMadeAtOnce)
{
    // A thumbnail of another size has nothing to show until it is made:
    // the layout makes it at once, as before.
    SNavPage n;
    int64_t const rendered = n.roam.RenderedTileCount();
    n.navg.frameW = 60;
    n.navg.frameH = 60;
    n.navg.FrameResized();
    EXPECT_EQ(n.navg.ThumbnailWidth(), 60);
    EXPECT_EQ(n.roam.RenderedTileCount(), rendered + 1);
    EXPECT_TRUE(n.navg.NavgBitMapBuilt());
    EXPECT_FALSE(n.navg.ThumbnailStale());
}

} // namespace
