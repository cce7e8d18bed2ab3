// The operator's walk through the measuring tools: density, colour, screen,
// object and surface measurement, barcode and the tools palette's buttons,
// read back from the screen (fixture and helpers in OperatorWalk.h).
//
// The sample's geometry is known (tools/sample_page.h: 300 dpi, the colour
// bar's 90-pixel patches from (80, 80): cyan solid first, the cyan 50 % tint
// ninth; 65 lpi screens, cyan at 15 degrees), so every reading has a true
// value. Where the page lies on screen is read off the screen: the cyan
// solid patch, the largest cyan square, gives the page's origin and scale.
//
// The palette's read-outs are static texts: they are read as the operator
// reads them, off the screen (ReadText, OperatorWalk.h).
#include "e2e/OperatorWalk.h"

#include <cstdio>

namespace {

using namespace qvwalk;

// The sample's geometry, page pixels.
constexpr double kDPI = 300.0;
constexpr int kBar = 80, kPatch = 90;
constexpr int kCyanTint = 8; // the colour bar's cyan 50 % patch
constexpr double kLPI = 65.0, kCyanAngle = 15.0;


class OperatorTools : public OperatorWalk {
protected:
    // The page on screen: its origin and screen pixels per page pixel.
    struct SPlace {
        QPointF origin;
        double scale = 1.0;
        QPoint At(double x, double y) const
        {
            return QPoint(int(std::floor(origin.x() + x * scale)), int(std::floor(origin.y() + y * scale)));
        }
    };

    std::optional<SPlace> FindPage(bool quiet = false)
    {
        QRect const view = MainPaneRect(241);
        QImage const shot = Settled(view);
        std::vector<e2e::SBlob> const squares =
            e2e::LargestSquares(e2e::FindBlobs(shot.copy(view), e2e::Ink::Cyan));
        std::optional<QRect> best;
        for (e2e::SBlob const& b : squares) {
            QRect const r(view.left() + b.left, view.top() + b.top, b.Width(), b.Height());
            if (!best || r.top() < best->top() || (r.top() == best->top() && r.left() < best->left()))
                best = r;
        }
        if (!best) {
            if (!quiet)
                ADD_FAILURE() << "no cyan solid patch in the view";
            return std::nullopt;
        }
        SPlace place;
        // The levels reduce by whole numbers (1:2, 1:3, ...): the patch's
        // size in whole screen pixels only picks the number.
        double const measured = double(best->width()) / kPatch;
        place.scale = measured >= 1.0 ? std::round(measured) : 1.0 / std::round(1.0 / measured);
        place.origin = QPointF(best->left() - kBar * place.scale, best->top() - kBar * place.scale);
        return place;
    }

    // The position read-out in the status bar (bound to the window's right).
    QRect PositionReadOut()
    {
        QRect const r = MainPaneRect(430);
        return r.translated(MainWindow().width - m_Main.size.width(), 0);
    }
    // A tool by the Tools menu, and nothing else: the page's next click is
    // the tool's.
    void Tool(int item) { ASSERT_TRUE(ChooseItem("Tools", item)); }

    // A read-out once it shows what the step expects of it (a row's name, a
    // number in the range of the true value), read each time the palette
    // has settled until then, under the limit: the palette shows the last
    // reading until the program has taken the tool's clicks.
    std::string AwaitText(e2e::SXWindow const& tools, int pane, std::string const& charset,
                          std::function<bool(std::string const&)> const& expected, std::string const& what)
    {
        return AwaitWindowText(tools, PalettePane(tools, pane).adjusted(-2, -1, 2, 1), charset, expected, what);
    }
    std::string AwaitNumber(e2e::SXWindow const& tools, int pane, std::string const& what,
                            std::function<bool(double)> const& expected)
    {
        return AwaitText(tools, pane, kNumber, [&](std::string const& t) { return expected(NumberOf(t)); }, what);
    }
    static std::function<bool(double)> Near(double truth, double tolerance)
    {
        return [truth, tolerance](double v) { return std::abs(v - truth) <= tolerance; };
    }
    // The sign that the program has taken a measurement's first click: the
    // tool's read-out cleared (its pane reading `cleared`), waited for
    // before the second click is sent, so that the reading awaited after it
    // cannot be the last measurement's.
    std::function<bool()> ReadOutCleared(e2e::SXWindow const& tools, int pane, std::function<bool(double)> cleared)
    {
        return [this, tools, pane, cleared] {
            std::optional<e2e::SXWindow> const now = WindowNow(tools);
            QImage const shot = now ? Screen() : QImage();
            return !shot.isNull() &&
                   cleared(NumberOf(ReadText(shot, PalettePane(*now, pane).adjusted(-2, -1, 2, 1), kNumber)));
        };
    }
    static bool Zero(double v) { return v == 0.0; }
    // The colour and density tools read what lies under the pointer as it
    // moves (their first click's cleared read-out lasts only until the next
    // move): the pointer rests on paper first, and the read-out showing the
    // paper (`paper`) is the sign that what is read after it is this step's.
    void HoverPaper(e2e::SXWindow const& tools, QPoint paper, int pane, std::function<bool(double)> const& reads)
    {
        m_X.MoveTo(paper.x(), paper.y());
        m_X.MoveTo(paper.x() + 1, paper.y());
        std::string const shown = AwaitNumber(tools, pane, "the read-out of the paper under the pointer", reads);
        ASSERT_TRUE(reads(NumberOf(shown))) << "the read-out shows '" << shown << "' over paper";
    }
    static bool None(double v) { return std::isnan(v); }

    void KeepView(std::string const& name)
    {
        // (The outline's animation keeps the view from ever settling.)
        QRect const view = MainPaneRect(241);
        Keep(Screen().copy(view), FileName(name));
    }

    // Zoom steps out of actual pixels by the View menu; the level's name.
    std::string ZoomName(double scale)
    {
        return Fixed(scale * 100.0, scale < 0.2 ? 1 : 0) + "%";
    }

};

TEST_F(OperatorTools, ReadingsOnTheSample)
{
    e2e::SXWindow tools;
    SPlace place;
    // The floating palettes' first places on a fresh data root: Separations,
    // Measurement Tools, Magnifier and Dot Gain opened one after another
    // cover none of one another, nor the main window's menu bar. They close
    // again but the tools palette.
    auto const firstPlaces = [&] {
        struct SOpen {
            char const* menu;
            int item;
            char const* window;
        } const palettes[] = {{"Window", 6, "Separations"},
                              {"Tools", 3, "Measurement Tools"},
                              {"Window", 5, "Magnifier"},
                              {"Window", 13, "Dot Gain"}};
        std::vector<e2e::SXWindow> frames;
        for (SOpen const& o : palettes) {
            ASSERT_TRUE(ChooseItem(o.menu, o.item)) << o.window;
            std::optional<e2e::SXWindow> w = WaitWindow(o.window);
            ASSERT_TRUE(w) << o.window;
            // Where it stays once mapped.
            std::optional<e2e::SXWindow> last;
            WaitUntil("the place of '" + std::string(o.window) + "'", [&] {
                std::optional<e2e::SXWindow> now = FindWindow(o.window);
                bool const same = now && last && now->x == last->x && now->y == last->y &&
                                  now->width == last->width && now->height == last->height;
                last = now;
                return same;
            });
            ASSERT_TRUE(last);
            frames.push_back(*last);
        }
        Grab(kOut + "/walk-tools-first-places.png");
        e2e::SXWindow const main = MainWindow();
        QRect const bar(main.x, main.y, main.width, m_BarHeight);
        int pairs = 0;
        for (size_t i = 0; i < frames.size(); ++i) {
            for (size_t j = i + 1; j < frames.size(); ++j)
                if (Frame(frames[i]).intersects(Frame(frames[j]))) {
                    ++pairs;
                    ADD_FAILURE() << "'" << frames[i].name << "' at " << Describe(Frame(frames[i])) << " overlaps '"
                                  << frames[j].name << "' at " << Describe(Frame(frames[j]));
                }
            EXPECT_FALSE(Frame(frames[i]).intersects(bar)) << "'" << frames[i].name << "' covers the menu bar";
        }
        Reading("palette-overlap", "first-open", std::to_string(pairs));
        for (SOpen const& o : palettes) {
            if (std::string(o.window) == "Measurement Tools")
                continue;
            ASSERT_TRUE(ChooseItem(o.menu, o.item)) << o.window;
            ASSERT_TRUE(WaitGone(o.window));
        }
    };

    auto const startup = [&] {
        StartProgram();
        QRect const page = MainPaneRect(241);
        ASSERT_TRUE(WaitUntil("the sample's first page", [&] {
            QImage const shot = Screen();
            return !shot.isNull() && InkPixels(shot, page, e2e::Ink::Cyan) > 200;
        }, 60s));
        firstPlaces();
        ClickMainPane(325); // View
        ASSERT_TRUE(ChooseItem("View", 10)); // Actual Pixels
        Tool(12);
        tools = Palette();
        ASSERT_GT(tools.width, 0);
        std::optional<SPlace> p = FindPage();
        ASSERT_TRUE(p);
        // The colour bar's cyan tint ends past the view's right edge at
        // actual pixels: a drag scrolls the page (every tool's drag does).
        QRect const view = MainPaneRect(241);
        int const tintRight = p->At(kBar + (kCyanTint + 1) * kPatch + 20, 0).x();
        if (tintRight > view.right()) {
            QPoint const c = view.center();
            m_X.Drag(c.x(), c.y(), c.x() - (tintRight - view.right()), c.y());
            ASSERT_TRUE(WaitUntil("the page scrolled", [&] {
                std::optional<SPlace> q = FindPage(true);
                return q && q->At(kBar + (kCyanTint + 1) * kPatch, 0).x() < view.right();
            }));
            p = FindPage();
            ASSERT_TRUE(p);
        }
        place = *p;
        ASSERT_NEAR(place.scale, 1.0, 0.02) << "actual pixels is not 1:1";
    };

    // Density over the inside of the cyan 50 % patch: 60 x 60 page pixels of
    // a 65 lpi screen hold the tint to within a few percent.
    auto const density = [&](std::string const& level) {
        Tool(12);
        int const left = kBar + kCyanTint * kPatch;
        HoverPaper(tools, place.At(left + 15, kBar / 2), 611, Zero);
        if (HasFatalFailure())
            return;
        ClickMoveClick(place.At(left + 15, kBar + 15), place.At(left + 75, kBar + 75));
        // The density panel's rows, the first the cyan plate's.
        std::string const name = AwaitText(tools, 601, kLetters, [](std::string const& t) { return t == "Cyan"; },
                                           "the density read-out's first row at " + level);
        std::string const text = AwaitNumber(tools, 611, "the density of the cyan tint at " + level, Near(50.0, 5.0));
        KeepPalette(tools, "walk-tools-density-" + level + ".png");
        KeepView("walk-tools-density-view-" + level + ".png");
        double const v = NumberOf(text);
        Reading("density", "Cyan 50", Fixed(v, 1));
        if (level == "100")
            Reading("first-click", "density", Fixed(v, 1));
        EXPECT_EQ(name, "Cyan") << "the first row of the density read-out at " << level;
        EXPECT_NEAR(v, 50.0, 5.0) << "density of the cyan 50 % patch at " << level << " read '" << text << "'";
    };

    // Colour inside the cyan solid: red none, green and blue full; the
    // palette shows red, green and blue, the reading is C, M, Y = 100 - each.
    auto const colour = [&](std::string const& level) {
        Tool(11);
        HoverPaper(tools, place.At(kBar + 15, kBar / 2), 502, [](double v) { return v == 100.0; });
        if (HasFatalFailure())
            return;
        ClickMoveClick(place.At(kBar + 15, kBar + 15), place.At(kBar + 75, kBar + 75));
        double rgb[3];
        double const truth[3] = {0.0, 100.0, 100.0};
        for (int i = 0; i < 3; ++i)
            rgb[i] = NumberOf(AwaitNumber(tools, 502 + i, "the colour read-out at " + level, Near(truth[i], 2.0)));
        KeepPalette(tools, "walk-tools-colour-" + level + ".png");
        Reading("colour", "Cyan 100",
                Fixed(100 - rgb[0], 1) + "," + Fixed(100 - rgb[1], 1) + "," + Fixed(100 - rgb[2], 1));
        EXPECT_NEAR(rgb[0], 0.0, 2.0) << level;
        EXPECT_NEAR(rgb[1], 100.0, 2.0) << level;
        EXPECT_NEAR(rgb[2], 100.0, 2.0) << level;
    };

    // A length between the left edges of the cyan solid and the cyan tint:
    // 720 page pixels, 2.4 in. Each click lands within a screen pixel of its
    // edge, so the reading is good to two screen pixels.
    auto const length = [&](std::string const& level) {
        Tool(7);
        QPoint const a = place.At(kBar, kBar + 45), b = place.At(kBar + kCyanTint * kPatch, kBar + 45);
        ClickMoveClick(a, b, ReadOutCleared(tools, 101, Zero));
        double const truth = kCyanTint * kPatch / kDPI;
        double const v =
            NumberOf(AwaitNumber(tools, 101, "the length at " + level, Near(truth, 2.0 / (place.scale * kDPI) + 1e-4)));
        KeepPalette(tools, "walk-tools-length-" + level + ".png");
        KeepView("walk-tools-length-view-" + level + ".png");
        Reading("length", "cyan solid to cyan tint, left edges, " + level, Fixed(v, 4));
        Reading("length-true", "cyan solid to cyan tint, left edges, " + level, Fixed(truth, 4));
        EXPECT_NEAR(v, truth, 2.0 / (place.scale * kDPI) + 1e-4) << level;
    };

    // The automatic screen below actual pixels, over the same page pixels
    // as at 100 %: the page's own pixels are measured, so the cyan tint reads
    // the sample's 65 lpi screen at its angle; the inks with nothing under
    // the drag read no number; none reads another ruling.
    auto const screenAtZoom = [&](std::string const& zoom) {
        Tool(10);
        int const left = kBar + kCyanTint * kPatch;
        ClickMoveClick(place.At(left + 5, kBar + 5), place.At(left + 84, kBar + 84), ReadOutCleared(tools, 411, None));
        // The sample's screens, counter-clockwise.
        std::map<std::string, double> const angles = {{"Cyan", 15.0}, {"Magenta", 75.0}, {"Yellow", 0.0}, {"Black", 45.0}};
        auto fits = [&](SScreenRow const& r) {
            double const folded = std::fmod(std::fmod(r.angle, 90.0) + 90.0, 90.0);
            return angles.count(r.name) && std::abs(r.lpi - kLPI) <= 2.0 && std::abs(folded - angles.at(r.name)) <= 2.0;
        };
        // The integration runs on in idle time: read until every row is
        // named, the cyan plate's has its number and each number read is
        // the page's screen, under the limit.
        std::vector<SScreenRow> rows;
        ReadWindowShown<std::string>(
            "the automatic screen read-out at " + zoom + " %", tools,
            [&](QImage const& shot, e2e::SXWindow const& now) {
                rows = ScreenRows(shot, now);
                std::string said;
                for (SScreenRow const& r : rows)
                    said += r.name + " " + Fixed(r.lpi, 2) + "/" + Fixed(r.angle, 2) + "; ";
                return said;
            },
            [&](std::string const&) {
                bool cyan = false;
                for (SScreenRow const& r : rows) {
                    if (!angles.count(r.name) || (r.Number() && !fits(r)))
                        return false;
                    cyan = cyan || (r.name == "Cyan" && r.Number());
                }
                return cyan;
            },
            60s);
        KeepPalette(tools, "walk-tools-screen-auto-" + zoom + ".png");
        for (SScreenRow const& r : rows) {
            Reading("screen-zoom", r.name + " " + zoom, r.Number() ? Fixed(r.lpi, 2) + "," + Fixed(r.angle, 2) : "none");
            if (r.name == "Cyan") {
                EXPECT_TRUE(r.Number()) << "the cyan tint's screen at " << zoom << " %: the page's own pixels are there";
            }
            if (!r.Number() || !angles.count(r.name))
                continue;
            EXPECT_NEAR(r.lpi, kLPI, 2.0) << r.name << " at " << zoom << " %: a ruling the page does not carry";
            double const folded = std::fmod(std::fmod(r.angle, 90.0) + 90.0, 90.0);
            EXPECT_NEAR(folded, angles.at(r.name), 2.0) << r.name << " at " << zoom << " %";
        }
    };

    ASSERT_TRUE(Step("start: the sample at actual pixels, the palette beside the main window", startup));

    ASSERT_TRUE(Step("density at 100 %", [&] { density("100"); }));
    ASSERT_TRUE(Step("colour at 100 %", [&] { colour("100"); }));
    ASSERT_TRUE(Step("length at 100 %", [&] { length("100"); }));

    ASSERT_TRUE(Step("2D: the cyan solid patch's width and height", [&] {
        Tool(8);
        ClickMoveClick(place.At(kBar, kBar), place.At(kBar + kPatch - 1, kBar + kPatch - 1),
                       ReadOutCleared(tools, 201, Zero));
        double const truth = kPatch / kDPI;
        double const w = NumberOf(AwaitNumber(tools, 201, "the 2D width", Near(truth, 1.5 / kDPI))),
                     h = NumberOf(AwaitNumber(tools, 203, "the 2D height", Near(truth, 1.5 / kDPI)));
        KeepPalette(tools, "walk-tools-2d.png");
        Reading("length2d", "cyan solid patch",
                Fixed(w, 4) + "," + Fixed(h, 4) + "," + Fixed(truth, 4) + "," + Fixed(truth, 4));
        // Corner pixel to corner pixel: one pixel short of the patch, at most.
        EXPECT_NEAR(w, truth, 1.5 / kDPI);
        EXPECT_NEAR(h, truth, 1.5 / kDPI);
    }));

    ASSERT_TRUE(Step("manual screen: one period of the cyan screen drawn dot to dot", [&] {
        Tool(9);
        // The cyan dots' centres lie P (i cos a + j sin a, -i sin a + j cos a)
        // from the page's corner (pixel-centre coordinates, P = 300 / 65
        // pixels). The line runs from a dot in the tint to its neighbour
        // along the screen's rows. The tool places both ends on whole pixels,
        // so the period of 4.6 pixels is drawn as the nearest whole vector.
        double const P = kDPI / kLPI, a = kCyanAngle * M_PI / 180.0;
        int const left = kBar + kCyanTint * kPatch;
        QPoint from(-1, -1);
        for (int i = 0; i < 1000 && from.x() < 0; ++i)
            for (int j = 0; j < 1000 && from.x() < 0; ++j) {
                double const x = P * (i * std::cos(a) + j * std::sin(a)), y = P * (-i * std::sin(a) + j * std::cos(a));
                if (x > left + 30 && x < left + 60 && y > kBar + 30 && y < kBar + 60)
                    from = QPoint(int(std::floor(x)), int(std::floor(y)));
            }
        ASSERT_GE(from.x(), 0);
        QPoint const to = from + QPoint(int(std::lround(P * std::cos(a))), int(std::lround(-P * std::sin(a))));
        ClickMoveClick(place.At(from.x() + 0.5, from.y() + 0.5), place.At(to.x() + 0.5, to.y() + 0.5),
                       ReadOutCleared(tools, 301, Zero));
        // What the line drawn gives (lines per inch of its length, its
        // direction counter-clockwise), and the screen it stands for.
        double const dx = to.x() - from.x(), dy = to.y() - from.y();
        double const lpi = NumberOf(AwaitNumber(tools, 301, "the manual screen's ruling",
                                                Near(kDPI / std::hypot(dx, dy), 0.01))),
                     angle = NumberOf(AwaitNumber(tools, 303, "the manual screen's angle",
                                                  Near(std::atan2(-dy, dx) * 180.0 / M_PI, 0.01)));
        KeepPalette(tools, "walk-tools-screen-manual.png");
        Reading("screen-manual", "Cyan", Fixed(lpi, 2) + "," + Fixed(angle, 2));
        EXPECT_NEAR(lpi, kDPI / std::hypot(dx, dy), 0.01);
        EXPECT_NEAR(angle, std::atan2(-dy, dx) * 180.0 / M_PI, 0.01);
        EXPECT_NEAR(lpi, kLPI, 0.15 * kLPI) << "a whole-pixel line of one period of " << P << " pixels";
        EXPECT_NEAR(angle, kCyanAngle, 4.0);
    }));

    ASSERT_TRUE(Step("automatic screen over the cyan tint", [&] {
        Tool(10);
        int const left = kBar + kCyanTint * kPatch;
        ClickMoveClick(place.At(left + 5, kBar + 5), place.At(left + 84, kBar + 84), ReadOutCleared(tools, 411, None));
        KeepView("walk-tools-screen-auto-view.png");
        // The integration runs on in idle time: the first row read until it
        // gives the cyan screen, under the limit.
        std::string name;
        double lpi = 0, angle = 0;
        auto folded = [](double a) { return std::fmod(std::fmod(a, 90.0) + 90.0, 90.0); };
        ReadWindowShown<std::string>(
            "the automatic screen read-out of the cyan tint", tools,
            [&](QImage const& shot, e2e::SXWindow const& now) {
                name = ReadText(shot, PalettePane(now, 401).adjusted(-2, -1, 2, 1), kLetters);
                lpi = NumberOf(ReadText(shot, PalettePane(now, 411).adjusted(-2, -1, 2, 1), kNumber));
                angle = NumberOf(ReadText(shot, PalettePane(now, 431).adjusted(-2, -1, 2, 1), kNumber));
                return name + " " + Fixed(lpi, 2) + " " + Fixed(angle, 2);
            },
            [&](std::string const&) {
                return name == "Cyan" && std::abs(lpi - kLPI) <= 2.0 && std::abs(folded(angle) - kCyanAngle) <= 2.0;
            },
            60s);
        KeepPalette(tools, "walk-tools-screen-auto.png");
        Reading("screen", name, Fixed(lpi, 2) + "," + Fixed(angle, 2));
        EXPECT_EQ(name, "Cyan");
        EXPECT_NEAR(lpi, kLPI, 2.0);
        // A square lattice looks the same every 90 degrees.
        EXPECT_NEAR(folded(angle), kCyanAngle, 2.0);
    }));

    ASSERT_TRUE(Step("barcode over no barcode: the palette says so", [&] {
        Tool(13);
        ClickMoveClick(place.At(kBar + 5, kBar + 5), place.At(kBar + 85, kBar + 85));
        std::string const text = AwaitText(tools, 703, kLetters, [](std::string const& t) { return t == "No barcode found"; },
                                           "the barcode read-out");
        KeepPalette(tools, "walk-tools-barcode-none.png");
        Reading("barcode-none", "cyan solid patch", text);
        EXPECT_EQ(text, "No barcode found");
    }));

    ASSERT_TRUE(Step("surface pattern: the pattern under a mixed 2 x 2 spot", [&] {
        Tool(14);
        // A 2 x 2 spot of the cyan tint with ink and paper in it, found on the
        // screen at actual pixels.
        QImage const shot = Settled(MainPaneRect(241));
        int const left = kBar + kCyanTint * kPatch;
        // Mixed also one pixel off either way, in case the click lands a
        // pixel beside the spot.
        auto mixed = [&](int x, int y) {
            int inked = 0;
            for (int k = 0; k < 4; ++k)
                inked += e2e::HasInk(shot.pixel(place.At(x + k % 2, y + k / 2)), e2e::Ink::Cyan) ? 1 : 0;
            return inked > 0 && inked < 4;
        };
        QPoint spot(-1, -1);
        for (int y = kBar + 20; y < kBar + 70 && spot.x() < 0; ++y)
            for (int x = left + 20; x < left + 70 && spot.x() < 0; ++x) {
                bool all = true;
                for (int d = 0; d < 9 && all; ++d)
                    all = mixed(x + d % 3 - 1, y + d / 3 - 1);
                if (all)
                    spot = QPoint(x, y);
            }
        ASSERT_GE(spot.x(), 0);
        // The tool's rectangle keeps the pattern's size wherever the pointer
        // goes: the pointer wanders off to the lower right and comes back.
        QPoint const a = place.At(spot.x(), spot.y());
        m_X.MoveTo(a.x(), a.y());
        m_X.Sync();
        m_X.Click(a.x(), a.y());
        std::this_thread::sleep_for(600ms);
        for (int k = 1; k <= 6; ++k) {
            m_X.MoveTo(a.x() + k, a.y() + k);
            std::this_thread::sleep_for(20ms);
        }
        QPoint const b = place.At(spot.x() + 1, spot.y() + 1);
        m_X.MoveTo(b.x(), b.y());
        m_X.Click(b.x(), b.y());
        KeepPalette(tools, "walk-tools-surface-pattern.png");
        e2e::SXWindow const at = WindowNow(tools).value_or(tools);
        QRect const pane = PalettePane(at, 554).adjusted(2, 2, -2, -2);
        QImage const now = Settled(Frame(at));
        long dark = 0;
        for (int y = pane.top(); y <= pane.bottom(); ++y)
            for (int x = pane.left(); x <= pane.right(); ++x)
                dark += (now.pixel(x, y) & 0xFFFFFFu) != 0xFFFFFFu ? 1 : 0;
        double const share = double(dark) / (double(pane.width()) * pane.height());
        Reading("surfacepattern", "cyan tint 2 x 2", Fixed(share, 4));
        EXPECT_GT(share, 0.001) << "the surface pattern pane stays white";
    }));

    ASSERT_TRUE(Step("the palette's own buttons choose their tools", [&] {
        // Buttons left to right and the Tools menu item of each tool.
        struct SButton {
            int pane;
            int item;
            char const* tool;
        } const buttons[] = {{2, 7, "Object Measurement 1D"}, {3, 8, "Object Measurement 2D"},
                             {4, 9, "Screen Measurement"},    {5, 10, "Automatic Screen Measurement"},
                             {6, 11, "Colour Measurement"},  {7, 12, "Density Measurement"},
                             {8, 13, "Barcode"},             {12, 14, "Surface Pattern"}};
        for (SButton const& b : buttons) {
            SCOPED_TRACE(b.tool);
            QRect const r = PalettePane(WindowNow(tools).value_or(tools), b.pane);
            m_X.Click(r.center().x(), r.center().y());
            // The Tools menu marks the tool in force.
            std::optional<e2e::SXWindow> menu = OpenMenu("Tools");
            ASSERT_TRUE(menu);
            QImage const shot = MenuShot(*menu);
            if (b.pane == 8)
                Keep(shot.copy(menu->x, menu->y, menu->width, menu->height), "walk-tools-menu-barcode.png");
            int const rows = kMenus[size_t(MenuIndex("Tools"))].items, rowHeight = menu->height / rows;
            int marked = 0;
            long most = 0;
            for (int row = 1; row <= rows; ++row) {
                long n = 0;
                for (int y = menu->y + rowHeight * (row - 1) + 2; y < menu->y + rowHeight * row - 2; ++y)
                    for (int x = menu->x + 2; x < menu->x + 22; ++x)
                    {
                        // The mark is black; a highlighted row is blue.
                        QRgb const c = shot.pixel(x, y);
                        n += qRed(c) < 100 && qGreen(c) < 100 && qBlue(c) < 100 ? 1 : 0;
                    }
                if (n > most) {
                    most = n;
                    marked = row;
                }
            }
            m_X.Key("Escape");
            WaitUntil("the menu to close", [&] { return NoPopups(); });
            Reading("palette-button", b.tool, marked == b.item ? "1" : "0");
            EXPECT_EQ(marked, b.item) << "the Tools menu marks item " << marked;
        }
    }));

    // The same readings at the reduced zoom levels, each one step out, down
    // to the first below 10 %. Under the sanitizers (several times slower,
    // beside the whole suite) one reduced level is read; the normal build
    // reads them all.
    bool smallest = false;
    int const levels = Slowness() > 1.0 ? 1 : 12;
    for (int step = 1; step <= levels && place.scale >= 0.1 && !smallest; ++step) {
        std::string level;
        ASSERT_TRUE(Step("zoom out one level", [&] {
            // At the smallest level the item is greyed: the menu is left
            // by Escape. Else it is clicked once.
            std::optional<e2e::SXWindow> menu = OpenMenu("View");
            ASSERT_TRUE(menu);
            int const rows = kMenus[size_t(MenuIndex("View"))].items, rowHeight = menu->height / rows;
            if (!EnabledRows(*menu, rows).at(12)) {
                m_X.Key("Escape");
                ASSERT_TRUE(WaitUntil("the menu to close", [&] { return NoPopups(); }));
                smallest = true;
                return;
            }
            m_X.Click(menu->x + 30, menu->y + rowHeight * 12 + rowHeight / 2);
            ASSERT_TRUE(WaitUntil("the menu to close", [&] { return NoPopups(); }));
            // The page is drawn anew at the level: the patch found twice alike.
            std::optional<SPlace> p, last;
            ASSERT_TRUE(WaitUntil("the page at the next level", [&] {
                last = p;
                p = FindPage(true);
                return p && last && p->scale < place.scale * 0.9 && p->scale > 0.06 &&
                       std::abs(p->scale - last->scale) < 1e-9 && p->origin == last->origin;
            }));
            place = *p;
        }));
        if (smallest)
            break;
        level = ZoomName(place.scale);
        ASSERT_TRUE(Step("density at " + level, [&] { density(level); }));
        ASSERT_TRUE(Step("colour at " + level, [&] { colour(level); }));
        ASSERT_TRUE(Step("length at " + level, [&] { length(level); }));
        // Every reduced level the sample's ladder has (a level pixel there is
        // the mean of 2 x 2 to 4 x 4 of the page's: only the page's own
        // pixels read the screen).
        if (place.scale > 0.12) {
            ASSERT_TRUE(Step("automatic screen at " + level,
                             [&] { screenAtZoom(level.substr(0, level.size() - 1)); }));
        }
    }
    ASSERT_TRUE(Step("position read-out: a zoom under a pointer at rest", [&] {
        // The pointer rests on the cyan solid patch; Ctrl+1 (actual pixels)
        // puts another page point under it without a move. What the read-out
        // shows then is what a nudge of the pointer shows.
        Tool(1); // the hand
        // (From the menu, the main window stays the active one: the view
        // follows a pointer at rest only in the active window, once the
        // window system has given it the keyboard.)
        ASSERT_TRUE(WaitFocus(MainWindow()));
        QPoint const pointer = place.At(kBar + 45, kBar + 45);
        QRect const box = PositionReadOut().adjusted(-2, -1, 2, 1);
        std::string const charset = "0123456789.;[]in";
        auto numbers = [](std::string text) {
            for (char& c : text)
                if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.'))
                    c = ' ';
            double x = -1, y = -1;
            std::sscanf(text.c_str(), "%lf %lf", &x, &y);
            return std::pair<double, double>(x, y);
        };
        // The read-out once it shows a place that `moved` takes (each move
        // below goes far enough to show in its two decimals).
        auto readOut = [&](std::string const& what, std::function<bool(std::pair<double, double>)> const& moved) {
            return ReadShown<std::string>(
                what, box, [&](QImage const& shot) { return ReadText(shot, box, charset); },
                [&](std::string const& t) {
                    auto const v = numbers(t);
                    return v.first >= 0 && v.second >= 0 && moved(v);
                });
        };
        auto apart = [](std::pair<double, double> a, std::pair<double, double> b) {
            return std::abs(a.first - b.first) > 0.05 || std::abs(a.second - b.second) > 0.05;
        };
        m_X.MoveTo(pointer.x(), pointer.y() + 40);
        std::string const below = readOut("the read-out under the pointer", [](auto) { return true; });
        m_X.MoveTo(pointer.x(), pointer.y());
        std::string const before = readOut("the read-out following the pointer onto the patch",
                                           [&](auto v) { return apart(v, numbers(below)); });
        ASSERT_TRUE(m_X.Key("1", {"ctrl"}));
        std::string const after = readOut("the read-out after the zoom, the pointer at rest",
                                          [&](auto v) { return apart(v, numbers(before)); });
        // The nudge: a move aside, shown, and back.
        m_X.MoveTo(pointer.x() + 30, pointer.y());
        std::string const aside = readOut("the read-out after a move aside", [&](auto v) { return apart(v, numbers(after)); });
        m_X.MoveTo(pointer.x(), pointer.y());
        std::string const nudged = readOut("the read-out back at the pointer", [&](auto v) { return apart(v, numbers(aside)); });
        Reading("position", "after Ctrl+1, pointer at rest; after a nudge", after + "; " + nudged);
        auto const a = numbers(after), n = numbers(nudged), b = numbers(before);
        EXPECT_TRUE(apart(a, b)) << "before '" << before << "', after '" << after << "'";
        EXPECT_NEAR(a.first, n.first, 0.011) << "after '" << after << "', nudged '" << nudged << "'";
        EXPECT_NEAR(a.second, n.second, 0.011) << "after '" << after << "', nudged '" << nudged << "'";
    }));
    ASSERT_TRUE(Step("quit: by the File menu", [&] { QuitByMenu(); }));
}

} // namespace
