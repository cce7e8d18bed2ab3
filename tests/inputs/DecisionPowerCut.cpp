// A power cut during a decision (the disk's model: support/PowerCuts.h): at
// each sync of the run, and after it, the disk is cut each way the model
// offers, that picture is put on the disk and the next start recovers it:
// each page stands once, under its own name, in one folder, with its notes.
//
// Beside it, records cut short by hand or by a crash at a chosen call: a
// mark the files belie, a folder swapped for a link at the first scan, and a
// folder the input stops using.
#include "inputs/folders/TransferRecords.h"
#include "inputs/folders/TransferRecovery.h"

#include "support/DecisionRuns.h"
#include "support/PowerCuts.h"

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

namespace fs = std::filesystem;
using namespace qvtest::powercuts;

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
        // Each picture once, recovered in this process as the next start would.
        std::set<std::string> taken;
        for (size_t k = 0; k < cuts.Cuts(); ++k)
            for (Disk_Type how : kEveryDisk) {
                CPowerCuts::Tree const tree = cuts.CutAt(k, how);
                if (!taken.insert(PictureKey(tree)).second)
                    continue;
                SCOPED_TRACE("power cut " + cuts.CutDescribed(k) + " (" + DiskDescribed(how) + ")");
                cuts.PutOnDisk(tree);
                {
                    CSyncsNotWaitedFor quick;
                    fixture->NewManager()->RecoverCutShortTransfers();
                }
                Snapshot const after = fixture->Snapshot();
                CheckRecovered(c.op, *fixture, before);
                CheckNotes(c.op, before, after, false);
                EXPECT_EQ(Records(), std::vector<std::string>{}) << "a record outlived its recovery";
                if (testing::Test::HasFailure())
                    return;
            }
        std::printf("%s: %zu syncs, %zu pictures recovered\n", c.op.name.c_str(), cuts.Syncs(), taken.size());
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
            EXPECT_TRUE(Says(done, "under names of Quarryview's: '" + fixture->scratch->Posix("Output/Brochure 2 K~qv")))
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
