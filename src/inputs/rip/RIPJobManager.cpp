#include "inputs/rip/RIPJobManager.h"

#include "database/InputServices.h"
#include "foundation/Dialogs.h"
#include "foundation/FileIO.h"
#include "foundation/Folders.h"
#include "foundation/Paths.h"
#include "foundation/Strings.h"
#include "foundation/Translate.h"
#include "inputs/ConnectionKinds.h"
#include "inputs/Connection.h"
#include "inputs/folders/FolderLayer.h"
#include "inputs/folders/JobTransfer.h"
#include "inputs/folders/NotesRecord.h"
#include "inputs/folders/TransferRecords.h"
#include "inputs/rip/RIPConnection.h"
#include "inputs/rip/RIPControl.h"
#include "inputs/rip/RIPDownSampleManager.h"
#include "inputs/rip/RIPHeaderEdits.h"
#include "inputs/rip/RIPMode.h"
#include "inputs/rip/RIPPageBuffer.h"
#include "inputs/rip/RIPScanManager.h"
#include "platform/FileCalls.h"
#include "platform/FileSystem.h"
#include "platform/Volumes.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// ---- Page-buffer names ---------------------------------------------------------------

bool PageBufferNameNumber(char const* name, unsigned* number)
{
    if (name == nullptr || std::strlen(name) != 12 || name[8] != '.')
        return false;
    auto is = [](char c, char upper) { return c == upper || c == upper - 'A' + 'a'; };
    if (!is(name[9], 'P') || !is(name[10], 'G') || !is(name[11], 'B'))
        return false;
    return ParseHex(name, number);
}

std::string PageBufferName(unsigned number)
{
    char hex[16];
    FormatHex(hex, number);
    return std::string(hex) + ".PGB";
}

bool HighestPageBufferNumber(char const* folder, unsigned* highest, std::string* error)
{
    *highest = 0;
    std::string path = folder != nullptr ? folder : "";
    CFolderIterator items;
    int result = 0;
    if (!items.Open(path.data(), &result, false)) {
        *error = "Directory scan initialisation error (" + std::to_string(result) + ")";
        return false;
    }
    char* name = nullptr;
    bool isFile = false, failed = false;
    while (items.NextItem(&name, &isFile, nullptr, &failed, &result)) {
        unsigned number = 0;
        if (isFile && PageBufferNameNumber(name, &number) && number > *highest)
            *highest = number;
    }
    if (failed) {
        *error = "Directory scan error (" + std::to_string(result) + ")";
        return false;
    }
    return true;
}

namespace {

using transfer_records::CFolderLayer;

// Removing a reservation is tried twice: an empty page buffer left in the
// RIP's folder would be listed, and read as a broken page, until someone
// deletes it by hand. Only the reservation goes, while it is still the
// file made and still empty: anything else at the name (a page the RIP
// began there once the name was free again) stays. True when it is gone
// (false: it still stands, for the record's recovery to remove).
bool RemoveReservation(CFolderLayer const& at, std::string const& hfs, dev_t device, ino_t inode)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        struct stat st;
        if (!at.Stat(hfs, &st) || !S_ISREG(st.st_mode) || st.st_size != 0 || st.st_dev != device ||
            st.st_ino != inode || at.Remove(hfs) == 0)
            return true;
    }
    return false;
}

} // namespace

CPageBufferReservations::~CPageBufferReservations()
{
    Release();
}

bool CPageBufferReservations::Reserve(char const* folder, unsigned first, int count, std::string* failedName)
{
    Release();
    m_Folder = folder != nullptr ? folder : "";
    std::vector<std::string> names, paths;
    for (int i = 0; i < count; ++i) {
        // The numbers run out at FFFFFFFF: the name after it cannot be made.
        if (first + static_cast<unsigned>(i) < first) {
            *failedName = PageBufferName(first + static_cast<unsigned>(i));
            return false;
        }
        names.push_back(PageBufferName(first + static_cast<unsigned>(i)));
        paths.push_back(m_Folder + names.back());
    }
    if (names.empty())
        return true;
    // Every name is in the record before the first is made: a crash leaves
    // none that the next recovery does not remove while it is still the
    // empty file made here.
    m_Record = std::make_unique<CNotesRecord>();
    if (!m_Record->Write(paths)) {
        failedName->clear();
        m_Record.reset();
        return false;
    }
    CFolderLayer at({m_Folder});
    for (size_t i = 0; i < names.size(); ++i) {
        // Made exclusively, through the folder's descriptor: a name that
        // exists already, a link included, is never taken over.
        int fd = -1;
        struct stat st;
        bool const made = m_Record->Make(at, &fd, O_WRONLY) == 0;
        bool const known = made && fstat(fd, &st) == 0;
        if (made) {
            m_Names.push_back(names[i]);
            m_Kept.push_back(false);
            m_Ids.push_back(known ? std::make_pair(st.st_dev, st.st_ino) : std::make_pair(dev_t(0), ino_t(0)));
        }
        bool const closed = !made || PlatformClose(fd) == 0;
        if (!known || !closed) {
            *failedName = names[i];
            Release();
            return false;
        }
    }
    return true;
}

bool CPageBufferReservations::Take(std::string* name, std::string* path)
{
    if (m_Next >= Count())
        return false;
    m_Kept[m_Next] = true;
    *name = m_Names[m_Next];
    *path = m_Folder + *name;
    ++m_Next;
    return true;
}

void CPageBufferReservations::Unused()
{
    if (m_Next > 0)
        m_Kept[m_Next - 1] = false;
}

void CPageBufferReservations::Unused(std::string const& name)
{
    for (size_t i = 0; i < m_Names.size() && static_cast<int>(i) < m_Next; ++i)
        if (m_Names[i] == name)
            m_Kept[i] = false;
}

void CPageBufferReservations::Release()
{
    bool durable = true;
    if (!m_Names.empty()) {
        CFolderLayer at({m_Folder});
        bool removed = false;
        for (size_t i = 0; i < m_Names.size(); ++i)
            if (!m_Kept[i]) {
                durable = RemoveReservation(at, m_Folder + m_Names[i], m_Ids[i].first, m_Ids[i].second) && durable;
                removed = true;
            }
        if (removed && durable)
            durable = at.SyncFolder(m_Folder) == 0;
    }
    // The reservations are gone, on disk, or hold their pages: the record
    // goes. Else it stays (with this process's lock gone) for the next
    // recovery to remove what still stands.
    if (m_Record != nullptr && durable)
        m_Record->End();
    m_Record.reset();
    m_Names.clear();
    m_Kept.clear();
    m_Ids.clear();
    m_Next = 0;
}

// ---- The job manager -----------------------------------------------------------------

namespace {

CRIPConnection const* RIPInput(CConnection const* connection)
{
    return dynamic_cast<CRIPConnection const*>(connection);
}

bool OutputFrom(int location)
{
    return location == kScanPathHold || location == kScanPathApproved || location == kScanPathBackup;
}

// The folder on the way to a file that is a link (the file itself
// excluded: a link in its place makes the act fail without one); "".
std::string LinkedFolder(CFolderLayer const& at, std::string const& path)
{
    std::string const link = at.LinkOnTheWay(path);
    return link == path ? std::string() : link;
}

} // namespace

CRIPJobManager::CRIPJobManager(CDiskGarbageCollectorBase* diskCache)
    : CJobManager(diskCache)
{
}

CRIPJobManager::~CRIPJobManager() = default;

bool CRIPJobManager::ChangeSepnCount(CConnection* connection, int fd, int count)
{
    return CRIPHeaderEdits::ChangeSepnCount(connection, fd, count);
}

bool CRIPJobManager::ChangePageNumber(CConnection* connection, int fd, int pageNumber)
{
    return CRIPHeaderEdits::ChangePageNumber(connection, fd, pageNumber);
}

bool CRIPJobManager::ChangeJobColorName(
    CConnection* connection, int fd, char const* jobName, char const* colorName)
{
    return CRIPHeaderEdits::ChangeJobColorName(connection, fd, jobName, colorName);
}

CPageBuffer* CRIPJobManager::NewPageBuffer()
{
    return new (std::nothrow) CRIPPageBuffer;
}

CDownSampleManager* CRIPJobManager::NewDownSampleManager()
{
    return new (std::nothrow) CRIPDownSampleManager(DiskCache());
}

int CRIPJobManager::ScanPathCount(bool hideOutput) const
{
    return hideOutput ? 4 : 5;
}

int CRIPJobManager::ScanPathTypeOfIndex(int index) const
{
    switch (index) {
        case 0:
            return kScanPathHold;
        case 1:
            return kScanPathApproved;
        case 2:
            return kScanPathRejected;
        case 3:
            return kScanPathMediaSaving;
        default:
            return kScanPathPageBuffers;
    }
}

int CRIPJobManager::GetJobManagerScanPathType() const
{
    return kScanPathPageBuffers;
}

int CRIPJobManager::ScanPathIndexOfType(int location) const
{
    switch (location) {
        case kScanPathMediaSaving:
            return 3;
        case kScanPathHold:
            return 0;
        case kScanPathApproved:
            return 1;
        case kScanPathRejected:
            return 2;
        default:
            return 4;
    }
}

char const* CRIPJobManager::ConnectionName() const
{
    return kRIPConnectionName;
}

std::vector<std::unique_ptr<CScanManager>> CRIPJobManager::NewScanManagers(int count)
{
    std::vector<std::unique_ptr<CScanManager>> scans;
    for (int i = 0; i < count; ++i) {
        CScanManager* scan = new (std::nothrow) CRIPScanManager;
        if (scan == nullptr)
            break;
        scans.emplace_back(scan);
    }
    return scans;
}

std::unique_ptr<CRIPRequest> CRIPJobManager::OpenRequest(RIPRequest_Type kind, CFileIO* lock) const
{
    CRIPConnection const* input = RIPInput(Connection());
    if (input == nullptr || !CRIPMode::LockRIP(GetImagePath(), lock))
        return nullptr;
    std::unique_ptr<CRIPRequest> request(
        new (std::nothrow) CRIPRequest(kind, input->MachineName(), input->RIPPort(), GetImagePath()));
    if (request == nullptr || !request->Open())
        return nullptr;
    return request;
}

// ---- Delete ---------------------------------------------------------------------------

bool CRIPJobManager::DeleteJob(bool* jobsDeleted)
{
    bool pages = false, list = false;
    CConnection const* input = Connection();
    int const current = input != nullptr ? input->CurrentJob() : -1;
    *jobsDeleted = false;
    if (current < 0 || current >= GetJobCount())
        return false;
    if (GetJob(current)->Location() != kScanPathPageBuffers)
        return CJobManager::DeleteJob(jobsDeleted);
    return RIPDelete(jobsDeleted, &pages, &list, true);
}

bool CRIPJobManager::DeleteSelection(bool* jobsDeleted, bool* pagesDeleted, bool* listChanged)
{
    CConnection const* input = Connection();
    int const current = input != nullptr ? input->CurrentJob() : -1;
    *jobsDeleted = *pagesDeleted = *listChanged = false;
    if (current < 0 || current >= GetJobCount())
        return false;
    if (GetJob(current)->Location() != kScanPathPageBuffers)
        return CJobManager::DeleteSelection(jobsDeleted, pagesDeleted, listChanged);
    return RIPDelete(jobsDeleted, pagesDeleted, listChanged, false);
}

bool CRIPJobManager::RIPDelete(bool* jobsDeleted, bool* pagesDeleted, bool* listChanged, bool wholeJobs)
{
    *jobsDeleted = *pagesDeleted = *listChanged = false;
    char const* question = wholeJobs ? "Are you sure you want to Delete this Job?"
                                     : "Are you sure you want to Delete these Pages/Separations?";
    if (!COKCancelDialog::DisplayOKCancel(TranslateMessage(question)))
        return false;
    RecoverCutShortTransfers();
    if (!wholeJobs && SelectionSplitsCompositeFile(true)) {
        CWarningDialog::DisplayWarning(TranslateMessage("Can not delete Separation from Composite Image"));
        return false;
    }
    char const* const first = wholeJobs ? "Error in Deleting Job." : "Error in Deleting Pages/Separations.";
    // A page buffer a record of a job cut short names is held: the RIP is
    // not asked to delete a file that record may yet put back.
    if (RefuseHeldJobs(first))
        return false;
    // The RIP would delete only the files the list holds of a page.
    if (RefusePartialPages(wholeJobs, true, first))
        return false;
    // A stranger's link, FIFO or folder where a page buffer stays whose
    // separation count the delete rewrites: the RIP is not asked.
    CFolderLayer const at(SharedFolderPaths());
    if (DeleteWouldWriteNotPlainFile(at, wholeJobs, true, first))
        return false;
    CFileIO lock;
    std::unique_ptr<CRIPRequest> const opened = OpenRequest(wholeJobs ? kRIPDeleteJobs : kRIPDeletePages, &lock);
    if (opened == nullptr)
        return false;
    CRIPRequest& request = *opened;

    // The RIP deletes the files: each only joins the request.
    auto ask = [&](CRIPJob const* job, CRIPPage const* page, CRIPSep const* sep) {
        if (request.AddName(sep->FileName()))
            return true;
        ShowSeparationError(job, page, sep, first, "Could not action file:");
        return false;
    };
    std::vector<SSepnCount> counts;
    // The jobs as they were, each with its place and whether it left the
    // list: a request the RIP did not take deletes nothing, so the list
    // gets them back as they were.
    struct SBefore {
        int index;
        CRIPJob job;
        bool removed;
    };
    std::vector<SBefore> before;
    auto putBack = [&]() {
        for (auto it = before.rbegin(); it != before.rend(); ++it) {
            if (it->removed)
                InsertJob(it->index, it->job);
            else
                *GetJob(it->index) = it->job;
        }
        *jobsDeleted = *pagesDeleted = *listChanged = false;
        return false;
    };
    for (int j = GetJobCount() - 1; j >= 0; --j) {
        CRIPJob const* job = GetJob(j);
        if (!job->Selected() || job->Location() != kScanPathPageBuffers)
            continue;
        before.push_back({j, *job, false});
        int const listed = GetJobCount();
        // A request not finished is dropped: the RIP deletes nothing.
        bool const done = DeleteJobSeparations(j, wholeJobs, ask, jobsDeleted, pagesDeleted, &counts);
        before.back().removed = GetJobCount() < listed;
        if (!done)
            return putBack();
    }
    *listChanged = true;
    // The files left on those pages carry their new separation count only
    // once the RIP has the request (its files are as good as gone): one it
    // did not take leaves every header, and the list, as they were.
    if (!request.Finish())
        return putBack();
    std::string refused, unsynced;
    for (SSepnCount const& page : counts)
        WriteSepnCount(at, page, refused.empty() ? &refused : nullptr, &unsynced);
    if (!refused.empty())
        RefuseNotPlainFile(at, refused, first);
    bool const saved = SaveJobList();
    return !ShowUnsynced(first, unsynced) && saved;
}

// ---- Output ---------------------------------------------------------------------------

bool CRIPJobManager::OutputJob(int, char const*, bool* changed, CCoreHelperBase* progress)
{
    *changed = false;
    if (!COKCancelDialog::DisplayOKCancel(TranslateMessage("Are you sure you want to Output this Job?")))
        return false;
    RecoverCutShortTransfers();
    if (RefuseHeldJobs("Error in Outputting Job."))
        return false;
    CFileIO lock;
    std::unique_ptr<CRIPRequest> const opened = OpenRequest(kRIPOutputJobs, &lock);
    if (opened == nullptr)
        return false;
    CRIPRequest& request = *opened;
    std::string const folder = GetImagePath();
    // With the input's Backup flag every job is backed up under its own
    // lock, from the same reading as its output (BringJob).
    std::string backupFolder;
    if (Connection()->Backup() && !BackupFolderReady(&backupFolder))
        return false;

    unsigned highest = 0;
    std::string error;
    if (!HighestPageBufferNumber(folder.c_str(), &highest, &error))
        return ShowFolderError(
            "Error in Outputting Job.", "Can't read Output Folder:", folder.c_str(), error.c_str(), false);

    // Every name the output needs is reserved before the first file moves.
    int needed = 0;
    for (int j = 0; j < GetJobCount(); ++j) {
        CRIPJob const* job = GetJob(j);
        if (!job->Selected() || !OutputFrom(job->Location()))
            continue;
        for (int p = 0; p < job->GetPageCount(); ++p)
            for (int s = 0; s < job->GetPage(p)->GetSepCount(); ++s)
                if (job->GetPage(p)->GetSep(s)->Channel() == 0)
                    ++needed;
    }
    CPageBufferReservations names;
    std::string failedName;
    // The first new name leaves one number free after the highest.
    if (highest > 0xFFFFFFFDu || !names.Reserve(folder.c_str(), highest + 2, needed, &failedName)) {
        // No record for the reservations: none is made, and the operator hears why.
        std::string const why = transfer_records::RecordRefusal();
        if (highest <= 0xFFFFFFFDu && failedName.empty() && !why.empty()) {
            std::string const text = TranslateMessage("Error in Outputting Job.") + std::string("\r") + why;
            return CWarningDialog::DisplayWarning(text.c_str());
        }
        if (failedName.empty())
            failedName = PageBufferName(highest);
        return ShowFolderError(
            "Error in Outputting Job.", "Could not create Page Buffer:", failedName.c_str(), nullptr, false);
    }

    bool moved = false;
    bool stranded = false;
    bool complete = true;
    std::vector<std::string> backedUp;
    for (int j = 0; j < GetJobCount(); ++j) {
        CRIPJob const* job = GetJob(j);
        if (!job->Selected())
            continue;
        if (OutputFrom(job->Location())) {
            if (!BringJob(&j, &names, &request, progress, &moved, &stranded, &backedUp)) {
                complete = false;
                break;
            }
        } else if (job->Location() == kScanPathPageBuffers && job->Copies() == 1) {
            if (!RequeueJob(j, &request)) {
                complete = false;
                break;
            }
        }
    }
    names.Release();
    if (!complete) {
        // Jobs brought whole lie in the page-buffer folder now; the list says
        // so, unless a file could not be put back.
        if (moved && !stranded)
            SaveJobList();
        return false;
    }
    *changed = true;
    bool const sent = request.Finish();
    return SaveJobList() && sent;
}

bool CRIPJobManager::BringJob(int* index, CPageBufferReservations* names, CRIPRequest* request,
    CCoreHelperBase* progress, bool* moved, bool* stranded, std::vector<std::string>* backedUp)
{
    static constexpr char kFirst[] = "Error in Outputting Page/Separation.";
    int const j = *index;
    CRIPJob* job = GetJob(j);
    int const location = job->Location();
    bool const fromBackup = location == kScanPathBackup;
    CRIPJob kept = *job;
    std::string from;
    if (!GetJobFolder(job, &from))
        return false;
    // The names reserved for the job: one for each file its list holds.
    auto filesOf = [](CRIPJob const* of) {
        int count = 0;
        for (int p = 0; p < of->GetPageCount(); ++p)
            for (int s = 0; s < of->GetPage(p)->GetSepCount(); ++s)
                count += of->GetPage(p)->GetSep(s)->Channel() == 0 ? 1 : 0;
        return count;
    };
    int const reserved = filesOf(job);

    // Opening the notes makes the file when there was none: that one goes
    // again, while still held, when the job stays.
    CFileIO notes;
    bool created = false, waited = false;
    if (!OpenJobNotes(job, &notes, &created, "Error in Outputting Job.", &waited))
        return false;
    auto release = [&]() {
        if (created)
            DropJobNotes(&kept, &notes);
        else
            CloseJobNotes(&notes);
        return false;
    };
    // As the job stands under the lock, whether this one waited or not:
    // the workstation that held it may have taken it, put part of it back
    // or been cut short in it. No name of the reservation is taken yet.
    std::string notesAt;
    GetJobNotesPath(job, &notesAt);
    std::string refusal;
    if (!notesAt.empty() && !JobStandsUnderLock(job, waited, "Error in Outputting Job.", &refusal)) {
        release();
        CWarningDialog::DisplayWarning(refusal.c_str());
        return false;
    }
    // Read again, the job may hold more files than names were reserved for
    // (those after it are the next jobs'): nothing of it moves, and the
    // operator refreshes and outputs it again.
    if (filesOf(job) > reserved) {
        release();
        CWarningDialog::DisplayWarning(JobChangedText(job, "Error in Outputting Job.").c_str());
        return false;
    }
    kept = *job;
    // The backup is made of the job as read, under the same lock: every
    // page output has its copy there, or nothing of the job goes. A job of
    // the backup folder is its own backup.
    if (Connection()->Backup() && !fromBackup && BackupJobFiles(job, progress, backedUp) != kTransferDone)
        return release();
    CDiskGarbageCollectorBase* cache = DiskCache();
    if (cache != nullptr && Connection() != nullptr
        && !cache->DeleteJobFiles(ConnectionName(), Connection()->ID(), job->JobNumber()))
        return release();

    // The job's files as one transfer, each to the name reserved for it: the
    // reservation waits aside until the whole job has arrived.
    CJobTransfer transfer(ExtensionMakesUnique());
    transfer.SetRoot(GetImagePath());
    transfer.SetHome(from);
    transfer.SetJob(JobShown(job), "Output");
    std::vector<std::string> given; // the reserved name of each file of the transfer
    bool planned = true;
    for (int p = 0; p < job->GetPageCount() && planned; ++p) {
        CRIPPage* page = job->GetPage(p);
        for (int s = 0; s < page->GetSepCount(); ++s) {
            CRIPSep* sep = page->GetSep(s);
            if (sep->Channel() != 0)
                continue;
            std::string name, path;
            planned = names->Take(&name, &path);
            if (planned)
                given.push_back(name);
            planned = planned && request->AddName(name.c_str());
            if (!planned) {
                ShowSeparationError(job, page, sep, kFirst, "Could not move file:");
                break;
            }
            transfer.Add(p, s, from + sep->FileName(), path, fromBackup, true);
        }
    }
    // Notes belong to the folder the job left (the page-buffer folder keeps
    // none): they go with the job, as a step of its record, while held.
    std::string notesPath;
    GetJobNotesPath(&kept, &notesPath);
    if (planned && !notesPath.empty() && !created)
        transfer.AddNotes(notesPath, "");
    // Nothing moved yet: every name taken stays a reservation.
    auto giveBack = [&]() {
        for (std::string const& name : given)
            names->Unused(name);
        return release();
    };
    if (!planned || RefuseJobWithoutFiles(job, kFirst))
        return giveBack();

    // A folder on the way that is a link leads out of the folders the
    // operator gave: nothing is read or written through it.
    {
        CFolderLayer at(SharedFolderPaths());
        for (size_t i = 0; i < transfer.Count(); ++i) {
            CJobTransfer::SFile const& file = transfer.File(i);
            for (std::string const* path : {&file.source, &file.destination}) {
                std::string const link = LinkedFolder(at, *path);
                if (!link.empty()) {
                    ShowFolderError(kFirst, "Folder is a symbolic link:", link.c_str(), nullptr, false);
                    return giveBack();
                }
            }
        }
    }
    // What a crash from here on leaves is put right by the next scan; no
    // file moves without that record.
    if (transfer.Count() > 0 && !transfer.Begin()) {
        std::string const why = transfer_records::RecordRefusal();
        if (!why.empty()) {
            std::string const text = TranslateMessage(kFirst) + std::string("\r") + why;
            CWarningDialog::DisplayWarning(text.c_str());
        } else {
            CJobTransfer::SFile const& file = transfer.File(0);
            CRIPPage const* page = job->GetPage(file.page);
            ShowSeparationError(job, page, page->GetSep(file.sep), kFirst, "Could not move file:");
        }
        transfer.Undo(nullptr);
        return giveBack();
    }
    // Puts the job back where it was, last file first; the reservations of
    // the files put back are removed with the unused ones.
    auto undo = [&]() {
        std::string left;
        if (!transfer.Undo(&left))
            *stranded = true;
        for (size_t i = 0; i < transfer.Count(); ++i)
            if (transfer.File(i).place == CJobTransfer::kAtSource)
                names->Unused(given[i]);
        return release();
    };
    for (size_t i = 0; i < transfer.Count(); ++i) {
        CJobTransfer::Step_Type step = CJobTransfer::kStepNone;
        bool left = false;
        if (transfer.Transfer(i, progress, &step, &left))
            continue;
        CJobTransfer::SFile const& file = transfer.File(i);
        CRIPPage const* page = job->GetPage(file.page);
        ShowSeparationError(job, page, page->GetSep(file.sep), kFirst, "Could not move file:");
        if (left)
            *stranded = true;
        return undo();
    }
    if (!transfer.TransferNotes(nullptr)) {
        std::string const link = transfer.Folders().LinkOnTheWay(notesPath);
        if (!link.empty())
            ShowFolderError(kFirst, "Folder is a symbolic link:", link.c_str(), nullptr, false);
        else
            ShowFolderError(kFirst, "Could not Delete File:", notesPath.c_str(), nullptr, false);
        return undo();
    }

    // The list follows the files: each separation takes its file's new name
    // (the channels after a file's first take the same).
    bool named = true;
    size_t next = 0;
    for (int p = 0; p < job->GetPageCount() && named; ++p) {
        CRIPPage* page = job->GetPage(p);
        std::string name;
        for (int s = 0; s < page->GetSepCount() && named; ++s) {
            CRIPSep* sep = page->GetSep(s);
            if (sep->Channel() == 0)
                name = next < given.size() ? given[next++] : "";
            if (!name.empty())
                named = sep->SetFileName(name.c_str());
        }
    }
    if (!named) {
        *job = kept;
        ShowFolderError(kFirst, "Could not move file:", from.c_str(), nullptr, false);
        return undo();
    }

    // A notes file made only to lock the job goes while still held.
    bool notesGone = true;
    if (created)
        notesGone = DropJobNotes(&kept, &notes);
    else
        CloseJobNotes(&notes);
    if (!notesGone) {
        ShowFolderError(kFirst, "Could not Delete File:", notesPath.c_str(), nullptr, false);
        *job = kept;
        created = false; // nothing of them is left to drop
        return undo();
    }
    transfer.Commit();
    job->SetLocation(kScanPathPageBuffers);
    *moved = true;
    if (fromBackup) {
        // The backup keeps its job, listed before the one now in the RIP's folder.
        CRIPJob copy = kept;
        copy.Deselect();
        if (!InsertJob(j, copy))
            return false;
        // The moved job is output by this pass already: it is not queued again.
        *index = j + 1;
    }
    return true;
}

bool CRIPJobManager::RequeueJob(int j, CRIPRequest* request)
{
    CRIPJob* job = GetJob(j);
    std::string folder;
    if (!GetJobFolder(job, &folder) || RefuseJobWithoutFiles(job, "Error in Outputting Page/Separation."))
        return false;
    CFolderLayer at(SharedFolderPaths());
    for (int p = 0; p < job->GetPageCount(); ++p) {
        CRIPPage* page = job->GetPage(p);
        for (int s = 0; s < page->GetSepCount(); ++s) {
            CRIPSep* sep = page->GetSep(s);
            if (sep->Channel() != 0)
                continue;
            // The name joins the request before its file changes, so a stop
            // leaves the file as it was. The header is rewritten in the file
            // the folder's descriptor reaches, never through a link.
            std::string const path = folder + sep->FileName();
            bool ok = request->AddName(sep->FileName());
            int const fd = ok ? at.OpenRegular(path, true) : -1;
            ok = ok && fd >= 0 && CRIPHeaderEdits::SetCtCopies(Connection(), fd, 0);
            if (fd >= 0)
                close(fd);
            if (!ok) {
                std::string const link = LinkedFolder(at, path);
                if (!link.empty())
                    ShowFolderError("Error in Outputting Page/Separation.", "Folder is a symbolic link:",
                                    link.c_str(), nullptr, false);
                else
                    ShowSeparationError(job, page, sep, "Error in Outputting Page/Separation.",
                                        "Could not move file:");
                return false;
            }
        }
    }
    job->SetCopies(0);
    for (int p = 0; p < job->GetPageCount(); ++p) {
        CRIPPage* page = job->GetPage(p);
        page->SetCopies(0);
        for (int s = 0; s < page->GetSepCount(); ++s)
            page->GetSep(s)->SetCopies(0);
    }
    return true;
}
