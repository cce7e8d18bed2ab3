// The palettes' sections in the program itself: a press on a disclosure
// triangle hides or shows its panel, the window shrinking or growing by the
// panel's height at its bottom edge (its top left and the panes above the
// panel where they were, those below moved with the edge), and the panels
// the operator left come back at the next start. CTest runs the suite
// offscreen and once more on a virtual X display.
#include "controls/ControlFixes.h"
#include "foundation/Paths.h"
#include "shell/AppOnTempHome.h"
#include "shell/MainWindow.h"
#include "shell/QuarryviewUI.h"
#include "views/FloatingWindows.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <string>
#include <vector>

namespace {

struct SSection {
    int triangle;
    int panel;
};

struct SPalette {
    char const* name;
    fw::CommandT toggle; // its menu command
    fw::Window* CQuarryviewUI::*window;
    std::vector<SSection> sections;
};

std::vector<SPalette> const kPalettes = {
    {"Dot Gain", 32516, &CQuarryviewUI::mDotGainWindow, {{30, 40}, {51, 60}, {71, 80}}},
    {"Selection", 6400, &CQuarryviewUI::mSelectionWindow, {{30, 40}}},
    {"Light Source", 32530, &CQuarryviewUI::mLightSourceWindow, {{51, 60}, {71, 80}}},
    {"Spectral Data", 32529, &CQuarryviewUI::mSpectralWindow, {{30, 40}, {51, 60}, {71, 80}}},
};

class PaletteSections : public shell_test::AppOnTempHome {
protected:
    PaletteSections() : AppOnTempHome("palette-sections-home") {}
    // The panels kept are stored in the data root, which the program finds
    // once a run: this suite's own root is found afresh, and forgotten
    // again, so that what it keeps reaches no other suite.
    void SetUp() override
    {
        ResetApplicationFolders();
        AppOnTempHome::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(ui_test::ShowAndActivate(Main()));
    }
    void TearDown() override
    {
        AppOnTempHome::TearDown();
        ResetApplicationFolders();
    }

    fw::Window* Window(SPalette const& p) const { return (*ui).*(p.window); }
    // The palette on screen by its menu command (given twice where the
    // core's record of the window, with no session begun, says it is open).
    // With no session there is no light-source set for the core to show:
    // that palette is shown as its view hook shows it.
    fw::Window* Open(SPalette const& p)
    {
        fw::Window* w = Window(p);
        for (int i = 0; i < 2 && w != nullptr && !w->isVisible(); ++i) {
            ui->ObeyCommand(p.toggle, nullptr);
            QApplication::processEvents();
        }
        if (w != nullptr && !w->isVisible() && p.window == &CQuarryviewUI::mLightSourceWindow) {
            w->show();
            QApplication::processEvents();
        }
        return w != nullptr && w->isVisible() ? w : nullptr;
    }
    void Close(SPalette const& p)
    {
        if (Window(p)->isVisible())
            ui->ObeyCommand(p.toggle, nullptr);
        QApplication::processEvents();
        Window(p)->hide();
    }
    static QWidget* PaneOf(QWidget* w, int id)
    {
        fw::Pane* p = fw::FindPaneByID(w, id);
        return p != nullptr ? p->Widget() : nullptr;
    }
    static bool Shown(QWidget* w, int panel) { return !PaneOf(w, panel)->isHidden(); }
    // The operator's press on the triangle, through the window system's events.
    static void Press(QWidget* w, int triangle)
    {
        QWidget* t = PaneOf(w, triangle);
        ui_test::Click(t, t->rect().center());
        QApplication::processEvents();
    }
};

TEST_F(PaletteSections, ATrianglePressHidesOrShowsItsPanelAndResizesThePaletteByIt)
{
    for (SPalette const& p : kPalettes) {
        fw::Window* w = Open(p);
        ASSERT_NE(w, nullptr) << p.name;
        for (size_t i = 0; i < p.sections.size(); ++i) {
            SSection const& s = p.sections[i];
            SCOPED_TRACE(std::string(p.name) + ", triangle " + std::to_string(s.triangle));
            auto* triangle = fw::FindPaneByID<CDisclosureTriangle>(w, s.triangle);
            ASSERT_NE(triangle, nullptr);
            bool const shown = Shown(w, s.panel);
            EXPECT_EQ(triangle->GetValue(), shown ? 1 : 0) << "the triangle does not show its panel's state";
            int const h = PaneOf(w, s.panel)->height();
            ASSERT_GT(h, 0);
            QRect const before = w->geometry();
            // Where each triangle stands in the window: those of the
            // sections below this one follow the bottom edge.
            std::vector<int> tops;
            for (SSection const& other : p.sections)
                tops.push_back(PaneOf(w, other.triangle)->mapTo(w, QPoint(0, 0)).y());

            Press(w, s.triangle);
            int const dh = shown ? -h : h;
            EXPECT_EQ(Shown(w, s.panel), !shown);
            EXPECT_EQ(triangle->GetValue(), shown ? 0 : 1);
            EXPECT_EQ(w->geometry().height(), before.height() + dh) << "the palette's height by the panel's";
            EXPECT_EQ(w->geometry().topLeft(), before.topLeft()) << "the palette moved";
            for (size_t j = 0; j < p.sections.size(); ++j)
                EXPECT_EQ(PaneOf(w, p.sections[j].triangle)->mapTo(w, QPoint(0, 0)).y(), tops[j] + (j > i ? dh : 0))
                    << "triangle " << p.sections[j].triangle;

            // And back.
            Press(w, s.triangle);
            EXPECT_EQ(Shown(w, s.panel), shown);
            EXPECT_EQ(w->geometry(), before);
            for (size_t j = 0; j < p.sections.size(); ++j)
                EXPECT_EQ(PaneOf(w, p.sections[j].triangle)->mapTo(w, QPoint(0, 0)).y(), tops[j]);
        }
        Close(p);
    }
}

// At its largest, as the palettes are placed: every section shown.
TEST_F(PaletteSections, APalettesLargestSizeIsWithEveryPanelShown)
{
    for (SPalette const& p : kPalettes) {
        fw::Window* w = Open(p);
        ASSERT_NE(w, nullptr) << p.name;
        auto* palette = dynamic_cast<CFloatingPalette*>(w);
        ASSERT_NE(palette, nullptr);
        for (SSection const& s : p.sections)
            if (!Shown(w, s.panel))
                Press(w, s.triangle);
        QSize const all = w->frameGeometry().size();
        EXPECT_EQ(palette->LargestFrameSize(), all) << p.name;
        Press(w, p.sections.front().triangle);
        EXPECT_EQ(palette->LargestFrameSize(), all) << p.name << ", a panel hidden";
        Close(p);
    }
}

// The panels the operator left shown and hidden come back at the next start
// of the program on the same home, each triangle showing its panel's state.
TEST_F(PaletteSections, TheNextStartShowsThePanelsAsTheyWereLeft)
{
    // Left: the first of each palette's sections flipped from how it opens,
    // and the last shown.
    std::vector<std::vector<bool>> left;
    std::vector<int> heights;
    for (SPalette const& p : kPalettes) {
        fw::Window* w = Open(p);
        ASSERT_NE(w, nullptr) << p.name;
        if (!Shown(w, p.sections.back().panel))
            Press(w, p.sections.back().triangle);
        Press(w, p.sections.front().triangle);
        std::vector<bool> states;
        for (SSection const& s : p.sections)
            states.push_back(Shown(w, s.panel));
        left.push_back(states);
        heights.push_back(w->height());
    }
    // The next start, on the same home.
    StartAgain();
    ASSERT_FALSE(HasFatalFailure());
    for (size_t k = 0; k < kPalettes.size(); ++k) {
        SPalette const& p = kPalettes[k];
        fw::Window* w = Open(p);
        ASSERT_NE(w, nullptr) << p.name;
        for (size_t i = 0; i < p.sections.size(); ++i) {
            SSection const& s = p.sections[i];
            EXPECT_EQ(Shown(w, s.panel), left[k][i]) << p.name << ", panel " << s.panel;
            EXPECT_EQ(fw::FindPaneByID<CDisclosureTriangle>(w, s.triangle)->GetValue(), left[k][i] ? 1 : 0)
                << p.name << ", triangle " << s.triangle;
        }
        EXPECT_EQ(w->height(), heights[k]) << p.name;
    }
}

} // namespace
