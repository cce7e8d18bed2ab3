// The RIP kind's output and its hold list through the folder layer: a job
// folder or page-setup sub-folder swapped for a link fails the output,
// names the folder and touches nothing outside; a hold list that is a link
// is replaced, never written through; an output whose pages cross to
// another file system, cut short at every file call, leaves each page under
// one name once the next recovery has run, no empty page buffer (its names
// are reserved only once a record names them, and never put back), and the
// job's notes with the job.
#include "inputs/rip/PGBSetupManager.h"
#include "inputs/rip/RIPJobManager.h"

#include "foundation/Memory.h"
#include "inputs/folders/TransferRecords.h"
#include "inputs/rip/RIPConnection.h"
#include "platform/FileCalls.h"
#include "platform/RecordingDialogs.h"
#include "support/FakeRIP.h"
#include "support/FilesTestSupport.h"
#include "support/FolderTree.h"
#include "support/JobFixtures.h"
#include "support/PGBBytes.h"
#include "support/RIPFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using qvtest::CFakeRIP;
using qvtest::CRIPFolder;
using qvtest::CScratchFolder;
using qvtest::MakeJob;
using qvtest::MakePage;
using qvtest::MakeSep;

namespace {

// A page buffer whose bytes tell it apart, page of job "Job <job>" as the
// lists made here hold it: the output reads the job again under its lock,
// and the files must say what the list says.
std::string PageBytes(uint32_t seed, int job, int page)
{
    qvtest::SPGBPageLayout layout;
    layout.seed = seed;
    layout.blankLine = 64;
    qvtest::SPGBKeys keys = qvtest::PGBLayoutKeys(layout);
    std::string const name = "(Job " + std::to_string(job) + ")";
    keys.Set("/CtCopies", "1").Set("/JobNumber", std::to_string(job)).Set("/PageNumber", std::to_string(page));
    keys.Set("/JobName", name).Set("/JobNameUTF8", name).Set("/NumSeparations", "1");
    keys.Set("/XResolution", "2400").Set("/YResolution", "2400");
    return qvtest::BuildPGBPage(layout, keys).bytes;
}

bool Inside(std::string const& path, std::string const& folder)
{
    return !folder.empty() && path.compare(0, folder.size(), folder) == 0 &&
           (path.size() == folder.size() || path[folder.size()] == '/');
}

// One folder of the page-buffer folder stands for another file system: a
// rename or link between it and the rest fails with EXDEV, as the kernel's
// would, so what moves across is copied. Counts the calls on the folders
// given (a descriptor's by the file it names) and, armed, stops the disk at
// call k: that call and every later one fail.
class COtherFileSystem {
public:
    COtherFileSystem(std::string away, std::vector<std::string> under, int crashAt)
        : m_Away(std::move(away)), m_Under(std::move(under)), m_CrashAt(crashAt)
    {
        PlatformSetFileFaultHook(&COtherFileSystem::Hook, this);
    }
    ~COtherFileSystem() { PlatformSetFileFaultHook(nullptr, nullptr); }
    COtherFileSystem(COtherFileSystem const&) = delete;
    COtherFileSystem& operator=(COtherFileSystem const&) = delete;

    int Count() const { return m_Count; }
    std::string Describe() const { return "step " + std::to_string(m_CrashAt) + " (" + m_Crashed + ")"; }

private:
    static std::string PathOf(SFileCall const& call)
    {
        if (call.path != nullptr)
            return call.path;
        if (call.fd < 0)
            return "";
        char buffer[4096];
        ssize_t const n =
            readlink(("/proc/self/fd/" + std::to_string(call.fd)).c_str(), buffer, sizeof(buffer) - 1);
        return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "";
    }

    static int Hook(void* context, SFileCall const& call)
    {
        auto* self = static_cast<COtherFileSystem*>(context);
        if (self->m_Stopped)
            return EIO;
        std::string const path = PathOf(call);
        bool counted = false;
        for (std::string const& folder : self->m_Under)
            counted = counted || Inside(path, folder) || (call.from != nullptr && Inside(call.from, folder));
        if (counted && ++self->m_Count == self->m_CrashAt) {
            self->m_Stopped = true;
            self->m_Crashed = path;
            return EIO;
        }
        if ((call.kind == kFileCallRename || call.kind == kFileCallLink) && call.from != nullptr &&
            Inside(call.from, self->m_Away) != Inside(path, self->m_Away))
            return EXDEV;
        return 0;
    }

    std::string m_Away;
    std::vector<std::string> m_Under;
    int m_CrashAt;
    int m_Count = 0;
    bool m_Stopped = false;
    std::string m_Crashed;
};

// Yes to every question but the lock's "re-try": a lock a stopped disk
// cannot make is given up, not waited for without end.
class CNoRetryDialogs : public CRecordingDialogs {
public:
    bool Show(AlertKind_Type kind, char const* text) override
    {
        if (kind == AlertKind_Type::kOKCancel || kind == AlertKind_Type::kYesNo)
            QueueAnswer(std::string(text).find("re-try") == std::string::npos);
        return CRecordingDialogs::Show(kind, text);
    }
};

class RIPOutputThroughFolders : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(fake.Port(), 0);
        Build();
        input.SetID(0x2A);
        input.SetImagePath(rip.HFS().c_str());
        input.SetMachineName("127.0.0.1");
        input.SetRIPPort(fake.Port());
    }

    void Build()
    {
        fs::remove_all(rip.Posix());
        rip.Control().ScanFolders().File("BKWHold.lck", "");
        rip.File("00000007.PGB", PageBytes(7, 7, 1));
        for (auto const& [path, bytes] : pages)
            rip.File(path, bytes);
        rip.File("BKWHold/0000002A.txt", "checked by Ann\r");
    }

    // A fresh manager listing the held job as its files say it is: its two
    // pages, one in a page-setup folder.
    std::unique_ptr<CRIPJobManager> Manager()
    {
        auto jobs = std::make_unique<CRIPJobManager>(nullptr);
        jobs->SetContext(nullptr, &input, nullptr, nullptr, nullptr, 0);
        CRIPJob job = MakeJob(0x2A, "Job 42", kScanPathHold);
        int p = 0;
        for (char const* file : {"Proof:0000002A.PGB", "0000002B.PGB"}) {
            CRIPPage page = MakePage(++p, 0, 64, 64);
            page.InsertSep(0, MakeSep("Black", file));
            job.InsertPage(job.GetPageCount(), page);
        }
        job.Select();
        EXPECT_TRUE(jobs->InsertJob(0, job));
        return jobs;
    }

    static bool Output(CRIPJobManager& jobs)
    {
        bool changed = false;
        return jobs.OutputJob(0, "", &changed, nullptr);
    }

    std::map<std::string, std::string> const pages = {
        {"BKWHold/Proof/0000002A.PGB", PageBytes(42, 42, 1)},
        {"BKWHold/0000002B.PGB", PageBytes(43, 42, 2)},
    };
    CFakeRIP fake;
    CScratchFolder scratch;
    CRIPFolder rip{scratch.Posix("PageBuffers")};
    CRIPConnection input;
    CNoRetryDialogs dialogs;
};

bool Mentions(std::vector<std::string> const& texts, std::string const& fragment)
{
    for (std::string const& text : texts)
        if (text.find(fragment) != std::string::npos)
            return true;
    return false;
}

TEST_F(RIPOutputThroughFolders, AFolderSwappedForALinkFailsTheOutputNamesItAndTouchesNothingOutside)
{
    struct SCase {
        char const* place;
        char const* swapped; // below the page-buffer folder
    } const cases[] = {
        {"job folder", "BKWHold"},
        {"page-setup sub-folder", "BKWHold/Proof"},
    };
    for (SCase const& c : cases) {
        Build();
        dialogs.Clear();
        CFolderTree outside(scratch.Posix("Outside"));
        outside.File("0000002A.PGB", "the operator's own page").File("0000002B.PGB", "another of theirs");
        outside.File("0000002A.txt", "the operator's notes");
        std::string const swapped = rip.Posix(c.swapped);
        fs::rename(swapped, scratch.Posix("Away"));
        fs::create_symlink(outside.Posix(), swapped);
        auto const before = outside.Snapshot();
        auto jobs = Manager();

        EXPECT_FALSE(Output(*jobs)) << c.place;
        EXPECT_EQ(outside.Snapshot(), before) << c.place;
        // Nothing arrived in the page-buffer folder, no reservation stays,
        // and the RIP was asked nothing.
        for (auto const& entry : fs::directory_iterator(rip.Posix()))
            if (entry.is_regular_file())
                EXPECT_TRUE(entry.path().filename() != "0000000A.PGB" && entry.path().filename() != "0000000B.PGB" &&
                            entry.path().filename() != "00000009.PGB")
                    << c.place << ": " << entry.path();
        EXPECT_EQ(jobs->GetJob(0)->Location(), kScanPathHold) << c.place;
        EXPECT_TRUE(Mentions(dialogs.Texts(), "Folder is a symbolic link:")) << c.place;
        EXPECT_TRUE(Mentions(dialogs.Texts(), c.place == std::string("job folder") ? "BKWHold" : "Proof"))
            << c.place << ::testing::PrintToString(dialogs.Texts());
        fs::remove(swapped);
        fs::remove_all(scratch.Posix("Away"));
        fs::remove_all(outside.Posix());
    }
}

TEST_F(RIPOutputThroughFolders, PagesCrossingToAnotherFileSystemAreUnderOneNameAfterACutAndTheRecovery)
{
    std::vector<std::string> const under{rip.Posix(), transfer_records::RecordsFolder()};
    int steps = 0;
    {
        auto jobs = Manager();
        COtherFileSystem volume(rip.Posix("BKWHold"), under, 0);
        EXPECT_TRUE(Output(*jobs)) << ::testing::PrintToString(dialogs.Texts());
        steps = volume.Count();
        EXPECT_EQ(qvtest::ReadWholeFile(rip.Posix("00000009.PGB")), pages.at("BKWHold/Proof/0000002A.PGB"));
        EXPECT_EQ(qvtest::ReadWholeFile(rip.Posix("0000000A.PGB")), pages.at("BKWHold/0000002B.PGB"));
    }
    ASSERT_GT(steps, 6);
    // The waits for a lock that a stopped disk cannot make run on this clock.
    CFakeTicks clock(1000, 50);
    for (int k = 1; k <= steps; ++k) {
        Build();
        dialogs.Clear();
        auto jobs = Manager();
        std::string description;
        {
            COtherFileSystem volume(rip.Posix("BKWHold"), under, k);
            Output(*jobs);
            description = volume.Describe();
        }
        std::vector<std::string> done;
        jobs->RecoverCutShortTransfers(&done);
        // Every page once: at its place in the hold folder or under a page-buffer name.
        for (auto const& [path, bytes] : pages) {
            std::vector<std::string> found;
            for (auto const& entry : fs::recursive_directory_iterator(rip.Posix()))
                if (entry.is_regular_file() && entry.file_size() == bytes.size() &&
                    qvtest::ReadWholeFile(entry.path().string()) == bytes)
                    found.push_back(fs::relative(entry.path(), rip.Posix()).string());
            ASSERT_EQ(found.size(), 1u) << description << ": " << path << ::testing::PrintToString(found);
            unsigned number = 0;
            EXPECT_TRUE(found.front() == path || PageBufferNameNumber(found.front().c_str(), &number))
                << description << ": " << found.front();
        }
    }
}

TEST_F(RIPOutputThroughFolders, CutAtEveryCallAndRecoveredNoEmptyPageBufferStaysAndTheNotesGoWithTheJob)
{
    std::vector<std::string> const under{rip.Posix(), transfer_records::RecordsFolder()};
    // Within one file system, and with the hold folder on another.
    for (std::string const& away : {std::string(), rip.Posix("BKWHold")}) {
        SCOPED_TRACE(away.empty() ? "one file system" : "the hold folder on another");
        int steps = 0;
        {
            Build();
            auto jobs = Manager();
            COtherFileSystem volume(away, under, 0);
            EXPECT_TRUE(Output(*jobs)) << ::testing::PrintToString(dialogs.Texts());
            steps = volume.Count();
        }
        ASSERT_GT(steps, 6);
        CFakeTicks clock(1000, 50);
        for (int k = 1; k <= steps; ++k) {
            Build();
            dialogs.Clear();
            auto jobs = Manager();
            std::string description;
            {
                COtherFileSystem volume(away, under, k);
                Output(*jobs);
                description = volume.Describe();
            }
            std::vector<std::string> done;
            jobs->RecoverCutShortTransfers(&done);
            // The page-buffer folder holds whole page buffers only: no
            // reservation is left, nor put back under its name.
            int arrived = 0;
            for (auto const& entry : fs::directory_iterator(rip.Posix())) {
                std::string const name = entry.path().filename().string();
                unsigned number = 0;
                if (!entry.is_regular_file() || !PageBufferNameNumber(name.c_str(), &number))
                    continue;
                EXPECT_GT(entry.file_size(), 0u) << description << ": " << name << ::testing::PrintToString(done);
                arrived += name != "00000007.PGB" && entry.file_size() > 0 ? 1 : 0;
            }
            // The job whole in one place, its notes with it while it is held.
            int held = 0;
            for (auto const& [path, bytes] : pages)
                held += qvtest::ReadWholeFile(rip.Posix(path)) == bytes ? 1 : 0;
            EXPECT_TRUE((held == 2 && arrived == 0) || (held == 0 && arrived == 2))
                << description << ": " << held << " held, " << arrived << " arrived";
            EXPECT_EQ(fs::exists(rip.Posix("BKWHold/0000002A.txt")), held == 2) << description;
            if (held == 2) {
                EXPECT_EQ(qvtest::ReadWholeFile(rip.Posix("BKWHold/0000002A.txt")), "checked by Ann\r") << description;
            }
            if (testing::Test::HasFailure())
                return;
        }
    }
}

TEST_F(RIPOutputThroughFolders, AHoldListThatIsALinkIsReplacedNeverWrittenThrough)
{
    CFolderTree outside(scratch.Posix("Outside"));
    outside.File("List.txt", "<<\n  (Theirs) true\n>>\n").File("Temporary.txt", "kept");
    fs::create_symlink(outside.Posix("List.txt"), rip.Posix("BKWHoldList.txt"));
    fs::create_symlink(outside.Posix("Temporary.txt"), rip.Posix("BKWHoldList.tmp"));
    auto const before = outside.Snapshot();
    CPGBHeldManager held;
    ASSERT_TRUE(held.SetConnection(&input));
    // Read through the link: refused, not the stranger's list.
    EXPECT_FALSE(held.ReadHoldList());
    held.HeldList().SetAllBools(false);
    ASSERT_TRUE(held.HeldList().InsertBool(0, "Proof", true, false));
    CFakeTicks clock(1000, 50);
    ASSERT_TRUE(held.WriteHoldList()) << ::testing::PrintToString(dialogs.Texts());
    EXPECT_EQ(outside.Snapshot(), before);
    EXPECT_FALSE(fs::is_symlink(rip.Posix("BKWHoldList.txt")));
    EXPECT_EQ(qvtest::ReadWholeFile(rip.Posix("BKWHoldList.txt")), "<<\n  (Proof) true\n>>\n");
    EXPECT_FALSE(fs::exists(fs::symlink_status(rip.Posix("BKWHoldList.tmp"))));
}

} // namespace
