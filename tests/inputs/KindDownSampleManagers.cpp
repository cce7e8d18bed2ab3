// The per-kind down-sample managers on real separations of every kind (those
// of the folder kinds made by their job managers): the kind's reader builds
// the levels, they live under the kind's folder with
// the kind's file names, every kind drops a level once the source is dated
// later, and the managers free their levels for the disk cache when they go.
#include "inputs/FolderDownSampleManager.h"
#include "inputs/len/LENConnection.h"
#include "inputs/pdi/PDIConnection.h"
#include "inputs/ras/RASConnection.h"
#include "inputs/rip/RIPDownSampleManager.h"
#include "inputs/rip/RIPPageBuffer.h"
#include "inputs/tiff/TIFFDownSampleManager.h"
#include "inputs/tiff/TIFFPageBuffer.h"

#include "inputs/cache/DiskGarbageCollector.h"
#include "platform/RecordingDialogs.h"

#include "support/FilesTestSupport.h"
#include "support/LENBytes.h"
#include "support/PDIBytes.h"
#include "support/PGBBytes.h"
#include "support/RASBytes.h"
#include "support/TiffFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

namespace fs = std::filesystem;
using qvtest::CScratchFolder;

namespace {

constexpr int kWidth = 2100, kHeight = 1100; // levels 5 to 8 are written, 8 is the small one

// The separation's rows as host-order words, leftmost pixel in bit 31.
std::vector<uint32_t> Words()
{
    int const per = (kWidth + 31) / 32;
    std::vector<uint32_t> rows(size_t(per) * kHeight);
    qvtest::RasterPlan plan = qvtest::MakeRasterPlan(qvtest::RasterKind::AMHalftone, kWidth, kHeight, 5);
    qvtest::GenerateRasterRows(plan, 0, kHeight, rows.data(), size_t(per));
    return rows;
}

std::string PGBSource()
{
    qvtest::SPGBPageLayout layout;
    layout.width = kWidth;
    layout.height = kHeight;
    layout.bandHeight = 64;
    qvtest::SPGBKeys keys = qvtest::PGBLayoutKeys(layout);
    keys.Set("/XResolution", "2400").Set("/YResolution", "2400");
    return qvtest::BuildPGBPage(layout, keys).bytes;
}

std::string TIFFSource()
{
    qvtest::STiffPage page;
    page.width = kWidth;
    page.height = kHeight;
    page.rowsPerStrip = 64;
    page.compression = COMPRESSION_CCITTFAX4;
    page.data = qvtest::PatternRows(page, 7);
    CScratchFolder temp;
    std::string path = temp.Posix("t.tif");
    EXPECT_TRUE(qvtest::WriteTiff(path, page));
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string LENSource()
{
    qvtest::SLENFixture f;
    f.width = kWidth;
    f.rows = Words();
    return qvtest::BuildLENFile(f);
}

std::string PDISource()
{
    qvtest::SPDIFixture f;
    f.width = kWidth;
    f.rows = Words();
    return qvtest::BuildPDIFile(f);
}

std::string RASSource()
{
    qvtest::SRASFixture f;
    f.width = kWidth;
    f.height = kHeight;
    f.bandHeight = 64;
    f.planes = {Words()};
    return qvtest::BuildRASFile(f);
}

std::string Shown(CRecordingDialogs const& dialogs)
{
    std::string all;
    for (std::string const& t : dialogs.Texts())
        all += t + "\n";
    return all;
}

bool RunBuild(CDownSampleManager& m)
{
    for (int guard = 0; m.DownSampleStatus() == kDownSampleStarted || m.DownSampleStatus() == kDownSampleRunning
         || m.DownSampleStatus() == kDownSampleSmallClosed;
         ++guard)
        if (guard > 100000 || !m.DownSampleBands(false))
            return false;
    return m.DownSampleStatus() == kDownSampleBandsDone && m.EndDownSample();
}

struct SKind {
    char const* name;
    std::function<std::string()> source;
    std::function<std::unique_ptr<CDownSampleManager>(CDiskGarbageCollectorBase*)> make;
    std::function<bool(CPageBuffer*)> isKindsReader;
    char const* folder; // the cache's kind folder
    char const* fileName; // the separation
    char const* levelLeaf; // its level file's name
    bool dated; // levels must carry the source's date
    bool extensionMakesUnique;
};

// A level's name: the leaf without the place, with the source's place put in.
std::string PlacedLeaf(std::string const& leaf, std::string const& source)
{
    char tag[16];
    std::snprintf(tag, sizeof tag, "~%08X", unsigned(uint64_t(SourcePlace(source)) & 0xFFFFFFFFu));
    return leaf.substr(0, leaf.size() - 4) + tag + ".PGB";
}

template <class Manager> std::unique_ptr<CDownSampleManager> Make(CDiskGarbageCollectorBase* cache)
{
    return std::make_unique<Manager>(cache);
}

// Through the kind's job manager, which hands over its disk cache.
template <class JobManager, class Manager>
std::unique_ptr<CDownSampleManager> FromJobManager(CDiskGarbageCollectorBase* cache)
{
    JobManager jobs(cache);
    std::unique_ptr<CDownSampleManager> m(jobs.NewDownSampleManager());
    EXPECT_NE(dynamic_cast<Manager*>(m.get()), nullptr);
    return m;
}

template <class Reader> bool Is(CPageBuffer* page)
{
    return dynamic_cast<Reader*>(page) != nullptr;
}

std::vector<SKind> const& Kinds()
{
    static std::vector<SKind> const kinds = {
        {"RIP", PGBSource, Make<CRIPDownSampleManager>, Is<CRIPPageBuffer>, "QVPGB", "Job12.PGB", "Job12.PGB", false,
            false},
        {"TIFF", TIFFSource, Make<CTIFFDownSampleManager>, Is<CTIFFPageBuffer>, "QVTIFF", "page1.tif", "page1.PGB",
            true, false},
        {"LEN", LENSource, FromJobManager<CLENJobManager, CLENDownSampleManager>, Is<CLENPageBuffer>, "QVLEN",
            "page1.len", "page1.PGB", true, false},
        {"PDI", PDISource, FromJobManager<CPDIJobManager, CPDIDownSampleManager>, Is<CPDIPageBuffer>, "QVPDI",
            "page1.cyn", "page1cyn.PGB", true, true},
        {"RAS", RASSource, FromJobManager<CRASJobManager, CRASDownSampleManager>, Is<CRASPageBuffer>, "QVRAS",
            "page1.ras", "page1.PGB", true, false},
    };
    return kinds;
}

class KindManagers : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.Valid());
        fs::create_directories(scratch.Posix("In"));
        fs::create_directories(scratch.Posix("Work"));
    }
    SKind const& Kind() const { return Kinds()[size_t(GetParam())]; }
    bool Start(CDownSampleManager& m)
    {
        return m.StartDownSample(
            scratch.HFS("In:").c_str(), Kind().fileName, 0, 4, 0, true, 0, 0, 3, 12, scratch.HFS("Work:").c_str());
    }

    CScratchFolder scratch;
    CRecordingDialogs dialogs;
};

TEST_P(KindManagers, BuildFromTheKindsReaderIntoTheKindsFolder)
{
    SKind const& kind = Kind();
    std::string const source = scratch.Posix(std::string("In/") + kind.fileName);
    qvtest::WriteWholeFile(source, kind.source());
    CDiskGarbageCollector cache;
    ASSERT_TRUE(cache.SetWorkSpace(scratch.HFS("Work:").c_str(), 0));
    std::string level8;
    {
        std::unique_ptr<CDownSampleManager> m = kind.make(&cache);
        EXPECT_STREQ(m->ConnectionName(), kind.folder);
        EXPECT_EQ(m->CheckCacheDate(), kind.dated);
        EXPECT_EQ(m->ExtensionMakesUnique(), kind.extensionMakesUnique);
        std::unique_ptr<CPageBuffer> reader(m->NewPageBuffer());
        EXPECT_TRUE(kind.isKindsReader(reader.get()));
        EXPECT_FALSE(reader->Opened());

        ASSERT_TRUE(Start(*m)) << Shown(dialogs);
        ASSERT_TRUE(RunBuild(*m)) << Shown(dialogs);
        ASSERT_TRUE(m->FactorFileName(8, &level8));
        EXPECT_EQ(level8, scratch.HFS("Work:") + kind.folder + ":CID00003:JID0000C:8:"
                              + PlacedLeaf(kind.levelLeaf, scratch.HFS("In:") + kind.fileName));
        EXPECT_TRUE(m->LevelFileCurrent(8));
        ASSERT_EQ(cache.Files().size(), 4u); // factors 5, 6, 7 and 8
        for (auto const& f : cache.Files())
            EXPECT_TRUE(f.inUse) << f.path;
    }
    // Gone: the cache may purge what it showed.
    for (auto const& f : cache.Files())
        EXPECT_FALSE(f.inUse) << f.path;

    // The source dated later (a rewrite of the same size, or a header edit
    // in place): every kind builds again, the RIP kind too.
    fs::last_write_time(source, fs::last_write_time(source) + std::chrono::hours(2));
    std::unique_ptr<CDownSampleManager> m = kind.make(&cache);
    ASSERT_TRUE(Start(*m)) << Shown(dialogs);
    EXPECT_EQ(m->DownSampleStatus(), kDownSampleStarted);
    EXPECT_FALSE(cache.Listed(level8.c_str()));
    ASSERT_TRUE(RunBuild(*m));
    EXPECT_TRUE(m->LevelFileCurrent(8));
}

INSTANTIATE_TEST_SUITE_P(EveryKind, KindManagers, ::testing::Range(0, 5),
    [](::testing::TestParamInfo<int> const& info) { return Kinds()[size_t(info.param)].name; });

// Separations of one PDI page differ only in their extension; their levels
// must not share a file.
TEST(PDIManager, SeparationsOfAPageGetLevelsOfTheirOwn)
{
    CScratchFolder scratch;
    CRecordingDialogs dialogs;
    fs::create_directories(scratch.Posix("In"));
    qvtest::WriteWholeFile(scratch.Posix("In/page1.cyn"), PDISource());
    CPDIDownSampleManager pdi(nullptr);
    ASSERT_TRUE(pdi.StartDownSample(
        scratch.HFS("In:").c_str(), "page1.cyn", 0, 1, 0, false, 0, 0, 3, 12, scratch.HFS("Work:").c_str()));
    std::string cyan, magenta;
    ASSERT_TRUE(pdi.FactorFileName(8, &cyan));
    ASSERT_TRUE(pdi.FactorFileName(8, &magenta, "page1.mag"));
    std::string const folder = scratch.HFS("Work:") + "QVPDI:CID00003:JID0000C:8:";
    EXPECT_EQ(cyan, folder + PlacedLeaf("page1cyn.PGB", scratch.HFS("In:") + "page1.cyn"));
    EXPECT_EQ(magenta, folder + PlacedLeaf("page1mag.PGB", scratch.HFS("In:") + "page1.mag"));
    EXPECT_NE(cyan, magenta);
}

} // namespace
