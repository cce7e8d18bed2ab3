// The operator's walk to a spot ink under Proof: the walk's own copy of the
// sample gets a second TIFF job, one 8-bit separation of a spot ink named
// and coloured by its XMP ink description, a solid block on paper. Spectral
// data is imported for the paper and the four process inks only, so the spot
// has no spectrum: under Proof it must be drawn in its own colour, as under
// None (fixture and helpers in OperatorWalk.h).
#include "e2e/OperatorWalk.h"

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

} // namespace
