// Separators: dragging the boundary between two stacked views within their
// image limits, the window's minimum height, and the cursors.
#include "controls/Separators.h"
#include "platform/ui/View.h"
#include "uisupport/UiFakes.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Upper view 0..100 (image 60), separator at 100 (4 high), lower view 104..304
// (image 150), in a window whose minimum height is 320.
struct Stack {
    fw::View window;
    fw::View* upper;
    CSeparatorMove* sep;
    fw::View* lower;
    Stack()
    {
        window.resize(300, 400);
        window.setMinimumHeight(320);
        upper = new fw::View(fw::MakePaneInfo(1), &window);
        upper->setGeometry(0, 0, 300, 100);
        upper->ResizeImageTo(300, 60, false);
        sep = new CSeparatorMove(fw::MakePaneInfo(2), &window);
        sep->setGeometry(0, 100, 300, 4);
        lower = new fw::View(fw::MakePaneInfo(3), &window);
        lower->setGeometry(0, 104, 300, 200);
        lower->ResizeImageTo(300, 150, false);
        EXPECT_TRUE(ui_test::ShowAndActivate(&window));
    }

    // The pointer's path in window coordinates (x 150): pressed on the
    // separator at its middle, moved through the given heights, released.
    void Drag(std::vector<int> const& path)
    {
        QPoint start(150, sep->y() + 2);
        ui_test::Press(sep, sep->mapFrom(&window, start));
        QPoint at = start;
        for (int v : path) {
            at = QPoint(150, v);
            ui_test::MoveHeld(sep, sep->mapFrom(&window, at));
        }
        ui_test::Release(sep, sep->mapFrom(&window, at));
    }
    // Upper height, separator top, lower top, lower height.
    std::vector<int> Layout() const { return {upper->height(), sep->y(), lower->y(), lower->height()}; }
};

TEST(Separators, DraggingMovesTheBoundaryWithinTheImageLimits)
{
    struct Case {
        char const* what;
        std::vector<int> path; // pointer heights after the press at 102
        std::vector<int> layout;
    } const cases[] = {
        {"30 down", {112, 122, 132}, {130, 130, 134, 170}},
        {"60 down stops at 50", {162}, {150, 150, 154, 150}},
        {"50 up stops at 40", {52}, {60, 60, 64, 240}},
        {"down and back", {132, 102}, {100, 100, 104, 200}},
    };
    for (Case const& c : cases) {
        Stack s;
        s.Drag(c.path);
        EXPECT_EQ(s.Layout(), c.layout) << c.what;
        // The views keep their width and place across.
        EXPECT_EQ(s.upper->x(), 0);
        EXPECT_EQ(s.lower->width(), 300) << c.what;
    }
}

TEST(Separators, TheWindowsMinimumHeightFollowsTheDistanceMoved)
{
    Stack s;
    s.Drag({127});
    EXPECT_EQ(s.Layout(), (std::vector<int>{125, 125, 129, 175}));
    EXPECT_EQ(s.window.minimumHeight(), 345);
    s.Drag({102}); // pressed at 127, back up by 25
    EXPECT_EQ(s.window.minimumHeight(), 320);
    s.Drag({57}); // 45 up stops at 40 up; the minimum goes down by 40
    EXPECT_EQ(s.upper->height(), 60);
    EXPECT_EQ(s.window.minimumHeight(), 280);
}

TEST(Separators, TheMinimumHeightNeverGoesBelowZero)
{
    Stack s;
    s.window.setMinimumHeight(10);
    s.Drag({72}); // 30 up
    EXPECT_EQ(s.upper->height(), 70);
    EXPECT_EQ(s.window.minimumHeight(), 0);
}

TEST(Separators, OfTwoViewsTouchingTheSeparatorTheLaterIsResized)
{
    Stack s;
    auto* later = new fw::View(fw::MakePaneInfo(4), &s.window);
    later->setGeometry(0, 40, 300, 60); // also ends at 100
    later->show();
    EXPECT_EQ(s.sep->FindUpperView(), later);
    s.Drag({112});
    EXPECT_EQ(later->height(), 70);
    EXPECT_EQ(s.upper->height(), 100);
    EXPECT_EQ(s.lower->height(), 190);
}

TEST(Separators, AnUpperViewBelowItsImageIsBroughtToItByTheFirstStep)
{
    Stack s;
    s.upper->setGeometry(0, 50, 300, 50); // 50 high, image 60
    s.Drag({101}); // one pixel up: the view grows by 10 instead
    EXPECT_EQ(s.upper->height(), 60);
    EXPECT_EQ(s.sep->y(), 110);
    EXPECT_EQ(s.lower->height(), 190);
}

TEST(Separators, WithoutAViewOnBothSidesAClickDoesNothing)
{
    Stack s;
    s.lower->move(0, 110); // no longer touching
    EXPECT_EQ(s.sep->FindLowerView(), nullptr);
    s.Drag({140});
    EXPECT_EQ(s.sep->y(), 100);
    EXPECT_EQ(s.upper->height(), 100);
    EXPECT_EQ(s.window.minimumHeight(), 320);
}

TEST(Separators, EachShowsItsCursorAndNeedsIt)
{
    {
        ui_test::RecordingCursors cursors;
        fw::View window;
        window.resize(200, 100);
        auto* move = new CSeparatorMove(fw::MakePaneInfo(1), &window);
        move->setGeometry(0, 20, 200, 4);
        auto* drag = new CSeparatorDrag(fw::MakePaneInfo(2), &window);
        drag->setGeometry(0, 60, 200, 4);
        EXPECT_EQ(drag->GetClassID(), fw::FourCharCode("SEPD"));
        ASSERT_TRUE(ui_test::ShowAndActivate(&window));
        ui_test::Hover(move, QPoint(50, 2));
        ui_test::Hover(drag, QPoint(50, 2));
        ASSERT_GE(cursors.Shown().size(), 2u);
        EXPECT_EQ(cursors.Shown().front().over, move);
        EXPECT_EQ(cursors.Shown().front().cursor, (fw::CursorSpec{fw::CursorSpec::Kind::Color, 134}));
        EXPECT_EQ(cursors.Shown().back().over, drag);
        EXPECT_EQ(cursors.Shown().back().cursor, (fw::CursorSpec{fw::CursorSpec::Kind::Color, 141}));
    }
    ui_test::RecordingCursors missing;
    missing.SetMissing(134);
    missing.SetMissing(141);
    EXPECT_THROW(CSeparatorMove{}, fw::Error);
    EXPECT_THROW(CSeparatorDrag{}, fw::Error);
}

} // namespace
