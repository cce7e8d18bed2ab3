// The level a view needs first, made before the rest from the source at its
// own factor, in pieces on every core: its file must be the file the whole
// build makes (bytes, pixels and header), whatever the factor, the sizes,
// the source's bands against the pieces, 1-bit or 8-bit, PGB or G4 TIFF;
// and the rest of the build that follows must leave every other level file
// as the whole build leaves it.
#include "inputs/cache/DownSampleManager.h"

#include "foundation/Paths.h"
#include "inputs/rip/RIPDownSampleManager.h"
#include "inputs/rip/RIPPageBuffer.h"
#include "inputs/tiff/TIFFDownSampleManager.h"
#include "platform/RecordingDialogs.h"

#include "support/FileFaults.h"
#include "support/FilesTestSupport.h"
#include "support/PGBBytes.h"
#include "support/TiffFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>

namespace fs = std::filesystem;
using qvtest::CScratchFolder;

namespace {

int Status(CDownSampleManager& m) { return m.DownSampleStatus(); }

bool Running(CDownSampleManager& m)
{
    return Status(m) == kDownSampleStarted || Status(m) == kDownSampleRunning || Status(m) == kDownSampleSmallClosed;
}

// Slices until every band is reduced and finishes, as the view's slices
// do, until nothing is left to build (the rest after levels made in pieces
// comes as one build after another).
bool RunBuild(CDownSampleManager& m)
{
    for (int guard = 0; Running(m) || Status(m) == kDownSampleBandsDone; ++guard) {
        if (guard > 1000000)
            return false;
        if (Status(m) == kDownSampleBandsDone ? !m.EndDownSample() : !m.DownSampleBands(false))
            return false;
    }
    return Status(m) == kDownSampleIdle;
}

int IndexOf(CDownSampleManager& m, int factor)
{
    for (int i = 0; i < m.LevelCount(); ++i)
        if (m.LevelFactor(i) == factor)
            return i;
    return -1;
}

// The level files under a workspace, by their path below it, with their bytes.
std::map<std::string, std::string> LevelFiles(std::string const& posix)
{
    std::map<std::string, std::string> files;
    if (!fs::exists(posix))
        return files;
    for (auto const& e : fs::recursive_directory_iterator(posix))
        if (e.is_regular_file())
            files[fs::relative(e.path(), posix).string()] = qvtest::ReadWholeFile(e.path().string());
    return files;
}

// The path below the workspace of a factor's level (the cache folder names it).
std::string FactorEntry(std::map<std::string, std::string> const& files, int factor)
{
    std::string const part = "/" + std::to_string(factor) + "/";
    for (auto const& [name, bytes] : files)
        if (name.find(part) != std::string::npos)
            return name;
    return "";
}

// A path below the workspace as the HFS path's tail.
// The level files made are the whole build's: the same names, the same bytes.
void ExpectTheWholeBuildsFiles(std::map<std::string, std::string> const& made,
                               std::map<std::string, std::string> const& wanted)
{
    ASSERT_EQ(made.size(), wanted.size());
    for (auto const& [path, bytes] : wanted) {
        ASSERT_EQ(made.count(path), 1u) << path;
        EXPECT_TRUE(made.at(path) == bytes) << path << " differs from the whole build's";
    }
}

std::string ReplaceSlashes(std::string path)
{
    std::replace(path.begin(), path.end(), '/', ':');
    return path;
}

// A level read back through the PGB reader: width x height bytes.
std::vector<uint8_t> LevelPixels(std::string const& hfs, int* width, int* height)
{
    std::vector<uint8_t> pixels;
    CRIPPageBuffer page;
    if (!page.Open(nullptr, hfs.c_str(), kModeView, true, true)) {
        ADD_FAILURE() << "level does not open: " << hfs;
        return pixels;
    }
    *width = page.ImageWidth(false);
    *height = page.ImageHeight(false);
    const int rowBytes = (*width + 3) / 4 * 4;
    pixels.resize(size_t(*width) * size_t(*height));
    for (int b = 0, y = 0; y < *height; ++b) {
        const int lines = std::min(page.BandHeight(), *height - y);
        EXPECT_TRUE(page.ReadBand(b, false, false));
        uint8_t const* data = page.BandData(0, false, false);
        for (int l = 0; l < lines; ++l)
            std::memcpy(pixels.data() + size_t(y + l) * size_t(*width), data + size_t(l) * size_t(rowBytes),
                        size_t(*width));
        y += lines;
    }
    return pixels;
}

// The source rows reduced by one step in a single call of the line reducer.
std::vector<uint8_t> ReduceRows(std::vector<uint8_t> const& rows, int width, int height, int depth, int rowBytes,
                                int step, int* outWidth, int* outHeight)
{
    const int w = (width + step - 1) / step, h = (height + step - 1) / step;
    std::vector<uint8_t> out(size_t(w) * size_t(h));
    CDownSampleData reducer;
    EXPECT_TRUE(reducer.SetParameters(step, width, height, depth, w, h, 8));
    reducer.AverageEdgeCells(true);
    reducer.CompleteSetup();
    SDownSampleBand src{width, height, height, depth, rowBytes, const_cast<uint8_t*>(rows.data())};
    SDownSampleBand dst{w, h, h, 8, w, out.data()};
    reducer.ResetSrcData();
    reducer.ResetDstData();
    EXPECT_TRUE(reducer.DownSample(&src, &dst, nullptr));
    *outWidth = w;
    *outHeight = h;
    return out;
}

class FirstLevelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.Valid());
        fs::create_directories(scratch.Posix("In"));
        // Pieces much smaller than the pages, so that a page has many.
        CDownSampleManager::SetFirstLevelPieceLines(100);
    }
    void TearDown() override
    {
        CDownSampleManager::PauseFirstLevels(false);
        CDownSampleManager::SetFirstLevelPieceLines(0);
    }

    std::string Folder() const { return scratch.HFS("In:"); }
    std::string Work(char const* name) const { return scratch.HFS(std::string(name) + ":"); }

    // Several channels a band series each, or with inBand one after another
    // in every band.
    void WritePGB(std::string const& name, int width, int height, int bandHeight, int depth, uint32_t seed,
                  int channels = 1, bool additive = false, bool inBand = false)
    {
        qvtest::SPGBPageLayout l;
        l.channels = channels;
        l.style = channels == 1 ? 1 : inBand ? 3 : 4;
        l.width = width;
        l.height = height;
        l.bandHeight = bandHeight;
        l.depth = depth;
        l.packingUnit = depth == 1 ? 32 : 4;
        l.kind = qvtest::RasterKind::AMHalftone;
        l.seed = seed;
        qvtest::SPGBKeys keys = qvtest::PGBLayoutKeys(l);
        keys.Set("/XResolution", "2400").Set("/YResolution", "2400");
        // An additive page stores light: band access gives its 1-bit lines as ink.
        if (additive)
            keys.Set("/ColorantFamily", "(DeviceRGB)");
        qvtest::WriteWholeFile(scratch.Posix("In/" + name), qvtest::BuildPGBPage(l, keys).bytes);
    }

    // 1-bit pages are random bits (every line too fine for the fax codec to
    // hand over as runs) or, screened, dots and rules the codec gives as runs
    // with a fine line among them now and then.
    // Several 8-bit channels are interleaved in their pixels (RGB for 3,
    // CMYK for 4) unless planar, a plane each.
    void WriteTIFF(std::string const& name, int width, int height, int rowsPerStrip, int bits, uint32_t seed,
                   bool screened = false, int photometric = PHOTOMETRIC_MINISWHITE,
                   uint16_t fillOrder = FILLORDER_MSB2LSB, int channels = 1, bool planar = false)
    {
        qvtest::STiffPage page;
        page.fillOrder = fillOrder;
        page.width = uint32_t(width);
        page.height = uint32_t(height);
        page.bits = uint16_t(bits);
        page.samples = uint16_t(channels);
        page.planar = planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG;
        page.rowsPerStrip = uint32_t(rowsPerStrip);
        page.compression = bits == 1 ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW;
        page.photometric = bits == 1 ? photometric : PHOTOMETRIC_MINISBLACK;
        if (channels > 1)
            page.photometric = channels == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_SEPARATED;
        page.data = qvtest::PatternRows(page, seed);
        if (bits == 1 && screened)
            page.data = ScreenedRows(page, seed);
        ASSERT_TRUE(qvtest::WriteTiff(scratch.Posix("In/" + name), page));
    }

    static std::vector<uint8_t> ScreenedRows(qvtest::STiffPage const& p, uint32_t seed)
    {
        const size_t line = qvtest::TiffScanline(p);
        std::vector<uint8_t> out(line * p.height, 0);
        uint32_t r = seed;
        for (uint32_t y = 0; y < p.height; ++y) {
            uint8_t* row = out.data() + size_t(y) * line;
            const bool fine = y % 29 == 7;
            for (uint32_t x = 0; x < p.width; ++x) {
                bool on;
                if (fine) {
                    r = r * 1664525u + 1013904223u;
                    on = (r >> 16) & 1u;
                } else if ((x / 700 + y / 500) % 5 == 0) {
                    on = true; // a solid
                } else if ((x / 700 + y / 500) % 5 == 1) {
                    on = x % 300 < 3 || y % 211 < 2; // rules on paper
                } else {
                    // Dots of a 12-pixel screen whose tone runs across the page.
                    const int tone = int((x * 37 + y * 11) / 97 % 100);
                    const int dx = int(x % 12) - 6, dy = int(y % 12) - 6;
                    on = dx * dx + dy * dy < tone * 36 / 50;
                }
                if (on)
                    row[x / 8] |= uint8_t(0x80u >> (x % 8));
            }
        }
        return out;
    }

    bool Start(CDownSampleManager& m, std::string const& name, char const* work, int mode, bool ladders,
               int level = 0)
    {
        return m.StartDownSample(Folder().c_str(), name.c_str(), 0, mode, level, ladders, 0, 0, 3, 12, Work(work).c_str());
    }

    // Every file call of a read made in pieces failed in turn by a full disk.
    using FBegin = std::function<bool(CDownSampleManager&, std::string const&)>;
    using FAgain = std::function<void(CDownSampleManager&, std::string const&)>;
    void FullDiskAtEveryCall(std::map<std::string, std::string> const& wanted, FBegin const& begin,
                             FAgain const& again, int leastPieceCalls, int leastFinishCalls);

    CScratchFolder scratch;
    CRecordingDialogs dialogs;
};

std::unique_ptr<CDownSampleManager> Manager(bool tiff)
{
    if (tiff)
        return std::make_unique<CTIFFDownSampleManager>(nullptr);
    return std::make_unique<CRIPDownSampleManager>(nullptr);
}

} // namespace

// The whole build in one workspace; in another the level first, then the
// rest: the same files, byte for byte, and the first level's file stands
// alone before the rest begins.
TEST_F(FirstLevelTest, TheLevelMadeFirstAndTheRestAreTheFilesTheWholeBuildMakes)
{
    struct SCase {
        char const* what;
        bool tiff;
        int width, height, bandHeight, depth;
        bool ladders;
        int mode;
        int factor;
        float laserDot = 0; // dot gain with this laser dot (0: none); above 2 its window is 5 x 5
        int channels = 1;   // several: a band of each in turn (in a TIFF, in each pixel)
    } cases[] = {
        {"1-bit PGB, factor 8, the small level, straight from the source", false, 3001, 2777, 64, 1, false, 4, 8},
        {"1-bit PGB, factor 32 through 8 and 16, bands of 61", false, 9001, 8203, 61, 1, false, 4, 32},
        {"1-bit PGB, factor 16 above the small level", false, 9001, 8203, 64, 1, false, 4, 16},
        {"1-bit PGB, factor 16 in mode 3", false, 4099, 3333, 64, 1, false, 3, 16},
        {"1-bit PGB with ladders, factor 5", false, 2501, 2203, 61, 1, true, 4, 5},
        {"1-bit PGB with ladders, factor 6 in one step", false, 2501, 2203, 64, 1, true, 4, 6},
        {"1-bit PGB with ladders, factor 28 through 7 and 14", false, 10000, 8000, 64, 1, true, 4, 28},
        {"8-bit PGB, factor 16 through 8", false, 4801, 3203, 37, 8, false, 4, 16},
        {"8-bit PGB with ladders, factor 5", false, 2403, 1807, 64, 8, true, 4, 5},
        {"G4 TIFF, strips of 3 lines, factor 8", true, 3001, 2777, 3, 1, false, 4, 8},
        {"G4 TIFF, strips of 256 lines, factor 32", true, 9001, 8203, 256, 1, false, 4, 32},
        {"screened G4 TIFF as runs, strips of 256 lines, factor 32 in mode 3", true, 9011, 8203, 256, 1, false, 3, 32},
        {"screened G4 TIFF as runs, strips of 61 lines, factor 28 through 7 and 14", true, 10003, 8001, 61, 1, true, 4,
         28},
        {"screened G4 TIFF as runs, min-is-black, factor 6 in one step", true, 2531, 2203, 64, 1, true, 4, 6},
        {"screened G4 TIFF in the other bit order (libtiff's runs), factor 16", true, 4111, 3307, 128, 1, false, 3,
         16},
        {"8-bit TIFF, strips of 50 lines, factor 8", true, 4801, 3203, 50, 8, false, 4, 8},
        // Dot gain: each pixel's value depends on the lines around it, so
        // the pieces' edges, the source's bands and the page's foot all cut
        // neighbourhoods.
        {"dot gain 3 x 3, 1-bit PGB, factor 16 through 8, bands of 61", false, 4099, 3333, 61, 1, false, 4, 16, 0.6f},
        {"dot gain 3 x 3, 1-bit PGB, factor 16 in mode 3", false, 4099, 3331, 64, 1, false, 3, 16, 1.4f},
        {"dot gain 3 x 3, 1-bit PGB with ladders, factor 6 in one step", false, 2501, 2203, 64, 1, true, 4, 6, 0.6f},
        {"dot gain 3 x 3, 1-bit PGB with ladders, factor 5", false, 2501, 2201, 61, 1, true, 4, 5, 0.6f},
        {"dot gain 5 x 5, G4 TIFF, strips of 1 line, factor 8", true, 3001, 2777, 1, 1, false, 4, 8, 3.0f},
        {"dot gain 5 x 5, screened G4 TIFF, min-is-black, strips of 3 lines, factor 32", true, 9001, 8203, 3, 1, false,
         4, 32, 3.0f},
        {"dot gain 3 x 3, screened G4 TIFF, strips of 256 lines, factor 28 through 7 and 14", true, 10003, 8001, 256,
         1, true, 4, 28, 0.6f},
        {"dot gain 3 x 3 on an 8-bit page (none: the build's)", false, 2403, 1807, 64, 8, true, 4, 5, 0.6f},
        {"dot gain 3 x 3, additive 1-bit PGB, factor 16 through 8", false, 4099, 3333, 61, 1, false, 4, 16, 0.6f},
        {"additive 1-bit PGB, factor 16 through 8", false, 4099, 3333, 61, 1, false, 4, 16},
        // Several channels: every level's band holds a plane of each.
        {"4 channels, 1-bit PGB, factor 16 through 8, bands of 61", false, 4099, 3333, 61, 1, false, 4, 16, 0, 4},
        {"3 channels, 8-bit PGB, factor 16 through 8, bands of 37", false, 4801, 3203, 37, 8, false, 4, 16, 0, 3},
        {"2 channels, 1-bit PGB with ladders, the small level at 14 through 7", false, 6007, 5003, 64, 1, true, 4, 14,
         0, 2},
        {"4 channels, 1-bit PGB, the small level at 8", false, 3001, 2777, 64, 1, false, 4, 8, 0, 4},
        {"4 channels with dot gain 3 x 3, 1-bit PGB with ladders, factor 6 in one step", false, 2501, 2203, 64, 1, true,
         4, 6, 0.6f, 4},
        // Channels one after another in each band, as older page buffers
        // store them.
        {"4 channels one after another in each band, 1-bit PGB, factor 16 through 8, bands of 61", false, 4099, 3333,
         61, 1, false, 4, 16, 0, 4},
        {"3 channels one after another in each band, 8-bit PGB with ladders, factor 5, bands of 37", false, 2403, 1807,
         37, 8, true, 4, 5, 0, 3},
        {"4 channels one after another in each band with dot gain 3 x 3, 1-bit PGB, factor 6 in one step", false, 2501,
         2203, 64, 1, true, 4, 6, 0.6f, 4},
        // Channels interleaved in their pixels: band access splits a band
        // of them into each channel's lines.
        {"CMYK interleaved, 8-bit TIFF, strips of 50 lines, factor 16 through 8", true, 4801, 3203, 50, 8, false, 4, 16,
         0, 4},
        {"RGB interleaved, 8-bit TIFF with ladders, strips of 37 lines, factor 5", true, 2403, 1807, 37, 8, true, 4, 5, 0,
         3},
        {"RGB interleaved, 8-bit TIFF, strips of 7 lines, the small level at 8", true, 3001, 2777, 7, 8, false, 4, 8,
         0, 3},
        {"CMYK planar, 8-bit TIFF, strips of 64 lines, factor 16 in mode 3", true, 4099, 3333, 64, 8, false, 3, 16, 0,
         4},
    };
    uint32_t seed = 11;
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.what);
        std::string const name = std::string(c.tiff ? "Page" : "Page") + std::to_string(seed) + (c.tiff ? ".tif" : ".PGB");
        const bool screened = std::string(c.what).find("screened") != std::string::npos;
        const bool black = std::string(c.what).find("min-is-black") != std::string::npos;
        const bool other = std::string(c.what).find("other bit order") != std::string::npos;
        if (c.tiff)
            WriteTIFF(name, c.width, c.height, c.bandHeight, c.depth, seed, screened,
                      black ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MINISWHITE,
                      other ? FILLORDER_LSB2MSB : FILLORDER_MSB2LSB, c.channels,
                      std::string(c.what).find("planar") != std::string::npos);
        else
            WritePGB(name, c.width, c.height, c.bandHeight, c.depth, seed, c.channels,
                     std::string(c.what).find("additive") != std::string::npos,
                     std::string(c.what).find("in each band") != std::string::npos);
        ++seed;
        std::string const whole = "Whole" + std::to_string(seed), first = "First" + std::to_string(seed);

        CDotGainSet set;
        set.GetColor(0).SetEnableColor(true);
        set.GetColor(0).SetLaserDot(c.laserDot);
        auto a = Manager(c.tiff);
        if (c.laserDot > 0)
            a->SetDotGain(true, &set);
        ASSERT_TRUE(Start(*a, name, whole.c_str(), c.mode, c.ladders));
        ASSERT_TRUE(RunBuild(*a));
        std::map<std::string, std::string> const wanted = LevelFiles(scratch.Posix(whole));
        ASSERT_FALSE(FactorEntry(wanted, c.factor).empty()) << "the whole build makes no level of " << c.factor;

        auto b = Manager(c.tiff);
        if (c.laserDot > 0)
            b->SetDotGain(true, &set);
        ASSERT_TRUE(Start(*b, name, first.c_str(), c.mode, c.ladders));
        const int index = IndexOf(*b, c.factor);
        ASSERT_TRUE(b->StartFirstLevel(index));
        EXPECT_TRUE(b->FirstLevelRunning());
        EXPECT_EQ(Status(*b), kDownSampleRunning);
        // The build's own files are gone: nothing stands at a level's name,
        // and only the levels on the way to it are being written, aside.
        for (auto const& [path, bytes] : LevelFiles(scratch.Posix(first)))
            EXPECT_NE(path.find(".building"), std::string::npos) << path;
        for (int guard = 0; Status(*b) == kDownSampleRunning && guard < 100000; ++guard)
            ASSERT_TRUE(CDownSampleManager::RunFirstLevels({b.get()}, 1));
        ASSERT_EQ(Status(*b), kDownSampleBandsDone);
        EXPECT_EQ(b->ProgressLines(), b->ProgressTotal());
        ASSERT_TRUE(b->EndDownSample());
        EXPECT_FALSE(b->FirstLevelRunning());
        EXPECT_TRUE(b->LevelComplete(index));
        EXPECT_TRUE(b->LevelCached(index));
        // The level stands, finished, as the rest starts.
        std::map<std::string, std::string> const made = LevelFiles(scratch.Posix(first));
        std::string const entry = FactorEntry(wanted, c.factor);
        ASSERT_EQ(made.count(entry), 1u);
        EXPECT_TRUE(made.at(entry) == wanted.at(entry)) << "the first level's file differs";

        // The rest, as the whole build makes it.
        ASSERT_TRUE(Running(*b) || Status(*b) == kDownSampleIdle);
        ASSERT_TRUE(RunBuild(*b));
        std::map<std::string, std::string> const all = LevelFiles(scratch.Posix(first));
        ASSERT_NO_FATAL_FAILURE(ExpectTheWholeBuildsFiles(all, wanted));
        for (int i = 0; i < b->LevelCount(); ++i)
            EXPECT_EQ(b->LevelComplete(i), a->LevelComplete(i)) << "factor " << b->LevelFactor(i);
        if (c.laserDot > 0 && c.depth == 1) {
            // The dot gain shows: the level without it has other pixels.
            auto plain = Manager(c.tiff);
            std::string const work = "Plain" + std::to_string(seed);
            ASSERT_TRUE(Start(*plain, name, work.c_str(), c.mode, c.ladders));
            ASSERT_TRUE(RunBuild(*plain));
            std::map<std::string, std::string> const none = LevelFiles(scratch.Posix(work));
            std::string const other = FactorEntry(none, c.factor);
            ASSERT_FALSE(other.empty());
            EXPECT_NE(other, entry) << "the dot gain is in the level's name";
            int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
            EXPECT_NE(LevelPixels(scratch.HFS(first + ":" + ReplaceSlashes(entry)), &w1, &h1),
                      LevelPixels(scratch.HFS(work + ":" + ReplaceSlashes(other)), &w2, &h2));
        }
    }
    EXPECT_TRUE(dialogs.Texts().empty());
}

// The level's pixels against reductions made here step by step, so that a
// slip shared by both ways of the manager shows too.
TEST_F(FirstLevelTest, ThePixelsAreTheStepsOfTheLadderFromTheSource)
{
    WritePGB("Odd.PGB", 9001, 8203, 61, 1, 5);
    CRIPDownSampleManager m(nullptr);
    ASSERT_TRUE(Start(m, "Odd.PGB", "Work", 4, false));
    const int index = IndexOf(m, 32);
    ASSERT_TRUE(m.StartFirstLevel(index));
    while (Status(m) == kDownSampleRunning)
        ASSERT_TRUE(CDownSampleManager::RunFirstLevels({&m}, 1));
    ASSERT_TRUE(m.EndDownSample());
    m.AbortDownSample();

    // The source as band access gives it, then 8, 16, 32 (the build's steps).
    CRIPPageBuffer page;
    ASSERT_TRUE(page.Open(nullptr, (Folder() + "Odd.PGB").c_str(), kModeView, true, true));
    const int width = page.ImageWidth(false), height = page.ImageHeight(false);
    const int rowBytes = (width + 31) / 32 * 4;
    std::vector<uint8_t> rows(size_t(rowBytes) * size_t(height));
    for (int b = 0, y = 0; y < height; ++b) {
        const int lines = std::min(page.BandHeight(), height - y);
        ASSERT_TRUE(page.ReadBand(b, true, false));
        std::memcpy(rows.data() + size_t(y) * size_t(rowBytes), page.BandData(0, true, false),
                    size_t(lines) * size_t(rowBytes));
        y += lines;
    }
    int w8, h8, w16, h16, w32, h32;
    std::vector<uint8_t> const l8 = ReduceRows(rows, width, height, 1, rowBytes, 8, &w8, &h8);
    std::vector<uint8_t> const l16 = ReduceRows(l8, w8, h8, 8, w8, 2, &w16, &h16);
    std::vector<uint8_t> const l32 = ReduceRows(l16, w16, h16, 8, w16, 2, &w32, &h32);

    std::string path;
    ASSERT_TRUE(m.FactorFileName(32, &path));
    int gw = 0, gh = 0;
    std::vector<uint8_t> const got = LevelPixels(path, &gw, &gh);
    ASSERT_EQ(gw, w32);
    ASSERT_EQ(gh, h32);
    size_t differ = 0;
    for (size_t i = 0; i < got.size(); ++i)
        differ += got[i] != l32[i] ? 1 : 0;
    EXPECT_EQ(differ, 0u);
    // Not a level of blank paper: the page has ink in it.
    EXPECT_GT(std::count_if(got.begin(), got.end(), [](uint8_t v) { return v != 0 && v != 255; }), 100);
}

// Several managers at once: each level as made alone.
TEST_F(FirstLevelTest, LevelsOfSeveralPagesMadeTogetherAreEachTheirOwn)
{
    std::vector<std::unique_ptr<CDownSampleManager>> managers;
    std::vector<CDownSampleManager*> all;
    for (int p = 0; p < 4; ++p) {
        WritePGB("Plate" + std::to_string(p) + ".PGB", 4099 + 64 * p, 3333, 64, 1, uint32_t(40 + p));
        managers.push_back(Manager(false));
        ASSERT_TRUE(Start(*managers.back(), "Plate" + std::to_string(p) + ".PGB", "Together", 4, false));
        ASSERT_TRUE(managers.back()->StartFirstLevel(IndexOf(*managers.back(), 16)));
        all.push_back(managers.back().get());
    }
    for (int guard = 0; guard < 100000; ++guard) {
        bool busy = false;
        for (CDownSampleManager* m : all)
            busy = busy || Status(*m) == kDownSampleRunning;
        if (!busy)
            break;
        ASSERT_TRUE(CDownSampleManager::RunFirstLevels(all, 1));
    }
    for (CDownSampleManager* m : all) {
        ASSERT_EQ(Status(*m), kDownSampleBandsDone);
        ASSERT_TRUE(m->EndDownSample());
        m->AbortDownSample();
    }
    // Each plate's 16 and the 8 on the way to it.
    std::map<std::string, std::string> const together = LevelFiles(scratch.Posix("Together"));
    ASSERT_EQ(together.size(), 8u);
    for (int p = 0; p < 4; ++p) {
        CRIPDownSampleManager alone(nullptr);
        ASSERT_TRUE(Start(alone, "Plate" + std::to_string(p) + ".PGB", "Alone", 4, false));
        ASSERT_TRUE(RunBuild(alone));
    }
    std::map<std::string, std::string> const alone = LevelFiles(scratch.Posix("Alone"));
    for (auto const& [path, bytes] : together) {
        ASSERT_EQ(alone.count(path), 1u) << path;
        EXPECT_TRUE(alone.at(path) == bytes) << path;
    }
}

// What it does not take: the caller builds those levels as before.
TEST_F(FirstLevelTest, LevelsItCannotMakeAreLeftToTheBuild)
{
    WritePGB("Page.PGB", 4099, 3333, 64, 1, 3);
    CRIPDownSampleManager m(nullptr);
    ASSERT_TRUE(Start(m, "Page.PGB", "Work", 4, false));
    EXPECT_FALSE(m.StartFirstLevel(IndexOf(m, 4))) << "a level the view reduces itself";
    EXPECT_FALSE(m.StartFirstLevel(-1));
    EXPECT_FALSE(m.StartFirstLevel(m.LevelCount()));
    EXPECT_FALSE(m.FirstLevelRunning());
    EXPECT_EQ(Status(m), kDownSampleStarted) << "the build goes on";
    ASSERT_TRUE(RunBuild(m));
    EXPECT_FALSE(m.StartFirstLevel(IndexOf(m, 16))) << "a level already current";
    EXPECT_EQ(Status(m), kDownSampleIdle);
    EXPECT_TRUE(dialogs.Texts().empty());
}

// A source that cannot be read in a piece leaves the level to the build,
// which reads the source again and tells what it finds.
TEST_F(FirstLevelTest, AnUnreadablePieceFallsBackToTheBuild)
{
    WritePGB("Page.PGB", 4099, 3333, 64, 1, 9);
    CRIPDownSampleManager m(nullptr);
    ASSERT_TRUE(Start(m, "Page.PGB", "Work", 4, false));
    // The source shortened under the readers before they read a band: a band past its end.
    CDownSampleManager::PauseFirstLevels(true);
    ASSERT_TRUE(m.StartFirstLevel(IndexOf(m, 16)));
    std::string const posix = scratch.Posix("In/Page.PGB");
    std::string bytes = qvtest::ReadWholeFile(posix);
    fs::resize_file(posix, bytes.size() / 2);
    CDownSampleManager::PauseFirstLevels(false);
    CDownSampleManager::RunFirstLevels({&m}, 1000);
    EXPECT_FALSE(m.FirstLevelRunning());
    EXPECT_NE(Status(m), kDownSampleBandsDone);
    std::string path;
    ASSERT_TRUE(m.FactorFileName(16, &path));
    EXPECT_FALSE(FileExists(path.c_str()));
    m.AbortDownSample();
}

// The source is read once for the level, the levels on the way to it that
// the build in its mode writes and the rest of its chain below it (levels
// under 192 dpi of a 2400 dpi page: 16 on the way to 32, and the small 64
// below it, where a Zoom Out goes): they all stand, finished, as the level
// does, and nothing of the ladder is left to make.
TEST_F(FirstLevelTest, TheChainBelowTheLevelIsMadeInTheSameRead)
{
    WritePGB("Sheet.PGB", 18001, 16403, 64, 1, 21);
    CRIPDownSampleManager m(nullptr);
    ASSERT_TRUE(Start(m, "Sheet.PGB", "Work", 3, false));
    const int i16 = IndexOf(m, 16), i32 = IndexOf(m, 32), i64 = IndexOf(m, 64);
    ASSERT_GE(i16, 0);
    ASSERT_GE(i32, 0);
    ASSERT_GE(i64, 0);
    ASSERT_TRUE(m.StartFirstLevel(i32));
    for (int guard = 0; Status(m) == kDownSampleRunning && guard < 100000; ++guard)
        ASSERT_TRUE(CDownSampleManager::RunFirstLevels({&m}, 1));
    ASSERT_TRUE(m.EndDownSample());
    EXPECT_TRUE(m.LevelComplete(i16) && m.LevelCached(i16)) << "the level on the way is made with it";
    EXPECT_TRUE(m.LevelComplete(i32) && m.LevelCached(i32));
    EXPECT_TRUE(m.LevelComplete(i64) && m.LevelCached(i64)) << "the level below it is made with it";
    // Nothing is left for the rest.
    ASSERT_TRUE(m.DownSampleBands(false));
    EXPECT_FALSE(m.FirstLevelRunning());
    EXPECT_EQ(Status(m), kDownSampleIdle);

    CRIPDownSampleManager whole(nullptr);
    ASSERT_TRUE(Start(whole, "Sheet.PGB", "Whole", 3, false));
    ASSERT_TRUE(RunBuild(whole));
    std::map<std::string, std::string> const a = LevelFiles(scratch.Posix("Whole"));
    std::map<std::string, std::string> const b = LevelFiles(scratch.Posix("Work"));
    ASSERT_EQ(a.size(), 3u);
    ASSERT_NO_FATAL_FAILURE(ExpectTheWholeBuildsFiles(b, a));
    EXPECT_TRUE(dialogs.Texts().empty());
}

// A level below current levels is made from the deepest of them, not from
// the source: the small 64 gone from a whole build's files is made from 32's.
TEST_F(FirstLevelTest, ALevelBelowCurrentLevelsIsMadeFromTheDeepestOfThem)
{
    WritePGB("Sheet.PGB", 18001, 16403, 64, 1, 21);
    CRIPDownSampleManager whole(nullptr);
    ASSERT_TRUE(Start(whole, "Sheet.PGB", "Work", 3, false));
    ASSERT_TRUE(RunBuild(whole));
    std::map<std::string, std::string> const wanted = LevelFiles(scratch.Posix("Work"));
    ASSERT_EQ(wanted.size(), 3u);
    std::string const entry = FactorEntry(wanted, 64);
    ASSERT_FALSE(entry.empty());
    ASSERT_TRUE(fs::remove(scratch.Posix("Work") + "/" + entry));

    CRIPDownSampleManager m(nullptr);
    ASSERT_TRUE(Start(m, "Sheet.PGB", "Work", 3, false));
    const int i64 = IndexOf(m, 64);
    ASSERT_TRUE(m.StartFirstLevel(i64));
    std::vector<CDownSampleManager::SPlannedLevel> const plan = m.Plan();
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_EQ(plan[0].factor, 64);
    EXPECT_EQ(plan[0].parentFactor, 32);
    EXPECT_EQ(plan[0].step, 2);
    for (int guard = 0; Status(m) == kDownSampleRunning && guard < 100000; ++guard)
        ASSERT_TRUE(CDownSampleManager::RunFirstLevels({&m}, 1));
    ASSERT_TRUE(m.EndDownSample());
    ASSERT_TRUE(RunBuild(m));
    EXPECT_TRUE(m.LevelComplete(i64));
    EXPECT_TRUE(LevelFiles(scratch.Posix("Work")) == wanted);
    EXPECT_TRUE(dialogs.Texts().empty());
}

// Levels left standing above missing ones in several chains (a read cut
// short, or files a disk cache let go): the missing ones are made through
// the whole build's steps, not through steps merged over the levels that
// stand, which would give other pixels.
TEST_F(FirstLevelTest, LevelsBelowStandingOnesInSeveralChainsAreTheWholeBuilds)
{
    WritePGB("Sheet.PGB", 10000, 8000, 64, 1, 31);
    CRIPDownSampleManager whole(nullptr);
    ASSERT_TRUE(Start(whole, "Sheet.PGB", "Work", 4, true));
    ASSERT_TRUE(RunBuild(whole));
    std::map<std::string, std::string> const wanted = LevelFiles(scratch.Posix("Work"));
    // The ends of the ladders of 7 (7, 14, 28) and of 3 (6, 12, 24) gone.
    for (int factor : {28, 24}) {
        std::string const entry = FactorEntry(wanted, factor);
        ASSERT_FALSE(entry.empty());
        ASSERT_TRUE(fs::remove(scratch.Posix("Work") + "/" + entry));
    }
    CRIPDownSampleManager m(nullptr);
    ASSERT_TRUE(Start(m, "Sheet.PGB", "Work", 4, true));
    ASSERT_TRUE(m.StartFirstLevel(IndexOf(m, 28)));
    for (int guard = 0; Status(m) == kDownSampleRunning && guard < 100000; ++guard)
        ASSERT_TRUE(CDownSampleManager::RunFirstLevels({&m}, 1));
    ASSERT_TRUE(m.EndDownSample());
    ASSERT_TRUE(RunBuild(m));
    std::map<std::string, std::string> const again = LevelFiles(scratch.Posix("Work"));
    ASSERT_NO_FATAL_FAILURE(ExpectTheWholeBuildsFiles(again, wanted));
    EXPECT_TRUE(dialogs.Texts().empty());
}

// The rest of the ladder makes first the level still missing nearest to the
// one the view asked for, finer before coarser (where the operator's next
// zoom goes), and in the same read of the source every other chain still
// missing: the levels either side of the view's are there one read after
// its picture, and every file is as the whole build leaves it.
TEST_F(FirstLevelTest, TheRestMakesTheLevelNearestTheViewsFirstAndTheOtherChainsInTheSameRead)
{
    WritePGB("Sheet.PGB", 10000, 8000, 64, 1, 31);
    CRIPDownSampleManager m(nullptr);
    ASSERT_TRUE(Start(m, "Sheet.PGB", "Work", 4, true));
    std::string table;
    for (int i = 0; i < m.LevelCount(); ++i)
        table += " " + std::to_string(m.LevelFactor(i));
    SCOPED_TRACE("factors:" + table);
    // 5, 6, 7, 8, 10, 12, 14, 16, 20, 24, 28, 32: four chains, each down to
    // its small level; the view's 32 ends the halves.
    const int viewed = IndexOf(m, 32);
    ASSERT_EQ(viewed, m.LevelCount() - 1);
    ASSERT_TRUE(m.StartFirstLevel(viewed));
    for (int guard = 0; Status(m) == kDownSampleRunning && guard < 100000; ++guard)
        ASSERT_TRUE(CDownSampleManager::RunFirstLevels({&m}, 1));
    ASSERT_TRUE(m.EndDownSample());
    EXPECT_FALSE(m.LevelCached(viewed - 1));
    ASSERT_TRUE(m.DownSampleBands(false));
    ASSERT_TRUE(m.FirstLevelRunning());
    EXPECT_EQ(m.FirstLevelIndex(), viewed - 1) << "made first: factor " << m.LevelFactor(m.FirstLevelIndex());
    // One read: the three chains the view's does not hold.
    std::set<int> planned;
    for (CDownSampleManager::SPlannedLevel const& l : m.Plan())
        planned.insert(l.factor);
    EXPECT_EQ(planned, (std::set<int>{5, 6, 7, 10, 12, 14, 20, 24, 28}));
    for (int g = 0; Status(m) == kDownSampleRunning && g < 100000; ++g)
        ASSERT_TRUE(CDownSampleManager::RunFirstLevels({&m}, 1));
    ASSERT_TRUE(m.EndDownSample());
    for (int i = 0; i < m.LevelCount(); ++i)
        EXPECT_TRUE(m.LevelFactor(i) <= 4 || (m.LevelComplete(i) && m.LevelCached(i)))
            << "factor " << m.LevelFactor(i) << " not made in the rest's read";
    ASSERT_TRUE(m.DownSampleBands(false));
    EXPECT_FALSE(m.FirstLevelRunning());
    EXPECT_EQ(Status(m), kDownSampleIdle);

    CRIPDownSampleManager whole(nullptr);
    ASSERT_TRUE(Start(whole, "Sheet.PGB", "Whole", 4, true));
    ASSERT_TRUE(RunBuild(whole));
    std::map<std::string, std::string> const a = LevelFiles(scratch.Posix("Whole"));
    std::map<std::string, std::string> const b = LevelFiles(scratch.Posix("Work"));
    ASSERT_NO_FATAL_FAILURE(ExpectTheWholeBuildsFiles(b, a));
    for (int i = 0; i < m.LevelCount(); ++i)
        EXPECT_EQ(m.LevelComplete(i), whole.LevelComplete(i)) << "factor " << m.LevelFactor(i);
    EXPECT_TRUE(dialogs.Texts().empty());
}

// A zoom to a level the pieces being made make already waits for them: it
// neither drops what they have made nor starts a read of its own.
TEST_F(FirstLevelTest, AZoomToALevelThePiecesMakeWaitsForThem)
{
    WritePGB("Sheet.PGB", 10000, 8000, 64, 1, 31);
    CRIPDownSampleManager m(nullptr);
    ASSERT_TRUE(Start(m, "Sheet.PGB", "Work", 4, true));
    const int viewed = IndexOf(m, 32), i24 = IndexOf(m, 24);
    ASSERT_TRUE(m.StartFirstLevel(viewed));
    for (int guard = 0; Status(m) == kDownSampleRunning && guard < 100000; ++guard)
        ASSERT_TRUE(CDownSampleManager::RunFirstLevels({&m}, 1));
    ASSERT_TRUE(m.EndDownSample());
    // The rest begun, a piece of it made.
    CDownSampleManager::PauseFirstLevels(true);
    ASSERT_TRUE(m.DownSampleBands(false));
    ASSERT_TRUE(m.FirstLevelRunning());
    const int made = m.FirstLevelIndex();
    ASSERT_NE(made, i24);
    CDownSampleManager::PauseFirstLevels(false);
    ASSERT_TRUE(CDownSampleManager::RunFirstLevels({&m}, 1));
    CDownSampleManager::PauseFirstLevels(true);
    const int progress = m.ProgressLines();
    ASSERT_GT(progress, 0);
    ASSERT_LT(progress, m.ProgressTotal());
    // The zoom to 24, which the same pieces make.
    EXPECT_TRUE(m.StartFirstLevel(i24));
    EXPECT_EQ(m.FirstLevelIndex(), made) << "the pieces were dropped for a read of the zoom's own";
    EXPECT_EQ(m.ProgressLines(), progress);
    CDownSampleManager::PauseFirstLevels(false);
    for (int g = 0; Status(m) == kDownSampleRunning && g < 100000; ++g)
        ASSERT_TRUE(CDownSampleManager::RunFirstLevels({&m}, 1));
    ASSERT_TRUE(m.EndDownSample());
    EXPECT_TRUE(m.LevelComplete(i24) && m.LevelCached(i24));
    ASSERT_TRUE(RunBuild(m));
    EXPECT_TRUE(dialogs.Texts().empty());
}

// A zoom to a level not yet begun, once the view's picture is made: its read
// makes the other chains still missing too, so that the next zoom finds its
// level made or being made rather than dropping this read for its own.
TEST_F(FirstLevelTest, AZoomAfterThePictureTakesTheChainsStillMissingInItsRead)
{
    WritePGB("Sheet.PGB", 10000, 8000, 64, 1, 31);
    CRIPDownSampleManager m(nullptr);
    ASSERT_TRUE(Start(m, "Sheet.PGB", "Work", 4, true));
    const int viewed = IndexOf(m, 32), i20 = IndexOf(m, 20);
    ASSERT_TRUE(m.StartFirstLevel(viewed));
    for (int guard = 0; Status(m) == kDownSampleRunning && guard < 100000; ++guard)
        ASSERT_TRUE(CDownSampleManager::RunFirstLevels({&m}, 1));
    ASSERT_TRUE(m.EndDownSample());
    // The zoom comes before the rest begins.
    ASSERT_TRUE(m.StartFirstLevel(i20));
    EXPECT_EQ(m.FirstLevelIndex(), i20);
    std::set<int> planned;
    for (CDownSampleManager::SPlannedLevel const& l : m.Plan())
        planned.insert(l.factor);
    EXPECT_EQ(planned, (std::set<int>{5, 6, 7, 10, 12, 14, 20, 24, 28}));
    for (int g = 0; Status(m) == kDownSampleRunning && g < 100000; ++g)
        ASSERT_TRUE(CDownSampleManager::RunFirstLevels({&m}, 1));
    ASSERT_TRUE(m.EndDownSample());
    ASSERT_TRUE(RunBuild(m));
    CRIPDownSampleManager whole(nullptr);
    ASSERT_TRUE(Start(whole, "Sheet.PGB", "Whole", 4, true));
    ASSERT_TRUE(RunBuild(whole));
    EXPECT_TRUE(LevelFiles(scratch.Posix("Work")) == LevelFiles(scratch.Posix("Whole")));
    EXPECT_TRUE(dialogs.Texts().empty());
}

// A workspace that fills while levels are made in pieces: each file call of
// the read `begin` starts (its threads held) fails in turn with ENOSPC, the
// pieces' writes on their threads and the finish's on the program's. The
// ladder's words for a full disk, once, on the program's thread, naming the
// file; no build follows that would fail again with more words; nothing
// stands at a level's name unless whole and nothing is left aside; with
// room again `again` (the view's next start) makes every file as the whole
// build `wanted` holds them.
void FirstLevelTest::FullDiskAtEveryCall(std::map<std::string, std::string> const& wanted, FBegin const& begin,
                                         FAgain const& again, int leastPieceCalls, int leastFinishCalls)
{
    auto runPieces = [](CDownSampleManager& m) {
        for (int guard = 0; Status(m) == kDownSampleRunning && guard < 100000; ++guard)
            if (!CDownSampleManager::RunFirstLevels({&m}, 1))
                return false;
        return true;
    };
    // A clean run's calls in the workspace once the read is begun: the
    // pieces' (their bands written as they come) and the finish's.
    int pieceCalls = 0, finishCalls = 0;
    {
        CRIPDownSampleManager m(nullptr);
        ASSERT_TRUE(begin(m, "Count"));
        pieceCalls = CountFileCalls(
            [&] {
                CDownSampleManager::PauseFirstLevels(false);
                EXPECT_TRUE(runPieces(m));
            },
            scratch.Posix("Count"));
        ASSERT_EQ(Status(m), kDownSampleBandsDone);
        finishCalls = CountFileCalls([&] { EXPECT_TRUE(m.EndDownSample()); }, scratch.Posix("Count"));
        ASSERT_TRUE(RunBuild(m));
        EXPECT_TRUE(LevelFiles(scratch.Posix("Count")) == wanted);
    }
    ASSERT_GT(pieceCalls, leastPieceCalls) << "the levels on the way are written while the pieces are made";
    ASSERT_GT(finishCalls, leastFinishCalls);
    ASSERT_TRUE(dialogs.Texts().empty());

    int told = 0;
    for (int k = 1; k <= pieceCalls + finishCalls; ++k) {
        SCOPED_TRACE("call " + std::to_string(k) + " of " + std::to_string(pieceCalls) + " + " +
                     std::to_string(finishCalls) + " fails");
        std::string const work = "Full" + std::to_string(k);
        dialogs.Clear();
        CRIPDownSampleManager m(nullptr);
        ASSERT_TRUE(begin(m, work));
        bool ended = false;
        {
            CFileFaults faults;
            faults.OnlyUnder(scratch.Posix(work));
            faults.FailAt(k, ENOSPC);
            CDownSampleManager::PauseFirstLevels(false);
            const bool piecesMade = runPieces(m);
            if (k <= pieceCalls) {
                // A piece's write: the read fails, and nothing builds after it.
                EXPECT_FALSE(piecesMade);
                EXPECT_EQ(Status(m), kDownSampleFailed);
                EXPECT_FALSE(m.FirstLevelRunning());
                EXPECT_FALSE(m.DownSampleBands(false)) << "no build follows";
            } else {
                ASSERT_TRUE(piecesMade);
                ASSERT_EQ(Status(m), kDownSampleBandsDone);
                ended = m.EndDownSample();
            }
            EXPECT_EQ(faults.FailedCount(), 1) << faults.Describe();
        }
        std::vector<std::string> const texts = dialogs.Texts();
        if (k <= pieceCalls || !ended) {
            ++told;
            ASSERT_EQ(texts.size(), 1u) << "said once";
            EXPECT_EQ(texts[0].rfind("File open error\rThe Disk is full:\r  '", 0), 0u) << texts[0];
            // The file named: one of this workspace's levels.
            EXPECT_NE(texts[0].find(scratch.Posix(work) + "/QVPGB/"), std::string::npos) << texts[0];
            EXPECT_EQ(texts[0].substr(texts[0].size() - 5), ".PGB'") << texts[0];
        } else {
            // A call whose failure harms no file (a folder left): nothing to tell.
            EXPECT_TRUE(texts.empty()) << texts[0];
        }
        m.AbortDownSample();
        for (auto const& [path, bytes] : LevelFiles(scratch.Posix(work))) {
            EXPECT_EQ(path.find(".building"), std::string::npos) << path;
            ASSERT_EQ(wanted.count(path), 1u) << path;
            EXPECT_TRUE(wanted.at(path) == bytes) << path << " stands cut or other";
        }
        dialogs.Clear();
        again(m, work);
        if (::testing::Test::HasFatalFailure())
            return;
        ASSERT_TRUE(RunBuild(m));
        std::map<std::string, std::string> const made = LevelFiles(scratch.Posix(work));
        ASSERT_NO_FATAL_FAILURE(ExpectTheWholeBuildsFiles(made, wanted));
        EXPECT_TRUE(dialogs.Texts().empty());
    }
    EXPECT_GE(told, pieceCalls);
}

// The view's level made first (the small level of the halves).
TEST_F(FirstLevelTest, AFullDiskWhileTheLevelIsMadeIsToldOnceAndLeavesNoFileCut)
{
    WritePGB("Sheet.PGB", 9001, 8203, 61, 1, 31);
    CRIPDownSampleManager whole(nullptr);
    ASSERT_TRUE(Start(whole, "Sheet.PGB", "Whole", 4, false));
    ASSERT_TRUE(RunBuild(whole));
    std::map<std::string, std::string> const wanted = LevelFiles(scratch.Posix("Whole"));
    ASSERT_FALSE(FactorEntry(wanted, 32).empty());
    FullDiskAtEveryCall(
        wanted,
        [&](CDownSampleManager& m, std::string const& work) {
            if (!Start(m, "Sheet.PGB", work.c_str(), 4, false))
                return false;
            CDownSampleManager::PauseFirstLevels(true);
            return m.StartFirstLevel(IndexOf(m, 32));
        },
        [&](CDownSampleManager& m, std::string const& work) {
            ASSERT_TRUE(Start(m, "Sheet.PGB", work.c_str(), 4, false));
            const int index = IndexOf(m, 32);
            if (!m.LevelCached(index)) {
                ASSERT_TRUE(m.StartFirstLevel(index));
                for (int guard = 0; Status(m) == kDownSampleRunning && guard < 100000; ++guard)
                    ASSERT_TRUE(CDownSampleManager::RunFirstLevels({&m}, 1));
                ASSERT_TRUE(m.EndDownSample());
            }
        },
        3, 0);
}

// A read of the rest that makes several chains at once (the ladders of 3, 5
// and 7 after the view's 16, two levels each): the calls of every chain's
// levels on the way as the pieces come and those of their last levels at the
// finish. With room again the view's next zoom to a level still missing makes
// it first and the rest after it.
TEST_F(FirstLevelTest, AFullDiskWhileTheRestsChainsAreMadeIsToldOnceAndLeavesNoFileCut)
{
    WritePGB("Sheet.PGB", 5003, 4001, 64, 1, 31);
    CRIPDownSampleManager whole(nullptr);
    ASSERT_TRUE(Start(whole, "Sheet.PGB", "Whole", 4, true));
    ASSERT_TRUE(RunBuild(whole));
    std::map<std::string, std::string> const wanted = LevelFiles(scratch.Posix("Whole"));
    auto runPieces = [](CDownSampleManager& m) {
        for (int guard = 0; Status(m) == kDownSampleRunning && guard < 100000; ++guard)
            if (!CDownSampleManager::RunFirstLevels({&m}, 1))
                return false;
        return true;
    };
    FullDiskAtEveryCall(
        wanted,
        // The view's 16 made, then the rest's read begun with the threads held.
        [&](CDownSampleManager& m, std::string const& work) {
            if (!Start(m, "Sheet.PGB", work.c_str(), 4, true) || !m.StartFirstLevel(IndexOf(m, 16)) || !runPieces(m)
                || !m.EndDownSample())
                return false;
            CDownSampleManager::PauseFirstLevels(true);
            return m.DownSampleBands(false) && m.FirstLevelRunning() && m.Plan().size() == 6;
        },
        [&](CDownSampleManager& m, std::string const& work) {
            ASSERT_TRUE(Start(m, "Sheet.PGB", work.c_str(), 4, true));
            int missing = -1;
            for (int i = m.LevelCount() - 1; i >= 0 && missing < 0; --i)
                if (m.LevelFactor(i) > 4 && !m.LevelCached(i))
                    missing = i;
            if (missing >= 0) {
                ASSERT_TRUE(m.StartFirstLevel(missing));
                ASSERT_TRUE(runPieces(m));
                ASSERT_TRUE(m.EndDownSample());
            }
        },
        6, 3);
}
