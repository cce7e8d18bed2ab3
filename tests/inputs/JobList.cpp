// The job list in the input's job cache: numbering of jobs, pages and
// separations as stored, a whole round trip, caches with the older 116-byte
// pages, damaged caches, and lists the store's format cannot hold, which the
// job manager keeps in memory and never leaves behind as a stale cache.
#include "inputs/JobManager.h"

#include "database/DataBase.h"
#include "database/JobRecords.h"
#include "foundation/Strings.h"
#include "platform/RecordingDialogs.h"
#include "platform/ResourceFile.h"

#include "support/DatabaseFakes.h"
#include "support/JobFixtures.h"
#include "support/TestKind.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using qvtest::MakeJob;
using qvtest::MakePage;

namespace {

// Names the input in both places that need it: the manager's connection and the cache the tests
// open by hand, so both reach the same file.
constexpr int kInputID = 9;

class JobListCacheTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Static, so it counts on across the tests of one process and gives each test's store a
        // user space of its own.
        static int user = 6000;
        db.SetUserSpace(user++);
        input.SetID(kInputID);
        input.SetImagePath("Disk:Jobs:");
        Attach(jobs);
        cacheFile = PosixOf(db.MakeJobCachePath(kTestConnectionName, kInputID));
    }

    // Every manager attached here shares one store and one input, so a list saved by one can be
    // loaded by another. The closing 0 is none of the three sort keys.
    void Attach(CJobManager& manager) { manager.SetContext(&db, &input, nullptr, nullptr, nullptr, 0); }

    // Three jobs of 2, 1 and 3 pages with 1, 2, 3, 1, 2, 3 separations:
    // page k's separations are named "P<k>-<s>", every page and separation
    // has marks of its own.
    void ThreeJobs()
    {
        // Six pages and 12 separations in all; the record numbers and end checks in the tests rest
        // on these totals.
        int const pages[] = {2, 1, 3};
        int k = 0;
        for (int j = 0; j < 3; ++j) {
            CRIPJob job = MakeJob(20 + j, ("Job " + std::to_string(j)).c_str(), kScanPathInput);
            job.SetDevName(("Device " + std::to_string(j)).c_str());
            // k is not reset between jobs: the third job starts at k = 3, so page numbers,
            // thumbnails and separation names stay unique across the list.
            for (int p = 0; p < pages[j]; ++p, ++k) {
                CRIPPage page = MakePage(100 + k, 0);
                page.SetThumbnailID(500 + k);
                // Gives k % 3 + 1 separations: k = 4 makes two, P4-0 and P4-1.
                for (int s = 0; s <= k % 3; ++s) {
                    std::string name = "P" + std::to_string(k) + "-" + std::to_string(s);
                    CRIPSep sep = qvtest::MakeSep(name.c_str(), (name + ".qvt").c_str());
                    sep.SetAreaCoverage(k * 10 + s);
                    // Set on every separation so that the round trip can show that neither this
                    // mark nor the viewing mark comes back from the cache.
                    sep.SetColorChanged(true);
                    sep.View() = true;
                    page.InsertSep(s, sep);
                }
                job.InsertPage(p, page);
            }
            ASSERT_TRUE(jobs.InsertJob(j, job));
        }
        // Goes into the cache as the PGID and returns from it as the highest page cache ID.
        jobs.SetHighestPageCacheID(4321);
    }

    // Declared before the managers, which hold pointers to it, so it is destroyed after them.
    CDataBase db;
    CTestConnection input;
    CTestJobManager jobs;
    std::string cacheFile;
};

TEST_F(JobListCacheTest, JobsPagesAndSeparationsAreNumberedAsStored)
{
    ThreeJobs();
    ASSERT_TRUE(jobs.SaveJobList());

    // The list itself carries the numbers now.
    EXPECT_EQ(jobs.GetJob(2)->RecordNumber(), 3);
    // Pages and separations are numbered through the whole list, not within their job: the last
    // page is 2 + 1 + 3 = 6, the last separation 1 + 2 + 3 + 1 + 2 + 3 = 12.
    EXPECT_EQ(jobs.GetJob(2)->GetPage(2)->RecordNumber(), 6);
    EXPECT_EQ(jobs.GetJob(2)->GetPage(2)->GetSep(2)->RecordNumber(), 12);

    ASSERT_TRUE(db.OpenJobCache(kTestConnectionName, kInputID));
    int pgid = 0;
    ASSERT_TRUE(db.ReadPGID(&pgid));
    EXPECT_EQ(pgid, 4321);
    int const pagesOfJob[] = {2, 1, 3};
    for (int j = 1; j <= 3; ++j) {
        uint8_t rec[kRIPJobRecordSize];
        int pages = 0;
        ASSERT_TRUE(db.ReadRIPJob(rec, j, &pages)) << j;
        // The record's first four bytes hold its own number, counted from 1.
        EXPECT_EQ(GetLE32At(rec, 0), j);
        EXPECT_EQ(pages, pagesOfJob[j - 1]);
        SRIPJobRecord job;
        job.FromRecord(rec);
        // ThreeJobs numbers from 20 with j from 0; here j starts at 1, hence 19 + j.
        EXPECT_EQ(job.jobNumber, 19 + j);
    }
    // A size of 0 means there is no such record, so exactly three jobs were written.
    EXPECT_EQ(db.RecordSize(kTypeRIPJob, 4), 0);
    // Page k (from 1) has k % 3 separations (3 for k = 3 and 6); its first
    // separation is numbered after all separations of the pages before it.
    int sepID = 1;
    // sepID runs on through all pages. Pages 1 to 3 use up 1 to 6, so page 4 starts at 7.
    for (int k = 1; k <= 6; ++k) {
        uint8_t rec[kRIPPageRecordSize];
        int seps = 0;
        ASSERT_TRUE(db.ReadRIPPage(rec, k, &seps)) << k;
        EXPECT_EQ(GetLE32At(rec, 0), k);
        SRIPPageRecord page;
        page.FromRecord(rec);
        EXPECT_EQ(page.pageNumber, 99 + k);
        EXPECT_EQ(seps, (k - 1) % 3 + 1);
        for (int s = 0; s < seps; ++s, ++sepID) {
            uint8_t srec[kRIPSepRecordSize];
            ASSERT_TRUE(db.ReadRIPSep(srec, sepID)) << sepID;
            EXPECT_EQ(GetLE32At(srec, 0), sepID);
            SRIPSepRecord sep;
            sep.FromRecord(srec);
            EXPECT_EQ(std::string(sep.colorName), "P" + std::to_string(k - 1) + "-" + std::to_string(s));
        }
    }
    EXPECT_EQ(sepID, 13);
    EXPECT_EQ(db.RecordSize(kTypeRIPPage, 7), 0);
    EXPECT_EQ(db.RecordSize(kTypeRIPSep, 13), 0);
    db.CloseJobCache(false);
}

TEST_F(JobListCacheTest, ALoadedListIsTheSavedOneWithoutTheSessionsViewingMarks)
{
    ThreeJobs();
    // One mark on each level, job, page and separation. These must survive the cache, unlike the
    // two that ThreeJobs sets.
    jobs.GetJob(1)->Select();
    jobs.GetJob(2)->GetPage(1)->Expand();
    jobs.GetJob(2)->GetPage(1)->GetSep(1)->Select();
    ASSERT_TRUE(jobs.SaveJobList());

    // A fresh manager, so what is compared can only have come from the cache.
    CTestJobManager loaded;
    Attach(loaded);
    ASSERT_TRUE(loaded.LoadJobList());
    EXPECT_EQ(loaded.HighestPageCacheID(), 4321);
    // Must stop the test on a mismatch: GetJob answers an index outside the list with the template
    // job, and the loop would go on to compare that.
    ASSERT_EQ(loaded.GetJobCount(), 3);
    for (int j = 0; j < 3; ++j) {
        CRIPJob const* a = jobs.GetJob(j);
        CRIPJob const* b = loaded.GetJob(j);
        EXPECT_STREQ(b->JobName(), a->JobName());
        EXPECT_STREQ(b->DevName(), a->DevName());
        EXPECT_EQ(b->Selected(), a->Selected());
        ASSERT_EQ(b->GetPageCount(), a->GetPageCount());
        for (int p = 0; p < a->GetPageCount(); ++p) {
            CRIPPage const* pa = a->GetPage(p);
            CRIPPage const* pb = b->GetPage(p);
            EXPECT_EQ(pb->PageNumber(), pa->PageNumber());
            EXPECT_EQ(pb->ThumbnailID(), pa->ThumbnailID());
            EXPECT_EQ(pb->Expanded(), pa->Expanded());
            ASSERT_EQ(pb->GetSepCount(), pa->GetSepCount());
            for (int s = 0; s < pa->GetSepCount(); ++s) {
                EXPECT_STREQ(pb->GetSep(s)->ColorName(), pa->GetSep(s)->ColorName());
                EXPECT_EQ(pb->GetSep(s)->AreaCoverage(), pa->GetSep(s)->AreaCoverage());
                EXPECT_EQ(pb->GetSep(s)->Selected(), pa->GetSep(s)->Selected());
                EXPECT_FALSE(pb->GetSep(s)->ColorChanged());
                EXPECT_FALSE(pb->GetSep(s)->Viewing());
            }
        }
    }
    // The comparison above would also pass if both lists had lost their marks, so two are checked
    // outright.
    EXPECT_TRUE(loaded.GetJob(1)->Selected());
    EXPECT_TRUE(loaded.GetJob(2)->GetPage(1)->GetSep(1)->Selected());
}

TEST_F(JobListCacheTest, ACacheWithOlderPageRecordsLoads)
{
    // The cache is put together record by record, because the page records must have the older
    // size.
    ASSERT_TRUE(db.OpenJobCache(kTestConnectionName, kInputID));
    ASSERT_TRUE(db.WritePGID(77));
    SRIPJobRecord job;
    job.number = 1;
    job.jobNumber = 31;
    job.pageCount = 2;
    uint8_t jrec[kRIPJobRecordSize];
    job.ToRecord(jrec);
    ASSERT_TRUE(db.WriteRIPJob(jrec, 1));
    for (int k = 1; k <= 2; ++k) {
        uint8_t old[kRIPPageV1RecordSize] = {};
        PutLE32At(old, 0, k);
        PutLE32At(old, 24, 40 + k); // page number
        PutLE32At(old, 64, 1000);   // width
        // Page 1 owns one separation and page 2 two. The loader shares the records out in order,
        // so separation 1 goes to the first page and 2 and 3 to the second.
        PutLE32At(old, 104, k);     // separations
        old[113] = k == 2 ? 1 : 0;  // expanded
        ASSERT_TRUE(db.Write(old, kRIPPageV1RecordSize, kTypeRIPPage, k));
    }
    for (int s = 1; s <= 3; ++s) {
        SRIPSepRecord sep;
        sep.number = s;
        std::string name = "Ink " + std::to_string(s);
        CopyStringField(sep.colorName, name.c_str(), sizeof sep.colorName);
        uint8_t srec[kRIPSepRecordSize];
        sep.ToRecord(srec);
        ASSERT_TRUE(db.WriteRIPSep(srec, s));
    }
    // Closed before the manager opens the same cache for itself.
    ASSERT_TRUE(db.CloseJobCache(false));

    ASSERT_TRUE(jobs.LoadJobList());
    EXPECT_EQ(jobs.HighestPageCacheID(), 77);
    ASSERT_EQ(jobs.GetJobCount(), 1);
    CRIPJob const* loaded = jobs.GetJob(0);
    EXPECT_EQ(loaded->JobNumber(), 31);
    ASSERT_EQ(loaded->GetPageCount(), 2);
    EXPECT_EQ(loaded->GetPage(0)->PageNumber(), 41);
    EXPECT_EQ(loaded->GetPage(1)->PageNumber(), 42);
    EXPECT_EQ(loaded->GetPage(1)->Width(), 1000);
    EXPECT_FALSE(loaded->GetPage(0)->Expanded());
    EXPECT_TRUE(loaded->GetPage(1)->Expanded());
    ASSERT_EQ(loaded->GetPage(0)->GetSepCount(), 1);
    ASSERT_EQ(loaded->GetPage(1)->GetSepCount(), 2);
    EXPECT_STREQ(loaded->GetPage(0)->GetSep(0)->ColorName(), "Ink 1");
    // Separation 3 is the second one of page 2; a loader that misread the older record's count
    // would find another ink here.
    EXPECT_STREQ(loaded->GetPage(1)->GetSep(1)->ColorName(), "Ink 3");
}

TEST_F(JobListCacheTest, ADamagedCacheIsRemovedAndWhatReadStays)
{
    ThreeJobs();
    ASSERT_TRUE(jobs.SaveJobList());
    ASSERT_TRUE(db.OpenJobCache(kTestConnectionName, kInputID));
    uint8_t bad[10] = {};
    // Ten bytes are no separation record. The first two jobs use separations 1 to 6, so number 8,
    // on the third job's second page, spoils only that job.
    ASSERT_TRUE(db.Write(bad, 10, kTypeRIPSep, 8)); // a separation of the third job
    ASSERT_TRUE(db.CloseJobCache(false));

    CRecordingDialogs dialogs;
    CTestJobManager loaded;
    Attach(loaded);
    EXPECT_FALSE(loaded.LoadJobList());
    // The two jobs read before the damage stay; the third is dropped whole, not kept with part of
    // its pages.
    EXPECT_EQ(loaded.GetJobCount(), 2);
    EXPECT_FALSE(std::filesystem::exists(cacheFile));
    EXPECT_TRUE(dialogs.Texts().empty());

    CTestJobManager again;
    Attach(again);
    again.LoadJobList(); // nothing to load: the list stays empty
    EXPECT_EQ(again.GetJobCount(), 0);
}

TEST_F(JobListCacheTest, AListTooLargeForTheStoreStaysInMemoryAndLeavesNoCache)
{
    // An old cache that a refused save must not leave behind.
    ThreeJobs();
    ASSERT_TRUE(jobs.SaveJobList());
    ASSERT_TRUE(std::filesystem::exists(cacheFile));

    // One job more than a cache file holds: PGID, then jobs of one page of
    // two separations (4 records each).
    long const capacity = ResFileMaxResources(4);
    // (capacity - 1) / 4 jobs fit beside the PGID, and one more does not. With a capacity of 101,
    // 25 jobs would fill the file and jobCount would be 26.
    int const jobCount = static_cast<int>((capacity - 1) / 4) + 1;
    CTestJobManager large;
    Attach(large);
    for (int j = 0; j < jobCount; ++j)
        ASSERT_TRUE(large.InsertJob(j, MakeJob(j + 1, "Job", kScanPathInput, {MakePage(1, 2)})));
    // A mark on the last job shows afterwards that the refused save left the list in memory as it
    // was.
    large.GetJob(jobCount - 1)->Select();

    // Too long for a cache is no failure: the list lives without one (the
    // old cache goes, so it cannot be taken for the list), as a folder input's.
    CRecordingDialogs dialogs;
    EXPECT_TRUE(large.SaveJobList());
    EXPECT_FALSE(std::filesystem::exists(cacheFile));
    EXPECT_TRUE(dialogs.Texts().empty());
    ASSERT_EQ(large.GetJobCount(), jobCount);
    EXPECT_EQ(large.GetJob(jobCount - 1)->JobNumber(), jobCount);
    EXPECT_TRUE(large.GetJob(jobCount - 1)->Selected());

    CTestJobManager next;
    Attach(next);
    next.LoadJobList(); // nothing to load: the list stays empty
    EXPECT_EQ(next.GetJobCount(), 0);
    EXPECT_TRUE(dialogs.Texts().empty());

    // One job less fits.
    ASSERT_TRUE(large.RemoveJob(0));
    // The same manager writes a cache again once the list fits: a refusal holds for that save
    // only.
    EXPECT_TRUE(large.SaveJobList());
    CTestJobManager fits;
    Attach(fits);
    EXPECT_TRUE(fits.LoadJobList());
    EXPECT_EQ(fits.GetJobCount(), jobCount - 1);
}

TEST_F(JobListCacheTest, WithoutAStoreNothingIsSavedOrLoaded)
{
    CTestJobManager unstored;
    // With no database a save still reports success, while a load reports false and leaves the
    // list alone.
    unstored.SetContext(nullptr, &input, nullptr, nullptr, nullptr, 0);
    ASSERT_TRUE(unstored.InsertJob(0, MakeJob(1, "Job", kScanPathInput, {MakePage(1, 1)})));
    EXPECT_TRUE(unstored.SaveJobList());
    EXPECT_FALSE(std::filesystem::exists(cacheFile));
    EXPECT_FALSE(unstored.LoadJobList());
    EXPECT_EQ(unstored.GetJobCount(), 1);
}

} // namespace
