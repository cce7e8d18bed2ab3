// The refresh of a job list from the input's folders, the single-file scan,
// the carry-over of the user's marks from the previous list, and the
// grouping of sorted page records into jobs, pages and separations.
#include "inputs/JobManager.h"

#include "foundation/CoreHelper.h"
#include "foundation/Dialogs.h"
#include "foundation/Translate.h"
#include "database/HeldAccess.h"
#include "foundation/FileIdentity.h"
#include "foundation/Folders.h"
#include "foundation/Format.h"
#include "inputs/Connection.h"
#include "inputs/ScanManager.h"
#include "inputs/SetupFolders.h"
#include "inputs/folders/FolderLayer.h"
#include "inputs/folders/JobTransfer.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <fcntl.h>
#include <new>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <utility>

namespace {

bool WarnMemory()
{
    return CWarningDialog::DisplayWarning(TranslateMessage("Memory exhaustion error"));
}

// Whether a record continues the last page's geometry (else it starts a job).
bool SamePageFormat(CRIPPage const* page, CRIPPGB const& entry)
{
    return page->XResolution() == entry.xResolution && page->YResolution() == entry.yResolution &&
           page->Width() == entry.width && page->Height() == entry.height &&
           page->BandHeight() == entry.bandHeight && page->RasterDepth() == entry.rasterDepth &&
           page->Interleaving() == entry.interleaving && page->ChannelsPerFile() == entry.channelCount;
}

// Whether a record is another file of the last page.
bool SamePage(CRIPPage const* page, CRIPPGB const& entry)
{
    return page->PageNumber() == entry.pageNumber && entry.pageSide == page->PageSide() &&
           page->Width() == entry.width && page->Height() == entry.height &&
           page->OrientationFlag() == entry.orientationFlag && page->OrientationKind() == entry.orientationKind &&
           page->OrientationAngle() == entry.orientationAngle &&
           page->OrientationSubFlag() == entry.orientationSubFlag;
}

// Copies follow a separation: 3 (none met yet) takes the value, a different
// value makes 2 (mixed).
int FollowCopies(int current, int value)
{
    if (current == 3)
        return value;
    return current == value ? current : 2;
}

} // namespace

bool CJobManager::ScanFailed()
{
    m_ScanState = kScanFailed;
    return false;
}

bool CJobManager::MakeScanManagers(int count, std::vector<std::unique_ptr<CScanManager>>* scans)
{
    *scans = NewScanManagers(count);
    if (static_cast<int>(scans->size()) < count) {
        scans->clear();
        return false;
    }
    for (auto const& scan : *scans)
        scan->SetContext(m_Colors, m_Filters, ScanAccess(), m_Connection);
    return true;
}

bool CJobManager::Refresh(CJobManager* previous, bool hideOutput, bool hideBackup)
{
    m_ScanState = kScanFolders;
    if (m_Connection == nullptr ||
        !m_Connection->ValidateScan(TranslateMessage("Can't use Input - Input Folder doesn't exist.")))
        return ScanFailed();
    // A decision a crash cut short is put right before anything is listed.
    RecoverCutShortTransfers();
    int const n = std::max(ScanPathCount(hideOutput), 0);
    std::string const backupFolder = std::string(m_Connection->ImagePath()) + "BKWBackup:";
    bool const backup = !hideBackup && m_Connection->Backup() && backupFolder == m_Connection->BackupPath();

    m_FolderScans.clear();
    if (!MakeScanManagers(n + (backup ? 1 : 0), &m_FolderScans))
        return ScanFailed();
    if (previous != nullptr && !previous->CarryOverJobs(m_FolderScans, n, backup))
        return ScanFailed();

    // Which folder scan i walks and reads.
    auto folderOf = [&](int i, std::string* folder, bool* subFolders) {
        if (i == n) {
            *folder = backupFolder;
            *subFolders = true;
        } else {
            folder->clear();
            *subFolders = false;
            m_Connection->GetImageScanPath(i, folder, subFolders);
        }
        // A reserved folder linked elsewhere lists nothing (its records go).
        if (IsLinkedReservedFolder(m_Connection->ImagePath(), *folder))
            folder->clear();
    };
    int const scans = static_cast<int>(m_FolderScans.size());

    m_NewJobs = false;
    for (int i = 0; i < scans; ++i) {
        std::string folder;
        bool subFolders = false;
        folderOf(i, &folder, &subFolders);
        bool newFiles = false;
        bool const walked = m_FolderScans[size_t(i)]->ScanFolder(folder.c_str(), subFolders, &newFiles);
        if (newFiles)
            m_NewJobs = true;
        if (!walked)
            return ScanFailed();
    }

    int total = 0;
    for (auto const& scan : m_FolderScans)
        total += scan->GetEntryCount();
    m_ScanProgress = 0;
    m_ScanTotal = total;
    m_ScanState = kScanReading;
    for (int i = 0; i < scans; ++i) {
        std::string folder;
        bool subFolders = false;
        folderOf(i, &folder, &subFolders);
        if (!m_FolderScans[size_t(i)]->ReadEntries(folder.c_str(), m_Connection->Back(),
                                                   m_Connection->JobNameEncoding(), &m_ScanProgress))
            return ScanFailed();
    }
    // Files that were there but would not open: one word for the whole input,
    // naming the first by its place under the input folder.
    {
        SOpenFailures failures;
        std::string const image = m_Connection->ImagePath();
        for (int i = 0; i < scans; ++i) {
            std::string folder;
            bool subFolders = false;
            folderOf(i, &folder, &subFolders);
            std::string prefix = folder.compare(0, image.size(), image) == 0 ? folder.substr(image.size()) : folder;
            failures.Add(m_FolderScans[size_t(i)]->OpenFailures(), prefix);
        }
        failures.Warn();
    }

    m_ScanState = kScanGrouping;
    for (auto const& scan : m_FolderScans)
        scan->SortEntries();
    for (int i = 0; i < scans; ++i) {
        int const location = i == n ? kScanPathBackup : ScanPathTypeOfIndex(i);
        if (!BuildJobsFromScan(m_FolderScans[size_t(i)].get(), location, previous == nullptr))
            return ScanFailed();
    }
    // Files a name of which the list cannot hold: each left out alone, and
    // one word for the input naming the first.
    {
        SOpenFailures leftOut;
        std::string const image = m_Connection->ImagePath();
        for (int i = 0; i < scans; ++i) {
            std::string folder;
            bool subFolders = false;
            folderOf(i, &folder, &subFolders);
            std::string prefix = folder.compare(0, image.size(), image) == 0 ? folder.substr(image.size()) : folder;
            leftOut.Add(m_FolderScans[size_t(i)]->LeftOut(), prefix);
        }
        WarnLeftOut(leftOut);
    }

    SortJobs(m_SortKey);
    // What a job read again asks of the rest of the input, made once with
    // the list: the names it holds, and each folder it lies in as listed
    // now (names only), so that reading one job costs that job.
    IndexListNames();
    {
        transfer_records::CFolderLayer const at(SharedFolderPaths());
        SReadAgainWork work;
        for (int i = 0; i < n; ++i) {
            std::string folder;
            bool subFolders = false;
            folderOf(i, &folder, &subFolders);
            if (!m_Connection->ScanDirectories())
                subFolders = false;
            int const location = ScanPathTypeOfIndex(i);
            if (folder.empty() || ScanPathIndexOfType(location) != i || !at.LinkOnTheWay(folder).empty())
                continue;
            std::set<std::string> places{""};
            for (int j = 0; subFolders && j < m_Jobs.Count(); ++j) {
                CRIPJob const* job = m_Jobs.At(j);
                if (job->Location() != location)
                    continue;
                for (int p = 0; p < job->GetPageCount(); ++p)
                    for (int s = 0; s < job->GetPage(p)->GetSepCount(); ++s) {
                        std::string const sub = CJobTransfer::SubFolderOf(job->GetPage(p)->GetSep(s)->FileName());
                        if (!sub.empty())
                            places.insert(sub);
                    }
            }
            CScanManager* scan = m_FolderScans[size_t(i)].get();
            char const* extension = m_Connection->FileExtension();
            auto accepted = [scan, extension](std::string const& name) {
                return scan->AcceptFileName(name.c_str(), extension);
            };
            std::vector<std::string> free;
            for (std::string const& sub : places)
                if (sub.empty() || at.LinkOnTheWay(folder + sub).empty())
                    m_ListNames->FreeNames(at, location, folder, sub, accepted, &free, &work);
        }
    }
    m_ScanState = kScanSaving;
    bool const saved = SaveJobList();
    m_ScanState = kScanDone;
    m_FolderScans.clear();
    return saved;
}

bool CJobManager::BeginScan(char const* fileName, bool select)
{
    if (m_FileScan == nullptr) {
        // A client's scan starts here as a folder scan starts in Refresh: a
        // decision a crash cut short is put right before the first file is
        // looked at, or a page it held aside would be listed nowhere.
        RecoverCutShortTransfers();
        std::vector<std::unique_ptr<CScanManager>> made;
        if (!MakeScanManagers(1, &made))
            return false;
        m_FileScan = std::move(made.front());
    }
    m_ScanState = kScanFolders;
    if (m_FileScan->AddFile(GetImagePath(), fileName, select))
        return true;
    m_FileScan.reset();
    return ScanFailed();
}

bool CJobManager::CompleteScan()
{
    if (m_FileScan == nullptr)
        return false;
    m_ScanProgress = 0;
    m_ScanTotal = m_FileScan->GetEntryCount();
    m_ScanState = kScanReading;
    // The remote command names the file in plain text: no script, the
    // standard back-side name.
    bool ok = m_FileScan->ReadEntries(GetImagePath(), "Back", -1, &m_ScanProgress);
    m_FileScan->OpenFailures().Warn();
    if (ok) {
        m_ScanState = kScanGrouping;
        m_FileScan->SortEntries();
        ok = BuildJobsFromScan(m_FileScan.get(), GetJobManagerScanPathType(), false);
        WarnLeftOut(m_FileScan->LeftOut());
    }
    if (!ok) {
        m_FileScan.reset();
        return ScanFailed();
    }
    SortJobs(m_SortKey);
    IndexListNames();
    m_ScanState = kScanSaving;
    bool const saved = SaveJobList();
    m_ScanState = kScanDone;
    m_FileScan.reset();
    return saved;
}

bool CJobManager::CarryOverJobs(std::vector<std::unique_ptr<CScanManager>>& scans, int folders, bool backup) const
{
    for (int j = 0; j < m_Jobs.Count(); ++j) {
        CRIPJob const* job = m_Jobs.At(j);
        int target = -1;
        if (job->Location() == kScanPathBackup) {
            if (backup)
                target = folders;
        } else {
            target = ScanPathIndexOfType(job->Location());
            if (target >= folders)
                target = -1;
        }
        if (target < 0 || target >= static_cast<int>(scans.size()))
            continue;
        if (!CarryOverJob(job, scans[size_t(target)].get()))
            return false;
    }
    return true;
}

bool CJobManager::CarryOverJob(CRIPJob const* job, CScanManager* scan) const
{
    try {
        for (int p = 0; p < job->GetPageCount(); ++p) {
            CRIPPage const* page = job->GetPage(p);
            int const perFile = std::max(page->ChannelsPerFile(), 1);
            int const seps = page->GetSepCount();
            for (int first = 0; first < seps; ++first) {
                CRIPSep const* head = page->GetSep(first);
                if (head->Channel() != 0)
                    continue;
                CRIPPGB entry;
                entry.fileName = head->FileName();
                entry.devName = job->DevName();
                entry.jobName = job->JobName();
                entry.jobNumber = job->JobNumber();
                entry.JobSelect(job->Selected());
                entry.thumbnailID = page->ThumbnailID();
                entry.thumbnailSeps = seps;
                entry.pageCacheID = page->PageCacheID();
                entry.pageCacheSeps = seps;
                entry.pageNumber = page->PageNumber();
                entry.pageSide = page->PageSide();
                entry.backSide = page->BackSide();
                entry.xResolution = page->XResolution();
                entry.yResolution = page->YResolution();
                entry.width = page->Width();
                entry.height = page->Height();
                entry.bandHeight = page->BandHeight();
                entry.orientationFlag = page->OrientationFlag();
                entry.orientationKind = page->OrientationKind();
                entry.orientationAngle = page->OrientationAngle();
                entry.orientationSubFlag = page->OrientationSubFlag();
                entry.rasterDepth = page->RasterDepth();
                entry.interleaving = page->Interleaving();
                entry.channelCount = page->ChannelsPerFile();
                entry.separationCount = page->SeparationCount();
                entry.copies = head->Copies() == 1 ? 1 : 0;
                entry.PageSelect(page->Selected());
                entry.PageExpand(page->Expanded());
                entry.viewSettings = job->ViewSettings();
                entry.newOrChanged = job->NewJob();
                entry.reservedFlag = job->ReservedFlag();
                int const channels = std::max(entry.channelCount, 0);
                entry.channelNames.assign(size_t(channels), std::string());
                entry.channelColors.assign(size_t(channels), std::array<uint8_t, 4>{});
                entry.channelCoverages.assign(size_t(channels), -1.0);
                int const last = std::min(first + perFile, seps);
                for (int s = first; s < last; ++s) {
                    CRIPSep const* sep = page->GetSep(s);
                    int const l = s - first;
                    entry.SepSelect(l, sep->Selected());
                    entry.SepOpaqueInk(l, sep->OpaqueInk());
                    entry.SepDownSampled(l, sep->DownSampled());
                    entry.fileDate = std::max(entry.fileDate, sep->FileDate());
                    entry.fileSize = sep->FileSize();
                    entry.identity = sep->Identity();
                    if (entry.compression == 0)
                        entry.compression = sep->Compression();
                    else if (sep->Compression() != entry.compression)
                        entry.compression = 2;
                    if (l < channels) {
                        entry.channelNames[size_t(l)] = sep->ColorName();
                        uint8_t const* color = sep->Color();
                        entry.channelColors[size_t(l)] = {color[0], color[1], color[2], color[3]};
                        entry.channelCoverages[size_t(l)] = sep->AreaCoverage();
                    }
                }
                entry.read = true;
                if (!scan->InsertEntry(scan->GetEntryCount(), std::move(entry)))
                    return false;
                first = last - 1;
            }
        }
    } catch (std::bad_alloc const&) {
        return WarnMemory();
    }
    return true;
}

namespace {

// A file's identity from what stands at its name (no file opened).
SFileIdentity IdentityOf(struct stat const& st)
{
    SFileIdentity id;
    id.size = static_cast<int64_t>(st.st_size);
    id.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    id.changedNs = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    id.inode = static_cast<uint64_t>(st.st_ino);
    id.device = static_cast<uint64_t>(st.st_dev);
    return id;
}

// The file open as fd as a folder listing gives it: its identity, and its
// date (the later of its birth and its modification, seconds since 1904).
// False for anything but a plain file, or what cannot be asked.
bool OpenFileState(int fd, SFileIdentity* identity, long long* date)
{
    struct statx st;
    if (statx(fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT,
              STATX_TYPE | STATX_MTIME | STATX_BTIME | STATX_SIZE | STATX_CTIME | STATX_INO, &st) != 0 ||
        !S_ISREG(st.stx_mode))
        return false;
    *identity = FileIdentityOf(st);
    long long seconds = st.stx_mtime.tv_sec;
    if ((st.stx_mask & STATX_BTIME) && st.stx_btime.tv_sec > seconds)
        seconds = st.stx_btime.tv_sec;
    *date = seconds + kSecondsFrom1904To1970;
    return identity->Known();
}

// Whether the file is the one a record was read from. The device is left
// out as the folder walk leaves it out (a share mounted again may get
// another); no rewrite or rename over the path keeps the rest.
bool SameFileAsRead(SFileIdentity const& now, SFileIdentity const& read)
{
    return now.Known() && read.Known() && now.inode == read.inode && now.size == read.size &&
           now.modifiedNs == read.modifiedNs && now.changedNs == read.changedNs;
}

// A job whose scan a name too long for the list stopped: the list holds a
// page of it without files, or without its later ones.
bool HeldInPart(CRIPJob const* job)
{
    if (job->ListedInPart())
        return true;
    for (int p = 0; p < job->GetPageCount(); ++p)
        if (job->GetPage(p)->GetSepCount() == 0)
            return true;
    return false;
}

} // namespace

bool CJobManager::ReadJobAgain(CRIPJob* job)
{
    m_ReadAgainWork = SReadAgainWork();
    SReadAgainWork& work = m_ReadAgainWork;
    if (m_Connection == nullptr || job == nullptr)
        return false;
    int const location = job->Location();
    int const index = ScanPathIndexOfType(location);
    if (index < 0 || index >= ScanPathCount(false) || ScanPathTypeOfIndex(index) != location)
        return false;
    std::string folder;
    bool subFolders = false;
    m_Connection->GetImageScanPath(index, &folder, &subFolders);
    if (folder.empty())
        return false;
    if (!m_Connection->ScanDirectories())
        subFolders = false;
    // What the list cannot hold of the job it cannot hold read again
    // either: the act refuses the job as the list has it, in its own words.
    if (HeldInPart(job))
        return true;
    // Every look goes through the input's folders, no link followed. A
    // folder of the job's swapped for a link is read through by nobody:
    // the files behind it keep the list's records, and the act that would
    // reach them names the link.
    transfer_records::CFolderLayer const at(SharedFolderPaths());
    if (!at.LinkOnTheWay(folder).empty())
        return true;

    std::vector<std::unique_ptr<CScanManager>> scans;
    if (!MakeScanManagers(1, &scans))
        return false;
    CScanManager* scan = scans.front().get();

    // The files the list holds of the job, each as the list has it (and
    // marked so), read again only where the file changed since: a plain
    // file whose identity moved. Anything else at such a name (a link, a
    // FIFO, a folder) or what cannot be opened keeps the list's record:
    // the act that would touch it tells what stands there.
    if (!CarryOverJob(job, scan))
        return false;
    // A file is opened only to be read: its identity and date then come
    // from the file itself.
    auto opened = [&at](std::string const& path, SFileIdentity* identity, long long* date) {
        int const fd = at.OpenRegular(path, false);
        if (fd < 0)
            return false;
        bool const known = OpenFileState(fd, identity, date);
        close(fd);
        return known;
    };
    std::set<std::string> taken; // the names already in the scan
    for (int i = 0; i < scan->GetEntryCount(); ++i) {
        CRIPPGB* entry = scan->GetEntry(i);
        taken.insert(entry->fileName);
        std::string const path = folder + entry->fileName;
        struct stat st;
        ++work.filesAsked;
        if (!at.Stat(path, &st)) {
            if (at.LinkOnTheWay(path).empty())
                return false; // gone from the folder
            continue;
        }
        SFileIdentity identity;
        long long date = 0;
        if (S_ISREG(st.st_mode) && !SameFileAsRead(IdentityOf(st), entry->identity) && ++work.filesAsked > 0 &&
            opened(path, &identity, &date))
            scan->ReadAgain(i, date, identity.size, identity);
    }
    std::set<std::string> const listed = taken;

    // Where the rest of the job may be: its folder, and the page-setup
    // folders its files lie in, here or where the list holds the same job
    // in another folder (a job another workstation had half moved when the
    // list was read is listed in both, and may have come back whole). Of
    // each, only the names no other job of the list holds are looked at:
    // those no job held when the folder was listed, and those freed since
    // (jobs/JobListNames.h); the index is asked, the list is not walked.
    // The index's own upkeep during this reading (made here when the list
    // came without one) counts as records compared.
    long const indexedBefore = m_ListNames != nullptr ? m_ListNames->Indexed() : 0;
    CJobListNames& names = ListNames();
    struct SIndexed {
        CJobListNames& names;
        SReadAgainWork& work;
        long const before;
        ~SIndexed() { work.recordsCompared += names.Indexed() - before; }
    } const indexed{names, work, indexedBefore};
    std::set<std::string> setups;
    // The names the other parts of the same job hold here are theirs, even
    // where the index lags behind the list (a part moved here in place):
    // only such a part's files could join this job's pages.
    std::set<std::string> partsHold;
    auto noteSetups = [&](CRIPJob const* of) {
        for (int p = 0; p < of->GetPageCount(); ++p)
            for (int s = 0; s < of->GetPage(p)->GetSepCount(); ++s) {
                ++work.recordsCompared;
                char const* name = of->GetPage(p)->GetSep(s)->FileName();
                std::string const sub = CJobTransfer::SubFolderOf(name);
                if (!sub.empty())
                    setups.insert(sub);
                if (of != job && of->Location() == location)
                    partsHold.insert(name);
            }
    };
    noteSetups(job);
    for (CRIPJob const* same : names.SameJobs(job, &work))
        noteSetups(same);
    // The page setups the user may reach, as a refresh walks them.
    CAccessManager* access = ScanAccess();
    bool const rootFiles =
        !(m_Connection->FolderInput() && access != nullptr && !access->RootBool());
    std::vector<std::string> places;
    if (rootFiles)
        places.push_back("");
    for (std::string const& sub : subFolders ? setups : std::set<std::string>()) {
        std::string const name = sub.substr(0, sub.size() - 1);
        if (IsReservedFolder(name.c_str()) ||
            (access != nullptr && !access->AllBools() && !access->HasAccess(name.c_str())))
            continue;
        places.push_back(sub);
    }
    char const* extension = m_Connection->FileExtension();
    auto accepted = [scan, extension](std::string const& name) {
        return scan->AcceptFileName(name.c_str(), extension);
    };
    for (std::string const& sub : places) {
        std::string path = folder + sub;
        if (!sub.empty() && !at.LinkOnTheWay(path).empty())
            continue;
        // Names alone: nothing of a file is asked before its name may be the job's.
        std::vector<std::string> free;
        if (!names.FreeNames(at, location, folder, sub, accepted, &free, &work))
            return false;
        for (std::string const& relative : free) {
            ++work.namesConsidered;
            if (taken.count(relative) || partsHold.count(relative) ||
                names.HeldByOther(location, relative, job, &work) ||
                !scan->NameMayBeOfJob(relative.c_str(), folder.c_str(), job->JobNumber(), job->JobName()))
                continue;
            taken.insert(relative);
            std::string const file = folder + relative;
            struct stat st;
            ++work.filesAsked;
            if (!at.Stat(file, &st) || !S_ISREG(st.st_mode) || st.st_size <= 0)
                continue;
            auto const read = m_ReadSinceListed.find(file);
            if (read != m_ReadSinceListed.end() && SameFileAsRead(IdentityOf(st), read->second.identity)) {
                if (!scan->InsertEntry(scan->GetEntryCount(), read->second))
                    return false;
                continue;
            }
            SFileIdentity identity;
            long long date = 0;
            ++work.filesAsked;
            if (!opened(file, &identity, &date) || identity.size <= 0)
                continue;
            // As a refresh takes a file new to it: once its writer is done with it.
            if (!scan->StableFile(m_Connection, file.c_str(), date))
                continue;
            CRIPPGB entry;
            entry.fileDate = date;
            entry.fileSize = identity.size;
            entry.identity = identity;
            entry.fileName = relative;
            entry.present = true;
            entry.newOrChanged = true;
            if (!scan->InsertEntry(scan->GetEntryCount(), std::move(entry)))
                return false;
        }
    }
    if (!scan->ReadEntriesThrough(at, folder.c_str(), m_Connection->Back(), m_Connection->JobNameEncoding()))
        return false;
    for (int i = 0; i < scan->GetEntryCount(); ++i) {
        CRIPPGB const* entry = scan->GetEntry(i);
        if (!listed.count(entry->fileName))
            m_ReadSinceListed[folder + entry->fileName] = *entry;
    }
    for (int i = scan->GetEntryCount() - 1; i >= 0; --i) {
        CRIPPGB const* entry = scan->GetEntry(i);
        if (entry->jobNumber != job->JobNumber() || entry->jobName != job->JobName() ||
            entry->devName != job->DevName())
            scan->RemoveEntry(i);
    }
    scan->SortEntries();

    // Grouped as a refresh groups them, apart from the list. A name too
    // long for the list stops the grouping as it stops a refresh: the job
    // is then taken as far as it was read, marked so, for the act to refuse.
    CRIPRecordList<CRIPJob> fresh;
    bool const built = GroupRecords(scan, location, false, &fresh);
    if (!built && (fresh.Count() == 0 || !fresh.At(fresh.Count() - 1)->ListedInPart()))
        return false;
    // A refresh starts another job where a page's format changes; the list
    // may hold such parts as one job all the same (a page this workstation
    // cropped joins its job there): the job is every part that holds a file
    // of the list, and every file the list held must be in one of them.
    std::set<std::string> listedNames;
    for (int p = 0; p < job->GetPageCount(); ++p)
        for (int s = 0; s < job->GetPage(p)->GetSepCount(); ++s)
            listedNames.insert(job->GetPage(p)->GetSep(s)->FileName());
    std::vector<CRIPJob const*> parts;
    std::set<std::string> held;
    for (int j = 0; j < fresh.Count(); ++j) {
        CRIPJob const* candidate = fresh.At(j);
        bool any = false;
        for (int p = 0; p < candidate->GetPageCount(); ++p)
            for (int s = 0; s < candidate->GetPage(p)->GetSepCount(); ++s) {
                char const* name = candidate->GetPage(p)->GetSep(s)->FileName();
                if (listedNames.count(name) > 0) {
                    held.insert(name);
                    any = true;
                }
            }
        if (any)
            parts.push_back(candidate);
    }
    if (parts.empty() || held != listedNames)
        return false;
    // The job keeps its own place and marks; its pages are the folder's.
    CRIPJob replaced = *job;
    bool taking = true;
    while (taking && replaced.GetPageCount() > 0)
        taking = replaced.RemovePage(replaced.GetPageCount() - 1);
    int copies = parts.front()->Copies();
    bool inPart = false;
    for (CRIPJob const* part : parts) {
        for (int p = 0; taking && p < part->GetPageCount(); ++p)
            taking = replaced.InsertPage(replaced.GetPageCount(), *part->GetPage(p));
        copies = FollowCopies(copies, part->Copies());
        inPart = inPart || part->ListedInPart();
    }
    replaced.SetCopies(copies);
    replaced.SetListedInPart(inPart);
    if (taking) {
        *job = replaced;
        // The names it holds now are the list's.
        names.Renew(job);
    }
    return taking;
}

bool CJobManager::AppendJobFromRecord(CRIPPGB const& entry, int location, CRIPRecordList<CRIPJob>* jobs)
{
    CRIPJob job;
    job.SetLocation(location);
    job.SetViewSettings(entry.viewSettings);
    if (!job.SetDevName(entry.devName.c_str()) || !job.SetJobName(entry.jobName.c_str()))
        return false;
    job.SetJobNumber(entry.jobNumber);
    return jobs->Insert(jobs->Count(), job);
}

bool CJobManager::BuildJobsFromScan(CScanManager* scan, int location, bool autoSelect)
{
    return GroupRecords(scan, location, autoSelect, &m_Jobs);
}

bool CJobManager::GroupRecords(CScanManager* scan, int location, bool autoSelect, CRIPRecordList<CRIPJob>* jobs)
{
    CRIPRecordList<CRIPJob>& list = *jobs;
    if (scan == nullptr)
        return false;
    int const firstJob = list.Count();
    // The job a file name too long for the list stopped: the rest of its
    // records are not grouped (the job is listed in part), the next job's are.
    CRIPJob const* stopped = nullptr;
    for (int i = 0; i < scan->GetEntryCount(); ++i) {
        // On the refresh thread the main thread gets its turns meanwhile.
        CoreYieldTime();
        CRIPPGB const& entry = *scan->GetEntry(i);

        CRIPJob* job = list.At(list.Count() - 1);
        if (stopped != nullptr && job == stopped && job->JobNumber() == entry.jobNumber &&
            entry.jobName == job->JobName() && entry.devName == job->DevName())
            continue;
        stopped = nullptr;
        bool newJob = i == 0 || job == nullptr;
        if (!newJob) {
            newJob = job->JobNumber() != entry.jobNumber || entry.jobName != job->JobName() ||
                     entry.devName != job->DevName() ||
                     !SamePageFormat(job->GetPage(job->GetPageCount() - 1), entry);
        }
        if (newJob) {
            if (!AppendJobFromRecord(entry, location, jobs))
                return false;
            job = list.At(list.Count() - 1);
        }
        if (entry.JobSelected())
            job->Select();
        if (entry.newOrChanged)
            job->SetNewJob(true);
        if (entry.reservedFlag != 0)
            job->SetReservedFlag(entry.reservedFlag);

        CRIPPage* page = nullptr;
        if (!newJob && job->GetPageCount() > 0 && SamePage(job->GetPage(job->GetPageCount() - 1), entry))
            page = job->GetPage(job->GetPageCount() - 1);
        if (page == nullptr) {
            CRIPPage fresh;
            fresh.SetThumbnailID(entry.thumbnailID);
            fresh.SetThumbnailSeps(entry.thumbnailSeps);
            fresh.SetPageCacheID(entry.pageCacheID);
            fresh.SetPageCacheSeps(entry.pageCacheSeps);
            fresh.SetPageNumber(entry.pageNumber);
            if (!fresh.SetPageSide(entry.pageSide.c_str()))
                return false;
            fresh.SetBackSide(entry.backSide);
            fresh.SetXResolution(entry.xResolution);
            fresh.SetYResolution(entry.yResolution);
            fresh.SetWidth(entry.width);
            fresh.SetHeight(entry.height);
            fresh.SetBandHeight(entry.bandHeight);
            fresh.SetOrientationFlag(entry.orientationFlag);
            fresh.SetOrientationKind(entry.orientationKind);
            fresh.SetOrientationAngle(entry.orientationAngle);
            fresh.SetOrientationSubFlag(entry.orientationSubFlag);
            fresh.SetRasterDepth(entry.rasterDepth);
            fresh.SetInterleaving(entry.interleaving);
            fresh.SetChannelsPerFile(entry.channelCount);
            fresh.SetSeparationCount(entry.separationCount);
            if (!job->InsertPage(job->GetPageCount(), fresh))
                return false;
            page = job->GetPage(job->GetPageCount() - 1);
            m_HighestPageCacheID = std::max(m_HighestPageCacheID, page->PageCacheID());
        }
        // Files of one page cached or pictured apart: the page's pictures are stale.
        if (page->ThumbnailID() != entry.thumbnailID)
            page->SetThumbnailID(0);
        if (page->ThumbnailSeps() != entry.thumbnailSeps)
            page->SetThumbnailSeps(-1);
        if (page->PageCacheID() != entry.pageCacheID)
            page->SetPageCacheID(0);
        if (page->PageCacheSeps() != entry.pageCacheSeps)
            page->SetPageCacheSeps(-1);
        if (entry.PageSelected())
            page->Select();
        if (entry.PageExpanded())
            page->Expand();
        if (entry.backSide)
            page->SetBackSide(true);

        for (int l = 0; l < entry.channelCount; ++l) {
            CRIPSep sep;
            if (entry.SepSelected(l))
                sep.Select();
            sep.SetOpaqueInk(entry.SepIsOpaqueInk(l));
            sep.SetDownSampled(entry.SepIsDownSampled(l));
            sep.SetFileDate(entry.fileDate);
            sep.SetFileSize(entry.fileSize);
            sep.SetIdentity(entry.identity);
            if (!sep.SetFileName(entry.fileName.c_str())) {
                // The job stops here, its page holding only the files
                // before; no decision takes a job listed in part. The other
                // jobs are listed.
                job->SetListedInPart(true);
                char limit[256];
                MakeNumberedName(limit, sizeof limit, TranslateMessage("File name longer than the list holds"),
                                 static_cast<int>(sizeof(SRIPSepRecord::fileName)) - 2);
                scan->NoteLeftOut(entry.fileName, limit);
                stopped = job;
                break;
            }
            sep.SetCompression(entry.compression);
            sep.SetChannel(l);
            size_t const k = size_t(l);
            if (!sep.SetColorName(k < entry.channelNames.size() ? entry.channelNames[k].c_str() : ""))
                return false;
            sep.SetAreaCoverage(k < entry.channelCoverages.size() ? entry.channelCoverages[k] : -1.0);
            if (k < entry.channelColors.size()) {
                auto const& color = entry.channelColors[k];
                sep.SetColor(color[0], color[1], color[2]);
            }
            sep.SetCopies(entry.copies > 0 ? 1 : 0);
            if (!page->InsertSep(page->GetSepCount(), sep))
                return false;
            page->SetCopies(FollowCopies(page->Copies(), sep.Copies()));
            job->SetCopies(FollowCopies(job->Copies(), page->Copies()));
        }
    }

    // On an input's first scan a job of one page comes up open with every
    // separation selected. Decided once the job is whole: a job that gets a
    // second page later in the scan is not one of them.
    if (autoSelect) {
        for (int j = firstJob; j < list.Count(); ++j) {
            CRIPJob* job = list.At(j);
            if (job->GetPageCount() != 1)
                continue;
            CRIPPage* page = job->GetPage(0);
            page->Expand();
            for (int s = 0; s < page->GetSepCount(); ++s)
                page->GetSep(s)->Select();
        }
    }

    // Pictures made of another number of separations are stale.
    for (int j = 0; j < list.Count(); ++j) {
        CRIPJob* job = list.At(j);
        for (int p = 0; p < job->GetPageCount(); ++p) {
            CRIPPage* page = job->GetPage(p);
            if (page->ThumbnailSeps() != page->GetSepCount() && page->ThumbnailID() > 0)
                page->SetThumbnailID(-page->ThumbnailID());
            if (page->PageCacheSeps() != page->GetSepCount() && page->PageCacheID() > 0)
                page->SetPageCacheID(0);
        }
    }
    return true;
}
