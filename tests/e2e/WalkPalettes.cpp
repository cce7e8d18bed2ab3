// The operator's walk through the palettes: separations, dot gain, tone curve,
// ink limits and colour management, read back from the screen
// (fixture and helpers in OperatorWalk.h).
#include "e2e/OperatorWalk.h"

#include <cmath>
#include <map>
#include <fstream>
#include <sstream>

namespace {

using namespace qvwalk;

class OperatorPalettes : public OperatorWalk {
protected:
    // The page of the sample on view (the View button), drawn in its inks.
    void ViewPage()
    {
        // Every title of the bar learnt while no palette covers it.
        ASSERT_TRUE(OpenMenu(kMenus.back().title));
        m_X.Key("Escape");
        ASSERT_TRUE(WaitUntil("the menus to close", [&] { return NoPopups(); }));
        QRect const page = MainPaneRect(241);
        ASSERT_TRUE(WaitUntil("the sample's first page listed", [&] {
            QImage const shot = Screen();
            return !shot.isNull() && InkPixels(shot, page, e2e::Ink::Cyan) > 200;
        }, 60s));
        ClickMainPane(325);
        ASSERT_TRUE(WaitUntil("the page on view", [&] {
            QImage const shot = Screen();
            return !shot.isNull() && InkPixels(shot, page, e2e::Ink::Cyan) > 200 &&
                   InkPixels(shot, page, e2e::Ink::Magenta) > 200;
        }));
    }

    // Rows of the separations table that show a swatch (the table is pane
    // 22 of layout 1300, its rows 16 pixels high, the swatch column pane 23).
    int SeparationRows(QImage const& shot, e2e::SXWindow const& w)
    {
        SLayout const layout = ReadLayout(1300);
        QRect const table = layout.panes.at(22).translated(w.x, w.y);
        int const swatch = layout.panes.at(23).width();
        int rows = 0;
        for (int top = table.top(); top + 16 <= table.bottom(); top += 16) {
            long marked = 0;
            for (int y = top + 2; y < top + 14; ++y)
                for (int x = table.left() + 2; x < table.left() + swatch - 2; ++x) {
                    QRgb const p = shot.pixel(x, y);
                    marked += qGray(p) < 200 ? 1 : 0;
                }
            if (marked < 20)
                break;
            ++rows;
        }
        return rows;
    }
};

TEST_F(OperatorPalettes, SeparationsDotGainInkLimits)
{
    std::vector<std::pair<char const*, std::function<void()>>> const steps = {
        {"start: the main window", [&] { StartProgram(); }},
        {"view: the sample's page", [&] { ViewPage(); }},
        {"separations: a row per plate of the composite on view",
         [&] {
             ASSERT_TRUE(ActivateMain());
             m_X.Key("s", {"ctrl", "shift"}); // Window > Separations
             std::optional<e2e::SXWindow> w = WaitWindow("Separations");
             ASSERT_TRUE(w);
             QImage shot;
             e2e::SXWindow at = *w;
             int const rows = ReadWindowShown<int>(
                 "the separations' four rows", *w,
                 [&](QImage const& s, e2e::SXWindow const& now) { return SeparationRows(s, now); },
                 [](int const& n) { return n == 4; }, 20s, &shot, &at);
             Keep(shot.copy(Frame(at)), "walk-separations.png");
             Reading("separations", "sample composite", std::to_string(rows));
             EXPECT_EQ(rows, 4) << "the sample's page has four plates";
             // The palette takes the keyboard as it opens: once it has it,
             // one click gives it back to the main window.
             ASSERT_TRUE(WaitFocus(*w));
             ASSERT_TRUE(ActivateMain());
             m_X.Key("s", {"ctrl", "shift"});
             ASSERT_TRUE(WaitGone("Separations"));
         }},
        {"dot gain: a larger laser dot changes the page",
         [&] {
             ASSERT_TRUE(ChooseItem("View", 6)); // the dot-gain display on
             ASSERT_TRUE(ChooseItem("Window", 13));
             std::optional<e2e::SXWindow> w = WaitWindow("Dot Gain");
             ASSERT_TRUE(w);
             SLayout const layout = ReadLayout(6000);
             auto pane = [&](int id) { return layout.panes.at(id).translated(w->x, w->y); };
             QRect const page = OpenPage();
             ASSERT_GT(page.width(), 200);
             QImage const before = Settled(page);
             Keep(before.copy(Frame(*w)), "walk-dotgain-before.png");
             // The plot (200 x 200 from the frame's top-left) is whole: its
             // identity line runs from the bottom-left corner, so it passes
             // (30, 169) of the plot.
             QRect const plot = pane(81);
             auto dark = [&](QImage const& shot, int x, int y) {
                 for (int dy = -1; dy <= 1; ++dy)
                     for (int dx = -1; dx <= 1; ++dx)
                         if (qGray(shot.pixel(plot.left() + x + dx, plot.top() + y + dy)) < 100)
                             return true;
                 return false;
             };
             EXPECT_GE(plot.height(), 200) << "the plot's frame cuts its lower part off";
             EXPECT_TRUE(dark(before, 30, 169)) << "no identity line near the plot's bottom-left corner";
             EXPECT_TRUE(dark(before, 170, 29)) << "no identity line near the plot's top-right corner";
             // Editing begins by the window's edit toggle, once: it took
             // when the palette's read-only note has gone. The colour is
             // then used and its laser dot dragged to the largest.
             QRect const note = pane(65);
             ASSERT_GT(DarkPixels(before, note), 40) << "no read-only note before editing";
             ClickPaneOf(*w, 6000, 63);
             ASSERT_TRUE(WaitUntil("editing begun by the edit toggle's one click (the read-only note gone)",
                                   [&] { return DarkPixels(Screen(), note) == 0; }));
             QImage shot = Settled(Frame(*w));
             ClickPaneOf(*w, 6000, 43);
             ASSERT_TRUE(WaitChanged("the colour used", shot, pane(43), 5));
             QRect const slider = pane(61);
             shot = Settled(Frame(*w));
             m_X.Drag(slider.left() + 6, slider.center().y(), slider.right() + 20, slider.center().y());
             ASSERT_TRUE(WaitChanged("the laser dot's handle to move", shot, slider, 20));
             // Judged on the page as drawn with the larger dot: read until
             // its tints have darkened, under the limit.
             QImage after;
             double const share = ReadShown<double>(
                 "the page drawn with the larger dot", page,
                 [&](QImage const& now) {
                     return double(Changed(before, now, page)) / double(page.width() * page.height());
                 },
                 [](double const& v) { return v > 0.05; }, 20s, &after);
             Keep(after.copy(Frame(*w)), "walk-dotgain-after.png");
             Keep(after.copy(page), "walk-dotgain-page.png");
             Reading("dotgain", "laser dot largest", Share(share));
             EXPECT_GT(share, 0.05) << "a larger laser dot darkens every screened tint";
             // The edit toggle again ends editing, once: the read-only note
             // is back.
             ClickPaneOf(*w, 6000, 63);
             ASSERT_TRUE(WaitUntil("editing ended by the edit toggle's one click (the read-only note back)",
                                   [&] { return DarkPixels(Screen(), note) > 40; }));
             // Its Window menu item is checked while it shows, and only then.
             EXPECT_EQ(ItemChecked("Window", 13), std::optional<bool>(true)) << "Window > Dot Gain";
             // The palette closes by the close box at the left of its title strip.
             m_X.Click(w->x + 8, w->y + 8);
             ASSERT_TRUE(WaitGone("Dot Gain"));
             EXPECT_EQ(ItemChecked("Window", 13), std::optional<bool>(false)) << "Window > Dot Gain";
             ASSERT_TRUE(ChooseItem("View", 6)); // the display off again
         }},
        {"ink limits: the two-ink solid over a 100 % limit is marked",
         [&] {
             QRect const page = OpenPage();
             QImage const before = Settled(page);
             // The sample's colour bar: the C+M overprint (pure blue), 200 %
             // of ink, under the tool strip's 280 % but over a 100 % limit.
             QRect box;
             // (Screened tints overprint to green pixels too: only runs of a solid count.)
             // The bar is the topmost solid blue (the discs below overprint to blue too).
             for (int y = page.top(); y <= page.bottom() && (box.isEmpty() || y <= box.bottom() + 1); ++y)
                 for (int x = page.left(), run = 0; x <= page.right(); ++x) {
                     run = (before.pixel(x, y) & 0xFFFFFFu) == 0x0000FFu ? run + 1 : 0;
                     if (run >= 40)
                         box |= QRect(x - run + 1, y, run, 1);
                 }
             ASSERT_GT(box.width(), 20) << "the C+M patch of the colour bar is not in sight";
             QRect const patch = box.adjusted(2, 2, -2, -2);
             ASSERT_GT(patch.width(), 20);
             ASSERT_TRUE(ChooseItem("View", 5)); // Ink Limits
             ASSERT_TRUE(WaitUntil("the menus to close", [&] { return NoPopups(); }));
             QPoint const field = MainPane(126); // the maximum, in the tool strip
             QRect const fieldRect = MainPaneRect(126).adjusted(2, 1, -2, -1);
             m_X.Click(field.x(), field.y());
             m_X.Key("End");
             for (int i = 0; i < 4; ++i)
                 m_X.Key("BackSpace");
             ASSERT_TRUE(m_X.Type("100"));
             m_X.Key("Return");
             // The field has the keyboard while the pointer is over it, and
             // its text cursor would be read as part of the number. The
             // pointer leaves it (for the view's corner, where a move does
             // nothing), the field hands the keyboard back, and the number it
             // holds is read once it shows no cursor.
             QPoint const away = MainPaneRect(241).topLeft() + QPoint(4, 4);
             m_X.MoveTo(away.x(), away.y());
             std::string const typed = AwaitWindowText(MainWindow(), fieldRect, kNumber,
                                                       [](std::string const& t) { return t == "100"; },
                                                       "the limit taken in the tool strip");
             ASSERT_EQ(typed, "100");
             // Marked: drawn in the maximum's colour, the swatch beside the field.
             QPoint const swatch = MainPane(128);
             QRgb const mark = Screen().pixel(swatch.x(), swatch.y()) & 0xFFFFFFu;
             auto marked = [&](QImage const& shot) {
                 long n = 0;
                 for (int y = patch.top(); y <= patch.bottom(); ++y)
                     for (int x = patch.left(); x <= patch.right(); ++x)
                         n += (shot.pixel(x, y) & 0xFFFFFFu) == mark ? 1 : 0;
                 return n;
             };
             QImage after;
             double const share = ReadShown<double>(
                 "the over-limit patch marked", page,
                 [&](QImage const& now) { return double(marked(now)) / double(patch.width() * patch.height()); },
                 [](double const& v) { return v > 0.95; }, 20s, &after);
             Keep(after.copy(page), "walk-inklimits.png");
             Reading("inklimit", "C+M solid at limit 100", Share(share));
             EXPECT_GT(share, 0.95) << "200 % of ink against a 100 % limit";
             ASSERT_TRUE(ChooseItem("View", 5));
         }},
        {"quit: by the File menu", [&] { QuitByMenu(); }},
    };
    for (auto const& [name, body] : steps)
        if (!Step(name, body))
            break;
}

// A palette's sections as the walk presses their triangles: the palette's
// window menu item, its title, its layout and its sections (the triangle and
// the panel it opens and closes, with the panel's name for the readings).
struct SSections {
    char const* name;
    int item; // of the Window menu
    int layout;
    struct SSection {
        int triangle, panel;
        char const* what;
    };
    std::vector<SSection> sections;
};

// Every disclosure triangle of every palette pressed on screen, each press
// read from the window system: the palette's height changes by the panel's,
// its place stays. Each palette is read with every panel shown, each one
// hidden and all hidden, then left with some shown and closed; at the next
// start each opens with the panels it was left with.
TEST_F(OperatorPalettes, DisclosureTrianglesOpenAndCloseTheirPanels)
{
    std::vector<SSections> const palettes = {
        {"Dot Gain", 13, 6000, {{30, 40, "Colours"}, {51, 60, "Settings"}, {71, 80, "Curve"}}},
        {"Selection", 14, 6400, {{30, 40, "Position and size"}}},
        {"Light Source", 17, 9400, {{51, 60, "Measurement"}, {71, 80, "Spectrum"}}},
        {"Spectral Data", 16, 9000, {{30, 40, "Colours"}, {51, 60, "Measurement"}, {71, 80, "Spectrum"}}},
    };
    auto size = [](e2e::SXWindow const& w) { return std::to_string(w.width) + "x" + std::to_string(w.height); };
    // The palette's window once the window system holds it still.
    auto settled = [&](std::string const& name) {
        std::optional<e2e::SXWindow> last, now;
        WaitUntil("'" + name + "' to settle", [&] {
            now = FindWindow(name);
            bool const same = now && last && Frame(*now) == Frame(*last);
            last = now;
            return same;
        });
        return now;
    };
    // Which panels show, told from the window's height: the one set of
    // panels whose heights take the layout's height (every panel shown) to it.
    auto panelsShown = [](SSections const& p, SLayout const& layout, int height) {
        std::optional<std::vector<bool>> found;
        int matches = 0;
        for (unsigned set = 0; set < (1u << p.sections.size()); ++set) {
            int h = layout.size.height();
            std::vector<bool> shown;
            for (size_t i = 0; i < p.sections.size(); ++i) {
                shown.push_back((set & (1u << i)) != 0);
                if (!shown.back())
                    h -= layout.panes.at(p.sections[i].panel).height();
            }
            if (h == height) {
                found = shown;
                ++matches;
            }
        }
        return matches == 1 ? found : std::nullopt;
    };
    // The heights each palette was left with at the quit.
    std::map<std::string, int> left;
    auto walkPalette = [&](SSections const& p) {
        ASSERT_TRUE(ChooseItem("Window", p.item));
        ASSERT_TRUE(WaitWindow(p.name));
        std::optional<e2e::SXWindow> w = settled(p.name);
        ASSERT_TRUE(w);
        SLayout const layout = ReadLayout(p.layout);
        std::optional<std::vector<bool>> opened = panelsShown(p, layout, w->height);
        ASSERT_TRUE(opened) << "'" << p.name << "' opened at " << size(*w) << ", no set of its panels";
        std::vector<bool> shown = *opened;
        // One press on triangle i, where it stands now (moved up by the
        // panels hidden above it); the window's height as the window system
        // has it afterwards, its place kept.
        auto press = [&](size_t i) {
            std::optional<e2e::SXWindow> const before = FindWindow(p.name);
            ASSERT_TRUE(before);
            SSections::SSection const& s = p.sections[i];
            QRect const triangle = layout.panes.at(s.triangle);
            int above = 0;
            for (size_t j = 0; j < p.sections.size(); ++j)
                if (!shown[j] && layout.panes.at(p.sections[j].panel).top() < triangle.top())
                    above += layout.panes.at(p.sections[j].panel).height();
            m_X.Click(before->x + triangle.center().x(), before->y + triangle.center().y() - above);
            int const dh = layout.panes.at(s.panel).height() * (shown[i] ? -1 : 1);
            std::string const what = std::string("'") + p.name + "' " + (shown[i] ? "closing " : "opening ") +
                                     s.what + " by its triangle: " + std::to_string(before->height) + " to " +
                                     std::to_string(before->height + dh) + " high";
            std::optional<e2e::SXWindow> after;
            ASSERT_TRUE(WaitUntil(what, [&] {
                after = FindWindow(p.name);
                return after && after->height == before->height + dh;
            })) << "the window is " << (after ? size(*after) : std::string("gone"));
            EXPECT_EQ(QPoint(after->x, after->y), QPoint(before->x, before->y)) << what << ": the palette moved";
            shown[i] = !shown[i];
        };
        auto read = [&](std::string const& what) {
            std::optional<e2e::SXWindow> const now = settled(p.name);
            ASSERT_TRUE(now);
            Reading("palette-panels", std::string(p.name) + ", " + what, size(*now));
        };
        for (size_t i = 0; i < shown.size(); ++i)
            if (!shown[i])
                press(i);
        ASSERT_FALSE(HasFatalFailure());
        read("all shown");
        ASSERT_EQ(FindWindow(p.name)->height, layout.size.height()) << "every panel shown, as its layout";
        for (size_t i = 0; i < shown.size() && shown.size() > 1; ++i) {
            press(i);
            ASSERT_FALSE(HasFatalFailure());
            read(std::string(p.sections[i].what) + " hidden");
            press(i);
            ASSERT_FALSE(HasFatalFailure());
        }
        for (size_t i = 0; i < shown.size(); ++i)
            press(i);
        ASSERT_FALSE(HasFatalFailure());
        read("all hidden");
        // Left otherwise than it first opens: its first panel alone shown,
        // a palette of one panel with it hidden.
        if (shown.size() > 1)
            press(0);
        ASSERT_FALSE(HasFatalFailure());
        std::optional<e2e::SXWindow> const now = settled(p.name);
        ASSERT_TRUE(now);
        left[p.name] = now->height;
        Keep(Screen().copy(Frame(*now)), std::string("walk-panels-") + std::to_string(p.layout) + ".png");
        m_X.Click(now->x + 8, now->y + 8); // its close box
        ASSERT_TRUE(WaitGone(p.name));
    };
    std::vector<std::pair<std::string, std::function<void()>>> steps = {
        {"start: the main window", [&] { StartProgram(); }},
        {"view: the sample's page", [&] { ViewPage(); }},
    };
    for (SSections const& p : palettes)
        steps.push_back({std::string("triangles: ") + p.name, [&, p] { walkPalette(p); }});
    steps.push_back({"quit: by the File menu", [&] { QuitByMenu(); }});
    steps.push_back({"later start: each palette with the panels it was left with", [&] {
                         RestartAndLogOn();
                         ASSERT_FALSE(HasFatalFailure());
                         ViewPage();
                         ASSERT_FALSE(HasFatalFailure());
                         for (SSections const& p : palettes) {
                             ASSERT_TRUE(ChooseItem("Window", p.item));
                             ASSERT_TRUE(WaitWindow(p.name));
                             std::optional<e2e::SXWindow> const w = settled(p.name);
                             ASSERT_TRUE(w);
                             Reading("palette-panels", std::string(p.name) + ", at the next start", size(*w));
                             EXPECT_EQ(w->height, left[p.name]) << "'" << p.name << "' was left " << left[p.name]
                                                                << " high";
                             m_X.Click(w->x + 8, w->y + 8);
                             ASSERT_TRUE(WaitGone(p.name));
                         }
                     }});
    steps.push_back({"quit: by the File menu", [&] { QuitByMenu(); }});
    for (auto const& [name, body] : steps)
        if (!Step(name, body))
            break;
}

// The spectral data of the sample's inks as the spectral data file of
// File > Import Spectral Data holds them: one ink set and one light named as
// the selected (first) ones, so that they take their places; reflectances
// of smooth made-up inks, each absorbing one third of the spectrum, under a
// light of equal energy (the first light, "Monitor White", is all zero until
// it is measured).
std::string PressInksFile()
{
    auto reflectance = [](int ink, int i) {
        if (ink < 0)
            return 0.88;
        if (ink == 3)
            return 0.04;
        double const centre = ink == 0 ? 30.0 : ink == 1 ? 17.0 : 5.0;
        double const d = (i - centre) / 5.0;
        return 0.06 + 0.82 * (1.0 - std::exp(-d * d));
    };
    std::ostringstream xml;
    xml << "<?xml version='1.0' encoding='UTF-8'?>\r\n<Root>\r\n\t<LightSource Name=\"Monitor White\">"
        << "\r\n\t\t<Color Emissive=\"true\" Enable=\"true\" ColorName=\"Equal energy\" GainLabel=\"0\""
        << " GainValue=\"0\" TrapAdjust=\"0\"";
    for (int i = 0; i < 36; ++i)
        xml << " l" << 380 + 10 * i << "=\"100\"";
    xml << "/>\r\n\t</LightSource>\r\n\t<SpectralData Name=\"Default\">";
    char const* const names[] = {"Paper", "Cyan", "Magenta", "Yellow", "Black"};
    for (int k = 0; k < 5; ++k) {
        xml << "\r\n\t\t<Color Emissive=\"false\" Enable=\"true\" ColorName=\"" << names[k]
            << "\" GainLabel=\"0\" GainValue=\"0\" TrapAdjust=\"0\"";
        for (int i = 0; i < 36; ++i)
            xml << " l" << 380 + 10 * i << "=\"" << reflectance(k - 1, i) << "\"";
        xml << "/>";
    }
    xml << "\r\n\t</SpectralData>\r\n</Root>\r\n";
    return xml.str();
}

// Edit > Options > Color: each colour method against None, on the page as
// the View button shows it after OK, with the inks' spectral data imported
// first (the spectral methods mix the inks from their spectra; without
// spectra they show the inks as None does). Method 1 ("Monitor") mixes the
// inks' own colours as None does: its picture is read, not required to
// differ.
TEST_F(OperatorPalettes, ColourMethodsChangeThePicture)
{
    QImage none;
    QRect page;
    // Pixels of a clear colour (the inks in every method; not the paper,
    // the view's grey or black).
    auto colourful = [](QImage const& shot, QRect r) {
        r = r.intersected(shot.rect());
        long n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                QRgb const p = shot.pixel(x, y);
                int const hi = std::max({qRed(p), qGreen(p), qBlue(p)}), lo = std::min({qRed(p), qGreen(p), qBlue(p)});
                n += hi - lo > 60 ? 1 : 0;
            }
        return n;
    };
    // Chooses method `item` (0 None .. 5 Simulation) on the Color page of
    // the options and views the page again.
    auto method = [&](int item) {
        ASSERT_TRUE(ChooseItem("Edit", 2));
        std::optional<e2e::SXWindow> options = WaitWindow("Options");
        ASSERT_TRUE(options);
        ASSERT_TRUE(WaitFocus(*options));
        SLayout const layout = ReadLayout(4000);
        QRect const tabs = layout.panes.at(2).translated(options->x, options->y);
        // Five tabs share the bar's width: Memory, Inputs, Views, Color, Units.
        m_X.Click(tabs.left() + tabs.width() * 7 / 10, tabs.center().y());
        QRect const popup = layout.panes.at(401).translated(options->x, options->y);
        Settled(Frame(*options)); // (the dialog may open on the Color page)
        ASSERT_TRUE(ChooseFromList("methods'", popup.center(), "Home", item, 60));
        // The monitor profile: the last the system offers (Ghostscript's
        // display profiles are installed where the program looks; the first
        // item may be the stored name, empty at first).
        QRect const profiles = layout.panes.at(402).translated(options->x, options->y);
        ASSERT_TRUE(ChooseFromList("profiles'", profiles.center(), "End", 0));
        ClickPaneOf(*options, 4000, 3); // OK
        ASSERT_TRUE(WaitGone("Options"));
        // Another method closes the page; View shows it again, by one
        // click whichever window was active.
        ASSERT_TRUE(WaitUntil("the page closed", [&] {
            QImage const shot = Screen();
            return !shot.isNull() && colourful(shot, page) < 50;
        }));
        ASSERT_TRUE(WaitButtonEnabled("View", 325));
        ClickMainPane(325); // View
        bool const shown = WaitUntil("the page on view by the View button's one click", [&] {
            QImage const shot = Screen();
            return !shot.isNull() && colourful(shot, page) > 200;
        });
        ASSERT_TRUE(shown) << "the page on view again";
    };
    std::vector<std::pair<std::string, std::function<void()>>> steps = {
        {"start: the main window", [&] { StartProgram(); }},
        {"spectral data: the sample's inks imported",
         [&] {
             fs::path const file = m_Root / "scratch" / "Press inks.xml";
             {
                 std::ofstream out(file, std::ios::binary | std::ios::trunc);
                 out << PressInksFile();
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
        {"view: the sample's page, method None",
         [&] {
             ViewPage();
             page = MainPaneRect(241);
             none = Settled(page);
             Keep(none.copy(page), "walk-colour-None.png");
         }},
    };
    char const* const names[] = {"None", "Monitor", "Proof", "Spectral", "Device link", "Simulation"};
    for (int item = 1; item <= 5; ++item)
        steps.push_back({std::string("colour method: ") + names[item], [&, item] {
                             method(item);
                             if (HasFatalFailure())
                                 return;
                             // The page as drawn in the method: read until it differs
                             // from None's (Monitor mixes as None does: read once
                             // settled), under the limit.
                             QImage shot;
                             double const share = ReadShown<double>(
                                 std::string("the page in the method ") + names[item], page,
                                 [&](QImage const& now) {
                                     return double(Changed(none, now, page)) / double(page.width() * page.height());
                                 },
                                 [item](double const& v) { return item < 2 || v > 0.05; }, 20s, &shot);
                             std::string tag = names[item];
                             std::replace(tag.begin(), tag.end(), ' ', '-');
                             Keep(shot.copy(page), "walk-colour-" + tag + ".png");
                             Reading("colourmethod", names[item], Share(share));
                             if (item >= 2) {
                                 EXPECT_GT(share, 0.05) << "the page in method " << names[item] << " as in None";
                             }
                         }});
    steps.push_back({"quit: by the File menu", [&] { QuitByMenu(); }});
    // A method that changes nothing is read and the walk goes on to the next.
    for (size_t i = 0; i < steps.size(); ++i)
        if (!Step(steps[i].first, steps[i].second) && (i < 3 || !m_Program.Running()))
            break;
}

} // namespace
