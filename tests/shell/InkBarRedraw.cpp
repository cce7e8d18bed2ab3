// The Ink Bar's toggles draw the page on view at once: the application with
// a page of known cyan squares on view, each toggle's message obeyed, and the
// page view's picture read back with no pointer event in between. A view that
// only waited for the pointer (or for an idle pass) to draw would still show
// the picture from before the toggle.
#include "platform/ui/Layout.h"
#include "shell/MainWindow.h"
#include "shell/QuarryviewUI.h"
#include "uisupport/UiTestSupport.h"
#include "viewmodel/TileFixtures.h"
#include "views/RoamView.h"

#include "ScratchHome.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include <algorithm>
#include <memory>

namespace {

constexpr int kPageW = 400, kPageH = 300;

// One cyan ink: full ink in a square, none elsewhere.
bool InSquare(int x, int y) { return x >= 50 && x < 250 && y >= 40 && y < 200; }

// The application with the test page's roam manager as its own, on view.
class InkApp : public CQuarryviewUI {
public:
    void UseRoamManager(CRoamManager* roam)
    {
        m_RoamManager = roam;
        m_PageOnView = roam != nullptr;
    }
};

class InkBarRedraw : public ::testing::Test {
protected:
    void SetUp() override
    {
        shell_test::UseScratchHome("ink-bar-redraw-home");
        ui_test::ResetFramework();
        m_App = std::make_unique<InkApp>();
        ASSERT_TRUE(m_App->Init());
        m_App->CreateWindows();
        m_View = fw::FindPaneByID<CRoamView>(m_App->MainWindow(), 241);
        ASSERT_NE(m_View, nullptr);
        m_Page = std::make_unique<qvtest::STileView>(
            kPageW, kPageH, 1, [](int x, int y, int) { return InSquare(x, y) ? 255 : 0; });
        m_Page->roam.script = [](qvtest::CScriptedDownSampleManager& m) {
            m.factors = {1, 2};
            m.startStatus = kDownSampleIdle;
        };
        m_Page->Open();
        m_App->UIAttachRoamManager(&m_Page->roam, 1, 1, 0.0f, 2, 0, 0);
        m_App->UseRoamManager(&m_Page->roam);
        m_App->MainWindow()->resize(1200, 800);
        m_App->MainWindow()->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        if (m_App) {
            m_App->UseRoamManager(nullptr);
            if (CRoamBase* base = m_App->UIGetRoamBase())
                base->Detach();
        }
        m_App.reset();
        m_Page.reset();
        ui_test::ResetFramework();
    }

    // The view as the window system would be given it now: the pending
    // paint, and nothing else (no pointer event, no idle pass).
    QImage Shown()
    {
        QApplication::sendPostedEvents();
        return ui_test::Grab(m_View);
    }
    static long Changed(QImage const& a, QImage const& b)
    {
        long n = 0;
        for (int y = 0; y < std::min(a.height(), b.height()); ++y)
            for (int x = 0; x < std::min(a.width(), b.width()); ++x)
                n += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
        return n;
    }
    static long Cyan(QImage const& image)
    {
        long n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                QRgb const p = image.pixel(x, y);
                n += qRed(p) < 60 && qGreen(p) > 200 && qBlue(p) > 200 ? 1 : 0;
            }
        return n;
    }

    std::unique_ptr<InkApp> m_App;
    CRoamView* m_View = nullptr;
    std::unique_ptr<qvtest::STileView> m_Page;
};

// Each toggle's message, on and off: the square is drawn otherwise at once
// (View Black: the page has no black plate; Show Negative: the ink is turned
// over), and back exactly as it was.
TEST_F(InkBarRedraw, EachToggleDrawsThePageAtOnceAndBackAsItWas)
{
    QImage const before = Shown();
    long const square = Cyan(before);
    ASSERT_GT(square, 200 * 160 / 2) << "the square's cyan is not on view to begin with";
    struct SToggle {
        fw::CommandT message;
        char const* what;
    } const toggles[] = {{1124, "View Black"}, {1120, "Show Negative"}};
    for (SToggle const& t : toggles) {
        SCOPED_TRACE(t.what);
        ASSERT_TRUE(m_App->ObeyCommand(t.message, nullptr));
        QImage const on = Shown();
        EXPECT_GE(Changed(before, on), square / 2) << "the page still shows the picture from before the toggle";
        ASSERT_TRUE(m_App->ObeyCommand(t.message, nullptr));
        EXPECT_EQ(Shown(), before) << "the page not drawn back as it was";
    }
}

} // namespace
