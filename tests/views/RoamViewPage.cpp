// The page view with its real core on a test page: at 1:1 and at a reduced
// level that fits the frame, what the view shows is what the roam manager's
// tiles hold, placed at their image positions; outside the image it is
// white up to the image's black edge. The two states are also written as
// pictures (gallery/page-view-1to1.png and page-view-fit.png in the build
// folder) for review.
#include "views/RoamView.h"
#include "views/RulerView.h"

#include "raster/BitMap.h"
#include "uisupport/UiTestSupport.h"
#include "viewmodel/TileFixtures.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>

#include <memory>
#include <string>
#include "qv_test_paths.h"

namespace {

constexpr int kPageW = 640, kPageH = 480;
constexpr int kFrameW = 300, kFrameH = 200;

class RoamViewPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        page = std::make_unique<qvtest::STileView>(kPageW, kPageH);
        // Factor 4 is a cached level (the fit); 1 reads the page itself.
        page->roam.script = [](qvtest::CScriptedDownSampleManager& m) {
            m.factors = {1, 2, 4, 8};
            m.startStatus = kDownSampleIdle;
            m.SetLevel(2, true, true, kLevelComplete);
        };
        page->roam.levelPage.width = kPageW / 4;
        page->roam.levelPage.height = kPageH / 4;
        page->roam.levelPage.channels = 3;
        page->roam.levelPage.pixel = qvtest::CellPixel;
        page->Open();
        window = std::make_unique<fw::Window>();
        window->resize(kFrameW + 20, kFrameH + 20);
        view = new CRoamView(fw::PaneInfo{}, window.get(), window.get());
        view->setGeometry(10, 10, kFrameW, kFrameH);
        ASSERT_TRUE(ui_test::ShowAndActivate(window.get()));
        view->Attach(&page->roam, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1, 1, 0.0f,
                     2, 0, 0);
    }
    void TearDown() override
    {
        view->Detach();
        window.reset();
    }

    void Zoom(int level)
    {
        ASSERT_TRUE(page->roam.SetDownSampleLevel(level, false, false, true, true));
        view->UpdateView(1 | 128, 0, 0);
        view->UpdateNow();
    }

    uint32_t Shown(int imageX, int imageY) const
    {
        QPoint const p = QPoint(imageX, imageY) - view->GetScrollPosition();
        return view->GetCanvas().Image().pixel(p) & 0xFFFFFFu;
    }

    // Pixels of the visible part of the image that differ from the tiles
    // the roam manager gives for it; the count of pixels compared.
    int DifferencesFromTiles(int* compared)
    {
        QPoint const s = view->GetScrollPosition();
        QSize const image = view->GetImageSize();
        int const right = std::min(s.x() + kFrameW, image.width()) - 1;
        int const bottom = std::min(s.y() + kFrameH, image.height()) - 1;
        CBitMap* tiles[kTilesPerRequest + 1] = {};
        int done = 0, result = kTilesMore, wrong = 0;
        *compared = 0;
        while (result == kTilesMore) {
            result = page->roam.GetAreaTiles(s.x(), s.y(), right, bottom, tiles, nullptr, &done);
            EXPECT_TRUE(result == kTilesMore || result == kTilesComplete) << result;
            for (int k = 0; k < kTilesPerRequest && tiles[k] != nullptr; ++k) {
                CBitMap const& t = *tiles[k];
                for (int y = 0; y < t.Height(); ++y)
                    for (int x = 0; x < t.Width(); ++x) {
                        int const X = t.OriginX() + x, Y = t.OriginY() + y;
                        if (X < s.x() || Y < s.y() || X > right || Y > bottom)
                            continue;
                        ++*compared;
                        wrong += Shown(X, Y) != (t.Words()[size_t(y) * size_t(t.Width()) + size_t(x)] & 0xFFFFFFu);
                    }
            }
        }
        return wrong;
    }

    void Picture(char const* name)
    {
        QApplication::processEvents();
        QString folder = QStringLiteral(QV_BINARY_DIR "/gallery");
        ASSERT_TRUE(QDir().mkpath(folder));
        QImage grab = ui_test::Grab(window.get());
        EXPECT_FALSE(ui_test::IsBlank(grab));
        EXPECT_TRUE(grab.save(folder + QLatin1Char('/') + QLatin1String(name)));
    }

    std::unique_ptr<qvtest::STileView> page;
    std::unique_ptr<fw::Window> window;
    CRoamView* view = nullptr;
};

TEST_F(RoamViewPage, AtOneToOneTheViewShowsTheTilesOfTheScrolledFrame)
{
    Zoom(page->roam.ZoomInLevels());
    ASSERT_EQ(view->GetImageSize(), QSize(kPageW, kPageH));
    view->UIScrollImageTo(130, 70, true);
    ASSERT_EQ(view->GetScrollPosition(), QPoint(130, 70));
    int compared = 0;
    EXPECT_EQ(DifferencesFromTiles(&compared), 0);
    EXPECT_EQ(compared, kFrameW * kFrameH);
    // A scroll by a strip keeps what was there and draws the rest.
    view->UIScrollImageTo(130 + 64, 70, true);
    EXPECT_EQ(DifferencesFromTiles(&compared), 0);
    Picture("page-view-1to1.png");
}

TEST_F(RoamViewPage, AtTheFittingLevelThePageIsWholeAndEdgedInWhite)
{
    Zoom(page->roam.ZoomInLevels() + 2);
    ASSERT_EQ(view->GetImageSize(), QSize(kPageW / 4, kPageH / 4));
    EXPECT_EQ(view->GetScrollPosition(), QPoint(0, 0));
    int compared = 0;
    EXPECT_EQ(DifferencesFromTiles(&compared), 0);
    EXPECT_EQ(compared, (kPageW / 4) * (kPageH / 4));
    EXPECT_EQ(Shown(kPageW / 4, 50), 0u) << "the image's right edge";
    EXPECT_EQ(Shown(50, kPageH / 4), 0u) << "its bottom edge";
    EXPECT_EQ(Shown(kFrameW - 1, kFrameH - 1), 0xFFFFFFu);
    EXPECT_EQ(Shown(kPageW / 4 + 1, 10), 0xFFFFFFu);
    Picture("page-view-fit.png");
}

// The rulers after a change of page: a page viewed at 1:1 and scrolled,
// then a smaller one, drawn at the top left. The rulers read the new page's
// own coordinates (their frame at the view's scroll position, 0, 0), and
// show what they show when that page is viewed after an unscrolled one.
// The pictures of both rulers are kept (gallery/rulers-after-job-change.png).
TEST(RoamViewRulers, AfterAChangeOfPageTheRulersReadTheNewPagesCoordinates)
{
    qvtest::STileView big(kPageW, kPageH);
    big.Open();
    qvtest::STileView small(kPageW / 4, kPageH / 4);
    small.Open();
    fw::Window window;
    window.resize(kFrameW + 40, kFrameH + 40);
    auto* view = new CRoamView(fw::PaneInfo{}, &window, &window);
    view->setGeometry(20, 20, kFrameW, kFrameH);
    auto* horizontal = new CRulerView(fw::MakePaneInfo(3), &window, QSize(kFrameW, 16));
    horizontal->move(20, 2);
    auto* vertical = new CRulerView(fw::MakePaneInfo(4), &window, QSize(16, kFrameH));
    vertical->move(2, 20);
    ASSERT_TRUE(ui_test::ShowAndActivate(&window));
    auto attach = [&](qvtest::STileView& page) {
        view->Attach(&page.roam, nullptr, nullptr, nullptr, nullptr, horizontal, vertical, nullptr, nullptr, 1, 1,
                     0.0f, 0, 0, 0);
        view->UpdateNow();
    };
    auto frameOf = [](CRulerView* ruler) {
        int l = 0, t = 0, r = 0, b = 0;
        ruler->UIGetFrameRect(l, t, r, b);
        return QPoint(l, t);
    };
    auto rulers = [&] {
        QApplication::processEvents();
        return std::make_pair(ui_test::Grab(horizontal), ui_test::Grab(vertical));
    };

    attach(big);
    ASSERT_GT(view->GetImageSize().width(), kFrameW);
    view->UIScrollImageTo(200, 150, true);
    ASSERT_EQ(view->GetScrollPosition(), QPoint(200, 150));
    ASSERT_EQ(frameOf(horizontal).x(), 200) << "the rulers follow a scroll";
    ASSERT_EQ(frameOf(vertical).y(), 150);
    view->Detach();

    attach(small);
    ASSERT_EQ(view->GetScrollPosition(), QPoint(0, 0));
    EXPECT_EQ(frameOf(horizontal).x(), 0) << "the horizontal ruler reads the last page's offset";
    EXPECT_EQ(frameOf(vertical).y(), 0) << "the vertical ruler reads the last page's offset";
    auto const afterChange = rulers();
    {
        QString folder = QStringLiteral(QV_BINARY_DIR "/gallery");
        ASSERT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(ui_test::Grab(&window).save(folder + QStringLiteral("/rulers-after-job-change.png")));
    }
    view->Detach();

    // The same page on rulers that never showed another: what they must show.
    horizontal->hide();
    vertical->hide();
    horizontal = new CRulerView(fw::MakePaneInfo(3), &window, QSize(kFrameW, 16));
    horizontal->move(20, 2);
    vertical = new CRulerView(fw::MakePaneInfo(4), &window, QSize(16, kFrameH));
    vertical->move(2, 20);
    horizontal->show();
    vertical->show();
    attach(small);
    auto const fresh = rulers();
    EXPECT_TRUE(afterChange.first == fresh.first) << "the horizontal ruler's labels differ";
    EXPECT_TRUE(afterChange.second == fresh.second) << "the vertical ruler's labels differ";
    view->Detach();
}

} // namespace
