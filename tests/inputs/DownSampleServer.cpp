// The idle down-sampling server on a fake clock and small PGB sources: which
// separation comes next, starts that cannot happen, a reduction run to its
// end with its marks and the page's stale thumbnail, stopping and detaching,
// re-entry, and the tick budget of an idle call.
#include "inputs/cache/DownSampleServer.h"

#include "foundation/Memory.h"
#include "inputs/cache/DownSampleManager.h"
#include "inputs/cache/Thumbnails.h"
#include "platform/Volumes.h"

#include "support/ThumbnailFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using qvtest::CThumbnailInput;
using qvtest::MakeJob;
using qvtest::MakePage;
using qvtest::MakeSep;

namespace {

// A 1-bit page wide enough for a level of 8 (2100 / 4 is still above 511),
// in 8 bands of 32 lines.
std::string SourceBytes()
{
    qvtest::SPGBPageLayout layout;
    layout.width = 2100;
    layout.height = 256;
    layout.bandHeight = 32;
    layout.depth = 1;
    return qvtest::BuildPGBPage(layout).bytes;
}
constexpr int kSourceBands = 8;

CRIPPage SourcePage(int number, std::vector<char const*> const& files, std::vector<int64_t> const& dates)
{
    CRIPPage page = MakePage(number, 0, 2100, 256);
    for (size_t k = 0; k < files.size(); ++k) {
        CRIPSep sep = MakeSep(("Sep " + std::to_string(k)).c_str(), files[k]);
        sep.SetFileDate(dates[k]);
        page.InsertSep(page.GetSepCount(), sep);
    }
    return page;
}

// A page whose file holds four channels, separations 0..3 on channels 0..3.
CRIPPage FourChannelPage(int number, char const* file, int64_t date)
{
    CRIPPage page = MakePage(number, 0, 2100, 256);
    page.SetChannelsPerFile(4);
    for (int c = 0; c < 4; ++c) {
        CRIPSep sep = MakeSep(("Ink " + std::to_string(c)).c_str(), file, c);
        sep.SetFileDate(date);
        page.InsertSep(page.GetSepCount(), sep);
    }
    return page;
}

struct SServer {
    explicit SServer(int userID) : in(userID)
    {
        server.SetMode(7);
        server.SetWorkSpace(in.folder.HFS("Work:").c_str());
    }
    void Attach() { server.SetJobManager(&in.jobs); }
    CRIPJob* Job(int i) { return in.jobs.GetJob(i); }
    CRIPSep* Sep(int job, int page, int sep) { return in.jobs.GetJob(job)->GetPage(page)->GetSep(sep); }
    // Idle calls until a separation completes (or a bound is reached).
    int RunToEnd(bool oneSlice, bool* result = nullptr)
    {
        for (int calls = 1; calls <= 100; ++calls) {
            bool const r = server.DownSampleIdle(oneSlice);
            if (server.Finished()) {
                if (result != nullptr)
                    *result = r;
                return calls;
            }
        }
        return -1;
    }

    CThumbnailInput in;
    CDownSampleServer server;
};

} // namespace

TEST(DownSampleServerChoice, OldestUnreducedSeparationFirst)
{
    struct SCase {
        char const* what;
        std::vector<CRIPJob> jobs;
        int job, page, sep; // the choice; job -1: none
        bool pending;
    } const cases[] = {
        {"older date first",
         {MakeJob(1, "A", kScanPathInput, {SourcePage(1, {"a1"}, {200})}),
          MakeJob(2, "B", kScanPathInput, {SourcePage(1, {"b1", "b2"}, {300, 100})})},
         1, 0, 1, false},
        {"equal dates: list order",
         {MakeJob(1, "A", kScanPathInput, {SourcePage(1, {"a1", "a2"}, {50, 50})}),
          MakeJob(2, "B", kScanPathInput, {SourcePage(1, {"b1"}, {50})})},
         0, 0, 0, false},
        {"dates compared unsigned",
         {MakeJob(1, "A", kScanPathInput, {SourcePage(1, {"a1", "a2"}, {-1, 7})})}, 0, 0, 1, false},
        {"undated never served, and holds up nothing",
         {MakeJob(1, "A", kScanPathInput, {SourcePage(1, {"a1", "a2"}, {0, 9})})}, 0, 0, 1, false},
        {"only undated: nothing",
         {MakeJob(1, "A", kScanPathInput, {SourcePage(1, {"a1"}, {0})})}, -1, 0, 0, false},
        {"locations outside input, hold, approved, rejected",
         {MakeJob(1, "O", kScanPathOutput, {SourcePage(1, {"o"}, {1})}),
          MakeJob(2, "P", kScanPathPageBuffers, {SourcePage(1, {"p"}, {1})}),
          MakeJob(3, "K", kScanPathBackup, {SourcePage(1, {"k"}, {1})}),
          MakeJob(4, "R", kScanPathRejected, {SourcePage(1, {"r"}, {5})}),
          MakeJob(5, "H", kScanPathHold, {SourcePage(1, {"h"}, {4})})},
         4, 0, 0, false},
        {"four channels: channel 0 only, the others pending",
         {MakeJob(1, "A", kScanPathInput, {FourChannelPage(1, "cmyk", 20)})}, 0, 0, 0, true},
    };
    int user = 0x2940;
    for (SCase const& c : cases) {
        SServer s(user++);
        for (CRIPJob const& job : c.jobs)
            ASSERT_TRUE(s.in.jobs.InsertJob(s.in.jobs.GetJobCount(), job));
        s.Attach();
        bool pending = true;
        bool const found = s.server.FindNextSeparation(&pending);
        EXPECT_EQ(found, c.job >= 0) << c.what;
        EXPECT_EQ(pending, c.pending) << c.what;
        if (found && c.job >= 0) {
            EXPECT_EQ(s.server.Separation(), s.Sep(c.job, c.page, c.sep)) << c.what;
            EXPECT_EQ(s.server.Page(), s.Job(c.job)->GetPage(c.page)) << c.what;
            EXPECT_EQ(s.server.Job(), s.Job(c.job)) << c.what;
        }
    }
}

TEST(DownSampleServerChoice, ViewedSeparationsWaitAndAViewedCompositePageWaitsWhole)
{
    SServer s(0x2950);
    CRIPPage four = FourChannelPage(1, "cmyk", 20);
    four.GetSep(2)->View() = true;
    CRIPPage single = SourcePage(2, {"s1", "s2"}, {30, 40});
    single.GetSep(0)->View() = true;
    ASSERT_TRUE(s.in.jobs.InsertJob(0, MakeJob(1, "A", kScanPathInput, {four, single})));
    s.Attach();
    bool pending = false;
    ASSERT_TRUE(s.server.FindNextSeparation(&pending));
    EXPECT_EQ(s.server.Separation(), s.Sep(0, 1, 1)); // s2: the viewed page's file and s1 wait
    EXPECT_TRUE(pending);

    // With s2 reduced only viewed separations are left: the server stays attached.
    s.Sep(0, 1, 1)->SetDownSampled(true);
    EXPECT_FALSE(s.server.DownSampleIdle(false));
    EXPECT_EQ(s.server.JobManager(), &s.in.jobs);
    EXPECT_FALSE(s.server.Running());

    // Nothing viewed and nothing left: it detaches.
    for (int k = 0; k < 4; ++k)
        s.Sep(0, 0, k)->View() = false;
    s.Sep(0, 1, 0)->View() = false;
    for (int p = 0; p < 2; ++p)
        for (int k = 0; k < s.Job(0)->GetPage(p)->GetSepCount(); ++k)
            s.Sep(0, p, k)->SetDownSampled(true);
    EXPECT_FALSE(s.server.DownSampleIdle(false));
    EXPECT_EQ(s.server.JobManager(), nullptr);
    EXPECT_EQ(s.server.Separation(), nullptr);
}

// A separation that cannot start is left without the "down-sampled" mark
// (its levels do not exist) and is not tried again until the next scan.
TEST(DownSampleServerStart, MissingFileOrManagerStartsNothingAndIsNotRetried)
{
    for (bool noManager : {false, true}) {
        SServer s(noManager ? 0x2951 : 0x2952);
        s.in.WriteFile("there.pgb", SourceBytes());
        ASSERT_TRUE(s.in.jobs.InsertJob(0, MakeJob(1, "A", kScanPathInput,
                                                   {SourcePage(1, {"missing.pgb", "there.pgb"}, {10, 20})})));
        s.in.jobs.failNewDownSampleManager = noManager;
        s.Attach();
        EXPECT_FALSE(s.server.DownSampleIdle(false));
        EXPECT_FALSE(s.server.Running());
        EXPECT_FALSE(s.Sep(0, 0, 0)->DownSampled());
        bool pending = false;
        ASSERT_TRUE(s.server.FindNextSeparation(&pending));
        EXPECT_EQ(s.server.Separation(), s.Sep(0, 0, 1)) << "no manager " << noManager;
        CFakeTicks clock(1000, 1);
        s.server.DownSampleIdle(true);
        if (noManager) {
            // Both tried once; then nothing is left and the server detaches.
            EXPECT_FALSE(s.server.Running());
            EXPECT_FALSE(s.Sep(0, 0, 1)->DownSampled());
            EXPECT_EQ(s.server.JobManager(), &s.in.jobs);
            s.server.DownSampleIdle(true);
            EXPECT_EQ(s.server.JobManager(), nullptr);
            continue;
        }
        EXPECT_TRUE(s.server.Running());
        EXPECT_EQ(s.server.Separation(), s.Sep(0, 0, 1));
        EXPECT_FALSE(s.Sep(0, 0, 0)->DownSampled());

        // A new scan's job manager tries again.
        s.in.WriteFile("missing.pgb", SourceBytes());
        s.server.StopDownSample(false, false);
        s.Sep(0, 0, 1)->SetDownSampled(true);
        s.Attach();
        s.server.DownSampleIdle(true);
        EXPECT_TRUE(s.server.Running());
        EXPECT_EQ(s.server.Separation(), s.Sep(0, 0, 0));
    }
}

TEST(DownSampleServerRun, CompletionMarksTheSeparationAndMakesTheThumbnailStale)
{
    for (bool selected : {true, false}) {
        SServer s(selected ? 0x2953 : 0x2954);
        s.in.WriteFile("S1.pgb", SourceBytes());
        CRIPPage page = SourcePage(1, {"S1.pgb"}, {100});
        page.SetThumbnailID(12);
        CRIPJob job = MakeJob(0x2B, "Run", kScanPathInput, {page});
        if (selected)
            job.Select();
        ASSERT_TRUE(s.in.jobs.InsertJob(0, job));
        s.Attach();
        CFakeTicks clock(1000, 1);
        bool result = !selected;
        EXPECT_GT(s.RunToEnd(true, &result), 1);
        EXPECT_EQ(result, selected);
        EXPECT_TRUE(s.Sep(0, 0, 0)->DownSampled());
        EXPECT_EQ(s.Job(0)->GetPage(0)->ThumbnailID(), -12);
        EXPECT_FALSE(s.server.Running());

        // The level of 8 is where the thumbnails look for it.
        CThumbnailManager thumbs;
        thumbs.SetWorkSpace(s.in.folder.HFS("Work:").c_str());
        ASSERT_TRUE(thumbs.LoadThumbnails(&s.in.input));
        std::string level, posix;
        ASSERT_TRUE(thumbs.CachedLevelPath(s.Job(0), s.Job(0)->GetPage(0), s.Sep(0, 0, 0), 8, &level, false));
        ASSERT_TRUE(PlatformHFSToPOSIX(level.c_str(), &posix));
        EXPECT_TRUE(fs::exists(posix)) << posix;

        // Every level current: nothing starts, the mark stays, and the next
        // call goes on at once (here: nothing else, so it detaches).
        s.Sep(0, 0, 0)->SetDownSampled(false);
        EXPECT_FALSE(s.server.DownSampleIdle(false));
        EXPECT_FALSE(s.server.Running());
        EXPECT_TRUE(s.Sep(0, 0, 0)->DownSampled());
        EXPECT_FALSE(s.server.DownSampleIdle(false));
        EXPECT_EQ(s.server.JobManager(), nullptr);
    }
}

TEST(DownSampleServerRun, CurrentLevelsHandOnToTheNextSeparationAtOnce)
{
    SServer s(0x2955);
    s.in.WriteFile("S1.pgb", SourceBytes());
    s.in.WriteFile("S2.pgb", SourceBytes());
    ASSERT_TRUE(s.in.jobs.InsertJob(0, MakeJob(1, "A", kScanPathInput, {SourcePage(1, {"S1.pgb"}, {10})})));
    ASSERT_TRUE(s.in.jobs.InsertJob(1, MakeJob(2, "B", kScanPathInput, {SourcePage(1, {"S2.pgb"}, {20})})));
    s.Attach();
    CFakeTicks clock(1000, 1);
    ASSERT_GT(s.RunToEnd(false), 0);
    ASSERT_EQ(s.server.Separation(), s.Sep(0, 0, 0));
    s.Sep(0, 0, 0)->SetDownSampled(false); // as a new scan would list it
    s.server.DownSampleIdle(false);        // S1: every level current
    EXPECT_FALSE(s.server.Running());
    EXPECT_TRUE(s.Sep(0, 0, 0)->DownSampled());
    s.server.DownSampleIdle(true); // S2 at once
    EXPECT_TRUE(s.server.Running());
    EXPECT_EQ(s.server.Separation(), s.Sep(1, 0, 0));
}

TEST(DownSampleServerStop, StopsOnlyWhatIsSelected)
{
    SServer s(0x2956);
    s.in.WriteFile("S1.pgb", SourceBytes());
    s.in.WriteFile("S2.pgb", SourceBytes());
    ASSERT_TRUE(s.in.jobs.InsertJob(0, MakeJob(1, "A", kScanPathInput, {SourcePage(1, {"S1.pgb", "S2.pgb"}, {10, 20})})));
    s.Attach();
    CFakeTicks clock(1000, 1);
    s.server.DownSampleIdle(true);
    ASSERT_TRUE(s.server.Running());
    ASSERT_TRUE(s.Sep(0, 0, 0)->DownSampled());
    s.Sep(0, 0, 1)->SetDownSampled(true);

    s.server.StopDownSample(false, true); // S1 not selected
    EXPECT_TRUE(s.server.Running());
    s.server.StopDownSample(true, false); // job not selected
    EXPECT_TRUE(s.server.Running());
    s.Sep(0, 0, 1)->Select(); // another separation of a one-channel page
    s.server.StopDownSample(false, true);
    EXPECT_TRUE(s.server.Running());

    // The level of 8 is written in place while it is built.
    CThumbnailManager thumbs;
    thumbs.SetWorkSpace(s.in.folder.HFS("Work:").c_str());
    ASSERT_TRUE(thumbs.LoadThumbnails(&s.in.input));
    std::string level, posix;
    ASSERT_TRUE(thumbs.CachedLevelPath(s.Job(0), s.Job(0)->GetPage(0), s.Sep(0, 0, 0), 8, &level, false));
    ASSERT_TRUE(PlatformHFSToPOSIX(level.c_str(), &posix));
    EXPECT_TRUE(fs::exists(posix)) << posix;

    s.Job(0)->Select();
    s.server.StopDownSample(true, false);
    EXPECT_FALSE(s.server.Running());
    EXPECT_FALSE(fs::exists(posix)) << "an unfinished level stays: " << posix;
    EXPECT_FALSE(s.Sep(0, 0, 0)->DownSampled());
    EXPECT_FALSE(s.Sep(0, 0, 1)->DownSampled()); // every separation of the job
    EXPECT_EQ(s.server.JobManager(), &s.in.jobs);
    // The operation that stopped it may delete the job: nothing of it is kept.
    EXPECT_EQ(s.server.Job(), nullptr);
    EXPECT_EQ(s.server.Page(), nullptr);
    EXPECT_EQ(s.server.Separation(), nullptr);

    s.server.DownSampleIdle(true);
    ASSERT_TRUE(s.server.Running());
    s.Sep(0, 0, 0)->Select();
    s.server.StopDownSample(false, true);
    EXPECT_FALSE(s.server.Running());
    EXPECT_FALSE(s.Sep(0, 0, 0)->DownSampled());
    EXPECT_EQ(s.server.Separation(), nullptr);

    s.server.DownSampleIdle(true);
    ASSERT_TRUE(s.server.Running());
    s.server.StopDownSample(false, false);
    EXPECT_FALSE(s.server.Running());
    EXPECT_EQ(s.server.JobManager(), nullptr);
    EXPECT_EQ(s.server.Separation(), nullptr);
    EXPECT_FALSE(s.Sep(0, 0, 0)->DownSampled());
}

TEST(DownSampleServerStop, DetachingUnmarksButLetsTheReductionFinish)
{
    SServer s(0x2957);
    s.in.WriteFile("S1.pgb", SourceBytes());
    CRIPPage page = SourcePage(1, {"S1.pgb"}, {10});
    page.SetThumbnailID(5);
    ASSERT_TRUE(s.in.jobs.InsertJob(0, MakeJob(1, "A", kScanPathInput, {page})));
    s.Attach();
    CFakeTicks clock(1000, 1);
    s.server.DownSampleIdle(true);
    ASSERT_TRUE(s.server.Running());
    s.server.SetJobManager(nullptr);
    EXPECT_FALSE(s.Sep(0, 0, 0)->DownSampled());
    EXPECT_EQ(s.server.Separation(), nullptr);
    EXPECT_TRUE(s.server.Running());
    bool result = false;
    EXPECT_GT(s.RunToEnd(true, &result), 0);
    EXPECT_TRUE(result); // no page known
    EXPECT_EQ(s.Job(0)->GetPage(0)->ThumbnailID(), 5);
}

namespace {

// A clock that calls the server again from inside an idle call, as an event
// loop run inside a slice would, and notes what that nested call did.
struct SReentry {
    CDownSampleServer* server = nullptr;
    unsigned now = 1000;
    int nested = 0;
    bool nestedResult = true;
    CRIPSep* nestedSep = nullptr;
    bool nestedRunning = false;

    static unsigned Read(void* context)
    {
        auto* r = static_cast<SReentry*>(context);
        if (r->server != nullptr && r->nested == 0) {
            ++r->nested;
            r->nestedResult = r->server->DownSampleIdle(false);
            r->nestedSep = r->server->Separation();
            r->nestedRunning = r->server->Running();
        }
        return r->now++;
    }
};

} // namespace

TEST(DownSampleServerIdle, NestedCallReturnsFalseAndChangesNothing)
{
    SServer s(0x2958);
    s.in.WriteFile("S1.pgb", SourceBytes());
    s.in.WriteFile("S2.pgb", SourceBytes());
    ASSERT_TRUE(s.in.jobs.InsertJob(0, MakeJob(1, "A", kScanPathInput, {SourcePage(1, {"S1.pgb", "S2.pgb"}, {10, 20})})));
    s.Attach();
    SReentry reentry;
    reentry.server = &s.server;
    SetTickSource(&SReentry::Read, &reentry);
    s.server.DownSampleIdle(true);
    SetTickSource(nullptr, nullptr);
    EXPECT_EQ(reentry.nested, 1);
    EXPECT_FALSE(reentry.nestedResult);
    EXPECT_EQ(reentry.nestedSep, s.Sep(0, 0, 0)); // not a second separation
    EXPECT_TRUE(reentry.nestedRunning);
    EXPECT_EQ(s.server.Separation(), s.Sep(0, 0, 0));
    EXPECT_FALSE(s.Sep(0, 0, 1)->DownSampled());
}

// On a clock that moves one tick per reading, a slice reduces one source band
// (the manager's slice ends at its first reading past one tick), so the idle
// calls to finish tell how many slices each one ran: the six-tick budget holds
// two slices (readings: the deadline, then two per slice and one per check),
// the one-slice flag exactly one.
TEST(DownSampleServerIdle, SixTickBudgetAndOneSlice)
{
    int calls[2] = {};
    for (bool oneSlice : {true, false}) {
        SServer s(oneSlice ? 0x2959 : 0x295A);
        s.in.WriteFile("S1.pgb", SourceBytes());
        ASSERT_TRUE(s.in.jobs.InsertJob(0, MakeJob(1, "A", kScanPathInput, {SourcePage(1, {"S1.pgb"}, {10})})));
        s.Attach();
        CFakeTicks clock(1000, 1);
        calls[oneSlice] = s.RunToEnd(oneSlice);
    }
    // One call per band and one to finish the files.
    EXPECT_EQ(calls[1], kSourceBands + 1);
    // Two bands per call; the slice of the last band reads the clock once
    // fewer (no band is left to wait for), so that call also finishes.
    EXPECT_EQ(calls[0], kSourceBands / 2);
}
