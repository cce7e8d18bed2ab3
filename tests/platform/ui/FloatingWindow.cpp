// Floating windows: the close box only asks the window, program moves are not
// reported while the operator's are, and the caption counts a double click
// and a Control-drag start once each. The same program runs offscreen and
// under a virtual X display.
#include "platform/ui/FloatingWindow.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QTest>

#include <string>
#include <vector>

namespace {

class Recorder : public fw::FloatingWindow {
public:
    Recorder()
    {
        SetTitle("Navigator");
        SetBoundsByProgram(QRect(100, 120, 220, 160));
    }
    std::vector<std::string> log;
    std::vector<QRect> bounds;
    void AttemptClose() override { log.push_back("close"); }
    void CaptionDoubleClicked(fw::MouseDown const& md) override
    {
        log.push_back("double " + std::to_string(md.clickCount));
    }
    void CaptionDragStarted(fw::MouseDown const&) override { log.push_back("drag"); }
    void BoundsChangedByOperator(QRect const& b) override { bounds.push_back(b); }
};

TEST(FloatingWindow, IsAFramelessToolWindowWithACaption)
{
    Recorder w;
    EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(w.windowType(), Qt::Tool);
    EXPECT_EQ(w.Caption()->geometry(), QRect(0, 0, 220, fw::CaptionBar::kHeight));
    EXPECT_EQ(w.Title(), QStringLiteral("Navigator"));
}

TEST(FloatingWindow, CloseBoxOnlyAsksTheWindow)
{
    Recorder w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QPoint box = w.Caption()->CloseBoxRect().center();
    ui_test::Click(w.Caption(), box);
    EXPECT_EQ(w.log, (std::vector<std::string>{"close"}));
    EXPECT_TRUE(w.isVisible());
    // Pressed on the box but released elsewhere: nothing.
    ui_test::Press(w.Caption(), box);
    ui_test::MoveHeld(w.Caption(), box + QPoint(40, 0));
    ui_test::Release(w.Caption(), box + QPoint(40, 0));
    EXPECT_EQ(w.log.size(), 1u);
}

TEST(FloatingWindow, ProgramMovesAreSilentAndOperatorMovesAreReported)
{
    Recorder w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QTest::qWait(50);
    w.bounds.clear();
    w.SetBoundsByProgram(QRect(300, 200, 260, 180));
    QTest::qWait(100);
    EXPECT_TRUE(w.bounds.empty());
    EXPECT_EQ(w.geometry(), QRect(300, 200, 260, 180));

    // The operator drags the caption; the pointer stays where it holds the
    // caption, so the release comes at the same point of the moved caption.
    ui_test::Press(w.Caption(), QPoint(80, 8));
    ui_test::MoveHeld(w.Caption(), QPoint(110, 28));
    ui_test::Release(w.Caption(), QPoint(80, 8));
    QTest::qWait(100);
    ASSERT_FALSE(w.bounds.empty());
    EXPECT_EQ(w.bounds.back().topLeft(), QPoint(330, 220));
    EXPECT_EQ(w.bounds.back().size(), QSize(260, 180));
}

TEST(FloatingWindow, CaptionDoubleClickAndControlDragAreRecordedOnceEach)
{
    Recorder w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ui_test::DoubleClick(w.Caption(), QPoint(120, 8));
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    int d = QApplication::startDragDistance();
    ui_test::Press(w.Caption(), QPoint(60, 8), Qt::ControlModifier);
    ui_test::MoveHeld(w.Caption(), QPoint(60 + d / 2, 8));
    ui_test::MoveHeld(w.Caption(), QPoint(60 + d + 2, 8));
    ui_test::MoveHeld(w.Caption(), QPoint(60 + d + 20, 8));
    ui_test::Release(w.Caption(), QPoint(60 + d + 20, 8));
    EXPECT_EQ(w.log, (std::vector<std::string>{"double 2", "drag"}));
}

TEST(FloatingWindow, ZoomIsTheMaximisedStateAndScreensAreKnown)
{
    fw::Window main;
    main.resize(300, 200);
    main.show();
    fw::SetZoomed(&main, true);
    EXPECT_TRUE(fw::IsZoomed(&main));
    fw::SetZoomed(&main, false);
    EXPECT_FALSE(fw::IsZoomed(&main));
    std::vector<QRect> screens = fw::Screens();
    ASSERT_FALSE(screens.empty());
    EXPECT_FALSE(screens.front().isEmpty());
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        EXPECT_EQ(screens.front().size(), QSize(1600, 1200)); // the virtual display's screen
}

} // namespace
