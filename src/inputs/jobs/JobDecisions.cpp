// The operators' decisions on jobs: delete, approve, reject, back up, and the
// questions and warnings they (and the kinds' output) share.
#include "inputs/JobManager.h"

#include "database/InputServices.h"
#include "foundation/Dialogs.h"
#include "foundation/FileIO.h"
#include "foundation/NumberFormat.h"
#include "foundation/Paths.h"
#include "foundation/Strings.h"
#include "foundation/Translate.h"
#include "inputs/Connection.h"
#include "inputs/folders/FolderLayer.h"
#include "inputs/folders/JobTransfer.h"
#include "inputs/folders/TransferRecords.h"
#include "inputs/folders/TransferRecovery.h"
#include "inputs/jobs/DecisionWords.h"
#include "inputs/ScanManager.h"

#include <memory>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <string>
#include <vector>

using namespace decision_words;

// ---- Messages ------------------------------------------------------------------------------

void CJobManager::FormatDiskSpace(std::string* text, long long required, long long available)
{
    auto part = [](long long value) {
        char number[kNumberTextSize * 2];
        if (value / 1048576 >= 1) {
            FormatLocalNumber(number, static_cast<double>(value) / 1048576.0);
            return std::string(number) + "Mb";
        }
        long long kb = value / 1024;
        if (kb == 0)
            kb = 1;
        FormatLocalInteger(number, static_cast<int>(kb));
        return std::string(number) + "Kb";
    };
    *text = part(required) + T(" required, ") + part(available) + T(" available");
}

bool CJobManager::AskContinue(char const* first, char const* second, char const* name) const
{
    std::string const text = T(first) + kCR + T(second) + kIndent + Quoted(name != nullptr ? name : "") + kCR +
                             T("Do you want to Continue?");
    return CYesNoDialog::DisplayYesNo(text.c_str());
}

namespace {

// The page (and, for one separation per file, the separation) as the
// decisions' messages name them.
std::string PageAndSeparation(CJobManager const& jobs, CRIPJob const* job, CRIPPage const* page, CRIPSep const* sep)
{
    std::string name;
    jobs.GetPageDisplayName(&name, job, page);
    if (page->ChannelsPerFile() == 1) {
        std::string sepName;
        jobs.GetSepDisplayName(&sepName, job, page, sep, false);
        name += ", " + sepName;
    }
    return name;
}

} // namespace

bool CJobManager::ShowSeparationError(CRIPJob const* job, CRIPPage const* page, CRIPSep const* sep, char const* first,
                                      char const* second) const
{
    std::string const text = T(first) + kCR + T(second) + kIndent + Quoted(PageAndSeparation(*this, job, page, sep)) +
                             kIndent + Quoted(sep->FileName());
    return Warn(text);
}

bool CJobManager::ShowFolderError(char const* first, char const* second, char const* path, char const* third,
                                  bool ask) const
{
    // The path as the operator gave it (a bare name stays a name).
    std::string text = T(first) + kCR + T(second) + kIndent + Quoted(PathShown(path != nullptr ? path : ""));
    if (third != nullptr)
        text += kCR + T(third);
    return ask ? CYesNoDialog::DisplayYesNo(text.c_str()) : Warn(text);
}

bool CJobManager::AskSeparationTooLarge(CRIPJob const* job, CRIPPage const* page, CRIPSep const* sep,
                                        long long required, long long available, char const* first,
                                        char const* second) const
{
    std::string space;
    FormatDiskSpace(&space, required, available);
    std::string const text = T(first) + kCR + T(second) + kIndent + Quoted(PageAndSeparation(*this, job, page, sep)) +
                             kIndent + Quoted(space) + kCR + T("Do you want to Continue?");
    return CYesNoDialog::DisplayYesNo(text.c_str());
}

long long CJobManager::JobSize(CRIPJob const* job) const
{
    std::string folder;
    if (!GetJobFolder(job, &folder))
        return 0;
    transfer_records::CFolderLayer const at(SharedFolderPaths());
    long long total = 0;
    for (int p = 0; p < job->GetPageCount(); ++p) {
        CRIPPage const* page = job->GetPage(p);
        for (int s = 0; s < page->GetSepCount(); ++s) {
            CRIPSep const* sep = page->GetSep(s);
            if (sep->Channel() != 0)
                continue;
            struct stat st;
            if (at.Stat(folder + sep->FileName(), &st) && S_ISREG(st.st_mode))
                total += static_cast<long long>(st.st_size);
        }
    }
    return total;
}

void CJobManager::RemoveBackupFiles(char const* backupFolder, CRIPJob const* job, int pageIndex, int sepIndex) const
{
    if (backupFolder == nullptr || job == nullptr)
        return;
    transfer_records::CFolderLayer const at(SharedFolderPaths());
    for (int p = 0; p <= pageIndex && p < job->GetPageCount(); ++p) {
        CRIPPage const* page = job->GetPage(p);
        int const end = p < pageIndex ? page->GetSepCount() : std::min(sepIndex, page->GetSepCount());
        for (int s = 0; s < end; ++s) {
            CRIPSep const* sep = page->GetSep(s);
            if (sep->Channel() == 0)
                at.Remove(std::string(backupFolder) + sep->FileName());
        }
    }
}

void CJobManager::RemoveSetupFolder(std::string const& subFolder, std::string* unsynced) const
{
    if (subFolder.empty())
        return;
    std::string const input = GetImagePath();
    if (input.empty())
        return;
    // Only where nothing else is left in it: other jobs' files in the setup
    // folder stay, and so does the folder (and a link standing there).
    transfer_records::CFolderLayer const at(SharedFolderPaths());
    for (int location : {kScanPathApproved, kScanPathRejected, kScanPathInput}) {
        std::string folder;
        BuildScanPath(location, input, &folder);
        std::string const path = folder + subFolder;
        std::string parent, name;
        if (!at.IsFolder(path) || !at.RemoveEmptyFolder(path) || !SplitLastName(path.c_str(), &parent, &name))
            continue;
        // The folder's own removals are on disk once its removal is: a
        // folder that could not be synced and is gone now is not the one
        // to name, its parent is when that cannot be synced either.
        if (unsynced != nullptr && *unsynced == path)
            unsynced->clear();
        if (at.SyncFolder(parent) != 0)
            NoteUnsynced(unsynced, parent);
    }
}

bool CJobManager::JobGoneFromFolder(CRIPJob const* job) const
{
    std::string folder;
    if (job == nullptr || !GetJobFolder(job, &folder))
        return false;
    // Looked at through the folders' descriptors: a folder swapped for a link
    // hides nothing and shows nothing of the link's target; the decision's
    // act then fails on it and names it.
    transfer_records::CFolderLayer const at(SharedFolderPaths());
    for (int p = 0; p < job->GetPageCount(); ++p) {
        CRIPPage const* page = job->GetPage(p);
        for (int s = 0; s < page->GetSepCount(); ++s) {
            CRIPSep const* sep = page->GetSep(s);
            if (sep->Channel() != 0)
                continue;
            std::string const path = folder + sep->FileName();
            struct stat st;
            if (!at.Stat(path, &st) && at.LinkOnTheWay(path).empty())
                return true;
        }
    }
    return false;
}

std::string CJobManager::JobGoneElsewhereText(CRIPJob const* job, char const* first) const
{
    return T(first) + kCR + T("The Job was decided on or moved by another Workstation:") + kIndent +
           Quoted(JobShown(job)) + kCR + T("Refresh the Job list to see where it is now.");
}

std::string CJobManager::JobChangedText(CRIPJob const* job, char const* first) const
{
    return T(first) + kCR + T("The Job was changed by another Workstation while this one waited for it:") +
           kIndent + Quoted(JobShown(job)) + kCR + T("Refresh the Job list to see it as it is now.");
}

bool CJobManager::ShowJobGoneElsewhere(CRIPJob const* job, char const* first) const
{
    return Warn(JobGoneElsewhereText(job, first));
}

long long CJobManager::FolderFreeSpace(std::string const& folder) const
{
    return static_cast<long long>(
        std::min<unsigned long long>(GetVolumeFreeSpace(folder.c_str()), 0x7FFFFFFFFFFFFFFFull));
}

namespace {

// A file system out of room: of bytes, of inodes (ENOSPC) or of the user's quota.
bool DiskFull(int error)
{
    return error == ENOSPC || error == EDQUOT;
}

} // namespace

// ---- The transfer of one job ----------------------------------------------------------------

std::function<bool(std::string const&)> CJobManager::StableTest()
{
    std::vector<std::unique_ptr<CScanManager>> made = NewScanManagers(1);
    std::shared_ptr<CScanManager> scan;
    if (!made.empty())
        scan = std::move(made.front());
    CConnection* connection = m_Connection;
    return [scan, connection](std::string const& path) {
        std::string probe = path;
        long long const date = static_cast<long long>(GetModificationDate(probe.data()));
        return scan != nullptr && scan->StableFile(connection, probe.c_str(), date);
    };
}

CJobManager::TransferResult_Type CJobManager::RunJobTransfer(CRIPJob const* job, CJobTransfer* plan,
                                                             SDecisionTexts const& texts, long long freeSpace,
                                                             std::vector<std::string>* written,
                                                             CCoreHelperBase* progress)
{
    auto pageOf = [&](CJobTransfer::SFile const& file) { return job->GetPage(file.page); };
    auto sepOf = [&](CJobTransfer::SFile const& file) { return job->GetPage(file.page)->GetSep(file.sep); };

    // Every act goes through the connection's folders, below which no link
    // is followed. A reserved or setup folder that is a link leads out of
    // the folder the operator gave: nothing is read or written through it,
    // and the operator is told which one before anything is asked.
    std::string folder, link;
    bool const inFolder = GetJobFolder(job, &folder);
    if (plan->Count() > 0 && !folder.empty())
        plan->SetHome(folder);
    plan->AddRoots(SharedFolderPaths());
    transfer_records::CFolderLayer const& at = plan->Folders(); // the plan's roots stay as they are from here
    if (inFolder)
        link = at.LinkOnTheWay(folder);
    if (!link.empty() || plan->LinkedFolder(&link)) {
        ShowFolderError(texts.first, "Folder is a symbolic link:", link.c_str(), nullptr, false);
        return kTransferStopped;
    }

    // A page the list holds without a file (a name too long for the list
    // stops its scan there) would be said to have moved when nothing did.
    if (RefuseJobWithoutFiles(job, texts.first))
        return kTransferStopped;

    // Two files bound for one name would leave one of them nowhere.
    for (size_t i = 0; i < plan->Count(); ++i) {
        CJobTransfer::SFile const& file = plan->File(i);
        bool taken = plan->SameDestination(i) >= 0;
        if (written != nullptr)
            for (std::string const& done : *written)
                taken = taken || done == file.destination;
        if (taken) {
            ShowSeparationError(job, pageOf(file), sepOf(file), texts.first,
                                "Another Page/Separation goes to the same File:");
            return kTransferStopped;
        }
    }

    // Every question before the first file moves: No leaves the job as it is.
    long long available = freeSpace;
    for (size_t i = 0; i < plan->Count(); ++i) {
        CJobTransfer::SFile const& file = plan->File(i);
        if (texts.tooLarge != nullptr && freeSpace >= 0) {
            struct stat st;
            long long const size = at.Stat(file.source, &st) ? static_cast<long long>(st.st_size) : 0LL;
            if (size > available &&
                !AskSeparationTooLarge(job, pageOf(file), sepOf(file), size, available, texts.first, texts.tooLarge))
                return kTransferDeclined;
            available = std::max(available - size, 0LL);
        }
        if (file.replaces && !AskContinue(texts.first, texts.exists, sepOf(file)->FileName()))
            return kTransferDeclined;
    }

    // What a crash from here on leaves is put right by the next scan; with
    // no record nothing is made or moved, and the operator is told why.
    if (plan->Count() > 0 && !plan->Begin()) {
        int const error = errno;
        std::string const refusal = transfer_records::RecordRefusal();
        CJobTransfer::SFile const& file = plan->File(0);
        if (!refusal.empty())
            Warn(T(texts.first) + kCR + refusal);
        else if (DiskFull(error))
            ShowFolderError(texts.first, "The Disk is full:", folder.c_str(), nullptr, false);
        else
            ShowSeparationError(job, pageOf(file), sepOf(file), texts.first, "Could not Move File:");
        plan->Undo(nullptr);
        return kTransferStopped;
    }
    // The folders the record names, made now.
    bool linked = false;
    if (!plan->MakeFolders(&folder, &linked) && plan->Count() > 0) {
        CJobTransfer::SFile const& file = plan->File(0);
        if (linked)
            ShowFolderError(texts.first, "Folder is a symbolic link:", folder.c_str(), nullptr, false);
        else
            ShowSeparationError(job, pageOf(file), sepOf(file), texts.first,
                                texts.folderError != nullptr ? texts.folderError : "Could not Move File:");
        plan->Undo(nullptr);
        return kTransferStopped;
    }

    // A file is taken only once its writer is done with it.
    plan->SetStableTest(StableTest());
    for (size_t i = 0; i < plan->Count(); ++i) {
        CJobTransfer::Step_Type step = CJobTransfer::kStepNone;
        bool stranded = false;
        if (plan->Transfer(i, progress, &step, &stranded))
            continue;
        CJobTransfer::SFile const& file = plan->File(i);
        int const error = plan->FailedErrno();
        // A folder swapped for a link while the job moved: named, and the
        // job goes back as far as the layer lets it.
        link = at.LinkOnTheWay(file.source);
        if (link.empty())
            link = at.LinkOnTheWay(file.destination);
        struct stat st;
        if (!link.empty()) {
            ShowFolderError(texts.first, "Folder is a symbolic link:", link.c_str(), nullptr, false);
        } else if (!at.Stat(file.source, &st) && file.place == CJobTransfer::kAtSource) {
            // Not written, not ours to wait for: the page has left its folder.
            ShowJobGoneElsewhere(job, texts.first);
        } else if (DiskFull(error)) {
            ShowFolderError(texts.first, "The Disk is full:", FolderOf(file.destination).c_str(), nullptr, false);
        } else {
            char const* what = step == CJobTransfer::kStepUnstable ? "File is still being written:"
                               : step == CJobTransfer::kStepRename ? "Could not Rename File:"
                               : file.copy                         ? "Could not Copy File:"
                                                                   : "Could not Move File:";
            ShowSeparationError(job, pageOf(file), sepOf(file), texts.first, what);
        }
        std::string const strandedAt = !file.aside.empty() ? file.aside : file.temporary;
        std::string left;
        bool const back = plan->Undo(&left);
        if (stranded || !back) {
            ShowFolderError(texts.first, "Could not Move File back:", (stranded ? strandedAt : left).c_str(),
                            "The Job is now in two Folders.", false);
            return kTransferStranded;
        }
        return kTransferStopped;
    }
    // The job's notes follow it under the same record: a job cut short
    // from here on is completed or put back with them.
    if (plan->Count() > 0 && !plan->TransferNotes(nullptr)) {
        std::string const notes = plan->NotesPath();
        link = at.LinkOnTheWay(notes);
        if (!link.empty())
            ShowFolderError(texts.first, "Folder is a symbolic link:", link.c_str(), nullptr, false);
        else
            ShowFolderError(texts.first, texts.notesError != nullptr ? texts.notesError : "Could not Move File:",
                            notes.c_str(), nullptr, false);
        std::string left;
        if (!plan->Undo(&left)) {
            ShowFolderError(texts.first, "Could not Move File back:", left.c_str(), "The Job is now in two Folders.",
                            false);
            return kTransferStranded;
        }
        return kTransferStopped;
    }
    if (written != nullptr)
        for (size_t i = 0; i < plan->Count(); ++i)
            written->push_back(plan->File(i).destination);
    return kTransferDone;
}

std::string CJobManager::JobShown(CRIPJob const* job)
{
    if (job->JobName()[0] != 0)
        return job->JobName();
    char number[kNumberTextSize * 2];
    FormatLocalInteger(number, job->JobNumber());
    return number;
}

namespace {

// Whether the list holds fewer of the page's files than the page has
// separations. A rotated or cropped page carries the count of the page it
// was made from, not its own: only its having no file says anything.
bool ListedInPart(CRIPJob const* job, int p)
{
    CRIPPage const* page = job->GetPage(p);
    if (job->ListedInPart() && p == job->GetPageCount() - 1)
        return true;
    return !page->OrientationFlag() && page->SeparationCount() > page->GetSepCount();
}

} // namespace

bool CJobManager::RefuseJobWithoutFiles(CRIPJob const* job, char const* first, bool selection,
                                        char const* nothing) const
{
    for (int p = 0; p < job->GetPageCount(); ++p) {
        CRIPPage const* page = job->GetPage(p);
        if (selection) {
            // A page the list holds no file of leaves the list with any
            // deletion of its job (nothing is left of it there), selected or
            // not, while its files stay where they are.
            bool touched = page->Selected() || page->GetSepCount() == 0;
            for (int s = 0; s < page->GetSepCount() && !touched; ++s)
                touched = Deleted(false, page, page->GetSep(s));
            if (!touched)
                continue;
        }
        char const* cause = page->GetSepCount() == 0 ? "The Job list holds no File of this Page:"
                            : ListedInPart(job, p)   ? "The Job list holds only part of the Files of this Page:"
                                                     : nullptr;
        if (cause == nullptr)
            continue;
        std::string name;
        GetPageDisplayName(&name, job, page);
        std::string const text = T(first) + kCR + T(cause) + kIndent + Quoted(JobShown(job) + ", " + name) + kCR +
                                 T(nothing != nullptr ? nothing : "Nothing of the Job was moved.");
        Warn(text);
        return true;
    }
    return false;
}

namespace {

// Every file of the job (a file of several channels once), from its folder
// to the same name under target, with the setup folders it needs there.
void AddJobFiles(CJobTransfer* plan, CRIPJob const* job, std::string const& folder, std::string const& target,
                 bool copy)
{
    for (int p = 0; p < job->GetPageCount(); ++p) {
        CRIPPage const* page = job->GetPage(p);
        for (int s = 0; s < page->GetSepCount(); ++s) {
            CRIPSep const* sep = page->GetSep(s);
            if (sep->Channel() != 0)
                continue;
            std::string const sub = CJobTransfer::SubFolderOf(sep->FileName());
            if (!sub.empty())
                plan->NeedFolder(target + sub);
            plan->Add(p, s, folder + sep->FileName(), target + sep->FileName(), copy);
        }
    }
}

} // namespace

// ---- Approve and reject ---------------------------------------------------------------------

bool CJobManager::ApproveJob(bool* changed)
{
    static constexpr SMoveDecision kApprove = {"Are you sure you want to Approve this Job?",
                                               {kScanPathHold, kScanPathInput, kScanPathRejected},
                                               kScanPathApproved,
                                               "Error in Approving Page/Separation.",
                                               "Could not Create Approved Folder:"};
    return MoveSelectedJobs(kApprove, changed);
}

bool CJobManager::RejectJob(bool* changed)
{
    static constexpr SMoveDecision kReject = {"Are you sure you want to Reject this Job?",
                                              {kScanPathHold, kScanPathInput, kScanPathApproved},
                                              kScanPathRejected,
                                              "Error in Rejecting Page/Separation.",
                                              "Could not Create Rejected Folder:"};
    return MoveSelectedJobs(kReject, changed);
}

bool CJobManager::MoveSelectedJobs(SMoveDecision const& decision, bool* changed)
{
    *changed = false;
    if (!COKCancelDialog::DisplayOKCancel(T(decision.question).c_str()))
        return false;
    RecoverCutShortTransfers();
    if (RefuseHeldJobs(decision.first))
        return false;
    std::string targetFolder;
    BuildScanPath(decision.target, GetImagePath(), &targetFolder);

    SDecisionTexts texts;
    texts.first = decision.first;
    texts.exists = "File already exists:";
    texts.folderError = decision.folderError;
    std::vector<std::string> written;

    for (int j = 0; j < m_Jobs.Count(); ++j) {
        CRIPJob* job = m_Jobs.At(j);
        if (!job->Selected() || std::find(std::begin(decision.taken), std::end(decision.taken), job->Location()) ==
                                    std::end(decision.taken))
            continue;
        std::string folder;
        if (!GetJobFolder(job, &folder) || targetFolder.empty())
            continue;
        SNotes notes;
        bool created = false, waited = false;
        GetJobNotesPath(job, &notes.path);
        if (!OpenJobNotes(job, &notes.lock, &created, decision.first, &waited)) {
            SaveJobList();
            return false;
        }
        notes.existed = !notes.path.empty() && !created;
        // A notes file made only to lock the job goes again, while still held.
        auto letGo = [&]() {
            if (notes.existed)
                CloseJobNotes(&notes.lock);
            else
                DropJobNotes(job, &notes.lock);
        };
        // Waited for: the workstation that held the job may have taken it,
        // or been cut short in it; the whole job moves as it then stands.
        std::string refusal;
        if (!notes.path.empty() && !JobStandsUnderLock(job, waited, decision.first, &refusal)) {
            letGo();
            Warn(refusal);
            SaveJobList();
            return false;
        }

        CJobTransfer plan(ExtensionMakesUnique());
        plan.SetRoot(GetImagePath());
        plan.SetJob(JobShown(job), decision.target == kScanPathApproved ? "Approved" : "Rejected");
        plan.NeedFolder(targetFolder);
        AddJobFiles(&plan, job, folder, targetFolder, false);
        // The notes follow the job as a step of the job's own record (added
        // to notes an earlier job of the same name left there), while held.
        if (notes.existed) {
            CRIPJob moved = *job;
            moved.SetLocation(decision.target);
            std::string target;
            plan.AddNotes(notes.path, GetJobNotesPath(&moved, &target) ? target : std::string());
        }
        TransferResult_Type const result = RunJobTransfer(job, &plan, texts, -1, &written, nullptr);
        letGo();

        if (result == kTransferStranded)
            return false; // the next refresh finds the files where they are
        if (result != kTransferDone) {
            SaveJobList();
            return false;
        }
        plan.Commit();
        job->SetLocation(decision.target);
    }
    *changed = true;
    return SaveJobList();
}

// ---- Backup -------------------------------------------------------------------------------

bool CJobManager::BackupFolderReady(std::string* folder) const
{
    *folder = m_Connection != nullptr ? m_Connection->BackupPath() : "";
    std::string probe = *folder;
    if (!folder->empty() && FolderExists(probe.data()))
        return true;
    ShowFolderError("Error in Backing up Job.", "Backup Folder does not exist:", folder->c_str(), nullptr, false);
    return false;
}

CJobManager::TransferResult_Type CJobManager::BackupJobFiles(CRIPJob const* job, CCoreHelperBase* progress,
                                                             std::vector<std::string>* written)
{
    std::string const backupFolder = m_Connection != nullptr ? m_Connection->BackupPath() : "";
    std::string folder;
    if (!GetJobFolder(job, &folder))
        return kTransferDone;
    SDecisionTexts texts;
    texts.first = "Error in Backing up Page/Separation.";
    texts.exists = "Backup File already exists:";
    texts.tooLarge = "The Page/Separation is too large to Backup:";
    long long const size = JobSize(job);
    long long free = FolderFreeSpace(backupFolder);
    if (size > free) {
        std::string space;
        FormatDiskSpace(&space, size, free);
        if (!AskContinue("Error in Backing up Job.", "The whole Job is too large to Backup:", space.c_str()))
            return kTransferDeclined;
        // Asked once for the job: its pages are not asked again.
        free = -1;
    }
    CJobTransfer plan(ExtensionMakesUnique());
    plan.SetRoot(backupFolder);
    plan.SetJob(JobShown(job), "Backup");
    AddJobFiles(&plan, job, folder, backupFolder, true);
    TransferResult_Type const result = RunJobTransfer(job, &plan, texts, free, written, progress);
    if (result == kTransferDone)
        plan.Commit();
    return result;
}

bool CJobManager::BackupJob(CCoreHelperBase* progress)
{
    RecoverCutShortTransfers();
    if (RefuseHeldJobs("Error in Backing up Job."))
        return false;
    std::string backupFolder;
    if (!BackupFolderReady(&backupFolder))
        return false;

    std::vector<std::string> written;
    for (int j = 0; j < m_Jobs.Count(); ++j) {
        CRIPJob* job = m_Jobs.At(j);
        int const location = job->Location();
        if (!job->Selected() ||
            (location != kScanPathHold && location != kScanPathInput && location != kScanPathApproved))
            continue;
        std::string folder;
        if (!GetJobFolder(job, &folder))
            continue;
        // The copy is made of the job as it stands under its lock: another
        // workstation may have changed it since the list was read, and none
        // changes it while the copy is made.
        CFileIO notes;
        std::string notesPath;
        GetJobNotesPath(job, &notesPath);
        bool created = false, waited = false;
        if (!OpenJobNotes(job, &notes, &created, "Error in Backing up Job.", &waited))
            return false;
        // A notes file made only to lock the job goes again, while still held.
        auto letGo = [&]() {
            if (created)
                DropJobNotes(job, &notes);
            else
                CloseJobNotes(&notes);
        };
        std::string refusal;
        if (!notesPath.empty() && !JobStandsUnderLock(job, waited, "Error in Backing up Job.", &refusal)) {
            letGo();
            Warn(refusal);
            return false;
        }
        TransferResult_Type const result = BackupJobFiles(job, progress, &written);
        letGo();
        if (result != kTransferDone)
            return false;
    }
    return true;
}
