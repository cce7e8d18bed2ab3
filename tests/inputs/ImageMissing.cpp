// A page whose file does not open (gone, or a TIFF cut short before its
// directory) is told "Image doesn't exist!" with the file's name on the line
// after, and once a file while its page is on view: the view's syncs, its
// level builds and the thumbnails open the file again and again. A new view
// tells it again. The folder readers tell it through the deferred warning,
// the RIP's reader through the warning front end.
#include "inputs/len/LENPageBuffer.h"
#include "inputs/rip/RIPPageBuffer.h"
#include "inputs/tiff/TIFFPageBuffer.h"

#include "foundation/Paths.h"
#include "platform/RecordingDialogs.h"
#include "raster/PageReports.h"
#include "support/TiffFixture.h"
#include "support/TiffPages.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

struct SReader {
    const char* name;
    std::function<std::unique_ptr<CPageBuffer>()> make;
    const char* file;
    bool deferred; // through the deferred warning, else the front end
};

std::vector<SReader> const kReaders = {
    {"TIFF", [] { return std::make_unique<CTIFFPageBuffer>(); }, "cut.tif", true},
    {"LEN", [] { return std::make_unique<CLENPageBuffer>(); }, "gone.len", true},
    {"PGB", [] { return std::make_unique<CRIPPageBuffer>(); }, "gone.PGB", false},
};

} // namespace

TEST(ImageMissing, ToldOnceAFileForThePageOnViewWithTheFilesName)
{
    for (SReader const& r : kReaders) {
        SCOPED_TRACE(r.name);
        qvtest::CTiffFolder folder;
        // A TIFF cut inside its header: libtiff finds no directory.
        qvtest::WriteFileBytes(folder.Posix("cut.tif"), std::string("II*\0\x08\0\0", 7));
        std::string const other = folder.HFS("other.tif");
        std::string const path = folder.HFS(r.file);
        std::string const told = "Image doesn't exist!\r  " + PathShown(path);
        CRecordingDialogs dialogs;
        qvtest::CDeferredWarnings deferred;
        auto texts = [&] { return r.deferred ? deferred.Texts() : dialogs.Texts(); };
        auto open = [&](std::string const& p) {
            std::unique_ptr<CPageBuffer> page = r.make();
            EXPECT_FALSE(page->Open(nullptr, p.c_str(), kModeView, true, true));
        };
        {
            CPageReportScope view;
            for (int i = 0; i < 3; ++i)
                open(path);
            EXPECT_EQ(texts(), std::vector<std::string>{told});
            open(other);
            ASSERT_EQ(texts().size(), 2u) << "another file is told too";
            EXPECT_EQ(texts()[1], "Image doesn't exist!\r  " + PathShown(other));
        }
        CPageReportScope next;
        open(path);
        EXPECT_EQ(texts().size(), 3u) << "the next view tells it again";
        EXPECT_EQ(texts().back(), told);
        EXPECT_TRUE((r.deferred ? dialogs.Texts() : deferred.Texts()).empty()) << "nothing the other way";
    }
}
