// What the recovery of transfers cut short believes of what it finds: a
// record acts only on its own job's files and names, a page's only copy is
// never removed, another workstation's work in progress is left alone, and a
// record this version cannot read is kept. The records here are written by
// hand in the form the transfers write them: in a job's folder, as a
// stranger could, or in the program's own folder of records, as a writer
// that died leaves them.
#include "inputs/folders/JobTransfer.h"
#include "inputs/folders/TransferRecords.h"
#include "inputs/folders/TransferRecovery.h"
#include "platform/FileCalls.h"
#include "platform/FileSystem.h"
#include "platform/Volumes.h"
#include "support/DecisionRuns.h"
#include "support/HandRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qvtest;
using namespace qvtest::decisions;
using namespace qvtest::handrecords;

namespace {

// A move's record: one file, HFS paths.
std::string MoveRecord(std::string const& source, std::string const& temporary, std::string const& destination,
                       std::string const& back, char const* magic = "QVTRANSFER 2\n")
{
    return std::string(magic) + "F 00\n" + Field(source) + Field(temporary) + Field("") + Field(destination) +
           Field(back) + "E\n";
}

// ---- Records naming what is not theirs ------------------------------------------------------------

struct SHostileCase {
    char const* label;
    // Makes the file that must survive; gives its posix path and the HFS
    // path the record names as the move's temporary.
    std::function<void(CDecisionInput&, CScratchFolder&, long dead, std::string* victim, std::string* named)> make;
};

TEST(RecoveryTrust, RecordsNamingWhatIsNotTheirsAreLeftAloneAndToldOnce)
{
    SHostileCase const cases[] = {
        {"a temporary outside every folder of the input",
         [](CDecisionInput&, CScratchFolder& away, long dead, std::string* victim, std::string* named) {
             *victim = away.Posix("Flyer~qv" + Tail(dead, 1));
             WriteBytes(*victim, "the operator's settings");
             *named = HFSOf(*victim, false);
         }},
        {"a temporary reached through '..'",
         [](CDecisionInput& f, CScratchFolder&, long dead, std::string* victim, std::string* named) {
             *victim = f.inputRoot + "/Flyer~qv" + Tail(dead, 1);
             WriteBytes(*victim, "not reached by name");
             *named = HFSOf(f.inputRoot + "/BKWApproved", true) + "..:Flyer~qv" + Tail(dead, 1);
         }},
        {"a temporary behind a linked folder",
         [](CDecisionInput& f, CScratchFolder& away, long dead, std::string* victim, std::string* named) {
             std::filesystem::create_symlink(away.Posix(), f.inputRoot + "/BKWApproved/Linked");
             *victim = away.Posix("Flyer~qv" + Tail(dead, 1));
             WriteBytes(*victim, "the key");
             *named = HFSOf(f.inputRoot + "/BKWApproved/Linked", true) + "Flyer~qv" + Tail(dead, 1);
         }},
        {"a temporary not named as ours",
         [](CDecisionInput& f, CScratchFolder&, long, std::string* victim, std::string* named) {
             *victim = f.inputRoot + "/BKWApproved/Checked.txt";
             WriteBytes(*victim, "the operator's notes");
             *named = HFSOf(*victim, false);
         }},
        {"a temporary of another process",
         [](CDecisionInput& f, CScratchFolder&, long, std::string* victim, std::string* named) {
             *victim = f.inputRoot + "/BKWApproved/Flyer~qv" + Tail(static_cast<long>(getpid()), 1);
             WriteBytes(*victim, "a live transfer's page");
             *named = HFSOf(*victim, false);
         }},
    };
    for (SHostileCase const& c : cases) {
        SCOPED_TRACE(c.label);
        CDecisionInput fixture;
        fixture.Build();
        CScratchFolder away;
        long const dead = DeadPid();
        std::string victim, named;
        c.make(fixture, away, dead, &victim, &named);
        std::string const victimBytes = ReadWholeFile(victim);
        std::string const flyer = fixture.inputRoot + "/Flyer.qvt";
        std::string const flyerBytes = ReadWholeFile(flyer);
        std::string const record = fixture.inputRoot + "/.qvtransfer~qv" + Tail(dead, 9);
        WriteBytes(record, MoveRecord(HFSOf(flyer, false), named, HFSOf(fixture.inputRoot + "/BKWApproved/Flyer.qvt", false),
                                      HFSOf(fixture.inputRoot + "/Flyer~qv" + Tail(dead, 2), false), "QVTRANSFER 1\n"));

        std::vector<std::string> done, again;
        fixture.NewManager()->RecoverCutShortTransfers(&done);
        fixture.NewManager()->RecoverCutShortTransfers(&again);

        EXPECT_TRUE(Present(victim));
        EXPECT_EQ(ReadWholeFile(victim), victimBytes);
        EXPECT_EQ(ReadWholeFile(flyer), flyerBytes);
        EXPECT_TRUE(Present(record)) << "the record stays where it was";
        ASSERT_EQ(Mentions(done, record), 1) << (done.empty() ? "" : done.front());
        EXPECT_EQ(Mentions(done, "not acted on"), 1) << "a record where others may write is never believed";
        EXPECT_EQ(Mentions(again, record), 0) << "told once";
        EXPECT_EQ(Mentions(done, "put back whole"), 0);
    }
}

// ---- A move cut short, then a new file under the source's name ----------------------------------

TEST(RecoveryTrust, AMovedPageIsKeptWhenAnotherFileTookItsSourceName)
{
    CDecisionInput fixture;
    fixture.Build();
    long const dead = DeadPid();
    std::string const flyer = fixture.inputRoot + "/Flyer.qvt";
    std::string const temporary = fixture.inputRoot + "/BKWApproved/Flyer~qv" + Tail(dead, 1);
    std::string const page = ReadWholeFile(flyer);
    ASSERT_EQ(std::rename(flyer.c_str(), temporary.c_str()), 0); // the crash came after the first step
    WriteBytes(flyer, "the job sent again by the RIP");
    std::string const record = RecordOf(dead, 9);
    WriteBytes(record, MoveRecord(HFSOf(flyer, false), HFSOf(temporary, false),
                                  HFSOf(fixture.inputRoot + "/BKWApproved/Flyer.qvt", false),
                                  HFSOf(fixture.inputRoot + "/Flyer~qv" + Tail(dead, 2), false)));

    std::vector<std::string> done;
    fixture.NewManager()->RecoverCutShortTransfers(&done);

    EXPECT_EQ(ReadWholeFile(temporary), page) << "the page's only copy stays";
    EXPECT_EQ(ReadWholeFile(flyer), "the job sent again by the RIP");
    EXPECT_TRUE(Present(record));
    EXPECT_EQ(Mentions(done, "put back whole:"), 0);
    EXPECT_EQ(Mentions(done, "could not be put back whole"), 1);
}

// ---- Another workstation's work in progress ---------------------------------------------------------

// Who made the names of ours in a case below: a child that ends, one that
// runs on (holding a record of this data root, as a Quarryview at work on it
// does, or none), this process, or process 1 (names bearing its number).
enum Maker_Type { kEndedChild, kRunningChild, kRecordingChild, kThisProcess, kProcessOne };

// Names of ours made as the given host and boot: a spare and a full
// temporary standing for a free page name. A child makes them and ends, or
// makes them and runs on until *running is closed; or this process makes
// them. The maker's pid is given.
long MadeBy(CDecisionInput& fixture, Maker_Type maker, char const* host, char const* boot, std::string* spare,
    std::string* temporary, int* running)
{
    auto make = [&](std::string const& file) {
        transfer_records::CFolderLayer const at({HFSOf(fixture.inputRoot, true)});
        std::string a = transfer_records::NameOfOurs(HFSOf(fixture.inputRoot + "/Flyer.qvt", false), false,
                                                     transfer_records::kSpareMark);
        std::string b = transfer_records::NameOfOurs(HFSOf(fixture.inputRoot + "/BKWApproved/Lost.qvt", false), false,
                                                     transfer_records::kOwnMark);
        if (maker == kProcessOne) {
            a = HFSOf(fixture.inputRoot + "/Flyer~qvs" + Tail(1, 1), false);
            b = HFSOf(fixture.inputRoot + "/BKWApproved/Lost~qv" + Tail(1, 2), false);
        }
        bool const ok = at.CreateNew(a) == 0 && at.CreateNew(b) == 0;
        std::string pa, pb;
        if (ok && PlatformHFSToPOSIX(a.c_str(), &pa) && PlatformHFSToPOSIX(b.c_str(), &pb)) {
            WriteBytes(pa, "a result being written");
            WriteBytes(pb, "a page on its way");
            WriteBytes(file, pa + "\n" + pb + "\n");
        }
    };
    std::string const file = fixture.scratch->Posix("made.txt");
    long pid = maker == kProcessOne ? 1 : static_cast<long>(getpid());
    if (maker == kThisProcess || maker == kProcessOne) {
        make(file);
    } else {
        int made[2], hold[2];
        if (pipe(made) != 0 || pipe(hold) != 0)
            return 0;
        pid_t const child = fork();
        if (child == 0) {
            if (host != nullptr)
                setenv("QUARRYVIEW_HOST_TAG", host, 1);
            if (boot != nullptr)
                setenv("QUARRYVIEW_BOOT_TAG", boot, 1);
            close(hold[1]);
            std::string record;
            int recordFd = -1;
            if (maker == kRecordingChild && !transfer_records::WriteRecord("QVTRANSFER 2\nE\n", &record, &recordFd))
                _exit(1);
            make(file);
            close(made[1]); // the names are there
            char byte = 0;
            if (maker != kEndedChild)
                while (read(hold[0], &byte, 1) < 0 && errno == EINTR) { }
            transfer_records::EndRecord(&record, &recordFd);
            _exit(0);
        }
        close(made[1]);
        close(hold[0]);
        char byte = 0;
        while (read(made[0], &byte, 1) < 0 && errno == EINTR) { }
        close(made[0]);
        pid = static_cast<long>(child);
        if (maker == kEndedChild) {
            close(hold[1]);
            int status = 0;
            waitpid(child, &status, 0);
        } else {
            *running = hold[1];
        }
    }
    std::ifstream in(file);
    std::getline(in, *spare);
    std::getline(in, *temporary);
    std::filesystem::remove(file);
    return pid;
}

// No record of this data root names them: whoever made them (another
// workstation, this one before its last start, this one now under another
// data root) may still need them. They stay as they are, told once each with
// whose they are as far as their tags say.
TEST(RecoveryTrust, NamesNoRecordNamesStayAndAreToldOnceWhoeverMadeThem)
{
    std::string const ownHost = PlatformHostTag(), ownBoot = PlatformBootTag();
    std::string const otherHost = ownHost == "0badc0de" ? "1badc0de" : "0badc0de";
    std::string const otherBoot = ownBoot == "0badb007" ? "1badb007" : "0badb007";
    struct SCase {
        char const* label;
        char const* host;
        char const* boot;
        Maker_Type maker;
        std::string whose; // "<pid>" stands for the maker's
        bool bootedSince = false; // this boot began after the names last changed
    } const cases[] = {
        {"another workstation", otherHost.c_str(), nullptr, kEndedChild, "a name of another workstation's"},
        {"another workstation's earlier boot", otherHost.c_str(), otherBoot.c_str(), kEndedChild,
            "a name of another workstation's"},
        {"this workstation before its last start", nullptr, otherBoot.c_str(), kEndedChild,
            "a name this workstation left before it last started", true},
        {"this workstation before its last start, the names changed since", nullptr, otherBoot.c_str(), kEndedChild,
            "a name this workstation left before it last started"},
        {"a process of this workstation that ended", nullptr, nullptr, kEndedChild,
            "a name left by process <pid> of this workstation, which has ended"},
        {"a Quarryview of this data root that still runs", nullptr, nullptr, kRecordingChild,
            "a name of process <pid> of this workstation, which still runs"},
        {"a process of this workstation that runs and holds no record here", nullptr, nullptr, kRunningChild,
            "a name of process <pid> of this workstation, which is no Quarryview at work on this data root"},
        {"process 1", nullptr, nullptr, kProcessOne,
            "a name of process 1 of this workstation, which is no Quarryview at work on this data root"},
        {"this program", nullptr, nullptr, kThisProcess,
            "a name this Quarryview (process <pid>) made that no record names"},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.label);
        CDecisionInput fixture;
        fixture.Build();
        std::string spare, temporary;
        int running = -1;
        long const pid = MadeBy(fixture, c.maker, c.host, c.boot, &spare, &temporary, &running);
        ASSERT_FALSE(spare.empty());
        ASSERT_FALSE(temporary.empty());
        std::string whose = c.whose;
        if (size_t const at = whose.find("<pid>"); at != std::string::npos)
            whose.replace(at, 5, std::to_string(pid));

        std::vector<std::string> done, again;
        // Even when this boot began after they were written.
        if (c.bootedSince)
            setenv("QUARRYVIEW_BOOT_TIME", std::to_string(time(nullptr) + 3600).c_str(), 1);
        fixture.NewManager()->RecoverCutShortTransfers(&done);
        // A later listing (a refresh's) tells them no more.
        CTransferRecovery::Sweep(
            {fixture.connection.ImagePath(), fixture.connection.OutputPath(), fixture.connection.BackupPath()}, &again);
        unsetenv("QUARRYVIEW_BOOT_TIME");
        if (running >= 0)
            close(running); // the child ends
        while ((c.maker == kRunningChild || c.maker == kRecordingChild) && waitpid(static_cast<pid_t>(pid), nullptr, 0) < 0 && errno == EINTR) { }

        EXPECT_EQ(ReadWholeFile(spare), "a result being written");
        EXPECT_EQ(ReadWholeFile(temporary), "a page on its way");
        EXPECT_FALSE(Present(fixture.inputRoot + "/BKWApproved/Lost.qvt")) << "never renamed to a name no record gave";
        // Each page by its own name; one that no longer stands beside its name of ours by none.
        EXPECT_EQ(Mentions(done, "A page of 'Flyer.qvt' stands under " + whose + ": '" + spare + "'"), 1)
            << ::testing::PrintToString(done);
        EXPECT_EQ(Mentions(done, "A page stands under " + whose + ": '" + temporary + "'"), 1);
        EXPECT_TRUE(again.empty()) << again.front();
    }
}

// ---- A reserved name another program took ------------------------------------------------------------

// A record of a writer that died names a page-buffer name it reserved. What
// stands there now is an empty file another program just made and holds
// open (a page the RIP began at that number): the record never said it made
// a file there, or says it made another one. That file stays, and is told
// on the event log and on standard error; only the file the record says it
// made goes. The record goes either way.
TEST(RecoveryTrust, AReservedNameAnotherProgramTookIsKeptAndTold)
{
    enum Said_Type { kNothingSaid, kAnotherFile, kThisFile };
    struct SCase {
        char const* label;
        Said_Type said;
        bool kept;
    } const cases[] = {
        {"the record never said which file it made", kNothingSaid, true},
        {"the record says it made another file", kAnotherFile, true},
        {"the record says it made this very file", kThisFile, false},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.label);
        CDecisionInput fixture;
        fixture.Build();
        long const dead = DeadPid();
        std::string const page = fixture.inputRoot + "/00000009.PGB";
        std::string const record = RecordOf(dead, 3);
        auto write = [&](std::string const& device, std::string const& inode) {
            std::string text = "QVTRANSFER 2\nN\n" + Field(HFSOf(page, false)) + Field("") + Field("") + "E\n";
            if (!device.empty())
                text += "I\n" + Field(device) + Field(inode);
            WriteBytes(record, text);
        };
        struct stat folder;
        ASSERT_EQ(stat(fixture.inputRoot.c_str(), &folder), 0);
        // Made after the record, as a page begun once the writer had died.
        if (c.said == kNothingSaid)
            write("", "");
        else if (c.said == kAnotherFile)
            write(std::to_string(folder.st_dev), "1");
        int const held = open(page.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE(held, 0);
        struct stat st;
        ASSERT_EQ(fstat(held, &st), 0);
        if (c.said == kThisFile)
            write(std::to_string(st.st_dev), std::to_string(st.st_ino));

        std::vector<std::string> done;
        testing::internal::CaptureStderr();
        fixture.NewManager()->RecoverCutShortTransfers(&done);
        std::string const said = testing::internal::GetCapturedStderr();
        close(held);

        std::string const told = "An empty file at a name Quarryview reserved was left alone: '" + page + "'";
        EXPECT_EQ(Present(page), c.kept);
        EXPECT_EQ(Mentions(done, told), c.kept ? 1 : 0) << ::testing::PrintToString(done);
        EXPECT_EQ(said.find(told) != std::string::npos, c.kept) << said;
        EXPECT_FALSE(Present(record));
    }
}

// ---- A record of another version ----------------------------------------------------------------------

TEST(RecoveryTrust, ARecordOfAnotherVersionIsKeptWithWhatItNames)
{
    CDecisionInput fixture;
    fixture.Build();
    long const dead = DeadPid();
    std::string const spare = fixture.inputRoot + "/Flyer~qvs" + Tail(dead, 1);
    WriteBytes(spare, "a result the newer version committed");
    std::string const record = RecordOf(dead, 9);
    std::string const text = "QVTRANSFER 3\nP 1000\n" + Field("Flyer") + Field(HFSOf(spare, false)) +
                             Field(HFSOf(fixture.inputRoot + "/Flyer.qvt", false)) +
                             Field(HFSOf(fixture.inputRoot + "/Flyer.qvt", false)) + Field("") + Field("") +
                             Field("") + "X 1\nE\n";
    WriteBytes(record, text);

    std::vector<std::string> done, again;
    fixture.NewManager()->RecoverCutShortTransfers(&done);
    fixture.NewManager()->RecoverCutShortTransfers(&again);

    EXPECT_EQ(ReadWholeFile(record), text);
    EXPECT_EQ(ReadWholeFile(spare), "a result the newer version committed");
    EXPECT_EQ(Mentions(done, record), 1);
    EXPECT_EQ(Mentions(again, record), 0);
    std::filesystem::remove(record);
}

// ---- A page operation's commit met by later changes -----------------------------------------------------

// One result step of a page operation's record (HFS paths).
std::string ResultStep(bool drop, std::string const& temporary, std::string const& destination,
                       std::string const& source)
{
    return std::string("P ") + (drop ? "1" : "0") + "000\n" + Field("Flyer") + Field(temporary) +
           Field(destination) + Field(source) + Field("") + Field("") + Field("");
}

std::string CountStep(std::string const& file, int count)
{
    return "P 0000\n" + Field("Flyer") + Field("") + Field(file) + Field(file) + Field("") + Field("") +
           Field(std::to_string(count));
}

TEST(RecoveryTrust, ASourceChangedAfterTheCrashIsNotReplaced)
{
    CDecisionInput fixture;
    fixture.Build();
    long const dead = DeadPid();
    std::string const flyer = fixture.inputRoot + "/Flyer.qvt";
    std::string const result = fixture.inputRoot + "/Flyer~qvs" + Tail(dead, 1);
    WriteBytes(result, "the rotated page");
    std::string const record = RecordOf(dead, 9);
    WriteBytes(record, "QVTRANSFER 2\n" + ResultStep(false, HFSOf(result, false), HFSOf(flyer, false),
                                                     HFSOf(flyer, false)) + "E\n");
    // Changed after the result was complete, by the file system's clock
    // (which may tick coarser than the two writes lie apart).
    struct stat made, changed;
    ASSERT_EQ(stat(result.c_str(), &made), 0);
    auto const limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
        WriteBytes(flyer, "the page as another workstation changed it");
        ASSERT_EQ(stat(flyer.c_str(), &changed), 0);
    } while (std::make_pair(changed.st_ctim.tv_sec, changed.st_ctim.tv_nsec) <=
                 std::make_pair(made.st_ctim.tv_sec, made.st_ctim.tv_nsec) &&
             std::chrono::steady_clock::now() < limit);

    std::vector<std::string> done;
    fixture.NewManager()->RecoverCutShortTransfers(&done);

    EXPECT_EQ(ReadWholeFile(flyer), "the page as another workstation changed it");
    EXPECT_FALSE(Present(result));
    EXPECT_FALSE(Present(record));
    EXPECT_EQ(Mentions(done, "could not put"), 1);
}

TEST(RecoveryTrust, ACountIsNotWrittenIntoAFileThatTookAResultsName)
{
    CDecisionInput fixture;
    fixture.Build();
    long const dead = DeadPid();
    std::string const flyer = fixture.inputRoot + "/Flyer.qvt";
    std::string const result = fixture.inputRoot + "/Flyer~qvs" + Tail(dead, 1);
    WriteBytes(result, "the rotated page");
    // Another file took the result's new name while the program was down.
    CFolderTree input(fixture.inputRoot);
    CDecisionInput::Page(input, "Flyer R.qvt", 8, "Stranger", 1, {"Black"}, 1);
    std::string const stranger = fixture.inputRoot + "/Flyer R.qvt";
    std::string const strangerBytes = ReadWholeFile(stranger);
    std::string const record = RecordOf(dead, 9);
    WriteBytes(record, "QVTRANSFER 2\n" +
                           ResultStep(true, HFSOf(result, false), HFSOf(stranger, false), HFSOf(flyer, false)) +
                           CountStep(HFSOf(stranger, false), 2) + "E\n");
    std::string const flyerBytes = ReadWholeFile(flyer);

    std::vector<std::string> done;
    fixture.NewManager()->RecoverCutShortTransfers(&done);

    EXPECT_EQ(ReadWholeFile(stranger), strangerBytes);
    EXPECT_EQ(ReadWholeFile(flyer), flyerBytes);
    EXPECT_FALSE(Present(result));
    EXPECT_FALSE(Present(record));
}

// ---- A move to another file system whose source grows as its copy ends ----------------------------

// Appends to the source the first time it is renamed or removed once its
// copy has begun: after the copy's last byte, before the source goes.
struct SGrowAtTheEnd {
    std::string source;
    std::string bytes;
    bool copied = false;
    bool done = false;

    static int Hook(void* context, SFileCall const& call)
    {
        auto* self = static_cast<SGrowAtTheEnd*>(context);
        if (call.kind == kFileCallCopyChunk)
            self->copied = true;
        bool const touchesSource = (call.kind == kFileCallUnlink && call.path != nullptr && self->source == call.path) ||
                                   (call.kind == kFileCallRename && call.from != nullptr && self->source == call.from);
        if (self->copied && !self->done && touchesSource) {
            self->done = true;
            int const fd = open(self->source.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            if (fd >= 0) {
                EXPECT_EQ(write(fd, self->bytes.data(), self->bytes.size()), static_cast<ssize_t>(self->bytes.size()));
                close(fd);
            }
        }
        return 0;
    }
};

TEST(RecoveryTrust, ATransferAcrossFileSystemsKeepsASourceThatGrowsAsItsCopyEnds)
{
    CScratchFolder here;
    CScratchFolder there("/dev/shm");
    ASSERT_TRUE(here.Valid() && there.Valid());
    if (SameFileSystem(here.Posix(), there.Posix()))
        GTEST_SKIP() << "/dev/shm and the test folder are one file system";
    std::string const source = here.Posix("Flyer.qvt");
    std::string const destination = there.Posix("Flyer.qvt");
    std::string const page = PatternBytes(128 * 1024);
    WriteBytes(source, page);

    CJobTransfer transfer(false);
    transfer.SetRoot(HFSOf(there.Posix(), true));
    transfer.SetHome(HFSOf(here.Posix(), true));
    transfer.Add(0, 0, HFSOf(source, false), HFSOf(destination, false), false);
    ASSERT_TRUE(transfer.Begin());
    SGrowAtTheEnd grow{source, PatternBytes(4096, 9)};
    PlatformSetFileFaultHook(&SGrowAtTheEnd::Hook, &grow);
    CJobTransfer::Step_Type step = CJobTransfer::kStepNone;
    bool stranded = true;
    bool const moved = transfer.Transfer(0, nullptr, &step, &stranded);
    PlatformSetFileFaultHook(nullptr, nullptr);

    ASSERT_TRUE(grow.done);
    EXPECT_FALSE(moved);
    EXPECT_FALSE(stranded);
    EXPECT_EQ(ReadWholeFile(source), page + grow.bytes);
    EXPECT_FALSE(Present(destination));
    std::string undone;
    EXPECT_TRUE(transfer.Undo(&undone)) << undone;
    EXPECT_TRUE(std::filesystem::is_empty(there.Posix()));
}

} // namespace

// A link a stranger named like the source its writer set aside is not the
// source: it never takes the source's name.
TEST(RecoveryTrust, ALinkNamedLikeASetAsideSourceStaysWhereItIs)
{
    CDecisionInput fixture;
    fixture.Build();
    long const dead = DeadPid();
    std::string const flyer = fixture.inputRoot + "/Flyer.qvt";
    std::string const temporary = fixture.inputRoot + "/BKWApproved/Flyer~qv" + Tail(dead, 1);
    std::string const page = ReadWholeFile(flyer);
    ASSERT_EQ(std::rename(flyer.c_str(), temporary.c_str()), 0);
    std::string const outside = fixture.scratch->Posix("elsewhere.txt");
    WriteBytes(outside, "not a page");
    std::string const link = fixture.inputRoot + "/.Flyer.qvt.qvaside-h" + PlatformHostTag() + "-b" +
                             PlatformBootTag() + "-" + std::to_string(dead) + "-0";
    ASSERT_EQ(symlink(outside.c_str(), link.c_str()), 0);
    std::string const record = CTransferRecovery::RecordsFolder() + "/.qvtransfer~qv" + Tail(dead, 9);
    WriteBytes(record, MoveRecord(HFSOf(flyer, false), HFSOf(temporary, false),
                                  HFSOf(fixture.inputRoot + "/BKWApproved/Flyer.qvt", false), ""));

    std::vector<std::string> done;
    fixture.NewManager()->RecoverCutShortTransfers(&done);

    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0) << "the link stays under its own name";
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_FALSE(lstat(flyer.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) << "the link never took the page's name";
    EXPECT_EQ(ReadWholeFile(outside), "not a page");
    bool const pageKept = ReadWholeFile(temporary) == page || ReadWholeFile(flyer) == page ||
                          ReadWholeFile(fixture.inputRoot + "/BKWApproved/Flyer.qvt") == page;
    EXPECT_TRUE(pageKept) << ::testing::PrintToString(done);
}

// ---- Who may write the records -------------------------------------------------------------------------

namespace {

// Two accounts other than this one: a member of a group (by its primary
// group) and one that is not in that group at all, as /etc/passwd and
// /etc/group say; false when the system has no such pair.
struct SAccounts {
    uid_t member = 0, stranger = 0;
    gid_t group = 0;
    std::string groupName;
};

bool FindAccounts(SAccounts* found)
{
    std::vector<struct passwd> accounts;
    std::vector<std::string> names;
    setpwent();
    while (struct passwd* entry = getpwent()) {
        if (entry->pw_uid == geteuid())
            continue;
        accounts.push_back(*entry);
        names.push_back(entry->pw_name);
    }
    endpwent();
    for (size_t m = 0; m < accounts.size(); ++m) {
        struct group const* group = getgrgid(accounts[m].pw_gid);
        if (group == nullptr || accounts[m].pw_gid == getegid())
            continue;
        std::vector<std::string> listed;
        for (char** member = group->gr_mem; member != nullptr && *member != nullptr; ++member)
            listed.push_back(*member);
        for (size_t s = 0; s < accounts.size(); ++s) {
            if (accounts[s].pw_uid == accounts[m].pw_uid || accounts[s].pw_gid == accounts[m].pw_gid ||
                std::find(listed.begin(), listed.end(), names[s]) != listed.end())
                continue;
            found->member = accounts[m].pw_uid;
            found->stranger = accounts[s].pw_uid;
            found->group = accounts[m].pw_gid;
            found->groupName = group->gr_name;
            return true;
        }
    }
    return false;
}

struct SOwnersCase {
    char const* label;
    bool sharedGroup;
    bool folderByMember, folderByStranger; // else this account's
    bool recordByMember, recordByStranger; // else this account's
    bool plainPageAsTemporary;
    bool actedOn;
    char const* told; // the words that say why not ("" when acted on)
};

} // namespace

// A record is acted on only when the folder of records and the record are
// this account's, or a member's of the shared group, and its temporary is a
// name of ours derived from the page it moves. A stranger's record that
// calls another job's page its temporary would otherwise have that page
// renamed to the record's source.
TEST(RecoveryTrust, OnlyRecordsOfThisAccountOrTheSharedGroupsMembersAreActedOn)
{
    SAccounts accounts;
    bool const canGiveAway = geteuid() == 0 && FindAccounts(&accounts);
    SOwnersCase const cases[] = {
        {"this account's", false, false, false, false, false, false, true, ""},
        {"a member's folder and record", true, true, false, true, false, false, true, ""},
        {"a non-member's folder with the shared group", true, false, true, false, false, false, false,
         "Jobs cut short cannot be recovered. The Folder of Records belongs to another Account:"},
        {"a non-member's record in a member's folder", true, true, false, false, true, false, false,
         "belongs to another Account: it is not acted on"},
        {"a record naming a plain page as its temporary", false, false, false, false, false, true, false,
         "as a name of Quarryview's that it is not: it is not acted on"},
    };
    std::string const records = CTransferRecovery::RecordsFolder();
    for (SOwnersCase const& c : cases) {
        SCOPED_TRACE(c.label);
        bool const givesAway = c.sharedGroup || c.folderByMember || c.folderByStranger || c.recordByMember ||
                               c.recordByStranger;
        if (givesAway && !canGiveAway) {
            std::printf("skipped here (needs root and two other accounts): %s\n", c.label);
            continue;
        }
        if (c.sharedGroup)
            setenv("QUARRYVIEW_SHARED_GROUP", accounts.groupName.c_str(), 1);
        PlatformReloadVolumes();
        std::filesystem::remove_all(records);
        transfer_records::RecordsFolder();
        CDecisionInput fixture;
        fixture.Build();
        long const dead = DeadPid();
        // Other.qvt was on its way to the approved folder when its writer died.
        std::string const source = fixture.inputRoot + "/Other.qvt";
        std::string const temporary = fixture.inputRoot + "/BKWApproved/Other~qv" + Tail(dead, 1);
        std::string const page = ReadWholeFile(source);
        ASSERT_EQ(std::rename(source.c_str(), temporary.c_str()), 0);
        std::string const flyer = fixture.inputRoot + "/Flyer.qvt";
        std::string const flyerBytes = ReadWholeFile(flyer);
        std::string const named = c.plainPageAsTemporary ? flyer : temporary;
        std::string const record = RecordOf(dead, 9);
        WriteBytes(record, MoveRecord(HFSOf(source, false), HFSOf(named, false),
                                      HFSOf(fixture.inputRoot + "/BKWApproved/Other.qvt", false),
                                      HFSOf(fixture.inputRoot + "/Other~qv" + Tail(dead, 2), false)));
        auto owner = [&](bool member, bool stranger) {
            return member ? accounts.member : stranger ? accounts.stranger : geteuid();
        };
        gid_t const group = c.sharedGroup ? accounts.group : getegid();
        ASSERT_EQ(chown(records.c_str(), owner(c.folderByMember, c.folderByStranger), group), 0);
        ASSERT_EQ(chmod(records.c_str(), c.sharedGroup ? 02770 : 0700), 0);
        ASSERT_EQ(chown(record.c_str(), owner(c.recordByMember, c.recordByStranger), group), 0);
        ASSERT_EQ(chmod(record.c_str(), c.sharedGroup ? 0660 : 0600), 0);

        std::vector<std::string> done;
        fixture.NewManager()->RecoverCutShortTransfers(&done);

        EXPECT_EQ(ReadWholeFile(flyer), flyerBytes) << "another job's page is never moved";
        if (c.actedOn) {
            EXPECT_EQ(ReadWholeFile(source), page) << ::testing::PrintToString(done);
            EXPECT_FALSE(Present(temporary));
            EXPECT_FALSE(Present(record));
            EXPECT_EQ(Mentions(done, "A job cut short (Approved) was put back whole"), 1);
        } else {
            EXPECT_FALSE(Present(source)) << ::testing::PrintToString(done);
            EXPECT_EQ(ReadWholeFile(temporary), page);
            EXPECT_TRUE(Present(record)) << "the record stays as it is";
            EXPECT_EQ(Mentions(done, "put back whole"), 0);
            EXPECT_EQ(Mentions(done, c.told), 1) << ::testing::PrintToString(done);
        }
        unsetenv("QUARRYVIEW_SHARED_GROUP");
    }
    PlatformReloadVolumes();
    std::filesystem::remove_all(records);
    transfer_records::RecordsFolder();
}
