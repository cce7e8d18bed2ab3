// The newcomer's first run (.ci/run): `xvfb-run -a scripts/run --screenshot
// e2e-newcomer.png` on a fresh home, which starts on the generated sample.
// This checks that picture: the sample's page must be in the page view.
//
// The sample's TIFF job (tools/sample_data.cpp) is A6 at 300 dpi, four
// separations of dense noise each, with 120 blank rows at the top and the
// bottom of every plate. Whatever the zoom, the view shows the inked part
// as one large area mixed of the four inks, with the page's white above and
// below it; the navigator's copy is the same shape, smaller.
#include "e2e/ScreenMarks.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

TEST(Newcomer, TheFirstWindowShowsTheSamplePage)
{
    char const* path = std::getenv("QV_E2E_NEWCOMER_PNG");
    ASSERT_TRUE(path && *path) << "QV_E2E_NEWCOMER_PNG names the newcomer's picture (.ci/run sets it)";
    QImage const shot(QString::fromLocal8Bit(path));
    ASSERT_FALSE(shot.isNull()) << path << " is no picture";
    std::string const why = e2e::CheckSamplePage(shot);
    EXPECT_TRUE(why.empty()) << path << ": " << why;
}

// The check itself, on drawn windows: a page of the inks' overprints in
// view passes, a window of widgets alone does not.
TEST(NewcomerCheck, FindsAPageOfInksAndNotWidgets)
{
    QImage window(1180, 690, QImage::Format_RGB32);
    window.fill(qRgb(239, 239, 239));
    // Widgets: a white list with dark text lines, buttons of greys.
    for (int y = 160; y < 300; ++y)
        for (int x = 880; x < 1170; ++x)
            window.setPixel(x, y, (y % 15 == 7 && x % 9 < 5) ? qRgb(30, 30, 30) : qRgb(255, 255, 255));
    for (int y = 390; y < 420; ++y)
        for (int x = 880; x < 1170; ++x)
            window.setPixel(x, y, qRgb(200 + x % 20, 200 + x % 20, 200 + x % 20));
    EXPECT_FALSE(e2e::CheckSamplePage(window).empty());

    // A page view of noise in the four inks (each pixel one overprint).
    uint32_t seed = 12345;
    for (int y = 40; y < 660; ++y)
        for (int x = 16; x < 870; ++x) {
            seed = seed * 1664525u + 1013904223u;
            int const inks = int(seed >> 28); // C, M, Y, K bits
            bool const k = inks & 8;
            window.setPixel(x, y,
                            k ? qRgb(0, 0, 0) : qRgb(inks & 1 ? 0 : 255, inks & 2 ? 0 : 255, inks & 4 ? 0 : 255));
        }
    EXPECT_EQ(e2e::CheckSamplePage(window), "");
}

} // namespace
