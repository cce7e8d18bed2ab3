// Deleting a separation, or moving one to another page, rewrites the
// separation count in the files its pages keep. On a RIP input's page with three separations, one file each, the
// Magenta one is deleted from a held, an approved and a backup job (the
// files go from the disk) and from a job in the page-buffer folder (the RIP
// is asked, and takes the request or drops it). At the name of Black, a file
// the page keeps, a stranger may have put a link to an operator's page
// elsewhere, a FIFO or a folder: the delete is refused before anything goes,
// the operator is told what stands there, and the planted thing, its target
// and every header stay as they were. Without a stranger the files left say
// two separations, except when the RIP took nothing: then every header is as
// it was.
//
// Each delete runs in a child process with a bound: one that waited on the
// FIFO would otherwise hold the suite. The fake RIP runs in that child too:
// a process forked beside a running thread may inherit a lock that thread
// held, and hang for that alone. A move refuses a stranger's link or
// folder at a name it would rewrite in the same way, before the list changes.
#include "inputs/rip/RIPJobManager.h"

#include "inputs/rip/RIPConnection.h"
#include "platform/RecordingDialogs.h"
#include "support/FakeRIP.h"
#include "support/FilesTestSupport.h"
#include "support/JobFixtures.h"
#include "support/PGBBytes.h"
#include "support/RIPFolder.h"

#include "BoundedChild.h"
#include "PlantedThings.h"

#include <gtest/gtest.h>

#include <optional>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

using qvtest::Plant;
enum class RIPAnswer { NotAsked, Takes, Drops };

// A page buffer whose bytes tell it apart, saying how many separations its
// page has: page 1 of job 1 "Brochure", as the list made here holds it (a
// delete reads the job again under its lock, and the files must say what
// the list says).
std::string PageBytes(uint32_t seed, int separations)
{
    qvtest::SPGBPageLayout layout;
    layout.seed = seed;
    layout.blankLine = 64;
    qvtest::SPGBKeys keys = qvtest::PGBLayoutKeys(layout);
    keys.Set("/NumSeparations", std::to_string(separations)).Set("/JobNumber", "1").Set("/PageNumber", "1");
    return qvtest::BuildPGBPage(layout, keys).bytes;
}

struct SCase {
    char const* name;
    int location;
    RIPAnswer rip;
    Plant plant;
};

void PrintTo(SCase const& c, std::ostream* os)
{
    *os << c.name;
}

class DeleteSeparationCounts : public testing::TestWithParam<SCase> {
protected:
    static constexpr char const* kFiles[3] = {"00000001.PGB", "00000002.PGB", "00000003.PGB"};
    static constexpr char const* kColors[3] = {"Cyan", "Magenta", "Black"};

    std::string FolderOf(int location) const
    {
        switch (location) {
            case kScanPathHold:
                return "BKWHold/";
            case kScanPathApproved:
                return "BKWApproved/";
            case kScanPathBackup:
                return "BKWBackup/";
            default:
                return "";
        }
    }
};

TEST_P(DeleteSeparationCounts, TheFilesLeftCarryTheCountOnlyWhenTheirNamesHoldPlainFilesAndTheDeleteHappened)
{
    SCase const& c = GetParam();
    qvtest::CScratchFolder scratch;
    qvtest::CRIPFolder rip(scratch.Posix("PageBuffers"));
    rip.Control().ScanFolders().File("BKWHold.lck", "");
    std::string const folder = FolderOf(c.location);
    for (int s = 0; s < 3; ++s)
        rip.File(folder + kFiles[s], PageBytes(uint32_t(s + 1), 3));

    // What the stranger put at Black's name.
    std::string const black = rip.Posix(folder + kFiles[2]);
    std::string const operatorsPage = scratch.Posix("Elsewhere/00000009.PGB");
    fs::create_directories(scratch.Posix("Elsewhere"));
    qvtest::WriteWholeFile(operatorsPage, PageBytes(9, 3));
    ASSERT_TRUE(qvtest::PlantAt(black, c.plant, operatorsPage));

    // The delete, in a child: the names of each job the RIP was sent (a
    // line of its own, first), what the delete answers, how many
    // separations the page keeps in the list, and what the operator was told.
    std::string said;
    bool const ended = qvtest::RunBounded(
        20,
        [&](std::string* text) {
            qvtest::SFakeRIPSetup setup;
            if (c.rip == RIPAnswer::Drops)
                setup.control = qvtest::FakeRIPFault::CloseEarly;
            qvtest::CFakeRIP fake(setup);
            if (fake.Port() == 0) {
                *text = "no port for the fake RIP\n";
                return;
            }
            CRIPConnection input;
            input.SetImagePath(rip.HFS().c_str());
            input.SetMachineName("127.0.0.1");
            input.SetRIPPort(fake.Port());
            CRIPJobManager jobs(nullptr);
            jobs.SetContext(nullptr, &input, nullptr, nullptr, nullptr, 0);
            CRIPJob job = qvtest::MakeJob(1, "Brochure", c.location);
            CRIPPage page = qvtest::MakePage(1, 0);
            for (int s = 0; s < 3; ++s)
                page.InsertSep(s, qvtest::MakeSep(kColors[s], kFiles[s]));
            page.SetSeparationCount(3);
            page.GetSep(1)->Select();
            job.InsertPage(0, page);
            job.Select();
            jobs.InsertJob(0, job);
            input.SetCurrentJob(0);
            CRecordingDialogs dialogs;
            dialogs.SetDefaultAnswer(true);
            // A drop before the client's end: the wait job goes after it.
            std::optional<qvtest::CHoldSendUntilDropped> hold;
            if (c.rip == RIPAnswer::Drops)
                hold.emplace(fake, 2, 1);
            bool jobsDeleted = false, pagesDeleted = false, listChanged = false;
            bool const done = jobs.DeleteSelection(&jobsDeleted, &pagesDeleted, &listChanged);
            *text = "sent:";
            for (auto const& job : fake.Jobs())
                if (job.parsed) {
                    *text += " [";
                    for (std::string const& name : job.names)
                        *text += " " + name;
                    *text += " ]";
                }
            *text += std::string("\n") + (done ? "deleted" : "refused") + "\n" +
                     std::to_string(jobs.GetJob(0)->GetPage(0)->GetSepCount()) + "\n";
            for (std::string const& warning : dialogs.Texts(AlertKind_Type::kWarning))
                *text += warning + "\n";
        },
        &said);
    ASSERT_TRUE(ended) << "the delete hung or died; it said: " << said;
    size_t const firstLineEnd = said.find('\n');
    ASSERT_NE(firstLineEnd, std::string::npos) << said;
    std::string const sent = said.substr(0, firstLineEnd);
    said.erase(0, firstLineEnd + 1);

    std::string const cyan = qvtest::ReadWholeFile(rip.Posix(folder + kFiles[0]));
    bool const pageBuffers = c.location == kScanPathPageBuffers;

    if (c.plant != Plant::None) {
        // Refused before anything went: the operator hears what stands where.
        char const* first = pageBuffers ? "Error in Deleting Pages/Separations." : "Error in Deleting Page/Separation:";
        std::string const told = std::string(first) + "\r" + qvtest::PlantedWords(c.plant) +
                                 "\r  '00000003.PGB'\rin the Folder:\r  '" + rip.Posix() + "/" + folder + "'";
        EXPECT_EQ(said, "refused\n3\n" + told + "\n");
        EXPECT_EQ(sent, "sent:") << "the RIP was asked";
        EXPECT_TRUE(fs::exists(rip.Posix(folder + kFiles[1]))) << "Magenta went";
        EXPECT_TRUE(cyan == PageBytes(1, 3)) << "Cyan's header changed";
        EXPECT_TRUE(qvtest::ReadWholeFile(operatorsPage) == PageBytes(9, 3)) << "the operator's page elsewhere changed";
        EXPECT_TRUE(qvtest::StillPlanted(black, c.plant, operatorsPage));
        return;
    }

    std::string const blackNow = qvtest::ReadWholeFile(black);
    if (c.rip == RIPAnswer::Drops) {
        // The RIP took nothing: no header says the page lost a separation,
        // and the list still holds all three.
        EXPECT_EQ(said.substr(0, 10), "refused\n3\n");
        EXPECT_EQ(sent, "sent:");
        EXPECT_TRUE(cyan == PageBytes(1, 3)) << "Cyan's header changed";
        EXPECT_TRUE(blackNow == PageBytes(3, 3)) << "Black's header changed";
        return;
    }
    EXPECT_EQ(said, "deleted\n2\n");
    EXPECT_TRUE(cyan == PageBytes(1, 2)) << "Cyan does not say two separations";
    EXPECT_TRUE(blackNow == PageBytes(3, 2)) << "Black does not say two separations";
    if (pageBuffers) {
        EXPECT_EQ(sent, "sent: [ 00000002.PGB ]");
    } else {
        EXPECT_FALSE(fs::exists(rip.Posix(folder + kFiles[1])));
        EXPECT_EQ(sent, "sent:");
    }
}

SCase const kCases[] = {
    {"HeldPlainFiles", kScanPathHold, RIPAnswer::NotAsked, Plant::None},
    {"HeldLink", kScanPathHold, RIPAnswer::NotAsked, Plant::Link},
    {"HeldFifo", kScanPathHold, RIPAnswer::NotAsked, Plant::Fifo},
    {"HeldFolder", kScanPathHold, RIPAnswer::NotAsked, Plant::Folder},
    {"ApprovedPlainFiles", kScanPathApproved, RIPAnswer::NotAsked, Plant::None},
    {"ApprovedLink", kScanPathApproved, RIPAnswer::NotAsked, Plant::Link},
    {"ApprovedFifo", kScanPathApproved, RIPAnswer::NotAsked, Plant::Fifo},
    {"ApprovedFolder", kScanPathApproved, RIPAnswer::NotAsked, Plant::Folder},
    {"BackupPlainFiles", kScanPathBackup, RIPAnswer::NotAsked, Plant::None},
    {"BackupLink", kScanPathBackup, RIPAnswer::NotAsked, Plant::Link},
    {"BackupFifo", kScanPathBackup, RIPAnswer::NotAsked, Plant::Fifo},
    {"BackupFolder", kScanPathBackup, RIPAnswer::NotAsked, Plant::Folder},
    {"RIPTakesPlainFiles", kScanPathPageBuffers, RIPAnswer::Takes, Plant::None},
    {"RIPTakesLink", kScanPathPageBuffers, RIPAnswer::Takes, Plant::Link},
    {"RIPTakesFifo", kScanPathPageBuffers, RIPAnswer::Takes, Plant::Fifo},
    {"RIPTakesFolder", kScanPathPageBuffers, RIPAnswer::Takes, Plant::Folder},
    {"RIPDropsPlainFiles", kScanPathPageBuffers, RIPAnswer::Drops, Plant::None},
    {"RIPDropsLink", kScanPathPageBuffers, RIPAnswer::Drops, Plant::Link},
    {"RIPDropsFifo", kScanPathPageBuffers, RIPAnswer::Drops, Plant::Fifo},
};

INSTANTIATE_TEST_SUITE_P(Deletes, DeleteSeparationCounts, testing::ValuesIn(kCases),
                         [](testing::TestParamInfo<SCase> const& info) { return std::string(info.param.name); });

TEST(MoveSeparationCounts, AStrangersThingAtANameTheMoveWouldRewriteRefusesItBeforeTheListChanges)
{
    for (Plant plant : {Plant::Link, Plant::Folder}) {
        SCOPED_TRACE(plant == Plant::Link ? "a link" : "a folder");
        qvtest::CScratchFolder scratch;
        qvtest::CRIPFolder rip(scratch.Posix("PageBuffers"));
        rip.Control().ScanFolders();
        // Page 1: Cyan and Magenta; page 2: Black, where Magenta is dragged.
        rip.File("BKWApproved/00000001.PGB", PageBytes(1, 2)).File("BKWApproved/00000002.PGB", PageBytes(2, 2));
        std::string const black = rip.Posix("BKWApproved/00000003.PGB");
        std::string const operatorsPage = scratch.Posix("00000009.PGB");
        qvtest::WriteWholeFile(operatorsPage, PageBytes(9, 1));
        ASSERT_TRUE(qvtest::PlantAt(black, plant, operatorsPage));

        CRIPConnection input;
        input.SetImagePath(rip.HFS().c_str());
        CRIPJobManager jobs(nullptr);
        jobs.SetContext(nullptr, &input, nullptr, nullptr, nullptr, 0);
        CRIPJob job = qvtest::MakeJob(1, "Brochure", kScanPathApproved);
        CRIPPage first = qvtest::MakePage(1, 0), second = qvtest::MakePage(2, 0);
        first.InsertSep(0, qvtest::MakeSep("Cyan", "00000001.PGB"));
        first.InsertSep(1, qvtest::MakeSep("Magenta", "00000002.PGB"));
        first.SetSeparationCount(2);
        second.InsertSep(0, qvtest::MakeSep("Black", "00000003.PGB"));
        second.SetSeparationCount(1);
        job.InsertPage(0, first);
        job.InsertPage(1, second);
        ASSERT_TRUE(jobs.InsertJob(0, job));

        CRecordingDialogs dialogs;
        EXPECT_FALSE(jobs.MoveSep(0, 0, 1, 0, 1, 1));
        EXPECT_EQ(dialogs.Texts(AlertKind_Type::kWarning),
                  std::vector<std::string>{qvtest::PlantedWords(plant) + "\r  '00000003.PGB'\rin the Folder:\r  '" +
                                           rip.Posix("BKWApproved/") + "'"});
        EXPECT_EQ(jobs.GetJob(0)->GetPage(0)->GetSepCount(), 2);
        EXPECT_EQ(jobs.GetJob(0)->GetPage(1)->GetSepCount(), 1);
        EXPECT_TRUE(qvtest::ReadWholeFile(rip.Posix("BKWApproved/00000001.PGB")) == PageBytes(1, 2));
        EXPECT_TRUE(qvtest::ReadWholeFile(operatorsPage) == PageBytes(9, 1)) << "the operator's page elsewhere changed";
        EXPECT_TRUE(qvtest::StillPlanted(black, plant, operatorsPage));
    }
}

} // namespace
