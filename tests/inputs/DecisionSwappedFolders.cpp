// The decisions meeting a folder swapped for a link to a folder of the
// operator's that holds a file of the page's name: before the decision (no
// race needed), and at every file call of a live approve. Whatever the
// moment, the operator's file keeps its bytes and its place, nothing else
// appears there, and the job's pages are each in one place, whole.
#include "inputs/JobManager.h"

#include "foundation/Memory.h"
#include "inputs/folders/TransferRecovery.h"
#include "inputs/std/STDJobManager.h"
#include "platform/FileCalls.h"

#include "support/DecisionFixture.h"
#include "support/FileFaults.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace qvtest;

namespace {

using Snapshot = std::map<std::string, std::string>;

// "Input/Proof" -> the POSIX path in the fixture.
std::string PosixOf(CDecisionInput const& f, std::string const& relative)
{
    for (auto const& [name, root] : {std::pair<char const*, std::string>{"Input/", f.inputRoot},
                                     {"Output/", f.outputRoot},
                                     {"Backup/", f.backupRoot}})
        if (relative.compare(0, std::string(name).size(), name) == 0)
            return root + "/" + relative.substr(std::string(name).size());
    return "";
}

// The operator's folder the link leads to: a file of each page's name, with
// bytes of the operator's own.
struct SOperatorFolder {
    std::string posix;
    Snapshot bytes;

    SOperatorFolder(CDecisionInput& f, std::vector<std::string> const& names)
    {
        posix = f.scratch->Posix("Operator");
        CFolderTree tree(posix);
        for (std::string const& name : names)
            tree.File(name, "the operator's own " + name);
        bytes = tree.Snapshot();
    }
    Snapshot Now() const { return CFolderTree(posix).Snapshot(); }
};

// Swaps folder (a fixture path, "Input/Proof") for a link to the operator's:
// the real one, when there is one, goes to away.
void Swap(std::string const& folder, std::string const& away, std::string const& target)
{
    std::error_code ec;
    if (std::filesystem::is_directory(std::filesystem::symlink_status(folder)))
        std::filesystem::rename(folder, away, ec);
    std::filesystem::create_directories(std::filesystem::path(folder).parent_path(), ec);
    std::filesystem::create_directory_symlink(target, folder, ec);
}

std::string LastName(std::string const& path)
{
    return path.substr(path.rfind('/') + 1);
}

// ---- Swapped before the decision ---------------------------------------------------------------

enum SwapPlace_Type { kJobFolder, kSetupFolder, kDestination, kDestinationSub };

struct SDecision {
    char const* name;
    std::function<bool(CDecisionInput&)> run;
    // Where job 12's files go (fixture paths), "" where the decision has no
    // such folder or it is a connection's own folder (the operator's to give).
    std::string destination, destinationSub;
    // The job taken from a reserved folder (its job folder) and that folder.
    int folderJob;
    int folderLocation;
    std::string jobFolder, jobPage;
};

std::vector<SDecision> Decisions()
{
    auto output = [](int mode) {
        return [mode](CDecisionInput& f) {
            bool changed = false;
            return f.jobs->OutputJob(mode, "Press", &changed, nullptr);
        };
    };
    auto deleteJobs = [](CDecisionInput& f) {
        bool jobs = false;
        return f.jobs->DeleteJob(&jobs);
    };
    return {
        {"approve",
         [](CDecisionInput& f) {
             bool changed = false;
             return f.jobs->ApproveJob(&changed);
         },
         "Input/BKWApproved", "Input/BKWApproved/Proof", 9, kScanPathRejected, "Input/BKWRejected", "Bad.qvt"},
        {"reject",
         [](CDecisionInput& f) {
             bool changed = false;
             return f.jobs->RejectJob(&changed);
         },
         "Input/BKWRejected", "Input/BKWRejected/Proof", 3, kScanPathApproved, "Input/BKWApproved", "Old.qvt"},
        {"delete", deleteJobs, "", "", 3, kScanPathApproved, "Input/BKWApproved", "Old.qvt"},
        {"backup", [](CDecisionInput& f) { return f.jobs->BackupJob(nullptr); }, "", "Backup/Proof", 3,
         kScanPathApproved, "Input/BKWApproved", "Old.qvt"},
        {"output flat", output(kOutputFlat), "", "", 3, kScanPathApproved, "Input/BKWApproved", "Old.qvt"},
        {"output into a folder", output(kOutputIntoFolder), "Output/Press", "", 3, kScanPathApproved,
         "Input/BKWApproved", "Old.qvt"},
        {"output keeping folders", output(kOutputKeepFolders), "", "Output/Proof", 3, kScanPathApproved,
         "Input/BKWApproved", "Old.qvt"},
    };
}

TEST(DecisionSwappedFolders, AFolderSwappedForALinkBeforeTheDecisionStopsItAndNamesTheFolder)
{
    char const* const places[] = {"job folder", "page-setup folder", "destination", "destination's sub-folder"};
    for (SDecision const& d : Decisions())
        for (SwapPlace_Type place : {kJobFolder, kSetupFolder, kDestination, kDestinationSub}) {
            std::string const swapped = place == kJobFolder       ? d.jobFolder
                                        : place == kSetupFolder   ? std::string("Input/Proof")
                                        : place == kDestination   ? d.destination
                                                                  : d.destinationSub;
            if (swapped.empty())
                continue;
            SCOPED_TRACE(std::string(d.name) + ", " + places[place] + " " + swapped);
            CDecisionInput f;
            f.Build();
            ASSERT_TRUE(f.Refresh());
            // Job 12 (with a page in Input/Proof/), or the job of a reserved folder.
            if (place == kJobFolder)
                f.SelectJob(d.folderJob, d.folderLocation);
            else
                f.SelectJob(12);
            std::string const page = place == kJobFolder                       ? d.jobPage
                                     : place == kDestination && swapped != "Output/Press" ? "Brochure 1 C.qvt"
                                     : place == kDestination                             ? "Brochure 1 C.qvt"
                                                                                          : "Brochure 2 K.qvt";
            SOperatorFolder mine(f, {page, "0000000C.txt"});
            std::string const away = f.scratch->Posix("Away");
            std::string const real = PosixOf(f, swapped);
            bool const existed = std::filesystem::exists(real);
            Snapshot const realBefore = existed ? CFolderTree(real).Snapshot() : Snapshot();
            Swap(real, away, mine.posix);
            Snapshot const before = f.Snapshot();

            CAnsweringDialogs dialogs;
            EXPECT_FALSE(d.run(f));
            EXPECT_EQ(mine.Now(), mine.bytes) << "the operator's folder changed";
            EXPECT_TRUE(std::filesystem::is_symlink(real)) << "the link is gone";
            EXPECT_EQ(WithoutEmptyNotes(f.Snapshot()), WithoutEmptyNotes(before)) << "something moved";
            if (existed)
                EXPECT_EQ(CFolderTree(away).Snapshot(), realBefore) << "the real folder changed";
            EXPECT_TRUE(Shown(dialogs, "symbolic link")) << dialogs.Texts().size();
            EXPECT_TRUE(Shown(dialogs, LastName(swapped))) << "the message names the folder";
        }
}

// ---- Swapped at every file call of a live approve ----------------------------------------------------

// Counts every file call; at call swapAt swaps the folder (once) before the
// call is made, and lets every call run.
struct SSwapAtCall {
    int calls = 0;
    int swapAt = 0;
    std::string folder, away, target;
    bool swapped = false;

    static int Hook(void* context, SFileCall const&)
    {
        auto* self = static_cast<SSwapAtCall*>(context);
        if (++self->calls == self->swapAt && !self->swapped) {
            self->swapped = true;
            Swap(self->folder, self->away, self->target);
        }
        return 0;
    }
};

TEST(DecisionSwappedFolders, AFolderSwappedAtAnyFileCallOfAnApproveTouchesNothingOutsideAndLosesNoPage)
{
    auto approve = [](CDecisionInput& f) {
        bool changed = false;
        return f.jobs->ApproveJob(&changed);
    };
    auto fresh = [](std::unique_ptr<CDecisionInput>* f) {
        *f = std::make_unique<CDecisionInput>();
        (*f)->Build();
        // Job 12 without notes: its pages alone move (the notes' own move is
        // not this test's).
        std::filesystem::remove((*f)->inputRoot + "/0000000C.txt");
        EXPECT_TRUE((*f)->Refresh());
        (*f)->SelectJob(12);
    };
    int steps = 0;
    {
        std::unique_ptr<CDecisionInput> f;
        fresh(&f);
        SSwapAtCall count;
        PlatformSetFileFaultHook(&SSwapAtCall::Hook, &count);
        CAnsweringDialogs dialogs;
        EXPECT_TRUE(approve(*f));
        PlatformSetFileFaultHook(nullptr, nullptr);
        steps = count.calls;
    }
    ASSERT_GT(steps, 3);
    for (std::string const swapped : {"Input/Proof", "Input/BKWApproved", "Input/BKWApproved/Proof"})
        for (int k = 1; k <= steps; ++k) {
            std::unique_ptr<CDecisionInput> f;
            fresh(&f);
            Snapshot const before = f->Snapshot();
            SOperatorFolder mine(*f, {"Brochure 1 C.qvt", "Brochure 1 M.qvt", "Brochure 2 K.qvt", "Old.qvt"});
            SSwapAtCall swap;
            swap.swapAt = k;
            swap.folder = PosixOf(*f, swapped);
            swap.away = f->scratch->Posix("Away");
            swap.target = mine.posix;
            {
                CAnsweringDialogs dialogs;
                PlatformSetFileFaultHook(&SSwapAtCall::Hook, &swap);
                approve(*f);
                PlatformSetFileFaultHook(nullptr, nullptr);
            }
            SCOPED_TRACE(swapped + " swapped at call " + std::to_string(k) + " of " + std::to_string(steps));
            ASSERT_TRUE(swap.swapped);
            // What a cut-short job leaves is put right as far as the link lets it.
            f->NewManager()->RecoverCutShortTransfers();
            EXPECT_EQ(mine.Now(), mine.bytes) << "the operator's folder changed";
            EXPECT_TRUE(std::filesystem::is_symlink(swap.folder));
            // Each page once, whole, wherever it is (the real folder moved
            // away included).
            Snapshot all = f->Snapshot();
            if (std::filesystem::exists(swap.away))
                for (auto const& [path, bytes] : CFolderTree(swap.away).Snapshot())
                    all["Away/" + path] = bytes;
            for (std::string const& file : {"Brochure 1 C.qvt", "Brochure 1 M.qvt", "Proof/Brochure 2 K.qvt"}) {
                std::string const& bytes = before.at("Input/" + std::string(file));
                int n = 0;
                for (auto const& [path, content] : all)
                    n += content == bytes ? 1 : 0;
                EXPECT_EQ(n, 1) << file;
            }
            // The other jobs' pages are where they were.
            for (auto const& [path, bytes] : before)
                if (path.find("Brochure") == std::string::npos && path.size() > 4 &&
                    path.compare(path.size() - 4, 4, ".qvt") == 0 && path.rfind(swapped + "/", 0) != 0) {
                    EXPECT_TRUE(all.count(path) && all.at(path) == bytes) << path;
                }
            if (testing::Test::HasFailure())
                return;
        }
}

} // namespace
