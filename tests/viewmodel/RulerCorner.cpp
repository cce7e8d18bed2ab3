// The ruler corner core on the page view core: a click places the crosshair
// and enters origin mode, a double click removes the zero point (set or
// not), a release without a press does nothing, and the three cursors.
#include "viewmodel/CornerBase.h"

#include "foundation/Memory.h"
#include "viewmodel/TileFixtures.h"

#include "support/RecordingCompanions.h"
#include "support/RecordingPageView.h"

#include <gtest/gtest.h>

namespace {

struct SCorner {
    CFakeTicks clock{1000};
    qvtest::STileView tile{400, 300};
    qvtest::CRecordingPageView view{200, 150, 400, 300};
    qvtest::CRecordingCorner corner;
    qvtest::CRecordingRuler horizontal{200, 20}, vertical{20, 150};
    SCorner()
    {
        tile.Open();
        horizontal.Setup();
        vertical.Setup();
        view.Attach(&tile.roam, nullptr, nullptr, nullptr, &corner, &horizontal, &vertical, nullptr, nullptr, 1, 1,
                    0.0f, 0, 0, 0);
    }
    ~SCorner() { view.Detach(); }
    void Click(int count)
    {
        corner.MouseDown(5, 5, false, false);
        corner.MouseUp(5, 5, false, false, count);
    }
};

TEST(RulerCorner, ClickPlacesTheCrosshairAndEntersOriginMode)
{
    SCorner c;
    c.Click(1);
    EXPECT_TRUE(c.corner.OriginMode());
    EXPECT_FALSE(c.corner.Armed());
    EXPECT_TRUE(c.view.CrosshairShown());
    EXPECT_TRUE(c.view.ZeroPointMode());
    c.corner.AdjustCursor(5, 5, false, false);
    EXPECT_EQ(c.corner.cursor, kCursorCross);

    // Another click while it shows leaves it where it is.
    int const x = c.view.CrosshairX(), y = c.view.CrosshairY();
    c.view.ScrollTo(100, 80);
    c.Click(1);
    EXPECT_TRUE(c.view.CrosshairShown());
    EXPECT_EQ(c.view.CrosshairX(), x);
    EXPECT_EQ(c.view.CrosshairY(), y);
    EXPECT_TRUE(c.corner.OriginMode());

    // The page view core ends the mode.
    c.view.EndOriginDrag();
    EXPECT_FALSE(c.corner.OriginMode());
    c.corner.AdjustCursor(5, 5, false, false);
    EXPECT_EQ(c.corner.cursor, kCursorCopyArrow);
}

TEST(RulerCorner, DoubleClickRemovesTheZeroPointEvenWhenNoneWasSet)
{
    for (bool set : {false, true}) {
        SCOPED_TRACE(set);
        SCorner c;
        if (set)
            c.Click(1);
        c.horizontal.SetOrigin(-50);
        c.vertical.SetOrigin(-30);
        c.Click(2);
        EXPECT_FALSE(c.corner.OriginMode());
        EXPECT_FALSE(c.view.ZeroPointMode());
        EXPECT_FALSE(c.view.CrosshairShown());
        // The rulers count from the page origin again.
        EXPECT_EQ(c.horizontal.HorizontalOrigin(), 0);
        EXPECT_EQ(c.vertical.VerticalOrigin(), 0);
    }
}

TEST(RulerCorner, ReleaseWithoutPressDoesNothing)
{
    SCorner c;
    c.corner.MouseUp(5, 5, false, false, 1);
    EXPECT_FALSE(c.corner.OriginMode());
    EXPECT_FALSE(c.view.CrosshairShown());
    // Nor a press while hidden or inactive.
    c.corner.visible = false;
    c.corner.MouseDown(5, 5, false, false);
    c.corner.visible = true;
    c.corner.MouseUp(5, 5, false, false, 1);
    c.corner.active = false;
    c.corner.MouseDown(5, 5, false, false);
    EXPECT_FALSE(c.corner.Armed());
    c.corner.active = true;
    c.corner.MouseUp(5, 5, false, false, 1);
    EXPECT_FALSE(c.view.CrosshairShown());
}

TEST(RulerCorner, ArrowWhileNoPageIsShown)
{
    qvtest::CRecordingCorner corner;
    corner.AdjustCursor(0, 0, false, false);
    EXPECT_EQ(corner.cursor, kCursorArrow);
    corner.MouseDown(1, 1, false, false);
    EXPECT_FALSE(corner.Armed());

    SCorner c;
    c.corner.AdjustCursor(0, 0, false, false);
    EXPECT_EQ(c.corner.cursor, kCursorCopyArrow);
    c.view.Detach();
    EXPECT_FALSE(c.corner.Attached());
    c.corner.AdjustCursor(0, 0, false, false);
    EXPECT_EQ(c.corner.cursor, kCursorArrow);
}

} // namespace
