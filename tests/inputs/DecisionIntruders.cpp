// The decisions meeting what other programs do in the same folders: a page
// still being written (another process's write lock, a date within the
// stable time), a reserved folder linked elsewhere, two jobs of one call
// bound for one name, and a move across file systems that cannot remove its
// source.
#include "inputs/JobManager.h"

#include "foundation/CoreHelper.h"
#include "foundation/Memory.h"
#include "inputs/folders/JobTransfer.h"
#include "inputs/std/STDJobManager.h"

#include "support/DecisionFixture.h"
#include "support/FileFaults.h"
#include "support/LockHolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

using namespace qvtest;

namespace {

using Snapshot = std::map<std::string, std::string>;

// ---- A page still being written ---------------------------------------------------------------

TEST(DecisionIntruders, APageStillBeingWrittenIsNeitherMovedNorCopied)
{
    struct SCase {
        char const* what;
        bool locked; // else written just now, within the stable time
        FixtureVolume_Type volume;
        std::function<bool(CDecisionInput&)> run;
    };
    auto output = [](CDecisionInput& f) {
        bool changed = false;
        return f.jobs->OutputJob(kOutputFlat, "", &changed, nullptr);
    };
    auto approve = [](CDecisionInput& f) {
        bool changed = false;
        return f.jobs->ApproveJob(&changed);
    };
    auto backup = [](CDecisionInput& f) { return f.jobs->BackupJob(nullptr); };
    SCase const cases[] = {
        {"output of a locked page to another file system", true, kOtherVolume, output},
        {"output of a locked page", true, kSameVolume, output},
        {"approve of a locked page", true, kSameVolume, approve},
        {"backup of a locked page", true, kSameVolume, backup},
        {"output of a page written just now", false, kOtherVolume, output},
        {"approve of a page written just now", false, kSameVolume, approve},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.what);
        CDecisionInput f(c.volume);
        if (c.volume == kOtherVolume && !f.CrossesVolumes())
            continue;
        f.Build();
        ASSERT_TRUE(f.Refresh());
        f.SelectJob(12);
        std::unique_ptr<CLockHolder> writer;
        if (c.locked) {
            writer = std::make_unique<CLockHolder>(f.inputRoot + "/Brochure 1 M.qvt");
            ASSERT_TRUE(writer->Holding());
        } else {
            f.connection.SetStableTime(600);
            std::filesystem::last_write_time(f.inputRoot + "/Brochure 1 M.qvt",
                                             std::filesystem::file_time_type::clock::now());
        }
        Snapshot const before = f.Snapshot();
        CAnsweringDialogs dialogs;
        EXPECT_FALSE(c.run(f));
        EXPECT_TRUE(Shown(dialogs, "File is still being written:")) << dialogs.Texts().size();
        // The job is whole at home, byte for byte, and nothing arrived anywhere.
        EXPECT_EQ(WithoutEmptyNotes(f.Snapshot()), WithoutEmptyNotes(before));
    }
}

// A page that grows while it is copied to another file system stays at home.
class CGrowingSource : public CCoreHelperBase {
public:
    explicit CGrowingSource(std::string path) : m_Path(std::move(path)) {}
    void Progress(bool, int, int) override
    {
        if (!m_Grown) {
            m_Grown = true;
            std::ofstream(m_Path, std::ios::binary | std::ios::app) << "more bytes from the writer";
        }
    }

private:
    std::string m_Path;
    bool m_Grown = false;
};

TEST(DecisionIntruders, APageThatChangesDuringItsCopyIsNotOutput)
{
    CDecisionInput f(kOtherVolume);
    if (!f.CrossesVolumes())
        GTEST_SKIP() << "/dev/shm and the test folder are one file system";
    f.Build();
    ASSERT_TRUE(f.Refresh());
    f.SelectJob(7);
    CGrowingSource writer(f.inputRoot + "/Flyer.qvt");
    CFakeTicks ticks(1000, 700); // the copy reports its progress at once
    CAnsweringDialogs dialogs;
    bool changed = false;
    EXPECT_FALSE(f.jobs->OutputJob(kOutputFlat, "", &changed, &writer));
    EXPECT_TRUE(Shown(dialogs, "File is still being written:"));
    Snapshot const after = f.Snapshot();
    ASSERT_TRUE(after.count("Input/Flyer.qvt"));
    EXPECT_NE(after.at("Input/Flyer.qvt").find("more bytes from the writer"), std::string::npos);
    for (auto const& [path, bytes] : after)
        EXPECT_NE(path.rfind("Output/Flyer", 0), 0u) << path << " arrived";
}

// ---- A reserved folder linked elsewhere ------------------------------------------------------------

TEST(DecisionIntruders, ALinkedApprovedFolderIsNeitherListedNorWritten)
{
    CDecisionInput f;
    f.Build();
    // BKWApproved leads out of the input, to a folder with a job of its own.
    std::string const elsewhere = f.scratch->Posix("Elsewhere");
    std::filesystem::remove_all(f.inputRoot + "/BKWApproved");
    CFolderTree away(elsewhere);
    CDecisionInput::Page(away, "Away.qvt", 40, "Away", 1, {"Black"}, 1);
    std::filesystem::create_directory_symlink(elsewhere, f.inputRoot + "/BKWApproved");
    ASSERT_TRUE(f.Refresh());
    for (std::string const& job : f.Listed())
        EXPECT_EQ(job.find("Away"), std::string::npos) << job << " is listed";

    Snapshot const outside = CFolderTree(elsewhere).Snapshot();
    Snapshot const before = f.Snapshot();
    f.SelectJob(12);
    CAnsweringDialogs dialogs;
    bool changed = false;
    EXPECT_FALSE(f.jobs->ApproveJob(&changed));
    EXPECT_FALSE(changed);
    EXPECT_TRUE(Shown(dialogs, "Folder is a symbolic link:")) << dialogs.Texts().size();
    EXPECT_TRUE(Shown(dialogs, "BKWApproved")) << "the message names the folder";
    EXPECT_EQ(CFolderTree(elsewhere).Snapshot(), outside);
    EXPECT_EQ(WithoutEmptyNotes(f.Snapshot()), WithoutEmptyNotes(before));
}

// ---- Two jobs of one call bound for one name ---------------------------------------------------------

TEST(DecisionIntruders, ALaterJobIsNotOutputOverAFileAnEarlierJobOfTheCallWrote)
{
    CDecisionInput f;
    f.Build();
    // Job 8 has a file of Flyer's name in a page-setup folder: flat output
    // would put it where job 7's file has just gone.
    CFolderTree input(f.inputRoot);
    CDecisionInput::Page(input, "Proof/Flyer.qvt", 8, "Second Flyer", 1, {"Black"}, 1);
    ASSERT_TRUE(f.Refresh());
    f.SelectJob(7);
    f.SelectJob(8);
    Snapshot const before = f.Snapshot();
    CAnsweringDialogs dialogs;
    bool changed = false;
    EXPECT_FALSE(f.jobs->OutputJob(kOutputFlat, "", &changed, nullptr));
    EXPECT_TRUE(Shown(dialogs, "Another Page/Separation goes to the same File:"));
    // Whichever job went first keeps the name; the other stays at home.
    Snapshot const after = f.Snapshot();
    ASSERT_TRUE(after.count("Output/Flyer.qvt"));
    std::string const first = after.at("Output/Flyer.qvt") == before.at("Input/Flyer.qvt") ? "Input/Flyer.qvt"
                                                                                          : "Input/Proof/Flyer.qvt";
    std::string const second = first == "Input/Flyer.qvt" ? "Input/Proof/Flyer.qvt" : "Input/Flyer.qvt";
    EXPECT_EQ(after.at("Output/Flyer.qvt"), before.at(first));
    EXPECT_EQ(after.count(first), 0u);
    ASSERT_TRUE(after.count(second));
    EXPECT_EQ(after.at(second), before.at(second));
}

// ---- A move across file systems that cannot remove its source -------------------------------------------

TEST(DecisionIntruders, AMoveAcrossFileSystemsLeavesItsFileUnderOneName)
{
    CScratchFolder here;
    CScratchFolder there("/dev/shm");
    if (SameFileSystem(here.Posix(), there.Posix()))
        GTEST_SKIP() << "/dev/shm and the test folder are one file system";
    std::string const from = here.Posix("Page.qvt"), to = there.Posix("Page.qvt");
    auto fresh = [&] {
        std::filesystem::remove(to);
        std::ofstream(from, std::ios::binary | std::ios::trunc) << "the page's bytes";
    };
    // A one-file move as the notes, page setups and outputs make it: a
    // transfer of its own, put back when it cannot finish.
    auto move = [&] {
        CJobTransfer transfer(false);
        transfer.SetHome(here.HFS());
        transfer.SetRoot(there.HFS());
        transfer.Add(-1, -1, here.HFS("Page.qvt"), there.HFS("Page.qvt"), false);
        CJobTransfer::Step_Type step = CJobTransfer::kStepNone;
        bool stranded = false;
        if (transfer.Begin() && transfer.Transfer(0, nullptr, &step, &stranded)) {
            transfer.Commit();
            return true;
        }
        std::string left;
        EXPECT_FALSE(stranded);
        EXPECT_TRUE(transfer.Undo(&left)) << left;
        return false;
    };
    auto names = [&] {
        int n = 0;
        for (std::string const& folder : {here.Posix(), there.Posix()})
            for (auto const& entry : std::filesystem::directory_iterator(folder)) {
                (void)entry;
                ++n;
            }
        return n;
    };
    fresh();
    int const steps = CountFileCalls([&] { EXPECT_TRUE(move()); }, std::vector<std::string>{here.Posix(), there.Posix()});
    ASSERT_GT(steps, 1);
    for (int k = 1; k <= steps; ++k) {
        fresh();
        bool moved = false;
        std::string log;
        {
            CFileFaults faults;
            faults.AlsoUnder(here.Posix());
            faults.AlsoUnder(there.Posix());
            faults.FailAt(k);
            moved = move();
            log = faults.Describe(k);
        }
        SCOPED_TRACE(log);
        EXPECT_EQ(names(), 1) << "the page under one name, nothing of ours beside it";
        EXPECT_EQ(moved, std::filesystem::exists(to));
        std::ifstream in(moved ? to : from, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        EXPECT_EQ(bytes.str(), "the page's bytes");
    }
}

} // namespace
