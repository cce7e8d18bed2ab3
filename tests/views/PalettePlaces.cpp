// Where the palettes stand as the program gives them their places, beside a
// main window with a menu bar: a navigator shown before the main window (a
// later start with it left open) goes beside the main window once that
// shows, not at the screen's corner over the bar; a drag right after a show
// that left a palette where it stood is the operator's place from then on;
// every palette opened alone on a small screen is whole on it, clear of the
// bar; the palettes left open at the last quit come back apart, each in its
// place from the moment it is mapped, once the main window is on screen, and
// stay apart when a tool chosen grows the tools palette.
//
// The last suites need a screen of 1024 x 768 or 1280 x 800, and of 1600 x
// 1200 or 1280 x 800: CTest runs them on those offscreen (and on a virtual X
// display); on another screen each skips.
#include "DockFixture.h"
#include "views/PaletteFixture.h"

#include "dialogs/SelectionTestClasses.h"
#include "platform/ui/DialogBox.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Registry.h"
#include "uisupport/UiTestSupport.h"
#include "views/DockViews.h"
#include "views/FloatingWindows.h"
#include "views/SatelliteViews.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <map>
#include <memory>
#include <string>
#include <tuple>

namespace {

constexpr int kGap = 8;      // between the main window and a palette beside it
constexpr int kStep = 24;    // one step down per window kind
constexpr int kMainW = 1180; // the main window's layout, below its bar
constexpr int kMainH = 692;

std::string Text(QRect r)
{
    return std::to_string(r.width()) + "x" + std::to_string(r.height()) + " at " + std::to_string(r.x()) + "," +
           std::to_string(r.y());
}

QRect Screen()
{
    QScreen* s = QGuiApplication::primaryScreen();
    return s != nullptr ? s->availableGeometry() : QRect();
}

// A main window as the palettes see it: a top-level window with a menu bar
// along its top, the program's home window.
class StandInMain {
public:
    StandInMain()
    {
        bar = new QMenuBar(&window);
        bar->addMenu(QStringLiteral("File"));
        bar->addMenu(QStringLiteral("Window"));
        window.setWindowTitle(QStringLiteral("Quarryview"));
        fw::SetHomeWindow(&window);
    }
    ~StandInMain() { fw::SetHomeWindow(nullptr); }
    StandInMain(StandInMain const&) = delete;
    StandInMain& operator=(StandInMain const&) = delete;

    // Its frame: the content below the bar at `content`'s size.
    void SetPlace(QPoint at, QSize content)
    {
        int const barHeight = bar->sizeHint().height();
        bar->setGeometry(0, 0, content.width(), barHeight);
        window.setGeometry(QRect(at, content + QSize(0, barHeight)));
    }
    // Shown, and on screen once the window system reports it exposed (the
    // palettes held for it show then).
    void Show()
    {
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        QApplication::processEvents();
    }
    bool OnScreen() const { return window.windowHandle() != nullptr && window.windowHandle()->isExposed(); }
    int BarBottom() const { return bar->mapToGlobal(QPoint(0, bar->height())).y(); }
    // The bar across the window, global.
    QRect Bar() const { return QRect(window.frameGeometry().topLeft(), QPoint(window.frameGeometry().right(), BarBottom() - 1)); }

    QWidget window;
    QMenuBar* bar = nullptr;
};

class PalettePlaces : public testing::Test {
protected:
    void SetUp() override
    {
        ui_test::ResetFramework();
        selection_test::RegisterEntryClasses();
        qvtest::RegisterToolsWindowClasses();
        fw::RegisterPaneClass(CToolsView::class_ID,
                              [](fw::PaneInfo const& i, QWidget* p) -> QWidget* { return new CToolsView(i, p); });
        RegisterSatelliteViewClasses();
        RegisterDockClasses();
        RegisterFloatingWindowClasses();
        qvtest::RegisterPaletteContentClasses();
    }

    // A palette as the program makes it, from its layout.
    std::unique_ptr<fw::FloatingWindow> Make(int layout)
    {
        std::unique_ptr<fw::Window> built(fw::MakeWindow(layout, &app));
        EXPECT_NE(built, nullptr) << layout << ": " << fw::LastLayoutError();
        auto* palette = dynamic_cast<fw::FloatingWindow*>(built.get());
        EXPECT_NE(palette, nullptr) << layout;
        if (palette == nullptr)
            return nullptr;
        built.release();
        return std::unique_ptr<fw::FloatingWindow>(palette);
    }

    qvtest::AppCommander app;
    qvtest::LayoutStoreScope store;
};

// A later start with the navigator left open: the session shows it before
// the main window. It waits for the main window, and then stands where a
// palette first opens beside it, by the rule worked out by hand: right of
// the main window, one step (kind 1) below the bottom of its bar.
TEST_F(PalettePlaces, ANavigatorShownBeforeTheMainWindowGoesBesideItOnceItShows)
{
    StandInMain main;
    QRect const screen = Screen();
    // Room on its right for the navigator (200 wide).
    main.SetPlace(screen.topLeft() + QPoint(20, 10), QSize(screen.width() / 2, screen.height() / 2));
    std::unique_ptr<fw::FloatingWindow> nav = Make(kNavigatorWindowLayout);
    ASSERT_NE(nav, nullptr);
    nav->SetTitle(QStringLiteral("Navigator"));
    HoldPalettesUntilMainWindowShows(); // the session begins
    nav->show();
    QApplication::processEvents();
    ASSERT_FALSE(main.window.isVisible());
    EXPECT_FALSE(nav->isVisible()) << "shown before the main window, at " << Text(nav->frameGeometry());

    main.Show();
    QRect const frame = nav->frameGeometry();
    QRect const mainFrame = main.window.frameGeometry();
    QPoint const expected(mainFrame.right() + kGap, main.BarBottom() + kStep);
    EXPECT_EQ(frame.topLeft(), expected) << "the navigator stands " << Text(frame) << ", the main window "
                                         << Text(mainFrame);
    EXPECT_FALSE(frame.intersects(main.Bar())) << Text(frame) << " over the bar " << Text(main.Bar());
    EXPECT_TRUE(screen.contains(frame)) << Text(frame);
    // The program's place, not the operator's: nothing was stored.
    EXPECT_EQ(store.Window(kNavigatorWindowKind).valid & kWindowPositionSet, 0);
}

// Window > Separations, hidden, shown again at the same place, dragged by
// its caption: the drag is the operator's. Hidden and shown again, it opens
// where the operator left it, and the window layout holds that place.
TEST_F(PalettePlaces, ADragRightAfterAShowAtTheSamePlaceIsKept)
{
    StandInMain main;
    QRect const screen = Screen();
    main.SetPlace(screen.topLeft() + QPoint(10, 10), QSize(screen.width() / 2, screen.height() / 2));
    main.Show();
    std::unique_ptr<fw::FloatingWindow> seps = Make(CFSepWindow::kLayoutID);
    ASSERT_NE(seps, nullptr);
    seps->show();
    QApplication::processEvents();
    QPoint const placed = seps->pos();
    seps->hide();
    seps->show();
    QApplication::processEvents();
    ASSERT_EQ(seps->pos(), placed) << "shown again at the same place";

    // The caption dragged 30 right and 20 down: it follows the pointer here.
    fw::CaptionBar* caption = seps->Caption();
    QPoint const grip(caption->width() - 30, caption->height() / 2);
    ui_test::Press(caption, grip);
    ui_test::MoveHeld(caption, grip + QPoint(30, 20));
    ui_test::Release(caption, grip);
    QApplication::processEvents();
    QPoint const dragged = placed + QPoint(30, 20);
    ASSERT_EQ(seps->pos(), dragged);

    SWindowPosition const stored = store.Window(8);
    EXPECT_EQ(stored.valid & kWindowPositionSet, kWindowPositionSet);
    EXPECT_EQ(QPoint(stored.left, stored.top), dragged);

    seps->hide();
    seps->show();
    QApplication::processEvents();
    EXPECT_EQ(seps->pos(), dragged) << "reopened at the program's place, not the operator's";
}

class PalettesOnASmallScreen : public PalettePlaces {
protected:
    void SetUp() override
    {
        QSize const s = Screen().size();
        if (s != QSize(1024, 768) && s != QSize(1280, 800))
            GTEST_SKIP() << "a screen of " << s.width() << " x " << s.height()
                         << ": the suite is meant for 1024 x 768 and 1280 x 800";
        PalettePlaces::SetUp();
    }
};

// Each palette of the Window menu (and the tools window) opened with no
// other open, beside the main window at the screen's top left at its
// layout's size (wider than a 1024 screen, taller than the room below its
// bar on a 768 one for the tallest palettes): whole on the screen, clear
// of the menu bar.
TEST_F(PalettesOnASmallScreen, EveryPaletteOpenedAloneIsWholeOnTheScreen)
{
    StandInMain main;
    QRect const screen = Screen();
    main.SetPlace(screen.topLeft(), QSize(kMainW, kMainH));
    main.Show();
    struct SPalette {
        char const* name;
        int layout;
    } const palettes[] = {
        {"Navigator", kNavigatorWindowLayout},   {"Measurement Tools", CFTolWindow::kLayoutID},
        {"Magnifier", CFMagWindow::kLayoutID},   {"Dot Gain", CFDotWindow::kLayoutID},
        {"Duplex", CFDupWindow::kLayoutID},      {"Selection", CFSelWindow::kLayoutID},
        {"Tone Curve", CFTonWindow::kLayoutID},  {"Separations", CFSepWindow::kLayoutID},
        {"Spectral Data", CSpectralWindow::kLayoutID}, {"Light Source", CLightSourceWindow::kLayoutID},
    };
    for (SPalette const& p : palettes) {
        SCOPED_TRACE(p.name);
        std::unique_ptr<fw::FloatingWindow> w = Make(p.layout);
        ASSERT_NE(w, nullptr);
        w->show();
        QApplication::processEvents();
        QRect const frame = w->frameGeometry();
        EXPECT_TRUE(screen.contains(frame)) << Text(frame) << " on a screen of " << Text(screen);
        EXPECT_FALSE(frame.intersects(main.Bar())) << Text(frame) << " over the bar " << Text(main.Bar());
        w->hide();
    }
}

// The frame each watched window has as it is mapped, its first time, and
// whether the main window was on screen then (exposed: mapped, not merely
// shown, which comes before the window system is asked to map it).
class FirstShows : public QObject {
public:
    struct SShow {
        QRect frame;
        bool mainShown = false;
    };
    FirstShows(StandInMain const& main, std::vector<QWidget*> const& windows) : m_Main(main)
    {
        for (QWidget* w : windows)
            w->installEventFilter(this);
    }
    std::map<QObject*, SShow> shows;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // (Sent once the window system has been asked to map the window.)
        if (e->type() == QEvent::ShowToParent && !shows.count(watched))
            shows[watched] = {static_cast<QWidget*>(watched)->frameGeometry(), m_Main.OnScreen()};
        return false;
    }

private:
    StandInMain const& m_Main;
};

class PalettesAtALaterStart : public PalettePlaces {
protected:
    void SetUp() override
    {
        QSize const s = Screen().size();
        if (s != QSize(1600, 1200) && s != QSize(1280, 800))
            GTEST_SKIP() << "a screen of " << s.width() << " x " << s.height()
                         << ": the suite is meant for 1600 x 1200 and 1280 x 800";
        PalettePlaces::SetUp();
    }
};

// Measurement Tools and the navigator left open at the last quit, the main
// window at its layout's size at the screen's top left. The next start, as
// the program runs it: its session shows the navigator before the main
// window, then tells which palettes are left open; the tools palette comes
// with the first page on view, once the main window is up. Each palette is judged by the frame it was mapped with: whole on
// the screen, clear of the menu bar, where it then stays, and clear of the
// other. Rows: nothing of the operator's kept; the tools palette kept where
// the operator left it, which is where the navigator would go alone (it
// stays there, and the navigator goes elsewhere).
TEST_F(PalettesAtALaterStart, TheToolsPaletteAndTheNavigatorLeftOpenArePlacedApartBeforeTheyShow)
{
    QRect const screen = Screen();
    for (bool const toolsKept : {false, true}) {
        SCOPED_TRACE(toolsKept ? "the tools palette where the operator left it" : "nothing of the operator's");
        qvtest::LayoutStoreScope layout;
        StandInMain main;
        main.SetPlace(screen.topLeft(), QSize(kMainW, kMainH));
        std::unique_ptr<fw::FloatingWindow> nav = Make(kNavigatorWindowLayout);
        std::unique_ptr<fw::FloatingWindow> tools = Make(CFTolWindow::kLayoutID);
        ASSERT_NE(nav, nullptr);
        ASSERT_NE(tools, nullptr);
        nav->SetTitle(QStringLiteral("Navigator"));
        tools->SetTitle(QStringLiteral("Measurement Tools"));
        QPoint kept;
        if (toolsKept) {
            // Where the navigator goes when it opens alone (the rule's
            // own answer, checked by hand in PaletteFirstPlace), restored
            // as the start restores a kept place.
            QRect const mainFrame = main.window.frameGeometry();
            int const barBottom = mainFrame.top() + main.bar->sizeHint().height();
            kept = CFloatingPalette::FirstPlace(nav->frameGeometry().size(), mainFrame, barBottom, screen,
                                                kNavigatorWindowKind);
            SWindowPosition pos;
            ASSERT_TRUE(layout.Layout().GetWindowPosition(2, &pos));
            pos.valid |= kWindowPositionSet;
            pos.left = kept.x();
            pos.top = kept.y();
            ASSERT_TRUE(layout.Layout().UpdateWindowPosition(2, &pos));
            tools->move(kept);
        }
        FirstShows first(main, {nav.get(), tools.get()});
        HoldPalettesUntilMainWindowShows(); // the session begins
        nav->show();
        QApplication::processEvents();
        ExpectPalettesAtStart({{nav.get(), kNavigatorWindowKind}, {tools.get(), 2}}); // the session has ended
        main.Show();
        tools->show(); // the first page on view
        QApplication::processEvents();
        ASSERT_TRUE(nav->isVisible() && tools->isVisible());
        ASSERT_EQ(first.shows.size(), 2u);
        FirstShows::SShow const n = first.shows.at(nav.get()), t = first.shows.at(tools.get());
        for (auto const& [name, shown, now] : {std::tuple{"the navigator", n, nav->frameGeometry()},
                                               std::tuple{"the tools palette", t, tools->frameGeometry()}}) {
            SCOPED_TRACE(name);
            EXPECT_TRUE(shown.mainShown) << "mapped before the main window, at " << Text(shown.frame);
            EXPECT_TRUE(screen.contains(shown.frame)) << Text(shown.frame) << " on a screen of " << Text(screen);
            EXPECT_FALSE(shown.frame.intersects(main.Bar())) << Text(shown.frame) << " over the bar " << Text(main.Bar());
            EXPECT_EQ(now, shown.frame) << "mapped at " << Text(shown.frame) << ", moved to " << Text(now);
        }
        // Apart as each was mapped, and where they stand now.
        EXPECT_FALSE(n.frame.intersects(t.frame))
            << "mapped: the navigator at " << Text(n.frame) << ", the tools palette at " << Text(t.frame);
        EXPECT_FALSE(nav->frameGeometry().intersects(tools->frameGeometry()))
            << "now: the navigator at " << Text(nav->frameGeometry()) << ", the tools palette at "
            << Text(tools->frameGeometry());
        if (toolsKept) {
            EXPECT_EQ(t.frame.topLeft(), kept) << "the operator's place of the tools palette";
        }
        // The program's places, not the operator's: nothing more was stored.
        EXPECT_EQ(layout.Window(kNavigatorWindowKind).valid & kWindowPositionSet, 0);
        EXPECT_EQ(layout.Window(2).valid & kWindowPositionSet, toolsKept ? kWindowPositionSet : 0);
    }
}

// Measurement Tools left open at the last quit with Dot Gain, Selection or
// both, the main window at its layout's size at the screen's top left (at
// 1280 x 800 the palettes go inside it, below its tool strip). The next
// start: the session shows the others before the main window, the tools
// palette comes with the first page on view at its tool row alone, and the
// operator then chooses a measuring tool: the tools palette grows down in
// place by its read-out. Each is mapped once the main window is on screen,
// and none covers another, as mapped nor with the tool chosen.
TEST_F(PalettesAtALaterStart, AToolChosenGrowsTheToolsPaletteOverNoneLeftOpenWithIt)
{
    QRect const screen = Screen();
    struct SPalette {
        char const* name;
        int layout;
        int kind;
    };
    SPalette const dotGain{"Dot Gain", CFDotWindow::kLayoutID, 4}, selection{"Selection", CFSelWindow::kLayoutID, 6};
    for (std::vector<SPalette> const& leftOpen :
         {std::vector<SPalette>{dotGain}, std::vector<SPalette>{selection}, std::vector<SPalette>{dotGain, selection}}) {
        std::string with;
        for (SPalette const& p : leftOpen)
            with += std::string(with.empty() ? "" : " and ") + p.name;
        SCOPED_TRACE("Measurement Tools with " + with);
        qvtest::LayoutStoreScope layout;
        StandInMain main;
        main.SetPlace(screen.topLeft(), QSize(kMainW, kMainH));
        std::unique_ptr<fw::FloatingWindow> toolsWindow = Make(CFTolWindow::kLayoutID);
        auto* tools = dynamic_cast<CFTolWindow*>(toolsWindow.get());
        ASSERT_NE(tools, nullptr);
        tools->SetTitle(QStringLiteral("Measurement Tools"));
        std::vector<std::pair<std::string, fw::FloatingWindow*>> palettes{{"Measurement Tools", tools}};
        std::vector<std::unique_ptr<fw::FloatingWindow>> others;
        std::vector<std::pair<fw::FloatingWindow*, int>> expected{{tools, 2}};
        for (SPalette const& p : leftOpen) {
            others.push_back(Make(p.layout));
            ASSERT_NE(others.back(), nullptr);
            others.back()->SetTitle(QString::fromUtf8(p.name));
            palettes.emplace_back(p.name, others.back().get());
            expected.emplace_back(others.back().get(), p.kind);
        }
        std::vector<QWidget*> watched;
        for (auto const& [name, w] : palettes)
            watched.push_back(w);
        FirstShows first(main, watched);

        HoldPalettesUntilMainWindowShows(); // the session begins
        for (auto const& w : others)
            w->show();
        QApplication::processEvents();
        ExpectPalettesAtStart(expected); // the session has ended
        main.Show();
        tools->show(); // the first page on view
        QApplication::processEvents();
        ASSERT_EQ(tools->frameGeometry().size(), QSize(300, 50)) << "the tools palette not at its tool row alone";

        auto apart = [&](char const* when) {
            for (size_t i = 0; i < palettes.size(); ++i)
                for (size_t j = i + 1; j < palettes.size(); ++j) {
                    QRect const a = palettes[i].second->frameGeometry(), b = palettes[j].second->frameGeometry();
                    EXPECT_FALSE(a.intersects(b)) << when << ": " << palettes[i].first << " at " << Text(a) << " and "
                                                  << palettes[j].first << " at " << Text(b);
                }
            for (auto const& [name, w] : palettes) {
                QRect const frame = w->frameGeometry();
                EXPECT_TRUE(screen.contains(frame)) << when << ": " << name << " at " << Text(frame);
                EXPECT_FALSE(frame.intersects(main.Bar()))
                    << when << ": " << name << " at " << Text(frame) << " over the bar " << Text(main.Bar());
            }
        };
        for (auto const& [name, w] : palettes) {
            SCOPED_TRACE(name);
            ASSERT_TRUE(w->isVisible());
            ASSERT_TRUE(first.shows.count(w));
            FirstShows::SShow const shown = first.shows.at(w);
            EXPECT_TRUE(shown.mainShown) << "mapped before the main window, at " << Text(shown.frame);
            EXPECT_EQ(w->frameGeometry(), shown.frame) << "moved after it was mapped";
        }
        apart("as mapped");

        QPoint const at = tools->frameGeometry().topLeft();
        tools->ShowReadOut(true); // Tools > Object Measurement 1D
        QApplication::processEvents();
        // The read-out area of the tools window's layout (240 high) below its row.
        ASSERT_EQ(tools->frameGeometry(), QRect(at, QSize(300, 290)))
            << "the tools palette grew to " << Text(tools->frameGeometry());
        apart("a tool chosen");
    }
}

} // namespace

