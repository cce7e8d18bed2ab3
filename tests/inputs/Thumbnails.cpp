// Page thumbnails: the factor, the file names and the stored layout, the
// records' IDs, the purge, the requests (from memory, from the file, stale,
// unreadable and wrong-sized files), the rendered colours against mixing
// worked out here, the size and orientation rules, pages built from level
// files of the cache, and deleting an input's thumbnails.
#include "inputs/cache/Thumbnails.h"

#include "inputs/cache/CachePaths.h"
#include "inputs/cache/LevelFiles.h"
#include "platform/RecordingDialogs.h"
#include "platform/Volumes.h"

#include "support/ThumbnailFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;
using qvtest::CThumbnailInput;
using qvtest::MakeJob;
using qvtest::MakePage;

namespace {

std::string Posix(std::string const& hfs)
{
    std::string posix;
    EXPECT_TRUE(PlatformHFSToPOSIX(hfs.c_str(), &posix)) << hfs;
    return posix;
}

// A manager on the input, its folder made.
struct SThumbs {
    explicit SThumbs(int userID) : in(userID)
    {
        thumbs.SetManagers(&in.db, nullptr, nullptr, nullptr);
        thumbs.SetWorkSpace(in.folder.HFS("Work:").c_str());
        EXPECT_TRUE(thumbs.LoadThumbnails(&in.input));
        EXPECT_TRUE(thumbs.ThumbnailFolder(&folderHFS));
        folder = Posix(folderHFS);
        while (!folder.empty() && folder.back() == '/')
            folder.pop_back();
    }
    std::string File(int id) const
    {
        char name[16];
        std::snprintf(name, sizeof name, "TID%05X.TMB", id);
        return folder + "/" + name;
    }
    CJobManager* Jobs() { return &in.jobs; }
    CRIPJob* Job(int i = 0) { return in.jobs.GetJob(i); }

    CThumbnailInput in;
    CThumbnailManager thumbs;
    std::string folderHFS, folder;
};

void WriteBytes(std::string const& path, std::string const& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::string Word(uint32_t v) { return std::string(reinterpret_cast<char const*>(&v), 4); }

// A thumbnail file written here from the layout: the record, then pixels.
std::string ThumbnailBytes(int width, int height, uint32_t pixel, uint32_t block = 0xDEADBEEF)
{
    std::string s = Word(0x424D0001) + Word(0) + Word(0) + Word(0) + Word(uint32_t(width)) + Word(uint32_t(height))
                    + Word(4) + Word(block);
    for (int i = 0; i < width * height; ++i)
        s += Word(pixel);
    return s;
}

uint32_t Pixel(CBitMap const* b, int x, int y) { return b->Words()[size_t(y) * size_t(b->Width()) + size_t(x)]; }

// "~" and the low 32 bits of a source's place, as level file names carry them.
std::string PlaceTag(std::string const& source)
{
    char tag[16];
    std::snprintf(tag, sizeof tag, "~%08X", unsigned(uint64_t(SourcePlace(source)) & 0xFFFFFFFFu));
    return tag;
}

// The bytes after a thumbnail's pixels for n sources.
constexpr size_t SourcesBytes(size_t n) { return 8 + n * 48; }

} // namespace

TEST(ThumbnailFactor, HalvesBothSidesTo512)
{
    struct SCase {
        int width, height, factor;
    } const cases[] = {
        {10000, 8000, 32}, {2000, 1000, 4}, {1024, 1024, 2}, {1026, 10, 4}, {1, 1, 2}, {8000, 4000, 16},
        {4096, 4096, 8},   {4097, 10, 16},
    };
    for (SCase const& c : cases) {
        CRIPPage page = MakePage(1, 1, c.width, c.height);
        EXPECT_EQ(CThumbnailManager::ThumbnailFactor(&page), c.factor) << c.width << " x " << c.height;
    }
}

TEST(ThumbnailRecords, InsertKeepsIDsAheadAndRefusesBadPositions)
{
    CThumbnailManager m;
    EXPECT_EQ(m.NextThumbnailID(), 1);
    EXPECT_TRUE(m.InsertThumbnail(0, CThumbnail(20)));
    EXPECT_EQ(m.NextThumbnailID(), 21);
    EXPECT_TRUE(m.InsertThumbnail(0, CThumbnail(5))); // lower: next stays
    EXPECT_EQ(m.NextThumbnailID(), 21);
    EXPECT_TRUE(m.InsertThumbnail(2, CThumbnail(0))); // none: gets the next
    EXPECT_TRUE(m.InsertThumbnail(1, CThumbnail(-4)));
    ASSERT_EQ(m.ThumbnailCount(), 4);
    EXPECT_EQ(m.Thumbnail(0)->ID(), 5);
    EXPECT_EQ(m.Thumbnail(1)->ID(), 22);
    EXPECT_EQ(m.Thumbnail(2)->ID(), 20);
    EXPECT_EQ(m.Thumbnail(3)->ID(), 21);
    EXPECT_EQ(m.Thumbnail(0)->Tag(), 0x544E0001u);
    EXPECT_FALSE(m.InsertThumbnail(5, CThumbnail(1)));
    EXPECT_FALSE(m.InsertThumbnail(-1, CThumbnail(1)));
    EXPECT_FALSE(m.RemoveThumbnail(4));
    EXPECT_TRUE(m.RemoveThumbnail(1));
    EXPECT_EQ(m.FindThumbnail(22), -1);
    EXPECT_EQ(m.FindThumbnail(20), 1);
}

TEST(ThumbnailFiles, LoadListsOnlyTwelveCharacterThumbnailNames)
{
    SThumbs t(0x2901);
    fs::create_directories(t.folder);
    for (char const* name : {"TID00001.TMB", "TID0000A.TMB", "TID1.TMB", "TID0000G.TMB", "XID00002.TMB", "TID00003.TMBX"})
        WriteBytes(t.folder + "/" + name, "x");
    fs::create_directories(t.folder + "/TID00004.TMB");
    ASSERT_TRUE(t.thumbs.LoadThumbnails(&t.in.input));
    std::vector<int> ids;
    for (int i = 0; i < t.thumbs.ThumbnailCount(); ++i) {
        ids.push_back(t.thumbs.Thumbnail(i)->ID());
        EXPECT_FALSE(t.thumbs.Thumbnail(i)->Loaded());
    }
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int>{1, 10}));
    EXPECT_EQ(t.thumbs.NextThumbnailID(), 11);
    // The folder's name carries the input's ID in five digits.
    EXPECT_NE(t.folderHFS.find("QVTEST:QVThumbnails:CID00003:"), std::string::npos) << t.folderHFS;
}

TEST(ThumbnailFiles, WrittenLayoutAtEveryOffsetAndReadBack)
{
    SThumbs t(0x2902);
    CBitMap b;
    ASSERT_TRUE(b.Allocate(3, 2, 4));
    for (int i = 0; i < 6; ++i)
        b.Words()[i] = 0x00102030u + uint32_t(i) * 0x00010101u;
    ASSERT_TRUE(t.thumbs.WriteThumbnail(0x12345, b));
    std::string const bytes = qvtest::ReadWholeFile(t.File(0x12345));
    ASSERT_EQ(bytes.size(), 32u + 24u);
    uint32_t const want[8] = {0x424D0001, 0, 0, 0, 3, 2, 4};
    for (int k = 0; k < 7; ++k) {
        uint32_t v;
        std::memcpy(&v, bytes.data() + 4 * k, 4);
        EXPECT_EQ(v, want[k]) << "offset " << 4 * k;
    }
    for (int i = 0; i < 6; ++i) {
        uint32_t v;
        std::memcpy(&v, bytes.data() + 32 + 4 * i, 4);
        EXPECT_EQ(v, 0x00102030u + uint32_t(i) * 0x00010101u) << "pixel " << i;
    }

    // Read back from a file made here, whatever its pixel block says.
    WriteBytes(t.File(7), ThumbnailBytes(2, 5, 0x00ABCDEF));
    CBitMap r;
    ASSERT_TRUE(t.thumbs.ReadThumbnail(7, &r));
    EXPECT_EQ(r.Width(), 2);
    EXPECT_EQ(r.Height(), 5);
    EXPECT_EQ(Pixel(&r, 1, 4), 0x00ABCDEFu);
}

TEST(ThumbnailFiles, BadFilesAreRefusedCutOnesDeleted)
{
    SThumbs t(0x2903);
    struct SCase {
        char const* what;
        std::string bytes;
        bool deleted;
    } const cases[] = {
        {"80 x 80", ThumbnailBytes(80, 80, 0), false},
        {"zero wide", ThumbnailBytes(0, 5, 0), false},
        {"negative high", ThumbnailBytes(4, -3, 0), false},
        {"record cut", ThumbnailBytes(4, 4, 0).substr(0, 20), true},
        {"pixels cut", ThumbnailBytes(4, 4, 0).substr(0, 32 + 60), true},
        {"empty", std::string(), true},
    };
    for (SCase const& c : cases) {
        WriteBytes(t.File(9), c.bytes);
        CBitMap r;
        EXPECT_FALSE(t.thumbs.ReadThumbnail(9, &r)) << c.what;
        EXPECT_EQ(fs::exists(t.File(9)), !c.deleted) << c.what;
    }
}

TEST(ThumbnailFiles, PurgeKeepsThePagesThumbnailsAndNumbersOnFromTheLargest)
{
    SThumbs t(0x2904);
    for (int id : {3, 5, 9, 12})
        WriteBytes(t.File(id), ThumbnailBytes(1, 1, 0));
    ASSERT_TRUE(t.thumbs.LoadThumbnails(&t.in.input));
    CRIPPage a = MakePage(1, 1), b = MakePage(2, 1), c = MakePage(3, 1);
    a.SetThumbnailID(9);
    b.SetThumbnailID(3);
    c.SetThumbnailID(-12); // stale: keeps nothing
    ASSERT_TRUE(t.in.jobs.InsertJob(0, MakeJob(1, "A", kScanPathInput, {a, b, c})));
    ASSERT_TRUE(t.thumbs.PurgeThumbnails(&t.in.input, t.Jobs()));
    EXPECT_EQ(t.thumbs.ThumbnailCount(), 2);
    EXPECT_TRUE(fs::exists(t.File(3)));
    EXPECT_TRUE(fs::exists(t.File(9)));
    EXPECT_FALSE(fs::exists(t.File(5)));
    EXPECT_FALSE(fs::exists(t.File(12)));
    EXPECT_EQ(t.thumbs.NewThumbnailID(), 10);
}

TEST(ThumbnailFiles, DeleteRemovesOnlyThumbnailFiles)
{
    SThumbs t(0x2905);
    WriteBytes(t.File(1), "x");
    WriteBytes(t.File(2), "x");
    WriteBytes(t.folder + "/notes.txt", "keep");
    ASSERT_TRUE(t.thumbs.DeleteThumbnails(&t.in.input));
    EXPECT_FALSE(fs::exists(t.File(1)));
    EXPECT_FALSE(fs::exists(t.File(2)));
    EXPECT_TRUE(fs::exists(t.folder + "/notes.txt"));
    EXPECT_EQ(t.thumbs.ThumbnailCount(), 0);

    fs::remove(t.folder + "/notes.txt");
    WriteBytes(t.File(3), "x");
    ASSERT_TRUE(t.thumbs.DeleteThumbnails(&t.in.input));
    EXPECT_FALSE(fs::exists(t.folder));
    EXPECT_TRUE(t.thumbs.DeleteThumbnails(&t.in.input)); // nothing there: nothing to do
}

TEST(ThumbnailPaths, CachedLevelPathFollowsTheCacheGrammar)
{
    SThumbs t(0x2906);
    CRIPJob job = MakeJob(0x2B, "J", kScanPathInput, {MakePage(1, 1)});
    ASSERT_TRUE(job.GetPage(0)->GetSep(0)->SetFileName("Sub:P1S1.cyn"));
    std::string path;
    // Named after the separation file's place: the input folder, its page-setup folder, its name.
    std::string const tag = PlaceTag(t.in.folder.HFS() + "Sub:P1S1.cyn");
    ASSERT_TRUE(t.thumbs.CachedLevelPath(&job, job.GetPage(0), job.GetPage(0)->GetSep(0), 32, &path, false));
    EXPECT_EQ(path, t.in.folder.HFS("Work:QVTEST:CID00003:JID0002B:32:P1S1" + tag + ".PGB"));
    ASSERT_TRUE(t.thumbs.CachedLevelPath(&job, job.GetPage(0), job.GetPage(0)->GetSep(0), 8, &path, true));
    EXPECT_EQ(path, t.in.folder.HFS("Work:QVTEST:CID00003:JID0002B:8:P1S1cyn" + tag + ".PGB"));
    // The same name in BKWApproved is another file.
    CRIPJob approved = MakeJob(0x2B, "J", kScanPathApproved, {MakePage(1, 1)});
    ASSERT_TRUE(approved.GetPage(0)->GetSep(0)->SetFileName("Sub:P1S1.cyn"));
    std::string other;
    ASSERT_TRUE(t.thumbs.CachedLevelPath(&approved, approved.GetPage(0), approved.GetPage(0)->GetSep(0), 8, &other, true));
    EXPECT_EQ(other, t.in.folder.HFS("Work:QVTEST:CID00003:JID0002B:8:P1S1cyn")
                         + PlaceTag(t.in.folder.HFS() + "BKWApproved:Sub:P1S1.cyn") + ".PGB");
}

// Two separations of a 128 x 128 page: cyan over the whole page, yellow over
// its left half. On white paper the inks subtract: cyan (0, 255, 255) and
// yellow (255, 255, 0) give green (0, 255, 0); yellow as an opaque ink
// printed after cyan covers it: yellow (255, 255, 0).
TEST(ThumbnailBuild, TwoInksMixAsPrintedAndOpaqueInkCovers)
{
    for (bool opaque : {false, true}) {
        SThumbs t(opaque ? 0x2907 : 0x2908);
        t.in.WritePage("P1S1.qvt", 128, 128, [](int, int) { return 255; });
        t.in.WritePage("P1S2.qvt", 128, 128, [](int x, int) { return x < 64 ? 255 : 0; });
        CRIPPage page = MakePage(1, 2, 128, 128);
        page.SetRasterDepth(8);
        page.GetSep(0)->SetColor(0, 255, 255);
        page.GetSep(1)->SetColor(255, 255, 0);
        page.GetSep(1)->SetOpaqueInk(opaque);
        ASSERT_TRUE(t.in.jobs.InsertJob(0, MakeJob(4, "Mix", kScanPathInput, {page})));
        CRIPPage* p = t.Job()->GetPage(0);
        CBitMap* b = t.thumbs.GetThumbnail(t.Jobs(), t.Job(), p);
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(b->Width(), 64);
        ASSERT_EQ(b->Height(), 64);
        uint32_t const left = opaque ? 0x00FFFF00u : 0x0000FF00u;
        for (int y : {0, 31, 63}) {
            EXPECT_EQ(Pixel(b, 2, y), left) << "opaque " << opaque << " row " << y;
            EXPECT_EQ(Pixel(b, 40, y), 0x0000FFFFu) << "opaque " << opaque << " row " << y;
        }
        // The coverage read from the files (12.5 %) makes the page light: the
        // job keeps the positive setting.
        EXPECT_EQ(t.Job()->ViewSettings().negative, 1);
        EXPECT_DOUBLE_EQ(p->GetSep(0)->AreaCoverage(), 12.5);

        // Stored under the first ID and served from memory, then from the file.
        EXPECT_EQ(p->ThumbnailID(), 1);
        EXPECT_EQ(fs::file_size(t.File(1)), 32u + 64u * 64u * 4u + SourcesBytes(2));
        EXPECT_EQ(t.thumbs.GetThumbnail(t.Jobs(), t.Job(), p), b);
        CThumbnailManager again;
        again.SetManagers(&t.in.db, nullptr, nullptr, nullptr);
        ASSERT_TRUE(again.LoadThumbnails(&t.in.input));
        // Read, not drawn again: the file is not written anew.
        auto const written = fs::last_write_time(t.File(1)) - std::chrono::hours(1);
        fs::last_write_time(t.File(1), written);
        CBitMap* read = again.GetThumbnail(t.Jobs(), t.Job(), p);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(std::memcmp(read->Pixels(), b->Pixels(), b->ByteCount()), 0);
        EXPECT_EQ(fs::last_write_time(t.File(1)), written);
    }
}

// The longer physical side gets 64 pixels; the job's orientation turns the result.
TEST(ThumbnailBuild, SizeFollowsThePhysicalPageAndTheJobsOrientation)
{
    struct SCase {
        int xResolution, yResolution, orientation, width, height;
    } const cases[] = {
        {300, 300, -1, 64, 32},
        {600, 300, -1, 64, 64}, // x twice y: the page is square
        {300, 300, 2, 32, 64},
        {300, 300, 4, 64, 32},
        {300, 600, -1, 64, 16},
    };
    int user = 0x2910;
    for (SCase const& c : cases) {
        SThumbs t(user++);
        // Black in the top-left quarter only: the orientation shows where it went.
        t.in.WritePage("P1S1.qvt", 256, 128, [](int x, int y) { return x < 128 && y < 64 ? 255 : 0; },
                       c.xResolution, c.yResolution);
        CRIPPage page = MakePage(1, 1, 256, 128);
        page.SetRasterDepth(8);
        page.GetSep(0)->SetColor(0, 0, 0);
        CRIPJob job = MakeJob(5, "Size", kScanPathInput, {page});
        SJobViewSettings s = job.ViewSettings();
        s.orientation = c.orientation;
        job.SetViewSettings(s);
        ASSERT_TRUE(t.in.jobs.InsertJob(0, job));
        CBitMap* b = t.thumbs.GetThumbnail(t.Jobs(), t.Job(), t.Job()->GetPage(0));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->Width(), c.width) << c.xResolution << "/" << c.yResolution << " o" << c.orientation;
        EXPECT_EQ(b->Height(), c.height) << c.xResolution << "/" << c.yResolution << " o" << c.orientation;
        // Top-left black before turning; a quarter turn clockwise puts it top right.
        int const bx = c.orientation == 2 ? c.width - 1 : (c.orientation == 4 ? c.width - 1 : 0);
        int const by = c.orientation == 4 ? c.height - 1 : 0;
        EXPECT_EQ(Pixel(b, bx, by), 0x00000000u) << "o" << c.orientation;
        EXPECT_EQ(Pixel(b, c.width - 1 - bx, c.height - 1 - by), 0x00FFFFFFu) << "o" << c.orientation;
    }
}

TEST(ThumbnailBuild, StaleWrongSizedAndCutFilesAreBuiltAgainUnderTheirID)
{
    struct SCase {
        char const* what;
        int pageID;
        std::string file;
    } const cases[] = {
        {"stale", -7, ThumbnailBytes(64, 32, 0x000000FF)},
        {"80 x 80", 7, ThumbnailBytes(80, 80, 0x000000FF)},
        {"cut", 7, ThumbnailBytes(64, 32, 0x000000FF).substr(0, 100)},
    };
    int user = 0x2920;
    for (SCase const& c : cases) {
        SThumbs t(user++);
        t.in.WritePage("P1S1.qvt", 128, 64, [](int, int) { return 0; });
        WriteBytes(t.File(7), c.file);
        ASSERT_TRUE(t.thumbs.LoadThumbnails(&t.in.input));
        CRIPPage page = MakePage(1, 1, 128, 64);
        page.SetRasterDepth(8);
        page.SetThumbnailID(c.pageID);
        ASSERT_TRUE(t.in.jobs.InsertJob(0, MakeJob(6, "Stale", kScanPathInput, {page})));
        CRIPPage* p = t.Job()->GetPage(0);
        CBitMap* b = t.thumbs.GetThumbnail(t.Jobs(), t.Job(), p);
        ASSERT_NE(b, nullptr) << c.what;
        EXPECT_EQ(p->ThumbnailID(), 7) << c.what;
        EXPECT_EQ(Pixel(b, 5, 5), 0x00FFFFFFu) << c.what; // paper, not the old blue
        std::string const stored = qvtest::ReadWholeFile(t.File(7));
        std::string const picture = ThumbnailBytes(64, 32, 0x00FFFFFF, 0);
        EXPECT_EQ(stored.size(), picture.size() + SourcesBytes(1)) << c.what;
        EXPECT_TRUE(stored.compare(0, picture.size(), picture) == 0) << c.what;
        EXPECT_EQ(t.thumbs.FindThumbnail(7), t.thumbs.ThumbnailCount() - 1) << c.what;
        EXPECT_EQ(t.thumbs.NextThumbnailID(), 8) << c.what;
    }
}

// A page of 8000 x 4000 is drawn from its factor-16 level files. While one is
// missing the picture is shown but not kept; with none there is no picture.
TEST(ThumbnailBuild, LargePagesComeFromLevelFilesAndAreKeptOnlyWhenComplete)
{
    SThumbs t(0x2930);
    CRIPPage page = MakePage(1, 2, 8000, 4000);
    page.GetSep(0)->SetColor(0, 255, 255);
    page.GetSep(1)->SetColor(255, 0, 255);
    ASSERT_TRUE(t.in.jobs.InsertJob(0, MakeJob(0x2B, "Large", kScanPathInput, {page})));
    CRIPJob* job = t.Job();
    CRIPPage* p = job->GetPage(0);
    std::string level[2];
    for (int k = 0; k < 2; ++k)
        ASSERT_TRUE(t.thumbs.CachedLevelPath(job, p, p->GetSep(k), 16, &level[k], false));
    EXPECT_EQ(level[0], t.in.folder.HFS("Work:QVTEST:CID00003:JID0002B:16:P1S1" + PlaceTag(t.in.folder.HFS("P1S1.qvt")) + ".PGB"));

    EXPECT_EQ(t.thumbs.GetThumbnail(t.Jobs(), job, p), nullptr);
    EXPECT_EQ(p->ThumbnailID(), 0);

    // The separation files, and level files that say they were made from them.
    t.in.WritePage("P1S1.qvt", 8, 8, [](int, int) { return 0; });
    t.in.WritePage("P1S2.qvt", 8, 8, [](int, int) { return 0; });
    auto levelOf = [&](char const* source) {
        SSourceStamp const s = FileStamp(t.in.folder.HFS(source).c_str());
        return qvtest::PGBGreyPage(500, 250, [](int, int) { return 255; }, 150, 150, "12.5",
                                   {{"/QVSourceSize", std::to_string(s.size)},
                                    {"/QVSourceDate", std::to_string(s.date)},
                                    {"/QVSourceNanos", std::to_string(s.nanos)},
                                    {"/QVSourceInode", std::to_string(s.inode)},
                                    {"/QVSourcePlace", std::to_string(s.place)},
                                    {"/QVSourceChanged", std::to_string(s.changed)}});
    };
    // A level of another file (unstamped) is no level of this one.
    t.in.WriteFile(Posix(level[0]), qvtest::PGBGreyPage(500, 250, [](int, int) { return 255; }, 150, 150));
    t.in.WriteFile(Posix(level[1]), qvtest::PGBGreyPage(500, 250, [](int, int) { return 255; }, 150, 150));
    EXPECT_EQ(t.thumbs.GetThumbnail(t.Jobs(), job, p), nullptr);
    fs::remove(Posix(level[1]));

    // Cyan everywhere, magenta nowhere yet.
    t.in.WriteFile(Posix(level[0]), levelOf("P1S1.qvt"));
    CBitMap* shown = t.thumbs.GetThumbnail(t.Jobs(), job, p);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->Width(), 64);
    EXPECT_EQ(shown->Height(), 32);
    EXPECT_EQ(Pixel(shown, 10, 10), 0x0000FFFFu);
    EXPECT_EQ(p->ThumbnailID(), 0);
    EXPECT_FALSE(fs::exists(t.File(1)));
    EXPECT_EQ(t.thumbs.ThumbnailCount(), 0);

    t.in.WriteFile(Posix(level[1]), levelOf("P1S2.qvt"));
    CBitMap* kept = t.thumbs.GetThumbnail(t.Jobs(), job, p);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(Pixel(kept, 10, 10), 0x000000FFu); // cyan and magenta: blue
    EXPECT_EQ(p->ThumbnailID(), 1);
    EXPECT_TRUE(fs::exists(t.File(1)));
}

TEST(ThumbnailBuild, UnusableResolutionGivesTheRedPlaceholderAndStoresNothing)
{
    SThumbs t(0x2931);
    t.in.WritePage("P1S1.qvt", 64, 64, [](int, int) { return 255; }, 0, 300);
    CRIPPage page = MakePage(1, 1, 64, 64);
    page.SetRasterDepth(8);
    ASSERT_TRUE(t.in.jobs.InsertJob(0, MakeJob(7, "Zero", kScanPathInput, {page})));
    CBitMap* b = t.thumbs.GetThumbnail(t.Jobs(), t.Job(), t.Job()->GetPage(0));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Width(), 64);
    EXPECT_EQ(b->Height(), 64);
    for (int i : {0, 2000, 4095})
        EXPECT_EQ(b->Words()[i], 0x00FF0000u);
    EXPECT_EQ(t.Job()->GetPage(0)->ThumbnailID(), 0);
    EXPECT_EQ(t.thumbs.ThumbnailCount(), 0);
}

// A page rewritten behind the list's back keeps its record and thumbnail ID
// (same job, same inks), but its picture is drawn again from the file as it
// is now, in memory and on disk, however the rewrite kept size and date.
TEST(ThumbnailBuild, APictureServesOnlyTheFilesItWasDrawnFrom)
{
    enum { KeepDate, LaterDate, RenamedOver };
    int user = 0x2940;
    for (int how : {KeepDate, LaterDate, RenamedOver}) {
        SThumbs t(user++);
        std::string const source = t.in.folder.Posix("P1S1.qvt");
        t.in.WritePage("P1S1.qvt", 128, 64, [](int, int) { return 0; });
        CRIPPage page = MakePage(1, 1, 128, 64);
        page.SetRasterDepth(8);
        page.GetSep(0)->SetColor(0, 0, 0);
        ASSERT_TRUE(t.in.jobs.InsertJob(0, MakeJob(6, "Same", kScanPathInput, {page})));
        CRIPPage* p = t.Job()->GetPage(0);
        CBitMap* before = t.thumbs.GetThumbnail(t.Jobs(), t.Job(), p);
        ASSERT_NE(before, nullptr);
        EXPECT_EQ(Pixel(before, 5, 5), 0x00FFFFFFu) << how;
        ASSERT_EQ(p->ThumbnailID(), 1);

        auto const size = fs::file_size(source);
        auto const date = fs::last_write_time(source);
        std::string const black = qvtest::PGBGreyPage(128, 64, [](int, int) { return 255; });
        if (how == RenamedOver) {
            t.in.WriteFile(source + ".new", black);
            fs::last_write_time(source + ".new", date);
            fs::rename(source + ".new", source);
        } else {
            t.in.WriteFile(source, black);
            fs::last_write_time(source, how == KeepDate ? date : date + std::chrono::seconds(30));
        }
        ASSERT_EQ(fs::file_size(source), size);

        CBitMap* after = t.thumbs.GetThumbnail(t.Jobs(), t.Job(), p);
        ASSERT_NE(after, nullptr) << how;
        EXPECT_EQ(Pixel(after, 5, 5), 0x00000000u) << how;
        EXPECT_EQ(p->ThumbnailID(), 1) << how;
        // The file holds the new picture, for the next session.
        CThumbnailManager again;
        again.SetManagers(&t.in.db, nullptr, nullptr, nullptr);
        again.SetWorkSpace(t.in.folder.HFS("Work:").c_str());
        ASSERT_TRUE(again.LoadThumbnails(&t.in.input));
        CBitMap* read = again.GetThumbnail(t.Jobs(), t.Job(), p);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(Pixel(read, 5, 5), 0x00000000u) << how;
    }
    // A file stored without the identities (an older session's) is drawn once again.
    SThumbs t(user++);
    t.in.WritePage("P1S1.qvt", 128, 64, [](int, int) { return 255; });
    WriteBytes(t.File(3), ThumbnailBytes(64, 32, 0x000000FF));
    ASSERT_TRUE(t.thumbs.LoadThumbnails(&t.in.input));
    CRIPPage page = MakePage(1, 1, 128, 64);
    page.SetRasterDepth(8);
    page.GetSep(0)->SetColor(0, 0, 0);
    page.SetThumbnailID(3);
    ASSERT_TRUE(t.in.jobs.InsertJob(0, MakeJob(6, "Old", kScanPathInput, {page})));
    CBitMap* b = t.thumbs.GetThumbnail(t.Jobs(), t.Job(), t.Job()->GetPage(0));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Pixel(b, 5, 5), 0x00000000u);
    EXPECT_EQ(fs::file_size(t.File(3)), 32u + 64u * 32u * 4u + SourcesBytes(1));
}
