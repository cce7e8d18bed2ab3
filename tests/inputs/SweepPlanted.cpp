// What a scan pays for files planted under names of ours, and the words an
// operator is given when the folder of records cannot take a record.
//
// Record-like files planted in job folders are never opened (only named
// once); in the folder of records a file is read only when it is a plain,
// non-sparse file within the bound, and what it holds costs no memory per
// field. Each scan runs in a child under a time bound and an address-space
// bound, as a stranger's plants must not stall or kill the program.
#include "inputs/folders/TransferRecords.h"
#include "inputs/folders/TransferRecovery.h"
#include "platform/FileCalls.h"
#include "platform/FileSystem.h"
#include "platform/Volumes.h"
#include "support/DecisionRuns.h"
#include "support/FileFaults.h"
#include "support/FolderTree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qvtest;
using namespace qvtest::decisions;

namespace {

std::string Tail(long pid, int n)
{
    return std::to_string(pid) + "-" + std::to_string(n) + "-" + PlatformHostTag() + "-" + PlatformBootTag() + ".tmp";
}

int Mentions(std::vector<std::string> const& lines, std::string const& what)
{
    int n = 0;
    for (std::string const& line : lines)
        n += line.find(what) != std::string::npos ? 1 : 0;
    return n;
}

void Sparse(std::string const& posix, long long size)
{
    int const fd = open(posix.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0) << posix;
    ASSERT_EQ(ftruncate(fd, size), 0);
    close(fd);
}

} // namespace

// Planted in job folders and in the folder of records: sparse files at the
// bound, 64 MB of empty fields, a FIFO and a folder under a record's name.
// The old scan read every one whole (100 sparse ones took half a minute) and
// kept a string per empty field (over a gigabyte for one file).
TEST(SweepPlanted, PlantedRecordsCostNeitherTimeNorMemory)
{
    CDecisionInput fixture;
    fixture.Build();
    Snapshot const before = fixture.Snapshot();
    long const dead = DeadPid();
    std::string const records = CTransferRecovery::RecordsFolder();
    std::vector<std::string> planted;
    for (int i = 0; i < 60; ++i) {
        std::string const folder = fixture.inputRoot + (i % 2 ? "/Proof" : "") + "/";
        planted.push_back(folder + ".qvtransfer~qv" + Tail(dead, 100 + i));
        ASSERT_NO_FATAL_FAILURE(Sparse(planted.back(), transfer_records::kRecordLimit));
    }
    std::string const fields = std::string("QVTRANSFER 2\n") + [] {
        std::string many;
        many.reserve(size_t(transfer_records::kRecordLimit));
        while (many.size() + 3 <= size_t(transfer_records::kRecordLimit) - 16)
            many += "0:\n";
        return many;
    }();
    planted.push_back(fixture.inputRoot + "/.qvtransfer~qv" + Tail(dead, 1));
    std::ofstream(planted.back(), std::ios::binary) << fields;
    planted.push_back(fixture.inputRoot + "/.qvtransfer~qv" + Tail(dead, 2));
    ASSERT_EQ(mkfifo(planted.back().c_str(), 0666), 0);
    planted.push_back(fixture.inputRoot + "/Proof/.qvtransfer~qv" + Tail(dead, 3));
    std::filesystem::create_directory(planted.back());
    // In the folder of records: ours, but still read only within bounds.
    std::vector<std::string> ours;
    ours.push_back(records + "/.qvtransfer~qv" + Tail(dead, 4));
    ASSERT_NO_FATAL_FAILURE(Sparse(ours.back(), transfer_records::kRecordLimit));
    ours.push_back(records + "/.qvtransfer~qv" + Tail(dead, 5));
    std::ofstream(ours.back(), std::ios::binary) << fields << "\nE\n";
    ours.push_back(records + "/.qvtransfer~qv" + Tail(dead, 6));
    ASSERT_EQ(mkfifo(ours.back().c_str(), 0600), 0);

    std::vector<std::string> done;
    long long read = 0;
    std::vector<std::vector<std::string>> scans;
    ASSERT_TRUE(ScansInAChild(fixture, 1, 512LL << 20, 120, &scans, &read)) << "the scan hung or ran out of memory";
    done = scans[0];
    // Of all that was planted only our own folder's one plain record within
    // the bound may be read; the sixty sparse plants alone hold 3.8 GB.
    if (read >= 0)
        EXPECT_LT(read, transfer_records::kRecordLimit + (4LL << 20)) << "planted bytes were read";

    for (std::string const& path : planted) {
        EXPECT_EQ(Mentions(done, "'" + path + "' lies in a folder others may write"), 1) << path;
        std::filesystem::remove(path);
    }
    EXPECT_EQ(fixture.Snapshot(), before) << "nothing planted was acted on";
    for (std::string const& path : ours) {
        struct stat st;
        EXPECT_EQ(lstat(path.c_str(), &st), 0) << "left where it is: " << path;
        EXPECT_EQ(Mentions(done, "'" + path + "'"), 1) << path << ::testing::PrintToString(done);
        std::filesystem::remove(path);
    }
}

// ---- The words of a refused record -----------------------------------------------------------

namespace {

// Puts the data root's folder of records in a refused state and back.
struct SRefusedCase {
    char const* label;
    std::function<bool(std::string const& records, std::string const& away)> make; // false: skipped here
    char const* words;
};

} // namespace

TEST(SweepPlanted, ARefusedRecordNamesItsCauseAndItsFolder)
{
    std::string const records = CTransferRecovery::RecordsFolder();
    CScratchFolder away;
    SRefusedCase const cases[] = {
        {"a link",
         [](std::string const& r, std::string const& a) {
             std::filesystem::remove_all(r);
             std::filesystem::create_directory(a + "/elsewhere");
             chmod((a + "/elsewhere").c_str(), 0700);
             std::filesystem::create_directory_symlink(a + "/elsewhere", r);
             return true;
         },
         "The Folder of Records is a Link and is not used:"},
        {"others may write in it",
         [](std::string const& r, std::string const&) { return chmod(r.c_str(), 0777) == 0; },
         "Other Users may write in the Folder of Records:"},
        {"its group may write in it and no group is shared",
         [](std::string const& r, std::string const&) { return chmod(r.c_str(), 0770) == 0; },
         "Other Users of its Group may write in the Folder of Records:"},
        {"another account's",
         [](std::string const& r, std::string const&) {
             // Only an account that may give a folder away can set this up.
             return geteuid() == 0 && chown(r.c_str(), 65534, static_cast<gid_t>(-1)) == 0;
         },
         "The Folder of Records belongs to another Account:"},
    };
    std::string const shown = records; // as the data root was given
    for (SRefusedCase const& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove_all(records);
        transfer_records::RecordsFolder();
        if (!c.make(records, away.Posix())) {
            std::printf("skipped here: %s\n", c.label);
            continue;
        }
        std::string written;
        int fd = -1;
        EXPECT_FALSE(transfer_records::WriteRecord("QVTRANSFER 2\nE\n", &written, &fd));
        EXPECT_EQ(transfer_records::RecordRefusal(), std::string(c.words) + "\r  '" + shown + "'");
        // The event log is told the same cause once.
        CDecisionInput fixture;
        fixture.Build();
        std::vector<std::string> done;
        fixture.NewManager()->RecoverCutShortTransfers(&done);
        EXPECT_EQ(Mentions(done, std::string("Jobs cut short cannot be recovered. ") + c.words + " '" + shown + "'"),
                  1)
            << ::testing::PrintToString(done);
        std::filesystem::remove(records);
        std::filesystem::remove_all(records);
    }
    transfer_records::RecordsFolder();
    // A success says nothing.
    std::string written;
    int fd = -1;
    ASSERT_TRUE(transfer_records::WriteRecord("QVTRANSFER 2\nE\n", &written, &fd));
    EXPECT_EQ(transfer_records::RecordRefusal(), "");
    transfer_records::EndRecord(&written, &fd);
}

// With a shared group configured, the folder of records and its records are
// the group's to read and write, and group write is accepted for it (and
// for no other group, as the table above shows).
TEST(SweepPlanted, TheSharedGroupMayWriteTheFolderOfRecords)
{
    gid_t const group = getegid();
    struct group* entry = getgrgid(group);
    ASSERT_NE(entry, nullptr);
    setenv("QUARRYVIEW_SHARED_GROUP", entry->gr_name, 1);
    PlatformReloadVolumes();
    std::string const records = CTransferRecovery::RecordsFolder();
    std::filesystem::remove_all(records);
    transfer_records::RecordsFolder();
    std::string written;
    int fd = -1;
    bool const ok = transfer_records::WriteRecord("QVTRANSFER 2\nE\n", &written, &fd);
    struct stat folder = {}, record = {};
    stat(records.c_str(), &folder);
    if (ok)
        fstat(fd, &record);
    transfer_records::EndRecord(&written, &fd);
    unsetenv("QUARRYVIEW_SHARED_GROUP");
    PlatformReloadVolumes();
    EXPECT_TRUE(ok) << transfer_records::RecordRefusal();
    EXPECT_EQ(folder.st_gid, group);
    EXPECT_EQ(folder.st_mode & 07777, 02770u);
    EXPECT_EQ(record.st_mode & 0777, 0660u);
    std::filesystem::remove_all(records);
    transfer_records::RecordsFolder();
}

// A full disk names the data root (where records are kept), never the folder
// the job lies in; whichever file call of the record finds it full.
TEST(SweepPlanted, AFullDataRootIsNamedAsTheFullDisk)
{
    std::string const records = CTransferRecovery::RecordsFolder();
    std::string const root = PlatformDataRoot(); // as it was given
    int calls = 0;
    {
        CFileFaults counting;
        counting.OnlyUnder(records);
        std::string written;
        int fd = -1;
        ASSERT_TRUE(transfer_records::WriteRecord("QVTRANSFER 2\nE\n", &written, &fd));
        transfer_records::EndRecord(&written, &fd);
        calls = counting.Count();
    }
    ASSERT_GT(calls, 0);
    int refused = 0;
    for (int k = 1; k <= calls; ++k) {
        CFileFaults faults;
        faults.OnlyUnder(records);
        faults.FailAt(k, ENOSPC);
        std::string written;
        int fd = -1;
        if (transfer_records::WriteRecord("QVTRANSFER 2\nE\n", &written, &fd)) {
            // A call whose failure a record survives (the folder's sync, its removal).
            transfer_records::EndRecord(&written, &fd);
            for (auto const& entry : std::filesystem::directory_iterator(records))
                std::filesystem::remove(entry.path());
            continue;
        }
        ++refused;
        EXPECT_EQ(transfer_records::RecordRefusal(), "The Disk is full:\r  '" + root + "'") << faults.Describe(k);
        EXPECT_TRUE(std::filesystem::is_empty(records)) << "nothing left behind at " << faults.Describe(k);
    }
    EXPECT_GT(refused, 0);
}

// ---- What a decision pays ----------------------------------------------------------------------

namespace {

// Counts the openings of one folder (each listing opens it once), as the
// kernel reports them.
class CFolderOpenings {
public:
    explicit CFolderOpenings(std::string const& folder)
    {
        m_Fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_Fd >= 0 && inotify_add_watch(m_Fd, folder.c_str(), IN_OPEN) < 0) {
            close(m_Fd);
            m_Fd = -1;
        }
    }
    ~CFolderOpenings()
    {
        if (m_Fd >= 0)
            close(m_Fd);
    }
    bool Valid() const { return m_Fd >= 0; }
    // The openings since the last call (the events are queued by the
    // opening call itself: nothing is waited for).
    int Take()
    {
        int count = 0;
        alignas(struct inotify_event) char buffer[4096];
        for (ssize_t n; (n = read(m_Fd, buffer, sizeof buffer)) > 0;)
            for (char* at = buffer; at < buffer + n;) {
                auto const* event = reinterpret_cast<struct inotify_event const*>(at);
                count += (event->mask & IN_OPEN) != 0 ? 1 : 0;
                at += sizeof(struct inotify_event) + event->len;
            }
        return count;
    }

private:
    int m_Fd = -1;
};

} // namespace

// A decision lists no folder of the input but its own job's when no record
// is open (it reads its job again there): the names no record names are
// looked for with the refresh's scan, which lists the folders anyway, and
// are still told there.
TEST(SweepPlanted, DecisionsListNoFolderButTheirJobsAndTheRefreshStillTellsWhatNoRecordNames)
{
    CDecisionInput fixture;
    fixture.Build();
    // A page-setup folder no decision below touches.
    std::string const quiet = fixture.inputRoot + "/Quiet";
    CFolderTree input(fixture.inputRoot);
    CDecisionInput::Page(input, "Quiet/Poster.qvt", 21, "Poster", 1, {"Black"}, 1);
    std::vector<std::string> told;
    CTransferRecovery::SetRecoveryLog([&](std::string const&, std::string const& line) { told.push_back(line); });
    CAnsweringDialogs dialogs;
    ASSERT_TRUE(fixture.Refresh());
    CFolderOpenings openings(quiet);
    ASSERT_TRUE(openings.Valid());

    // Left by a process of another workstation while the decisions run.
    std::string const spare = quiet + "/Poster~qvs" + std::to_string(DeadPid()) + "-1-0badc0de-" + PlatformBootTag() +
                              ".tmp";
    std::ofstream(spare) << "a result";
    told.clear();
    openings.Take();
    bool changed = false;
    fixture.SelectJob(7);
    EXPECT_TRUE(fixture.jobs->ApproveJob(&changed));
    EXPECT_EQ(openings.Take(), 0) << "the approve listed the input";
    fixture.SelectJob(5);
    EXPECT_TRUE(fixture.jobs->RejectJob(&changed));
    EXPECT_EQ(openings.Take(), 0) << "the reject listed the input";
    EXPECT_EQ(Mentions(told, spare), 0);

    ASSERT_TRUE(fixture.Refresh());
    CTransferRecovery::SetRecoveryLog(nullptr);
    EXPECT_GT(openings.Take(), 0);
    EXPECT_EQ(Mentions(told, "A page of 'Poster.qvt' stands under a name of another workstation's: '" + spare + "'"), 1)
        << ::testing::PrintToString(told);
}
