// A job's notes go with it under the job's own record: an approve, a reject
// or an output cut at any file call and then recovered leaves the job and
// its notes together, where the job started or where it went (notes an
// earlier job of the same name left there keep their own text), and the
// event log names the job it put right.
#include "foundation/Paths.h"
#include "support/DecisionRuns.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using namespace qvtest;
using namespace qvtest::decisions;

namespace {

constexpr char kAnnasNotes[] = "Checked by Anna\r";
constexpr char kEarlierNotes[] = "Earlier Brochure: plates remade\r";

struct SNotesCase {
    char const* name;
    SOperation op;
    FixtureVolume_Type volume;
    std::string notesThere; // "" the job's new place keeps no notes
    bool earlier;           // an earlier Brochure's notes wait there
};

std::vector<SNotesCase> NotesCases()
{
    return {
        {"approve", Decide(true), kSameVolume, "Input/BKWApproved/0000000C.txt", false},
        {"reject", Decide(false), kSameVolume, "Input/BKWRejected/0000000C.txt", false},
        {"approve beside an earlier job's notes", Decide(true), kSameVolume, "Input/BKWApproved/0000000C.txt", true},
        {"output to another file system", Output(kOutputFlat), kOtherVolume, "", false},
    };
}

void Prepare(SNotesCase const& c, CDecisionInput& fixture)
{
    if (c.earlier)
        std::ofstream(fixture.inputRoot + "/BKWApproved/0000000C.txt", std::ios::binary) << kEarlierNotes;
}

int Mentioning(std::vector<std::string> const& lines, std::string const& part)
{
    int n = 0;
    for (std::string const& line : lines)
        n += line.find(part) != std::string::npos ? 1 : 0;
    return n;
}

} // namespace

TEST(DecisionNotes, CutAtEveryCallAndRecoveredAJobAndItsNotesAreTogether)
{
    for (SNotesCase const& c : NotesCases()) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CDecisionInput> fixture;
        if (!Fresh(c.op, c.volume, &fixture)) {
            std::printf("skipped here (/dev/shm is the test folder's file system): %s\n", c.name);
            continue;
        }
        Prepare(c, *fixture);
        int steps = 0;
        {
            CAnsweringDialogs dialogs;
            CFakeTicks ticks(1000, 700);
            steps = CountFileCalls([&] { EXPECT_TRUE(c.op.run(*fixture)); }, fixture->Watched());
        }
        ASSERT_GT(steps, 5);
        std::vector<SPlacedFile> const& brochure = c.op.jobs.front();
        for (int k = 1; k <= steps; ++k) {
            Fresh(c.op, c.volume, &fixture);
            Prepare(c, *fixture);
            Snapshot const before = fixture->Snapshot();
            std::string const cut = RunCutAt(c.op, *fixture, k);
            SCOPED_TRACE(cut);
            // Every third recovery is itself cut short first, as a second
            // start of the program after a crash in the first would be.
            if (k % 3 == 1)
                RecoverInChild(*fixture, 1 + (k / 3) % 7);
            std::vector<std::string> done;
            fixture->NewManager()->RecoverCutShortTransfers(&done);
            Snapshot const after = fixture->Snapshot();

            int home = 0, there = 0;
            for (SPlacedFile const& file : brochure) {
                home += after.count(file.source) && after.at(file.source) == before.at(file.source) ? 1 : 0;
                there += after.count(file.destination) && after.at(file.destination) == before.at(file.source) ? 1 : 0;
            }
            int const n = static_cast<int>(brochure.size());
            ASSERT_TRUE((home == n && there == 0) || (home == 0 && there == n))
                << home << " pages at home, " << there << " moved";
            std::string const notesHome = "Input/0000000C.txt";
            if (home == n) {
                EXPECT_EQ(after.count(notesHome) ? after.at(notesHome) : "(none)", kAnnasNotes);
                if (!c.notesThere.empty()) {
                    EXPECT_EQ(after.count(c.notesThere) ? after.at(c.notesThere) : "(none)",
                              c.earlier ? kEarlierNotes : "(none)");
                }
            } else {
                EXPECT_EQ(after.count(notesHome), 0u) << "the notes stayed behind their job";
                if (!c.notesThere.empty()) {
                    EXPECT_EQ(after.count(c.notesThere) ? after.at(c.notesThere) : "(none)",
                              c.earlier ? std::string(kEarlierNotes) + kAnnasNotes : std::string(kAnnasNotes));
                }
            }
            // Nothing of ours is left, and no other copy of the notes.
            int copies = 0;
            for (auto const& [path, bytes] : after) {
                EXPECT_EQ(path.find("~qv"), std::string::npos) << path << " is left";
                copies += bytes == kAnnasNotes || bytes == std::string(kEarlierNotes) + kAnnasNotes ? 1 : 0;
            }
            EXPECT_EQ(copies, c.notesThere.empty() && there == n ? 0 : 1);
            // A job put right is named, never taken for its notes file.
            EXPECT_EQ(Mentioning(done, "0000000C.txt"), 0) << ::testing::PrintToString(done);
            EXPECT_EQ(Mentioning(done, "A job cut short"), Mentioning(done, "job '"))
                << ::testing::PrintToString(done);
            if (testing::Test::HasFailure())
                return;
        }
    }
}

TEST(DecisionNotes, ARecoveredJobIsNamedWithWhatWasDoneToItAndItsNotes)
{
    // Cut just before the record goes: everything has arrived.
    SOperation const op = Decide(true);
    std::unique_ptr<CDecisionInput> fixture;
    ASSERT_TRUE(Fresh(op, kSameVolume, &fixture));
    int steps = 0;
    std::vector<CFileFaults::SCall> calls;
    {
        CAnsweringDialogs dialogs;
        CFakeTicks ticks(1000, 700);
        CFileFaults counting;
        for (std::string const& folder : fixture->Watched())
            counting.AlsoUnder(folder);
        EXPECT_TRUE(op.run(*fixture));
        steps = counting.Count();
        calls = counting.Calls();
    }
    // The removal of job 12's record: the first after its notes arrived.
    int notesArrived = 0, recordGone = 0;
    for (int i = 0; i < steps; ++i) {
        CFileFaults::SCall const& call = calls[size_t(i)];
        if (call.kind == kFileCallRename && call.path.find("/BKWApproved/0000000C.txt") != std::string::npos)
            notesArrived = i + 1;
        if (notesArrived > 0 && recordGone == 0 && call.kind == kFileCallUnlink &&
            call.path.find(".qvtransfer") != std::string::npos)
            recordGone = i + 1;
    }
    ASSERT_GT(recordGone, 0);
    Fresh(op, kSameVolume, &fixture);
    RunCutAt(op, *fixture, recordGone);
    std::vector<std::string> done;
    fixture->NewManager()->RecoverCutShortTransfers(&done);
    std::string const approved = PathShown(std::string(fixture->connection.ImagePath()) + "BKWApproved:");
    EXPECT_EQ(Mentioning(done, "A job cut short (Approved) was completed: job 'Brochure', 3 file(s) and its notes in '" +
                                   approved + "'"),
              1)
        << ::testing::PrintToString(done);
}

// Notes longer than anybody's (over 64 MiB) are never cut short when they
// would be added to notes waiting where the job goes: the approve is
// refused, and the job, its notes and the notes there stay as they were.
TEST(DecisionNotes, NotesTooLongToAddAreRefusedWholeAndNothingMoves)
{
    SOperation const op = Decide(true);
    std::unique_ptr<CDecisionInput> fixture;
    ASSERT_TRUE(Fresh(op, kSameVolume, &fixture));
    std::ofstream(fixture->inputRoot + "/BKWApproved/0000000C.txt", std::ios::binary) << kEarlierNotes;
    std::ofstream(fixture->inputRoot + "/0000000C.txt", std::ios::binary)
        << std::string((size_t(64) << 20) + 1, 'n');
    Snapshot const before = fixture->Snapshot();
    ASSERT_EQ(before.at("Input/0000000C.txt").size(), (size_t(64) << 20) + 1);
    {
        CAnsweringDialogs dialogs;
        CFakeTicks ticks(1000, 700);
        EXPECT_FALSE(op.run(*fixture));
    }
    Snapshot const after = fixture->Snapshot();
    EXPECT_TRUE(after == before) << "the input changed";
    for (auto const& [path, bytes] : after)
        EXPECT_EQ(path.find("~qv"), std::string::npos) << path << " is left";
}
