// The operator's walk to the automatic screen at the cached zoom levels: the
// walk's own copy of the sample gets a second TIFF job, four 1-bit plates at
// 1200 dpi screened at 150 lpi (cyan 15, magenta 75, yellow 0, black 45
// degrees), a 40 % tint over the whole page. Below 25 % the view shows
// levels read from the disk cache, whose pixel is the mean of 5 x 5 to
// 8 x 8 of the page's: the screen's period of 8 page pixels aliases there
// into a false ruling. At each of them the operator chooses the tool, drags
// inside the tint and reads the palette: every ink the page's screen at its
// own angle, or no number with the palette's note to zoom to actual pixels;
// never another ruling, never a bare "-.--"; the first ink (cyan) a number
// at every level, and wherever it has one, so has every other ink (fixture
// and helpers in OperatorWalk.h).
#include "e2e/OperatorWalk.h"

#include "../../tools/sample_page.h"

namespace {

using namespace qvwalk;

constexpr uint32_t kDPI = 1200;
constexpr double kLPI = 150.0;
constexpr double kTint = 0.4;
// A quarter of the page above 511 pixels: the ladder goes on to 1:8.
constexpr uint32_t kSide = 2400;
struct SInk {
    char letter;
    char const* name;
    double angle; // counter-clockwise
};
constexpr SInk kInks[] = {{'C', "Cyan", 15.0}, {'M', "Magenta", 75.0}, {'Y', "Yellow", 0.0}, {'K', "Black", 45.0}};

// One plate, 1 for ink: a 1-bit TIFF at kDPI.
std::string PlateTiff(SInk const& ink)
{
    uint32_t const rowBytes = (kSide + 7) / 8;
    std::string pixels(size_t(rowBytes) * kSide, '\0');
    sample_page::Screen const screen(kLPI, ink.angle, kDPI);
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x)
            if (screen.Inked(kTint, int(x), int(y))) {
                char& byte = pixels[size_t(y) * rowBytes + x / 8];
                byte = char(uint8_t(byte) | (0x80u >> (x % 8)));
            }
    return UncompressedTiff(kSide, kSide, 1, kDPI, pixels);
}

// What the page shows of the drag's rectangle against the page before it:
// its outline (the marching ants and the corner handles), and the
// integration ticks the view draws inside it, a line across it parallel
// to each side, for as long as the measurement goes on.
struct SDragMarks {
    bool outline = false;
    bool ticks = false;
    bool redrawn = false; // most of the inside changed: the page itself was drawn again
};

SDragMarks DragMarks(QImage const& before, QImage const& now, QRect drag)
{
    SDragMarks marks;
    if (before.isNull() || now.isNull() || before.size() != now.size() ||
        !before.rect().contains(drag.adjusted(-3, -3, 3, 3)))
        return marks;
    auto const changed = [&](int x, int y) { return before.pixel(x, y) != now.pixel(x, y); };
    // The outline: a changed pixel within 2 of each point of its sides
    // (the ants leave some of theirs as they were), along most of them.
    int along = 0, marked = 0;
    auto const near = [&](int x, int y, bool vertical) {
        for (int d = -2; d <= 2; ++d)
            if (vertical ? changed(x + d, y) : changed(x, y + d))
                return true;
        return false;
    };
    for (int x = drag.left(); x <= drag.right(); ++x)
        for (int y : {drag.top(), drag.bottom()}) {
            ++along;
            marked += near(x, y, false) ? 1 : 0;
        }
    for (int y = drag.top(); y <= drag.bottom(); ++y)
        for (int x : {drag.left(), drag.right()}) {
            ++along;
            marked += near(x, y, true) ? 1 : 0;
        }
    marks.outline = 2 * marked >= along;
    // Inside, clear of the outline and its handles: whole lines changed.
    QRect const inside = drag.adjusted(6, 6, -6, -6);
    if (inside.width() < 4 || inside.height() < 4)
        return marks;
    long area = 0;
    int lines = 0;
    for (int x = inside.left(); x <= inside.right(); ++x) {
        int n = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            n += changed(x, y) ? 1 : 0;
        area += n;
        lines += 5 * n >= 4 * inside.height() ? 1 : 0;
    }
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        int n = 0;
        for (int x = inside.left(); x <= inside.right(); ++x)
            n += changed(x, y) ? 1 : 0;
        lines += 5 * n >= 4 * inside.width() ? 1 : 0;
    }
    marks.redrawn = 4 * area >= long(inside.width()) * inside.height();
    marks.ticks = !marks.redrawn && lines > 0;
    return marks;
}

class OperatorScreen : public OperatorWalk {
protected:
    void SetUp() override
    {
        OperatorWalk::SetUp();
        if (HasFatalFailure())
            return;
        // One job of four separations: the sample's TIFF input takes the job
        // and the plate's ink from the file's name (<job>_<ink's letter>.tif).
        // Listed after the sample's job (the jobs go by name).
        for (SInk const& ink : kInks)
            WriteSampleFile(fs::path("TIFF") / (std::string("Tint_Tiff_") + ink.letter + ".tif"), PlateTiff(ink));
    }

    // The page on screen at a reduced level: the tint's box in the view
    // (the view round the page is white), taken once two looks agree.
    std::optional<QRect> PageOnView()
    {
        QRect const view = MainPaneRect(241);
        QImage const shot = Settled(view);
        if (shot.isNull())
            return std::nullopt;
        QRect const box = PageBox(shot, view);
        return box.isEmpty() ? std::nullopt : std::optional<QRect>(box);
    }
};

TEST_F(OperatorScreen, AutomaticScreenAtTheCachedLevelsReadsThePagesScreen)
{
    e2e::SXWindow tools;
    QRect page;
    double zoom = 100.0;
    auto const folded = [](double a) { return std::fmod(std::fmod(a, 90.0) + 90.0, 90.0); };
    auto const angleOf = [](std::string const& name) -> std::optional<double> {
        for (SInk const& ink : kInks)
            if (name == ink.name)
                return ink.angle;
        return std::nullopt;
    };
    auto const fits = [&](SScreenRow const& r) {
        std::optional<double> const a = angleOf(r.name);
        double const d = a ? std::abs(folded(r.angle) - *a) : 90.0;
        return a && std::abs(r.lpi - kLPI) <= 2.0 && std::min(d, 90.0 - d) <= 2.0;
    };

    // The level's automatic screen over a 60 x 60 square at the page's
    // middle, judged ink by ink: each shows the page's screen at its own
    // angle, or no number with the palette's note that the level cannot
    // carry the screen. Read (where the palette stands at each reading)
    // until every ink passes, or to the limit, and then judged as last read.
    auto const screenAt = [&](std::string const& level) {
        ASSERT_TRUE(ChooseItem("Tools", 10)); // Automatic Screen Measurement
        QPoint const c = page.center();
        ASSERT_TRUE(page.contains(c + QPoint(40, 40)) && page.contains(c - QPoint(40, 40)))
            << "the page " << Describe(page) << " is too small to drag in";
        QRect const drag(c - QPoint(30, 30), c + QPoint(30, 30));
        // The page as it stands before the drag, the Tools menu gone from
        // over it.
        ASSERT_TRUE(WaitUntil("the menus to close", [&] { return NoPopups(); }));
        QImage const unmarked = Settled(drag.adjusted(-8, -8, 8, 8));
        ClickMoveClick(drag.topLeft(), drag.bottomRight(), [&] {
            std::optional<e2e::SXWindow> const now = WindowNow(tools);
            QImage const shot = now ? Screen() : QImage();
            return !shot.isNull() &&
                   std::isnan(NumberOf(ReadText(shot, PalettePane(*now, 411).adjusted(-2, -1, 2, 1), kNumber)));
        });
        // The drag's marks on the page: its rectangle looked for as the drag
        // ends (whether the program received it at all), and at each
        // reading whether its measurement is still going on.
        bool outlined = false;
        for (auto const end = WaitEnd(10s); !outlined && Clock::now() < end && m_Program.Running();) {
            outlined = DragMarks(unmarked, Screen(), drag).outline;
            if (!outlined)
                std::this_thread::sleep_for(20ms);
        }
        SDragMarks marks;
        std::vector<SScreenRow> rows;
        double note = 1.0; // the note pane's distance from the note
        auto const noted = [&] { return note < kTextRead; };
        // The note excuses no ink where the first one has its number: the
        // level then carries the screen for every ink, and an ink left
        // without a number was dropped, not refused.
        auto const firstNumbered = [&] {
            return std::any_of(rows.begin(), rows.end(),
                               [](SScreenRow const& r) { return r.name == kInks[0].name && r.Number(); });
        };
        auto const judged = [&](SScreenRow const& r) {
            return r.Number() ? fits(r) : noted() && !firstNumbered();
        };
        std::string const what = "the automatic screen read-out at " + level + " %";
        QImage shot;
        e2e::SXWindow where;
        std::string const said = ReadWindowShown<std::string>(
            what, tools,
            [&](QImage const& picture, e2e::SXWindow const& now) {
                rows = ScreenRows(picture, now);
                note = ScreenNoteDistance(picture, now);
                marks = DragMarks(unmarked, picture, drag);
                outlined = outlined || marks.outline;
                std::string text;
                for (SScreenRow const& r : rows)
                    text += r.name + " " + Fixed(r.lpi, 2) + "/" + Fixed(r.angle, 2) + "; ";
                return text + (noted() ? "the note" : "no note (" + Share(note) + " from it)");
            },
            [&](std::string const&) {
                std::set<std::string> named;
                bool first = false;
                for (SScreenRow const& r : rows) {
                    if (!angleOf(r.name) || !named.insert(r.name).second || !judged(r))
                        return false;
                    first = first || (r.name == kInks[0].name && r.Number());
                }
                return first && named.size() == std::size(kInks);
            },
            60s, &shot, &where);
        KeepPalette(tools, "walk-screen-cached-" + level + ".png");
        // Where the reading fails, the picture it came from, named in each
        // failure below.
        std::string const from = "read '" + said + "' off '" + where.name + "' at " + Describe(Frame(where));
        // A row for each of the job's separations, in the separations'
        // order (the program's, not the inks'): each ink named once.
        std::set<std::string> named;
        bool bad = false;
        for (SScreenRow const& r : rows) {
            Reading("screen-cached", r.name + " " + level,
                    r.Number() ? Fixed(r.lpi, 2) + "," + Fixed(r.angle, 2) : noted() ? "none, noted" : "none");
            bool const own = angleOf(r.name).has_value();
            bool const once = named.insert(r.name).second;
            EXPECT_TRUE(own) << "a row named '" << r.name << "' at " << level << " %; " << from;
            EXPECT_TRUE(once) << r.name << " named twice at " << level << " %; " << from;
            bad = bad || !own || !once || !judged(r);
            if (r.name == kInks[0].name) {
                EXPECT_TRUE(r.Number()) << "the first ink's screen at " << level
                                        << " %: the page's own pixels are under the drag; " << from;
                bad = bad || !r.Number();
            }
            if (!own)
                continue;
            if (!r.Number()) {
                if (firstNumbered())
                    ADD_FAILURE() << r.name << " at " << level << " % shows no number where " << kInks[0].name
                                  << " shows one: every ink has its number at a level that carries the screen"
                                  << (noted() ? " (the palette's note excuses none of them)" : "") << "; " << from;
                else
                    EXPECT_TRUE(noted()) << r.name << " at " << level << " % shows no number, and the palette no note ("
                                         << Share(note) << " from \"" << kScreenNote << "\"); " << from;
                continue;
            }
            EXPECT_NEAR(r.lpi, kLPI, 2.0) << r.name << " at " << level << " %: a ruling the page does not carry; "
                                          << from;
            double const d = std::abs(folded(r.angle) - *angleOf(r.name));
            EXPECT_LE(std::min(d, 90.0 - d), 2.0) << r.name << " at " << level << " % read " << r.angle << "; " << from;
        }
        EXPECT_EQ(named.size(), std::size(kInks)) << "the inks named at " << level << " %; " << from;
        bad = bad || named.size() != std::size(kInks);
        bool const answered = std::any_of(rows.begin(), rows.end(), [](SScreenRow const& r) { return r.Number(); });
        if (bad && answered) {
            ADD_FAILURE() << "the reading at " << level << " % came from " << KeepReadPicture(what, shot);
        } else if (bad) {
            // Which way the drag ended where the palette did not answer it.
            std::string const dragEnded =
                !outlined      ? "the drag was not received: no rectangle on the page after it"
                : marks.ticks  ? "still measuring: the integration ticks stand inside the rectangle"
                : marks.redrawn ? "the page under the rectangle was drawn again: its marks cannot be told"
                : marks.outline ? "the measurement was dropped: the rectangle stands without ticks"
                                : "the measurement was dropped: the rectangle was taken off the page";
            ADD_FAILURE() << "the reading at " << level << " % came from " << KeepReadPicture(what, shot) << "; "
                          << dragEnded;
        }
    };

    std::vector<std::pair<char const*, std::function<void()>>> const steps = {
        {"start: the main window", [&] { StartProgram(); }},
        {"view: the tint job at actual pixels, the tools palette beside the main window",
         [&] {
             // Every title of the bar learnt while no palette covers it.
             ASSERT_TRUE(OpenMenu(kMenus.back().title));
             m_X.Key("Escape");
             ASSERT_TRUE(WaitUntil("the menus to close", [&] { return NoPopups(); }));
             QRect const view = MainPaneRect(241);
             ASSERT_TRUE(WaitUntil("the sample's first page listed", [&] {
                 QImage const shot = Screen();
                 return !shot.isNull() && InkPixels(shot, view, e2e::Ink::Cyan) > 200;
             }, 60s));
             // The job pop-up (pane 314): the tint job is the second.
             ASSERT_TRUE(ChooseFromList("jobs'", MainPaneRect(314).center(), "Home", 1));
             QImage const before = Settled(view);
             ClickMainPane(325); // View
             ASSERT_TRUE(WaitChanged("the tint job on view", before, view, 5000));
             ASSERT_TRUE(ChooseItem("View", 10)); // Actual Pixels
             zoom = AwaitZoom("the zoom pop-up at actual pixels", [](double z) { return std::abs(z - 100.0) < 0.05; });
             ASSERT_NEAR(zoom, 100.0, 0.05);
             ASSERT_TRUE(ChooseItem("Tools", 3)); // Measurement Tools
             tools = Palette();
             ASSERT_GT(tools.width, 0);
         }},
    };
    for (auto const& [name, body] : steps)
        if (!Step(name, body))
            return;

    // Out one level at a time by the View menu: 50, 33.3 and 25 % are read
    // from the page, the four below from the cache. A cached level is built
    // in idle time; the view goes to it once it is there, as the operator
    // sees in the zoom pop-up.
    double const ladder[] = {50.0, 100.0 / 3.0, 25.0, 20.0, 100.0 / 6.0, 100.0 / 7.0, 12.5};
    for (double next : ladder) {
        // As the zoom pop-up names a reduced level, without the percent sign.
        std::string const level = Fixed(next, 1);
        ASSERT_TRUE(Step("zoom out to " + level + " %", [&] {
            ASSERT_TRUE(ChooseItem("View", 13)); // Zoom Out
            zoom = ReadShown<double>(
                "the zoom pop-up at " + level + " %", MainPaneRect(100),
                [&](QImage const& shot) { return ZoomShown(shot); },
                [&](double const& z) { return std::abs(z - next) < 0.06; }, 60s);
            ASSERT_NEAR(zoom, next, 0.06);
            if (next > 25.0)
                return;
            // The page drawn at the level: its box as wide as the level makes it.
            std::optional<QRect> box;
            ASSERT_TRUE(WaitUntil("the page drawn at " + level + " %", [&] {
                box = PageOnView();
                return box && std::abs(box->width() - kSide * next / 100.0) <= 3.0 &&
                       std::abs(box->height() - kSide * next / 100.0) <= 3.0;
            }, 60s)) << (box ? Describe(*box) : std::string("no page"));
            page = *box;
        }));
        if (next >= 25.0)
            continue;
        ASSERT_TRUE(Step("automatic screen at " + level + " %", [&] { screenAt(level); }));
    }
    ASSERT_TRUE(Step("quit: by the File menu", [&] { QuitByMenu(); }));
}

} // namespace
