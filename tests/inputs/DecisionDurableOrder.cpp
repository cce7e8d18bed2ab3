// The durable order of a decision's, a commit's and a notes save's record:
// it goes only after every folder whose names it covered changed (a rename
// in or out, a removal, a new name, a folder made) has been synced since
// that change, so that a power cut that keeps the record's removal keeps
// those changes too. Watched through the file-call hook: the order of the
// calls, never a clock.
#include "inputs/JobManager.h"

#include "foundation/FileIO.h"
#include "foundation/Memory.h"
#include "inputs/folders/FolderLayer.h"
#include "inputs/folders/NotesRecord.h"
#include "inputs/folders/OperationCommit.h"
#include "inputs/folders/TransferRecords.h"
#include "inputs/rip/RIPJobManager.h"
#include "platform/FileCalls.h"

#include "support/DecisionFixture.h"
#include "support/DecisionRuns.h"
#include "support/FileFaults.h"
#include "support/FilesTestSupport.h"
#include "support/OperationFakes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace qvtest;
using qvtest::decisions::CallsOfRun;
using qvtest::decisions::RunCutAt;

namespace {

// Every file call in order, with the folders it changed or the folder it
// synced; a call may be failed on purpose.
class COrderOfCalls {
public:
    struct SCall {
        FileCall_Type kind;
        std::string path, from;
    };

    explicit COrderOfCalls(std::function<bool(SCall const&)> fail = {}) : m_Fail(std::move(fail))
    {
        PlatformSetFileFaultHook(&COrderOfCalls::Hook, this);
    }
    ~COrderOfCalls() { PlatformSetFileFaultHook(nullptr, nullptr); }
    COrderOfCalls(COrderOfCalls const&) = delete;
    COrderOfCalls& operator=(COrderOfCalls const&) = delete;

    std::vector<SCall> calls;
    bool failed = false;

    // For every record removed: each folder (below under) whose names
    // changed while the record stood and that was not synced after its last
    // change before the record went; "" when all were. anyRecord: records
    // made before the watch began count too (a recovery's), every change
    // watched as theirs.
    std::string Unsynced(std::string const& under, int* records, bool anyRecord = false) const
    {
        std::string const kept = transfer_records::RecordsFolder();
        std::map<std::string, size_t> made;    // a record -> the call that made it
        std::map<std::string, size_t> changed; // a folder -> its last change
        std::map<std::string, size_t> synced;  // a folder -> its last sync
        std::string wrong;
        *records = 0;
        auto folderOf = [](std::string const& path) { return std::filesystem::path(path).parent_path().string(); };
        auto inside = [](std::string const& path, std::string const& folder) {
            return path.compare(0, folder.size() + 1, folder + "/") == 0 || path == folder;
        };
        for (size_t i = 0; i < calls.size(); ++i) {
            SCall const& call = calls[i];
            if (inside(call.path, kept)) {
                if (call.kind == kFileCallCreate)
                    made[call.path] = i;
                if (call.kind == kFileCallUnlink && (made.count(call.path) || anyRecord)) {
                    ++*records;
                    size_t const since = made.count(call.path) ? made[call.path] : 0;
                    for (auto const& [folder, at] : changed)
                        if (at >= since && (!synced.count(folder) || synced.at(folder) < at))
                            wrong += folder + " (record " + std::to_string(*records) + ")\n";
                }
                continue;
            }
            if (call.kind == kFileCallSync) {
                synced[call.path] = i;
                continue;
            }
            bool const changes = call.kind == kFileCallCreate || call.kind == kFileCallRename ||
                                 call.kind == kFileCallLink || call.kind == kFileCallUnlink ||
                                 call.kind == kFileCallMakeFolder || call.kind == kFileCallRemoveFolder;
            if (!changes)
                continue;
            for (std::string const* path : {&call.path, &call.from})
                if (!path->empty() && inside(*path, under))
                    changed[folderOf(*path)] = i;
            // A folder removed is its parent's change only.
            if (call.kind == kFileCallRemoveFolder)
                changed.erase(call.path);
        }
        return wrong;
    }

private:
    static std::string PathOf(SFileCall const& call)
    {
        if (call.path != nullptr)
            return call.path;
        if (call.fd < 0)
            return "";
        char buffer[4096];
        ssize_t const n = readlink(("/proc/self/fd/" + std::to_string(call.fd)).c_str(), buffer, sizeof buffer - 1);
        return n > 0 ? std::string(buffer, size_t(n)) : "";
    }

    static int Hook(void* context, SFileCall const& call)
    {
        auto* self = static_cast<COrderOfCalls*>(context);
        SCall seen{call.kind, PathOf(call), call.from != nullptr ? call.from : ""};
        std::lock_guard<std::mutex> hold(self->m_Lock);
        if (!self->failed && self->m_Fail && self->m_Fail(seen)) {
            self->failed = true;
            return EIO;
        }
        self->calls.push_back(std::move(seen));
        return 0;
    }

    std::function<bool(SCall const&)> m_Fail;
    std::mutex m_Lock;
};

bool EndsWith(std::string const& s, std::string const& end)
{
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

} // namespace

TEST(DecisionDurableOrder, EveryFolderARecordCoveredIsSyncedBeforeTheRecordGoes)
{
    struct SCase {
        char const* name;
        FixtureVolume_Type volume;
        // The act on job 12 (its notes included); true when it went.
        std::function<bool(CDecisionInput&)> act;
        bool went;
        // A call failed on purpose (the job then goes back: the other way).
        std::function<bool(COrderOfCalls::SCall const&)> fail;
    } const cases[] = {
        {"approve", kSameVolume,
         [](CDecisionInput& f) {
             bool changed = false;
             return f.jobs->ApproveJob(&changed);
         },
         true, {}},
        {"approve put back when its last file cannot take its name", kSameVolume,
         [](CDecisionInput& f) {
             bool changed = false;
             return f.jobs->ApproveJob(&changed);
         },
         false,
         [](COrderOfCalls::SCall const& call) {
             return call.kind == kFileCallRename && EndsWith(call.path, "/BKWApproved/Proof/Brochure 2 K.qvt");
         }},
        {"output to another file system", kOtherVolume,
         [](CDecisionInput& f) {
             bool changed = false;
             return f.jobs->OutputJob(kOutputKeepFolders, "", &changed, nullptr);
         },
         true, {}},
        {"notes saved", kSameVolume,
         [](CDecisionInput& f) {
             CFileIO file;
             return f.jobs->OpenJobNotes(f.Job(12), &file) &&
                    f.jobs->SaveJobNotes(f.Job(12), "Checked twice\r", 14, &file);
         },
         true, {}},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.name);
        CDecisionInput fixture(c.volume);
        if (c.volume == kOtherVolume && !fixture.CrossesVolumes()) {
            std::printf("skipped here (/dev/shm is the test folder's file system): %s\n", c.name);
            continue;
        }
        fixture.Build();
        fixture.Refresh();
        fixture.SelectJob(12);
        CAnsweringDialogs dialogs;
        CFakeTicks ticks(1000, 700);
        COrderOfCalls order(c.fail);
        EXPECT_EQ(c.act(fixture), c.went);
        EXPECT_EQ(order.failed, static_cast<bool>(c.fail));
        int records = 0;
        for (std::string const& under : {fixture.scratch->Posix(), fixture.other ? fixture.other->Posix() : ""}) {
            if (under.empty())
                continue;
            EXPECT_EQ(order.Unsynced(under, &records), "");
        }
        EXPECT_GE(records, 1);
    }
}

TEST(DecisionDurableOrder, APageOperationsCommitSyncsTheFoldersOfItsStepsBeforeItsRecordGoes)
{
    // Two selected jobs' pages, in folders side by side: the commit's home
    // is the first job's folder.
    CScratchFolder folder;
    ASSERT_TRUE(folder.Valid());
    std::vector<COperationCommit::SStep> steps;
    for (char const* job : {"Proof", "Plates"}) {
        std::filesystem::create_directory(folder.Posix(job));
        std::ofstream(folder.Posix(std::string(job) + "/A.qvt"), std::ios::binary) << "the page of " << job;
        COperationCommit::SStep step;
        step.job = job;
        step.source = folder.HFS(std::string(job) + ":A.qvt");
        step.destination = folder.HFS(std::string(job) + ":A turned.qvt");
        step.temporary = transfer_records::NameOfOurs(step.source, false, transfer_records::kSpareMark);
        step.dropSource = true;
        std::string posix;
        ASSERT_TRUE(PlatformHFSToPOSIX(step.temporary.c_str(), &posix));
        std::ofstream(posix, std::ios::binary) << "the page of " << job << " turned";
        steps.push_back(step);
    }

    COrderOfCalls order;
    COperationCommit commit(folder.HFS("Proof:"), {folder.HFS()});
    for (COperationCommit::SStep const& step : steps)
        commit.Add(step);
    ASSERT_TRUE(commit.Begin());
    ASSERT_TRUE(commit.Go());
    transfer_records::CFolderLayer const at({folder.HFS()});
    for (COperationCommit::SStep const& step : steps) {
        ASSERT_EQ(at.Rename(step.temporary, step.destination, true), 0);
        ASSERT_EQ(at.Remove(step.source), 0);
    }
    commit.End();
    int records = 0;
    EXPECT_EQ(order.Unsynced(folder.Posix(), &records), "");
    EXPECT_EQ(records, 1);
}

TEST(DecisionDurableOrder, AFolderADecisionMakesIsInItsRecordBeforeItStandsAndGoesWithARecovery)
{
    // Job 12's Black page needs "BKWApproved/Proof", which does not stand yet.
    auto approve = [](CDecisionInput& f) {
        bool changed = false;
        return f.jobs->ApproveJob(&changed);
    };
    auto fresh = [](CDecisionInput& f) {
        f.Build();
        f.Refresh();
        f.SelectJob(12);
    };
    int made = 0;
    {
        CDecisionInput fixture;
        fresh(fixture);
        bool ran = false;
        std::vector<CFileFaults::SCall> const calls = CallsOfRun(approve, fixture, &ran);
        EXPECT_TRUE(ran);
        for (size_t i = 0; i < calls.size() && made == 0; ++i)
            if (calls[i].kind == kFileCallMakeFolder && EndsWith(calls[i].path, "/BKWApproved/Proof"))
                made = static_cast<int>(i) + 1;
    }
    ASSERT_GT(made, 0);
    // Cut right after the folder is made: the next start finds it named.
    CDecisionInput fixture;
    fresh(fixture);
    RunCutAt(approve, fixture, made + 1);
    ASSERT_TRUE(std::filesystem::is_directory(fixture.inputRoot + "/BKWApproved/Proof"));
    std::vector<std::string> done;
    fixture.NewManager()->RecoverCutShortTransfers(&done);
    EXPECT_FALSE(std::filesystem::exists(fixture.inputRoot + "/BKWApproved/Proof")) << ::testing::PrintToString(done);
    EXPECT_TRUE(std::filesystem::exists(fixture.inputRoot + "/Proof/Brochure 2 K.qvt"));
}

// A file made only to lock a job or to reserve a name goes while its record
// stands, and the record only once that removal is on disk (its folder
// synced in between): a power cut never leaves the file without the record
// that lets the next start remove it. Flyer (job 7) has no notes: a lock on
// it makes a notes file.
TEST(DecisionDurableOrder, ALockOrReservationGoesBeforeItsRecordOnlyOnceItsRemovalIsSynced)
{
    struct SCase {
        char const* name;
        std::function<void(CDecisionInput&)> act;
        char const* made; // the file made only to lock or reserve, below the input
    } const cases[] = {
        {"a page operation's job lock",
         [](CDecisionInput& f) {
             f.SelectJob(7);
             CScriptedCoreHelper helper;
             CFakeOperation rotate(kOperationTypeRotate);
             rotate.rotation = 90;
             f.jobs->OperateOnPages(&rotate, &helper);
         },
         "/00000007.txt"},
        {"a notes lock taken and dropped",
         [](CDecisionInput& f) {
             CFileIO file;
             bool created = false;
             ASSERT_TRUE(f.jobs->OpenJobNotes(f.Job(7), &file, &created));
             EXPECT_TRUE(created);
             EXPECT_TRUE(f.jobs->DropJobNotes(f.Job(7), &file));
         },
         "/00000007.txt"},
        {"an output's reservations it did not use",
         [](CDecisionInput& f) {
             // The second name is taken (a folder): the first goes again.
             std::filesystem::create_directories(f.inputRoot + "/Buffers/0000000A.PGB");
             CPageBufferReservations reservations;
             std::string failed;
             EXPECT_FALSE(reservations.Reserve(HFSOf(f.inputRoot + "/Buffers", true).c_str(), 9, 2, &failed));
             EXPECT_EQ(failed, "0000000A.PGB");
             EXPECT_FALSE(std::filesystem::exists(f.inputRoot + "/Buffers/00000009.PGB"));
         },
         "/Buffers/00000009.PGB"},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.name);
        CDecisionInput fixture;
        fixture.Build();
        fixture.Refresh();
        CAnsweringDialogs dialogs;
        CFakeTicks ticks(1000, 700);
        int records = 0;
        {
            COrderOfCalls order;
            c.act(fixture);
            EXPECT_EQ(order.Unsynced(fixture.scratch->Posix(), &records), "");
            // The file goes first, then its folder is synced, then a record goes.
            std::string const made = fixture.inputRoot + c.made;
            std::string const folder = std::filesystem::path(made).parent_path().string();
            std::string const kept = transfer_records::RecordsFolder() + "/";
            size_t gone = order.calls.size();
            for (size_t i = 0; i < order.calls.size(); ++i)
                if (order.calls[i].kind == kFileCallUnlink && order.calls[i].path == made)
                    gone = i;
            ASSERT_LT(gone, order.calls.size()) << "never removed";
            bool synced = false, after = false;
            for (size_t i = gone + 1; i < order.calls.size() && !after; ++i) {
                synced = synced || (order.calls[i].kind == kFileCallSync && order.calls[i].path == folder);
                after = synced && order.calls[i].kind == kFileCallUnlink && order.calls[i].path.rfind(kept, 0) == 0;
            }
            EXPECT_TRUE(after) << "no record went after the removal was synced";
        }
        EXPECT_GE(records, 1);
        EXPECT_FALSE(std::filesystem::exists(fixture.inputRoot + "/00000007.txt"));
    }
}

// The same for the recovery of a lock a process left when it died: the
// file goes, its folder is synced, and only then its record.
TEST(DecisionDurableOrder, ARecoveredLockGoesBeforeItsRecordOnlyOnceItsRemovalIsSynced)
{
    CDecisionInput fixture;
    fixture.Build();
    fixture.Refresh();
    pid_t const child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CFileIO file;
        bool created = false;
        _exit(fixture.jobs->OpenJobNotes(fixture.Job(7), &file, &created) && created ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(std::filesystem::exists(fixture.inputRoot + "/00000007.txt"));

    int records = 0;
    {
        COrderOfCalls order;
        std::vector<std::string> done;
        fixture.NewManager()->RecoverCutShortTransfers(&done);
        EXPECT_EQ(order.Unsynced(fixture.scratch->Posix(), &records, true), "");
    }
    EXPECT_EQ(records, 1);
    EXPECT_FALSE(std::filesystem::exists(fixture.inputRoot + "/00000007.txt"));
}

// A move by copying to another file system: each copy's final name is on
// disk (its folder synced after the rename) before its source is set aside,
// so a power cut never finds a page's only bytes under our temporary.
TEST(DecisionDurableOrder, ACopysFinalNameIsSyncedBeforeItsSourceIsSetAside)
{
    CDecisionInput fixture(kOtherVolume);
    if (!fixture.CrossesVolumes())
        GTEST_SKIP() << "/dev/shm is the test folder's file system";
    fixture.Build();
    fixture.Refresh();
    fixture.SelectJob(12);
    CAnsweringDialogs dialogs;
    CFakeTicks ticks(1000, 700);
    COrderOfCalls order;
    bool changed = false;
    ASSERT_TRUE(fixture.jobs->OutputJob(kOutputFlat, "", &changed, nullptr));
    std::string const output = fixture.outputRoot;
    int named = 0;
    for (size_t i = 0; i < order.calls.size(); ++i) {
        COrderOfCalls::SCall const& call = order.calls[i];
        // A copy of ours taking its page's name in the output.
        if (call.kind != kFileCallRename || call.from.find("~qv") == std::string::npos ||
            call.path.rfind(output + "/", 0) != 0 || call.path.find("~qv") != std::string::npos)
            continue;
        ++named;
        SCOPED_TRACE(call.path);
        std::string const folder = std::filesystem::path(call.path).parent_path().string();
        bool synced = false, setAside = false;
        for (size_t k = i + 1; k < order.calls.size() && !setAside; ++k) {
            COrderOfCalls::SCall const& later = order.calls[k];
            synced = synced || (later.kind == kFileCallSync && later.path == folder);
            setAside = later.kind == kFileCallRename && later.from.rfind(fixture.inputRoot + "/", 0) == 0 &&
                       later.from.find("~qv") == std::string::npos;
        }
        EXPECT_TRUE(setAside) << "no source was set aside after the copy took its name";
        EXPECT_TRUE(synced) << "the source was set aside before " << folder << " was synced";
    }
    EXPECT_EQ(named, 3) << "the output's copies did not take their names";
}
