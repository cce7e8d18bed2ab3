// The recovery of the record forms written before anything is made: a page
// operation's record held while its results are made ("H", its commit not
// begun until "C"), a notes record written before its file (its device and
// inode given by a later "I" line), and a move across file systems that set
// its source aside under the record's back name. Records are written by hand
// in the folder of records, as a writer killed at that point leaves them.
#include "inputs/folders/TransferRecords.h"
#include "inputs/folders/TransferRecovery.h"
#include "platform/FileSystem.h"
#include "support/DecisionRuns.h"
#include "support/HandRecords.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/stat.h>

using namespace qvtest;
using namespace qvtest::decisions;
using namespace qvtest::handrecords;

namespace {

std::string Step(std::string const& temporary, std::string const& destination, std::string const& source)
{
    return "P 1000\n" + Field("Brochure") + Field(temporary) + Field(destination) + Field(source) + Field("") +
           Field("") + Field("");
}

} // namespace

// Held and never begun: only the results it names go, every page stays. Held
// and begun ("C" after the list): completed as any commit.
TEST(RecoveryRecords, AHeldCommitGoesOnlyWithTheResultsItNamesUnlessItBegan)
{
    for (bool began : {false, true}) {
        SCOPED_TRACE(began ? "begun" : "never begun");
        CScratchFolder folder;
        long const dead = DeadPid();
        WriteBytes(folder.Posix("A.qvt"), "page A");
        WriteBytes(folder.Posix("B.qvt"), "page B");
        std::string const a = "A~qvs" + Tail(dead, 1), b = "B~qvs" + Tail(dead, 2), c = "C~qvs" + Tail(dead, 3);
        WriteBytes(folder.Posix(a), "rotated A");
        WriteBytes(folder.Posix(b), "half of rotated B");
        WriteBytes(folder.Posix(c), "no record names it");
        std::string const record = RecordOf(dead, 1);
        WriteBytes(record,
            "QVTRANSFER 2\nH\n" + Step(folder.HFS(a), folder.HFS("A.qvt"), folder.HFS("A.qvt"))
                + Step(folder.HFS(b), folder.HFS("B.qvt"), folder.HFS("B.qvt")) + "E\n" + (began ? "C\n" : ""));

        std::vector<std::string> lines;
        CTransferRecovery::RecoverCutShort({folder.HFS()}, &lines);
        EXPECT_FALSE(Present(record));
        EXPECT_FALSE(Present(folder.Posix(a)));
        EXPECT_FALSE(Present(folder.Posix(b)));
        EXPECT_EQ(ReadWholeFile(folder.Posix(c)), "no record names it");
        EXPECT_EQ(ReadWholeFile(folder.Posix("A.qvt")), began ? "rotated A" : "page A");
        EXPECT_EQ(ReadWholeFile(folder.Posix("B.qvt")), began ? "half of rotated B" : "page B");
        EXPECT_EQ(Mentions(lines, began ? "was completed: 2 result(s) of job 'Brochure'"
                                        : "of job 'Brochure' cut short before its commit began was given up: 2"),
                  1)
            << ::testing::PrintToString(lines);
    }
}

// A notes record cut short before its "I" line (as an earlier version
// wrote it after the file had its name): nothing shows the file at its path
// to be the one made, whenever it was made. It stays; an empty one is told.
TEST(RecoveryRecords, ANotesFileWithoutItsIdentityStaysAndAnEmptyOneIsTold)
{
    struct SCase {
        char const* label;
        char const* bytes;
        bool before; // made before the record was written
        bool told;
    } const cases[] = {
        {"made after its record, empty", "", false, true},
        {"made after its record, written", "Checked by Anna", false, false},
        {"older than its record", "", true, true},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.label);
        CScratchFolder folder;
        long const dead = DeadPid();
        std::string const notes = folder.Posix("0000000C.txt");
        std::string const record = RecordOf(dead, 2);
        if (c.before)
            WriteBytes(notes, c.bytes);
        WriteBytes(record, "QVTRANSFER 2\nN\n" + Field(folder.HFS("0000000C.txt")) + Field("") + Field("") + "E\n");
        if (c.before) {
            // The record written a while later than the file changed.
            struct timespec later[2];
            clock_gettime(CLOCK_REALTIME, &later[0]);
            later[0].tv_sec += 60;
            later[1] = later[0];
            ASSERT_EQ(utimensat(AT_FDCWD, record.c_str(), later, 0), 0);
        } else {
            WriteBytes(notes, c.bytes);
        }

        std::vector<std::string> lines;
        CTransferRecovery::RecoverCutShort({folder.HFS()}, &lines);
        EXPECT_EQ(ReadWholeFile(notes), c.bytes);
        EXPECT_EQ(Mentions(lines, "An empty file at a name Quarryview reserved was left alone: '" + notes + "'"),
                  c.told ? 1 : 0)
            << ::testing::PrintToString(lines);
        EXPECT_FALSE(Present(record));
        for (auto const& entry : std::filesystem::directory_iterator(folder.Posix()))
            EXPECT_EQ(entry.path().filename().string(), "0000000C.txt") << "nothing else made";
    }
}

// A move across file systems sets its source aside under the record's back
// name and copies to the record's temporary. Cut short before it arrived, the
// page goes back under its name and the copy goes; arrived, the aside goes
// only when the destination holds its bytes, else it stays and is told.
TEST(RecoveryRecords, ASourceSetAsideUnderItsBackNameGoesBackOrGoesOnlyOnceItArrived)
{
    struct SCase {
        char const* label;
        char const* temporary;   // bytes at the temporary (nullptr none)
        char const* destination; // bytes at the destination (nullptr none)
        char const* marker;
        char const* atSource;      // expected afterwards (nullptr none)
        char const* atDestination; // expected afterwards
        bool backStays;
    } const cases[] = {
        {"copied in part", "pa", nullptr, "", "page", nullptr, false},
        {"copied whole, not renamed", "page", nullptr, "", "page", nullptr, false},
        {"arrived", nullptr, "page", "", nullptr, "page", false},
        {"arrived, told to go back", nullptr, "page", "R\n", "page", nullptr, false},
        {"said arrived, the destination another's", nullptr, "another page", "C\n", nullptr, "another page", true},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.label);
        CScratchFolder here, there;
        long const dead = DeadPid();
        std::string const backName = "Page~qv" + Tail(dead, 1), temporary = "Page~qv" + Tail(dead, 2);
        std::string const back = here.Posix(backName);
        WriteBytes(back, "page");
        if (c.temporary != nullptr)
            WriteBytes(there.Posix(temporary), c.temporary);
        if (c.destination != nullptr)
            WriteBytes(there.Posix("Page.qvt"), c.destination);
        std::string const record = RecordOf(dead, 3);
        WriteBytes(record,
            "QVTRANSFER 2\nF 00\n" + Field(here.HFS("Page.qvt")) + Field(there.HFS(temporary)) + Field("")
                + Field(there.HFS("Page.qvt")) + Field(here.HFS(backName)) + "E\n" + c.marker);

        std::vector<std::string> lines;
        CTransferRecovery::RecoverCutShort({here.HFS(), there.HFS()}, &lines);
        EXPECT_EQ(Present(here.Posix("Page.qvt")), c.atSource != nullptr);
        if (c.atSource != nullptr)
            EXPECT_EQ(ReadWholeFile(here.Posix("Page.qvt")), c.atSource);
        EXPECT_EQ(Present(there.Posix("Page.qvt")), c.atDestination != nullptr);
        if (c.atDestination != nullptr)
            EXPECT_EQ(ReadWholeFile(there.Posix("Page.qvt")), c.atDestination);
        EXPECT_FALSE(Present(there.Posix(temporary)));
        EXPECT_EQ(Present(back), c.backStays);
        EXPECT_EQ(Present(record), c.backStays) << "a record whose file stays is kept for a later try";
        if (c.backStays)
            EXPECT_EQ(Mentions(lines, "a file stays at '" + here.Posix(backName) + "'"), 1)
                << ::testing::PrintToString(lines);
        std::filesystem::remove(record);
    }
}

// ---- A record's birth ---------------------------------------------------------------------------------

namespace {

// A recovery of every input run at the moment a record's file is made,
// before it is locked or named, as another instance on the data root could.
struct SRecoveryAtBirth {
    std::vector<std::string> folders;
    std::vector<std::string> lines;
    int births = 0;

    static void Hook(void* context)
    {
        auto* self = static_cast<SRecoveryAtBirth*>(context);
        ++self->births;
        CTransferRecovery::RecoverCutShort(self->folders, &self->lines);
    }
};

std::set<std::string> Entries(std::string const& folder)
{
    std::set<std::string> names;
    for (auto const& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().string());
    return names;
}

} // namespace

// A recovery that meets a record between its making and its lock must find
// nothing to take: the record it leaves on disk is the writer's, whole.
TEST(RecoveryRecords, ARecoveryAtARecordsBirthLeavesItWholeOnDisk)
{
    CScratchFolder folder;
    std::string const text = "QVTRANSFER 2\nM\n" + Field(folder.HFS("Made")) + "E\n";
    std::set<std::string> const before = Entries(CTransferRecovery::RecordsFolder());
    SRecoveryAtBirth recovery;
    recovery.folders = {folder.HFS()};
    transfer_records::SetRecordBirthHook(&SRecoveryAtBirth::Hook, &recovery);
    std::string written;
    int fd = -1;
    bool const ok = transfer_records::WriteRecord(text, &written, &fd);
    transfer_records::SetRecordBirthHook(nullptr, nullptr);

    ASSERT_TRUE(ok) << transfer_records::RecordRefusal();
    EXPECT_EQ(recovery.births, 1);
    EXPECT_TRUE(Present(written)) << "the record is on disk under its name";
    EXPECT_EQ(ReadWholeFile(written), text);
    struct stat byName = {}, byFd = {};
    ASSERT_EQ(stat(written.c_str(), &byName), 0);
    ASSERT_EQ(fstat(fd, &byFd), 0);
    EXPECT_EQ(byName.st_ino, byFd.st_ino) << "the name holds the file the writer holds";
    // The record alone is new in the folder of records: its birth name is gone.
    std::set<std::string> expected = before;
    expected.insert(written);
    EXPECT_EQ(Entries(CTransferRecovery::RecordsFolder()), expected);
    // Held: a later recovery leaves it too.
    CTransferRecovery::RecoverCutShort({folder.HFS()}, nullptr);
    EXPECT_TRUE(Present(written));
    transfer_records::EndRecord(&written, &fd);
    EXPECT_EQ(Entries(CTransferRecovery::RecordsFolder()), before);
}

// A process that had this one's pid in this boot may have left records under
// the names this one's next records would take: they keep them, and the new
// record takes the next free name.
TEST(RecoveryRecords, ARecordNeverTakesTheNameOfOneLeftBehind)
{
    // The counter the next name of ours takes, read from one made now.
    std::string const mine = transfer_records::NameOfOurs("Root:x", false, "~qv");
    size_t const dash = mine.find('-', mine.find("~qv") + 3);
    long const next = std::strtol(mine.c_str() + dash + 1, nullptr, 10) + 1;
    std::vector<std::string> left;
    for (long n = next; n < next + 3; ++n) {
        left.push_back(CTransferRecovery::RecordsFolder() + "/.qvtransfer~qv"
            + Tail(static_cast<long>(getpid()), static_cast<int>(n)));
        WriteBytes(left.back(), "QVTRANSFER 2\nE\n");
    }
    std::string written;
    int fd = -1;
    ASSERT_TRUE(transfer_records::WriteRecord("QVTRANSFER 2\nE\n", &written, &fd)) << transfer_records::RecordRefusal();
    for (std::string const& path : left) {
        EXPECT_NE(written, path);
        EXPECT_EQ(ReadWholeFile(path), "QVTRANSFER 2\nE\n");
        std::filesystem::remove(path);
    }
    EXPECT_TRUE(Present(written));
    transfer_records::EndRecord(&written, &fd);
}

// A power cut can leave a record under its birth name, or cut short under its
// own, with nothing moved under it: once this workstation has started again,
// such a record of an earlier boot of its own goes. One changed in this boot
// (a clone's live work bearing an older boot's tag) and another host's stay.
TEST(RecoveryRecords, ARecordCutShortWhileWrittenBeforeThisBootGoes)
{
    CScratchFolder folder;
    std::string const otherBoot = PlatformBootTag() == "0badb007" ? "1badb007" : "0badb007";
    auto const name = [&](char const* host, std::string const& boot, int n, char const* tail) {
        return CTransferRecovery::RecordsFolder() + "/.qvtransfer~qv" + std::to_string(DeadPid()) + "-" +
               std::to_string(n) + "-" + host + "-" + boot + tail;
    };
    std::string const host = PlatformHostTag();
    std::string const otherHost = host == "0badf00d" ? "1badf00d" : "0badf00d";
    std::string const half = "QVTRANSFER 2\nM\n" + Field(folder.HFS("Made"));
    struct SCase {
        std::string path;
        bool earlier; // last changed before this boot began
        bool goes;
    } const cases[] = {
        {name(host.c_str(), otherBoot, 1, ".birth"), true, true},
        {name(host.c_str(), otherBoot, 2, ".tmp"), true, true},
        {name(host.c_str(), otherBoot, 3, ".birth"), false, false},
        {name(host.c_str(), otherBoot, 4, ".tmp"), false, false},
        {name(otherHost.c_str(), otherBoot, 5, ".birth"), true, false},
        {name(otherHost.c_str(), otherBoot, 6, ".tmp"), true, false},
    };
    for (SCase const& c : cases) {
        WriteBytes(c.path, half);
        struct timespec const longAgo[2] = {{1000, 0}, {1000, 0}};
        if (c.earlier)
            ASSERT_EQ(utimensat(AT_FDCWD, c.path.c_str(), longAgo, 0), 0);
    }
    CTransferRecovery::RecoverCutShort({folder.HFS()}, nullptr);
    for (SCase const& c : cases) {
        EXPECT_EQ(Present(c.path), !c.goes) << c.path;
        std::filesystem::remove(c.path);
    }
}
