// The rotate and mirror engine against a pixel-by-pixel reference, in each of
// its memory regimes, and its dealings with the caller's callbacks.
#include "operations/BKWRotate.h"

#include "foundation/Memory.h"
#include "support/FileFaults.h"
#include "support/FilesTestSupport.h"
#include "support/RotateFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

using namespace qvtest;

namespace {

constexpr int kAngles[] = {0, 90, 180, 270};

std::string Describe(SRotateRaster const& r, int rotation, bool mirror, RotateContent content)
{
    return std::to_string(r.width) + " x " + std::to_string(r.height) + " depth " + std::to_string(r.depth) +
           " packing " + std::to_string(r.packing) + (r.highByteFirst ? " stream" : " native") + " " +
           RotateContentName(content) + ", " + std::to_string(rotation) + (mirror ? " mirrored" : "");
}

struct SShape {
    int width, height, depth, packing;
    bool stream;
};

// 1-bit: widths with a pad of 31, none, 20 (and a single pixel), heights that
// end in a partial tile row and a short band; packing units 8 (lines that are
// not whole words), 32 and 64 (a half-used unit adds a word), and 4 where it
// still holds the width (37 pixels in 5 bytes, 93 in 12). 8-bit: packing units 4 and 32
// (lines padded to 32 bytes).
std::vector<SShape> Shapes()
{
    std::vector<SShape> shapes;
    for (bool stream : {true, false})
        for (int packing : {8, 32, 64})
            for (auto [w, h] : {std::pair{1, 1}, {33, 257}, {64, 40}, {300, 700}})
                shapes.push_back({w, h, 1, packing, stream});
    for (bool stream : {true, false})
        shapes.push_back({37, 93, 1, 4, stream});
    for (int packing : {4, 32})
        for (auto [w, h] : {std::pair{1, 1}, {33, 257}, {300, 700}})
            shapes.push_back({w, h, 8, packing, false});
    return shapes;
}

enum class Regime { Raw, Compressed, Spilled };

class RotateRegime : public ::testing::TestWithParam<Regime> {
protected:
    void SetUp() override
    {
        if (GetParam() == Regime::Compressed)
            SetRotateMemoryForTesting(0); // every mixed tile compressed as its row ends; memory is plenty
        if (GetParam() == Regime::Spilled)
            SetRotateMemoryForTesting(0, 0); // and memory is short: parked tiles go to the spill file
        m_SpillHFS = HFSOf(m_Folder.Posix() + "/page.rot", false);
    }
    void TearDown() override { SetRotateMemoryForTesting(-1, -1); }

    char const* SpillPath() const { return GetParam() == Regime::Spilled ? m_SpillHFS.c_str() : nullptr; }
    bool SpillFileLeft() const { return std::filesystem::exists(m_Folder.Posix() + "/page.rot"); }

    // Rotates `src` every way and compares with the reference; returns the
    // summed statistics of the quarter turns.
    SRotateStatistics RotateEveryWay(CBKWRotate& engine, SRotateRaster const& src, RotateContent content,
                                     int bandHeight = 50, int outBandHeight = 37)
    {
        SRotateStatistics sum;
        for (int rotation : kAngles)
            for (bool mirror : {false, true}) {
                const std::string what = Describe(src, rotation, mirror, content);
                CRotateHarness h(src, bandHeight, outBandHeight);
                EXPECT_TRUE(engine.Rotate(h.Image(), h.Callbacks(), rotation, mirror, SpillPath())) << what;
                const SRotateRaster expected = ReferenceRotation(src, rotation, mirror);
                EXPECT_EQ(h.output, expected.bytes) << what;
                EXPECT_EQ(h.error, "") << what;
                EXPECT_EQ(h.outputDoneCalls, 1) << what;
                EXPECT_TRUE(h.SourceUnchanged()) << what;
                EXPECT_EQ(h.loaded, 0) << what;
                EXPECT_FALSE(SpillFileLeft()) << what;
                SRotateStatistics const& s = engine.Statistics();
                sum.tilesCompressed += s.tilesCompressed;
                sum.tilesSpilled += s.tilesSpilled;
                sum.spillBytes += s.spillBytes;
                sum.tilesReloaded += s.tilesReloaded;
                if (::testing::Test::HasFailure())
                    return sum;
            }
        return sum;
    }

    CScratchFolder m_Folder;
    std::string m_SpillHFS;
};

TEST_P(RotateRegime, EveryCombinationMatchesThePixelReference)
{
    CBKWRotate engine; // one engine for every rotation in turn
    for (SShape const& s : Shapes())
        for (RotateContent content : {RotateContent::Random, RotateContent::Structured}) {
            const SRotateRaster src = MakeRotateRaster(s.width, s.height, s.depth, s.packing, s.stream, content);
            const SRotateStatistics sum = RotateEveryWay(engine, src, content);
            if (HasFailure())
                return;
            const bool large = s.width >= 300;
            if (GetParam() == Regime::Raw) {
                EXPECT_EQ(sum.tilesCompressed, 0);
                EXPECT_EQ(sum.tilesSpilled, 0);
            }
            if (GetParam() == Regime::Compressed) {
                if (large && content == RotateContent::Structured)
                    EXPECT_GT(sum.tilesCompressed, 0) << s.width << " x " << s.height;
                EXPECT_EQ(sum.tilesSpilled, 0);
            }
            if (GetParam() == Regime::Spilled && large) {
                EXPECT_GT(sum.tilesSpilled, 0) << s.width << " x " << s.height;
                EXPECT_EQ(sum.tilesReloaded, sum.tilesSpilled);
                EXPECT_GT(sum.spillBytes, 0);
            }
        }
}

// Blank bands (never read), all-ones content (solid tiles filled from 0xFF)
// and random content over a grid of many tiles, some of them partial.
TEST_P(RotateRegime, BlankOnesAndRandomContentOverManyTiles)
{
    CBKWRotate engine;
    for (RotateContent content : {RotateContent::Blank, RotateContent::Ones, RotateContent::Random}) {
        RotateEveryWay(engine, MakeRotateRaster(1000, 900, 1, 32, true, content), content, 64, 100);
        RotateEveryWay(engine, MakeRotateRaster(700, 300, 1, 64, false, content), content, 64, 100);
        RotateEveryWay(engine, MakeRotateRaster(300, 260, 8, 4, false, content), content, 64, 100);
        if (HasFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Regimes, RotateRegime, ::testing::Values(Regime::Raw, Regime::Compressed, Regime::Spilled),
                         [](auto const& info) {
                             return std::string(info.param == Regime::Raw          ? "Raw"
                                                : info.param == Regime::Compressed ? "Compressed"
                                                                                   : "Spilled");
                         });

// Tiles of random bits do not shrink to seven eighths: they stay raw, are
// spilled as whole raw tiles and read back as they are.
TEST(RotateMemory, RandomTilesAreSpilledRaw)
{
    CScratchFolder folder;
    const std::string spill = HFSOf(folder.Posix() + "/r.rot", false);
    SetRotateMemoryForTesting(0, 0);
    for (int depth : {1, 8}) {
        // Whole tiles only: no zero padding that would compress.
        const SRotateRaster src = depth == 1 ? MakeRotateRaster(512, 512, 1, 32, true, RotateContent::Random)
                                             : MakeRotateRaster(256, 256, 8, 32, false, RotateContent::Random);
        CRotateHarness h(src, 64, 64);
        CBKWRotate engine;
        ASSERT_TRUE(engine.Rotate(h.Image(), h.Callbacks(), 270, false, spill.c_str()));
        EXPECT_EQ(h.output, ReferenceRotation(src, 270, false).bytes);
        SRotateStatistics const& s = engine.Statistics();
        EXPECT_EQ(s.tilesCompressed, 0);
        EXPECT_EQ(s.tilesSpilled, 4);
        EXPECT_EQ(s.spillBytes, 4 * (depth == 1 ? 8192 : 16384));
        EXPECT_EQ(s.tilesReloaded, 4);
    }
    SetRotateMemoryForTesting(-1, -1);
}

// Spilling waits until free memory is really short: above 64 MiB free the
// rotation goes on over its limit and never makes a spill file. Without a
// spill path nothing is ever written either.
TEST(RotateMemory, SpillOnlyWhenMemoryIsShortAndAPathIsGiven)
{
    CScratchFolder folder;
    const std::string spill = HFSOf(folder.Posix() + "/s.rot", false);
    const SRotateRaster src = MakeRotateRaster(1000, 900, 1, 32, false, RotateContent::Random);
    struct SCase {
        int64_t freeMemory;
        bool withPath;
        bool spills;
    };
    const SCase cases[] = {{int64_t(64) << 20, true, true}, {(int64_t(64) << 20) + 1, true, false}, {0, false, false}};
    for (SCase c : cases) {
        SetRotateMemoryForTesting(0, c.freeMemory);
        CBKWRotate engine;
        CRotateHarness h(src, 64, 64);
        const int calls = CountFileCalls(
            [&] { EXPECT_TRUE(engine.Rotate(h.Image(), h.Callbacks(), 90, true, c.withPath ? spill.c_str() : nullptr)); },
            folder.Posix());
        EXPECT_EQ(calls > 0, c.spills) << c.freeMemory;
        EXPECT_EQ(engine.Statistics().tilesSpilled > 0, c.spills) << c.freeMemory;
        EXPECT_EQ(h.output, ReferenceRotation(src, 90, true).bytes);
        EXPECT_FALSE(std::filesystem::exists(folder.Posix() + "/s.rot"));
    }
    SetRotateMemoryForTesting(-1, -1);
}

// A finished tile is compressed at once when the tiles still to come could
// not all stay raw within the limit: with no room at all, a page read in one
// band never holds more than a row of raw tiles besides the compressed ones.
TEST(RotateMemory, TilesAreCompressedAsTheirRowEndsWhenTheRestCannotStayRaw)
{
    const SRotateRaster src = MakeRotateRaster(2048, 2048, 1, 32, true, RotateContent::Structured);
    CBKWRotate engine;
    CRotateHarness raw(src, 2048, 256);
    ASSERT_TRUE(engine.Rotate(raw.Image(), raw.Callbacks(), 270, false, nullptr));
    const int64_t rawPeak = engine.Statistics().peakMemoryInUse;
    EXPECT_EQ(engine.Statistics().tilesCompressed, 0);

    SetRotateMemoryForTesting(0);
    CRotateHarness h(src, 2048, 256);
    ASSERT_TRUE(engine.Rotate(h.Image(), h.Callbacks(), 270, false, nullptr));
    SetRotateMemoryForTesting(-1, -1);
    EXPECT_EQ(h.output, raw.output);
    EXPECT_GT(engine.Statistics().tilesCompressed, 0);
    EXPECT_LT(engine.Statistics().peakMemoryInUse, rawPeak / 2);
}

// The limit is the installed memory less 128 MiB, at most the allocator's free
// budget less 64 MiB, never below 0, in 64 bits: with 3 GiB installed it is
// above 2^31 (in 32 bits it would wrap negative and every tile would spill).
TEST(RotateMemory, LimitFromTheMemoryFigures)
{
    const SRotateRaster src = MakeRotateRaster(600, 600, 1, 32, true, RotateContent::Structured);
    for (int64_t installed : {int64_t(3) << 30, int64_t(16) << 30, int64_t(100) << 20}) {
        SetInstalledMemoryForTesting(installed);
        const int64_t budgetFree = installed / 4 * 3 - GetAllocatedMemory();
        const int64_t expected = std::max<int64_t>(0, std::min(installed - (int64_t(128) << 20),
                                                               budgetFree - (int64_t(64) << 20)));
        CBKWRotate engine;
        CRotateHarness h(src, 64, 64);
        ASSERT_TRUE(engine.Rotate(h.Image(), h.Callbacks(), 90, false, nullptr));
        EXPECT_EQ(h.output, ReferenceRotation(src, 90, false).bytes);
        SRotateStatistics const& s = engine.Statistics();
        EXPECT_EQ(s.memoryLimit, expected) << installed;
        if (installed == int64_t(3) << 30) {
            EXPECT_GT(s.memoryLimit, int64_t(INT_MAX));
            EXPECT_EQ(s.tilesCompressed, 0);
        }
        if (installed == int64_t(100) << 20) // no room at all: every mixed tile compressed at once
            EXPECT_GT(s.tilesCompressed, 0);
    }
    SetInstalledMemoryForTesting(0);
}

// ---- Layouts -----------------------------------------------------------------

TEST(RotateLayout, OutputLayoutAnnounced)
{
    struct SCase {
        int width, height, depth, packing, rotation;
        // expected output layout
        int outWidth, outHeight, bytesInLine, bandCount, bytesInBand;
    };
    const SCase cases[] = {
        {33, 257, 1, 64, 90, 257, 33, 40, 1, 40 * 37},
        {33, 257, 1, 64, 0, 33, 257, 8, 7, 8 * 37},
        {33, 257, 1, 8, 180, 33, 257, 5, 7, 5 * 37},
        {300, 700, 1, 32, 270, 700, 300, 88, 9, 88 * 37},
        {33, 257, 8, 32, 270, 257, 33, 288, 1, 288 * 37},
        {33, 257, 8, 4, 0, 33, 257, 36, 7, 36 * 37},
    };
    for (SCase const& c : cases) {
        const SRotateRaster src = MakeRotateRaster(c.width, c.height, c.depth, c.packing, true, RotateContent::Ones);
        CRotateHarness h(src, 50, 37);
        CBKWRotate engine;
        ASSERT_TRUE(engine.Rotate(h.Image(), h.Callbacks(), c.rotation, false, nullptr));
        SRasterLayout const& l = h.layout;
        EXPECT_EQ(l.width, c.outWidth);
        EXPECT_EQ(l.height, c.outHeight);
        EXPECT_EQ(l.lineWidth, c.outWidth);
        EXPECT_TRUE(l.highByteFirst);
        EXPECT_EQ(l.depth, c.depth);
        EXPECT_EQ(l.packingUnit, c.packing);
        EXPECT_EQ(l.channels, 1);
        EXPECT_EQ(l.bandHeight, 37);
        EXPECT_EQ(l.bandCount, c.bandCount);
        EXPECT_EQ(l.bytesInLine, c.bytesInLine);
        EXPECT_EQ(l.bytesInBand, c.bytesInBand);
        EXPECT_EQ(int(h.bandLines.size()), c.bandCount);
        EXPECT_EQ(h.bandLines.back(), c.outHeight - (c.bandCount - 1) * 37);
    }
}

// ---- Half turns: groups of stored bands ----------------------------------------

// The stored bands are loaded a group at a time (until the group's size
// passes 8 MiB, a larger band alone), in ascending order; the source is
// done once the group reaching the last band is loaded; every band is
// released after its lines are copied.
TEST(RotateBands, HalfTurnLoadsGroupsOfStoredBands)
{
    const SRotateRaster src = MakeRotateRaster(64, 100, 1, 32, false, RotateContent::Random);
    CRotateHarness h(src, 10, 10); // 10 bands
    constexpr int kMB = 1 << 20;
    h.bandSizes = {3 * kMB, 3 * kMB, 3 * kMB, 3 * kMB, 9 * kMB, 1 * kMB, 3 * kMB, 4 * kMB, 1 * kMB, 3 * kMB};
    CBKWRotate engine;
    ASSERT_TRUE(engine.Rotate(h.Image(), h.Callbacks(), 180, false, nullptr));
    std::vector<std::string> calls;
    for (auto const& s : h.log)
        if (s.rfind("write", 0) != 0 && s != "open" && s != "output done")
            calls.push_back(s);
    // In processing order 9, 8, 7, ...: 3 + 1 + 4 = 8 MiB is not past the bound, band 6
    // takes the group past it: {9, 8, 7, 6}; then {5, 4} (1 + 9), {3, 2, 1} (3 + 3 + 3), {0}.
    const std::vector<std::string> expected = {
        "load 6", "load 7", "load 8", "load 9", "get 9", "release 9", "get 8", "release 8", "get 7", "release 7",
        "get 6", "release 6", "load 4", "load 5", "get 5", "release 5", "get 4", "release 4", "load 1",
        "load 2", "load 3", "get 3", "release 3", "get 2", "release 2", "get 1", "release 1", "load 0",
        "source done", "get 0", "release 0"};
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(h.output, ReferenceRotation(src, 180, false).bytes);
    EXPECT_EQ(h.loaded, 0);
}

TEST(RotateBands, QuarterTurnIsDoneWithTheSourceAfterItsLastBand)
{
    const SRotateRaster src = MakeRotateRaster(300, 700, 1, 32, true, RotateContent::Structured);
    CRotateHarness h(src, 100, 64);
    std::vector<std::pair<int, int>> progress;
    h.onProgress = [&](int done, int total) {
        progress.push_back({done, total});
        return true;
    };
    CBKWRotate engine;
    ASSERT_TRUE(engine.Rotate(h.Image(), h.Callbacks(), 90, false, nullptr));
    auto at = [&](std::string const& s) { return std::find(h.log.begin(), h.log.end(), s) - h.log.begin(); };
    EXPECT_EQ(at("source done"), at("get 6") + 1);
    EXPECT_LT(at("source done"), at("write 0"));
    EXPECT_EQ(at("open"), 0);
    EXPECT_EQ(h.log.back(), "output done");
    EXPECT_EQ(std::count_if(h.log.begin(), h.log.end(), [](auto const& s) { return s.rfind("load", 0) == 0; }), 0);
    // 7 source bands, then the output's 2 tile rows, against 7 + 5 output bands.
    const std::vector<std::pair<int, int>> expected = {{0, 12}, {1, 12}, {2, 12}, {3, 12}, {4, 12},
                                                       {5, 12}, {6, 12}, {7, 12}, {11, 12}};
    EXPECT_EQ(progress, expected);
}

// ---- Refusals and failures --------------------------------------------------------

TEST(RotateFailures, BadArgumentsAreRefusedBeforeAnyCallback)
{
    const SRotateRaster src = MakeRotateRaster(40, 40, 1, 32, true, RotateContent::Random);
    struct SCase {
        char const* what;
        std::function<void(SRotateImage&, SRotateCallbacks&, int&)> change;
    };
    const SCase cases[] = {
        {"no GetBand", [](auto&, auto& c, auto&) { c.GetBand = nullptr; }},
        {"no WriteBand", [](auto&, auto& c, auto&) { c.WriteBand = nullptr; }},
        {"no BandSize", [](auto&, auto& c, auto&) { c.BandSize = nullptr; }},
        {"no LoadBand", [](auto&, auto& c, auto&) { c.LoadBand = nullptr; }},
        {"no ReleaseBand", [](auto&, auto& c, auto&) { c.ReleaseBand = nullptr; }},
        {"band height 0", [](auto& i, auto&, auto&) { i.bandHeight = 0; }},
        {"band height -1", [](auto& i, auto&, auto&) { i.bandHeight = -1; }},
        {"output band height 0", [](auto& i, auto&, auto&) { i.outBandHeight = 0; }},
        {"output band height -5", [](auto& i, auto&, auto&) { i.outBandHeight = -5; }},
        {"width 0", [](auto& i, auto&, auto&) { i.width = 0; }},
        {"width -40", [](auto& i, auto&, auto&) { i.width = -40; }},
        {"height 0", [](auto& i, auto&, auto&) { i.height = 0; }},
        {"height INT_MIN", [](auto& i, auto&, auto&) { i.height = INT_MIN; }},
        {"depth 2", [](auto& i, auto&, auto&) { i.depth = 2; }},
        {"depth 16", [](auto& i, auto&, auto&) { i.depth = 16; }},
        {"two channels", [](auto& i, auto&, auto&) { i.channels = 2; }},
        {"packing 16", [](auto& i, auto&, auto&) { i.packingUnit = 16; }},
        {"packing 0", [](auto& i, auto&, auto&) { i.packingUnit = 0; }},
        {"1-bit packing 4 losing pixels", [](auto& i, auto&, auto&) { i.packingUnit = 4, i.width = 12; }},
        {"band beyond 2 GiB", [](auto& i, auto&, auto&) { i.width = 1 << 30, i.bandHeight = 64; }},
        {"output band beyond 2 GiB", [](auto& i, auto&, auto& r) { i.height = INT_MAX, r = 90; }},
        {"rotation 45", [](auto&, auto&, auto& r) { r = 45; }},
        {"rotation -90", [](auto&, auto&, auto& r) { r = -90; }},
        {"rotation 360", [](auto&, auto&, auto& r) { r = 360; }},
    };
    for (SCase const& c : cases) {
        CRotateHarness h(src, 8, 8);
        SRotateImage image = h.Image();
        SRotateCallbacks callbacks = h.Callbacks();
        int rotation = 0;
        c.change(image, callbacks, rotation);
        CBKWRotate engine;
        EXPECT_FALSE(engine.Rotate(image, callbacks, rotation, false, nullptr)) << c.what;
        EXPECT_TRUE(h.log.empty()) << c.what;
        EXPECT_EQ(h.progressCalls, 0) << c.what;
    }
}

// The optional callbacks may be missing.
TEST(RotateFailures, OptionalCallbacksMayBeMissing)
{
    const SRotateRaster src = MakeRotateRaster(300, 70, 1, 32, false, RotateContent::Random);
    for (int rotation : kAngles) {
        CRotateHarness h(src, 16, 16);
        SRotateCallbacks c = h.Callbacks();
        c.OpenOutput = nullptr;
        c.SourceDone = nullptr;
        c.OutputDone = nullptr;
        c.Progress = nullptr;
        CBKWRotate engine;
        // WriteBand checks the announced layout: give it the one it would have had.
        ASSERT_TRUE(CBKWRotate::MakeLayout(rotation % 180 ? 70 : 300, rotation % 180 ? 300 : 70, false, 1, 32, 16,
                                           &h.layout));
        h.opened = true;
        ASSERT_TRUE(engine.Rotate(h.Image(), c, rotation, true, nullptr)) << rotation;
        EXPECT_EQ(h.output, ReferenceRotation(src, rotation, true).bytes) << rotation;
        EXPECT_EQ(h.error, "");
    }
}

TEST(RotateFailures, AFailingCallbackFailsTheRotation)
{
    CScratchFolder folder;
    const std::string spill = HFSOf(folder.Posix() + "/f.rot", false);
    const SRotateRaster src = MakeRotateRaster(600, 700, 1, 32, true, RotateContent::Random);
    struct SCase {
        std::string what;
        std::function<void(CRotateHarness&)> arm;
        bool half, quarter; // applies to the half turns, the quarter turns
    };
    const SCase cases[] = {
        {"open output", [](CRotateHarness& h) { h.openResult = false; }, true, true},
        {"get band 3", [](CRotateHarness& h) { h.failGetBand = 3; }, true, true},
        {"load band 4", [](CRotateHarness& h) { h.failLoadBand = 4; }, true, false},
        {"write band 2", [](CRotateHarness& h) { h.failWriteBand = 2; }, true, true},
        {"source done", [](CRotateHarness& h) { h.sourceDoneResult = false; }, true, true},
        {"output done", [](CRotateHarness& h) { h.outputDoneResult = false; }, true, true},
        {"progress at 3", [](CRotateHarness& h) { h.onProgress = [](int done, int) { return done != 3; }; }, true,
         true},
        {"progress in assembly", [](CRotateHarness& h) { h.onProgress = [](int done, int) { return done < 8; }; },
         false, true},
    };
    SetRotateMemoryForTesting(0, 0); // the quarter turns spill before they fail
    for (SCase const& c : cases)
        for (int rotation : kAngles) {
            const bool half = rotation == 0 || rotation == 180;
            if (half ? !c.half : !c.quarter)
                continue;
            CRotateHarness h(src, 100, 100);
            c.arm(h);
            CBKWRotate engine;
            EXPECT_FALSE(engine.Rotate(h.Image(), h.Callbacks(), rotation, false, spill.c_str()))
                << c.what << " at " << rotation;
            EXPECT_EQ(h.loaded, 0) << c.what << " at " << rotation;
            EXPECT_FALSE(std::filesystem::exists(folder.Posix() + "/f.rot")) << c.what << " at " << rotation;
            EXPECT_TRUE(h.SourceUnchanged());
            if (c.what == "progress at 3") {
                EXPECT_EQ(std::count_if(h.log.begin(), h.log.end(), [](auto const& s) { return s.rfind("get", 0) == 0; }),
                          3)
                    << rotation;
                if (!half)
                    EXPECT_TRUE(h.output.empty()) << "nothing is written before the cut ends";
            }
            if (c.what == "open output")
                EXPECT_EQ(h.log, std::vector<std::string>{"open"});
        }
    SetRotateMemoryForTesting(-1, -1);
}

// The engine stays usable after a failure: the next rotation starts clean.
TEST(RotateFailures, TheNextRotationAfterAFailureIsWhole)
{
    const SRotateRaster src = MakeRotateRaster(500, 300, 1, 64, true, RotateContent::Structured);
    CBKWRotate engine;
    for (int rotation : kAngles) {
        CRotateHarness failing(src, 32, 32);
        failing.failGetBand = 5;
        EXPECT_FALSE(engine.Rotate(failing.Image(), failing.Callbacks(), rotation, true, nullptr));
        CRotateHarness h(src, 32, 32);
        ASSERT_TRUE(engine.Rotate(h.Image(), h.Callbacks(), rotation, true, nullptr));
        EXPECT_EQ(h.output, ReferenceRotation(src, rotation, true).bytes) << rotation;
    }
}

} // namespace
