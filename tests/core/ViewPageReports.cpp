// A corrupt band on view: its file's error is shown once for as long as the
// view lasts, however many page buffers and draws meet it; the repeats go to
// standard error whole, and the next view shows it once again.
#include "platform/RecordingDialogs.h"
#include "viewmodel/RoamManagers.h"

#include "support/PGBBytes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kRowBytes = 8; // a 64 x 64 1-bit page of two bands of 32 rows
constexpr size_t kBandBytes = 32 * kRowBytes;

// The page's first band does not decode; the second is whole.
std::string BrokenPage()
{
    std::vector<uint8_t> rows(kBandBytes);
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = uint8_t(i * 7 + 3);
    qvtest::SPGBFixture f;
    f.header = qvtest::PGBPageKeys(64, 64, 32, 1).Text() + qvtest::PGBEndMarker();
    f.wideOffsets = true;
    std::vector<uint8_t> broken = qvtest::PGBCompress(rows, kRowBytes, false);
    broken[0] = 6; // not the method the reader knows
    f.bands = {{broken, true}, {rows}};
    return f.Build();
}

// One page buffer of the view on the file (each level and each drawing
// buffer of a view is one), asked for the broken band `draws` times.
void Draw(std::string const& bytes, char const* file, int draws)
{
    qvtest::CMemoryPGBPageBuffer page(bytes);
    ASSERT_TRUE(page.Open(nullptr, file, kModeView, true, true));
    for (int i = 0; i < draws; ++i)
        EXPECT_FALSE(page.GetBand(0, 0));
    EXPECT_TRUE(page.GetBand(1, 0)); // the whole band still draws
}

} // namespace

TEST(ViewPageReports, ACorruptBandIsShownOncePerFileAndView)
{
    std::string const bytes = BrokenPage();
    std::string const shown = "Corrupt Image (Decompress error).\r  Mem:page.PGB";
    CRecordingDialogs dialogs;

    // No view: every report is shown, as it always was.
    Draw(bytes, "Mem:page.PGB", 2);
    EXPECT_EQ(dialogs.Texts(), (std::vector<std::string>{shown, shown}));
    dialogs.Clear();

    {
        CRIPRoamManager view(nullptr);
        testing::internal::CaptureStderr();
        for (int buffer = 0; buffer < 3; ++buffer)
            Draw(bytes, "Mem:page.PGB", 2);
        Draw(bytes, "Mem:other.PGB", 1); // another file of the page has its own alert
        std::string const said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(dialogs.Texts(),
                  (std::vector<std::string>{shown, "Corrupt Image (Decompress error).\r  Mem:other.PGB"}));
        // The five repeats, message and file whole.
        size_t repeats = 0;
        for (size_t at = said.find("Corrupt Image (Decompress error). Mem:page.PGB"); at != std::string::npos;
             at = said.find("Corrupt Image (Decompress error). Mem:page.PGB", at + 1))
            ++repeats;
        EXPECT_EQ(repeats, 5u) << said;

        // The next view is made before this one goes, as viewing another page does.
        dialogs.Clear();
        auto next = std::make_unique<CRIPRoamManager>(nullptr);
        Draw(bytes, "Mem:page.PGB", 2);
        EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{shown});
        dialogs.Clear();
        next.reset(); // the newer view goes first: the older one is again the view
        Draw(bytes, "Mem:page.PGB", 1);
        EXPECT_TRUE(dialogs.Texts().empty());
    }
    dialogs.Clear();
    Draw(bytes, "Mem:page.PGB", 1);
    EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{shown});
}
