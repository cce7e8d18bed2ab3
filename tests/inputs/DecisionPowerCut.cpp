// A power cut during a decision: what a disk keeps is only what a sync made
// durable. A hook on the file calls follows every change of a folder's names
// (a file made, renamed, linked, removed; a folder made or removed) and
// every sync; at each sync of the run the disk is cut: on each file system,
// the names stand as they did after the last change whose folders had all
// been synced since (a journal keeps changes in order, so everything before
// it stands too), and each file holds what its last sync wrote. That picture
// is put on the disk and the next start recovers it: each page stands once,
// under its own name, in one folder, with its notes.
//
// Beside it, records cut short by hand or by a crash at a chosen call: a
// mark the files belie, a folder swapped for a link at the first scan, and a
// folder the input stops using.
#include "inputs/folders/TransferRecords.h"
#include "inputs/folders/TransferRecovery.h"

#include "support/DecisionRuns.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace qvtest;
using namespace qvtest::decisions;

namespace {

namespace fs = std::filesystem;

std::string ReadAll(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string ParentOf(std::string const& path)
{
    size_t const slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

// The disk as the calls of a run change it, and what a power cut at each of
// the run's syncs would have left of it.
class CPowerCuts {
public:
    struct SItem {
        bool folder = false;
        dev_t dev = 0;
        ino_t ino = 0;
        mode_t mode = 0;
        struct timespec modified = {};
        std::string bytes;
    };
    using Tree = std::map<std::string, SItem>; // absolute path -> item

    explicit CPowerCuts(std::vector<std::string> roots) : m_Roots(std::move(roots))
    {
        m_States.push_back(Picture());
        PlatformSetFileFaultHook(&CPowerCuts::Hook, this);
    }
    ~CPowerCuts() { Stop(); }
    CPowerCuts(CPowerCuts const&) = delete;
    CPowerCuts& operator=(CPowerCuts const&) = delete;

    // The run is over: its last state is taken.
    void Stop()
    {
        if (m_Stopped)
            return;
        PlatformSetFileFaultHook(nullptr, nullptr);
        m_States.push_back(Picture());
        m_Stopped = true;
    }

    size_t Syncs() const { return m_Syncs.size(); }
    std::string SyncDescribed(size_t k) const { return m_Syncs[k].path; }

    // What the disk holds after a power cut at sync k (before it is made).
    Tree CutAt(size_t k) const
    {
        size_t const cut = m_Syncs[k].state;
        std::map<dev_t, size_t> last; // a file system -> the state after its last durable change
        for (SChange const& change : m_Changes) {
            if (change.state >= cut)
                break;
            bool durable = true;
            for (std::string const& folder : change.folders) {
                bool synced = false;
                for (SSync const& sync : m_Syncs)
                    synced = synced ||
                             (sync.folder && sync.path == folder && sync.state > change.state && sync.state < cut);
                durable = durable && synced;
            }
            if (durable)
                last[change.dev] = change.state + 1;
        }
        Tree kept;
        for (auto const& [path, item] : m_States.front()) {
            auto const it = last.find(item.dev);
            if (it == last.end())
                kept[path] = item;
        }
        for (auto const& [dev, state] : last)
            for (auto const& [path, item] : m_States[state])
                if (item.dev == dev)
                    kept[path] = item;
        // A file holds what its last sync before the cut wrote.
        for (auto& [path, item] : kept)
            for (SSync const& sync : m_Syncs)
                if (!sync.folder && sync.state < cut && sync.dev == item.dev && sync.ino == item.ino)
                    item.bytes = sync.bytes;
        return kept;
    }

    // Puts the picture on the disk below the roots (the roots themselves stay).
    void PutOnDisk(Tree const& tree) const
    {
        for (std::string const& root : m_Roots) {
            std::error_code ec;
            for (auto const& entry : fs::directory_iterator(root, ec))
                fs::remove_all(entry.path(), ec);
        }
        for (auto const& [path, item] : tree) // a folder comes before what it holds
            if (item.folder)
                fs::create_directories(path);
        for (auto const& [path, item] : tree) {
            if (item.folder)
                continue;
            std::ofstream(path, std::ios::binary) << item.bytes;
            chmod(path.c_str(), item.mode & 07777);
            struct timespec const times[2] = {item.modified, item.modified};
            utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
        }
        for (auto it = tree.rbegin(); it != tree.rend(); ++it)
            if (it->second.folder) {
                chmod(it->first.c_str(), it->second.mode & 07777);
                struct timespec const times[2] = {it->second.modified, it->second.modified};
                utimensat(AT_FDCWD, it->first.c_str(), times, AT_SYMLINK_NOFOLLOW);
            }
    }

private:
    struct SChange {
        size_t state; // the state before it; the one after it is state + 1
        dev_t dev;
        std::vector<std::string> folders;
    };
    struct SSync {
        size_t state;
        bool folder;
        std::string path;
        dev_t dev;
        ino_t ino;
        std::string bytes;
    };

    bool Under(std::string const& path) const
    {
        for (std::string const& root : m_Roots)
            if (path == root || path.compare(0, root.size() + 1, root + "/") == 0)
                return true;
        return false;
    }

    Tree Picture() const
    {
        Tree tree;
        for (std::string const& root : m_Roots) {
            std::error_code ec;
            for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
                 it.increment(ec)) {
                struct stat st;
                std::string const path = it->path().string();
                if (lstat(path.c_str(), &st) != 0)
                    continue;
                SItem item;
                item.folder = S_ISDIR(st.st_mode);
                item.dev = st.st_dev;
                item.ino = st.st_ino;
                item.mode = st.st_mode;
                item.modified = st.st_mtim;
                if (S_ISREG(st.st_mode))
                    item.bytes = ReadAll(path);
                tree[path] = item;
            }
        }
        return tree;
    }

    static std::string PathOfFd(int fd)
    {
        char buffer[4096];
        ssize_t const n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buffer, sizeof buffer - 1);
        return n > 0 ? std::string(buffer, size_t(n)) : "";
    }

    static int Hook(void* context, SFileCall const& call)
    {
        auto* self = static_cast<CPowerCuts*>(context);
        std::lock_guard<std::mutex> hold(self->m_Lock);
        self->Seen(call);
        return 0;
    }

    void Seen(SFileCall const& call)
    {
        if (call.kind == kFileCallSync) {
            std::string const path = PathOfFd(call.fd);
            struct stat st;
            if (!Under(path) || fstat(call.fd, &st) != 0)
                return;
            SSync sync{m_States.size(), S_ISDIR(st.st_mode), path, st.st_dev, st.st_ino, ""};
            if (!sync.folder)
                sync.bytes = ReadAll("/proc/self/fd/" + std::to_string(call.fd));
            m_States.push_back(Picture());
            m_Syncs.push_back(std::move(sync));
            return;
        }
        bool const changes = call.kind == kFileCallCreate || call.kind == kFileCallRename ||
                             call.kind == kFileCallLink || call.kind == kFileCallUnlink ||
                             call.kind == kFileCallMakeFolder || call.kind == kFileCallRemoveFolder;
        if (!changes || call.path == nullptr)
            return;
        SChange change{m_States.size(), 0, {}};
        for (char const* path : {call.path, call.from}) {
            if (path == nullptr)
                continue;
            std::string const folder = ParentOf(path);
            struct stat st;
            // An unnamed file (made in a folder, linked in later) changes no name yet.
            if (Under(folder) && stat(folder.c_str(), &st) == 0 &&
                !(call.kind == kFileCallCreate && fs::is_directory(path))) {
                change.dev = st.st_dev;
                change.folders.push_back(folder);
            }
        }
        if (change.folders.empty())
            return;
        m_States.push_back(Picture());
        m_Changes.push_back(std::move(change));
    }

    std::vector<std::string> m_Roots;
    std::vector<Tree> m_States;
    std::vector<SChange> m_Changes;
    std::vector<SSync> m_Syncs;
    std::mutex m_Lock;
    bool m_Stopped = false;
};

// The records in the folder of records now.
std::vector<std::string> Records()
{
    std::vector<std::string> names;
    std::error_code ec;
    for (auto const& entry : fs::directory_iterator(CTransferRecovery::RecordsFolder(), ec))
        // (One under its birth name never had a name: nothing moved under it.)
        if (entry.path().filename().string().rfind(transfer_records::kRecordPrefix, 0) == 0 &&
            !EndsWith(entry.path().string(), transfer_records::kBirthTail))
            names.push_back(entry.path().string());
    return names;
}

std::string Joined(std::vector<std::string> const& lines)
{
    std::string all;
    for (std::string const& line : lines)
        all += line + "\n";
    return all;
}

bool Says(std::vector<std::string> const& lines, std::string const& part)
{
    return Joined(lines).find(part) != std::string::npos;
}

} // namespace

TEST(DecisionPowerCut, APowerCutAtEverySyncOfADecisionLeavesEachPageOnceUnderItsNameWithItsNotes)
{
    struct SCase {
        SOperation op;
        FixtureVolume_Type volume;
    } const cases[] = {
        {Output(kOutputFlat), kOtherVolume},
        {Output(kOutputKeepFolders), kOtherVolume},
        {Backup(), kOtherVolume},
        {Decide(true), kSameVolume},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.op.name + (c.volume == kOtherVolume ? " to another file system" : ""));
        std::unique_ptr<CDecisionInput> fixture;
        if (!Fresh(c.op, c.volume, &fixture)) {
            std::printf("skipped here (/dev/shm is the test folder's file system): %s\n", c.op.name.c_str());
            continue;
        }
        Snapshot const before = fixture->Snapshot();
        std::vector<std::string> roots{fixture->scratch->Posix(), CTransferRecovery::RecordsFolder()};
        if (fixture->other != nullptr)
            roots.push_back(fixture->other->Posix());
        for (std::string const& record : Records())
            fs::remove(record);
        CPowerCuts cuts(roots);
        {
            CAnsweringDialogs dialogs;
            CFakeTicks ticks(1000, 700);
            ASSERT_TRUE(c.op.run(*fixture));
        }
        cuts.Stop();
        ASSERT_GT(cuts.Syncs(), 0u);
        for (size_t k = 0; k < cuts.Syncs(); ++k) {
            SCOPED_TRACE("power cut at sync " + std::to_string(k + 1) + " of " + std::to_string(cuts.Syncs()) + ": " +
                         cuts.SyncDescribed(k));
            cuts.PutOnDisk(cuts.CutAt(k));
            RecoverInChild(*fixture, 0);
            Snapshot const after = fixture->Snapshot();
            CheckRecovered(c.op, *fixture, before);
            CheckNotes(c.op, before, after, false);
            EXPECT_EQ(Records(), std::vector<std::string>{}) << "a record outlived its recovery";
            if (testing::Test::HasFailure())
                return;
        }
    }
}

namespace {

// A transfer record of job 'Flyer' written as a decision writes it (its
// files' names of ours derived from their pages), left by a writer that is
// gone, with its mark.
struct SHandMade {
    std::string source, temporary, destination, back;
};

std::string WriteRecordOf(std::vector<SHandMade> const& files, char const* decision, char const* marks)
{
    std::string text = transfer_records::kRecordMagic;
    text += "J\n";
    transfer_records::Field(&text, "Flyer");
    transfer_records::Field(&text, decision);
    std::string const none; // no older file aside
    for (SHandMade const& file : files) {
        text += "F 00\n";
        for (std::string const* field : {&file.source, &file.temporary, &none, &file.destination, &file.back})
            transfer_records::Field(&text, *field);
    }
    text += "E\n";
    text += marks;
    std::string record;
    int fd = -1;
    EXPECT_TRUE(transfer_records::WriteRecord(text, &record, &fd));
    close(fd); // its writer is gone: the lock goes with it
    return record;
}

std::string Posix(std::string const& hfs)
{
    std::string posix;
    EXPECT_TRUE(PlatformHFSToPOSIX(hfs.c_str(), &posix));
    return posix;
}

} // namespace

TEST(DecisionPowerCut, AMarkedRecordIsCompletedOrPutBackFromWhereItsFilesStand)
{
    // Two files of one job moved to the output; the record says the job
    // arrived ("C"), and each file stands where the case puts it. The
    // words count what stands where it went.
    enum Where_Type { kAtSource, kAtTemporary, kAtDestination };
    struct SCase {
        char const* name;
        char const* marks;
        Where_Type first, second;
        bool completed; // else put back
        char const* said;
    } const cases[] = {
        {"the last temporary still stands", "C\n", kAtDestination, kAtTemporary, true, "was completed: job 'Flyer', 2 file(s)"},
        {"no file took its name", "C\n", kAtTemporary, kAtTemporary, true, "was completed: job 'Flyer', 2 file(s)"},
        {"a file never left its source", "C\n", kAtDestination, kAtSource, false, "was put back whole: job 'Flyer', 2 file(s)"},
        {"no mark, a temporary stands", "", kAtDestination, kAtTemporary, false, "was put back whole: job 'Flyer', 2 file(s)"},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.name);
        CDecisionInput fixture;
        fixture.Build();
        std::vector<SHandMade> files;
        std::vector<std::string> bytes;
        for (char const* name : {"Flyer.qvt", "Flyer back.qvt"}) {
            SHandMade file;
            file.source = fixture.scratch->HFS(std::string("Input:") + name);
            file.destination = fixture.scratch->HFS(std::string("Output:") + name);
            file.temporary = transfer_records::NameOfOurs(file.destination, false, transfer_records::kOwnMark);
            file.back = transfer_records::NameOfOurs(file.source, false, transfer_records::kOwnMark);
            files.push_back(file);
            bytes.push_back(std::string("the page ") + name);
        }
        fs::remove(Posix(files[0].source));
        for (size_t i = 0; i < files.size(); ++i) {
            Where_Type const where = i == 0 ? c.first : c.second;
            std::string const& hfs = where == kAtSource      ? files[i].source
                                     : where == kAtTemporary ? files[i].temporary
                                                             : files[i].destination;
            std::ofstream(Posix(hfs), std::ios::binary) << bytes[i];
        }
        std::string const record = WriteRecordOf(files, "Output", c.marks);
        std::vector<std::string> done;
        fixture.NewManager()->RecoverCutShortTransfers(&done);
        EXPECT_TRUE(Says(done, c.said)) << Joined(done);
        EXPECT_FALSE(fs::exists(record));
        for (size_t i = 0; i < files.size(); ++i) {
            std::string const& kept = c.completed ? files[i].destination : files[i].source;
            std::string const& gone = c.completed ? files[i].source : files[i].destination;
            EXPECT_EQ(ReadAll(Posix(kept)), bytes[i]) << kept;
            EXPECT_FALSE(fs::exists(Posix(gone))) << gone;
            EXPECT_FALSE(fs::exists(Posix(files[i].temporary))) << files[i].temporary;
        }
    }
}

TEST(DecisionPowerCut, AFolderSwappedForALinkAtTheFirstScanDecidesNothingAndTheJobStaysApproved)
{
    // Job 12 approved and cut at the removal of its record: every page and
    // its notes are in BKWApproved already.
    auto approve = [](CDecisionInput& f) {
        bool changed = false;
        return f.jobs->ApproveJob(&changed);
    };
    auto fresh = [](CDecisionInput& f) {
        f.Build();
        f.Refresh();
        f.SelectJob(12);
    };
    int removal = 0;
    {
        CDecisionInput fixture;
        fresh(fixture);
        bool ran = false;
        std::vector<CFileFaults::SCall> const calls = CallsOfRun(approve, fixture, &ran);
        ASSERT_TRUE(ran);
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i].kind == kFileCallUnlink && calls[i].path.find("/.qvtransfer~qv") != std::string::npos)
                removal = static_cast<int>(i) + 1;
    }
    ASSERT_GT(removal, 0);
    CDecisionInput fixture;
    fresh(fixture);
    RunCutAt(approve, fixture, removal);
    ASSERT_EQ(Records().size(), 1u);
    std::string const record = Records().front();
    std::string const recordText = ReadAll(record);
    Snapshot const arrived = fixture.Snapshot();
    ASSERT_TRUE(arrived.count("Input/BKWApproved/Proof/Brochure 2 K.qvt"));

    // The approved folder is swapped for a link to where it went.
    std::string const approved = fixture.inputRoot + "/BKWApproved";
    std::string const away = fixture.scratch->Posix("Away");
    fs::rename(approved, away);
    fs::create_directory_symlink(away, approved);
    for (int scan = 0; scan < 2; ++scan) {
        std::vector<std::string> done;
        fixture.NewManager()->RecoverCutShortTransfers(&done);
        if (scan == 0) {
            EXPECT_TRUE(Says(done, "BKWApproved' is a link, not a folder; nothing is decided")) << Joined(done);
        } else {
            EXPECT_FALSE(Says(done, "is a link")) << "told twice: " << Joined(done);
        }
        EXPECT_FALSE(Says(done, "put back")) << Joined(done);
        EXPECT_EQ(ReadAll(record), recordText) << "a way was written while the folder was a link";
    }
    fs::remove(approved);
    fs::rename(away, approved);
    std::vector<std::string> done;
    fixture.NewManager()->RecoverCutShortTransfers(&done);
    EXPECT_TRUE(Says(done, "(Approved) was completed: job 'Brochure', 3 file(s)")) << Joined(done);
    EXPECT_EQ(Records(), std::vector<std::string>{});
    EXPECT_EQ(fixture.Snapshot(), arrived);
}

TEST(DecisionPowerCut, ARecordOfAFolderTheInputStoppedUsingIsToldAndPutRightWhenTheFolderIsBack)
{
    // Job 12 output, cut right after its last page reached the output folder
    // under its temporary name; then the input is pointed at another output
    // folder.
    SOperation op = Output(kOutputFlat);
    op.prepare = [](CDecisionInput& f) { f.SelectJob(12); };
    op.jobs.resize(1);
    std::unique_ptr<CDecisionInput> fixture;
    Fresh(op, kSameVolume, &fixture);
    Snapshot const before = fixture->Snapshot();
    int cut = 0;
    {
        std::unique_ptr<CDecisionInput> counted;
        Fresh(op, kSameVolume, &counted);
        CAnsweringDialogs dialogs;
        CFakeTicks ticks(1000, 700);
        CFileFaults counting;
        for (std::string const& folder : counted->Watched())
            counting.AlsoUnder(folder);
        ASSERT_TRUE(op.run(*counted));
        std::vector<CFileFaults::SCall> const calls = counting.Calls();
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i].kind == kFileCallRename && EndsWith(calls[i].path, "/Output/Brochure 2 K.qvt"))
                cut = static_cast<int>(i) + 1;
    }
    ASSERT_GT(cut, 0);
    {
        CAnsweringDialogs dialogs;
        CFakeTicks ticks(1000, 700);
        CFileFaults faults;
        for (std::string const& folder : fixture->Watched())
            faults.AlsoUnder(folder);
        faults.CrashAt(cut);
        op.run(*fixture);
    }
    ASSERT_EQ(Records().size(), 1u);
    std::string const oldOutput = fixture->connection.OutputPath();
    CFolderTree other(fixture->scratch->Posix("Other output"));
    fixture->connection.SetOutputPath(other.HFS().c_str());
    // Every input of the data root, as the program gives them: this one.
    CTransferRecovery::SetInputFolders([&] { return std::vector<std::vector<std::string>>{fixture->connection.SharedFolders()}; });
    Snapshot const cutShort = fixture->Snapshot();
    for (int scan = 0; scan < 2; ++scan) {
        std::vector<std::string> done;
        testing::internal::CaptureStderr();
        fixture->NewManager()->RecoverCutShortTransfers(&done);
        std::string const err = testing::internal::GetCapturedStderr();
        std::string const told = "(Output) (job 'Brochure') names a folder no input has now";
        if (scan == 0) {
            EXPECT_TRUE(Says(done, told)) << Joined(done);
            EXPECT_NE(err.find(told), std::string::npos) << err;
            EXPECT_TRUE(Says(done, "under names of Quarryview's: '" + fixture->scratch->HFS("Output:Brochure 2 K~qv")))
                << Joined(done);
        } else {
            EXPECT_FALSE(Says(done, told)) << "told twice: " << Joined(done);
        }
        EXPECT_EQ(Records().size(), 1u);
        EXPECT_EQ(fixture->Snapshot(), cutShort);
    }
    // The folder is the input's output again: the next scan puts the job right.
    fixture->connection.SetOutputPath(oldOutput.c_str());
    std::vector<std::string> done;
    fixture->NewManager()->RecoverCutShortTransfers(&done);
    EXPECT_TRUE(Says(done, "(Output) was put back whole: job 'Brochure', 3 file(s)")) << Joined(done);
    EXPECT_EQ(Records(), std::vector<std::string>{});
    CheckRecovered(op, *fixture, before);
    CTransferRecovery::SetInputFolders(nullptr);
}
