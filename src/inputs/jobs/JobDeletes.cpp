// The operators' deletes of jobs, pages and separations in a folder input
// (the RIP kind deletes through its own request, then here for what stays).
#include "inputs/JobManager.h"

#include "foundation/Dialogs.h"
#include "foundation/FileIO.h"
#include "foundation/Paths.h"
#include "foundation/Translate.h"
#include "inputs/Connection.h"
#include "inputs/folders/DeleteRecord.h"
#include "inputs/folders/FolderLayer.h"
#include "inputs/folders/JobTransfer.h"
#include "inputs/folders/TransferRecords.h"
#include "inputs/folders/TransferRecovery.h"
#include "inputs/PlainFiles.h"
#include "inputs/jobs/DecisionWords.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace decision_words;

namespace {

// Whether what stands at a listed name (read at the name, no link
// followed) is the file the list holds there, as read under the job's
// lock: a plain file of its inode (on its device, which a listing may give
// split in major and minor), its size and both its times to the
// nanosecond. A list that never asked the file, or a job not read again
// under a lock (a folder without notes, whose list this workstation's own
// rewrites of counts leave behind), proves only a plain file.
bool IsListedFile(struct stat const& st, SFileIdentity const& listed, bool readUnderLock)
{
    if (!S_ISREG(st.st_mode))
        return false;
    if (!listed.Known() || !readUnderLock)
        return true;
    uint64_t const device = static_cast<uint64_t>(st.st_dev);
    uint64_t const split = (static_cast<uint64_t>(major(st.st_dev)) << 32) | minor(st.st_dev);
    int64_t const modified = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    int64_t const changed = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return (listed.device == 0 || listed.device == device || listed.device == split) &&
           listed.inode == static_cast<uint64_t>(st.st_ino) && listed.size == static_cast<int64_t>(st.st_size) &&
           listed.modifiedNs == modified && listed.changedNs == changed;
}

// What the operator reads when a listed name holds another file than the
// list's: what stands there when it is no plain file, else that the job
// was changed (jobChanged, those words for it).
std::string NotTheListedFileText(std::string const& jobChanged, std::string const& path, struct stat const& st,
                                 char const* first)
{
    return S_ISREG(st.st_mode) ? jobChanged : NotAPlainFileText(first, path, st);
}

// The first file the delete takes of the job (in folder) whose name holds
// something else than the file the list holds there, with *path and *st
// what stands; false when each is the list's (nothing at a name, or a link
// on the way, is for the removal to tell).
bool FirstNotListed(transfer_records::CFolderLayer const& at, CRIPJob const* job, std::string const& folder,
                    bool wholeJobs, bool readUnderLock, std::string* path, struct stat* st)
{
    for (int p = 0; p < job->GetPageCount(); ++p) {
        CRIPPage const* page = job->GetPage(p);
        for (int s = 0; s < page->GetSepCount(); ++s) {
            CRIPSep const* sep = page->GetSep(s);
            if (!Deleted(wholeJobs, page, sep) || sep->Channel() != 0)
                continue;
            *path = folder + sep->FileName();
            if (at.Stat(*path, st) && !IsListedFile(*st, sep->Identity(), readUnderLock))
                return true;
        }
    }
    return false;
}

} // namespace

// ---- Delete ---------------------------------------------------------------------------------

bool CJobManager::DeleteJob(bool* jobsDeleted)
{
    bool pages = false, list = false;
    return DeleteSelected(jobsDeleted, &pages, &list, true);
}

bool CJobManager::DeleteSelection(bool* jobsDeleted, bool* pagesDeleted, bool* listChanged)
{
    return DeleteSelected(jobsDeleted, pagesDeleted, listChanged, false);
}

bool CJobManager::DeleteWouldWriteNotPlainFile(transfer_records::CFolderLayer const& at, bool wholeJobs,
                                               bool pageBufferFolder, char const* first) const
{
    if (wholeJobs)
        return false; // no page keeps a file
    for (int j = m_Jobs.Count() - 1; j >= 0; --j) {
        CRIPJob const* job = m_Jobs.At(j);
        std::string folder;
        if (!job->Selected() || (job->Location() == kScanPathPageBuffers) != pageBufferFolder ||
            !GetJobFolder(job, &folder))
            continue;
        for (int p = 0; p < job->GetPageCount(); ++p) {
            // As DeleteJobSeparations will leave the page: every separation
            // chosen goes, and the count is rewritten when what is left
            // agrees with it.
            CRIPPage const* page = job->GetPage(p);
            int gone = 0;
            for (int s = 0; s < page->GetSepCount(); ++s)
                gone += Deleted(false, page, page->GetSep(s)) ? 1 : 0;
            int const left = page->GetSepCount() - gone;
            if (page->Selected() || gone == 0 || left <= 0 || page->SeparationCount() - gone != left)
                continue;
            for (int s = 0; s < page->GetSepCount(); ++s)
                if (!Deleted(false, page, page->GetSep(s)) &&
                    RefuseNotPlainFile(at, folder + page->GetSep(s)->FileName(), first))
                    return true;
        }
    }
    return false;
}

bool CJobManager::RefusePartialPages(bool wholeJobs, bool pageBufferFolder, char const* first) const
{
    for (int j = m_Jobs.Count() - 1; j >= 0; --j) {
        CRIPJob const* job = m_Jobs.At(j);
        if (job->Selected() && (job->Location() == kScanPathPageBuffers) == pageBufferFolder &&
            RefuseJobWithoutFiles(job, first, !wholeJobs, "Nothing of the Job was deleted."))
            return true;
    }
    return false;
}

bool CJobManager::SelectionSplitsCompositeFile(bool pageBufferFolder) const
{
    for (int j = 0; j < m_Jobs.Count(); ++j) {
        CRIPJob const* job = m_Jobs.At(j);
        if (!job->Selected() || (job->Location() == kScanPathPageBuffers) != pageBufferFolder)
            continue;
        for (int p = 0; p < job->GetPageCount(); ++p) {
            CRIPPage const* page = job->GetPage(p);
            for (int s = 0; s < page->GetSepCount(); ++s)
                if (page->GetSep(s)->Selected() && !Deleted(false, page, page->GetSep(s)))
                    return true;
        }
    }
    return false;
}

bool CJobManager::DeleteSelected(bool* jobsDeleted, bool* pagesDeleted, bool* listChanged, bool wholeJobs)
{
    *jobsDeleted = *pagesDeleted = *listChanged = false;
    char const* question =
        wholeJobs ? "Are you sure you want to Delete this Job?" : "Are you sure you want to Delete these Pages/Separations?";
    if (!COKCancelDialog::DisplayOKCancel(T(question).c_str()))
        return false;
    RecoverCutShortTransfers();

    // A separation of a composite file cannot go alone: refused before anything is deleted.
    if (!wholeJobs && SelectionSplitsCompositeFile(false)) {
        Warn(T("Can not delete Separation from Composite Image"));
        return false;
    }

    char const* errorText = wholeJobs ? "Error in Deleting Job:" : "Error in Deleting Page/Separation:";
    if (RefuseHeldJobs(errorText))
        return false;
    bool const dropFolders = m_Connection != nullptr && m_Connection->DeleteDirectoriesOutput();
    transfer_records::CFolderLayer const at(SharedFolderPaths());
    // The first folder whose removal (or a file's new separation count) may
    // not be on disk: said once, whichever way the deletion ends.
    std::string unsynced;
    // The same for the job being deleted: its record goes only once
    // everything it covers is on disk.
    std::string jobUnsynced;
    auto end = [&](bool ok) {
        bool const saved = SaveJobList();
        return !ShowUnsynced(errorText, unsynced) && ok && saved;
    };

    // The job being deleted has a record before its first file goes: which
    // files go (its notes too, when the job goes whole), which files stay
    // with their page's new separation count, and which setup folders go
    // once empty. A delete cut short is then completed by the next
    // recovery, never left half done untold.
    std::unique_ptr<CDeleteRecord> record;
    CRIPJob const* recorded = nullptr;
    bool notesExisted = false;   // the job had its notes before its lock made any
    std::string recordedNotes;   // the notes the record removes ("" none)
    int filesLeft = 0;           // the page files the record removes not removed yet
    int filesPlanned = 0;        // and all of them
    bool readUnderLock = false;  // the job was read again under its lock
    auto plan = [&](CRIPJob const* job) {
        auto planned = std::make_unique<CDeleteRecord>(job->JobName());
        std::string folder;
        GetJobFolder(job, &folder);
        std::set<std::string> subFolders;
        bool jobGoes = true;
        // As DeleteJobSeparations leaves each page: every separation chosen
        // goes, the page goes with its last one, and what stays is given
        // the page's new count where the count agreed with its separations.
        for (int p = 0; p < job->GetPageCount(); ++p) {
            CRIPPage const* page = job->GetPage(p);
            int gone = 0;
            for (int s = 0; s < page->GetSepCount(); ++s) {
                CRIPSep const* sep = page->GetSep(s);
                if (!Deleted(wholeJobs, page, sep))
                    continue;
                ++gone;
                if (sep->Channel() != 0)
                    continue;
                planned->Deletes(folder + sep->FileName());
                ++filesLeft;
                std::string const sub = CJobTransfer::SubFolderOf(sep->FileName());
                if (dropFolders && !sub.empty())
                    subFolders.insert(sub);
            }
            bool const pageGoes = page->Selected() || gone == page->GetSepCount();
            jobGoes = jobGoes && pageGoes;
            int const count = page->SeparationCount() - gone;
            if (pageGoes || gone == 0 || count <= 0 || page->SeparationCount() != page->GetSepCount())
                continue;
            for (int s = 0; s < page->GetSepCount(); ++s)
                if (!Deleted(wholeJobs, page, page->GetSep(s)) && page->GetSep(s)->Channel() == 0)
                    planned->Recounts(folder + page->GetSep(s)->FileName(), count);
        }
        // The job's notes go with it (a notes file its lock made, empty,
        // has a record of its own).
        recordedNotes.clear();
        std::string notes;
        struct stat st;
        if (jobGoes && GetJobNotesPath(job, &notes) && !notes.empty() && at.Stat(notes, &st) &&
            (notesExisted || st.st_size > 0)) {
            planned->Deletes(notes, true);
            recordedNotes = notes;
        }
        std::string const input = GetImagePath();
        for (std::string const& sub : subFolders)
            for (int location : {kScanPathApproved, kScanPathRejected, kScanPathInput}) {
                std::string base;
                BuildScanPath(location, input, &base);
                planned->EmptiesFolder(base + sub);
            }
        return planned;
    };
    auto deleteFile = [&](CRIPJob const* job, CRIPPage const*, CRIPSep const* sep) {
        if (job != recorded) {
            filesLeft = 0;
            record = plan(job);
            filesPlanned = filesLeft;
            if (!record->Begin(at)) {
                // No record: nothing goes, and the operator hears why.
                record.reset();
                Warn(T(errorText) + "\r" + transfer_records::RecordRefusal());
                return false;
            }
            recorded = job;
            // Looked at again now that the record stands: a stranger put at a
            // name since the job was read under its lock still finds the
            // whole job where it was.
            std::string folder, stranger, notes;
            struct stat found = {};
            readUnderLock = GetJobNotesPath(job, &notes) && !notes.empty();
            if (GetJobFolder(job, &folder) &&
                FirstNotListed(at, job, folder, wholeJobs, readUnderLock, &stranger, &found)) {
                Warn(NotTheListedFileText(JobChangedText(job, errorText), stranger, found, errorText) + kCR +
                     T("Nothing of the Job was deleted."));
                return false;
            }
        }
        std::string const fileName = sep->FileName();
        std::string folder;
        bool const first = filesLeft == filesPlanned;
        GetJobFolder(job, &folder);
        // Only the file the list holds goes: looked at again right at its
        // removal, as the lock cannot keep a stranger from the name.
        struct stat found = {};
        int const err = folder.empty() ? 0 : at.RemoveIfIs(folder + fileName, [&](struct stat const& st) {
            return IsListedFile(st, sep->Identity(), readUnderLock);
        }, &found);
        if (err == ESTALE) {
            std::string const text = NotTheListedFileText(JobChangedText(job, errorText), folder + fileName, found, errorText);
            Warn(first ? text + kCR + T("Nothing of the Job was deleted.") : text);
            return false;
        }
        if (err != 0) {
            std::string const link = at.LinkOnTheWay(folder + fileName);
            if (!link.empty())
                ShowFolderError(errorText, "Folder is a symbolic link:", link.c_str(), nullptr, false);
            else
                Warn(T(errorText) + kIndent + fileName);
            return false;
        }
        --filesLeft;
        // Written down as soon as it is gone: a recovery then tells what went
        // with the delete from what went elsewhere once it was cut short
        // (cut between the two, the file is told as not found, never as
        // deleted by a guess).
        if (!folder.empty())
            record->Removed(folder + fileName);
        // The removal is on disk before anything says it happened (the
        // count the page's other files are given next included). The file
        // is gone all the same when the sync fails: the list says so, and
        // the operator hears that it may not be gone for good.
        if (!folder.empty() && at.SyncFolder(FolderOf(folder + fileName)) != 0)
            NoteUnsynced(&jobUnsynced, FolderOf(folder + fileName));
        if (dropFolders)
            RemoveSetupFolder(CJobTransfer::SubFolderOf(fileName.c_str()), &jobUnsynced);
        return true;
    };
    // The job's delete is over: its record goes once all it covers is on
    // disk, else it stays (its lock let go) for the next recovery, which
    // finds what went gone and syncs it. A delete that stopped with its
    // error told leaves the job as the list says (as it always did): its
    // record goes.
    auto endRecord = [&](bool done) {
        if (record != nullptr) {
            if (done && !recordedNotes.empty() && !at.Exists(recordedNotes))
                record->Removed(recordedNotes);
            if (done && !recordedNotes.empty()) {
                std::string notesFolder, name;
                if (SplitLastName(recordedNotes.c_str(), &notesFolder, &name) && at.SyncFolder(notesFolder) != 0)
                    NoteUnsynced(&jobUnsynced, notesFolder);
            }
            record->End(!done || jobUnsynced.empty());
        }
        record.reset();
        recorded = nullptr;
        NoteUnsynced(&unsynced, jobUnsynced);
        jobUnsynced.clear();
    };

    // A page the list holds in part would lose only the files it lists: nothing is deleted.
    if (RefusePartialPages(wholeJobs, false, errorText))
        return false;
    // A stranger's link, FIFO or folder where a file stays whose separation
    // count the delete rewrites: nothing is deleted.
    if (DeleteWouldWriteNotPlainFile(at, wholeJobs, false, errorText))
        return false;

    for (int j = m_Jobs.Count() - 1; j >= 0; --j) {
        CRIPJob const* job = m_Jobs.At(j);
        if (!job->Selected() || job->Location() == kScanPathPageBuffers)
            continue;
        // A folder of the job's swapped for a link: nothing of the job goes
        // (the removal itself would fail on it, but after other files went).
        std::string folder;
        if (GetJobFolder(job, &folder))
            for (int p = 0; p < job->GetPageCount(); ++p) {
                CRIPPage const* page = job->GetPage(p);
                for (int s = 0; s < page->GetSepCount(); ++s) {
                    CRIPSep const* sep = page->GetSep(s);
                    if (!Deleted(wholeJobs, page, sep) || sep->Channel() != 0)
                        continue;
                    std::string const link = at.LinkOnTheWay(folder + sep->FileName());
                    if (!link.empty()) {
                        ShowFolderError(errorText, "Folder is a symbolic link:", link.c_str(), nullptr, false);
                        return end(false);
                    }
                }
            }
        // Whatever stops the deletion, the list says what is left and is kept.
        std::string notesPath;
        struct stat st;
        notesExisted = GetJobNotesPath(job, &notesPath) && !notesPath.empty() && at.Stat(notesPath, &st);
        bool const done =
            DeleteJobSeparations(j, wholeJobs, deleteFile, jobsDeleted, pagesDeleted, nullptr, &jobUnsynced);
        endRecord(done);
        if (!done)
            return end(false);
    }
    *listChanged = true;
    return end(true);
}

bool CJobManager::DeleteJobSeparations(int j, bool wholeJobs, FileDisposal const& dispose, bool* jobsDeleted,
                                       bool* pagesDeleted, std::vector<SSepnCount>* deferred, std::string* unsynced)
{
    CRIPJob* job = m_Jobs.At(j);
    SNotes notes;
    bool created = false, waited = false;
    GetJobNotesPath(job, &notes.path);
    if (!OpenJobNotes(job, &notes.lock, &created, wholeJobs ? "Error in Deleting Job:" : "Error in Deleting Page/Separation:",
                      &waited))
        return false;
    notes.existed = !notes.path.empty() && !created;
    // A notes file made only to lock the job goes again, while still held.
    auto letGo = [&]() {
        if (notes.existed)
            CloseJobNotes(&notes.lock);
        else
            DropJobNotes(job, &notes.lock);
    };
    auto release = [&]() {
        letGo();
        return false;
    };
    // Waited for: the workstation that held the job may have taken it, or
    // been cut short in it. What it left is deleted as the operator chose:
    // the whole job, or the pages and separations marked (files the list
    // did not hold come unmarked).
    std::string refusal;
    if (!notes.path.empty() &&
        !JobStandsUnderLock(job, waited, wholeJobs ? "Error in Deleting Job:" : "Error in Deleting Page/Separation:",
                            &refusal)) {
        letGo();
        return Warn(refusal);
    }
    // Read again, the job may hold a page only in part (a name too long for
    // the list came with it): the check made on the list no longer covers it.
    if (RefuseJobWithoutFiles(job, wholeJobs ? "Error in Deleting Job:" : "Error in Deleting Page/Separation:",
                              !wholeJobs, "Nothing of the Job was deleted.")) {
        letGo();
        return false;
    }
    transfer_records::CFolderLayer const at(SharedFolderPaths());
    // A delete of the folders' own (the RIP deletes its page buffers
    // itself) removes only what the list holds, as read under the lock:
    // another file put at a listed name since (a FIFO, another account's
    // file it could not read) is not the job's, and nothing of the job goes.
    std::string jobFolder, stranger;
    struct stat found = {};
    if (deferred == nullptr && GetJobFolder(job, &jobFolder) &&
        FirstNotListed(at, job, jobFolder, wholeJobs, !notes.path.empty(), &stranger, &found)) {
        letGo();
        char const* first = wholeJobs ? "Error in Deleting Job:" : "Error in Deleting Page/Separation:";
        Warn(NotTheListedFileText(JobChangedText(job, first), stranger, found, first) + kCR +
             T("Nothing of the Job was deleted."));
        return false;
    }
    if (m_DiskCache != nullptr && m_Connection != nullptr &&
        !m_DiskCache->DeleteJobFiles(ConnectionName(), m_Connection->ID(), job->JobNumber()))
        return release();

    for (int p = job->GetPageCount() - 1; p >= 0; --p) {
        CRIPPage* page = job->GetPage(p);
        int count = page->SeparationCount();
        bool changed = false;
        // Separations that share a file go with it, once it is gone.
        std::vector<int> sharing;
        for (int s = page->GetSepCount() - 1; s >= 0; --s) {
            CRIPSep const* sep = page->GetSep(s);
            if (!Deleted(wholeJobs, page, sep))
                continue;
            page->Invalidate();
            if (sep->Channel() != 0) {
                sharing.push_back(s);
                continue;
            }
            if (!dispose(job, page, sep))
                return release();
            std::string const fileName = sep->FileName();
            // The file's other channels lie after it (higher indexes).
            std::vector<int> gone;
            for (int other : sharing)
                if (fileName == page->GetSep(other)->FileName())
                    gone.push_back(other);
            gone.push_back(s);
            std::sort(gone.rbegin(), gone.rend());
            for (int index : gone) {
                if (!page->RemoveSep(index))
                    return release();
                sharing.erase(std::remove(sharing.begin(), sharing.end(), index), sharing.end());
                for (int& later : sharing)
                    if (later > index)
                        --later;
                --count;
            }
            changed = true;
        }
        // Channels whose file has no record of its own: nothing on disk to delete.
        std::sort(sharing.rbegin(), sharing.rend());
        for (int index : sharing) {
            if (!page->RemoveSep(index))
                return release();
            --count;
            changed = true;
        }
        if (page->Selected() || page->GetSepCount() == 0) {
            if (!job->RemovePage(p))
                return release();
            *pagesDeleted = true;
        } else if (changed && count > 0 && count == page->GetSepCount()) {
            page->SetSeparationCount(count);
            // The page's deleted files went first; what stays carries the
            // count from now on (or once the RIP has deleted its own).
            SSepnCount counts;
            std::string refused;
            if (SepnCountOf(job, page, &counts)) {
                if (deferred != nullptr)
                    deferred->push_back(std::move(counts));
                else
                    WriteSepnCount(at, counts, &refused, unsynced);
            }
            if (!refused.empty())
                RefuseNotPlainFile(at, refused, wholeJobs ? "Error in Deleting Job:" : "Error in Deleting Page/Separation:");
        }
    }

    if (job->GetPageCount() > 0) {
        letGo();
        return true;
    }
    // The job is gone from disk: it leaves the list even when its notes stay.
    bool const notesGone = DropJobNotes(job, &notes.lock);
    if (!RemoveJob(j))
        return false;
    *jobsDeleted = true;
    return notesGone;
}
