// The traffic light: its drawing (size, place, colours) and its blinking on
// the fake clock, which stands still while the lamp cannot be seen.
#include "controls/TrafficLights.h"
#include "foundation/Memory.h"
#include "platform/ui/View.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QColor>

namespace {

struct Lamp {
    fw::View window;
    CTrafficLights* lamp;
    explicit Lamp(QSize size = QSize(30, 12))
    {
        window.resize(200, 100);
        lamp = new CTrafficLights(fw::MakePaneInfo(251), &window);
        lamp->setGeometry(20, 20, size.width(), size.height());
        EXPECT_TRUE(ui_test::ShowAndActivate(&window));
    }
    QColor Pixel(int x, int y) { return ui_test::Grab(lamp).pixelColor(x, y); }
    QColor Centre() { return Pixel(lamp->width() / 2, lamp->height() / 2); }
    QColor Background() { return window.palette().color(QPalette::Window); }
};

TEST(TrafficLights, ANewLampDrawsNothing)
{
    Lamp l;
    EXPECT_EQ(l.lamp->GetClassID(), fw::FourCharCode("TRAF"));
    EXPECT_TRUE(ui_test::IsBlank(ui_test::Grab(l.lamp)));
    EXPECT_EQ(l.Centre(), l.Background());
}

TEST(TrafficLights, TheLampIsACircleOfTwoThirdsOfTheSmallerSideWithABlackRim)
{
    // 30 x 12: centre (15, 6), radius 12 / 3 = 4: the square x 11 to 18, y 2 to 9.
    EXPECT_EQ(CTrafficLights::LampRect(QRect(0, 0, 30, 12)), QRect(11, 2, 8, 8));
    // 13 x 40: centre (6, 20), radius 13 / 3 = 4 (truncated).
    EXPECT_EQ(CTrafficLights::LampRect(QRect(0, 0, 13, 40)), QRect(2, 16, 8, 8));

    Lamp l;
    l.lamp->SetState(true, CTrafficLights::kGreen, false);
    QImage img = ui_test::Grab(l.lamp);
    QColor bg = l.Background(), black(Qt::black), green(0, 255, 0);
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 30; ++x) {
            if (!QRect(11, 2, 8, 8).contains(x, y)) {
                ASSERT_EQ(img.pixelColor(x, y), bg) << x << "," << y;
            }
        }
    }
    // The square's corners stay background: it is a circle.
    EXPECT_EQ(img.pixelColor(11, 2), bg);
    EXPECT_EQ(img.pixelColor(18, 9), bg);
    // One black pixel at each edge's middle, the colour right inside it.
    EXPECT_EQ(img.pixelColor(15, 2), black);
    EXPECT_EQ(img.pixelColor(15, 3), green);
    EXPECT_EQ(img.pixelColor(11, 6), black);
    EXPECT_EQ(img.pixelColor(12, 6), green);
    EXPECT_EQ(img.pixelColor(18, 6), black);
    EXPECT_EQ(img.pixelColor(17, 6), green);
    EXPECT_EQ(img.pixelColor(15, 9), black);
    EXPECT_EQ(img.pixelColor(15, 8), green);
}

TEST(TrafficLights, ColoursLitAndUnlit)
{
    struct Case {
        int colour;
        QColor lit;
    } const cases[] = {
        {CTrafficLights::kRed, QColor(255, 0, 0)},
        {CTrafficLights::kAmber, QColor(255, 160, 0)},
        {CTrafficLights::kGreen, QColor(0, 255, 0)},
        {5, QColor(0, 0, 0)},
        {-1, QColor(0, 0, 0)},
    };
    for (Case const& c : cases) {
        CFakeTicks ticks(1000);
        Lamp l;
        l.lamp->SetState(true, c.colour, true);
        EXPECT_EQ(l.Centre(), c.lit) << c.colour;
        ticks.Set(1061);
        fw::Periodical::DevoteTimeToRepeaters();
        EXPECT_EQ(l.Centre(), QColor(Qt::white)) << c.colour;
    }
}

TEST(TrafficLights, RedBlinkingIsLitFor60TicksThenWhiteFor60)
{
    CFakeTicks ticks(1000);
    Lamp l;
    l.lamp->SetState(true, CTrafficLights::kRed, true);
    QColor red(255, 0, 0), white(Qt::white);
    // (tick, colour after a pass at that tick)
    struct Step {
        unsigned tick;
        QColor colour;
    } const steps[] = {
        {1000, red}, {1030, red}, {1060, red}, // due only once the time has passed
        {1061, white}, {1121, white}, {1122, red}, {1182, red}, {1183, white},
    };
    for (Step const& s : steps) {
        ticks.Set(s.tick);
        fw::Periodical::DevoteTimeToRepeaters();
        EXPECT_EQ(l.Centre(), s.colour) << s.tick;
    }
    // Steady: no more toggles.
    l.lamp->SetState(true, CTrafficLights::kGreen, false);
    ticks.Set(5000);
    fw::Periodical::DevoteTimeToRepeaters();
    EXPECT_TRUE(l.lamp->IsLit());
    EXPECT_FALSE(l.lamp->IsRepeating());
}

TEST(TrafficLights, NothingTogglesWhileTheLampCannotBeSeen)
{
    CFakeTicks ticks(1000);
    Lamp l;
    l.lamp->SetState(true, CTrafficLights::kRed, true);

    // Hidden: the phase stands still; the first pass after showing toggles at once.
    l.lamp->Hide();
    ticks.Set(1300);
    fw::Periodical::DevoteTimeToRepeaters();
    EXPECT_TRUE(l.lamp->IsLit());
    l.lamp->Show();
    fw::Periodical::DevoteTimeToRepeaters();
    EXPECT_FALSE(l.lamp->IsLit());

    // Covered within its window by an opaque pane.
    auto* cover = new QWidget(&l.window);
    cover->setAutoFillBackground(true);
    cover->setGeometry(0, 0, 200, 100);
    cover->show();
    ticks.Set(1400);
    fw::Periodical::DevoteTimeToRepeaters();
    EXPECT_FALSE(l.lamp->IsLit());
    delete cover;

    // Its window behind another one.
    fw::View front;
    ASSERT_TRUE(ui_test::ShowAndActivate(&front));
    fw::Periodical::DevoteTimeToRepeaters();
    EXPECT_FALSE(l.lamp->IsLit());
    ASSERT_TRUE(ui_test::ShowAndActivate(&l.window));
    fw::Periodical::DevoteTimeToRepeaters();
    EXPECT_TRUE(l.lamp->IsLit());
}

TEST(TrafficLights, AnOffLampKeepsBlinkingUnseenAndTheClockWrapsSafely)
{
    CFakeTicks ticks(1000);
    Lamp l;
    // Shown false with blink: the task runs though nothing is drawn.
    l.lamp->SetState(false, CTrafficLights::kRed, true);
    ticks.Set(1061);
    fw::Periodical::DevoteTimeToRepeaters();
    EXPECT_FALSE(l.lamp->IsLit());
    EXPECT_TRUE(ui_test::IsBlank(ui_test::Grab(l.lamp)));

    // Started just before the tick count wraps: due 60 ticks later, not at once.
    ticks.Set(0xFFFFFFF0u);
    l.lamp->SetState(true, CTrafficLights::kRed, true);
    ticks.Set(0xFFFFFFFFu);
    fw::Periodical::DevoteTimeToRepeaters();
    EXPECT_TRUE(l.lamp->IsLit());
    ticks.Set(0x2Cu); // 0xFFFFFFF0 + 60
    fw::Periodical::DevoteTimeToRepeaters();
    EXPECT_TRUE(l.lamp->IsLit());
    ticks.Set(0x2Du);
    fw::Periodical::DevoteTimeToRepeaters();
    EXPECT_FALSE(l.lamp->IsLit());
}

} // namespace
