// The operator's walks to spot inks (fixture and helpers in OperatorWalk.h).
//
// A spot ink under Proof: the walk's own copy of the sample gets a second
// TIFF job, one 8-bit separation of a spot ink named and coloured by its XMP
// ink description, a solid block on paper. Spectral data is imported for the
// paper and the four process inks only, so the spot has no spectrum: under
// Proof it must be drawn in its own colour, as under None.
//
// Spot names in the read-outs: a job of Ghostscript's separations (tiffsep1)
// of a page with the process inks and two spot inks whose names differ only
// at their end ("PANTONE 2195 C", "PANTONE 2195 U"), measured with the
// density tool and the automatic screen tool: each name keeps to its own row
// of the read-out of more than four inks, on one line, the two spots' rows
// are drawn apart, and a name shortened to its pane shows whole in the help
// tag under the pointer.
#include "e2e/OperatorWalk.h"

#include <QFontMetrics>
#include <QGuiApplication>

#include <fstream>
#include <map>
#include <sstream>

namespace {

using namespace qvwalk;

constexpr uint32_t kSpotWidth = 600;
constexpr uint32_t kSpotHeight = 400;
constexpr char kSpotName[] = "PANTONE 185 C";

// An uncompressed 8-bit TIFF, min-is-white, one strip, 300 dpi, whose XMP
// packet names the ink and gives its colour (0.9, 0.4, 0.05): full ink in a
// block at the middle, none round it.
std::string SpotTiff()
{
    std::string const xmp = std::string("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><egInk:name>") + kSpotName +
                            "</egInk:name><egInk:r>0.9</egInk:r><egInk:g>0.4</egInk:g><egInk:b>0.05</egInk:b>"
                            "</x:xmpmeta>";
    std::string pixels;
    for (uint32_t y = 0; y < kSpotHeight; ++y)
        for (uint32_t x = 0; x < kSpotWidth; ++x)
            pixels.push_back(x >= 100 && x < 500 && y >= 80 && y < 320 ? char(0xFF) : char(0));
    return UncompressedTiff(kSpotWidth, kSpotHeight, 8, 300, pixels, xmp);
}

// Spectral data for the paper and the four process inks only (smooth
// made-up reflectances under a light of equal energy), as File > Import
// Spectral Data reads it: the spot ink has none.
std::string ProcessInksFile()
{
    std::ostringstream xml;
    auto colour = [&](char const* name, bool emissive, auto value) {
        xml << "\r\n\t\t<Color Emissive=\"" << (emissive ? "true" : "false") << "\" Enable=\"true\" ColorName=\""
            << name << "\" GainLabel=\"0\" GainValue=\"0\" TrapAdjust=\"0\"";
        for (int i = 0; i < 36; ++i)
            xml << " l" << 380 + 10 * i << "=\"" << value(i) << "\"";
        xml << "/>";
    };
    xml << "<?xml version='1.0' encoding='UTF-8'?>\r\n<Root>\r\n\t<LightSource Name=\"Monitor White\">";
    colour("Equal energy", true, [](int) { return 100.0; });
    xml << "\r\n\t</LightSource>\r\n\t<SpectralData Name=\"Default\">";
    colour("Paper", false, [](int) { return 0.88; });
    double const centres[] = {30.0, 17.0, 5.0};
    char const* const inks[] = {"Cyan", "Magenta", "Yellow"};
    for (int k = 0; k < 3; ++k)
        colour(inks[k], false, [&](int i) {
            double const d = (i - centres[k]) / 5.0;
            return 0.06 + 0.82 * (1.0 - std::exp(-d * d));
        });
    colour("Black", false, [](int) { return 0.04; });
    xml << "\r\n\t</SpectralData>\r\n</Root>\r\n";
    return xml.str();
}

class OperatorSpot : public OperatorWalk {
protected:
    void SetUp() override
    {
        OperatorWalk::SetUp();
        if (HasFatalFailure())
            return;
        // Listed after the sample's job (the jobs go by name).
        WriteSampleFile(fs::path("TIFF") / "Spot_Tiff_S.tif", SpotTiff());
    }

    // Pixels of a clear colour (neither the paper, the view's grey nor black).
    static long Colourful(QImage const& shot, QRect r)
    {
        r = r.intersected(shot.rect());
        long n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                QRgb const p = shot.pixel(x, y);
                n += std::max({qRed(p), qGreen(p), qBlue(p)}) - std::min({qRed(p), qGreen(p), qBlue(p)}) > 60;
            }
        return n;
    }

    // The most frequent colour round a point.
    static QRgb ColourAt(QImage const& shot, QPoint at)
    {
        std::map<QRgb, int> seen;
        for (int y = at.y() - 5; y <= at.y() + 5; ++y)
            for (int x = at.x() - 5; x <= at.x() + 5; ++x)
                ++seen[shot.pixel(x, y) & 0xFFFFFFu];
        return std::max_element(seen.begin(), seen.end(), [](auto const& a, auto const& b) {
                   return a.second < b.second;
               })->first;
    }

    static std::string Rgb(QRgb c)
    {
        return std::to_string(qRed(c)) + "," + std::to_string(qGreen(c)) + "," + std::to_string(qBlue(c));
    }
};

TEST_F(OperatorSpot, AnInkWithoutSpectrumKeepsItsColourUnderProof)
{
    QRect view;
    QPoint centre;
    QRgb none = 0;
    std::vector<std::pair<char const*, std::function<void()>>> const steps = {
        {"start: the main window", [&] { StartProgram(); }},
        {"spectral data: the paper and the process inks imported",
         [&] {
             fs::path const file = m_Root / "scratch" / "Process inks.xml";
             {
                 std::ofstream out(file, std::ios::binary | std::ios::trunc);
                 out << ProcessInksFile();
                 ASSERT_TRUE(out.good());
             }
             ASSERT_TRUE(ChooseItem("File", 4)); // Import Spectral Data...
             std::optional<e2e::SXWindow> chooser = WaitWindow("Open");
             ASSERT_TRUE(chooser);
             ASSERT_TRUE(WaitFocus(*chooser));
             ASSERT_TRUE(m_X.Type(file.string()));
             m_X.Key("Return");
             ASSERT_TRUE(WaitGone("Open"));
             // The chooser hands the keyboard back to the main window as it closes.
             ASSERT_TRUE(WaitFocus(MainWindow()));
         }},
        {"view: the spot job, method None",
         [&] {
             // Every title of the bar learnt while no palette covers it.
             ASSERT_TRUE(OpenMenu(kMenus.back().title));
             m_X.Key("Escape");
             ASSERT_TRUE(WaitUntil("the menus to close", [&] { return NoPopups(); }));
             view = MainPaneRect(241);
             ASSERT_TRUE(WaitUntil("the sample's first page listed", [&] {
                 QImage const shot = Screen();
                 return !shot.isNull() && InkPixels(shot, view, e2e::Ink::Cyan) > 200;
             }, 60s));
             // The job pop-up (pane 314): the spot job is the second.
             ASSERT_TRUE(ChooseFromList("jobs'", MainPaneRect(314).center(), "Home", 1));
             ClickMainPane(325); // View
             ASSERT_TRUE(WaitUntil("the spot's block on view", [&] {
                 QImage const shot = Screen();
                 return !shot.isNull() && InkPixels(shot, view, e2e::Ink::Cyan) == 0 && Colourful(shot, view) > 5000;
             }));
             QImage const shot = Settled(view);
             Keep(shot.copy(view), "walk-spot-None.png");
             QRect box;
             for (int y = view.top(); y <= view.bottom(); ++y)
                 for (int x = view.left(); x <= view.right(); ++x)
                     if (Colourful(shot, QRect(x, y, 1, 1)) == 1)
                         box |= QRect(x, y, 1, 1);
             ASSERT_GT(box.width(), 40);
             ASSERT_GT(box.height(), 40);
             centre = box.center();
             none = ColourAt(shot, centre);
             // The colour its ink description gives: a clear orange.
             EXPECT_GT(qRed(none), qGreen(none) + 60) << Rgb(none);
             EXPECT_GT(qGreen(none), qBlue(none) + 40) << Rgb(none);
         }},
        {"colour method: Proof, the spot read",
         [&] {
             ASSERT_TRUE(ChooseItem("Edit", 2));
             std::optional<e2e::SXWindow> options = WaitWindow("Options");
             ASSERT_TRUE(options);
             ASSERT_TRUE(WaitFocus(*options));
             SLayout const layout = ReadLayout(4000);
             QRect const tabs = layout.panes.at(2).translated(options->x, options->y);
             // Five tabs share the bar's width: Memory, Inputs, Views, Color, Units.
             m_X.Click(tabs.left() + tabs.width() * 7 / 10, tabs.center().y());
             Settled(Frame(*options));
             QRect const methods = layout.panes.at(401).translated(options->x, options->y);
             ASSERT_TRUE(ChooseFromList("methods'", methods.center(), "Home", 2, 60)); // Proof
             // The monitor profile: the last the system offers.
             QRect const profiles = layout.panes.at(402).translated(options->x, options->y);
             ASSERT_TRUE(ChooseFromList("profiles'", profiles.center(), "End", 0));
             ClickPaneOf(*options, 4000, 3); // OK
             ASSERT_TRUE(WaitGone("Options"));
             // Another method closes the page; View shows it again, by one
             // click whichever window was active.
             ASSERT_TRUE(WaitUntil("the page closed", [&] { return Colourful(Screen(), view) < 50; }));
             QImage const closed = Settled(view);
             ASSERT_TRUE(WaitButtonEnabled("View", 325));
             ClickMainPane(325); // View
             bool const shown = WaitUntil("the page on view by the View button's one click", [&] {
                 QImage const shot = Screen();
                 return !shot.isNull() && Changed(closed, shot, view) > 5000;
             });
             ASSERT_TRUE(shown) << "the page on view again";
             // The spot as drawn under Proof: read until it shows None's
             // colour (a view still drawing shows it in part), under the limit.
             auto near = [&](QRgb const& c) {
                 for (int shift : {16, 8, 0})
                     if (std::abs(int((c >> shift) & 0xFF) - int((none >> shift) & 0xFF)) > 6)
                         return false;
                 return true;
             };
             QImage shot;
             QRgb const proof = ReadShown<QRgb>(
                 "the spot drawn under Proof", view, [&](QImage const& now) { return ColourAt(now, centre); }, near,
                 20s, &shot);
             Keep(shot.copy(view), "walk-spot-Proof.png");
             Reading("proof-spot", kSpotName, Rgb(proof));
             for (int shift : {16, 8, 0})
                 EXPECT_NEAR(int((proof >> shift) & 0xFF), int((none >> shift) & 0xFF), 6)
                     << "under Proof " << Rgb(proof) << ", under None " << Rgb(none);
         }},
        {"quit: by the File menu", [&] { QuitByMenu(); }},
    };
    for (auto const& [name, body] : steps)
        if (!Step(name, body))
            break;
}

// ---- Spot names in the read-outs ---------------------------------------------------

// A page of the four process inks and two spot inks of one number in two
// stocks, each a solid block on a light tint of cyan and magenta.
constexpr char kSpotsPage[] = R"(%!PS-Adobe-3.0
<< /PageSize [288 216] >> setpagedevice
0.3 0.2 0.1 0.1 setcmykcolor 10 10 268 196 rectfill
[/Separation (PANTONE 2195 C) /DeviceCMYK {dup 0.9 mul exch 0.3 mul 0 0}] setcolorspace
1 setcolor 30 30 100 80 rectfill
[/Separation (PANTONE 2195 U) /DeviceCMYK {dup 0.8 mul exch 0.2 mul 0 0}] setcolorspace
1 setcolor 150 30 100 80 rectfill
showpage
)";
constexpr char const* kSpotInks[] = {"PANTONE 2195 C", "PANTONE 2195 U"};

// A program on the PATH, or none.
std::string OnPath(char const* program)
{
    char const* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && access((fs::path(dir) / program).c_str(), X_OK) == 0)
            return (fs::path(dir) / program).string();
    return {};
}

// Ghostscript's separations of kSpotsPage into the walk's copy of the
// sample, as the sample's filter reads a job's files ("<job>_<ink>.tif"):
// tiffsep1 names each plate "job_1(<ink>).tif". The inks, in no order.
std::vector<std::string> WriteSpotsJob(std::string const& gs, fs::path const& scratch, fs::path const& folder)
{
    std::vector<std::string> inks;
    fs::path const out = scratch / "gs";
    fs::create_directories(out);
    {
        std::ofstream ps(out / "spots.ps", std::ios::binary | std::ios::trunc);
        ps << kSpotsPage;
        EXPECT_TRUE(ps.good());
    }
    e2e::SRun const run = e2e::Run({gs, "-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "-sDEVICE=tiffsep1", "-r150",
                                    "-sOutputFile=" + (out / "job_1.tif").string(), (out / "spots.ps").string()},
                                   {}, scratch.string(), Limit(60s));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (fs::directory_entry const& e : fs::directory_iterator(out)) {
        std::string const name = e.path().filename().string();
        size_t const open = name.find('('), close = name.rfind(").tif");
        if (open == std::string::npos || close == std::string::npos || close < open)
            continue;
        inks.push_back(name.substr(open + 1, close - open - 1));
        fs::rename(e.path(), folder / ("Spots_" + inks.back() + ".tif"));
    }
    return inks;
}

// The ink of a picture against its paper (BackgroundGrey), summed.
double InkIn(QImage const& shot, QRect r)
{
    r &= shot.rect();
    if (r.isEmpty())
        return 0;
    SInk const ink = InkOf(shot.copy(r));
    double sum = 0;
    for (float v : ink.v)
        sum += v;
    return sum;
}

TEST_F(OperatorSpot, EachSpotsNameKeepsToItsRowInTheReadOuts)
{
    // Only the sample's job beside this walk's own.
    fs::remove(m_Sample / "TIFF" / "Spot_Tiff_S.tif");
    std::string const gs = OnPath("gs");
    if (gs.empty())
        GTEST_SKIP() << "no Ghostscript (gs) on the PATH";
    std::vector<std::string> const inks = WriteSpotsJob(gs, m_Root / "scratch", m_Sample / "TIFF");
    ASSERT_EQ(inks.size(), 6u);
    for (char const* ink : kSpotInks)
        ASSERT_NE(std::find(inks.begin(), inks.end(), ink), inks.end()) << "Ghostscript wrote no " << ink;
    e2e::SXWindow tools;
    std::vector<QRect> spotRows; // the density read-out's panes of the spots' names, on screen
    // A drag over the middle of the view with the tool chosen, then the
    // read-out of more than four inks: a row of 16 pixels an ink, built
    // after the template pane of its name column, until the sixth is named.
    // (The read-outs of the two tools stand in one place: the rows must
    // have changed from what the palette showed before the drag.)
    auto const measure = [&](int nameTemplate) {
        std::optional<e2e::SXWindow> const was = WindowNow(tools);
        ASSERT_TRUE(was);
        QRect const first = PalettePane(tools, nameTemplate).translated(was->x - tools.x, was->y - tools.y);
        QRect const rows(first.left(), first.top(), was->x + was->width - first.left(), 6 * 16);
        QImage const before = Settled(Frame(*was));
        QRect const view = MainPaneRect(241);
        QPoint const c = view.center();
        QPoint const sixth(view.width() / 6, view.height() / 6);
        ClickMoveClick(c - sixth, c + sixth);
        ASSERT_TRUE(WaitUntil("the read-out's six rows", [&] {
            QImage const shot = Screen();
            return !shot.isNull() && Changed(before, shot, rows) > 20 &&
                   InkIn(shot, first.translated(0, 5 * 16)) > 8;
        }));
    };
    // The read-out's name column judged row by row; the panes of the two
    // spots' names on screen.
    auto const checkNames = [&](int nameTemplate, std::string const& what) {
        std::vector<QRect> panes;
        std::optional<e2e::SXWindow> now = WindowNow(tools);
        EXPECT_TRUE(now);
        if (!now)
            return panes;
        QImage const shot = Settled(Frame(*now));
        Keep(shot.copy(Frame(*now)), "walk-spot-names-" + what + ".png");
        QRect const first = PalettePane(tools, nameTemplate).translated(now->x - tools.x, now->y - tools.y);
        QImage const column = shot.copy(QRect(first.left(), first.top(), first.width(), 7 * 16));
        // The name column, four times its size, for the eye.
        Keep(column.scaled(column.size() * 4), "walk-spot-names-" + what + "-column.png");
        // Each row's name as ink per pixel row and column of its pane.
        int const paper = BackgroundGrey(column);
        auto inked = [&](int x, int y) { return qGray(column.pixel(x, y)) < paper - 60; };
        std::vector<int> spots;
        for (int row = 0; row < 6; ++row) {
            int right = -1;
            std::vector<bool> lines(16);
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < column.width(); ++x)
                    if (inked(x, 16 * row + y)) {
                        lines[size_t(y)] = true;
                        right = std::max(right, x);
                    }
            EXPECT_GE(right, 0) << what << " row " << row << " shows no name";
            // The spots' names are the long ones: shortened, they reach
            // across their pane (the process inks' stop short of it).
            if (right < column.width() * 4 / 5)
                continue;
            spots.push_back(row);
            // One line, whole: no ink on the pane's first or last pixel row
            // (a line cut there, or one running on into the next row), and
            // no blank pixel row between two inked ones (two lines).
            EXPECT_FALSE(lines.front()) << what << " row " << row << ": its name is cut at the top";
            EXPECT_FALSE(lines.back()) << what << " row " << row << ": its name runs on into the next row";
            auto const top = std::find(lines.begin(), lines.end(), true);
            auto const bottom = std::find(lines.rbegin(), lines.rend(), true).base();
            EXPECT_EQ(std::find(top, bottom, false), bottom) << what << " row " << row << ": its name on two lines";
        }
        EXPECT_EQ(spots.size(), 2u) << what << ": the rows that read as the two spots' names";
        if (spots.size() != 2)
            return panes;
        EXPECT_NE(column.copy(0, 16 * spots[0], column.width(), 16), column.copy(0, 16 * spots[1], column.width(), 16))
            << what << ": the two spots' rows are drawn alike";
        Reading("spot-name-rows", what, std::to_string(spots[0]) + "," + std::to_string(spots[1]));
        return std::vector<QRect>{first.translated(0, 16 * spots[0]), first.translated(0, 16 * spots[1])};
    };
    std::vector<std::pair<char const*, std::function<void()>>> const steps = {
        {"start: the main window", [&] { StartProgram(); }},
        {"view: the spots' job",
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
             QImage const before = Settled(view);
             ASSERT_TRUE(ChooseFromList("jobs'", MainPaneRect(314).center(), "Home", 1));
             ClickMainPane(325); // View
             ASSERT_TRUE(WaitUntil("the spots' page on view", [&] {
                 QImage const shot = Screen();
                 return !shot.isNull() && Changed(before, shot, view) > 5000;
             }));
             Keep(Settled(view).copy(view), "walk-spot-names-view.png");
         }},
        {"density: the six inks measured",
         [&] {
             ASSERT_TRUE(ChooseItem("Tools", 12)); // Density
             tools = Palette();
             ASSERT_GT(tools.width, 0);
             measure(651);
         }},
        {"density: each name on one line of its own row", [&] { spotRows = checkNames(651, "density"); }},
        {"help tag: a spot's whole name",
         [&] {
             ASSERT_EQ(spotRows.size(), 2u);
             std::set<std::string> tags;
             for (QRect const& pane : spotRows) {
                 std::set<unsigned long> before;
                 for (e2e::SXWindow const& w : m_X.Windows())
                     if (w.overrideRedirect)
                         before.insert(w.id);
                 m_X.MoveTo(pane.center().x(), pane.center().y());
                 m_X.MoveTo(pane.center().x() + 1, pane.center().y());
                 std::optional<e2e::SXWindow> tag;
                 ASSERT_TRUE(WaitUntil("the help tag of the name under the pointer", [&] {
                     for (e2e::SXWindow const& w : m_X.Windows())
                         if (w.overrideRedirect && !before.count(w.id) && w.width > 20 &&
                             std::abs(w.y - pane.bottom()) < 60)
                             return (tag = w), true;
                     return false;
                 }));
                 QImage const shot = Settled(Frame(*tag));
                 Keep(shot.copy(Frame(*tag)), "walk-spot-names-tag-" + std::to_string(tags.size()) + ".png");
                 std::string const read = ReadText(shot, Frame(*tag).adjusted(2, 1, -2, -1), kLetters + "0123456789");
                 Reading("spot-name-tag", std::to_string(tags.size()), read);
                 tags.insert(read);
                 // Off the palette: the tag goes.
                 m_X.MoveTo(pane.left() - 40, pane.top() - 60);
                 ASSERT_TRUE(WaitUntil("the help tag gone", [&] {
                     for (e2e::SXWindow const& w : m_X.Windows())
                         if (w.id == tag->id)
                             return false;
                     return true;
                 }));
             }
             EXPECT_EQ(tags, (std::set<std::string>{kSpotInks[0], kSpotInks[1]}));
         }},
        {"automatic screen: the six inks measured",
         [&] {
             ASSERT_TRUE(ChooseItem("Tools", 10)); // Automatic Screen
             measure(451);
         }},
        {"automatic screen: each name on one line of its own row", [&] { checkNames(451, "screen"); }},
        {"quit: by the File menu", [&] { QuitByMenu(); }},
    };
    for (auto const& [name, body] : steps)
        if (!Step(name, body))
            break;
}

} // namespace
