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

} // namespace
