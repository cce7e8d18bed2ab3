// Panes, views and the class registry: finding panes by ID, states, frames
// with edge bindings, image sizes, and the mouse operations from Qt's events.
#include "platform/ui/Pane.h"
#include "platform/ui/Registry.h"
#include "platform/ui/View.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

fw::PaneInfo Id(fw::PaneIDT id)
{
    return fw::MakePaneInfo(id);
}

// A pane that records the framework operations it receives.
class ProbePane : public fw::PaneWidget<QWidget> {
public:
    explicit ProbePane(fw::PaneInfo const& info = {}, QWidget* parent = nullptr)
        : fw::PaneWidget<QWidget>(info, parent)
    {
    }
    std::vector<std::string> log;
    std::vector<int> clickCounts;
    std::vector<fw::MouseTrack> tracked;
    bool track = false;

    void MouseEnter(QPoint port, uint16_t) override { log.push_back("enter " + Str(port)); }
    void MouseWithin(QPoint port, uint16_t) override { log.push_back("within " + Str(port)); }
    void MouseLeave() override { log.push_back("leave"); }
    void ClickSelf(fw::MouseDown const& md) override
    {
        clickCounts.push_back(md.clickCount);
        log.push_back("click " + Str(md.local) + " port " + Str(md.port));
        if (track)
            TrackMouse([this](fw::MouseTrack const& t) { tracked.push_back(t); });
    }
    static std::string Str(QPoint p) { return std::to_string(p.x()) + "," + std::to_string(p.y()); }
};

TEST(Panes, FindPaneByIDSearchesDepthFirstInSubPaneOrderFromTheRoot)
{
    fw::View root(Id(1));
    auto* a = new fw::View(Id(2), &root);
    auto* deep = new ProbePane(Id(5), a);
    auto* later = new ProbePane(Id(5), &root); // same ID, shallower but later
    new QLabel(&root);                          // a plain widget is skipped
    auto* plainHolder = new QWidget(&root);
    auto* insidePlain = new ProbePane(Id(6), plainHolder);

    EXPECT_EQ(fw::FindPaneByID(&root, 1), &root);
    EXPECT_EQ(fw::FindPaneByID(&root, 5), deep);
    EXPECT_NE(fw::FindPaneByID(&root, 5), later);
    EXPECT_EQ(fw::FindPaneByID(&root, 6), insidePlain);
    EXPECT_EQ(fw::FindPaneByID(&root, 99), nullptr);
    EXPECT_EQ(fw::FindPaneByID<fw::View>(&root, 5), nullptr); // found, but of another class
    EXPECT_EQ(fw::FindPaneByID<fw::View>(&root, 2), a);
}

TEST(Panes, PaneInformationIsKeptWithTheClassIDOfTheClassBuilt)
{
    fw::PaneInfo info = fw::MakePaneInfo(12, 0, -7, {true, false, true, false});
    fw::PaneInfo withClass = fw::WithClassID(info, fw::FourCharCode("TEST"));
    EXPECT_EQ(withClass.classID, 0x54455354u);
    EXPECT_EQ(fw::FourCharText(withClass.classID), "TEST");
    // A class ID the caller gave stays.
    EXPECT_EQ(fw::WithClassID(withClass, fw::FourCharCode("ABCD")).classID, fw::FourCharCode("TEST"));

    ProbePane p(withClass);
    EXPECT_EQ(p.GetPaneID(), 12);
    EXPECT_EQ(p.GetClassID(), fw::FourCharCode("TEST"));
    EXPECT_EQ(p.GetUserCon(), -7);
    EXPECT_EQ(p.GetFrameBinding(), (fw::FrameBinding{true, false, true, false}));
}

TEST(Panes, TheRegistryBuildsPanesByClassID)
{
    fw::ForgetPaneClasses();
    fw::RegisterPaneClass<ProbePane>(fw::FourCharCode("PROB"));
    fw::View parent;
    QWidget* made = fw::CreatePane(fw::MakePaneInfo(3, fw::FourCharCode("PROB")), &parent);
    auto* probe = dynamic_cast<ProbePane*>(made);
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->GetPaneID(), 3);
    EXPECT_EQ(probe->parentWidget(), &parent);
    EXPECT_EQ(fw::CreatePane(fw::MakePaneInfo(4, fw::FourCharCode("NONE")), &parent), nullptr);

    // Registering again replaces the factory.
    fw::RegisterPaneClass<fw::View>(fw::FourCharCode("PROB"));
    EXPECT_NE(dynamic_cast<fw::View*>(fw::CreatePane(fw::MakePaneInfo(0, fw::FourCharCode("PROB")), &parent)), nullptr);
    fw::ForgetPaneClasses();
    EXPECT_FALSE(fw::IsPaneClassRegistered(fw::FourCharCode("PROB")));
}

TEST(Panes, VisibleEnabledActiveAndLive)
{
    fw::View window;
    auto* p = new ProbePane({}, &window);
    EXPECT_FALSE(p->IsVisible()); // the window is not shown
    ASSERT_TRUE(ui_test::ShowAndActivate(&window));
    EXPECT_TRUE(p->IsVisible());
    EXPECT_TRUE(p->IsActive());
    EXPECT_TRUE(p->IsLive());

    window.setEnabled(false); // a disabled superview disables the pane
    EXPECT_FALSE(p->IsEnabled());
    EXPECT_FALSE(p->IsLive());
    window.setEnabled(true);

    fw::View other;
    ASSERT_TRUE(ui_test::ShowAndActivate(&other));
    EXPECT_FALSE(p->IsActive()); // its window is behind
    EXPECT_FALSE(p->IsLive());

    p->Hide();
    EXPECT_FALSE(p->IsVisible());
}

TEST(Panes, BoundEdgesFollowTheSuperviewsFrame)
{
    // Each case: bindings (left, top, right, bottom) and the sub-pane's frame
    // after the view grows by 30 wide and 20 high from 200 x 100, starting at
    // (10, 10, 50 x 40).
    struct Case {
        fw::FrameBinding b;
        QRect after;
    } const cases[] = {
        {{false, false, false, false}, QRect(10, 10, 50, 40)},
        {{true, true, false, false}, QRect(10, 10, 50, 40)},
        {{false, false, true, false}, QRect(40, 10, 50, 40)},
        {{true, false, true, false}, QRect(10, 10, 80, 40)},
        {{false, false, false, true}, QRect(10, 30, 50, 40)},
        {{false, true, false, true}, QRect(10, 10, 50, 60)},
        {{true, true, true, true}, QRect(10, 10, 80, 60)},
    };
    for (Case const& c : cases) {
        fw::View view;
        view.resize(200, 100);
        auto* sub = new fw::View(fw::MakePaneInfo(0, 0, 0, c.b), &view);
        sub->setGeometry(10, 10, 50, 40);
        auto* inner = new fw::View(fw::MakePaneInfo(0, 0, 0, {true, true, true, true}), sub);
        inner->setGeometry(0, 0, 50, 40);
        view.ResizeFrameBy(30, 20, false);
        EXPECT_EQ(view.size(), QSize(230, 120));
        EXPECT_EQ(sub->geometry(), c.after);
        // A view that grew passes its own growth on to what it holds.
        EXPECT_EQ(inner->size(), c.after.size());
    }
}

TEST(Panes, AViewsImageSizeIsApartFromItsFrame)
{
    fw::View view;
    view.resize(100, 50);
    view.ResizeImageTo(300, 400, false);
    view.ResizeFrameBy(10, 10, false);
    EXPECT_EQ(view.GetImageSize(), QSize(300, 400));
    view.ResizeImageBy(-350, 5, false);
    EXPECT_EQ(view.GetImageSize(), QSize(0, 405)); // never negative
    EXPECT_EQ(view.size(), QSize(110, 60));
}

// A probe pane at a frame in a shown, active 200 x 200 window.
struct ProbeWindow {
    fw::View window;
    ProbePane* p;
    explicit ProbeWindow(QRect frame)
    {
        window.resize(200, 200);
        p = new ProbePane({}, &window);
        p->setGeometry(frame);
        EXPECT_TRUE(ui_test::ShowAndActivate(&window));
    }
};

TEST(Panes, MouseEnterWithinAndLeaveComeFromQtsEvents)
{
    ProbeWindow w(QRect(50, 60, 40, 40));
    ProbePane* p = w.p;

    ui_test::Hover(p, QPoint(5, 5));
    ui_test::Hover(p, QPoint(6, 8));
    ui_test::Hover(&w.window, QPoint(150, 150));
    // Points are in the window's coordinates.
    std::vector<std::string> expected{"enter 55,65", "within 55,65", "within 56,68", "leave"};
    EXPECT_EQ(p->log, expected);
}

TEST(Panes, ClickCountsAndTrackingAfterThePress)
{
    ProbeWindow w(QRect(20, 30, 100, 100));
    ProbePane* p = w.p;

    ui_test::Click(p, QPoint(10, 10));
    ui_test::DoubleClick(p, QPoint(10, 10));
    ASSERT_EQ(p->clickCounts.size(), 2u);
    EXPECT_EQ(p->clickCounts[0], 1);
    EXPECT_EQ(p->clickCounts[1], 2);
    EXPECT_EQ(p->log[0], "click 10,10 port 30,40");
    EXPECT_EQ(p->GetClickCount(), 2);

    // A pane that tracks gets every move of the press and its release, also
    // outside its frame; no MouseWithin meanwhile.
    p->log.clear();
    p->track = true;
    ui_test::Press(p, QPoint(50, 50));
    ui_test::MoveHeld(p, QPoint(60, 70));
    ui_test::MoveHeld(p, QPoint(150, -20));
    ui_test::Release(p, QPoint(150, -20));
    ASSERT_EQ(p->tracked.size(), 3u);
    EXPECT_EQ(p->tracked[0].local, QPoint(60, 70));
    EXPECT_EQ(p->tracked[1].port, QPoint(170, 10));
    EXPECT_FALSE(p->tracked[1].buttonUp);
    EXPECT_TRUE(p->tracked[2].buttonUp);
    EXPECT_EQ(p->log.size(), 1u); // the click only
    EXPECT_FALSE(p->IsTracking());
}

TEST(Panes, ADoubleClickOnAButtonPaneIsOneClickOfItsOwnThenAnother)
{
    // Qt turns a widget's double-click into a second press: that press must
    // reach the button once, not come back through the framework for ever.
    QWidget window;
    window.setGeometry(20, 30, 100, 100);
    auto* button = new fw::PaneWidget<QPushButton>(Id(7), QStringLiteral("Rotate"), &window);
    button->setGeometry(10, 10, 60, 24);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    window.show();
    ui_test::Click(button, QPoint(30, 12));
    ui_test::DoubleClick(button, QPoint(30, 12));
    ui_test::Release(button, QPoint(30, 12));
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(button->GetClickCount(), 2);
}

} // namespace
