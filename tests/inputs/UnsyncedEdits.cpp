// An edit that no record redoes (a renumbering, a separation count
// rewritten, a file or an emptied page-setup folder removed) is on disk only
// once synced. Each sync of a kind fails with EIO here, as a full or
// over-quota network share or a copy-on-write file system reports a full
// disk: the edit still changes what it changes (the list says what the
// files say), and nothing else, but it is not reported as done: the
// operator hears, once for the act, under the act's own first line, that the
// change may not be on the disk, with the folder as the operator gave it.
#include "inputs/JobManager.h"

#include "inputs/rip/RIPConnection.h"
#include "inputs/rip/RIPJobManager.h"
#include "platform/FileCalls.h"
#include "support/DecisionFixture.h"
#include "support/FakeRIP.h"
#include "support/JobFixtures.h"
#include "support/PGBBytes.h"
#include "support/RIPFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace qvtest;

namespace fs = std::filesystem;

namespace {

enum class Syncs {
    OfFiles,            // every sync of a file fails: a kind that syncs its own rewrite fails it
    OfEditedFiles,      // a file's sync fails once it was synced before (the kind's own went through)
    OfFolders,          // every sync of a folder fails
    OfFoldersAfterRmdir // a folder's sync fails once a folder was removed
};

// Fails the syncs of one kind under a folder with EIO while it lives;
// counts those it failed.
class CFailingSyncs {
public:
    CFailingSyncs(Syncs which, std::string under) : m_Which(which), m_Under(std::move(under) + "/")
    {
        PlatformSetFileFaultHook(&CFailingSyncs::Hook, this);
    }
    ~CFailingSyncs() { PlatformSetFileFaultHook(nullptr, nullptr); }
    CFailingSyncs(CFailingSyncs const&) = delete;
    CFailingSyncs& operator=(CFailingSyncs const&) = delete;
    int Failed() const { return m_Failed; }

private:
    static std::string PathOf(SFileCall const& call)
    {
        if (call.path != nullptr)
            return call.path;
        char buffer[4096];
        ssize_t const n =
            call.fd < 0 ? -1 : readlink(("/proc/self/fd/" + std::to_string(call.fd)).c_str(), buffer, sizeof buffer - 1);
        return n > 0 ? std::string(buffer, size_t(n)) : std::string();
    }

    static int Hook(void* context, SFileCall const& call)
    {
        auto* self = static_cast<CFailingSyncs*>(context);
        std::string const path = PathOf(call);
        if ((path + "/").compare(0, self->m_Under.size(), self->m_Under) != 0)
            return 0;
        if (call.kind == kFileCallRemoveFolder)
            self->m_Removed = true;
        if (call.kind != kFileCallSync)
            return 0;
        struct stat st;
        bool const folder = stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        bool const again = !self->m_Synced.insert(path).second;
        bool fails = false;
        switch (self->m_Which) {
            case Syncs::OfFiles:
                fails = !folder;
                break;
            case Syncs::OfEditedFiles:
                fails = !folder && again;
                break;
            case Syncs::OfFolders:
                fails = folder;
                break;
            case Syncs::OfFoldersAfterRmdir:
                fails = folder && self->m_Removed;
                break;
        }
        if (!fails)
            return 0;
        ++self->m_Failed;
        return EIO;
    }

    Syncs m_Which;
    std::string m_Under;
    std::set<std::string> m_Synced;
    bool m_Removed = false;
    int m_Failed = 0;
};

using Snapshot = std::map<std::string, std::string>;

std::string Words(char const* first, std::string const& folder)
{
    return std::string(first) + "\rThe change may not be on the Disk:\r  '" + folder + "'";
}

// Whether the folders hold what they held but for the files named (gone:
// no longer there; rewritten: there, their bytes free to differ).
void ExpectOnlyChanged(Snapshot const& before, Snapshot const& after, std::set<std::string> const& gone,
                       std::set<std::string> const& rewritten)
{
    for (auto const& [path, bytes] : before) {
        if (gone.count(path)) {
            EXPECT_EQ(after.count(path), 0u) << path << " is still there";
        } else if (rewritten.count(path)) {
            EXPECT_EQ(after.count(path), 1u) << path << " is gone";
        } else {
            auto const it = after.find(path);
            EXPECT_TRUE(it != after.end() && it->second == bytes) << path << " changed";
        }
    }
    for (auto const& [path, bytes] : after)
        EXPECT_EQ(before.count(path), 1u) << path << " is new";
}

TEST(UnsyncedEdits, AnEditWhoseSyncFailsSaysTheChangeMayNotBeOnDiskNamingTheFolderOnceAndIsNotDone)
{
    struct SEdit {
        char const* name;
        Syncs fails;
        std::function<void(CDecisionInput&)> prepare;
        std::function<bool(CDecisionInput&)> run;
        char const* first;
        bool result;      // what the act answers (a move's answer tells the views the list changed)
        bool listIsFiles; // the list says what a refresh of the folders says
        std::set<std::string> gone, rewritten;
        int cardsPages; // the pages of job 20 afterwards
    };
    // Magenta of job 12's first page.
    auto magenta = [](CDecisionInput& f) {
        CRIPPage* page = f.Job(12)->GetPage(0);
        for (int s = 0; s < page->GetSepCount(); ++s)
            if (std::string(page->GetSep(s)->ColorName()) == "Magenta")
                return s;
        ADD_FAILURE() << "no Magenta on page 1";
        return 0;
    };
    auto selectMagenta = [&](CDecisionInput& f) {
        f.SelectJob(12);
        f.Job(12)->GetPage(0)->GetSep(magenta(f))->Select();
    };
    auto deleteSelection = [](CDecisionInput& f) {
        bool jobs = false, pages = false, list = false;
        return f.jobs->DeleteSelection(&jobs, &pages, &list);
    };
    auto selectCards = [](CDecisionInput& f) {
        CFolderTree(f.inputRoot).File("00000014.txt", "Cards checked\r"); // its lock needs no record
        f.SelectJob(20);
        f.connection.SetCurrentJob(f.IndexOf(20));
    };
    auto renumber = [](CDecisionInput& f) {
        bool changed = false;
        bool const done = f.jobs->RemapPages(&changed);
        EXPECT_EQ(changed, f.Job(20)->GetPageCount() == 2) << "the list changed and did not say so";
        return done;
    };
    auto moveMagenta = [&](CDecisionInput& f) {
        int const job = f.IndexOf(12);
        return f.jobs->MoveSep(job, 0, magenta(f), job, 1, 1);
    };
    std::set<std::string> const cards = {"Input/Cards 1.qvt", "Input/Cards 2.qvt", "Input/Cards 3.qvt",
                                         "Input/Cards 4.qvt", "Input/Cards 5.qvt", "Input/Cards 6.qvt",
                                         "Input/Cards 7.qvt", "Input/Cards 8.qvt"};
    SEdit const edits[] = {
        // Every page rewritten, the list renumbered and merged: the change
        // may not be on disk.
        {"renumber, the edit's sync", Syncs::OfEditedFiles, selectCards, renumber, "Could not Renumber the Pages.",
         false, true, {}, cards, 2},
        // The kind's own sync fails its rewrite: the first page stops it.
        {"renumber, the kind's sync", Syncs::OfFiles, selectCards, renumber, "Could not Renumber the Pages.", false,
         true, {}, {}, 8},
        {"a separation count rewritten by a delete, the edit's sync", Syncs::OfEditedFiles, selectMagenta,
         deleteSelection, "Error in Deleting Page/Separation:", false, true, {"Input/Brochure 1 M.qvt"},
         {"Input/Brochure 1 C.qvt"}, 8},
        {"a separation count rewritten by a delete, the kind's sync", Syncs::OfFiles, selectMagenta,
         deleteSelection, "Error in Deleting Page/Separation:", false, true, {"Input/Brochure 1 M.qvt"}, {}, 8},
        {"a deleted file's folder", Syncs::OfFolders, selectMagenta, deleteSelection,
         "Error in Deleting Page/Separation:", false, true, {"Input/Brochure 1 M.qvt"}, {"Input/Brochure 1 C.qvt"},
         8},
        {"a removed page-setup folder's parent", Syncs::OfFoldersAfterRmdir,
         [](CDecisionInput& f) {
             f.connection.SetDeleteDirectoriesOutput(true);
             f.SelectJob(12);
             f.Job(12)->GetPage(1)->Select();
         },
         deleteSelection, "Error in Deleting Page/Separation:", false, true,
         {"Input/Proof/Brochure 2 K.qvt", "Input/Proof/"}, {}, 8},
        // The page-setup folder whose sync failed is gone: its parent is named.
        {"a deleted job's folders, its page-setup folder removed", Syncs::OfFolders,
         [](CDecisionInput& f) {
             f.connection.SetDeleteDirectoriesOutput(true);
             f.SelectJob(12);
         },
         [](CDecisionInput& f) {
             bool deleted = false;
             return f.jobs->DeleteJob(&deleted);
         },
         "Error in Deleting Job:", false, true,
         {"Input/Brochure 1 C.qvt", "Input/Brochure 1 M.qvt", "Input/Proof/Brochure 2 K.qvt", "Input/Proof/",
          "Input/0000000C.txt"},
         {}, 8},
        {"a deleted job's folder", Syncs::OfFolders, [](CDecisionInput& f) { f.SelectJob(7); },
         [](CDecisionInput& f) {
             bool deleted = false;
             return f.jobs->DeleteJob(&deleted);
         },
         "Error in Deleting Job:", false, true, {"Input/Flyer.qvt"}, {}, 8},
        // Magenta to page 2: both pages' files get their new counts.
        {"a separation moved to another page", Syncs::OfEditedFiles, [](CDecisionInput& f) { f.SelectJob(12); },
         moveMagenta, "Error in Moving Separation:", true, false, {},
         {"Input/Brochure 1 C.qvt", "Input/Brochure 1 M.qvt", "Input/Proof/Brochure 2 K.qvt"}, 8},
    };
    for (SEdit const& edit : edits) {
        SCOPED_TRACE(edit.name);
        CDecisionInput f;
        f.Build(true);
        ASSERT_TRUE(f.Refresh());
        ASSERT_EQ(f.Job(12)->GetPage(1)->PageNumber(), 2);
        edit.prepare(f);
        Snapshot const before = f.Snapshot();
        CAnsweringDialogs dialogs;
        bool result = !edit.result;
        int failed = 0;
        {
            CFailingSyncs syncs(edit.fails, f.scratch->Posix());
            result = edit.run(f);
            failed = syncs.Failed();
        }
        ASSERT_GT(failed, 0) << "no sync of the kind was made";
        EXPECT_EQ(result, edit.result);
        EXPECT_EQ(dialogs.Texts(AlertKind_Type::kWarning),
                  std::vector<std::string>{Words(edit.first, f.inputRoot + "/")})
            << failed << " failed syncs";
        ExpectOnlyChanged(before, f.Snapshot(), edit.gone, edit.rewritten);
        EXPECT_EQ(f.Job(20)->GetPageCount(), edit.cardsPages);
        if (edit.listIsFiles) {
            EXPECT_EQ(f.Listed(), f.Fresh());
        }
    }
}

// A page buffer saying how many separations its page has.
std::string PageBuffer(uint32_t seed, int separations)
{
    SPGBPageLayout layout;
    layout.seed = seed;
    layout.blankLine = 64;
    SPGBKeys keys = PGBLayoutKeys(layout);
    keys.Set("/NumSeparations", std::to_string(separations)).Set("/JobNumber", std::to_string(seed));
    return BuildPGBPage(layout, keys).bytes;
}

// The RIP's own delete: the RIP takes the delete of Magenta, and the count
// the page's other files are to carry cannot be synced (the kind's rewrite
// syncs, and puts the old header back when it cannot).
TEST(UnsyncedEdits, TheRIPsDeleteWhoseCountRewriteCannotBeSyncedSaysSoNamingThePageBufferFolder)
{
    CFakeRIP rip;
    ASSERT_NE(rip.Port(), 0);
    CScratchFolder scratch;
    CRIPFolder folder(scratch.Posix("PageBuffers"));
    folder.Control().ScanFolders().File("BKWHold.lck", "");
    char const* const files[] = {"00000001.PGB", "00000002.PGB", "00000003.PGB"};
    char const* const inks[] = {"Cyan", "Magenta", "Black"};
    for (int s = 0; s < 3; ++s)
        folder.File(files[s], PageBuffer(uint32_t(s + 1), 3));
    rip.SetHeld({files[0], files[1], files[2]});
    CRIPConnection input;
    input.SetImagePath(folder.HFS().c_str());
    input.SetMachineName("127.0.0.1");
    input.SetRIPPort(rip.Port());
    CRIPJobManager jobs(nullptr);
    jobs.SetContext(nullptr, &input, nullptr, nullptr, nullptr, 0);
    CRIPPage page = MakePage(1, 0);
    for (int s = 0; s < 3; ++s)
        page.InsertSep(s, MakeSep(inks[s], files[s]));
    page.SetSeparationCount(3);
    page.GetSep(1)->Select();
    CRIPJob job = MakeJob(1, "Brochure", kScanPathPageBuffers, {page});
    job.Select();
    ASSERT_TRUE(jobs.InsertJob(0, job));
    input.SetCurrentJob(0);
    auto const before = CFolderTree(folder.Posix()).Snapshot();

    CAnsweringDialogs dialogs;
    bool gone = false, pages = false, list = false;
    {
        CFailingSyncs syncs(Syncs::OfFiles, folder.Posix());
        EXPECT_FALSE(jobs.DeleteSelection(&gone, &pages, &list));
        EXPECT_GT(syncs.Failed(), 0);
    }
    EXPECT_EQ(rip.Held(), (std::set<std::string>{files[0], files[2]})) << "the RIP deleted Magenta";
    EXPECT_EQ(jobs.GetJob(0)->GetPage(0)->GetSepCount(), 2);
    EXPECT_EQ(dialogs.Texts(AlertKind_Type::kWarning),
              std::vector<std::string>{Words("Error in Deleting Pages/Separations.", folder.Posix() + "/")});
    // The files left kept their old header (the RIP's rewrite puts it back).
    EXPECT_EQ(CFolderTree(folder.Posix()).Snapshot(), before);
}

} // namespace
