// The operator's walk through the tone-curve palette on an 8-bit page: a new
// set, editing begun by the palette's edit button, a point's In and Out typed
// into its fields, and the page drawn anew through the curve (fixture and
// helpers in OperatorWalk.h); then the palette on a 1-bit page, which tone
// curves do not act on. The walk's own copy of the sample gets a second TIFF
// job, one 8-bit black separation: a ramp from no ink at the left to full
// ink at the right. A point is changed through its In and Out fields, and
// one added through the free row below the last.
#include "e2e/OperatorWalk.h"

#include <cstring>
#include <sstream>

namespace {

using namespace qvwalk;

constexpr uint32_t kRampWidth = 800;
constexpr uint32_t kRampHeight = 500;

// An 8-bit ramp, min-is-white (a value is the ink's share), 300 dpi.
std::string RampTiff()
{
    std::string pixels;
    for (uint32_t y = 0; y < kRampHeight; ++y)
        for (uint32_t x = 0; x < kRampWidth; ++x)
            pixels.push_back(char(uint8_t(x * 255 / (kRampWidth - 1))));
    return UncompressedTiff(kRampWidth, kRampHeight, 8, 300, pixels);
}

class OperatorCurves : public OperatorWalk {
protected:
    void SetUp() override
    {
        OperatorWalk::SetUp();
        if (HasFatalFailure())
            return;
        // The walk's own sample: the 8-bit ramp joins its 1-bit TIFF job as
        // a second job, listed first.
        WriteSampleFile(fs::path("TIFF") / "Ramp_Tiff_K.tif", RampTiff());
    }

    // Grey pixels of the ramp (neither white nor a colour).
    static long GreyPixels(QImage const& shot, QRect r)
    {
        r = r.intersected(shot.rect());
        long n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                QRgb const p = shot.pixel(x, y);
                int const g = qGray(p);
                n += g < 240 && g > 15 && std::abs(qRed(p) - qBlue(p)) < 12 && std::abs(qRed(p) - qGreen(p)) < 12
                         ? 1
                         : 0;
            }
        return n;
    }

    static long Light(QImage const& shot, QRect r)
    {
        r = r.intersected(shot.rect());
        long n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += qGray(shot.pixel(x, y)) > 200 ? 1 : 0;
        return n;
    }


    // The job pop-up of the main window (pane 314): item n of its list.
    void ChooseJob(int item)
    {
        ASSERT_TRUE(ChooseFromList("jobs'", MainPaneRect(314).center(), "Home", item - 1));
        ClickMainPane(325); // View
    }

    // Types a number into a point field of the palette: the field (or the
    // read-out standing in its place) is clicked, its text selected and
    // replaced; done once the field reads the number.
    void TypeInto(e2e::SXWindow const& w, int pane, std::string const& number)
    {
        SLayout const layout = ReadLayout(6600);
        ASSERT_TRUE(layout.panes.count(pane));
        QRect const r = layout.panes.at(pane).translated(w.x, w.y);
        m_X.MoveTo(r.center().x(), r.center().y());
        m_X.Click(r.center().x(), r.center().y());
        m_X.Key("a", {"ctrl"});
        ASSERT_TRUE(m_X.Type(number));
        double const value = NumberOf(number);
        std::string const shown = AwaitWindowText(w, r.adjusted(2, 1, -2, -1), kNumber,
                                                  [&](std::string const& t) { return NumberOf(t) == value; },
                                                  "the typed number in field " + std::to_string(pane));
        ASSERT_EQ(NumberOf(shown), value) << "the field reads '" << shown << "'";
    }

    // The page once the share of its pixels that differ from `from` is over
    // `least` (a curve in force redraws every grey of the ramp); the share.
    double Redrawn(std::string const& what, QImage const& from, QRect page, double least, QImage* now)
    {
        return ReadShown<double>(
            what, page,
            [&](QImage const& shot) { return double(Changed(from, shot, page)) / double(page.width() * page.height()); },
            [least](double const& share) { return share > least; }, 20s, now);
    }
};

TEST_F(OperatorCurves, PointsTypedOnAnEightBitPageAndThePaletteOnAOneBitPage)
{
    QRect page;
    QImage plain, readOnly;
    std::optional<e2e::SXWindow> w;
    auto onView = [&](e2e::Ink ink) {
        QImage const shot = Screen();
        return !shot.isNull() && InkPixels(shot, MainPaneRect(241), ink) > 200;
    };
    std::vector<std::pair<char const*, std::function<void()>>> const steps = {
        {"start: the main window", [&] { StartProgram(); }},
        {"view: the 8-bit ramp",
         [&] {
             ASSERT_TRUE(OpenMenu(kMenus.back().title));
             m_X.Key("Escape");
             ASSERT_TRUE(WaitUntil("the menus to close", [&] { return NoPopups(); }));
             QRect const view = MainPaneRect(241);
             ASSERT_TRUE(WaitUntil("a page on view", [&] {
                 return GreyPixels(Screen(), view) > 20000 || onView(e2e::Ink::Cyan);
             }, 60s));
             // The jobs are listed by name: Ramp_Tiff, then Sample_Tiff.
             if (onView(e2e::Ink::Cyan)) {
                 ChooseJob(1);
                 if (HasFatalFailure())
                     return;
             }
             ASSERT_TRUE(WaitUntil("the ramp on view", [&] { return GreyPixels(Screen(), view) > 20000; }));
         }},
        {"tone curve: the palette and a new set",
         [&] {
             ASSERT_TRUE(ChooseItem("View", 7)); // the tone-curve display on
             ASSERT_TRUE(ChooseItem("Window", 15));
             w = WaitWindow("Tone Curve");
             ASSERT_TRUE(w);
             SLayout const layout = ReadLayout(6600);
             // The set pop-up: its last item makes a new set.
             QRect const sets = layout.panes.at(10).translated(w->x, w->y);
             ASSERT_TRUE(ChooseFromList("sets'", sets.center(), "End", 0));
             std::optional<e2e::SXWindow> name = WaitWindow("Tone Curve Set Name");
             ASSERT_TRUE(name);
             ASSERT_TRUE(WaitFocus(*name));
             ASSERT_TRUE(m_X.Type("Curve A"));
             m_X.Key("Return");
             ASSERT_TRUE(WaitGone("Tone Curve Set Name"));
             w = WaitWindow("Tone Curve");
             ASSERT_TRUE(w);
             page = OpenPage();
             ASSERT_GT(page.width(), 200);
             plain = Settled(page);
             Keep(plain.copy(page), "walk-tonecurve-plain.png");
             // Before editing the palette says its points are read only and why.
             readOnly = plain.copy(Frame(*w));
             Keep(readOnly, "walk-tonecurve-readonly.png");
             EXPECT_GT(DarkPixels(plain, layout.panes.at(65).translated(w->x, w->y)), 40)
                 << "no note on the read-only palette";
         }},
        {"tone curve: In and Out typed, the page drawn through the curve",
         [&] {
             // Editing begins by the palette's edit button.
             ClickPaneOf(*w, 6600, 63);
             QRect const note = ReadLayout(6600).panes.at(65).translated(w->x, w->y);
             EXPECT_TRUE(WaitUntil("the note to go while editing", [&] { return DarkPixels(Screen(), note) == 0; }));
             // Point 1 of the Default curve, (100, 100): In 60.
             TypeInto(*w, 101, "60");
             if (HasFatalFailure())
                 return;
             // The curve used: the page follows it.
             ClickPaneOf(*w, 6600, 43);
             QImage steep;
             double share = Redrawn("the page drawn through the curve", plain, page, 0.05, &steep);
             Keep(steep.copy(Frame(*w)), "walk-tonecurve-in.png");
             Keep(steep.copy(page), "walk-tonecurve-in-page.png");
             Reading("tonecurve", "In 60 for Out 100", Share(share));
             EXPECT_GT(share, 0.05) << "a steeper curve darkens the ramp";
             // Then Out 50: the same point, lighter.
             TypeInto(*w, 201, "50");
             if (HasFatalFailure())
                 return;
             QImage lowered;
             share = Redrawn("the page drawn through the lowered curve", steep, page, 0.05, &lowered);
             Keep(lowered.copy(Frame(*w)), "walk-tonecurve-out.png");
             Reading("tonecurve", "Out 50 at In 60", Share(share));
             EXPECT_GT(share, 0.05) << "a lower curve lightens the ramp";
             // A new point in the free row below the last: its In first (the
             // curve waits, unused, for its Out), then its Out, then used again.
             TypeInto(*w, 102, "80");
             if (HasFatalFailure())
                 return;
             TypeInto(*w, 202, "90");
             if (HasFatalFailure())
                 return;
             ClickPaneOf(*w, 6600, 43);
             QImage three;
             share = Redrawn("the page drawn through the three points", lowered, page, 0.05, &three);
             Keep(three.copy(Frame(*w)), "walk-tonecurve-new-point.png");
             Reading("tonecurve", "new point In 80 Out 90", Share(share));
             EXPECT_GT(share, 0.05) << "the new point raises the ramp's dark end";
             // The edit button again ends editing (the read-only note is back);
             // the set keeps the curve.
             ClickPaneOf(*w, 6600, 63);
             ASSERT_TRUE(WaitUntil("the palette out of editing: its read-only note back",
                                   [&] { return DarkPixels(Screen(), note) > 40; }));
             QImage const kept = Settled(page);
             EXPECT_LT(Changed(three, kept, page), 50) << "the committed curve draws the page as the edited one";
         }},
        {"view: the 1-bit sample, the palette says tone curves do not apply",
         [&] {
             ChooseJob(2);
             if (HasFatalFailure())
                 return;
             ASSERT_TRUE(WaitUntil("the 1-bit page on view", [&] { return onView(e2e::Ink::Cyan); }));
             // The palette comes back with the page (its window setting stays).
             ASSERT_TRUE(WaitUntil("the palette drawn again", [&] {
                 w = FindWindow("Tone Curve");
                 if (!w)
                     return false;
                 QImage const now = Screen();
                 return !now.isNull() && Light(now, Frame(*w)) > w->width * w->height / 2;
             }));
             QRect const note = ReadLayout(6600).panes.at(65).translated(w->x, w->y);
             // The note that replaces the 8-bit page's, read once it is drawn.
             QImage shot;
             ReadShown<long>(
                 "the 1-bit page's note on the palette", Frame(*w),
                 [&](QImage const& s) {
                     return std::min(DarkPixels(s, note),
                                     Changed(readOnly, s.copy(Frame(*w)), note.translated(-w->x, -w->y)));
                 },
                 [](long const& n) { return n > 40; }, 20s, &shot);
             Keep(shot.copy(Frame(*w)), "walk-tonecurve-1bit.png");
             EXPECT_GT(DarkPixels(shot, note), 40) << "no note on the palette";
             EXPECT_GT(Changed(readOnly, shot.copy(Frame(*w)), note.translated(-w->x, -w->y)), 40)
                 << "the note says the same as on the 8-bit page";
             // The edit button is greyed: a click begins no editing, and the note stays.
             ClickPaneOf(*w, 6600, 63);
             QImage const after = Settled(Frame(*w));
             EXPECT_GT(DarkPixels(after, note), 40) << "editing began on a 1-bit page";
         }},
        {"quit: by the File menu", [&] { QuitByMenu(); }},
    };
    for (auto const& [name, body] : steps)
        if (!Step(name, body))
            break;
}

} // namespace
