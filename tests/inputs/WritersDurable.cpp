// Every writer a page operation hands a result to (TIFF, RAS, LEN, PDI)
// leaves the file it closed whole on disk: a power cut after its close and
// after a later sync of its folder (as the commit that follows makes) finds
// every byte of it, whichever way the disk chose what to keep (the model:
// support/PowerCuts.h).
#include "inputs/len/LENPageBuffer.h"
#include "inputs/pdi/PDIPageBuffer.h"
#include "inputs/ras/RASPageBuffer.h"
#include "inputs/tiff/TIFFPageBuffer.h"
#include "platform/FileCalls.h"
#include "platform/RecordingDialogs.h"
#include "raster/PageBufferWriter.h"

#include "support/FilesTestSupport.h"
#include "support/LENBytes.h"
#include "support/PDIBytes.h"
#include "support/PowerCuts.h"
#include "support/RASBytes.h"
#include "support/TiffPages.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace qvtest;
using namespace qvtest::powercuts;

namespace {

// A source page of the kind, written into the folder and opened.
struct SKind {
    char const* name;
    char const* result; // the written file's name
    std::function<std::unique_ptr<CPageBuffer>(CScratchFolder const&)> source;
};

template <typename Page>
std::unique_ptr<CPageBuffer> Opened(CScratchFolder const& folder, char const* name, std::string const& bytes)
{
    WriteWholeFile(folder.Posix(name), bytes);
    auto page = std::make_unique<Page>();
    if (!page->Open(nullptr, folder.HFS(name).c_str(), 0x87, true, true))
        return nullptr;
    return page;
}

std::vector<uint32_t> Rows(int width, int height)
{
    return GenerateRasterPage(MakeRasterPlan(RasterKind::FM, width, height, 7));
}

SKind const kKinds[] = {
    {"TIFF", "result.tif",
     [](CScratchFolder const& folder) -> std::unique_ptr<CPageBuffer> {
         STiffPage p;
         p.width = 100;
         p.height = 40;
         p.rowsPerStrip = 16;
         p.data = PatternRows(p, 3);
         if (!WriteTiff(folder.Posix("source.tif"), p))
             return nullptr;
         auto page = std::make_unique<CTIFFPageBuffer>();
         if (!OpenTiffPage(*page, folder.HFS("source.tif")))
             return nullptr;
         return page;
     }},
    {"RAS", "result.ras",
     [](CScratchFolder const& folder) {
         SRASFixture f;
         f.planes = {Rows(f.width, f.height)};
         return Opened<CRASPageBuffer>(folder, "source.ras", BuildRAS(f).bytes);
     }},
    {"LEN", "result.len",
     [](CScratchFolder const& folder) {
         SLENFixture f;
         f.rows = Rows(f.width, 12);
         return Opened<CLENPageBuffer>(folder, "source.len", BuildLENFile(f));
     }},
    {"PDI", "result.mag",
     [](CScratchFolder const& folder) {
         SPDIFixture f;
         f.rows = Rows(f.width, 12);
         return Opened<CPDIPageBuffer>(folder, "source.mag", BuildPDIFile(f));
     }},
};

// Every band of the page's size through the writer, each row a pattern.
bool WriteWhole(CPageBuffer& source, CPageBufferWriter& writer)
{
    int const width = source.ImageWidth(false), height = source.ImageHeight(false);
    int const depth = source.RasterDepth(), unit = source.PackingUnit();
    int const band = std::max(1, source.BandHeight());
    int64_t const rowBytes = CPageBufferWriter::RowBytes(width, depth, unit);
    for (int y = 0, b = 0; y < height; y += band, ++b) {
        int const lines = std::min(band, height - y);
        std::vector<uint8_t> rows(size_t(rowBytes) * size_t(lines), 0);
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i] = uint8_t(i * 7 + y);
        if (!writer.WriteBand(b, rows.data(), width, lines, depth, unit))
            return false;
    }
    return true;
}

} // namespace

TEST(WritersDurable, AFileAWriterClosedWholeIsOnDiskWhateverTheDiskKeptOfTheRest)
{
    for (SKind const& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        CScratchFolder folder;
        CRecordingDialogs dialogs;
        std::unique_ptr<CPageBuffer> source = kind.source(folder);
        ASSERT_NE(source, nullptr);
        CPowerCuts cuts({folder.Posix()});
        {
            std::unique_ptr<CPageBufferWriter> writer(source->NewPageBufferWriter());
            ASSERT_NE(writer, nullptr);
            ASSERT_TRUE(writer->Open(nullptr, folder.HFS(kind.result).c_str(), "Magenta", source.get()));
            ASSERT_TRUE(WriteWhole(*source, *writer));
            ASSERT_TRUE(writer->Close(false));
        }
        // The commit that follows syncs the folder: the file's name is on disk.
        int const at = open(folder.Posix().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(at, 0);
        EXPECT_EQ(PlatformSync(at), 0);
        close(at);
        cuts.Stop();
        std::string const written = ReadAll(folder.Posix(kind.result));
        ASSERT_GT(written.size(), 0u);
        for (Disk_Type how : kEveryDisk) {
            CPowerCuts::Tree const kept = cuts.CutAt(cuts.Syncs(), how);
            auto const file = kept.find(folder.Posix(kind.result));
            ASSERT_NE(file, kept.end()) << DiskDescribed(how);
            EXPECT_TRUE(file->second.bytes == written)
                << DiskDescribed(how) << ": " << file->second.bytes.size() << " bytes of " << written.size() << " kept";
        }
    }
}
