// A small input of the test kind for the job decisions and page edits, built
// fresh on disk for every run (header-only; needs qv_inputs):
//
//     Input/                              (the input folder; sub-folders scanned)
//       Brochure 1 C.qvt                  job 12 "Brochure", page 1, Cyan
//       Brochure 1 M.qvt                  job 12, page 1, Magenta
//       Proof/Brochure 2 K.qvt            job 12, page 2, Black (a page-setup folder)
//       0000000C.txt                      job 12's notes
//       Flyer.qvt                         job 7 "Flyer", page 1, one file of four channels
//       Other.qvt                         job 5 "Other", never selected
//       BKWApproved/Old.qvt               job 3 "Old", approved earlier
//       BKWRejected/Bad.qvt               job 9 "Bad", rejected earlier
//     Output/Sent.qvt                     job 6 "Sent", output earlier
//     Backup/Saved.qvt                    a file backed up earlier
//
// While a fixture exists the program's syncs return at once (the fault hook
// still sees each: support/TestRun.h); when it goes, the records its runs
// left go with its folders.
//
// Output and Backup lie beside Input, or on another file system (/dev/shm)
// when asked. Every page file has bytes of its own. With collide, an older
// one-page Flyer lies in each of BKWApproved, BKWRejected, Output,
// Output/Press and Backup; with collideAll an older Brochure 1 C too (the
// first file of job 12, so that a later file of the same job can fail; it
// says one separation where the new one says two, so their bytes differ). With foreign, files of other
// programs named as the ".tmp" names of the pages lie beside each of them
// and at each destination ("Brochure 1 C.tmp", "Flyer.tmp"). Cards adds job 20
// "Cards": eight one-separation pages Cyan, Magenta, Yellow, Black twice, the
// input for renumbering by colour pattern.
//
//     qvtest::CDecisionInput fixture(qvtest::kSameVolume);
//     fixture.Build();
//     fixture.Refresh();                  // the list, as the folders are
//     fixture.SelectJob(12);
//     fixture.jobs->ApproveJob(&changed);
//     EXPECT_EQ(fixture.Listed(), fixture.Fresh());
#pragma once

#include "database/DataBase.h"
#include "inputs/folders/JobTransfer.h"
#include "inputs/folders/TransferRecovery.h"
#include "platform/RecordingDialogs.h"
#include "support/DatabaseFakes.h"
#include "support/FilesTestSupport.h"
#include "support/FolderTree.h"
#include "support/TestKind.h"
#include "support/TestRun.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qvtest {

enum FixtureVolume_Type { kSameVolume, kOtherVolume };

// Answers every question Yes (OK) but the notes' "re-try" (a lock that never
// comes free would otherwise be waited for without end); a test may decline
// the n-th question and look at the folders at that moment.
class CAnsweringDialogs : public CRecordingDialogs {
public:
    bool Show(AlertKind_Type kind, char const* text) override
    {
        bool const question = kind == AlertKind_Type::kOKCancel || kind == AlertKind_Type::kYesNo;
        if (!question || std::string(text).find("re-try") != std::string::npos) {
            CRecordingDialogs::Show(kind, text);
            return false;
        }
        ++asked;
        QueueAnswer(asked != declineAt);
        if (asked == declineAt && atDecline)
            atDecline();
        return CRecordingDialogs::Show(kind, text);
    }

    int asked = 0;
    int declineAt = 0; // 0: none
    std::function<void()> atDecline;
};

class CDecisionInput {
public:
    explicit CDecisionInput(FixtureVolume_Type volume = kSameVolume)
    {
        static int user = 30000;
        db.SetUserSpace(user++);
        scratch = std::make_unique<CScratchFolder>();
        if (volume == kOtherVolume)
            other = std::make_unique<CScratchFolder>("/dev/shm");
        inputRoot = scratch->Posix("Input");
        std::string const away = other != nullptr ? other->Posix() : scratch->Posix();
        outputRoot = away + "/Output";
        backupRoot = away + "/Backup";
    }

    // The records a run left (a crash, a job stranded in two folders) go
    // with the folders they name: the next fixture's recovery would look for
    // each of them again, through every input the process has recovered in,
    // which made a loop's cost grow with the square of its steps.
    ~CDecisionInput() { ForgetRecords(); }
    CDecisionInput(CDecisionInput const&) = delete;
    CDecisionInput& operator=(CDecisionInput const&) = delete;

    void ForgetRecords() const
    {
        std::vector<std::string> mine{scratch->HFS()};
        if (other != nullptr)
            mine.push_back(other->HFS());
        std::error_code ec;
        for (auto const& entry : std::filesystem::directory_iterator(CTransferRecovery::RecordsFolder(), ec)) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::string const text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            for (std::string const& root : mine)
                if (text.find(root) != std::string::npos) {
                    std::filesystem::remove(entry.path(), ec);
                    break;
                }
        }
    }

    // Whether the output and backup folders lie on another file system.
    bool CrossesVolumes() const { return !SameFileSystem(scratch->Posix(), other ? other->Posix() : scratch->Posix()); }

    void Build(bool cards = false, bool collide = false, bool foreign = false, bool collideAll = false)
    {
        CFolderTree input(inputRoot);
        Page(input, "Brochure 1 C.qvt", 12, "Brochure", 1, {"Cyan"}, 2);
        Page(input, "Brochure 1 M.qvt", 12, "Brochure", 1, {"Magenta"}, 2);
        Page(input, "Proof/Brochure 2 K.qvt", 12, "Brochure", 2, {"Black"}, 1);
        input.File("0000000C.txt", std::string("Checked by Anna\r"));
        Page(input, "Flyer.qvt", 7, "Flyer", 1, {"Cyan", "Magenta", "Yellow", "Black"}, 4);
        Page(input, "Other.qvt", 5, "Other", 1, {"Black"}, 1);
        Page(input, "BKWApproved/Old.qvt", 3, "Old", 1, {"Black"}, 1);
        Page(input, "BKWRejected/Bad.qvt", 9, "Bad", 1, {"Red"}, 1);
        if (cards) {
            char const* inks[] = {"Cyan", "Magenta", "Yellow", "Black"};
            for (int p = 1; p <= 8; ++p)
                Page(input, "Cards " + std::to_string(p) + ".qvt", 20, "Cards", p, {inks[(p - 1) % 4]}, 1);
        }
        CFolderTree output(outputRoot);
        Page(output, "Sent.qvt", 6, "Sent", 1, {"Black"}, 1);
        CFolderTree backup(backupRoot);
        Page(backup, "Saved.qvt", 4, "Saved", 1, {"Black"}, 1);
        if (collide) {
            // An older Flyer waits wherever the decisions put files.
            Page(input, "BKWApproved/Flyer.qvt", 7, "Flyer", 1, {"Black"}, 1);
            Page(input, "BKWRejected/Flyer.qvt", 7, "Flyer", 1, {"Black"}, 1);
            Page(output, "Flyer.qvt", 7, "Flyer", 1, {"Black"}, 1);
            Page(output, "Press/Flyer.qvt", 7, "Flyer", 1, {"Black"}, 1);
            Page(backup, "Flyer.qvt", 7, "Flyer", 1, {"Red"}, 1); // unlike the output's
        }
        if (collideAll) {
            Page(input, "BKWApproved/Brochure 1 C.qvt", 12, "Brochure", 1, {"Cyan"}, 1);
            Page(input, "BKWRejected/Brochure 1 C.qvt", 12, "Brochure", 1, {"Cyan"}, 1);
            Page(output, "Brochure 1 C.qvt", 12, "Brochure", 1, {"Cyan"}, 1);
            Page(output, "Press/Brochure 1 C.qvt", 12, "Brochure", 1, {"Cyan"}, 1);
            Page(backup, "Brochure 1 C.qvt", 12, "Brochure", 1, {"Red"}, 1);
        }
        if (foreign) {
            for (CFolderTree* tree : {&input, &output, &backup})
                for (std::string folder : {"", "BKWApproved/", "BKWRejected/", "Press/"}) {
                    if ((tree != &input && folder.rfind("BKW", 0) == 0) || (tree != &output && folder == "Press/"))
                        continue;
                    for (char const* name : {"Brochure 1 C.tmp", "Flyer.tmp"})
                        tree->File(folder + name, "another program's " + folder + name);
                }
        }

        connection.SetID(31);
        connection.SetName("Proofs");
        connection.SetImagePath(input.HFS().c_str());
        connection.SetScanDirectories(true);
        connection.SetOutputPath(output.HFS().c_str());
        connection.SetOutput(true);
        connection.SetBackupPath(backup.HFS().c_str());
    }

    // A page file of the test kind, an hour old, with bytes of its own.
    static void Page(CFolderTree& tree, std::string const& relative, int number, char const* job, int page,
                     std::vector<char const*> const& inks, int separations)
    {
        STestPageFile file;
        file.jobNumber = number;
        file.job = job;
        file.pageNumber = page;
        file.separations = separations;
        file.device = "Proofer";
        file.channels.clear();
        for (char const* ink : inks)
            file.channels.push_back({ink, 10, 20, 30, 12.5});
        if (inks.size() > 1)
            file.style = 4;
        // The file's name in a header line the folder kinds do not read: no
        // two files are alike.
        file.jobUTF8 = "from " + relative;
        std::filesystem::create_directories(std::filesystem::path(tree.Posix(relative)).parent_path());
        WriteTestPageFile(tree.Posix(relative), file);
        tree.Age(relative, 3600);
    }

    std::unique_ptr<CTestJobManager> NewManager()
    {
        auto made = std::make_unique<CTestJobManager>(&cache);
        made->SetContext(&db, &connection, nullptr, nullptr, nullptr, kSortByJobNumber);
        return made;
    }

    // The list as a refresh makes it, everything deselected.
    bool Refresh()
    {
        jobs = NewManager();
        bool const ok = jobs->Refresh(nullptr, false, false);
        for (int j = 0; j < jobs->GetJobCount(); ++j)
            Deselect(jobs->GetJob(j));
        return ok;
    }

    static void Deselect(CRIPJob* job)
    {
        job->Deselect();
        for (int p = 0; p < job->GetPageCount(); ++p) {
            CRIPPage* page = job->GetPage(p);
            page->Deselect();
            for (int s = 0; s < page->GetSepCount(); ++s)
                page->GetSep(s)->Deselect();
        }
    }

    int IndexOf(int number, int location = kScanPathInput) const
    {
        for (int j = 0; j < jobs->GetJobCount(); ++j)
            if (jobs->GetJob(j)->JobNumber() == number && jobs->GetJob(j)->Location() == location)
                return j;
        return -1;
    }
    CRIPJob* Job(int number, int location = kScanPathInput) { return jobs->GetJob(IndexOf(number, location)); }
    void SelectJob(int number, int location = kScanPathInput) { Job(number, location)->Select(); }

    // Every job as "number name location: page(file/channel/ink ...) ..."
    // with pages in page-number order, in a set: what the list says is on disk.
    static std::set<std::string> Describe(CJobManager const& list)
    {
        std::multiset<std::string> jobs;
        for (int j = 0; j < list.GetJobCount(); ++j) {
            CRIPJob const* job = list.GetJob(j);
            std::vector<std::string> pages;
            for (int p = 0; p < job->GetPageCount(); ++p) {
                CRIPPage const* page = job->GetPage(p);
                std::vector<std::string> seps;
                for (int s = 0; s < page->GetSepCount(); ++s) {
                    CRIPSep const* sep = page->GetSep(s);
                    seps.push_back(std::string(sep->FileName()) + "/" + std::to_string(sep->Channel()) + "/" +
                                   sep->ColorName());
                }
                std::sort(seps.begin(), seps.end());
                std::string text = std::to_string(page->PageNumber()) + "(";
                for (std::string const& sep : seps)
                    text += sep + " ";
                pages.push_back(text + ")");
            }
            std::sort(pages.begin(), pages.end());
            std::string text = std::to_string(job->JobNumber()) + " " + job->JobName() + " " +
                               std::to_string(job->Location()) + ":";
            for (std::string const& page : pages)
                text += " " + page;
            jobs.insert(text);
        }
        std::set<std::string> unique;
        for (std::string const& job : jobs)
            unique.insert(unique.count(job) ? job + " (again)" : job);
        return unique;
    }
    std::set<std::string> Listed() const { return Describe(*jobs); }
    // What a refresh of the folders lists now.
    std::set<std::string> Fresh()
    {
        std::unique_ptr<CTestJobManager> fresh = NewManager();
        fresh->Refresh(nullptr, false, false);
        return Describe(*fresh);
    }

    // Every item of the three trees, by "Input/...", "Output/..." and "Backup/...".
    std::map<std::string, std::string> Snapshot() const
    {
        std::map<std::string, std::string> all;
        for (auto const& [name, root] : {std::pair<char const*, std::string>{"Input/", inputRoot},
                                         {"Output/", outputRoot},
                                         {"Backup/", backupRoot}}) {
            if (!std::filesystem::exists(root))
                continue;
            for (auto const& [path, bytes] : CFolderTree(root).Snapshot())
                all[name + path] = bytes;
        }
        return all;
    }

    // The folders the fault layer watches.
    std::vector<std::string> Watched() const
    {
        std::vector<std::string> folders{scratch->Posix()};
        if (other != nullptr)
            folders.push_back(other->Posix());
        // The records of jobs in progress are written where the program keeps them.
        folders.push_back(CTransferRecovery::RecordsFolder());
        return folders;
    }

    // The runs on a fixture wait for no disk (the hook still sees every sync).
    CWithoutDiskSyncs withoutSyncs;
    std::unique_ptr<CScratchFolder> scratch;
    std::unique_ptr<CScratchFolder> other;
    std::string inputRoot, outputRoot, backupRoot;
    CDataBase db;
    CFakeDiskCache cache;
    CTestConnection connection;
    std::unique_ptr<CTestJobManager> jobs;
};

// A folders' snapshot without the empty notes files a job's lock makes and
// leaves when it cannot remove them.
inline std::map<std::string, std::string> WithoutEmptyNotes(std::map<std::string, std::string> s)
{
    for (auto it = s.begin(); it != s.end();)
        it = it->first.size() > 4 && it->first.compare(it->first.size() - 4, 4, ".txt") == 0 && it->second.empty()
                 ? s.erase(it)
                 : std::next(it);
    return s;
}

// Whether a dialog shown so far said the part.
inline bool Shown(CRecordingDialogs const& dialogs, std::string const& part)
{
    for (std::string const& text : dialogs.Texts())
        if (text.find(part) != std::string::npos)
            return true;
    return false;
}

} // namespace qvtest
