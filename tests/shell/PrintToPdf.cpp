// Printing the page on view into a PDF file, end to end: the application's
// page view attached to a page of known squares, printed through the PDF
// print system at 300 dpi, and the PDF rendered back by Ghostscript at the
// same resolution. The squares must lie where the page puts them, panel by
// panel: at the page's own size (Print, whatever the view's scale), and at
// the scale that fits the printable area (Print to fit).
#include "platform/ui/Layout.h"
#include "platform/ui/PrintSystem.h"
#include "shell/MainWindow.h"
#include "shell/QuarryviewUI.h"
#include "uisupport/UiTestSupport.h"
#include "viewmodel/TileFixtures.h"
#include "views/RoamView.h"

#include "ScratchHome.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <QImage>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The page at full resolution, 300 dpi, and its known squares.
constexpr int kPageW = 900, kPageH = 600, kDpi = 300;
struct SSquare {
    int x, y, size;
};
// Every square lies on even coordinates, so that the half-size level holds
// the same squares exactly halved. Some cross the panels' edges.
constexpr SSquare kSquares[] = {
    {20, 30, 60}, // first panel only
    {400, 100, 100}, // across the first column's right edge (450 at 1:1)
    {700, 280, 120}, // across the first row's bottom edge (375 at 1:1)
    {100, 500, 40}, // second row
    {850, 550, 50}, // up to the page's bottom right corner
};

bool InSquare(int x, int y, int scaleDown)
{
    for (SSquare const& s : kSquares) {
        int const l = s.x / scaleDown, t = s.y / scaleDown, n = s.size / scaleDown;
        if (x >= l && x < l + n && y >= t && y < t + n)
            return true;
    }
    return false;
}

// Within a pixel of a square's edge, where rendering may round either way.
bool NearAnEdge(int x, int y, int scaleDown)
{
    for (SSquare const& s : kSquares) {
        int const l = s.x / scaleDown, t = s.y / scaleDown, n = s.size / scaleDown;
        bool const nearX = std::abs(x - l) <= 1 || std::abs(x - (l + n)) <= 1;
        bool const nearY = std::abs(y - t) <= 1 || std::abs(y - (t + n)) <= 1;
        bool const spanX = x >= l - 1 && x <= l + n + 1, spanY = y >= t - 1 && y <= t + n + 1;
        if ((nearX && spanY) || (nearY && spanX))
            return true;
    }
    return false;
}

// The paper: 2 x 1.75 inches (whole points) with quarter-inch margins, so the
// printable area at 300 dpi is 450 x 375 pixels whose top left is at (75, 75).
QPageLayout SmallPaper()
{
    return QPageLayout(QPageSize(QSizeF(2.0, 1.75), QPageSize::Inch, QString(), QPageSize::ExactMatch),
        QPageLayout::Portrait, QMarginsF(0.25, 0.25, 0.25, 0.25), QPageLayout::Inch);
}
constexpr int kAreaLeft = 75, kAreaTop = 75, kAreaW = 450, kAreaH = 375;
constexpr int kPaperW = 600, kPaperH = 525;

// A PDF printer that lists one resolution, 300 dpi, as a proofing printer
// may: the print commands then print at 300 dpi.
class Pdf300 : public fw::PdfPrintSystem {
public:
    using PdfPrintSystem::PdfPrintSystem;

protected:
    std::vector<int> ListedResolutions() override { return {kDpi}; }
};

// The application with the test page's roam manager as its own.
class PrintingApp : public CQuarryviewUI {
public:
    void UseRoamManager(CRoamManager* roam) { m_RoamManager = roam; }
};

class PrintToPdf : public ::testing::Test {
protected:
    void SetUp() override
    {
#ifndef QV_GHOSTSCRIPT
        GTEST_SKIP() << "Ghostscript not found";
#endif
        // A folder of this run's own: two runs of the suite on one machine
        // must not print into each other's PDF.
        std::string folder = (fs::path(::testing::TempDir())
            / (std::string("print-to-pdf-") + testing::UnitTest::GetInstance()->current_test_info()->name() + "-XXXXXX")).string();
        ASSERT_NE(mkdtemp(folder.data()), nullptr);
        m_Folder = folder;
        // One data folder for the program, fresh for each test: settings may
        // still be written into it after a test's teardown.
        shell_test::UseScratchHome("print-to-pdf-home");
        ui_test::ResetFramework();
        m_App = std::make_unique<PrintingApp>();
        ASSERT_TRUE(m_App->Init());
        m_App->CreateWindows();
        m_View = fw::FindPaneByID<CRoamView>(m_App->MainWindow(), 241);
        ASSERT_NE(m_View, nullptr);

        // One cyan ink: full ink in the squares, none elsewhere. The level of
        // factor 2 is cached and holds the same squares halved.
        m_Page = std::make_unique<qvtest::STileView>(
            kPageW, kPageH, 1, [](int x, int y, int) { return InSquare(x, y, 1) ? 255 : 0; });
        m_Page->roam.script = [](qvtest::CScriptedDownSampleManager& m) {
            m.factors = {1, 2, 4, 8};
            m.startStatus = kDownSampleIdle;
            m.SetLevel(1, true, true, kLevelComplete);
        };
        m_Page->roam.levelPage.width = kPageW / 2;
        m_Page->roam.levelPage.height = kPageH / 2;
        m_Page->roam.levelPage.channels = 1;
        m_Page->roam.levelPage.pixel = [](int x, int y, int) { return uint8_t(InSquare(x, y, 2) ? 255 : 0); };
        m_Page->Open();
        m_App->UIAttachRoamManager(&m_Page->roam, 1, 1, 0.0f, 2, 0, 0);
        m_App->UseRoamManager(&m_Page->roam);

        m_Printer = std::make_unique<Pdf300>((m_Folder / "print.pdf").string());
        m_Printer->SetPageFormat(SmallPaper());
        ASSERT_TRUE(m_Printer->SetResolution({kDpi, kDpi}));
        m_Was = fw::InstallPrintSystem(m_Printer.get());
    }
    void TearDown() override
    {
        fw::InstallPrintSystem(m_Was);
        if (m_App) {
            // The page's roam manager is the test's, not the core's to delete.
            m_App->UseRoamManager(nullptr);
            if (CRoamBase* base = m_App->UIGetRoamBase())
                base->Detach();
        }
        m_App.reset();
        m_Printer.reset();
        m_Page.reset();
        ui_test::ResetFramework();
        // A failed test keeps its PDF, pages and Ghostscript's log.
        std::error_code ec;
        if (!HasFailure() && !m_Folder.empty())
            fs::remove_all(m_Folder, ec);
    }

    // Puts the level of that reduction factor on view.
    void ViewAtFactor(int factor)
    {
        int level = -1;
        for (int l = 0; l < m_Page->roam.ZoomLevelCount(); ++l)
            if (std::abs(m_Page->roam.LevelZoom(l) - 100.0 / factor) < 1e-9)
                level = l;
        ASSERT_GE(level, 0) << factor;
        ASSERT_TRUE(m_Page->roam.SetDownSampleLevel(level, false, false, true, true));
        m_View->UpdateView(1 | 128, 0, 0);
        ASSERT_EQ(m_View->GetImageSize(), QSize(kPageW / factor, kPageH / factor));
    }

    // The PDF's pages rendered at 300 dpi by Ghostscript.
    std::vector<QImage> RenderedPages()
    {
#ifdef QV_GHOSTSCRIPT
        fs::path const pdf = m_Folder / "print.pdf";
        EXPECT_TRUE(fs::exists(pdf));
        fs::path const out = m_Folder / "rendered";
        fs::create_directories(out);
        std::string const command = std::string("timeout 60 '") + QV_GHOSTSCRIPT
            + "' -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r300 -dGraphicsAlphaBits=1 "
              "-dTextAlphaBits=1 -sOutputFile='"
            + (out / "page-%02d.png").string() + "' '" + pdf.string() + "' >'" + (out / "gs.log").string() + "' 2>&1";
        int const rc = std::system(command.c_str());
        EXPECT_EQ(rc, 0) << "Ghostscript failed, see " << (out / "gs.log");
        std::vector<QImage> pages;
        for (int n = 1;; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, "page-%02d.png", n);
            QImage page(QString::fromStdString((out / name).string()));
            if (page.isNull())
                break;
            pages.push_back(page.convertToFormat(QImage::Format_RGB32));
        }
        return pages;
#else
        return {};
#endif
    }

    // Checks one printed page: the panel whose image origin is (panelX,
    // panelY) in the printed level (reduced by scaleDown), drawn into the
    // printable area. Cyan where a square is, no cyan anywhere else on the
    // paper; a pixel's width of tolerance along the squares' edges.
    static void ExpectPanel(QImage const& page, int panelX, int panelY, int scaleDown, int* inkSeen)
    {
        ASSERT_EQ(page.size(), QSize(kPaperW, kPaperH));
        auto cyan = [](QRgb c) { return qRed(c) < 100 && qGreen(c) > 160 && qBlue(c) > 160; };
        int const levelW = kPageW / scaleDown, levelH = kPageH / scaleDown;
        int wrong = 0;
        for (int py = 0; py < kPaperH; ++py)
            for (int px = 0; px < kPaperW; ++px) {
                int const x = px - kAreaLeft + panelX, y = py - kAreaTop + panelY;
                bool const inArea
                    = px >= kAreaLeft && px < kAreaLeft + kAreaW && py >= kAreaTop && py < kAreaTop + kAreaH;
                bool const inImage = inArea && x >= 0 && y >= 0 && x < levelW && y < levelH;
                bool const expected = inImage && InSquare(x, y, scaleDown);
                bool const seen = cyan(page.pixel(px, py));
                *inkSeen += seen ? 1 : 0;
                if (seen != expected && !(inArea && NearAnEdge(x, y, scaleDown))) {
                    if (wrong < 5)
                        ADD_FAILURE() << "paper pixel (" << px << ", " << py << ") image (" << x << ", " << y
                                      << "): expected " << (expected ? "ink" : "none") << ", seen #" << std::hex
                                      << (page.pixel(px, py) & 0xFFFFFFu) << std::dec;
                    ++wrong;
                }
            }
        EXPECT_EQ(wrong, 0);
    }

    // The area of the squares (reduced by scaleDown) inside an image rectangle.
    static int SquareArea(int left, int top, int width, int height, int scaleDown)
    {
        int area = 0;
        for (int y = top; y < top + height; ++y)
            for (int x = left; x < left + width; ++x)
                area += InSquare(x, y, scaleDown) ? 1 : 0;
        return area;
    }

    // Checks the rendered PDF: the page reduced by scaleDown, on as many
    // panels of the printable area's size as it needs, row by row.
    void ExpectPrintedPanels(int scaleDown)
    {
        int const levelW = kPageW / scaleDown, levelH = kPageH / scaleDown;
        int const across = (levelW + kAreaW - 1) / kAreaW, down = (levelH + kAreaH - 1) / kAreaH;
        std::vector<QImage> const pages = RenderedPages();
        ASSERT_EQ(pages.size(), size_t(across * down));
        for (size_t p = 0; p < pages.size(); ++p) {
            SCOPED_TRACE("page " + std::to_string(p + 1));
            int const panelX = int(p) % across * kAreaW, panelY = int(p) / across * kAreaH;
            int ink = 0;
            ExpectPanel(pages[p], panelX, panelY, scaleDown, &ink);
            // Roughly the squares' area in that panel: nothing lost, nothing doubled.
            int const area = SquareArea(panelX, panelY, kAreaW, kAreaH, scaleDown);
            EXPECT_GT(area, 0);
            EXPECT_NEAR(ink, area, area / 10 + 40);
        }
    }

    std::unique_ptr<PrintingApp> m_App;
    CRoamView* m_View = nullptr;
    std::unique_ptr<qvtest::STileView> m_Page;
    std::unique_ptr<Pdf300> m_Printer;
    fw::PrintSystem* m_Was = nullptr;
    fs::path m_Folder;
};

TEST_F(PrintToPdf, ThePageViewPrintsPanelByPanelWithItsSquaresInPlace)
{
    // 900 x 600 on panels of 450 x 375: two across, two down.
    ViewAtFactor(1);
    QPoint const scroll = m_View->GetScrollPosition();
    m_App->UIInstallPlaceHolderView();
    EXPECT_EQ(m_View->GetScrollPosition(), scroll);
    ExpectPrintedPanels(1);
}

TEST_F(PrintToPdf, PrintKeepsThePagesSizeAndPrintToFitFillsThePaper)
{
    struct SCase {
        char const* name;
        int command;
        int viewFactor;
        int printedFactor;
    };
    // Print asks for the printer's 300 dpi of the 300 dpi page: the page at
    // its own size, whatever the view's scale (its full-size level on four
    // panels). Print to fit: 900 x 600 into 450 x 375 is the scale 1/2 (the
    // smaller of 450/900 and 375/600), the half-size level on one panel,
    // from either level on view.
    SCase const cases[] = {
        {"print from the half-size view", 9, 2, 1},
        {"print to fit from the full-size view", 11295, 1, 2},
        {"print to fit from the half-size view", 11295, 2, 2},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(m_Folder / "print.pdf");
        fs::remove_all(m_Folder / "rendered");
        ViewAtFactor(c.viewFactor);
        ASSERT_TRUE(m_App->ObeyCommand(c.command, nullptr));
        EXPECT_EQ(fw::FindWindowByID(1002), nullptr) << "the printing dialog is gone once printed";
        EXPECT_EQ(m_View->GetImageSize(), QSize(kPageW / c.viewFactor, kPageH / c.viewFactor))
            << "the view's own level is back";
        ExpectPrintedPanels(c.printedFactor);
    }
}

} // namespace
