// The down-sample manager on real PGB sources: its level tables and the
// plan of a build, level contents against reductions made here with the line
// reducer, slicing, composites, and the rule that a level is used only when it
// is complete and was built from the current source (rewritten sources, other
// jobs' files, failed patches, aborted and crashed builds).
#include "inputs/cache/DownSampleManager.h"

#include "foundation/DateTime.h"
#include "foundation/Memory.h"
#include "foundation/Paths.h"
#include "foundation/Strings.h"
#include "inputs/cache/CachePaths.h"
#include "inputs/cache/DiskGarbageCollector.h"
#include "inputs/cache/LevelFiles.h"
#include "inputs/rip/RIPDownSampleManager.h"
#include "inputs/rip/RIPPageBuffer.h"
#include "inputs/tiff/TIFFDownSampleManager.h"
#include "measure/colour/SpectralConvert.h"
#include "measure/spectral/LightSources.h"
#include "measure/spectral/SpectralData.h"
#include "platform/RecordingDialogs.h"
#include "raster/BitMap.h"
#include "raster/DotGainTable.h"

#include "support/FileFaults.h"
#include "support/FilesTestSupport.h"
#include "support/PGBBytes.h"
#include "support/TiffFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <climits>
#include <cmath>
#include <map>
#include <set>

namespace fs = std::filesystem;
using qvtest::CScratchFolder;

namespace {

// A kind whose levels must also carry the source's date.
class CDatedManager : public CRIPDownSampleManager {
public:
    using CRIPDownSampleManager::CRIPDownSampleManager;
    // A subclass, not a setting: the date check is a virtual answer of the manager, so the
    // staleness tests can run the same sources through both kinds and expect different or equal
    // verdicts.
    char const* ConnectionName() override { return "QVTIFF"; }
    bool CheckCacheDate() override { return true; }
};

// A level or raster: channels one after the other, width x height bytes each.
struct SRaster {
    // Rows are packed without padding, so pixel x, y of a channel sits at y * width + x. The
    // comparison and the second reduction both index on that.
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<std::vector<uint8_t>> planes;
};

// The separation as band access delivers it (host order, whole rows with
// their padding), channel by channel.
struct SDelivered {
    // rowBytes includes the padding and height counts the lines of the whole page, so each entry
    // of rows holds rowBytes * height bytes, with line y at y * rowBytes. depth is 1 or 8 bits in
    // the pages used here.
    int width = 0, height = 0, depth = 0, rowBytes = 0, packing = 0;
    std::vector<std::vector<uint8_t>> rows;
};

// Joins the bands of a page into one buffer per channel, so that a reference reduction can run
// over the whole page in one call, with no band borders in it. The checks are EXPECT because
// ASSERT cannot be used in a function that returns a value; a page that does not open is reported
// as a failure of the test.
SDelivered Deliver(std::string const& hfs)
{
    SDelivered d;
    CRIPPageBuffer page;
    EXPECT_TRUE(page.Open(nullptr, hfs.c_str(), kModeView, true, true)) << hfs;
    d.width = page.ImageWidth(false);
    d.height = page.ImageHeight(false);
    d.depth = page.RasterDepth();
    d.packing = page.PackingUnit();
    // The packing unit counts pixels, so the width is rounded up in pixels first and turned into
    // bytes afterwards. A 1-bit line of 4200 pixels with a unit of 32 becomes 4224 pixels, or 528
    // bytes; an 8-bit line of 4201 with a unit of 4 becomes 4204 bytes.
    int64_t padded = (int64_t(d.width) + d.packing - 1) / d.packing * d.packing;
    d.rowBytes = int(d.depth == 1 ? padded / 8 : padded);
    d.rows.assign(size_t(page.ChannelCount()), std::vector<uint8_t>(size_t(d.rowBytes) * size_t(d.height)));
    // y advances by the lines really copied, b by one a band. With 2600 lines in bands of 64,
    // forty bands fill 2560 lines and the last one gives 40; without the minimum below, that last
    // copy would run past the end of the buffer.
    for (int b = 0, y = 0; y < d.height; ++b) {
        int lines = std::min(page.BandHeight(), d.height - y);
        EXPECT_TRUE(page.ReadBand(b, true, false));
        for (int c = 0; c < page.ChannelCount(); ++c)
            std::memcpy(d.rows[size_t(c)].data() + size_t(y) * size_t(d.rowBytes), page.BandData(c, true, false),
                        size_t(lines) * size_t(d.rowBytes));
        y += lines;
    }
    return d;
}

// The reduction of whole rows by an integer step in one call of the line
// reducer, edge cells averaged over the pixels they hold.
std::vector<uint8_t> Reduce(uint8_t const* rows, int width, int height, int depth, int rowBytes, int step,
                            CDotGainLUT const* table = nullptr, int toWidth = 0, int toHeight = 0)
{
    // With a positive step the size is rounded up, so that a part cell at the right or lower edge
    // gets a pixel of its own: 4200 by 8 gives 525, 4201 by 8 gives 526. With step 0 the caller
    // must pass the target size, since the defaults of 0 would give an empty raster.
    const int w = step > 0 ? (width + step - 1) / step : toWidth, h = step > 0 ? (height + step - 1) / step : toHeight;
    std::vector<uint8_t> out(size_t(w) * size_t(h));
    CDownSampleData reducer;
    EXPECT_TRUE(reducer.SetParameters(step, width, height, depth, w, h, 8));
    reducer.AverageEdgeCells(true); // as the levels are made
    if (table != nullptr) {
        // The dot gain has to be set up between the parameters and CompleteSetup. The same table
        // is handed over once more in the DownSample call, so both places must agree on whether
        // there is one.
        EXPECT_TRUE(reducer.SetupDotGain(0, width, 32));
    }
    reducer.CompleteSetup();
    // The whole raster goes in as a single band, which is why the height appears twice. The band
    // structure holds a pointer to mutable bytes for source and target alike, hence the cast; the
    // source is only meant to be read.
    SDownSampleBand src{width, height, height, depth, rowBytes, const_cast<uint8_t*>(rows)};
    SDownSampleBand dst{w, h, h, 8, w, out.data()};
    reducer.ResetSrcData();
    reducer.ResetDstData();
    EXPECT_TRUE(reducer.DownSample(&src, &dst, table));
    return out;
}

// Reduces the channels independently, each with the same dot gain table, as a reference for levels
// that are read straight from the separation.
SRaster ReduceDelivered(SDelivered const& d, int step, CDotGainLUT const* table = nullptr)
{
    SRaster r;
    r.width = (d.width + step - 1) / step;
    r.height = (d.height + step - 1) / step;
    r.channels = int(d.rows.size());
    for (auto const& rows : d.rows)
        r.planes.push_back(Reduce(rows.data(), d.width, d.height, d.depth, d.rowBytes, step, table));
    return r;
}

// The reference for a level that is made from another level. Its input is 8-bit with unpadded
// rows, so the line length equals the width, and no dot gain is applied: the level above already
// carries it, and a second application would count it twice.
SRaster ReduceRaster(SRaster const& s, int step)
{
    SRaster r;
    r.width = (s.width + step - 1) / step;
    r.height = (s.height + step - 1) / step;
    r.channels = s.channels;
    for (auto const& plane : s.planes)
        r.planes.push_back(Reduce(plane.data(), s.width, s.height, 8, s.width, step));
    return r;
}

// The set pixels of a 1-bit separation's first channel, pixel by pixel.
int64_t SetPixels(SDelivered const& d)
{
    // Lines are read as 32-bit words in host order with the leftmost pixel in the top bit: pixel 0
    // is bit 31 of word 0, pixel 33 is bit 30 of word 1. Counting stops at the width, so padding
    // bits are left out. Lines must be a multiple of 4 bytes long.
    int64_t n = 0;
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x) {
            // Copied out rather than read through a cast pointer, because the buffer is a plain
            // byte vector and gives no promise about word access.
            uint32_t word;
            std::memcpy(&word, d.rows[0].data() + size_t(y) * size_t(d.rowBytes) + size_t(x / 32) * 4, 4);
            n += (word >> (31 - x % 32)) & 1u;
        }
    return n;
}

// A level file read back through the RIP page buffer.
SRaster ReadLevel(std::string const& hfs)
{
    // Strips the line padding of the file while joining the bands, so the result can be compared
    // byte by byte with a reduction made in memory. If the file does not open, the failure is
    // recorded and an empty raster comes back, which then also fails the size checks of a
    // comparison.
    SRaster r;
    CRIPPageBuffer page;
    if (!page.Open(nullptr, hfs.c_str(), kModeView, true, true)) {
        ADD_FAILURE() << "level does not open: " << hfs;
        return r;
    }
    EXPECT_EQ(page.RasterDepth(), 8);
    r.width = page.ImageWidth(false);
    r.height = page.ImageHeight(false);
    r.channels = page.ChannelCount();
    // Level lines are padded to 4 bytes: a level 525 pixels wide has lines of 528 bytes in the
    // band, of which only the first 525 are copied below. Comparing whole lines would take the
    // padding for picture.
    const int rowBytes = (r.width + 3) / 4 * 4;
    r.planes.assign(size_t(r.channels), std::vector<uint8_t>(size_t(r.width) * size_t(r.height)));
    for (int b = 0, y = 0; y < r.height; ++b) {
        int lines = std::min(page.BandHeight(), r.height - y);
        EXPECT_TRUE(page.ReadBand(b, false, false));
        for (int c = 0; c < r.channels; ++c) {
            uint8_t const* data = page.BandData(c, false, false);
            for (int l = 0; l < lines; ++l)
                std::memcpy(r.planes[size_t(c)].data() + size_t(y + l) * size_t(r.width),
                            data + size_t(l) * size_t(rowBytes), size_t(r.width));
        }
        y += lines;
    }
    return r;
}

// The sizes and the channel count are compared with ASSERT because the loops index got by the
// dimensions of want. An ASSERT leaves only this function, so the calling test goes on with its
// next level.
void ExpectSameRaster(SRaster const& got, SRaster const& want, std::string const& what)
{
    ASSERT_EQ(got.width, want.width) << what;
    ASSERT_EQ(got.height, want.height) << what;
    ASSERT_EQ(got.planes.size(), want.planes.size()) << what;
    for (size_t c = 0; c < want.planes.size(); ++c) {
        // differ counts the mismatches, and first is set only at the moment the count goes from 0
        // to 1. One message a channel then gives the extent and the place, where a check on each
        // pixel could print millions of lines. The index splits into x and y by the width.
        size_t differ = 0, first = 0;
        for (size_t i = 0; i < want.planes[c].size(); ++i)
            if (got.planes[c][i] != want.planes[c][i] && differ++ == 0)
                first = i;
        EXPECT_EQ(differ, 0u) << what << " channel " << c << ", first at x " << first % size_t(want.width) << " y "
                              << first / size_t(want.width);
    }
}

// Looks for the first occurrence of the key followed by a space in the raw bytes of the file and
// returns the text up to the next space, line end or closing bracket. The space keeps a key from
// matching a longer one that starts the same way. An absent key gives an empty string, and an
// array value would come back cut off after its first piece.
std::string HeaderValue(std::string const& hfs, char const* key)
{
    std::string posix;
    EXPECT_TRUE(PlatformHFSToPOSIX(hfs.c_str(), &posix));
    std::string bytes = qvtest::ReadWholeFile(posix);
    size_t at = bytes.find(std::string(key) + " ");
    if (at == std::string::npos)
        return "";
    // Steps over the key and the one space behind it.
    at += std::strlen(key) + 1;
    return bytes.substr(at, bytes.find_first_of(" \n>", at) - at);
}

int Status(CDownSampleManager& m) { return m.DownSampleStatus(); }

// Slices until every band is reduced, then finishes.
bool RunBuild(CDownSampleManager& m, bool closeSmall = false)
{
    // Three states mean there is work left: just started, between slices, and between slices with
    // the small level closed. The guard turns a build that never ends into a failed test instead
    // of a hanging one.
    int guard = 0;
    while (Status(m) == kDownSampleStarted || Status(m) == kDownSampleRunning || Status(m) == kDownSampleSmallClosed) {
        if (!m.DownSampleBands(closeSmall) || ++guard > 1000000)
            return false;
    }
    // A start that found nothing to build leaves the manager idle, and that counts as success, so
    // callers can run a build after any successful start. Every other state that ends the loop
    // without finished bands is a failure, and EndDownSample is not called for it.
    if (Status(m) != kDownSampleBandsDone)
        return Status(m) == kDownSampleIdle;
    return m.EndDownSample();
}

// The position in this list is the level's index. With the ladders the list starts 1 to 8, so
// indices 4 to 7 are the factors 5 to 8, which many loops below rely on; without them it runs 1,
// 2, 4, 8, and index 3 is factor 8.
std::vector<int> Factors(CDownSampleManager& m)
{
    std::vector<int> f;
    for (int i = 0; i < m.LevelCount(); ++i)
        f.push_back(m.LevelFactor(i));
    return f;
}

// Gives -1 for a factor the table does not hold, so it may only be fed straight into a level call
// when the table is known to contain the factor.
int IndexOf(CDownSampleManager& m, int factor)
{
    for (int i = 0; i < m.LevelCount(); ++i)
        if (m.LevelFactor(i) == factor)
            return i;
    return -1;
}

// Lists files by their path relative to the folder and leaves folders out, so an empty result
// still allows empty folders to remain. A folder that does not exist also gives an empty set.
// Relative names let two builds in the same place be matched file by file.
std::set<std::string> FilesUnder(std::string const& posix)
{
    std::set<std::string> files;
    if (!fs::exists(posix))
        return files;
    for (auto const& e : fs::recursive_directory_iterator(posix))
        if (!e.is_directory())
            files.insert(fs::relative(e.path(), posix).string());
    return files;
}

// Gives each test a scratch folder of its own with a place for sources and one for levels, and
// records messages instead of showing them. Tests clear the workspace themselves between their
// cases, since a level left by one case could otherwise serve the next.
class DownSampleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.Valid());
        fs::create_directories(scratch.Posix("In"));
        fs::create_directories(scratch.Posix("Work"));
    }

    // HFS paths use colons, and this one ends in a colon, so a file name can be appended directly.
    std::string Folder(char const* name = "In") const { return scratch.HFS(std::string(name) + ":"); }
    std::string Work() const { return scratch.HFS("Work:"); }
    std::string WorkPosix() const { return scratch.Posix("Work"); }

    // Writing the same name again replaces the source, which is how the staleness tests change it.
    // The built page is returned because it also holds the stored rows, which one test needs in
    // the form they have in the file.
    qvtest::SPGBPage WriteSource(std::string const& name, qvtest::SPGBPageLayout const& layout,
                                 qvtest::SPGBKeys keys, char const* folder = "In")
    {
        qvtest::SPGBPage page = qvtest::BuildPGBPage(layout, keys);
        fs::create_directories(scratch.Posix(folder));
        qvtest::WriteWholeFile(scratch.Posix(std::string(folder) + "/" + name), page.bytes);
        return page;
    }
    qvtest::SPGBPage WriteSource(std::string const& name, qvtest::SPGBPageLayout const& layout, char const* folder = "In")
    {
        qvtest::SPGBKeys keys = qvtest::PGBLayoutKeys(layout);
        // Equal resolutions of 2400 make the expected values easy to follow: level 8 stands at
        // 300. Tests that need other keys call the overload with keys of their own.
        keys.Set("/XResolution", "2400").Set("/YResolution", "2400");
        return WriteSource(name, layout, keys, folder);
    }

    // Input 3 and job 12 are fixed here, and the test that clears caches names the same two
    // numbers. Mode 4 plans the levels that do not exist yet, mode 1 plans nothing and is used to
    // look without building, mode 2 takes the size limits into account, and mode 6 builds the one
    // level whose index is passed.
    bool Start(CDownSampleManager& m, std::string const& name, int mode, bool ladders, int job = 12,
               char const* folder = "In", int level = 0, int maxWidth = 0, int maxHeight = 0)
    {
        return m.StartDownSample(Folder(folder).c_str(), name.c_str(), 0, mode, level, ladders, maxWidth, maxHeight, 3,
                                 job, Work().c_str());
    }

    // The name follows from the factor and the manager's settings, so it can be asked for before
    // the level exists and also after a start that failed.
    std::string LevelPath(CDownSampleManager& m, int factor)
    {
        std::string path;
        EXPECT_TRUE(m.FactorFileName(factor, &path));
        return path;
    }

    CScratchFolder scratch;
    CRecordingDialogs dialogs;
};

qvtest::SPGBPageLayout Layout(int width, int height, qvtest::RasterKind kind = qvtest::RasterKind::AMHalftone,
                              int depth = 1)
{
    qvtest::SPGBPageLayout l;
    l.width = width;
    l.height = height;
    // The number of slices depends on this: when the clock allows one band a slice, a page of 2600
    // lines takes 41 slices and one of 1100 lines takes 18.
    l.bandHeight = 64;
    l.depth = depth;
    // One-bit lines are filled up to whole 32-bit words, which SetPixels needs; 8-bit lines are
    // filled up to 4 bytes.
    l.packingUnit = depth == 1 ? 32 : 4;
    l.kind = kind;
    return l;
}

// ---- Level tables and plans -----------------------------------------------------------------

TEST_F(DownSampleTest, LevelTablesAndWhatABuildWrites)
{
    // The expected part of a plan entry. step is the reduction from the parent, not from the page:
    // level 14 has parent 7 and step 2. Sizes are rounded up, so 10000 by 7 gives 1429.
    struct SPlanned {
        int factor, step, parent;
        bool small;
        int width, height;
    };
    struct SCase {
        char const* what;
        int width, height;
        bool ladders;
        int mode;
        int maxWidth, maxHeight;
        // In these cases the table ends with the first power of two that brings the longer side to
        // 500 or less: 1000 stops at 2 with 500, 1100 goes on from 2 with 550 to 4 with 275, and
        // 10000 goes on from 16 with 625 to 32 with 313. The ladders add the factors in between.
        std::vector<int> table;
        // Only factors above 4 appear here, because 1 to 4 never get a file. In the case limited
        // to 600 x 600, level 20 fits with 500 x 400 while level 16 with 625 x 500 does not, so
        // four levels are written.
        std::vector<int> written; // ascending
        // Levels can be read from the source without being written: in the limited case 5, 6 and 7
        // are only steps on the way to 20, 24 and 28. Level 32 is then read from the source in one
        // step of 32, since neither 8 nor 16 is needed for anything else.
        std::vector<SPlanned> fromSource; // levels read from the source, in plan order
    } cases[] = {
        {"10000 x 8000 with ladders", 10000, 8000, true, 4, 0, 0,
         {1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 14, 16, 20, 24, 28, 32},
         {5, 6, 7, 8, 10, 12, 14, 16, 20, 24, 28, 32},
         {{8, 8, 1, false, 1250, 1000}, {7, 7, 1, false, 1429, 1143}, {5, 5, 1, false, 2000, 1600},
          {6, 6, 1, false, 1667, 1334}}},
        {"10000 x 8000 without", 10000, 8000, false, 4, 0, 0, {1, 2, 4, 8, 16, 32}, {8, 16, 32},
         {{8, 8, 1, false, 1250, 1000}}},
        {"mode 2 within 600 x 600", 10000, 8000, true, 2, 600, 600,
         {1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 14, 16, 20, 24, 28, 32}, {20, 24, 28, 32},
         {{32, 32, 1, true, 313, 250}, {7, 7, 1, false, 1429, 1143}, {5, 5, 1, false, 2000, 1600},
          {6, 6, 1, false, 1667, 1334}}},
        {"mode 1", 10000, 8000, true, 1, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 14, 16, 20, 24, 28, 32}, {}, {}},
        {"1000 x 1000", 1000, 1000, true, 4, 0, 0, {1, 2}, {}, {}},
        {"1100 x 1100", 1100, 1100, false, 4, 0, 0, {1, 2, 4}, {}, {}},
        {"1100 x 1100 with ladders", 1100, 1100, true, 4, 0, 0, {1, 2, 3, 4}, {}, {}},
    };
    for (SCase const& c : cases) {
        // The page is blank because this test looks only at plans and file names; the size alone
        // decides both.
        WriteSource("Big.PGB", Layout(c.width, c.height, qvtest::RasterKind::Blank));
        CRIPDownSampleManager m(nullptr);
        ASSERT_TRUE(Start(m, "Big.PGB", c.mode, c.ladders, 12, "In", 0, c.maxWidth, c.maxHeight)) << c.what;
        EXPECT_EQ(Factors(m), c.table) << c.what;
        auto plan = m.Plan();
        std::vector<int> written;
        std::vector<SPlanned> fromSource;
        for (auto const& p : plan) {
            // An entry that is not wanted is a step between the source and a wanted level. It has
            // no file, so the plan can be longer than the list of files.
            if (p.wanted)
                written.push_back(p.factor);
            if (p.parentFactor == 1)
                fromSource.push_back({p.factor, p.step, p.parentFactor, p.small, p.width, p.height});
        }
        // The plan runs chain by chain, for example 8, 16, 32 and then 7, 14, 28, so the factors
        // have to be sorted before they are compared with the ascending list.
        std::sort(written.begin(), written.end());
        EXPECT_EQ(written, c.written) << c.what;
        // Stops here on a different count, because the loop below indexes both lists by the same
        // i.
        ASSERT_EQ(fromSource.size(), c.fromSource.size()) << c.what;
        for (size_t i = 0; i < fromSource.size(); ++i) {
            EXPECT_EQ(fromSource[i].factor, c.fromSource[i].factor) << c.what << " " << i;
            EXPECT_EQ(fromSource[i].step, c.fromSource[i].step) << c.what << " " << i;
            EXPECT_EQ(fromSource[i].small, c.fromSource[i].small) << c.what << " " << i;
            EXPECT_EQ(fromSource[i].width, c.fromSource[i].width) << c.what << " " << i;
            EXPECT_EQ(fromSource[i].height, c.fromSource[i].height) << c.what << " " << i;
        }
        if (c.written.empty()) {
            EXPECT_EQ(Status(m), kDownSampleIdle) << c.what;
        } else {
            EXPECT_EQ(Status(m), kDownSampleStarted) << c.what;
            // Every level but the small one is written aside while it is built.
            std::set<std::string> files = FilesUnder(WorkPosix());
            // The files already exist right after the start, before the first slice. The level of
            // factor 32 is the small one in the cases that write anything, and it is made under
            // its final name so that readers can open it early.
            EXPECT_EQ(files.size(), c.written.size()) << c.what;
            for (auto const& f : files)
                if (f.find("/32/") == std::string::npos) {
                    EXPECT_NE(f.find("/.building/"), std::string::npos) << f;
                }
            // Nothing has been finished at this point, so aborting must remove the files made
            // aside as well as the small level in place.
            m.AbortDownSample();
            EXPECT_TRUE(FilesUnder(WorkPosix()).empty()) << c.what;
            EXPECT_EQ(Status(m), kDownSampleIdle) << c.what;
        }
        // Done flags: up to 4 always.
        for (int i = 0; i < m.LevelCount(); ++i)
            EXPECT_EQ(m.LevelComplete(i), m.LevelFactor(i) <= 4) << c.what << " factor " << m.LevelFactor(i);
    }
    EXPECT_TRUE(dialogs.Texts().empty());
}

TEST_F(DownSampleTest, TheSmallLevelAndTheChainsBelowTheTopLevels)
{
    // Four chains come out of this page, one for each of 8, 7, 5 and 6, and each halves twice. A
    // parent stands before its child, because the child is fed from the bands its parent has just
    // produced. The small level closes the first chain.
    WriteSource("Big.PGB", Layout(10000, 8000, qvtest::RasterKind::Blank));
    CRIPDownSampleManager m(nullptr);
    ASSERT_TRUE(Start(m, "Big.PGB", 4, true));
    struct SNode {
        int factor, step, parent;
        bool small;
        int width, height;
    } expected[] = {
        {8, 8, 1, false, 1250, 1000},  {16, 2, 8, false, 625, 500},   {32, 2, 16, true, 313, 250},
        {7, 7, 1, false, 1429, 1143},  {14, 2, 7, false, 715, 572},   {28, 2, 14, false, 358, 286},
        {5, 5, 1, false, 2000, 1600},  {10, 2, 5, false, 1000, 800},  {20, 2, 10, false, 500, 400},
        {6, 6, 1, false, 1667, 1334},  {12, 2, 6, false, 834, 667},   {24, 2, 12, false, 417, 334},
    };
    auto plan = m.Plan();
    // A plan of another length would make the indexing below run past the end of one of the lists.
    ASSERT_EQ(plan.size(), std::size(expected));
    for (size_t i = 0; i < plan.size(); ++i) {
        EXPECT_EQ(plan[i].factor, expected[i].factor) << i;
        EXPECT_EQ(plan[i].step, expected[i].step) << i;
        EXPECT_EQ(plan[i].parentFactor, expected[i].parent) << i;
        EXPECT_EQ(plan[i].small, expected[i].small) << i;
        EXPECT_EQ(plan[i].width, expected[i].width) << i;
        EXPECT_EQ(plan[i].height, expected[i].height) << i;
        // Without a size limit each entry is written as well as passed on, in contrast to a
        // limited plan.
        EXPECT_TRUE(plan[i].wanted) << i;
    }
    // Start has made the small level but no band has been reduced into it yet.
    EXPECT_TRUE(m.SmallLevelPending());
    m.AbortDownSample();
}

TEST(LevelGeometry, BandsHoldAtMostAMebibyteButEightLines)
{
    struct SCase {
        // The parent is given as width, height and lines a band first, and channels and the two
        // resolutions last; the zeros between are values that the function under test works out
        // for the level and that are not needed of a parent.
        SLevelGeometry parent;
        int step;
        // Used only when the step is 0: the factors by which the sides are scaled. Sizes are then
        // rounded to the nearest pixel, not upwards: 10001 by 0.25 gives 2500, where an integer
        // step of 4 would give 2501.
        double qx, qy;
        // The band height starts as the parent's divided by the step, rounded up: 256 by 7 gives
        // 37. The limit cuts it: 1024 lines of 5000 bytes in 4 channels exceed a mebibyte, and
        // 1048576 / 20000 leaves 52. Eight lines are the least, even where they exceed the limit,
        // as with lines of 1000000 bytes. An enlarged level keeps its parent's 100 lines.
        int width, height, bandHeight, bytesInLine, bandCount;
    } cases[] = {
        {{8000000, 16, 256, 0, 0, 0, 0, 1, 2400, 2400}, 8, 0, 0, 1000000, 2, 8, 1000000, 1},
        {{10000, 8000, 256, 0, 0, 0, 0, 1, 2400, 2400}, 8, 0, 0, 1250, 1000, 32, 1252, 32},
        {{10000, 8000, 256, 0, 0, 0, 0, 3, 2400, 2400}, 7, 0, 0, 1429, 1143, 37, 1432, 31},
        {{10000, 8000, 2048, 0, 0, 0, 0, 4, 2400, 2400}, 2, 0, 0, 5000, 4000, 52, 5000, 77},
        {{10000, 8000, 5, 0, 0, 0, 0, 1, 2400, 2400}, 2, 0, 0, 5000, 4000, 8, 5000, 500},
        {{10000, 8000, 256, 0, 0, 0, 0, 1, 2400, 2400}, 0, 0.125, 0.125, 1250, 1000, 32, 1252, 32},
        {{10001, 8001, 256, 0, 0, 0, 0, 1, 2400, 2400}, 0, 0.25, 0.25, 2500, 2000, 64, 2500, 32},
        {{1000, 1000, 100, 0, 0, 0, 0, 1, 2400, 2400}, 0, 2.0, 1.5, 2000, 1500, 100, 2000, 15},
    };
    for (auto const& c : cases) {
        SLevelGeometry g;
        ASSERT_TRUE(ComputeLevelGeometry(c.parent, c.step, c.qx, c.qy, &g));
        EXPECT_EQ(g.width, c.width);
        EXPECT_EQ(g.height, c.height);
        EXPECT_EQ(g.bandHeight, c.bandHeight) << c.width;
        EXPECT_EQ(g.bytesInLine, c.bytesInLine);
        EXPECT_EQ(g.bandCount, c.bandCount) << c.width;
        EXPECT_EQ(g.bytesInBand, int64_t(g.bandHeight) * g.bytesInLine * c.parent.channels);
        // The data width counts the bits of the padded line, so a level of 1250 pixels has 1252
        // bytes a line and a data width of 10016.
        EXPECT_EQ(g.dataWidth, g.bytesInLine * 8);
        // An integer step divides the resolution by itself: step 8 turns 2400 into 300. The scaled
        // cases are not checked for it.
        if (c.step > 0) {
            EXPECT_DOUBLE_EQ(g.xResolution, 2400.0 / c.step);
        }
    }
    SLevelGeometry g;
    // A scale of 0 would give a level without width, and one of 1e12 a width that no int can hold;
    // both must be refused instead of returning a geometry.
    EXPECT_FALSE(ComputeLevelGeometry({100, 100, 10, 0, 0, 0, 0, 1, 300, 300}, 0, 0.0, 1.0, &g));
    EXPECT_FALSE(ComputeLevelGeometry({100, 100, 10, 0, 0, 0, 0, 1, 300, 300}, 0, 1e12, 1.0, &g));
}

// ---- Contents --------------------------------------------------------------------------------

struct SContentCase {
    char const* what;
    qvtest::SPGBPageLayout layout;
    // Selects the dot gain for the build and for the reference alike; if only one of them used it,
    // each level would differ.
    bool dotGain = false;
};

TEST_F(DownSampleTest, EveryLevelEqualsTheReductionOfItsSource)
{
    // 4200 x 2600 with the ladders: 8, 7, 5 and 6 from the source, 16, 14,
    // 10 and 12 from them.
    std::vector<SContentCase> cases;
    // The pages differ in content, depth, byte order, table layout and channel count, while the
    // expected levels are in each case computed from the rows that band access delivers. A level
    // therefore may not depend on how the separation happens to be stored.
    cases.push_back({"AM", Layout(4200, 2600)});
    cases.push_back({"blank", Layout(4200, 2600, qvtest::RasterKind::Blank)});
    cases.push_back({"solid", Layout(4200, 2600, qvtest::RasterKind::Solid)});
    // A width of 4201 leaves one pixel over at 5, 6, 7 and 8 alike, so the last column of each
    // level made from the source is a part cell, averaged over fewer pixels than the rest. The
    // 8-bit lines also get 3 bytes of padding, which must not enter that average.
    cases.push_back({"8 bits", Layout(4201, 2600, qvtest::RasterKind::AMHalftone, 8)});
    cases.push_back({"AM, dot gain", Layout(4200, 2600), true});
    qvtest::SPGBPageLayout other = Layout(4199, 2603);
    other.highByteFirst = true;
    other.offsetsFirst = true;
    other.version = 0;
    // Bands of 100 lines do not divide evenly by 8, 7 or 6, so cells of these levels span two
    // bands, and their sums have to be carried from one band to the next.
    other.bandHeight = 100;
    cases.push_back({"other byte order and tables, no version", other});
    qvtest::SPGBPageLayout planes = Layout(4200, 2600);
    planes.channels = 2;
    planes.style = 4;
    cases.push_back({"two channels", planes});

    // These settings and the arguments of Build below must stay equal, since the manager makes its
    // table from the set and the reference uses the table built here. The values also appear in
    // the expected folder name, DG-1.50-0.75.
    CDotGainSet set;
    set.GetColor(0).SetEnableColor(true);
    set.GetColor(0).SetLaserDot(1.5f);
    set.GetColor(0).SetExposure(0.75f);
    set.GetColor(0).SetDotSense(true);
    CDotGainTable table;
    ASSERT_TRUE(table.Build(1.5f, 0.75f, true, false));

    for (SContentCase const& c : cases) {
        // The cases share one source name, so the levels of the case before are removed to make
        // sure that each case builds its own.
        fs::remove_all(WorkPosix());
        WriteSource("Sep.PGB", c.layout);
        SDelivered source = Deliver(Folder() + "Sep.PGB");
        CRIPDownSampleManager m(nullptr);
        m.SetDotGain(c.dotGain, &set);
        ASSERT_TRUE(Start(m, "Sep.PGB", 4, true)) << c.what;
        ASSERT_TRUE(RunBuild(m)) << c.what;
        // The longer side is still 525 at factor 8, so the table goes one step further to 16, and
        // each of the four levels from the source has a level of twice its factor below it.
        EXPECT_EQ(Factors(m), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 14, 16})) << c.what;
        for (int step : {5, 6, 7, 8}) {
            // Dot gain belongs to the step from the page to its first level. The level below is
            // compared with a plain halving of this reference.
            SRaster want = ReduceDelivered(source, step, c.dotGain ? &table : nullptr);
            std::string path = LevelPath(m, step);
            if (c.dotGain) {
                EXPECT_NE(path.find(":DG-1.50-0.75:IM1:"), std::string::npos) << path;
            }
            ExpectSameRaster(ReadLevel(path), want, std::string(c.what) + " level " + std::to_string(step));
            // The level below it, from its bands.
            ExpectSameRaster(ReadLevel(LevelPath(m, step * 2)), ReduceRaster(want, 2),
                             std::string(c.what) + " level " + std::to_string(step * 2));
        }
        for (int i = 0; i < m.LevelCount(); ++i) {
            EXPECT_TRUE(m.LevelComplete(i)) << c.what << " " << m.LevelFactor(i);
            // Levels up to factor 4 are complete without having a file, so they are left out of
            // the question whether a file is cached.
            EXPECT_TRUE(m.LevelCached(i) || m.LevelFactor(i) <= 4) << c.what << " " << m.LevelFactor(i);
        }
        // Nothing is left aside.
        for (auto const& f : FilesUnder(WorkPosix()))
            EXPECT_EQ(f.find(".building"), std::string::npos) << f;
    }
    EXPECT_TRUE(dialogs.Texts().empty());
}

TEST_F(DownSampleTest, HeadersOfFinishedLevels)
{
    qvtest::SPGBPageLayout layout = Layout(4200, 2600);
    layout.version = 12;
    qvtest::SPGBKeys keys = qvtest::PGBLayoutKeys(layout);
    // The two resolutions differ on purpose, so that exchanged axes would show: level 8 must carry
    // 300 and 150. The second number of the device specifier is 0 here, and the finished level
    // must hold the rounded coverage in its place.
    keys.Set("/XResolution", "2400").Set("/YResolution", "1200").Set("/DeviceSpecifier", "[1 0 0 0 0 0 0 0]");
    WriteSource("Sep.PGB", layout, keys);
    CRIPDownSampleManager m(nullptr);
    ASSERT_TRUE(Start(m, "Sep.PGB", 4, false));
    ASSERT_TRUE(RunBuild(m));
    std::string path = LevelPath(m, 8);
    // The coverage from the definition, counted in the page's own pixels.
    int64_t n = SetPixels(Deliver(Folder() + "Sep.PGB"));
    // Counted on the full page and not on the level, whose pixels are already rounded to 8 bits.
    double coverage = 100.0 * double(n) / (4200.0 * 2600.0);
    char text[kNumberTextSize];
    // The comparison is made on text with six decimals, the form in which the header stores the
    // value, so both sides pass through the same formatting.
    FormatDecimal6(text, coverage, false);
    EXPECT_EQ(HeaderValue(path, "/AreaCoverage"), text);
    // Rules out a page with next to no ink, for which a coverage that was never computed could
    // also look right.
    EXPECT_GT(coverage, 1.0);
    long rounded = std::lround(coverage);
    std::string posix;
    ASSERT_TRUE(PlatformHFSToPOSIX(path.c_str(), &posix));
    // The whole file is searched because HeaderValue ends at the first space or line end and would
    // return only the opening bracket of an array that is spread over lines.
    std::string bytes = qvtest::ReadWholeFile(posix);
    EXPECT_NE(bytes.find("/DeviceSpecifier [\n\t\t1\n\t\t" + std::to_string(rounded) + "\n\t\t0\n"), std::string::npos);
    EXPECT_EQ(HeaderValue(path, "/ImageWidth"), "525");
    EXPECT_EQ(HeaderValue(path, "/ImageHeight"), "325");
    EXPECT_EQ(HeaderValue(path, "/XResolution"), "300");
    EXPECT_EQ(HeaderValue(path, "/YResolution"), "150");
    EXPECT_EQ(HeaderValue(path, "/PageHeaderVersion"), "12");
    // The stamp is taken from the separation and not from the level file. It ties a level to the
    // source it was made from.
    SSourceStamp stamp = FileStamp((Folder() + "Sep.PGB").c_str());
    EXPECT_EQ(HeaderValue(path, "/QVSourceSize"), std::to_string(stamp.size));
    EXPECT_EQ(HeaderValue(path, "/QVSourceDate"), std::to_string(stamp.date));
}

// An additive page stores light: the level keeps light too, whatever band
// access delivers, and counts its coverage as ink.
TEST_F(DownSampleTest, AnAdditivePageKeepsItsLight)
{
    qvtest::SPGBPageLayout layout = Layout(4200, 2600);
    qvtest::SPGBKeys keys = qvtest::PGBLayoutKeys(layout);
    // With this family the stored bits stand for light, so a set bit is a white pixel.
    keys.Set("/ColorantFamily", "(DeviceRGB)");
    qvtest::SPGBPage page = WriteSource("Sep.PGB", layout, keys);
    CRIPDownSampleManager m(nullptr);
    ASSERT_TRUE(Start(m, "Sep.PGB", 4, false));
    ASSERT_TRUE(RunBuild(m));
    // The stored rows as they are in the file (this host's byte order).
    std::vector<uint8_t> stored;
    // The reference is made from the rows as stored rather than from Deliver, because band access
    // may turn the polarity and the level must not follow it.
    for (auto const& band : page.rows)
        stored.insert(stored.end(), band.begin(), band.end());
    SRaster want;
    want.width = 525;
    want.height = 325;
    want.channels = 1;
    want.planes.push_back(Reduce(stored.data(), 4200, 2600, 1, page.rowBytes, 8));
    std::string path = LevelPath(m, 8);
    ExpectSameRaster(ReadLevel(path), want, "light");
    // Borrowed only to count bits. SetPixels reads the sizes, the line length and the first
    // channel, so depth and packing can stay 0.
    SDelivered light;
    light.width = 4200;
    light.height = 2600;
    light.rowBytes = page.rowBytes;
    light.rows.push_back(stored);
    // The set bits are light, so the ink is what remains of the 10920000 pixels. Reporting the set
    // bits as coverage would give the complement.
    int64_t pixels = 4200 * 2600, ink = pixels - SetPixels(light);
    char text[kNumberTextSize];
    FormatDecimal6(text, 100.0 * double(ink) / double(pixels), false);
    EXPECT_EQ(HeaderValue(path, "/AreaCoverage"), text);
}

TEST_F(DownSampleTest, ALevelIsBuiltFromTheDeepestCurrentLevel)
{
    WriteSource("Sep.PGB", Layout(4200, 2600));
    CRIPDownSampleManager m(nullptr);
    // Mode 6 with level 3 asks for one index, and index 3 of this table is factor 8. Level 16 is
    // therefore left out, although a build in mode 4 would include it.
    ASSERT_TRUE(Start(m, "Sep.PGB", 6, false, 12, "In", 3));
    ASSERT_EQ(Factors(m), (std::vector<int>{1, 2, 4, 8, 16}));
    auto plan = m.Plan();
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_EQ(plan[0].factor, 8);
    EXPECT_EQ(plan[0].step, 8);
    ASSERT_TRUE(RunBuild(m));
    EXPECT_TRUE(m.LevelComplete(3));
    EXPECT_FALSE(m.LevelComplete(4));
    // Read before the next build starts, so the reference for level 16 comes from the file that
    // build has to work from.
    SRaster eight = ReadLevel(LevelPath(m, 8));

    // Level 16 from the file of 8, reduced by 2.
    ASSERT_TRUE(m.DownSampleLevel(4));
    plan = m.Plan();
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_EQ(plan[0].factor, 16);
    // A step of 2 with parent 8 shows that the finished file of level 8 is the input; reading the
    // separation again would have shown a step of 16 and parent 1.
    EXPECT_EQ(plan[0].step, 2);
    EXPECT_EQ(plan[0].parentFactor, 8);
    ASSERT_TRUE(RunBuild(m));
    EXPECT_TRUE(m.LevelComplete(3));
    EXPECT_TRUE(m.LevelComplete(4));
    ExpectSameRaster(ReadLevel(LevelPath(m, 16)), ReduceRaster(eight, 2), "16 from 8");
    // Its header still names the separation's stamp, not the level's.
    EXPECT_EQ(HeaderValue(LevelPath(m, 16), "/QVSourceSize"),
              std::to_string(FileStamp((Folder() + "Sep.PGB").c_str()).size));
    // Nothing missing now.
    ASSERT_TRUE(m.RestartDownSample());
    EXPECT_EQ(Status(m), kDownSampleIdle);
}

TEST_F(DownSampleTest, ALevelForAResolution)
{
    WriteSource("Sep.PGB", Layout(2600, 2100));
    CRIPDownSampleManager m(nullptr);
    // Mode 1 plans nothing, so the manager knows its source but has no build under way when the
    // resolution is asked for.
    ASSERT_TRUE(Start(m, "Sep.PGB", 1, false));
    EXPECT_FALSE(m.CacheFileExists(2400.0 / 8, 2400.0 / 8));
    // A resolution of 300 on a page of 2400 scales by 0.125: 2600 gives 325, and 2100 gives 262.5,
    // which becomes 263. The size is part of the file's path, so such a level does not share a
    // name with one made by factor.
    ASSERT_TRUE(m.DownSampleResolution(2400.0 / 8, 2400.0 / 8));
    ASSERT_TRUE(RunBuild(m));
    std::string path;
    ASSERT_TRUE(m.CacheFileName(2400.0 / 8, 2400.0 / 8, nullptr, &path));
    EXPECT_NE(path.find(":325x263:Sep~"), std::string::npos) << path;
    EXPECT_TRUE(m.CacheFileExists(2400.0 / 8, 2400.0 / 8));
    // The reducer between the two sizes (step 0).
    SDelivered source = Deliver(Folder() + "Sep.PGB");
    SRaster want;
    want.width = 325;
    want.height = 263;
    want.channels = 1;
    // Step 0 tells the helper to take the sizes passed instead of dividing, as the manager does
    // for a level by resolution.
    want.planes.push_back(Reduce(source.rows[0].data(), 2600, 2100, 1, source.rowBytes, 0, nullptr, 325, 263));
    ExpectSameRaster(ReadLevel(path), want, "resolution");
}

TEST_F(DownSampleTest, DotGainWithoutAnEntryForTheSourceIsSwitchedOff)
{
    WriteSource("Sep.PGB", Layout(2600, 2100));
    CDotGainSet set;
    // Dot gain is switched on for the manager while the set has no enabled colour for this page.
    // The build must then behave as if it were off, in the path as well as in the pixels, or a
    // level without correction would be filed as a corrected one.
    set.GetColor(0).SetEnableColor(false);
    CRIPDownSampleManager m(nullptr);
    m.SetDotGain(true, &set);
    ASSERT_TRUE(Start(m, "Sep.PGB", 4, false));
    ASSERT_TRUE(RunBuild(m));
    std::string path = LevelPath(m, 8);
    EXPECT_EQ(path.find("DG-"), std::string::npos) << path;
    ExpectSameRaster(ReadLevel(path), ReduceDelivered(Deliver(Folder() + "Sep.PGB"), 8), "no dot gain");
}

// ---- Slices ----------------------------------------------------------------------------------

TEST_F(DownSampleTest, ABuildSlicedABandATimeWritesTheSameFiles)
{
    // Written once for the three builds below. The levels record the stamp of their source, so
    // writing it again would change the headers and the files could no longer be equal byte for
    // byte.
    WriteSource("Sep.PGB", Layout(4200, 2600));
    std::map<std::string, std::string> whole;
    {
        CFakeTicks clock(1000, 0); // the tick never comes: one slice
        CRIPDownSampleManager m(nullptr);
        ASSERT_TRUE(Start(m, "Sep.PGB", 4, true));
        ASSERT_TRUE(m.DownSampleBands(false));
        // A single call has reduced every band, but the levels still have to be finished by
        // EndDownSample, which puts them under their final names.
        EXPECT_EQ(Status(m), kDownSampleBandsDone);
        ASSERT_TRUE(m.EndDownSample());
        for (auto const& f : FilesUnder(WorkPosix()))
            whole[f] = qvtest::ReadWholeFile(WorkPosix() + "/" + f);
    }
    // Without this the levels would be found current and the next build would have nothing to do.
    fs::remove_all(WorkPosix());
    std::map<std::string, std::string> sliced;
    {
        CFakeTicks clock(1000, 1); // every reading of the clock a tick later: one band a slice
        CRIPDownSampleManager m(nullptr);
        ASSERT_TRUE(Start(m, "Sep.PGB", 4, false));
        // The small level of the plain ladder (16) is readable from the start.
        std::string small = LevelPath(m, 16);
        ASSERT_TRUE(m.SmallLevelPending());
        // Starts below 0 so that the first comparison also passes for a progress of 0.
        int slices = 0, lastProgress = -1;
        std::set<int> statuses;
        while (Status(m) != kDownSampleBandsDone) {
            // Asks for the small level to be closed after each slice, which makes its tables
            // visible to readers while the build goes on.
            ASSERT_TRUE(m.DownSampleBands(true));
            ++slices;
            statuses.insert(Status(m));
            EXPECT_GE(m.ProgressLines(), lastProgress);
            lastProgress = m.ProgressLines();
            if (Status(m) == kDownSampleSmallClosed) {
                CRIPPageBuffer page;
                // Opening must work at each pause, even though the level's status still says that
                // it is being built. A viewer may look at the file, but no one may take it for a
                // finished level.
                EXPECT_TRUE(page.Open(nullptr, small.c_str(), kModeView, true, true));
                // Readable, but not yet a level anyone may use.
                EXPECT_FALSE(m.LevelCached(IndexOf(m, 16)));
                EXPECT_EQ(m.LevelStatus(IndexOf(m, 16)), kLevelBuilding);
            }
            // Ends the test if the build stops making progress, since the loop itself waits only
            // for the final state.
            ASSERT_LT(slices, 1000);
        }
        // One band of 64 lines a slice: 2600 lines need 41, the last one with 40 lines.
        EXPECT_EQ(slices, (2600 + 63) / 64);
        // The last slice goes straight to the state with all bands done, so the running state with
        // an open small level never shows when closing is asked for.
        EXPECT_EQ(statuses, (std::set<int>{kDownSampleSmallClosed, kDownSampleBandsDone}));
        // Progress is counted in lines of the small level: 2600 lines give 325 at factor 8 and 163
        // at factor 16.
        EXPECT_EQ(m.ProgressTotal(), 163);
        EXPECT_EQ(m.ProgressLines(), 163);
        ASSERT_TRUE(m.EndDownSample());
        EXPECT_EQ(m.LevelStatus(IndexOf(m, 16)), kLevelComplete);
    }
    // Start over with the ladders, sliced, for the same files as the one slice.
    fs::remove_all(WorkPosix());
    {
        CFakeTicks clock(1000, 1);
        CRIPDownSampleManager m(nullptr);
        ASSERT_TRUE(Start(m, "Sep.PGB", 4, true));
        ASSERT_TRUE(RunBuild(m, true));
        for (auto const& f : FilesUnder(WorkPosix()))
            sliced[f] = qvtest::ReadWholeFile(WorkPosix() + "/" + f);
    }
    // The factors 5 to 8 and their doubles 10, 12, 14 and 16, one file each.
    EXPECT_EQ(sliced.size(), 8u);
    ASSERT_EQ(sliced.size(), whole.size());
    for (auto const& f : whole) {
        // A name that the sliced build did not write yields an empty entry here, so it is reported
        // as different instead of stopping the test. The loop below finds the first differing byte
        // for the message only.
        auto const& other = sliced[f.first];
        size_t at = 0;
        while (at < other.size() && at < f.second.size() && other[at] == f.second[at])
            ++at;
        EXPECT_TRUE(other == f.second) << f.first << " differs at " << at << " of " << f.second.size() << " / " << other.size();
    }
}

// ---- Staleness -----------------------------------------------------------------------------------

// Every level the manager calls complete is current and equal to a reduction
// of the source as it is now; every other is not current.
// The expected levels 5 to 8 of a source, made once.
struct SExpected {
    explicit SExpected(SDelivered const& source)
    {
        // Only the levels read directly from the source. Tests with many rounds make this once and
        // pass it to each check, because reducing whole pages again in each round would take most
        // of their time.
        for (int f : {5, 6, 7, 8})
            levels[f] = ReduceDelivered(source, f);
    }
    std::map<int, SRaster> levels;
};

// Works in one direction for each claim: a complete level must be current, and a current level
// must have the right pixels. A level that is neither passes, so this can be used after a failed
// or cut-off build, where any number of levels may be absent. Tests that expect all levels have to
// check for completeness themselves.
void ExpectOnlyGoodLevels(CDownSampleManager& m, SExpected const& expected, std::string const& what)
{
    for (int i = 0; i < m.LevelCount(); ++i) {
        int factor = m.LevelFactor(i);
        // The factors up to 4 have no file to compare.
        if (factor <= 4)
            continue;
        std::string path;
        ASSERT_TRUE(m.FactorFileName(factor, &path));
        bool current = m.LevelFileCurrent(factor);
        if (m.LevelComplete(i)) {
            EXPECT_TRUE(current) << what << " factor " << factor;
        }
        // Factors without an entry in the expected map are only checked for being current, not for
        // their pixels.
        if (current && expected.levels.count(factor) != 0)
            ExpectSameRaster(ReadLevel(path), expected.levels.at(factor), what + " factor " + std::to_string(factor));
    }
}

TEST_F(DownSampleTest, ALevelOfAnotherSourceIsNeverUsed)
{
    // 2100 x 1100 with the ladders: levels 5, 6, 7 and 8.
    struct SCase {
        char const* what;
        bool rewrite;      // new content (another size)
        long long shift;   // seconds added to the source's date afterwards
        bool dated;        // a kind that checks dates
        bool current;      // the old levels still serve
    } cases[] = {
        {"rewritten, later", true, 600, false, false},
        {"rewritten, earlier", true, -86400, false, false},
        {"rewritten, in the future", true, 86400 * 365, false, false},
        {"rewritten, later, dated kind", true, 600, true, false},
        {"touched, date-blind kind", false, 600, false, false},
        {"touched, dated kind", false, 600, true, false},
        {"unchanged", false, 0, true, true},
    };
    // The table expects a source that was merely touched to lose its levels in both kinds, dated
    // or not. Only the file that nobody changed keeps them.
    for (SCase const& c : cases) {
        fs::remove_all(WorkPosix());
        qvtest::SPGBPageLayout layout = Layout(2100, 1100);
        WriteSource("Sep.PGB", layout);
        std::string posix = scratch.Posix("In/Sep.PGB");
        // Dated two hours back, so that a date 600 seconds later still lies in the past and
        // differs from the case with a date in the future.
        fs::last_write_time(posix, fs::file_time_type::clock::now() - std::chrono::hours(2));
        std::unique_ptr<CDownSampleManager> m;
        if (c.dated)
            m.reset(new CDatedManager(nullptr));
        else
            m.reset(new CRIPDownSampleManager(nullptr));
        ASSERT_TRUE(Start(*m, "Sep.PGB", 4, true)) << c.what;
        ASSERT_TRUE(RunBuild(*m)) << c.what;
        ASSERT_EQ(Factors(*m), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8})) << c.what;

        // Taken before the rewrite, because the shift is meant relative to the old file's date and
        // writing sets a new one.
        auto old = fs::last_write_time(posix);
        if (c.rewrite) {
            qvtest::SPGBPageLayout next = layout;
            next.seed = 9;
            next.kind = qvtest::RasterKind::FM;
            WriteSource("Sep.PGB", next);
        }
        if (c.rewrite || c.shift != 0) // setting a date, even the same, changes the file's status time
            fs::last_write_time(posix, old + std::chrono::seconds(c.shift));

        // What any manager says now, before building again.
        for (int factor : {5, 6, 7, 8})
            EXPECT_EQ(m->LevelFileCurrent(factor), c.current) << c.what << " " << factor;
        ASSERT_TRUE(Start(*m, "Sep.PGB", 4, true)) << c.what;
        // An idle state means that nothing was found missing; a started one means that the old
        // levels were rejected and are being made again.
        EXPECT_EQ(Status(*m), c.current ? kDownSampleIdle : kDownSampleStarted) << c.what;
        ASSERT_TRUE(RunBuild(*m)) << c.what;
        SExpected now(Deliver(Folder() + "Sep.PGB"));
        for (int i = 4; i < 8; ++i)
            EXPECT_TRUE(m->LevelComplete(i)) << c.what;
        ExpectOnlyGoodLevels(*m, now, c.what);
    }
    EXPECT_TRUE(dialogs.Texts().empty());
}

TEST_F(DownSampleTest, AnUnchangedSourceDatedInTheFutureKeepsItsLevels)
{
    WriteSource("Sep.PGB", Layout(2100, 1100));
    std::string posix = scratch.Posix("In/Sep.PGB");
    // A month ahead of the clock. Comparing the level's date with the source's would call such a
    // level too old for ever and build it again at each start.
    fs::last_write_time(posix, fs::file_time_type::clock::now() + std::chrono::hours(24 * 30));
    CDatedManager m(nullptr);
    ASSERT_TRUE(Start(m, "Sep.PGB", 4, true));
    ASSERT_TRUE(RunBuild(m));
    // The second round shows that a start which finds the levels current does not disturb them.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(Start(m, "Sep.PGB", 4, true));
        EXPECT_EQ(Status(m), kDownSampleIdle) << round;
        for (int i = 0; i < m.LevelCount(); ++i)
            EXPECT_TRUE(m.LevelComplete(i)) << round;
    }
}

// Jobs without a number share a folder: the files of the same name in two
// job folders get levels of their own, each serving only its file, so that
// viewing them in turn builds neither again.
TEST_F(DownSampleTest, ALevelOfTheSameNameInAnotherJobIsNotUsed)
{
    WriteSource("Page.PGB", Layout(2100, 1100), "JobA");
    qvtest::SPGBPageLayout b = Layout(2100, 1100, qvtest::RasterKind::FM);
    b.seed = 5;
    WriteSource("Page.PGB", b, "JobB");
    CRIPDownSampleManager first(nullptr), second(nullptr);
    // Job number -1 stands for a job without a number and leads to the shared folder JIDFFFFF seen
    // in the path. The source's folder must therefore make the difference in the level's name.
    ASSERT_TRUE(Start(first, "Page.PGB", 4, true, -1, "JobA"));
    ASSERT_TRUE(RunBuild(first));
    ASSERT_TRUE(Start(second, "Page.PGB", 4, true, -1, "JobB"));
    EXPECT_NE(LevelPath(first, 8), LevelPath(second, 8));
    EXPECT_NE(LevelPath(second, 8).find(":JIDFFFFF:"), std::string::npos);
    EXPECT_EQ(Status(second), kDownSampleStarted);
    ASSERT_TRUE(RunBuild(second));
    ExpectOnlyGoodLevels(second, SExpected(Deliver(Folder("JobB") + "Page.PGB")), "job B");
    // And back: job A's levels are still there and still its own.
    EXPECT_TRUE(first.LevelFileCurrent(8));
    ExpectOnlyGoodLevels(first, SExpected(Deliver(Folder("JobA") + "Page.PGB")), "job A");
    // Returning to job A finds nothing to build, which would fail if the two jobs pushed each
    // other's levels out.
    ASSERT_TRUE(Start(first, "Page.PGB", 4, true, -1, "JobA"));
    EXPECT_EQ(Status(first), kDownSampleIdle);
}

TEST_F(DownSampleTest, AbortedBuildsLeaveNothing)
{
    WriteSource("Sep.PGB", Layout(2100, 1100));
    for (bool closeSmall : {false, true}) {
        fs::remove_all(WorkPosix());
        // One band a slice: the page has 18 bands, so two calls leave the build well before its
        // end.
        CFakeTicks clock(1000, 1);
        CRIPDownSampleManager m(nullptr);
        ASSERT_TRUE(Start(m, "Sep.PGB", 4, true));
        ASSERT_TRUE(m.DownSampleBands(closeSmall));
        ASSERT_TRUE(m.DownSampleBands(closeSmall));
        EXPECT_EQ(Status(m), closeSmall ? kDownSampleSmallClosed : kDownSampleRunning);
        // The small level in place and the three others aside, all unfinished.
        EXPECT_EQ(FilesUnder(WorkPosix()).size(), 4u);
        m.AbortDownSample();
        EXPECT_EQ(Status(m), kDownSampleIdle);
        EXPECT_TRUE(FilesUnder(WorkPosix()).empty()) << closeSmall;
        for (int factor : {5, 6, 7, 8})
            EXPECT_FALSE(m.LevelFileCurrent(factor));
        // Destroying a manager mid-build does the same.
        {
            // Its block ends in the middle of the build, so the destructor has to do what an
            // explicit abort does.
            CRIPDownSampleManager other(nullptr);
            ASSERT_TRUE(Start(other, "Sep.PGB", 4, true));
            ASSERT_TRUE(other.DownSampleBands(closeSmall));
        }
        EXPECT_TRUE(FilesUnder(WorkPosix()).empty()) << closeSmall;
        // Levels finished before stay.
        ASSERT_TRUE(Start(m, "Sep.PGB", 4, true));
        ASSERT_TRUE(RunBuild(m));
        // A new level is started on top of four finished ones. Aborting it may remove only its own
        // file, so the count afterwards is still four.
        ASSERT_TRUE(m.DownSampleResolution(100, 100));
        ASSERT_TRUE(m.DownSampleBands(closeSmall));
        m.AbortDownSample();
        EXPECT_EQ(FilesUnder(WorkPosix()).size(), 4u);
        for (int factor : {5, 6, 7, 8})
            EXPECT_TRUE(m.LevelFileCurrent(factor));
    }
}

TEST_F(DownSampleTest, AFailedFinishLeavesNoLevelThatServes)
{
    WriteSource("Sep.PGB", Layout(2100, 1100));
    SExpected source(Deliver(Folder() + "Sep.PGB"));
    // Brings a manager to the point just before finishing, with an empty workspace and no faults,
    // so that the faults below hit the finishing step alone. An ASSERT inside leaves only the
    // lambda.
    auto build = [&](CDownSampleManager& m) {
        fs::remove_all(WorkPosix());
        ASSERT_TRUE(Start(m, "Sep.PGB", 4, true));
        int guard = 0;
        while (Status(m) != kDownSampleBandsDone && ++guard < 100000)
            ASSERT_TRUE(m.DownSampleBands(false));
    };
    int steps = 0;
    {
        CRIPDownSampleManager m(nullptr);
        build(m);
        // A successful finish is run once to learn how many file calls it makes under the
        // workspace. Each of them then gets a round of its own in which it fails.
        steps = CountFileCalls([&] { EXPECT_TRUE(m.EndDownSample()); }, WorkPosix());
    }
    ASSERT_GT(steps, 8);
    for (int k = 1; k <= steps; ++k) {
        CRIPDownSampleManager m(nullptr);
        build(m);
        bool ok;
        {
            CFileFaults faults;
            faults.OnlyUnder(WorkPosix());
            faults.FailAt(k);
            ok = m.EndDownSample();
        }
        int done = 0;
        for (int i = 4; i < 8; ++i)
            done += m.LevelComplete(i) ? 1 : 0;
        // Success may be reported only if all four levels are complete. A failure may leave some
        // of them finished, and those must then be right.
        EXPECT_EQ(ok, done == 4) << "step " << k;
        ExpectOnlyGoodLevels(m, source, "step " + std::to_string(k));
        // A new manager has nothing but the files to go by, so it shows whether the failed finish
        // left anything on disk that would pass for a good level.
        CRIPDownSampleManager fresh(nullptr);
        ASSERT_TRUE(Start(fresh, "Sep.PGB", 4, true));
        ExpectOnlyGoodLevels(fresh, source, "fresh, step " + std::to_string(k));
        // What failed is built again.
        ASSERT_TRUE(RunBuild(fresh));
        for (int i = 4; i < 8; ++i)
            EXPECT_TRUE(fresh.LevelComplete(i) && fresh.LevelCached(i)) << "step " << k;
        fresh.AbortDownSample();
    }
}

TEST_F(DownSampleTest, ACrashedBuildLeavesNoLevelThatServes)
{
    qvtest::SPGBPageLayout layout = Layout(2100, 1100);
    layout.bandHeight = 256; // five slices
    WriteSource("Sep.PGB", layout);
    SExpected source(Deliver(Folder() + "Sep.PGB"));
    auto build = [&] {
        CFakeTicks clock(1000, 1);
        CRIPDownSampleManager m(nullptr);
        // Under a simulated crash even the start can fail, so this goes on quietly in place of
        // asserting; the state of the workspace is judged afterwards.
        if (Start(m, "Sep.PGB", 4, true))
            RunBuild(m, true);
    };
    fs::remove_all(WorkPosix());
    // The count covers the whole life of a build, from the making of the folders through the
    // slices to the finish and the destructor, so a crash is tried at each of those points.
    int steps = CountFileCalls(build, WorkPosix());
    ASSERT_GT(steps, 20);
    for (int k = 1; k <= steps; ++k) {
        fs::remove_all(WorkPosix());
        {
            CFileFaults faults;
            faults.OnlyUnder(WorkPosix());
            faults.CrashAt(k);
            build();
        }
        CRIPDownSampleManager after(nullptr);
        // Mode 1 looks at what the crash left behind without building anew. Starting in mode 4 at
        // once would begin to replace the levels before they had been judged.
        ASSERT_TRUE(Start(after, "Sep.PGB", 1, true));
        int current = 0;
        for (int factor : {5, 6, 7, 8})
            current += after.LevelFileCurrent(factor) ? 1 : 0;
        ExpectOnlyGoodLevels(after, source, "crash at " + std::to_string(k));
        ASSERT_TRUE(Start(after, "Sep.PGB", 4, true));
        ASSERT_TRUE(RunBuild(after)) << k;
        for (int i = 4; i < 8; ++i)
            EXPECT_TRUE(after.LevelCached(i)) << "crash at " << k;
        ExpectOnlyGoodLevels(after, source, "rebuilt after " + std::to_string(k));
    }
    dialogs.Clear();
}

// ---- Two instances on one workspace --------------------------------------------------------------

namespace {

// Runs `then` once, at the first file call `when` picks (made by the code
// under test, not by `then` itself), before that call is made.
struct SBetween {
    // Asked on each file call until the action has run, and not during it or after it. A predicate
    // that counts calls therefore stops counting at its hit.
    std::function<bool(SFileCall const&)> when;
    std::function<void()> then;
    bool done = false, inside = false;
    static int Hook(void* context, SFileCall const& call)
    {
        auto* b = static_cast<SBetween*>(context);
        // The action makes file calls of its own, which arrive here too while the outer call
        // waits. The inside flag keeps them from being counted and from starting the action again.
        if (b->done || b->inside || !b->when(call))
            return 0;
        b->inside = true;
        b->then();
        b->inside = false;
        b->done = true;
        // Returning 0 lets the file call go ahead, so the hook changes the surroundings of the
        // call but not its outcome.
        return 0;
    }
};

bool Contains(char const* path, char const* fragment)
{
    // Some file calls carry no path, and those never match.
    return path != nullptr && std::string(path).find(fragment) != std::string::npos;
}

// No file or folder can be made under a folder: each try fails with error.
struct SNothingMade {
    std::string under;
    int error;
    static int Hook(void* context, SFileCall const& call)
    {
        auto const* n = static_cast<SNothingMade const*>(context);
        bool const making = call.kind == kFileCallCreate || call.kind == kFileCallMakeFolder;
        // A nonzero return is the error with which the call fails. Calls that make nothing, such
        // as reading or removing, pass with 0.
        return making && Contains(call.path, n->under.c_str()) ? n->error : 0;
    }
};

} // namespace

TEST_F(DownSampleTest, TwoInstancesMakingTheSameLevelsAtOnceRaiseNoAlarmAndLeaveOneLevelEach)
{
    WriteSource("Sep.PGB", Layout(2100, 1100));
    SExpected source(Deliver(Folder() + "Sep.PGB"));
    enum Step_Type { kCheckerBetween, kFinishBetween };
    struct SCase {
        char const* what;
        Step_Type step;
    } const cases[] = {
        // The other instance looks whether the levels are current (and
        // removes those that are not) between this one's making of its small
        // level in place and its writing of it.
        {"a check between the small level's making and its writing", kCheckerBetween},
        // The other finishes its build, renaming its levels out of their
        // build folders and removing the emptied folders, between this one's
        // making of a build folder and of its file there.
        {"a finished build between a build folder's making and its file", kFinishBetween},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(WorkPosix());
        dialogs.Clear();
        CRIPDownSampleManager first(nullptr), second(nullptr);
        SBetween between;
        bool firstOK = false, secondOK = false;
        if (c.step == kCheckerBetween) {
            // Belongs to this branch while the predicate refers to it, so the hook must be taken
            // off before the branch ends, as happens right after the start.
            std::string made;
            between.when = [&made](SFileCall const& call) {
                // The first call after the small level's file (the one not built aside) is made.
                if (!made.empty())
                    return true;
                if (call.kind == kFileCallCreate && Contains(call.path, "Sep~") && !Contains(call.path, ".building"))
                    made = call.path;
                // The creating call itself is let through and only remembered. The action runs
                // before the next file call, when the small level exists under its final name but
                // is still without content.
                return false;
            };
            between.then = [&] {
                // Started in mode 1, so the second instance makes nothing of its own and only
                // judges, and perhaps removes, what it finds.
                Start(second, "Sep.PGB", 1, true);
                for (int factor : {5, 6, 7, 8})
                    second.LevelFileCurrent(factor);
            };
            PlatformSetFileFaultHook(&SBetween::Hook, &between);
            firstOK = Start(first, "Sep.PGB", 4, true);
            PlatformSetFileFaultHook(nullptr, nullptr);
            secondOK = true;
        } else {
            ASSERT_TRUE(Start(first, "Sep.PGB", 4, true));
            // The first instance reduces all its bands before the hook is set; only its finishing
            // is left to happen in the middle of the other's start.
            while (Status(first) != kDownSampleBandsDone)
                ASSERT_TRUE(first.DownSampleBands(false));
            between.when = [](SFileCall const& call) {
                // Factor 7 is built aside, so its file is the first one made in that build folder.
                // Finishing the first instance at this moment renames its own level 7 out of the
                // folder and removes the folder before the second can use it.
                return call.kind == kFileCallCreate && Contains(call.path, "/7/.building/");
            };
            between.then = [&] { firstOK = first.EndDownSample(); };
            PlatformSetFileFaultHook(&SBetween::Hook, &between);
            secondOK = Start(second, "Sep.PGB", 4, true);
            PlatformSetFileFaultHook(nullptr, nullptr);
        }
        // Makes sure that the two instances really met at the intended call; otherwise the checks
        // below would pass without having tested anything.
        EXPECT_TRUE(between.done);
        EXPECT_TRUE(firstOK);
        EXPECT_TRUE(secondOK);
        // Whichever instance has already finished, or had nothing to build, is idle here and
        // reports success at once; the other one completes its build.
        EXPECT_TRUE(RunBuild(first));
        EXPECT_TRUE(RunBuild(second));
        EXPECT_TRUE(dialogs.Texts().empty()) << dialogs.Texts().front();
        // One file a level, each current and right; nothing else left.
        std::set<std::string> const files = FilesUnder(WorkPosix());
        EXPECT_EQ(files.size(), 4u) << ::testing::PrintToString(files);
        for (std::string const& f : files)
            EXPECT_EQ(f.find(".building"), std::string::npos) << f;
        CRIPDownSampleManager fresh(nullptr);
        ASSERT_TRUE(Start(fresh, "Sep.PGB", 4, true));
        EXPECT_EQ(Status(fresh), kDownSampleIdle);
        for (int factor : {5, 6, 7, 8})
            EXPECT_TRUE(fresh.LevelFileCurrent(factor)) << factor;
        ExpectOnlyGoodLevels(fresh, source, c.what);
    }
}

TEST_F(DownSampleTest, TwoInstancesMakingTheSameLevelsAtOnceSurviveTheOthersRemovalOfTheirFoldersAtAnyPoint)
{
    // The other instance removes cache folders it finds empty (the level's,
    // its build folder, the job's, the input's, the kind's) whenever it scans
    // the workspace, clears a job's or an input's cache, or finishes a build.
    // It does so here before each file call that names a path of this
    // instance's build, one point a round: the making of every folder and
    // file, the renames into place, the removal of the build folders. Writes
    // through a held descriptor change no folder and are not points.
    WriteSource("Sep.PGB", Layout(2100, 1100));
    SExpected source(Deliver(Folder() + "Sep.PGB"));
    auto const work = Work();
    auto const scanned = [work](CDiskGarbageCollector* cache) {
        EXPECT_TRUE(cache->SetWorkSpace(work.c_str(), INT_MAX));
    };
    struct SCase {
        char const* what;
        // Set for the case in which the other instance finishes a build. It is then brought to its
        // last step before the hook is set, so that the removal consists of the finish alone.
        bool theyBuild; // their build of the same levels runs up to its end meanwhile
        // Where a cache is cleared, finished levels may disappear and have to be built again, so
        // the checks on the number of files and on an idle start are relaxed.
        bool clears;    // finished levels not in use may go with the folders
        std::function<void(CDownSampleManager& theirs)> removal;
    } const cases[] = {
        {"its scan of the workspace", false, false,
         [&](CDownSampleManager&) {
             CDiskGarbageCollector cache;
             scanned(&cache);
         }},
        {"the job's cache cleared", false, true,
         [&](CDownSampleManager& theirs) {
             CDiskGarbageCollector cache;
             scanned(&cache);
             EXPECT_TRUE(cache.DeleteJobFiles(theirs.ConnectionName(), 3, 12));
         }},
        {"the input's cache cleared", false, true,
         [&](CDownSampleManager& theirs) {
             CDiskGarbageCollector cache;
             scanned(&cache);
             EXPECT_TRUE(cache.DeleteConnectionFiles(theirs.ConnectionName(), 3));
         }},
        {"its own build of the levels finished", true, false,
         [](CDownSampleManager& theirs) { EXPECT_TRUE(RunBuild(theirs)); }},
    };
    for (SCase const& c : cases) {
        // One round, with the removal before the k-th file call that names a
        // path (none for k 0); the number of such calls.
        auto round = [&](int k, CRIPDownSampleManager& mine) {
            fs::remove_all(WorkPosix());
            dialogs.Clear();
            CRIPDownSampleManager theirs(nullptr);
            if (c.theyBuild) {
                EXPECT_TRUE(Start(theirs, "Sep.PGB", 4, true));
                while (Status(theirs) == kDownSampleRunning || Status(theirs) == kDownSampleStarted)
                    EXPECT_TRUE(theirs.DownSampleBands(false));
            }
            int seen = 0;
            // Only calls with a path are counted. For k 0 the comparison never holds, so nothing
            // is removed and seen ends as the number of points; for another k the removal comes
            // before the k-th call, which then finds its folders gone.
            SBetween between{[&](SFileCall const& call) { return call.path != nullptr && ++seen == k; },
                             [&] { c.removal(theirs); }};
            PlatformSetFileFaultHook(&SBetween::Hook, &between);
            bool const started = Start(mine, "Sep.PGB", 4, true);
            // Closing the small level after each slice adds its reopening to the points at which
            // the folders can vanish.
            bool const built = started && RunBuild(mine, true);
            PlatformSetFileFaultHook(nullptr, nullptr);
            EXPECT_TRUE(started);
            EXPECT_TRUE(built);
            // The removal must have happened in each round but the counting one, or the point was
            // never reached.
            EXPECT_EQ(between.done, k > 0);
            return seen;
        };
        int points = 0;
        {
            CRIPDownSampleManager mine(nullptr);
            points = round(0, mine);
        }
        // Guards against a count so low that the rounds below would test next to nothing.
        ASSERT_GT(points, 8) << c.what;
        for (int k = 1; k <= points; ++k) {
            std::string const where = std::string(c.what) + " before file call " + std::to_string(k);
            SCOPED_TRACE(where);
            CRIPDownSampleManager mine(nullptr);
            round(k, mine);
            // The build itself has to succeed in each round, even in those where a clearing
            // afterwards took a finished file away.
            for (int i = 4; i < 8; ++i)
                EXPECT_TRUE(mine.LevelComplete(i)) << i;
            // A message to the operator counts as a failure here even if the levels are right,
            // since the meeting of two instances is no error. The next point is still tried.
            if (!dialogs.Texts().empty()) {
                ADD_FAILURE() << dialogs.Texts().front();
                continue;
            }
            // At most one file a level, none in a build folder; the levels
            // serve, and what was cleared is built again without a word.
            std::set<std::string> const files = FilesUnder(WorkPosix());
            EXPECT_LE(files.size(), 4u) << ::testing::PrintToString(files);
            EXPECT_TRUE(c.clears || files.size() == 4u) << ::testing::PrintToString(files);
            for (std::string const& f : files)
                EXPECT_EQ(f.find(".building"), std::string::npos) << f;
            CRIPDownSampleManager fresh(nullptr);
            ASSERT_TRUE(Start(fresh, "Sep.PGB", 4, true));
            EXPECT_TRUE(c.clears || Status(fresh) == kDownSampleIdle);
            // Fills in whatever a clearing removed, and returns at once when nothing is absent.
            EXPECT_TRUE(RunBuild(fresh));
            for (int factor : {5, 6, 7, 8})
                EXPECT_TRUE(fresh.LevelFileCurrent(factor)) << factor;
            EXPECT_EQ(FilesUnder(WorkPosix()).size(), 4u);
            ExpectOnlyGoodLevels(fresh, source, where);
            EXPECT_TRUE(dialogs.Texts().empty());
        }
    }
}

TEST_F(DownSampleTest, AFileAnotherInstancePutsAtTheSmallLevelsNameIsNeverWrittenInto)
{
    // The small level is closed after every slice, so that readers see its
    // tables, and opened again for the next; meanwhile another instance's
    // finished level of it (written aside) is renamed over its name.
    WriteSource("Sep.PGB", Layout(2100, 1100));
    CFakeTicks clock(1000, 1); // one band a slice
    CRIPDownSampleManager m(nullptr);
    ASSERT_TRUE(Start(m, "Sep.PGB", 4, true));
    ASSERT_TRUE(m.SmallLevelPending());
    ASSERT_TRUE(m.DownSampleBands(true));
    ASSERT_EQ(Status(m), kDownSampleSmallClosed);
    std::string small;
    ASSERT_TRUE(PlatformHFSToPOSIX(LevelPath(m, 8).c_str(), &small));
    std::string const theirs(70000, 'T');
    // Written under another name and then renamed, so the small level's name points to a different
    // file and the one this manager made no longer has that name. Writing into the name directly
    // would have changed the manager's own file instead.
    qvtest::WriteWholeFile(small + ".theirs", theirs);
    fs::rename(small + ".theirs", small);
    // The loss of its name is no error for the build: it reports success and gives way to the
    // other file.
    EXPECT_TRUE(RunBuild(m, true));
    // The content is deliberately not a page at all, so a single line written into it by the next
    // slices would show.
    EXPECT_TRUE(qvtest::ReadWholeFile(small) == theirs);
    EXPECT_TRUE(dialogs.Texts().empty());
}

TEST_F(DownSampleTest, ALevelThatCannotBeMadeNamesItsFileAndTheCause)
{
    WriteSource("Sep.PGB", Layout(2100, 1100));
    struct SCase {
        // The error number that each attempt to make a file or folder is given. A full disk and a
        // refused permission have wordings of their own; another error gets the general one and
        // the system's text for it after the file's name.
        int error;
        std::string words; // between the first line and the file
        std::string after; // after the file
    } const cases[] = {
        {ENOSPC, "The Disk is full:", ""},
        {EACCES, "No permission to write the File:", ""},
        {EIO, "Could not Create File:", std::string("\r  '") + std::strerror(EIO) + "'"},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.words);
        fs::remove_all(WorkPosix());
        dialogs.Clear();
        CRIPDownSampleManager m(nullptr);
        // Nothing new can be made in the workspace.
        SNothingMade refused{WorkPosix(), c.error};
        PlatformSetFileFaultHook(&SNothingMade::Hook, &refused);
        // The start already fails, because it makes the files of the levels before any band is
        // reduced.
        EXPECT_FALSE(Start(m, "Sep.PGB", 4, true));
        PlatformSetFileFaultHook(nullptr, nullptr);
        // The small level, the first made, is written in place; named as
        // the operator gave the workspace.
        std::string level;
        ASSERT_TRUE(PlatformHFSToPOSIX(LevelPath(m, 8).c_str(), &level));
        // Comparing with a list of one entry also proves that a single message appears, not one
        // for each level that could not be made.
        EXPECT_EQ(dialogs.Texts(),
                  std::vector<std::string>{"File open error\r" + c.words + "\r  '" + level + "'" + c.after});
        m.AbortDownSample();
        EXPECT_TRUE(FilesUnder(WorkPosix()).empty());
    }
}

// ---- With the disk cache ---------------------------------------------------------------------

TEST_F(DownSampleTest, FinishedLevelsAreRegisteredInUseUntilTheManagerGoes)
{
    WriteSource("Sep.PGB", Layout(2100, 1100));
    CDiskGarbageCollector cache;
    ASSERT_TRUE(cache.SetWorkSpace(Work().c_str(), 0));
    {
        CRIPDownSampleManager m(&cache);
        ASSERT_TRUE(Start(m, "Sep.PGB", 4, true));
        ASSERT_TRUE(RunBuild(m));
        auto files = cache.Files();
        ASSERT_EQ(files.size(), 4u);
        for (auto const& f : files) {
            EXPECT_TRUE(f.inUse) << f.path;
            EXPECT_EQ(f.path.find(".building"), std::string::npos);
        }
        // The purge has nothing it may take, because each file is held by the manager that made
        // it.
        EXPECT_FALSE(cache.Purge());
        // A second manager of the same separation finds them current and marks them.
        CRIPDownSampleManager again(&cache);
        // This manager builds nothing, yet it uses the same files, so they must stay held until
        // both managers are gone.
        ASSERT_TRUE(Start(again, "Sep.PGB", 4, true));
        EXPECT_EQ(Status(again), kDownSampleIdle);
    }
    // Both went: nothing holds them any more.
    for (auto const& f : cache.Files())
        EXPECT_FALSE(f.inUse) << f.path;
    // With the holders gone, the same call that was refused before now empties the workspace.
    EXPECT_TRUE(cache.Purge());
    EXPECT_TRUE(FilesUnder(WorkPosix()).empty());

    // A stale level the cache lists is removed through it.
    CRIPDownSampleManager m(&cache);
    ASSERT_TRUE(Start(m, "Sep.PGB", 4, true));
    ASSERT_TRUE(RunBuild(m));
    // One line more than before is enough to make the levels stale.
    qvtest::SPGBPageLayout next = Layout(2100, 1101);
    WriteSource("Sep.PGB", next);
    int64_t before = cache.TotalKB();
    // Asking is not without effect: a level found stale is removed, and since the cache lists it,
    // its entry and its share of the total go with it.
    EXPECT_FALSE(m.LevelFileCurrent(8));
    EXPECT_FALSE(cache.Listed(LevelPath(m, 8).c_str()));
    EXPECT_LT(cache.TotalKB(), before);
}

// ---- Composites ------------------------------------------------------------------------------

class CompositeTest : public DownSampleTest {
protected:
    // Prepares two separations of the same size with different dots. The keys are shared, and only
    // the colorant is replaced for the second, so both pages agree in everything else that a
    // composite needs.
    void SetUp() override
    {
        DownSampleTest::SetUp();
        qvtest::SPGBPageLayout cyan = Layout(2600, 2100);
        qvtest::SPGBKeys keys = qvtest::PGBLayoutKeys(cyan);
        keys.Set("/Colorants", "[ " + qvtest::PGBChannel(0, "Cyan", "0 1 1") + " ]");
        WriteSource("Cyan.PGB", cyan, keys);
        qvtest::SPGBPageLayout magenta = cyan;
        magenta.seed = 3;
        keys.Set("/Colorants", "[ " + qvtest::PGBChannel(0, "Magenta", "1 0 1") + " ]");
        WriteSource("Magenta.PGB", magenta, keys);
        for (char const* name : {"Cyan.PGB", "Magenta.PGB"}) {
            auto page = std::make_unique<CRIPPageBuffer>();
            ASSERT_TRUE(page->Open(nullptr, (Folder() + name).c_str(), kModeView, true, true));
            // A composite is rendered from pages that are open and have their separation shown, so
            // both are done here, in the order in which the colours are later numbered.
            page->ShowSeparation(0);
            pages.push_back(std::move(page));
        }
        paper.SetRGB(1.0f, 1.0f, 1.0f);
    }

    // The whole page rendered in one go, as three planes.
    SRaster RenderWhole(int method, CSpectralConvert* converter)
    {
        const int W = 2600, H = 2100;
        CBitMap rgb(false), separations(true);
        SPaperTint tint;
        int planeIndex = 0;
        bool first = true;
        // Methods from 3 on collect the separations as planes and convert them together at the
        // end; the lower ones mix each page directly into one RGB bitmap.
        bool spectral = method >= 3;
        if (spectral) {
            EXPECT_TRUE(separations.Allocate(W, H, 2));
            // The pages add to the planes, so these have to start from zero.
            separations.ZeroBits();
        }
        // The pages are rendered one after the other into the same target. The tint, the plane
        // index and the first flag carry the state from page to page, so the order matters and
        // only the first page begins a new picture.
        for (auto& page : pages) {
            page->SetColorMethod(method);
            EXPECT_TRUE(page->RenderArea(spectral ? nullptr : &rgb, spectral ? &separations : nullptr, 0, 0, W - 1,
                                         H - 1, &tint, first, &paper, -1, nullptr, 2, &planeIndex, nullptr, 0, nullptr));
            page->SetColorMethod(0);
            first = false;
        }
        SRaster r;
        r.width = W;
        r.height = H;
        r.channels = 3;
        CBitMap planes(true);
        if (spectral) {
            EXPECT_TRUE(planes.Allocate(W, H, 3));
            EXPECT_TRUE(converter->ConvertBitMap(&planes, &separations, false, true));
        } else {
            // Called once after the last page, then the packed pixels are split into planes, the
            // form in which a level stores its channels.
            pages[0]->EndRender(&rgb, &tint);
            EXPECT_TRUE(rgb.PackedToPlanar());
        }
        CBitMap& out = spectral ? planes : rgb;
        for (int k = 0; k < 3; ++k)
            r.planes.emplace_back(out.Plane(k), out.Plane(k) + size_t(W) * H);
        return r;
    }

    // The pointers are borrowed from pages, which owns the buffers until the test ends, so the
    // returned list must not outlive the fixture.
    std::vector<CPageBuffer*> Buffers()
    {
        std::vector<CPageBuffer*> b;
        for (auto& p : pages)
            b.push_back(p.get());
        return b;
    }

    std::vector<std::unique_ptr<CRIPPageBuffer>> pages;
    CColor paper;
};

TEST_F(CompositeTest, ACompositeLevelIsTheReductionOfTheRenderedPage)
{
    CRIPDownSampleManager m(nullptr);
    m.SetPaperColor(&paper);
    // The composite's number becomes part of the path, here PID00007. The second number is 0 and
    // leaves no trace in it, while a 5 in the spectral test shows up as SEQ00005.
    m.SetCompositeID(7, 0);
    auto buffers = Buffers();
    ASSERT_TRUE(m.StartCompositeDownSample(buffers.data(), 2, 1, 4, 0, false, 0, 0, 3, 12, Work().c_str()));
    ASSERT_TRUE(RunBuild(m));
    std::string path = LevelPath(m, 8);
    EXPECT_NE(path.find(":Better:8:PID00007:Pos:CMM.PGB"), std::string::npos) << path;
    // The level is made from bands rendered piece by piece, the reference from the page rendered
    // at once. They agree only if no band border is visible in the rendering.
    ExpectSameRaster(ReadLevel(path), ReduceRaster(RenderWhole(1, nullptr), 8), "composite");
    EXPECT_EQ(HeaderValue(path, "/ColorantFamily"), "(DeviceRGB)");
    EXPECT_TRUE(m.LevelFileCurrent(8));
    // A separation rewritten: the composite is stale.
    qvtest::SPGBPageLayout other = Layout(2600, 2100, qvtest::RasterKind::FM);
    WriteSource("Other.PGB", other);
    // Overwrites one of the two separations. A composite depends on each of its pages, so this
    // alone has to make it stale.
    fs::copy_file(scratch.Posix("In/Other.PGB"), scratch.Posix("In/Magenta.PGB"), fs::copy_options::overwrite_existing);
    EXPECT_FALSE(m.LevelFileCurrent(8));
}

TEST_F(CompositeTest, SpectralCompositesGoThroughTheConverter)
{
    auto converter = std::make_unique<CSpectralConvert>();
    CSpectralDataSet inks;
    int at = 0;
    // Makes a smooth spectrum that varies by 0.02 around the base. The base also shifts the curve,
    // so the inks differ in shape and not only in height, and an exchange of two inks would change
    // the result.
    auto colour = [&](char const* name, double base) {
        CSpectralDataData c;
        c.SetColorName(name);
        c.SetEnableColor(true);
        for (int i = 0; i < kSpectralSamples; ++i)
            c.SetSpectralValue(i, base + 0.02 * std::sin(i * 0.3 + base * 10));
        inks.InsertSpectralDataData(at++, &c);
    };
    colour("Paper", 0.88);
    colour("Default", 0.5);
    colour("Cyan", 0.3);
    colour("Magenta", 0.2);
    CSpectralDataSet lights;
    CSpectralDataData light;
    light.SetColorName("Light");
    light.SetEnableColor(true);
    light.SetEmissive(true);
    for (int i = 0; i < kSpectralSamples; ++i)
        light.SetSpectralValue(i, BuiltInLightSource(kLightSourceD65)->spectrum[i]);
    lights.InsertSpectralDataData(0, &light);
    converter->SetColorMethod(4, 0, "", 0);
    converter->SetSpectralDataSet(&inks);
    converter->SetLightSource(&lights);
    // The count and the channel numbers must match the two pages as opened: channel 0 is cyan,
    // channel 1 magenta, and -1 the paper.
    ASSERT_TRUE(converter->SetInkCount(2));
    ASSERT_TRUE(converter->SetChannelSpectrum(-1, "Paper", false));
    ASSERT_TRUE(converter->SetChannelSpectrum(0, "Cyan", false));
    ASSERT_TRUE(converter->SetChannelSpectrum(1, "Magenta", false));

    CRIPDownSampleManager m(nullptr);
    m.SetCompositeID(2, 5);
    // The converter and the numbers are set before the start, because the path is made from them:
    // SID00001 and LID00004 keep levels for other inks or another light apart.
    m.SetSpectralConvert(converter.get());
    m.SetSpectralDataID(1);
    m.SetLightSourceID(4);
    auto buffers = Buffers();
    ASSERT_TRUE(m.StartCompositeDownSample(buffers.data(), 2, 4, 4, 0, false, 0, 0, 3, 12, Work().c_str()));
    ASSERT_TRUE(RunBuild(m));
    std::string path = LevelPath(m, 8);
    EXPECT_NE(path.find(":CIEXYZ:SID00001:LID00004:8:PID00002:SEQ00005:Pos:CMM.PGB"), std::string::npos) << path;
    ExpectSameRaster(ReadLevel(path), ReduceRaster(RenderWhole(4, converter.get()), 8), "spectral composite");
    EXPECT_EQ(HeaderValue(path, "/ColorantFamily"), "(DeviceXYZ)");

    // Without a converter the band fails.
    CRIPDownSampleManager bare(nullptr);
    bare.SetCompositeID(3, 0);
    // The start succeeds because it needs only sizes and names. The converter is first used when a
    // band is rendered, so the failure comes with the first slice.
    ASSERT_TRUE(bare.StartCompositeDownSample(buffers.data(), 2, 4, 4, 0, false, 0, 0, 3, 12, Work().c_str()));
    EXPECT_FALSE(bare.DownSampleBands(false));
    EXPECT_EQ(Status(bare), kDownSampleFailed);
}

TEST_F(CompositeTest, CompositeIdZeroOnlyStoresTheArguments)
{
    CRIPDownSampleManager m(nullptr);
    auto buffers = Buffers();
    // No composite number has been set. The start then accepts the pages and reports a started
    // state, but there is no plan behind it: a slice fails, and a restart settles to idle.
    ASSERT_TRUE(m.StartCompositeDownSample(buffers.data(), 2, 1, 4, 0, false, 0, 0, 3, 12, Work().c_str()));
    EXPECT_EQ(Status(m), kDownSampleStarted);
    EXPECT_FALSE(m.DownSampleBands(false));
    ASSERT_TRUE(m.RestartDownSample());
    EXPECT_EQ(Status(m), kDownSampleIdle);
    // Method 0 is refused for a composite, in contrast to the absent number above, and leaves the
    // failed state.
    EXPECT_FALSE(m.StartCompositeDownSample(buffers.data(), 2, 0, 4, 0, false, 0, 0, 3, 12, Work().c_str()));
    EXPECT_EQ(Status(m), kDownSampleFailed);
    EXPECT_TRUE(FilesUnder(WorkPosix()).empty());
}

// ---- Bad sources --------------------------------------------------------------------------------

TEST_F(DownSampleTest, ACorruptOrMissingSourceFailsTheStart)
{
    qvtest::SPGBPageLayout layout = Layout(2100, 1100);
    // The damaged header claims a height that the file cannot back, which must be noticed before
    // any level is sized after it.
    qvtest::WriteWholeFile(scratch.Posix("In/Bad.PGB"), qvtest::CorruptPGBPage(layout, qvtest::PGBCorruption::HugeHeight));
    CRIPDownSampleManager m(nullptr);
    EXPECT_FALSE(Start(m, "Bad.PGB", 4, true));
    EXPECT_EQ(Status(m), kDownSampleFailed);
    // Uses the same manager again, so a failed start must not prevent the next one from reporting
    // its own failure.
    EXPECT_FALSE(Start(m, "Missing.PGB", 4, true));
    EXPECT_EQ(Status(m), kDownSampleFailed);
    EXPECT_TRUE(FilesUnder(WorkPosix()).empty());
    EXPECT_FALSE(dialogs.Texts().empty());
}

} // namespace

// ---- Pages of either polarity, to their last pixel ---------------------------------------------

// All-white and all-black 1-bit pages whose sides leave a part cell at every
// factor, stored ink-as-1 (min-is-white; a PGB of subtractive inks) or
// light-as-1 (min-is-black; a PGB of additive colours), with every padding
// bit of their lines set: every pixel of every level holds what the page
// holds there, and the coverage is that of the page's own pixels.
TEST_F(DownSampleTest, PagesOfEitherPolarityReadTrueToTheirEdgesAtEveryFactor)
{
    struct SCase {
        bool tiff;
        bool minIsBlack; // light stored as 1
        bool allInk;
        int width, height;
    };
    std::vector<SCase> cases;
    // Eight combinations of format, polarity and content. A side of 2049 leaves a rest at 5, 6, 7
    // and 8, and since 2049 is 256 * 8 + 1, the last pixel of a line stands alone in its byte.
    for (bool tiff : {false, true})
        for (bool minIsBlack : {false, true})
            for (bool allInk : {false, true})
                cases.push_back({tiff, minIsBlack, allInk, 2049, 2049});
    cases.push_back({true, true, false, 4097, 1025});
    cases.push_back({false, true, true, 4097, 1025});
    for (SCase const& c : cases) {
        std::string const what = std::string(c.tiff ? "TIFF" : "PGB") + (c.minIsBlack ? " min-is-black" : " min-is-white")
                                 + (c.allInk ? " all ink " : " all paper ") + std::to_string(c.width) + " x "
                                 + std::to_string(c.height);
        SCOPED_TRACE(what);
        fs::remove_all(WorkPosix());
        // What a level pixel holds: the share of set bits, 1 standing for ink or for light.
        bool const setBits = c.allInk != c.minIsBlack;
        std::unique_ptr<CDownSampleManager> m;
        std::string name;
        if (c.tiff) {
            qvtest::STiffPage page;
            page.width = uint32_t(c.width);
            page.height = uint32_t(c.height);
            page.photometric = c.minIsBlack ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MINISWHITE;
            page.data.assign(qvtest::TiffPlaneBytes(page), setBits ? 0xFF : 0x00);
            if (!setBits) // the bits after the last pixel set all the same
                for (uint32_t y = 0; y < page.height; ++y)
                    qvtest::TiffRow(page, 0, y)[qvtest::TiffScanline(page) - 1] = 0x7F;
            name = "Sep.tif";
            ASSERT_TRUE(qvtest::WriteTiff(scratch.Posix("In/" + name), page));
            m = std::make_unique<CTIFFDownSampleManager>(nullptr);
        } else {
            qvtest::SPGBPageLayout layout = Layout(c.width, c.height, setBits ? qvtest::RasterKind::Solid
                                                                            : qvtest::RasterKind::Blank);
            layout.highByteFirst = true; // the fixture's rows are bytes from the line's start
            qvtest::SPGBKeys keys = qvtest::PGBLayoutKeys(layout);
            keys.Set("/XResolution", "2400").Set("/YResolution", "2400");
            if (c.minIsBlack)
                keys.Set("/ColorantFamily", "(DeviceRGB)");
            name = "Sep.PGB";
            WriteSource(name, layout, keys);
            m = std::make_unique<CRIPDownSampleManager>(nullptr);
        }
        ASSERT_TRUE(Start(*m, name, 4, true));
        ASSERT_TRUE(RunBuild(*m));
        int levels = 0;
        for (int i = 0; i < m->LevelCount(); ++i) {
            int const factor = m->LevelFactor(i);
            if (factor <= 4)
                continue;
            ASSERT_TRUE(m->LevelComplete(i)) << factor;
            std::string const path = LevelPath(*m, factor);
            SRaster const level = ReadLevel(path);
            ASSERT_EQ(level.width, (c.width + factor - 1) / factor);
            ASSERT_EQ(level.height, (c.height + factor - 1) / factor);
            uint8_t const want = setBits ? 255 : 0;
            // Checked up to the last column and row, where a part cell divided by the full cell
            // size would come out too dark or too light.
            for (size_t p = 0; p < level.planes[0].size(); ++p)
                ASSERT_EQ(level.planes[0][p], want) << "factor " << factor << " pixel " << p % size_t(level.width)
                                                    << "," << p / size_t(level.width);
            // The coverage speaks of ink in both polarities, so it follows allInk and not the
            // value of the pixels: a page of clear bits stored as light has full coverage.
            EXPECT_EQ(HeaderValue(path, "/AreaCoverage"), c.allInk ? "100.000000" : "0.000000") << "factor " << factor;
            ++levels;
        }
        // Without a lower bound, a table that stopped at factor 4 would skip each level and the
        // test would pass without a check.
        EXPECT_GE(levels, 4);
    }
    EXPECT_TRUE(dialogs.Texts().empty());
}

// A halftone page whose sides leave part cells: the coverage every level
// records is within 0.02 points of a count of the page's own pixels.
TEST_F(DownSampleTest, EveryLevelsCoverageIsThatOfThePagesPixels)
{
    // Both sizes leave part cells at 5, 6, 7 and 8 in width. If those cells counted as much as
    // full ones, the edge would weigh too heavily in the average of a level.
    for (int size : {2049, 2053}) {
        fs::remove_all(WorkPosix());
        qvtest::SPGBPageLayout layout = Layout(size, size + 12, qvtest::RasterKind::AMHalftone);
        layout.highByteFirst = true;
        WriteSource("Sep.PGB", layout);
        SDelivered const d = Deliver(Folder() + "Sep.PGB");
        int64_t const ink = SetPixels(d);
        // The divisor is the real size of the page, without the padding of its lines.
        double const exact = 100.0 * double(ink) / (double(d.width) * double(d.height));
        ASSERT_GT(exact, 1.0);
        CRIPDownSampleManager m(nullptr);
        ASSERT_TRUE(Start(m, "Sep.PGB", 4, true));
        ASSERT_TRUE(RunBuild(m));
        int levels = 0;
        for (int i = 0; i < m.LevelCount(); ++i) {
            if (m.LevelFactor(i) <= 4)
                continue;
            // An absent key would give an empty string, on which stod throws, so a level without a
            // recorded coverage also fails the test.
            double const recorded = std::stod(HeaderValue(LevelPath(m, m.LevelFactor(i)), "/AreaCoverage"));
            EXPECT_NEAR(recorded, exact, 0.02) << size << " factor " << m.LevelFactor(i);
            ++levels;
        }
        EXPECT_GE(levels, 4);
    }
}

// ---- Levels follow the file through every way it changes ------------------------------------------

namespace {

// A one-channel 1-bit page, all ink or half ink (a checkerboard), of the RIP
// or the TIFF kind; both contents of one kind have the same size in bytes.
void WriteUniformPage(std::string const& posix, bool tiff, bool ink)
{
    fs::create_directories(fs::path(posix).parent_path());
    if (tiff) {
        qvtest::STiffPage page;
        page.width = 2100;
        page.height = 1100;
        // 0x55 sets every other bit and so gives half coverage, while 0xFF sets them all. The
        // amount of data is the same for both.
        page.data.assign(qvtest::TiffPlaneBytes(page), ink ? 0xFF : 0x55);
        ASSERT_TRUE(qvtest::WriteTiff(posix, page));
        return;
    }
    qvtest::SPGBPageLayout layout = Layout(2100, 1100, ink ? qvtest::RasterKind::Solid : qvtest::RasterKind::Checkerboard);
    // Without compression the file size does not depend on the content, so that the size cannot
    // give the change away.
    layout.compress = false;
    layout.highByteFirst = true;
    qvtest::SPGBKeys keys = qvtest::PGBLayoutKeys(layout);
    keys.Set("/XResolution", "2400").Set("/YResolution", "2400");
    qvtest::WriteWholeFile(posix, qvtest::BuildPGBPage(layout, keys).bytes);
}

std::unique_ptr<CDownSampleManager> KindManager(bool tiff)
{
    if (tiff)
        return std::make_unique<CTIFFDownSampleManager>(nullptr);
    return std::make_unique<CRIPDownSampleManager>(nullptr);
}

} // namespace

TEST_F(DownSampleTest, TheLevelShownIsAlwaysThatOfTheFileAsItIsNow)
{
    enum class EChange { KeepDate, LaterDate, SameSecond, RenamedOver };
    struct SCase {
        char const* what;
        EChange how;
    } const cases[] = {
        {"new content copied keeping size and date (cp -p)", EChange::KeepDate},
        {"same size, later date", EChange::LaterDate},
        {"same size, same second", EChange::SameSecond},
        {"another job's page renamed over it", EChange::RenamedOver},
    };
    for (bool tiff : {false, true})
        for (SCase const& c : cases) {
            std::string const what = std::string(tiff ? "TIFF: " : "RIP: ") + c.what;
            SCOPED_TRACE(what);
            fs::remove_all(WorkPosix());
            std::string const name = tiff ? "page.tif" : "page.PGB";
            std::string const posix = scratch.Posix("In/" + name);
            // The first content is half ink, so no pixel of level 8 reaches 255; the second is
            // full ink, so each one does. A single pixel is enough to tell which content a level
            // was made from.
            WriteUniformPage(posix, tiff, false);
            auto const size = fs::file_size(posix);
            timespec old{};
            {
                struct stat st;
                ASSERT_EQ(stat(posix.c_str(), &st), 0);
                // The time is kept with its nanoseconds, because putting back whole seconds only
                // would already change the date in the case that claims to keep it.
                old = st.st_mtim;
            }
            auto m = KindManager(tiff);
            ASSERT_TRUE(Start(*m, name, 4, false));
            ASSERT_TRUE(RunBuild(*m));
            SRaster const before = ReadLevel(LevelPath(*m, 8));
            for (uint8_t v : before.planes[0])
                ASSERT_LT(v, 255);

            timespec when = old;
            if (c.how == EChange::LaterDate)
                when.tv_sec += 60;
            if (c.how == EChange::SameSecond)
                when.tv_nsec = (when.tv_nsec + 500000000) % 1000000000;
            // In the last case the new page is written beside the old one and renamed over it, so
            // the name leads to a different file, which also carries the old date.
            std::string const written = c.how == EChange::RenamedOver ? posix + ".new" : posix;
            WriteUniformPage(written, tiff, true);
            timespec both[2] = {when, when};
            // Done after writing, since writing sets the date itself. In the cases that keep the
            // date, neither size nor date betrays the new content any more.
            ASSERT_EQ(utimensat(AT_FDCWD, written.c_str(), both, 0), 0);
            if (written != posix)
                fs::rename(written, posix);
            // Proves that the case is the hard one: a difference in size would be noticed anyway.
            ASSERT_EQ(fs::file_size(posix), size);

            auto again = KindManager(tiff);
            EXPECT_FALSE(again->LevelFileCurrent(8));
            ASSERT_TRUE(Start(*again, name, 4, false));
            // The old levels are still in the workspace under the same names, so a started state
            // means that they were found and rejected.
            EXPECT_EQ(Status(*again), kDownSampleStarted);
            ASSERT_TRUE(RunBuild(*again));
            SRaster const level = ReadLevel(LevelPath(*again, 8));
            for (uint8_t v : level.planes[0])
                ASSERT_EQ(v, 255);
        }
}

// Files of one name in the input and in BKWApproved, or in two page-setup
// folders, keep levels of their own: each serves its file, side by side.
TEST_F(DownSampleTest, FilesOfOneNameInOtherFoldersKeepLevelsOfTheirOwn)
{
    for (bool tiff : {false, true}) {
        SCOPED_TRACE(tiff ? "TIFF" : "RIP");
        fs::remove_all(WorkPosix());
        std::string const name = tiff ? "page.tif" : "page.PGB";
        struct SPlace {
            char const* folder; // under the scratch folder
            // Handed to the manager as part of the file name, as in SetupA:page.PGB, with the
            // input folder unchanged. The folder must count for the level's name whichever of the
            // two arguments carries it.
            char const* relative; // the file name as the list gives it
            bool ink;
        } const places[] = {
            {"In", nullptr, false},
            {"In/BKWApproved", nullptr, true},
            {"In", "SetupA:", true},
            {"In", "SetupB:", false},
        };
        std::vector<std::unique_ptr<CDownSampleManager>> managers;
        std::vector<std::string> paths;
        for (SPlace const& p : places) {
            std::string const relative = std::string(p.relative != nullptr ? p.relative : "") + name;
            // Turns the colon form into a path on disk: SetupA: loses its last character and gets
            // a slash, giving SetupA/.
            std::string sub = p.relative != nullptr ? std::string(p.relative).substr(0, std::string(p.relative).size() - 1) + "/" : "";
            WriteUniformPage(scratch.Posix(std::string(p.folder) + "/" + sub + name), tiff, p.ink);
            std::string folder = scratch.HFS(std::string(p.folder) == "In" ? "In:" : "In:BKWApproved:");
            auto m = KindManager(tiff);
            ASSERT_TRUE(m->StartDownSample(folder.c_str(), relative.c_str(), 0, 4, 0, false, 0, 0, 3, -1,
                                           Work().c_str()));
            ASSERT_TRUE(RunBuild(*m));
            paths.push_back(LevelPath(*m, 8));
            // The managers are kept until all four places have been built, so that each can be
            // asked afterwards whether its level survived the builds that followed.
            managers.push_back(std::move(m));
        }
        std::set<std::string> const distinct(paths.begin(), paths.end());
        // Four sources in a job without a number must give four names; two equal ones would mean
        // that a later build had replaced an earlier level.
        EXPECT_EQ(distinct.size(), paths.size());
        for (size_t i = 0; i < managers.size(); ++i) {
            EXPECT_TRUE(managers[i]->LevelFileCurrent(8)) << paths[i];
            SRaster const level = ReadLevel(paths[i]);
            for (uint8_t v : level.planes[0])
                ASSERT_EQ(v == 255, places[i].ink) << paths[i];
        }
    }
}
