// What reading a job again under its lock costs, and what it takes: every
// act reads its job as it stands, so the reading must follow the job, never
// the input. The kernel's own account of the files opened in the input
// folder (inotify) shows which were looked into: the job's files, and a
// name the list does not hold, once; never a file another job of the list
// holds. A page that arrived since the list was made is decided with its
// job.
#include "inputs/JobManager.h"

#include "support/DecisionFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qvtest;

namespace {

// The names of the files opened in one folder, as the kernel reports them
// (each opening is queued by the opening call itself: nothing is waited for).
class CFilesOpened {
public:
    explicit CFilesOpened(std::string const& folder)
    {
        m_Fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_Fd >= 0 && inotify_add_watch(m_Fd, folder.c_str(), IN_OPEN) < 0) {
            close(m_Fd);
            m_Fd = -1;
        }
    }
    ~CFilesOpened()
    {
        if (m_Fd >= 0)
            close(m_Fd);
    }
    CFilesOpened(CFilesOpened const&) = delete;
    CFilesOpened& operator=(CFilesOpened const&) = delete;
    bool Valid() const { return m_Fd >= 0; }
    // The files opened since the last call (the folder's own openings left out).
    std::set<std::string> Take()
    {
        std::set<std::string> names;
        alignas(struct inotify_event) char buffer[4096];
        for (ssize_t n; (n = read(m_Fd, buffer, sizeof buffer)) > 0;)
            for (char* at = buffer; at < buffer + n;) {
                auto const* event = reinterpret_cast<struct inotify_event const*>(at);
                if ((event->mask & IN_OPEN) != 0 && event->len > 0 && (event->mask & IN_ISDIR) == 0)
                    names.insert(event->name);
                at += sizeof(struct inotify_event) + event->len;
            }
        return names;
    }

private:
    int m_Fd = -1;
};

// The page files among the names (the lock's notes and names of ours left out).
std::set<std::string> Pages(std::set<std::string> const& names)
{
    std::set<std::string> pages;
    for (std::string const& name : names)
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".qvt") == 0 && name.find("~qv") == std::string::npos)
            pages.insert(name);
    return pages;
}

TEST(JobReadAgain, ADecisionLooksIntoItsJobsFilesAndANameNewToTheListOnce)
{
    CDecisionInput fixture;
    fixture.Build();
    CAnsweringDialogs dialogs;
    ASSERT_TRUE(fixture.Refresh());
    // Since the list was made: a third page of the Brochure, and a page of
    // a job the list does not know, beside the Flyer and the Other job it
    // holds.
    CFolderTree input(fixture.inputRoot);
    CDecisionInput::Page(input, "Brochure 3 Y.qvt", 12, "Brochure", 3, {"Yellow"}, 1);
    CDecisionInput::Page(input, "Poster.qvt", 21, "Poster", 1, {"Black"}, 1);
    auto const before = fixture.Snapshot();
    CFilesOpened opened(fixture.inputRoot);
    ASSERT_TRUE(opened.Valid());

    fixture.SelectJob(12);
    bool changed = false;
    EXPECT_TRUE(fixture.jobs->ApproveJob(&changed)) << ::testing::PrintToString(dialogs.Texts());
    // The Brochure's files and the new name; the Flyer and the Other job
    // are the list's, and nothing of them is read.
    EXPECT_EQ(Pages(opened.Take()),
              (std::set<std::string>{"Brochure 1 C.qvt", "Brochure 1 M.qvt", "Brochure 3 Y.qvt", "Poster.qvt"}));
    // The page that came since is approved with its job.
    auto const after = fixture.Snapshot();
    for (char const* page : {"Brochure 1 C.qvt", "Brochure 1 M.qvt", "Brochure 3 Y.qvt", "Proof/Brochure 2 K.qvt"}) {
        EXPECT_EQ(after.count("Input/" + std::string(page)), 0u) << page;
        ASSERT_EQ(after.count("Input/BKWApproved/" + std::string(page)), 1u) << page;
        EXPECT_EQ(after.at("Input/BKWApproved/" + std::string(page)), before.at("Input/" + std::string(page))) << page;
    }
    EXPECT_EQ(after.at("Input/Poster.qvt"), before.at("Input/Poster.qvt"));
    opened.Take(); // the test's own look at the files

    // The next decision reads the new name no more (it is as it was read),
    // and again nothing of the jobs the list holds but its own.
    fixture.SelectJob(7);
    EXPECT_TRUE(fixture.jobs->RejectJob(&changed)) << ::testing::PrintToString(dialogs.Texts());
    EXPECT_EQ(Pages(opened.Take()), std::set<std::string>{"Flyer.qvt"});
    EXPECT_EQ(fixture.Snapshot().count("Input/BKWRejected/Flyer.qvt"), 1u);
}

// The clock a folder's listing is judged by, moved by the test alone.
int64_t g_ListingNow = 0;
int64_t ListingClock()
{
    return g_ListingNow;
}

// Reading a job again costs that job: beside 50 jobs and beside 5,000, the
// same names are listed and considered, the same records of the list
// compared and the same files asked. A folder that changed since it was
// listed (a page arrived), or whose listing its own time stamp cannot vouch
// for, is listed again.
TEST(JobReadAgain, AJobReadAgainCostsTheSameBesideFiftyJobsAndBesideFiveThousand)
{
    g_ListingNow = int64_t(1) << 62; // long after every change to the folders
    CJobListNames::SetClock(&ListingClock);
    struct SResult {
        SReadAgainWork first, second, stale, arrived;
        int pagesAfterArrival = 0;
    };
    auto run = [](int others) {
        SResult r;
        CDecisionInput fixture;
        fixture.Build();
        CFolderTree input(fixture.inputRoot);
        for (int i = 0; i < others; ++i)
            CDecisionInput::Page(input, "Filler " + std::to_string(i) + ".qvt", 100 + i, "Filler", 1, {"Black"}, 1);
        EXPECT_TRUE(fixture.Refresh());
        EXPECT_EQ(fixture.jobs->GetJobCount(), others + 6);
        CRIPJob* job = fixture.Job(12); // three files, one of them in a page-setup folder
        EXPECT_TRUE(fixture.jobs->ReadJobAgain(job));
        r.first = fixture.jobs->ReadAgainWork();
        EXPECT_TRUE(fixture.jobs->ReadJobAgain(job));
        r.second = fixture.jobs->ReadAgainWork();
        // A page that arrived since: its folder changed, is listed again,
        // and the page joins its job.
        CDecisionInput::Page(input, "Brochure 3 Y.qvt", 12, "Brochure", 3, {"Yellow"}, 1);
        EXPECT_TRUE(fixture.jobs->ReadJobAgain(job));
        r.arrived = fixture.jobs->ReadAgainWork();
        // A listing made in the tick of its folder's last change cannot be
        // vouched for by the folder's time: it is made again, each time.
        g_ListingNow = 0;
        CDecisionInput::Page(input, "Brochure 4 K.qvt", 12, "Brochure", 4, {"Black"}, 1);
        EXPECT_TRUE(fixture.jobs->ReadJobAgain(job));
        EXPECT_TRUE(fixture.jobs->ReadJobAgain(job));
        r.stale = fixture.jobs->ReadAgainWork();
        g_ListingNow = int64_t(1) << 62;
        r.pagesAfterArrival = job->GetPageCount();
        return r;
    };
    SResult const few = run(50);
    SResult const many = run(5000);
    CJobListNames::SetClock(nullptr);

    auto same = [](SReadAgainWork const& a, SReadAgainWork const& b, char const* what) {
        EXPECT_EQ(a.namesListed, b.namesListed) << what;
        EXPECT_EQ(a.namesConsidered, b.namesConsidered) << what;
        EXPECT_EQ(a.recordsCompared, b.recordsCompared) << what;
        EXPECT_EQ(a.filesAsked, b.filesAsked) << what;
    };
    same(few.first, many.first, "the first reading after the refresh");
    same(few.second, many.second, "the next reading");
    // Nothing listed: the folders stand as the refresh listed them. The
    // job's three files and the few its folders hold that no job does.
    EXPECT_EQ(many.first.namesListed, 0);
    EXPECT_LE(many.first.filesAsked, 10);
    EXPECT_LE(many.first.recordsCompared, 20);
    // The stale listing and the arrival cost the folder's names, once.
    EXPECT_EQ(few.stale.namesListed + 5000 - 50, many.stale.namesListed);
    EXPECT_GT(many.stale.namesListed, 5000);
    EXPECT_GT(many.arrived.namesListed, 5000);
    EXPECT_EQ(few.pagesAfterArrival, 4);
    EXPECT_EQ(many.pagesAfterArrival, 4);
}

// A page of another job put at a name of this job's, as a copy that keeps
// its times would put it: the same size, the same modification time to the
// nanosecond. Only the file's inode and change time tell it from the page
// the list read there; a decision on the job must see it is not its page.
TEST(JobReadAgain, AnotherJobsPageOfTheSameSizeAndTimeAtAJobsNameIsNotDecidedAsTheJobs)
{
    struct SCase {
        char const* how;
        bool inPlace; // written into the same inode, else renamed over the name
    } const cases[] = {{"renamed over the page", false}, {"written into the page", true}};
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.how);
        CDecisionInput fixture;
        fixture.Build();
        CAnsweringDialogs dialogs;
        ASSERT_TRUE(fixture.Refresh());
        ASSERT_NE(fixture.IndexOf(5), -1);
        std::string const page = fixture.inputRoot + "/Other.qvt";
        struct stat listed;
        ASSERT_EQ(stat(page.c_str(), &listed), 0);

        // Job 8 "Otter": every header line as long as job 5 "Other"'s.
        STestPageFile impostor;
        impostor.jobNumber = 8;
        impostor.job = "Otter";
        impostor.pageNumber = 1;
        impostor.separations = 1;
        impostor.device = "Proofer";
        impostor.channels = {{"Black", 10, 20, 30, 12.5}};
        impostor.jobUTF8 = "from Other.qvt";
        std::string const made = fixture.scratch->Posix("Otter.qvt");
        WriteTestPageFile(made, impostor);
        std::ifstream in(made, std::ios::binary);
        std::string const bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_EQ(static_cast<off_t>(bytes.size()), listed.st_size);
        std::string const target = c.inPlace ? page : made;
        if (c.inPlace) {
            std::ofstream out(page, std::ios::binary | std::ios::trunc);
            out << bytes;
        }
        struct timespec const times[2] = {listed.st_atim, listed.st_mtim};
        ASSERT_EQ(utimensat(AT_FDCWD, target.c_str(), times, 0), 0);
        if (!c.inPlace)
            ASSERT_EQ(rename(made.c_str(), page.c_str()), 0);
        struct stat now;
        ASSERT_EQ(stat(page.c_str(), &now), 0);
        ASSERT_EQ(now.st_size, listed.st_size);
        ASSERT_EQ(now.st_mtim.tv_sec, listed.st_mtim.tv_sec);
        ASSERT_EQ(now.st_mtim.tv_nsec, listed.st_mtim.tv_nsec);

        // Read again, the job has no page of its own left there.
        CRIPJob copy = *fixture.Job(5);
        EXPECT_FALSE(fixture.jobs->ReadJobAgain(&copy));

        // And the approval of job 5 leaves job 8's page where it is.
        fixture.SelectJob(5);
        bool changed = false;
        EXPECT_FALSE(fixture.jobs->ApproveJob(&changed));
        auto const after = fixture.Snapshot();
        EXPECT_EQ(after.count("Input/BKWApproved/Other.qvt"), 0u);
        ASSERT_EQ(after.count("Input/Other.qvt"), 1u);
        EXPECT_EQ(after.at("Input/Other.qvt"), bytes);
        EXPECT_FALSE(dialogs.Texts().empty());
    }
}

} // namespace
