// The operator's walk through the menus and dialogs: every menu, floating
// window, tool bar and dialog by mouse and keys (see OperatorWalk.h).
#include "e2e/OperatorWalk.h"

#include <cstdio>

namespace {

using namespace qvwalk;

// Every line out as it is written: a walk that ends abruptly (a signal, a
// time limit) still leaves the steps it took and their failures behind.
struct SUnbufferedOutput {
    SUnbufferedOutput()
    {
        std::setvbuf(stdout, nullptr, _IONBF, 0);
        std::setvbuf(stderr, nullptr, _IONBF, 0);
    }
} const kUnbufferedOutput;

// ---- The walk -------------------------------------------------------------------------------

TEST_F(OperatorWalk, EveryMenuAndDialogByMouseAndKeys)
{
    struct SStep {
        char const* name;
        std::function<void()> body;
    };
    std::vector<SStep> const steps = {
        {"start: the main window", [&] { StartProgram(); }},
        {"first page: the sample's page on screen after the first scan, without any click",
         [&] {
             QRect const page = MainPaneRect(241);
             ASSERT_TRUE(WaitUntil("the sample's first page drawn without a click", [&] {
                 QImage const shot = Screen();
                 return !shot.isNull() && InkPixels(shot, page, e2e::Ink::Cyan) > 200 &&
                        InkPixels(shot, page, e2e::Ink::Magenta) > 200;
             }, 60s));
         }},
        {"keys: the menus' keys work from the start, before any click",
         [&] {
             ASSERT_TRUE(WaitFocus(MainWindow()));
             ASSERT_TRUE(m_X.Key("i", {"ctrl"})); // Manage > Inputs...
             std::optional<e2e::SXWindow> inputs = WaitWindow("Inputs");
             ASSERT_TRUE(inputs);
             ASSERT_TRUE(WaitFocus(*inputs));
             m_X.Key("Escape");
             ASSERT_TRUE(WaitGone("Inputs"));
             ASSERT_TRUE(WaitFocus(MainWindow()));
             ASSERT_TRUE(m_X.Key("n", {"ctrl", "shift"})); // Window > Navigator
             ASSERT_TRUE(WaitWindow("Navigator"));
             ASSERT_TRUE(m_X.Key("n", {"ctrl", "shift"}));
             ASSERT_TRUE(WaitGone("Navigator"));
         }},
        {"menu bar: every menu opens under its title, in order",
         [&] {
             for (SMenu const& m : kMenus) {
                 SCOPED_TRACE(m.title);
                 ASSERT_TRUE(OpenMenu(m.title));
             }
             e2e::SXWindow const main = MainWindow();
             EXPECT_GT(m_BarHeight, 10);
             // The tool strip lies below the bar, nothing above it but the bar.
             EXPECT_LT(m_BarHeight, 40);
             EXPECT_GE(main.height, m_Main.size.height() + m_BarHeight);
             m_X.Key("Escape");
             ASSERT_TRUE(WaitUntil("the menus to close", [&] { return NoPopups(); }));
         }},
        {"menu picture: the main window with its Window menu open", [&] { KeepMenuPicture("Window"); }},
        {"view: the job's page by the View button",
         [&] {
             QRect const page = MainPaneRect(241);
             ClickMainPane(325);
             ASSERT_TRUE(WaitUntil("the page on view", [&] {
                 QImage const shot = Screen();
                 return !shot.isNull() && InkPixels(shot, page, e2e::Ink::Cyan) > 200 &&
                        InkPixels(shot, page, e2e::Ink::Magenta) > 200;
             }));
         }},
        {"view menu: best fit, zoom in, zoom out, actual pixels change the zoom and the picture",
         [&] {
             QRect const page = MainPaneRect(241);
             double zoom = AwaitZoom("the zoom at actual pixels", [](double z) { return z == 100.0; });
             ASSERT_EQ(zoom, 100.0);
             struct SItem {
                 int item;
                 char const* name;
                 std::function<bool(double, double)> level; // (now, before)
             } const items[] = {
                 {11, "Best Fit", [](double z, double) { return z < 100.0; }}, // the page is taller than the view
                 {12, "Zoom In", [](double z, double was) { return z > was; }},
                 {13, "Zoom Out", [](double z, double was) { return z < was; }},
                 {10, "Actual Pixels", [](double z, double) { return z == 100.0; }},
             };
             for (SItem const& i : items) {
                 SCOPED_TRACE(i.name);
                 QImage const before = Settled(page);
                 ASSERT_TRUE(ChooseItem("View", i.item));
                 double const was = zoom;
                 // The program's record of the level first, then the page drawn at it.
                 zoom = AwaitZoom(std::string("the zoom after ") + i.name, [&](double z) { return i.level(z, was); });
                 Reading("zoom", i.name, Fixed(zoom, 1));
                 ASSERT_TRUE(i.level(zoom, was)) << "from " << was << " % to " << zoom << " %";
                 ASSERT_TRUE(WaitChanged("the page drawn at the new level", before, page, 2000));
             }
         }},
        {"best fit: the whole page in the view, filling it in one direction; a step in no longer fits",
         [&] {
             QRect const view = MainPaneRect(241);
             QImage shot = Settled(view); // at actual pixels
             QRect const actual = PageBox(shot, view);
             ASSERT_TRUE(ChooseItem("View", 11)); // Best Fit
             // (A menu's window may still be on its way out.)
             ASSERT_TRUE(WaitUntil("the page at best fit", [&] {
                 return NoPopups() && PageBox(Screen(), view) != actual;
             }));
             shot = Settled(view);
             ASSERT_FALSE(shot.isNull());
             Keep(shot, "walk-best-fit.png");
             QRect const fit = PageBox(shot, view);
             ASSERT_FALSE(fit.isEmpty()) << "no page in the view";
             EXPECT_TRUE(view.adjusted(0, 0, -2, -2).contains(fit))
                 << "the page at best fit is not whole in the view: page " << Describe(fit) << ", view "
                 << Describe(view);
             EXPECT_TRUE(fit.width() * 2 >= view.width() || fit.height() * 2 >= view.height())
                 << "the page at best fit leaves the view more than half empty: page " << Describe(fit)
                 << ", view " << Describe(view);
             ASSERT_TRUE(ChooseItem("View", 12)); // Zoom In
             ASSERT_TRUE(WaitUntil("the page zoomed in", [&] {
                 return NoPopups() && PageBox(Screen(), view) != fit;
             }));
             shot = Settled(view);
             Keep(shot, "walk-best-fit-zoomed-in.png");
             QRect const in = PageBox(shot, view);
             EXPECT_TRUE(in.right() >= view.right() - 2 || in.bottom() >= view.bottom() - 2)
                 << "one step in from best fit still shows the whole page: a larger zoom fits, page "
                 << Describe(in) << ", view " << Describe(view);
             ASSERT_TRUE(ChooseItem("View", 10)); // Actual Pixels again
         }},
        {"panels: the Info panel and the docked navigator, their pictures kept", [&] { PanelsReadable(); }},
        {"tools palette: a density read on the page, the screen read-out shown",
         [&] {
             ASSERT_TRUE(ChooseItem("Tools", 3));
             std::optional<e2e::SXWindow> tools = WaitWindow("Measurement Tools");
             ASSERT_TRUE(tools);
             QRect const page = MainPaneRect(241);
             SLayout const palette = ReadLayout(18000);
             // A pane where the palette stands in the picture read (at w's place).
             auto pane = [&](int id, e2e::SXWindow const& w) {
                 return palette.panes.at(id).translated(w.x, w.y).adjusted(-2, -1, 2, 1);
             };
             // A density read over a cyan tint (the tool's rectangle, click,
             // move, click): the number in the read-out's first row, read once
             // it is there.
             ASSERT_TRUE(ChooseItem("Tools", 12));
             ASSERT_TRUE(tools = WaitWindow("Measurement Tools"));
             QPoint const tint = CyanTint(Screen(), page);
             ASSERT_GE(tint.x(), 0) << "no cyan tint in sight on the page";
             ClickMoveClick(tint - QPoint(15, 15), tint + QPoint(15, 15));
             // (The read-out's rows stand there from the tool's choice on,
             // with nothing read: the tint's cyan is what tells the reading.)
             std::string const density = ReadWindowShown<std::string>(
                 "a density reading of the cyan tint in the tools palette", *tools,
                 [&](QImage const& shot, e2e::SXWindow const& now) {
                     return ReadText(shot, pane(601, now), kLetters) + " " + ReadText(shot, pane(611, now), kNumber);
                 },
                 [](std::string const& t) { return t.starts_with("Cyan ") && NumberOf(t.substr(5)) > 5.0; });
             Reading("density", "over a cyan tint", density);
             EXPECT_TRUE(density.starts_with("Cyan ") && NumberOf(density.substr(5)) > 5.0)
                 << "the density read-out shows '" << density << "'";
             // The screen tool's read-out (one row per ink, in lines per
             // inch) takes the palette's place.
             ASSERT_TRUE(ChooseItem("Tools", 10));
             ASSERT_TRUE(tools = WaitWindow("Measurement Tools"));
             std::string const unit = AwaitWindowText(*tools, pane(421, *tools), kLetters,
                                                      [](std::string const& t) { return t == "lpi"; },
                                                      "the screen read-out in the tools palette");
             EXPECT_EQ(unit, "lpi");
             ASSERT_TRUE(ChooseItem("Tools", 1)); // the hand again
             // The palette closes by the close box at the left of its title strip.
             tools = FindWindow("Measurement Tools");
             ASSERT_TRUE(tools);
             m_X.Click(tools->x + 8, tools->y + 8);
             ASSERT_TRUE(WaitGone("Measurement Tools"));
         }},
        {"ink-limit colour: one click on the swatch after Separations opened and closed by its key opens the picker, "
         "which answers its Escape and its Cancel",
         [&] {
             for (bool byEscape : {true, false}) {
                 SCOPED_TRACE(byEscape ? "clicked at once, left by Escape" : "clicked with the keyboard back, left by Cancel");
                 SeparationsByKey();
                 if (HasFatalFailure())
                     return;
                 // The palette hands the keyboard back to the main window as
                 // it closes; the click may come before the window system
                 // has done so (at once) or after (the second time).
                 if (!byEscape) {
                     ASSERT_TRUE(WaitFocus(MainWindow())) << "the keyboard back in the main window";
                 }
                 ClickMainPane(138);
                 std::optional<e2e::SXWindow> const picker = WaitWindow("Min Ink Limit Color");
                 ASSERT_TRUE(picker) << "the swatch's one click opened no picker";
                 ASSERT_TRUE(WaitFocus(*picker));
                 if (byEscape)
                     m_X.Key("Escape");
                 else // the dialog's buttons sit at its bottom right, Cancel last
                     m_X.Click(picker->x + picker->width - 50, picker->y + picker->height - 20);
                 ASSERT_TRUE(WaitGone("Min Ink Limit Color"));
                 MainWindowAnswers();
             }
         }},
        {"tool strip: one click on Zoom In after Separations opened and closed by its key zooms the page in",
         [&] {
             SeparationsByKey();
             if (HasFatalFailure())
                 return;
             QRect const view = MainPaneRect(241);
             double const was = AwaitZoom("the zoom before Zoom In", [](double) { return true; });
             QImage const before = Settled(view);
             ClickMainPane(110); // Zoom In
             double const zoom = AwaitZoom("the zoom after the one click on Zoom In", [&](double z) { return z > was; });
             ASSERT_GT(zoom, was);
             ASSERT_TRUE(WaitChanged("the page drawn zoomed in", before, view, 2000));
             ASSERT_TRUE(ChooseItem("View", 10)); // Actual Pixels again
         }},
        {"ink bar: each toggle clicked once redraws the page at once, the pointer resting on it",
         [&] {
             // The page below the strip's help tags (a tag shows under the
             // toggle while the pointer rests there).
             QRect const view = MainPaneRect(241).adjusted(0, 80, 0, 0);
             // The page at actual pixels, as the step before left it, and
             // drawn so.
             ASSERT_EQ(AwaitZoom("the zoom at actual pixels", [](double z) { return z == 100.0; }), 100.0);
             struct SToggle {
                 int pane;
                 char const* name;
             } const toggles[] = {{124, "View Black"},  {125, "Ink Limits"},   {120, "Show Negative"},
                                  {123, "Trap Black"}, {147, "Trap Colour"}};
             for (SToggle const& t : toggles) {
                 SCOPED_TRACE(t.name);
                 QImage const before = Settled(view | MainPaneRect(t.pane));
                 for (bool on : {true, false}) {
                     SCOPED_TRACE(on ? "on" : "off");
                     QImage const was = Settled(view | MainPaneRect(t.pane));
                     // One click, and the pointer stays on the toggle: nothing
                     // but the click may make the page draw.
                     ClickMainPane(t.pane);
                     // The program's own record of the click: the toggle
                     // drawn in its new state.
                     ASSERT_TRUE(WaitChanged("the toggle drawn in its new state", was, MainPaneRect(t.pane), 5));
                     auto const sign = Clock::now();
                     if (on) {
                         ASSERT_TRUE(WaitUntil("the page redrawn with the toggle on, the pointer resting",
                                               [&] { return Changed(was, Screen(), view) >= 200; }, 1500ms));
                     } else {
                         ASSERT_TRUE(WaitUntil("the page drawn as before the toggle, the pointer resting",
                                               [&] { return Changed(before, Screen(), view) == 0; }, 1500ms));
                     }
                     Reading("ink bar", std::string(t.name) + (on ? " on" : " off"),
                             Fixed(std::chrono::duration<double>(Clock::now() - sign).count(), 2));
                 }
             }
         }},
        {"ink bar, floating: each toggle clicked once in the bar's own window redraws the page at once",
         [&] {
             QRect const strip = MainPaneRect(100);
             QImage const docked = Settled(strip);
             QRect const page = MainPaneRect(241);
             // The bar taken by its grip, the margin before its first
             // control, and dropped on the page's lower part: it floats.
             QRect const first = MainPaneRect(120);
             m_X.Drag(first.left() - 5, first.center().y(), page.left() + 60, page.bottom() - 100);
             std::optional<e2e::SXWindow> const bar = WaitWindow("Colour");
             ASSERT_TRUE(bar) << "the Ink Bar dragged out of the strip did not float";
             SLayout const layout = ReadLayout(2500);
             auto pane = [&](int id) { return layout.panes.at(id).translated(bar->x, bar->y); };
             // The page above the bar's window and below the strip's tags.
             QRect const view = QRect(page.left(), page.top() + 80, page.width(), bar->y - 10 - (page.top() + 80));
             ASSERT_GT(view.height(), 100);
             struct SToggle {
                 int pane;
                 char const* name;
             } const toggles[] = {{124, "View Black"}, {120, "Show Negative"}};
             for (SToggle const& t : toggles) {
                 SCOPED_TRACE(t.name);
                 QImage const before = Settled(view | pane(t.pane));
                 for (bool on : {true, false}) {
                     SCOPED_TRACE(on ? "on" : "off");
                     QImage const was = Settled(view | pane(t.pane));
                     QPoint const at = pane(t.pane).center();
                     m_X.Click(at.x(), at.y());
                     ASSERT_TRUE(WaitChanged("the toggle drawn in its new state", was, pane(t.pane), 5));
                     auto const sign = Clock::now();
                     if (on) {
                         ASSERT_TRUE(WaitUntil("the page redrawn with the toggle on, the pointer resting",
                                               [&] { return Changed(was, Screen(), view) >= 200; }, 1500ms));
                     } else {
                         ASSERT_TRUE(WaitUntil("the page drawn as before the toggle, the pointer resting",
                                               [&] { return Changed(before, Screen(), view) == 0; }, 1500ms));
                     }
                     Reading("ink bar, floating", std::string(t.name) + (on ? " on" : " off"),
                             Fixed(std::chrono::duration<double>(Clock::now() - sign).count(), 2));
                 }
             }
             // A double click on its caption docks it where it was.
             m_X.DoubleClick(bar->x + 60, bar->y + 8);
             ASSERT_TRUE(WaitGone("Colour"));
             long const left = ReadShown<long>(
                 "the tool strip with the bar docked again", strip,
                 [&](QImage const& now) { return Changed(docked, now, strip); }, [](long const& n) { return n == 0; });
             ASSERT_EQ(left, 0) << "the Ink Bar did not come back to its place in the strip";
         }},
        {"ink bar, navigator shown: Ink Limits and Show Negative redraw the page at once, the navigator after it",
         [&] {
             ASSERT_TRUE(ActivateMain());
             ASSERT_TRUE(m_X.Key("n", {"ctrl", "shift"})); // Window > Navigator
             std::optional<e2e::SXWindow> const nav = WaitWindow("Navigator");
             ASSERT_TRUE(nav);
             QRect const thumb(nav->x, nav->y, nav->width, nav->height);
             // A window mapped is not yet a window drawn: on a busy machine
             // the first pictures still show the screen's black ground there,
             // and "as before" would then wait for black.
             ASSERT_TRUE(WaitUntil("the navigator's thumbnail drawn", [&] {
                 QImage const now = Settled(thumb);
                 long dark = 0;
                 for (int y = thumb.top(); y <= thumb.bottom(); ++y)
                     for (int x = thumb.left(); x <= thumb.right(); ++x)
                         dark += qGray(now.pixel(x, y)) < 16 ? 1 : 0;
                 return dark * 2 < long(thumb.width()) * thumb.height();
             }));
             // The page below the strip's help tags, and clear of the
             // navigator where a small screen puts it over the page.
             QRect view = MainPaneRect(241).adjusted(0, 80, 0, 0);
             if (view.intersects(thumb))
                 view.setRight(thumb.left() - 10);
             ASSERT_GT(view.width(), 100);
             struct SToggle {
                 int pane;
                 char const* name;
             } const toggles[] = {{125, "Ink Limits"}, {120, "Show Negative"}};
             for (SToggle const& t : toggles) {
                 SCOPED_TRACE(t.name);
                 QImage const before = Settled(view | thumb | MainPaneRect(t.pane));
                 for (bool on : {true, false}) {
                     SCOPED_TRACE(on ? "on" : "off");
                     QImage const was = Settled(view | thumb | MainPaneRect(t.pane));
                     ClickMainPane(t.pane);
                     ASSERT_TRUE(WaitChanged("the toggle drawn in its new state", was, MainPaneRect(t.pane), 5));
                     auto const sign = Clock::now();
                     if (on) {
                         ASSERT_TRUE(WaitUntil("the page redrawn with the toggle on, the navigator shown",
                                               [&] { return Changed(was, Screen(), view) >= 200; }, 1500ms));
                         Reading("ink bar, navigator shown", std::string(t.name) + " on",
                                 Fixed(std::chrono::duration<double>(Clock::now() - sign).count(), 2));
                         // The navigator's thumbnail follows the page.
                         ASSERT_TRUE(WaitChanged("the navigator's thumbnail with the toggle on", was, thumb));
                     } else {
                         ASSERT_TRUE(WaitUntil("the page drawn as before the toggle, the navigator shown",
                                               [&] { return Changed(before, Screen(), view) == 0; }, 1500ms));
                         Reading("ink bar, navigator shown", std::string(t.name) + " off",
                                 Fixed(std::chrono::duration<double>(Clock::now() - sign).count(), 2));
                         ASSERT_TRUE(WaitUntil("the navigator's thumbnail as before the toggle",
                                               [&] { return Changed(before, Screen(), thumb) == 0; }));
                     }
                 }
             }
             ASSERT_TRUE(ActivateMain());
             ASSERT_TRUE(m_X.Key("n", {"ctrl", "shift"}));
             ASSERT_TRUE(WaitGone("Navigator"));
         }},
        {"separations: an ink clicked on in the palette is viewed alone at once, the pointer resting on it",
         [&] {
             QRect const view = MainPaneRect(241).adjusted(0, 80, 0, 0);
             QImage const before = Settled(view);
             ASSERT_TRUE(ActivateMain());
             ASSERT_TRUE(m_X.Key("s", {"ctrl", "shift"})); // Window > Separations
             std::optional<e2e::SXWindow> const w = WaitWindow("Separations");
             ASSERT_TRUE(w);
             ASSERT_TRUE(WaitFocus(*w));
             SLayout const layout = ReadLayout(1300);
             QRect const table = layout.panes.at(22).translated(w->x, w->y);
             // A row's name, right of its swatch and opaque-ink box (rows 16
             // pixels high: Cyan, Black, Magenta, Yellow).
             auto row = [&](int r) { return QPoint(table.left() + 120, table.top() + 16 * (r - 1) + 8); };
             struct SClick {
                 int row;
                 bool shift;
                 char const* what;
                 bool whole; // all four inks on view again
             } const clicks[] = {
                 {2, false, "Black alone", false},
                 {1, false, "Cyan alone", false},
                 {4, true, "Cyan to Yellow", true},
             };
             for (SClick const& c : clicks) {
                 SCOPED_TRACE(c.what);
                 QImage const was = Settled(view | table);
                 QPoint const at = row(c.row);
                 if (c.shift)
                     ASSERT_TRUE(m_X.ClickWith(at.x(), at.y(), {"shift"}));
                 else
                     m_X.Click(at.x(), at.y());
                 // The palette's own record of the click: its rows drawn
                 // with the new selection.
                 ASSERT_TRUE(WaitChanged("the palette's rows drawn with the new selection", was, table, 20));
                 auto const sign = Clock::now();
                 if (c.whole) {
                     ASSERT_TRUE(WaitUntil("the page drawn in all four inks again, the pointer resting",
                                           [&] { return Changed(before, Screen(), view) == 0; }, 1500ms));
                 } else {
                     ASSERT_TRUE(WaitUntil("the page drawn in the ink clicked on, the pointer resting",
                                           [&] { return Changed(was, Screen(), view) >= 200; }, 1500ms));
                 }
                 Reading("separations", c.what, Fixed(std::chrono::duration<double>(Clock::now() - sign).count(), 2));
             }
             ASSERT_TRUE(ActivateMain());
             ASSERT_TRUE(m_X.Key("s", {"ctrl", "shift"}));
             ASSERT_TRUE(WaitGone("Separations"));
         }},
        {"windows: every floating window of the Window menu shows and hides",
         [&] {
             struct SWin {
                 int item;
                 char const* window;
             } const windows[] = {{4, "Navigator"}, {5, "Magnifier"},      {6, "Separations"}, {13, "Dot Gain"},
                                  {14, "Selection"}, {16, "Spectral Data"}, {17, "Light Source"}};
             // (Tone Curve is there only while tone curves apply to the page.)
             for (SWin const& w : windows) {
                 SCOPED_TRACE(w.window);
                 if (std::string(w.window) == "Navigator") {
                     // Opened as the operator opens it, by its item, with no
                     // other palette open: where it first stands.
                     ASSERT_TRUE(ChooseItem("Window", w.item));
                     std::optional<e2e::SXWindow> const nav = WaitWindow(w.window);
                     ASSERT_TRUE(nav);
                     ExpectFirstPlaceBesideMain(*nav);
                     ASSERT_TRUE(ChooseItem("Window", w.item));
                     ASSERT_TRUE(WaitGone(w.window));
                     continue;
                 }
                 WindowByMenu("Window", w.item, w.window);
                 if (HasFatalFailure())
                     return;
             }
         }},
        {"tool bars: each of the Window menu shows and hides in the tool strip",
         [&] {
             for (int item = 7; item <= 12; ++item) {
                 SCOPED_TRACE(item);
                 QRect const strip = MainPaneRect(100);
                 QImage const before = Settled(strip);
                 // The strip as drawn with the bar turned over, then with it
                 // turned back: as it was, pixel for pixel. (The Window menu's
                 // check mark follows the bar once it is laid out, a moment
                 // later: it is not what is read.)
                 ASSERT_TRUE(ChooseItem("Window", item));
                 long const turned = ReadShown<long>(
                     "the tool strip with the bar turned over", strip,
                     [&](QImage const& now) { return Changed(before, now, strip); }, [](long const& n) { return n >= 50; });
                 EXPECT_GE(turned, 50) << "the tool strip did not change";
                 ASSERT_TRUE(ChooseItem("Window", item));
                 long const left = ReadShown<long>(
                     "the tool strip as it was", strip, [&](QImage const& now) { return Changed(before, now, strip); },
                     [](long const& n) { return n == 0; });
                 EXPECT_EQ(left, 0) << "pixels of the tool strip differ from before";
             }
         }},
        {"dialogs: each closes by its button and by Escape, the main window answering",
         [&] {
             struct SDialog {
                 char const* menu;
                 int item;
                 char const* window;
                 int layout, button;
             } const dialogs[] = {
                 {"Edit", 2, "Options", 4000, 4},         {"Manage", 1, "Inputs", 5000, 6},
                 {"Manage", 2, "Filters", 14000, 6},      {"Manage", 3, "Color Library", 12000, 4},
                 {"Manage", 4, "Users", 29200, 6},        {"Manage", 5, "Sites", 29100, 6},
                 {"Manage", 6, "Held Page Setups", 29500, 5}, {"Manage", 7, "Event Log", 29600, 4},
                 {"Job", 6, "Find Job", 19000, 3},        {"Help", 1, "About Quarryview", 128, 4},
             };
             for (SDialog const& d : dialogs) {
                 SCOPED_TRACE(d.window);
                 DialogByMenu(d.menu, d.item, d.window, d.layout, d.button);
                 if (HasFatalFailure())
                     return;
             }
         }},
        {"filter dialog: opened from the modal filter list, it takes typing, its Cancel and Escape",
         [&] {
             ASSERT_TRUE(ChooseItem("Manage", 1));
             std::optional<e2e::SXWindow> inputs = WaitWindow("Inputs");
             ASSERT_TRUE(inputs);
             ClickPaneOf(*inputs, 5000, 3); // Add...
             std::optional<e2e::SXWindow> kinds;
             ASSERT_TRUE(WaitUntil("the input kinds' menu", [&] {
                 for (e2e::SXWindow const& w : m_X.Windows())
                     if (w.overrideRedirect && w.height >= 80) // five rows, no help tag
                         kinds = w;
                 return kinds.has_value();
             }));
             int const row = kinds->height / 5; // PGB, TIFF, LEN, PDI, RAS
             m_X.Click(kinds->x + 30, kinds->y + 2 * row + row / 2);
             std::optional<e2e::SXWindow> len = WaitWindow("LEN Input");
             ASSERT_TRUE(len);
             ClickPaneOf(*len, 8000, 132); // Filters...
             std::optional<e2e::SXWindow> list = WaitWindow("Filters");
             ASSERT_TRUE(list);
             SLayout const filter = ReadLayout(15000);
             for (bool byEscape : {false, true}) {
                 SCOPED_TRACE(byEscape ? "left by Escape" : "left by Cancel");
                 ClickPaneOf(*list, 14000, 3); // New
                 std::optional<e2e::SXWindow> dialog = WaitWindow("Filter");
                 ASSERT_TRUE(dialog);
                 // Typing reaches its name field.
                 QRect const field = filter.panes.at(1).translated(dialog->x, dialog->y);
                 ASSERT_TRUE(WaitFocus(*dialog));
                 m_X.Click(field.center().x(), field.center().y());
                 // A name of each round's own: the clipboard still holds the
                 // first round's copy.
                 std::string const name = byEscape ? "Plates of the second walk" : "Plates of the walk";
                 ASSERT_TRUE(m_X.Type(name));
                 // The field's own text, copied by the keys.
                 m_X.Key("a", {"ctrl"});
                 m_X.Key("c", {"ctrl"});
                 std::string copied;
                 EXPECT_TRUE(WaitUntil("the typed name copied from the filter dialog's field",
                                       [&] { return (copied = ClipboardText()) == name; }))
                     << "the field holds '" << copied << "'";
                 if (byEscape)
                     m_X.Key("Escape");
                 else
                     ClickPaneOf(*dialog, 15000, 3);
                 ASSERT_TRUE(WaitGone("Filter"));
                 ASSERT_TRUE(FindWindow("Filters")) << "the list beneath closed with the dialog";
             }
             ClickPaneOf(*list, 14000, 6); // Done
             ASSERT_TRUE(WaitGone("Filters"));
             ASSERT_TRUE(len = FindWindow("LEN Input"));
             // The keyboard is back in the dialog the list was opened from.
             ASSERT_TRUE(WaitFocus(*len));
             m_X.Key("Escape");
             ASSERT_TRUE(WaitGone("LEN Input"));
             ClickPaneOf(*inputs, 5000, 6); // Done
             ASSERT_TRUE(WaitGone("Inputs"));
             MainWindowAnswers();
         }},
        {"approve: the job's files go to the approved folder",
         [&] {
             ClickMainPane(3110);
             // The question (the main window carries the user's name), read
             // and answered yes.
             ASSERT_TRUE(AnswerQuestion({kApproveQuestion}, "Return", "the approve question"));
             ASSERT_TRUE(WaitUntil("the separations in the approved folder", [&] {
                 std::error_code ec;
                 int n = 0;
                 for (fs::directory_entry const& e : fs::directory_iterator(m_Sample / "TIFF" / "BKWApproved", ec))
                     n += e.path().extension() == ".tif" ? 1 : 0;
                 return n == 4;
             }));
         }},
        {"quit: by the File menu", [&] { QuitByMenu(); }},
    };
    for (SStep const& s : steps)
        if (!Step(s.name, s.body))
            break;
}

// The bar at a laptop's screen: the main window and its menus on screen.
TEST_F(OperatorWalk, TheMenuBarAtTheScreensSize)
{
    std::vector<std::pair<char const*, std::function<void()>>> const steps = {
        {"start: the main window", [&] { StartProgram(); }},
        {"menu bar: every menu opens within the screen",
         [&] {
             for (SMenu const& m : kMenus) {
                 SCOPED_TRACE(m.title);
                 std::optional<e2e::SXWindow> menu = OpenMenu(m.title);
                 ASSERT_TRUE(menu);
                 EXPECT_GE(menu->x, 0);
                 EXPECT_LE(menu->x + menu->width, m_X.ScreenWidth());
                 EXPECT_LE(menu->y + menu->height, m_X.ScreenHeight());
             }
             e2e::SXWindow const main = MainWindow();
             EXPECT_LE(main.x + main.width, m_X.ScreenWidth());
             EXPECT_LE(main.y + main.height, m_X.ScreenHeight());
         }},
        {"menu picture: the main window with its View menu open", [&] { KeepMenuPicture("View"); }},
        {"panels: the Info panel and the docked navigator, their pictures kept", [&] { PanelsReadable(); }},
        {"navigator: Window > Navigator opens it where a palette first opens",
         [&] {
             ASSERT_TRUE(ChooseItem("Window", 4));
             std::optional<e2e::SXWindow> const nav = WaitWindow("Navigator");
             ASSERT_TRUE(nav);
             ExpectFirstPlaceBesideMain(*nav);
             ASSERT_TRUE(ChooseItem("Window", 4));
             ASSERT_TRUE(WaitGone("Navigator"));
         }},
        {"later start: the tools palette and the navigator left open stand apart, where palettes first open",
         [&] { PalettesLeftOpenAtALaterStart(); }},
        {"quit: by the File menu", [&] { QuitByMenu(); }},
    };
    for (auto const& [name, body] : steps)
        if (!Step(name, body))
            break;
}

} // namespace
