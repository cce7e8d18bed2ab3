// Records cut short left on disk by hand, as a writer killed (or a power
// cut) at that point leaves them, and recovered: a copy to another file
// system cut short, another workstation's backup in the name an older file
// freed, notes with bytes past their recorded length, a page operation's
// result that is not whole, and the files a notes record made only to lock
// a job (or reserve a name), known after a remount and not taken for a
// later file given their inode.
#include "inputs/folders/TransferRecords.h"
#include "inputs/folders/TransferRecovery.h"
#include "platform/FileSystem.h"
#include "support/DecisionRuns.h"
#include "support/HandRecords.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace qvtest;
using namespace qvtest::decisions;
using namespace qvtest::handrecords;

namespace {

// "F <copy><replaces>" and its five names (HFS).
std::string FileLine(bool copy, bool replaces, std::string const& source, std::string const& temporary,
                     std::string const& aside, std::string const& destination, std::string const& back)
{
    return std::string("F ") + (copy ? "1" : "0") + (replaces ? "1" : "0") + "\n" + Field(source) + Field(temporary) +
           Field(aside) + Field(destination) + Field(back);
}

std::string const kPage = "the page's bytes, all of them";

} // namespace

// A move to another file system killed while its copy was being written: the
// copy under our temporary holds the first part of the page, which still
// stands at its source. The copy goes and the job is put back whole.
TEST(RecoveryOnDisk, ACopyCutShortOnAnotherFileSystemGoesAndItsJobIsPutBack)
{
    CScratchFolder here;
    CScratchFolder there("/dev/shm");
    ASSERT_TRUE(here.Valid() && there.Valid());
    if (SameFileSystem(here.Posix(), there.Posix()))
        GTEST_SKIP() << "/dev/shm and the test folder are one file system";
    long const dead = DeadPid();
    std::string const temporary = "Other~qv" + Tail(dead, 1), back = "Other~qv" + Tail(dead, 2);
    WriteBytes(here.Posix("Other.qvt"), kPage);
    WriteBytes(there.Posix(temporary), kPage.substr(0, 8));
    std::string const record = RecordOf(dead, 3);
    WriteBytes(record, "QVTRANSFER 2\nJ\n" + Field("Other") + Field("Output") +
                      FileLine(false, false, here.HFS("Other.qvt"), there.HFS(temporary), "", there.HFS("Other.qvt"),
                               here.HFS(back)) +
                      "E\n");

    std::vector<std::string> lines;
    CTransferRecovery::RecoverCutShort({here.HFS(), there.HFS()}, &lines);
    EXPECT_EQ(ReadWholeFile(here.Posix("Other.qvt")), kPage);
    EXPECT_FALSE(Present(there.Posix(temporary))) << "the copy cut short stays";
    EXPECT_FALSE(Present(record));
    EXPECT_EQ(Mentions(lines, "A job cut short (Output) was put back whole: job 'Other', 1 file(s)"), 1)
        << ::testing::PrintToString(lines);
}

// A backup over an older Backup/Flyer.qvt killed after the older file went
// aside and before our copy took the name; another workstation then backed
// up the same job into the free name. While our temporary stands the file
// at the name is not ours: it stays, and so does the older file (told).
TEST(RecoveryOnDisk, AnotherWorkstationsBackupInTheFreedNameStays)
{
    for (bool whole : {false, true}) {
        SCOPED_TRACE(whole ? "our copy whole" : "our copy cut short");
        CScratchFolder input, backup;
        long const dead = DeadPid();
        std::string const temporary = "Flyer~qv" + Tail(dead, 1), aside = "Flyer~qv" + Tail(dead, 2);
        WriteBytes(input.Posix("Flyer.qvt"), kPage);
        WriteBytes(backup.Posix(temporary), whole ? kPage : kPage.substr(0, 5));
        WriteBytes(backup.Posix(aside), "the older backup");
        WriteBytes(backup.Posix("Flyer.qvt"), kPage); // the other workstation's
        std::string const record = RecordOf(dead, 3);
        WriteBytes(record, "QVTRANSFER 2\nJ\n" + Field("Flyer") + Field("Backup") +
                          FileLine(true, true, input.HFS("Flyer.qvt"), backup.HFS(temporary), backup.HFS(aside),
                                   backup.HFS("Flyer.qvt"), "") +
                          "E\n");

        std::vector<std::string> lines;
        CTransferRecovery::RecoverCutShort({input.HFS(), backup.HFS()}, &lines);
        EXPECT_EQ(ReadWholeFile(input.Posix("Flyer.qvt")), kPage);
        EXPECT_EQ(ReadWholeFile(backup.Posix("Flyer.qvt")), kPage) << "another's backup was taken for ours";
        EXPECT_EQ(ReadWholeFile(backup.Posix(aside)), "the older backup");
        EXPECT_FALSE(Present(backup.Posix(temporary)));
        EXPECT_EQ(Mentions(lines, "(Backup) could not be put back whole; a file stays at '" + backup.Posix(aside) + "'"), 1)
            << ::testing::PrintToString(lines);
        EXPECT_TRUE(Present(record)) << "the record stays for a later try";
        std::filesystem::remove(record);
    }
}

// A job's notes added to the notes at their destination, cut before they
// went aside: put back, the notes there are cut back to the length the
// record measured, whatever stands past it (a cut can leave bytes nobody
// wrote there).
TEST(RecoveryOnDisk, NotesAreCutBackToTheirRecordedLengthWhateverFollows)
{
    struct SCase {
        char const* label;
        std::string past;
    } const cases[] = {
        {"the job's notes", "Checked by Anna\r"},
        {"bytes nobody wrote", std::string(16, '\0')},
        {"the start of the job's notes", "Check"},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.label);
        CScratchFolder folder;
        std::filesystem::create_directories(folder.Posix("BKWApproved"));
        long const dead = DeadPid();
        std::string const there = "Approved by Ben\r";
        WriteBytes(folder.Posix("Flyer.qvt"), kPage);
        WriteBytes(folder.Posix("0000000C.txt"), "Checked by Anna\r");
        WriteBytes(folder.Posix("BKWApproved/0000000C.txt"), there + c.past);
        std::string const record = RecordOf(dead, 3);
        std::string const notesAside = "0000000C~qv" + Tail(dead, 4);
        WriteBytes(record, "QVTRANSFER 2\nJ\n" + Field("Flyer") + Field("Approved") +
                          FileLine(false, false, folder.HFS("Flyer.qvt"),
                                   folder.HFS("BKWApproved:Flyer~qv" + Tail(dead, 1)), "",
                                   folder.HFS("BKWApproved:Flyer.qvt"), folder.HFS("Flyer~qv" + Tail(dead, 2))) +
                          "T A\n" + Field(folder.HFS("0000000C.txt")) + Field("") + Field(folder.HFS(notesAside)) +
                          Field(folder.HFS("BKWApproved:0000000C.txt")) + Field("") +
                          Field(std::to_string(there.size())) + "E\n");

        std::vector<std::string> lines;
        CTransferRecovery::RecoverCutShort({folder.HFS()}, &lines);
        EXPECT_EQ(ReadWholeFile(folder.Posix("BKWApproved/0000000C.txt")), there);
        EXPECT_EQ(ReadWholeFile(folder.Posix("0000000C.txt")), "Checked by Anna\r");
        EXPECT_EQ(ReadWholeFile(folder.Posix("Flyer.qvt")), kPage);
        EXPECT_FALSE(Present(record));
        EXPECT_EQ(Mentions(lines, "(Approved) was put back whole: job 'Flyer', 1 file(s) and its notes"), 1)
            << ::testing::PrintToString(lines);
    }
}

// A page operation's commit whose result under its spare is not whole (a
// power cut kept the spare's name but not its bytes): it is not put in
// place, its source stays, and it is told.
TEST(RecoveryOnDisk, AResultThatIsNotWholeIsNotPutInPlace)
{
    struct SCase {
        char const* label;
        size_t kept; // the result's bytes that stand: 0 empty, else all but the last few
        bool ownEdits;
    } const cases[] = {
        {"an empty result", 0, false},
        {"a result shorter than its header says", 1, true},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.label);
        CDecisionInput fixture;
        fixture.Build();
        long const dead = DeadPid();
        std::string const flyer = fixture.inputRoot + "/Flyer.qvt";
        std::string const page = ReadWholeFile(flyer);
        std::string const result = fixture.inputRoot + "/Flyer~qvs" + Tail(dead, 1);
        WriteBytes(result, c.kept == 0 ? std::string() : page.substr(0, page.size() - 7));
        std::string const record = RecordOf(dead, 9);
        WriteBytes(record, "QVTRANSFER 2\nH\nP 0000\n" + Field("Flyer") + Field(HFSOf(result, false)) +
                          Field(HFSOf(flyer, false)) + Field(HFSOf(flyer, false)) + Field("") + Field("") + Field("") +
                          "E\nC\n");

        std::vector<std::string> lines;
        CAnsweringDialogs dialogs;
        if (c.ownEdits)
            fixture.NewManager()->RecoverCutShortTransfers(&lines);
        else
            CTransferRecovery::RecoverCutShort({HFSOf(fixture.inputRoot, true)}, &lines);
        EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{}) << "a recovery shows no dialog";
        EXPECT_EQ(ReadWholeFile(flyer), page) << "the page was replaced by what is not one";
        EXPECT_FALSE(Present(result));
        EXPECT_FALSE(Present(record));
        EXPECT_EQ(Mentions(lines, "A page operation cut short was put back: its result '" + result +
                                      "' is not whole; its source stays"),
                  1)
            << ::testing::PrintToString(lines);
    }
}

// ---- Files of ours known after a remount, not taken for a later file -------------------------------

namespace {

// A notes record of a writer that died, naming path as made with the given
// identity: "I" + device, inode, file system, birth.
std::string NotesRecord(long dead, std::string const& hfs, std::string const& device, std::string const& inode,
                        std::string const& fileSystem, std::string const& birth)
{
    std::string const record = RecordOf(dead, 5);
    WriteBytes(record, "QVTRANSFER 2\nN\n" + Field(hfs) + Field("") + Field("") + "E\nI\n" + Field(device) + Field(inode) +
                      Field(fileSystem) + Field(birth));
    return record;
}

struct SIdentityOf {
    std::string device, inode, fileSystem, birth;
};

SIdentityOf IdentityOfFile(std::string const& posix)
{
    SIdentityOf id;
    int const fd = open(posix.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    EXPECT_TRUE(transfer_records::IdentityOf(fd, &id.device, &id.inode, &id.fileSystem, &id.birth));
    close(fd);
    return id;
}

} // namespace

// The lock-only notes file of a job, made before a remount gave its file
// system another device number: its record's device differs, its file
// system's id, inode and birth do not. It goes.
TEST(RecoveryIdentity, ALockFileGoesAfterARemountUnderAnotherDeviceNumber)
{
    CDecisionInput fixture;
    fixture.Build();
    std::string const notes = fixture.inputRoot + "/00000007.txt";
    WriteBytes(notes, "");
    SIdentityOf const id = IdentityOfFile(notes);
    if (id.birth.empty() || id.fileSystem.empty())
        GTEST_SKIP() << "the test folder's file system keeps no births or gives no id";
    std::string const otherDevice = std::to_string(std::stoull(id.device) + 0x10000);
    std::string const record = NotesRecord(DeadPid(), HFSOf(notes, false), otherDevice, id.inode, id.fileSystem, id.birth);

    std::vector<std::string> done;
    fixture.NewManager()->RecoverCutShortTransfers(&done);
    EXPECT_FALSE(Present(notes)) << ::testing::PrintToString(done);
    EXPECT_FALSE(Present(record));
    EXPECT_EQ(Mentions(done, "left alone"), 0);
}

// A reservation removed and a page the RIP began at its name given the same
// inode (as ext4 does): its birth is not the one the record gave. It stays,
// told; so does one whose record came from a file system that keeps no births.
TEST(RecoveryIdentity, AFileGivenAReusedInodeStaysAndIsTold)
{
    for (bool births : {true, false}) {
        SCOPED_TRACE(births ? "another birth" : "no birth recorded");
        CDecisionInput fixture;
        fixture.Build();
        std::string const page = fixture.inputRoot + "/00000009.PGB";
        WriteBytes(page, "");
        SIdentityOf const id = IdentityOfFile(page);
        if (id.birth.empty())
            GTEST_SKIP() << "the test folder's file system keeps no births";
        std::string const earlier = births ? std::to_string(std::stoll(id.birth) - 60) + ".5" : "";
        std::string const record = NotesRecord(DeadPid(), HFSOf(page, false), id.device, id.inode, id.fileSystem, earlier);

        std::vector<std::string> done;
        testing::internal::CaptureStderr();
        fixture.NewManager()->RecoverCutShortTransfers(&done);
        std::string const said = testing::internal::GetCapturedStderr();
        std::string const told = "An empty file at a name Quarryview reserved was left alone: '" + page +
                                 "' cannot be shown to be the one Quarryview made";
        EXPECT_TRUE(Present(page));
        EXPECT_EQ(Mentions(done, told), 1) << ::testing::PrintToString(done);
        EXPECT_NE(said.find(told), std::string::npos);
        EXPECT_FALSE(Present(record));
    }
}

// The record's "I" line gives which file was made in a form the recovery
// reads back, the earlier form (device and inode alone) too.
TEST(RecoveryIdentity, TheIdentityLineIsReadBackInBothForms)
{
    std::string const fourFields = "QVTRANSFER 2\nN\n" + Field("Vol:a") + Field("") + Field("") + "E\nI\n" +
                                   Field("2049") + Field("77") + Field("62967c4cd10be373") + Field("1700000000.25") +
                                   "C\n";
    transfer_records::SRecord record;
    ASSERT_TRUE(transfer_records::ParseRecord(fourFields, &record));
    ASSERT_EQ(record.notes.size(), 1u);
    EXPECT_EQ(record.notes[0].device, "2049");
    EXPECT_EQ(record.notes[0].inode, "77");
    EXPECT_EQ(record.notes[0].fileSystem, "62967c4cd10be373");
    EXPECT_EQ(record.notes[0].birth, "1700000000.25");
    EXPECT_TRUE(record.notes[0].identityGiven);
    EXPECT_EQ(record.marker, 'C') << "the lines after it are read as before";

    std::string const twoFields = "QVTRANSFER 2\nN\n" + Field("Vol:a") + Field("") + Field("") + "E\nI\n" +
                                  Field("2049") + Field("77") + "S\n" + Field("Vol:a~qvs1-1.tmp");
    transfer_records::SRecord older;
    ASSERT_TRUE(transfer_records::ParseRecord(twoFields, &older));
    EXPECT_EQ(older.notes[0].device, "2049");
    EXPECT_EQ(older.notes[0].inode, "77");
    EXPECT_FALSE(older.notes[0].identityGiven);
    EXPECT_EQ(older.spares, std::vector<std::string>{"Vol:a~qvs1-1.tmp"});

    // A line made now names the file it is made of.
    CScratchFolder folder;
    WriteBytes(folder.Posix("f"), "");
    int const fd = open(folder.Posix("f").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::string const line = transfer_records::IdentityLine(fd);
    struct stat st;
    ASSERT_EQ(fstat(fd, &st), 0);
    close(fd);
    transfer_records::SRecord made;
    ASSERT_TRUE(transfer_records::ParseRecord("QVTRANSFER 2\nN\n" + Field("Vol:f") + Field("") + Field("") + "E\n" + line,
                                              &made));
    EXPECT_EQ(made.notes[0].device, std::to_string(st.st_dev));
    EXPECT_EQ(made.notes[0].inode, std::to_string(st.st_ino));
    EXPECT_TRUE(made.notes[0].identityGiven);
}
