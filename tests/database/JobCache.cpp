// Job caches: numbering across jobs, pages and separations, the 116-byte page
// fallback, damaged caches, and the largest cache the file format holds.
#include "database/DataBase.h"
#include "database/JobRecords.h"
#include "foundation/Strings.h"
#include "platform/FileCalls.h"
#include "platform/ResourceFile.h"
#include "support/DatabaseFakes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace {

// Saves trees of jobs, pages and separations as a job cache, loads them back, and checks the
// stored records in between. MakeJobs fills in values that run on across jobs, so a page or
// separation found in the wrong place shows by its number or name. SaveJobCache numbers the tree
// and writes it, and LoadJobCache rebuilds it from the file. Tests that inspect or damage records
// open the cache themselves and close it again before loading. A cache with a damaged separation
// is deleted, whereas a save that does not fit leaves the earlier cache as it was.
std::vector<SJobCacheJob> MakeJobs(std::vector<int> const& pagesPerJob, int sepsPerPage)
{
    std::vector<SJobCacheJob> jobs;
    // Declared outside the loops so that they do not restart with a job or page. With pages {2, 3}
    // and 4 separations each, the last one is "Sep 20" with a file size of 20,000,000.
    int pageNo = 0, sepNo = 0;
    for (size_t j = 0; j < pagesPerJob.size(); ++j) {
        SJobCacheJob job;
        // Starts at 100 to stay distinct from the record number, which SaveJobCache counts from 1.
        job.job.jobNumber = 100 + static_cast<int>(j);
        std::snprintf(job.job.jobName, sizeof job.job.jobName, "Job %zu", j);
        for (int p = 0; p < pagesPerJob[j]; ++p) {
            SJobCachePage page;
            page.page.pageNumber = ++pageNo;
            page.page.xResolution = 2400.0;
            CopyStringField(page.page.pageSide, "Front", sizeof page.page.pageSide);
            for (int s = 0; s < sepsPerPage; ++s) {
                SRIPSepRecord sep;
                ++sepNo;
                std::snprintf(sep.colorName, sizeof sep.colorName, "Sep %d", sepNo);
                // Halves are exact in a double, so a test can compare the loaded value for
                // equality.
                sep.areaCoverage = sepNo * 0.5;
                sep.fileSize = 1000000LL * sepNo;
                page.seps.push_back(sep);
            }
            job.pages.push_back(page);
        }
        jobs.push_back(job);
    }
    return jobs;
}

class JobCacheTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The counter gives each test run in this process another user space, so none finds a
        // cache left by the one before.
        static int n = 0;
        db.SetUserSpace(5000 + n++);
        // The path depends on the user space, so it is taken after that is set.
        file = PosixOf(db.MakeJobCachePath("QVPGB", 9));
    }
    CDataBase db;
    std::string file;
};

TEST_F(JobCacheTest, JobsPagesAndSeparationsAreNumberedAcrossTheList)
{
    // Job 1 gets pages 1 and 2 with separations 1 to 8, job 2 gets pages 3 to 5 with separations 9
    // to 20.
    auto jobs = MakeJobs({2, 3}, 4);
    ASSERT_TRUE(SaveJobCache(&db, "QVPGB", 9, 1234, jobs));
    // SaveJobCache writes the numbers into the caller's jobs as well as into the file.
    EXPECT_EQ(jobs[1].job.number, 2);
    EXPECT_EQ(jobs[1].pages[0].page.number, 3);
    EXPECT_EQ(jobs[1].pages[2].seps[3].number, 20);

    ASSERT_TRUE(db.OpenJobCache("QVPGB", 9));
    EXPECT_EQ(db.RecordSize(kTypePGID, 0), 4);
    EXPECT_EQ(db.RecordSize(kTypeRIPJob, 2), kRIPJobRecordSize);
    // Size 0 for the ID just past the last shows that no extra record was written. The same check
    // follows for pages and separations.
    EXPECT_EQ(db.RecordSize(kTypeRIPJob, 3), 0);
    EXPECT_EQ(db.RecordSize(kTypeRIPPage, 5), kRIPPageRecordSize);
    EXPECT_EQ(db.RecordSize(kTypeRIPPage, 6), 0);
    EXPECT_EQ(db.RecordSize(kTypeRIPSep, 20), kRIPSepRecordSize);
    EXPECT_EQ(db.RecordSize(kTypeRIPSep, 21), 0);
    // Job 2's first page is page record 3, its first field the record ID.
    uint8_t page[kRIPPageRecordSize];
    int seps = 0;
    ASSERT_TRUE(db.ReadRIPPage(page, 3, &seps));
    EXPECT_EQ(GetLE32At(page, 0), 3);
    EXPECT_EQ(GetLE32At(page, 24), 3); // the page number given above
    EXPECT_EQ(seps, 4);
    db.CloseJobCache(false);

    int pgid = 0;
    std::vector<SJobCacheJob> back;
    ASSERT_TRUE(LoadJobCache(&db, "QVPGB", 9, &pgid, &back));
    EXPECT_EQ(pgid, 1234);
    ASSERT_EQ(back.size(), 2u);
    ASSERT_EQ(back[1].pages.size(), 3u);
    EXPECT_EQ(back[1].job.pageCount, 3);
    EXPECT_STREQ(back[1].job.jobName, "Job 1");
    EXPECT_EQ(back[1].pages[2].page.pageNumber, 5);
    EXPECT_STREQ(back[1].pages[2].page.pageSide, "Front");
    ASSERT_EQ(back[1].pages[2].seps.size(), 4u);
    EXPECT_STREQ(back[1].pages[2].seps[3].colorName, "Sep 20");
    EXPECT_EQ(back[1].pages[2].seps[3].fileSize, 20000000LL);
    EXPECT_EQ(back[0].pages[0].seps[0].areaCoverage, 0.5);
}

TEST_F(JobCacheTest, OldPagesOf116BytesAreRead)
{
    ASSERT_TRUE(db.OpenJobCache("QVPGB", 9));
    ASSERT_TRUE(db.WritePGID(7));
    SRIPJobRecord job;
    job.number = 1;
    // The counts here and at byte 104 of the page must agree with the single page and separation
    // written below.
    job.pageCount = 1;
    uint8_t jrec[kRIPJobRecordSize];
    job.ToRecord(jrec);
    ASSERT_TRUE(db.WriteRIPJob(jrec, 1));
    uint8_t old[kRIPPageV1RecordSize] = {};
    PutLE32At(old, 0, 1);
    PutLE32At(old, 24, 42);   // page number
    PutLE32At(old, 64, 1000); // width
    PutLE32At(old, 104, 1);   // one separation
    // The current layout keeps the orientation at 112 and the expanded flag at 121. Read that way,
    // these two bytes would give an orientation of 257 and lose the flag, so the loader has to
    // treat a 116-byte page separately.
    old[112] = 1;             // selected
    old[113] = 1;             // expanded
    ASSERT_TRUE(db.Write(old, kRIPPageV1RecordSize, kTypeRIPPage, 1));
    SRIPSepRecord sep;
    CopyStringField(sep.colorName, "Black", sizeof sep.colorName);
    uint8_t srec[kRIPSepRecordSize];
    sep.ToRecord(srec);
    ASSERT_TRUE(db.WriteRIPSep(srec, 1));
    ASSERT_TRUE(db.CloseJobCache(false));

    std::vector<SJobCacheJob> back;
    int pgid = 0;
    ASSERT_TRUE(LoadJobCache(&db, "QVPGB", 9, &pgid, &back));
    ASSERT_EQ(back.size(), 1u);
    ASSERT_EQ(back[0].pages.size(), 1u);
    SRIPPageRecord const& p = back[0].pages[0].page;
    EXPECT_EQ(p.pageNumber, 42);
    EXPECT_EQ(p.width, 1000);
    EXPECT_TRUE(p.selected);
    EXPECT_TRUE(p.expanded);
    // The old record has no orientation, so it loads as 0.
    EXPECT_EQ(p.orientationKind, 0);
    ASSERT_EQ(back[0].pages[0].seps.size(), 1u);
    EXPECT_STREQ(back[0].pages[0].seps[0].colorName, "Black");
}

TEST_F(JobCacheTest, AMissingSeparationDropsTheCache)
{
    auto jobs = MakeJobs({1, 1}, 2);
    ASSERT_TRUE(SaveJobCache(&db, "QVPGB", 9, 1, jobs));
    ASSERT_TRUE(db.OpenJobCache("QVPGB", 9));
    uint8_t bad[10] = {};
    // Two jobs of one page and two separations make separations 1 to 4, so the damage falls in the
    // second job.
    ASSERT_TRUE(db.Write(bad, 10, kTypeRIPSep, 4)); // the last separation has the wrong size
    ASSERT_TRUE(db.CloseJobCache(false));
    std::vector<SJobCacheJob> back;
    int pgid = 0;
    EXPECT_FALSE(LoadJobCache(&db, "QVPGB", 9, &pgid, &back));
    // LoadJobCache fills the list as it goes, so a false result can still leave jobs in it.
    EXPECT_EQ(back.size(), 1u); // the first job was whole
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(JobCacheTest, ACacheTooLargeForTheFormatKeepsTheOldOne)
{
    // 8 pages of 4 separations: 41 records per job, PGID once, four types.
    long capacity = ResFileMaxResources(4);
    // A job takes 1 + 8 + 32 = 41 records, and one is set aside for PGID. 66 jobs need 66 * 41 + 1
    // = 2707 records and 67 need 2748. MakeJobs sets no file identities, so no RIPF record adds a
    // fifth type.
    int largest = static_cast<int>((capacity - 1) / 41);
    EXPECT_EQ(largest, 66);
    auto fits = MakeJobs(std::vector<int>(static_cast<size_t>(largest), 8), 4);
    ASSERT_TRUE(SaveJobCache(&db, "QVPGB", 9, 5, fits));
    auto before = FileBytes(file);

    auto tooMany = MakeJobs(std::vector<int>(static_cast<size_t>(largest + 1), 8), 4);
    EXPECT_FALSE(SaveJobCache(&db, "QVPGB", 9, 6, tooMany));
    EXPECT_EQ(FileBytes(file), before);

    std::vector<SJobCacheJob> back;
    int pgid = 0;
    ASSERT_TRUE(LoadJobCache(&db, "QVPGB", 9, &pgid, &back));
    // The PGID is 5 from the save that fitted, not 6 from the refused one.
    EXPECT_EQ(pgid, 5);
    EXPECT_EQ(back.size(), static_cast<size_t>(largest));
}

TEST_F(JobCacheTest, RecordLayouts)
{
    SRIPJobRecord job;
    CopyStringField(job.devName, "Dev", sizeof job.devName);
    job.pageCount = 3;
    uint8_t j[kRIPJobRecordSize];
    job.ToRecord(j);
    // Fields not set above are checked too, which pins the defaults of a new record along with
    // their offsets.
    EXPECT_EQ(GetLE32At(j, 4), 4);
    EXPECT_EQ(GetLE32At(j, 16), -1);
    EXPECT_STREQ(reinterpret_cast<char*>(j + 72), "Dev");
    EXPECT_EQ(GetLE32At(j, 328), -1);
    EXPECT_EQ(GetLE32At(j, 332), 3);
    EXPECT_EQ(GetLE32At(j, 336), 0);

    SRIPSepRecord sep;
    uint8_t s[kRIPSepRecordSize];
    sep.ToRecord(s);
    // The 64-bit size starts at byte 12 and is checked as two 32-bit words. The default of -1 sets
    // every bit, so both halves read -1.
    EXPECT_EQ(GetLE32At(s, 12), -1); // file size, low word first
    EXPECT_EQ(GetLE32At(s, 16), -1);
    EXPECT_EQ(GetLE32At(s, 152), -1);
    EXPECT_EQ(GetLE32At(s, 156), 3);
    double coverage;
    // Copied out because a byte buffer need not be aligned for a double.
    std::memcpy(&coverage, s + 232, 8);
    EXPECT_EQ(coverage, -1.0);

    SRIPPageRecord page;
    page.orientationKind = 2;
    // Given a value so that the round trip shows the word is carried through and not cleared.
    page.reserved = 0x5A5A;
    page.expanded = true;
    uint8_t p[kRIPPageRecordSize];
    page.ToRecord(p);
    EXPECT_EQ(GetLE32At(p, 20), 3);
    EXPECT_EQ(GetLE32At(p, 112), 2);
    EXPECT_EQ(GetLE32At(p, 116), 0x5A5A);
    EXPECT_EQ(p[121], 1);
    SRIPPageRecord back;
    back.FromRecord(p);
    EXPECT_EQ(back.reserved, 0x5A5A);
    EXPECT_TRUE(back.expanded);
}

// Which file each separation came from is kept beside the separations, in
// one record of 40-byte entries in separation order; a cache without that
// record (an older one) still loads, its separations without identities.
TEST_F(JobCacheTest, TheFilesOfTheSeparationsAreKeptBesideThem)
{
    auto jobs = MakeJobs({1, 2}, 2); // separations 1 to 6
    // Each field has its own high bytes and the separation number at the low end, so swapped
    // fields, cut-off words or shifted entries would all show.
    auto identity = [](int n) {
        SFileIdentity id;
        id.size = 0x1000 + n;
        id.modifiedNs = 0x0102030405060700LL + n;
        id.changedNs = 0x1112131415161700LL + n;
        id.inode = 0x2122232425262700ULL + unsigned(n);
        id.device = 0x3132333435363700ULL + unsigned(n);
        return id;
    };
    int n = 0;
    // Counting in tree order, the fourth is the second separation on job 2's first page.
    for (auto& job : jobs)
        for (auto& page : job.pages)
            for (auto& sep : page.seps)
                if (++n != 4) // the fourth was never asked
                    sep.identity = identity(n);
    ASSERT_TRUE(SaveJobCache(&db, "QVPGB", 9, 1, jobs));

    // The stored bytes: every word little-endian at its own offset.
    ASSERT_TRUE(db.OpenJobCache("QVPGB", 9));
    // One record under ID 0 holds all six entries, 240 bytes, including a place for the separation
    // without an identity.
    ASSERT_EQ(db.RecordSize(RecordType("RIPF"), 0), 6 * 40);
    std::vector<uint8_t> files(6 * 40);
    ASSERT_TRUE(db.Read(files.data(), 6 * 40, RecordType("RIPF"), 0));
    ASSERT_TRUE(db.CloseJobCache(false));
    // Puts the value together from the highest byte down, so the check does not depend on the byte
    // order of the machine.
    auto word = [&](int entry, int offset) {
        uint64_t v = 0;
        for (int b = 7; b >= 0; --b)
            v = (v << 8) | files[size_t(entry * 40 + offset + b)];
        return v;
    };
    for (int e = 0; e < 6; ++e) {
        SCOPED_TRACE(e);
        // Entries count from 0, so entry 3 is separation 4. Its filler keeps the later ones in
        // step: separation 5 is still entry 4.
        if (e == 3) {
            EXPECT_EQ(word(e, 0), ~uint64_t(0)); // size -1: unknown
            for (int offset = 8; offset < 40; offset += 8)
                EXPECT_EQ(word(e, offset), 0u);
            continue;
        }
        SFileIdentity const id = identity(e + 1);
        EXPECT_EQ(word(e, 0), uint64_t(id.size));
        EXPECT_EQ(word(e, 8), uint64_t(id.modifiedNs));
        EXPECT_EQ(word(e, 16), uint64_t(id.changedNs));
        EXPECT_EQ(word(e, 24), id.inode);
        EXPECT_EQ(word(e, 32), id.device);
    }

    std::vector<SJobCacheJob> back;
    int pgid = 0;
    ASSERT_TRUE(LoadJobCache(&db, "QVPGB", 9, &pgid, &back));
    // Starts the count again so that n matches the numbers used when the identities were set.
    n = 0;
    for (auto const& job : back)
        for (auto const& page : job.pages)
            for (auto const& sep : page.seps) {
                ++n;
                if (n == 4)
                    EXPECT_FALSE(sep.identity.Known());
                else
                    EXPECT_EQ(sep.identity, identity(n)) << n;
            }
    EXPECT_EQ(n, 6);

    // A record that is no list of entries is passed over.
    ASSERT_TRUE(db.OpenJobCache("QVPGB", 9));
    uint8_t const odd[7] = {1, 2, 3, 4, 5, 6, 7};
    // Seven bytes cannot hold even one 40-byte entry. The identities are lost but the cache still
    // loads, unlike one with a bad separation record.
    ASSERT_TRUE(db.Write(odd, 7, RecordType("RIPF"), 0));
    ASSERT_TRUE(db.CloseJobCache(false));
    back.clear();
    ASSERT_TRUE(LoadJobCache(&db, "QVPGB", 9, &pgid, &back));
    ASSERT_EQ(back.size(), 2u);
    for (auto const& job : back)
        for (auto const& page : job.pages)
            for (auto const& sep : page.seps)
                EXPECT_FALSE(sep.identity.Known());

    // A cache as older programs wrote it (no identity known, none written)
    // loads whole.
    auto older = MakeJobs({1, 2}, 2);
    ASSERT_TRUE(SaveJobCache(&db, "QVPGB", 9, 1, older));
    ASSERT_TRUE(db.OpenJobCache("QVPGB", 9));
    // The earlier cache at this path had a RIPF record. Size 0 shows that a save does not carry
    // old records over.
    EXPECT_EQ(db.RecordSize(RecordType("RIPF"), 0), 0);
    ASSERT_TRUE(db.CloseJobCache(false));
    back.clear();
    ASSERT_TRUE(LoadJobCache(&db, "QVPGB", 9, &pgid, &back));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_STREQ(back[1].pages[1].seps[1].colorName, "Sep 6");
    EXPECT_FALSE(back[1].pages[1].seps[1].identity.Known());
}

} // namespace

// A data root out of room refuses the cache's folder before its file: the
// store says the disk is full, as it does when the file itself is refused.
TEST_F(JobCacheTest, AFolderRefusedForWantOfRoomReadsAsAFullDisk)
{
    // The hook is a plain function pointer, so its state travels through the context argument.
    // Returning 0 lets a call go ahead, and an errno value makes it fail.
    struct SRefusal {
        int error;
        int refused = 0;
        static int Hook(void* context, SFileCall const& call)
        {
            auto* refusal = static_cast<SRefusal*>(context);
            if (call.kind != kFileCallMakeFolder)
                return 0;
            ++refusal->refused;
            return refusal->error;
        }
    };
    // A full disk and a used-up quota must both come out as the same store error.
    for (int error : {ENOSPC, EDQUOT}) {
        SCOPED_TRACE(error);
        static int n = 0;
        // Each pass needs a user space whose folder does not exist yet.
        db.SetUserSpace(5900 + n++);
        file = PosixOf(db.MakeJobCachePath("QVPGB", 9));
        // If the folder were already there, the save would have none to make and the hook nothing
        // to refuse.
        ASSERT_FALSE(std::filesystem::exists(std::filesystem::path(file).parent_path()));
        SRefusal refusal{error};
        PlatformSetFileFaultHook(&SRefusal::Hook, &refusal);
        auto jobs = MakeJobs({1}, 2);
        bool const saved = SaveJobCache(&db, "QVPGB", 9, 5, jobs);
        // Taken off straight after the save, since the hook points at a local that ends with this
        // pass.
        PlatformSetFileFaultHook(nullptr, nullptr);
        EXPECT_FALSE(saved);
        // Shows that the save failed with the hook in play, so the result is not down to some
        // other cause alone.
        EXPECT_GT(refusal.refused, 0);
        EXPECT_EQ(db.LastError(), kResDiskFullErr);
        EXPECT_FALSE(std::filesystem::exists(file));
    }
}
