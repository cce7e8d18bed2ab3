/*
 * Keeps the jobs, pages and separations of one input and answers questions about them: what the
 * selection allows, their order, display names and folders. SetContext hands in the store and
 * connection that saving, loading and folder lookups depend on, so it comes first. A load recovers
 * interrupted transfers, reads the job cache and indexes the names; a save numbers the records and
 * writes them. m_ListNames follows m_Jobs, so insertions and removals have to reach both once the
 * index exists. Separation counts are rewritten in the files themselves through the folder layer,
 * and a failed sync is noted for the caller to report.
 */
#include "inputs/JobManager.h"

#include "database/DataBase.h"
#include "database/HeldAccess.h"
#include "database/JobRecords.h"
#include "foundation/Dialogs.h"
#include "foundation/NumberFormat.h"
#include "foundation/Paths.h"
#include "foundation/Strings.h"
#include "foundation/Translate.h"
#include "inputs/Connection.h"
#include "inputs/PlainFiles.h"
#include "inputs/ScanManager.h"
#include "inputs/folders/FolderLayer.h"
#include "platform/FileCalls.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

using transfer_records::CFolderLayer;

CJobManager::CJobManager(CDiskGarbageCollectorBase* diskCache) : m_DiskCache(diskCache) {}

CJobManager::~CJobManager() = default;

// True counts as written: WriteSepnCount goes on to sync the file, while false makes it note the
// folder as possibly not on disk.
bool CJobManager::ChangeSepnCount(CConnection*, int, int)
{
    return true;
}

bool CJobManager::ChangePageNumber(CConnection*, int, int)
{
    return true;
}

bool CJobManager::ChangeJobColorName(CConnection*, int, char const*, char const*)
{
    return true;
}

bool CJobManager::ExtensionMakesUnique() const
{
    return false;
}

void CJobManager::SetContext(CDataBaseBase* db, CConnection* connection, CColorManager* colors,
                             CFilterManager* filters, CHeldAccessBase* heldOrAccess, int sortKey)
{
    m_DataBase = db;
    m_Connection = connection;
    m_Colors = colors;
    m_Filters = filters;
    m_HeldAccess = heldOrAccess;
    m_SortKey = sortKey;
}

CAccessManager* CJobManager::ScanAccess() const
{
    return dynamic_cast<CAccessManager*>(m_HeldAccess);
}

// ---- The list ----------------------------------------------------------------------------

CRIPJob* CJobManager::GetJob(int index)
{
    // An index outside the list gives the template job, so callers never get null; what they write
    // to it then stays in that one shared object.
    CRIPJob* job = m_Jobs.At(index);
    return job != nullptr ? job : &m_TemplateJob;
}

CRIPJob const* CJobManager::GetJob(int index) const
{
    CRIPJob const* job = m_Jobs.At(index);
    return job != nullptr ? job : &m_TemplateJob;
}

char const* CJobManager::GetImagePath() const
{
    return m_Connection != nullptr ? m_Connection->ImagePath() : "";
}

bool CJobManager::GetJobFolder(CRIPJob const* job, std::string* folder) const
{
    if (job == nullptr || m_Connection == nullptr)
        return false;
    int const location = job->Location();
    if (location < kScanPathPageBuffers || location > kScanPathBackup || location == kScanPathNone)
        return false;
    // Output jobs are looked up under the output path, the other locations under the image path.
    // An empty base fails here, before BuildScanPath could make a path without a root.
    std::string const base = location == kScanPathOutput ? m_Connection->OutputPath() : m_Connection->ImagePath();
    if (base.empty())
        return false;
    BuildScanPath(location, base, folder);
    return true;
}

bool CJobManager::InsertJob(int index, CRIPJob const& job)
{
    if (!m_Jobs.Insert(index, job))
        return false;
    // The index is given the list's own copy rather than the caller's job. When there is no index
    // yet none is made; ListNames builds it from the whole list when first asked.
    if (m_ListNames != nullptr)
        m_ListNames->Add(m_Jobs.At(index));
    return true;
}

bool CJobManager::RemoveJob(int index)
{
    CRIPJob const* leaving = m_Jobs.At(index);
    if (leaving == nullptr)
        return false;
    // Drop is handed the job itself, so it has to run while the job is still in the list; after
    // Remove the pointer would no longer name it.
    if (m_ListNames != nullptr)
        m_ListNames->Drop(leaving);
    return m_Jobs.Remove(index);
}

// Makes the index on first use, so the reference is always valid; until then InsertJob and
// RemoveJob have nothing to keep up.
CJobListNames& CJobManager::ListNames()
{
    if (m_ListNames == nullptr)
        IndexListNames();
    return *m_ListNames;
}

void CJobManager::IndexListNames()
{
    if (m_ListNames == nullptr)
        m_ListNames = std::make_unique<CJobListNames>();
    m_ListNames->Clear();
    for (int j = 0; j < m_Jobs.Count(); ++j)
        m_ListNames->Add(m_Jobs.At(j));
}

// ---- Selection and queries ---------------------------------------------------------------

void CJobManager::DeselectPagesAndSeps(bool collapse)
{
    for (int j = 0; j < m_Jobs.Count(); ++j) {
        CRIPJob* job = m_Jobs.At(j);
        if (!job->Selected())
            continue;
        for (int p = 0; p < job->GetPageCount(); ++p) {
            CRIPPage* page = job->GetPage(p);
            page->Deselect();
            if (collapse)
                page->Collapse();
            for (int s = 0; s < page->GetSepCount(); ++s)
                page->GetSep(s)->Deselect();
        }
    }
}

namespace {

// Looks below the job's own mark: GetSelectionOperations passes over a selected job without a
// selected page or separation, so its location restricts nothing.
bool JobHasSelection(CRIPJob const* job)
{
    for (int p = 0; p < job->GetPageCount(); ++p) {
        CRIPPage const* page = job->GetPage(p);
        if (page->Selected())
            return true;
        for (int s = 0; s < page->GetSepCount(); ++s)
            if (page->GetSep(s)->Selected())
                return true;
    }
    return false;
}

// Width and height as the page lies on screen.
std::pair<int, int> OrientedSize(CRIPPage const* page)
{
    // A quarter turn swaps the sides: 1000 wide by 2000 high at 90 gives 2000 by 1000. Pages are
    // thus compared by the size they show, not the size they are stored in.
    int const angle = page->OrientationAngle();
    if (angle != 0 && angle != 180)
        return {page->Height(), page->Width()};
    return {page->Width(), page->Height()};
}

} // namespace

// Works by elimination. A first pass over the selected jobs sets the starting flags, and the
// second pass only clears them, so the order of its tests does not matter and one unsuitable
// separation is enough to withdraw a command from the whole selection.
void CJobManager::GetSelectionOperations(bool (&flags)[kSelectionOperationCount]) const
{
    bool pagesSelected = false, sepsSelected = false;
    for (int j = 0; j < m_Jobs.Count(); ++j) {
        CRIPJob const* job = m_Jobs.At(j);
        if (!job->Selected())
            continue;
        for (int p = 0; p < job->GetPageCount(); ++p) {
            CRIPPage const* page = job->GetPage(p);
            pagesSelected = pagesSelected || page->Selected();
            for (int s = 0; s < page->GetSepCount(); ++s)
                sepsSelected = sepsSelected || page->GetSep(s)->Selected();
        }
    }

    // A selected page leaves Delete as the only possible command; the others start allowed only
    // when separations alone are selected.
    bool const onlySeps = sepsSelected && !pagesSelected;
    for (bool& flag : flags)
        flag = onlySeps;
    flags[kOperationDelete] = pagesSelected || sepsSelected;

    bool sawRIP = false, sawOther = false; // jobs with a selection in the page-buffer folder and elsewhere
    bool haveFirst = false;
    int firstAngle = 0;
    bool firstSub = false;
    std::pair<int, int> firstSize;
    int n = 0;
    for (int j = 0; j < m_Jobs.Count(); ++j) {
        CRIPJob const* job = m_Jobs.At(j);
        if (!job->Selected() || !JobHasSelection(job))
            continue;
        int const location = job->Location();
        if (location == kScanPathPageBuffers)
            sawRIP = true;
        else
            sawOther = true;
        if (location == kScanPathMediaSaving || location == kScanPathNone || location == kScanPathOutput ||
            location == kScanPathBackup)
            flags[kOperationDelete] = false;
        if (location == kScanPathMediaSaving || location == kScanPathOutput)
            flags[kOperationView] = false;
        bool const operable = location == kScanPathHold || location == kScanPathInput ||
                              location == kScanPathApproved || location == kScanPathRejected;
        for (int p = 0; p < job->GetPageCount(); ++p) {
            CRIPPage const* page = job->GetPage(p);
            for (int s = 0; s < page->GetSepCount(); ++s) {
                CRIPSep const* sep = page->GetSep(s);
                if (!sep->Selected())
                    continue;
                ++n;
                std::pair<int, int> const size = OrientedSize(page);
                bool sameOrientation = true, sameSize = true;
                // The first selected separation sets the angle, sub-flag and size that later ones
                // are compared with, also those in other jobs. A single separation therefore never
                // fails these comparisons.
                if (!haveFirst) {
                    haveFirst = true;
                    firstAngle = page->OrientationAngle();
                    firstSub = page->OrientationSubFlag();
                    firstSize = size;
                } else {
                    sameOrientation = page->OrientationAngle() == firstAngle && page->OrientationSubFlag() == firstSub;
                    sameSize = size == firstSize;
                }
                if (!sameOrientation || !sameSize)
                    flags[kOperationView] = false;
                // Outside hold, input, approved and rejected every command from merge to crop
                // goes. The finer tests below could only clear the same flags, so they are
                // skipped.
                if (!operable) {
                    for (int f = kOperationMerge; f <= kOperationCrop; ++f)
                        flags[f] = false;
                    continue;
                }
                // True only when the separation has a file to itself: one channel per file, and
                // channel 0. A channel of a composite file loses every command from merge to crop
                // in the two tests below.
                bool const wholeFile = page->ChannelsPerFile() == 1 && sep->Channel() == 0;
                if (!wholeFile) {
                    flags[kOperationMerge] = flags[kOperationModify] = flags[kOperationRotate] = false;
                    flags[kOperationKnockout] = flags[kOperationCrop] = false;
                }
                // Cleaning and knocking out work bit by bit: 8-bit data has no
                // dots to clean or punch.
                if (!wholeFile || page->RasterDepth() != 1)
                    flags[kOperationClean] = flags[kOperationKnockout] = false;
                if (page->XResolution() != page->YResolution())
                    flags[kOperationRotate] = false;
                if (!sameOrientation)
                    flags[kOperationMerge] = flags[kOperationKnockout] = false;
                if (!sameSize)
                    for (int f = kOperationMerge; f <= kOperationCrop; ++f)
                        flags[f] = false;
            }
        }
    }
    // Merge and knock-out need two separations.
    if (n == 1)
        flags[kOperationMerge] = flags[kOperationKnockout] = false;
    // Jobs of the page-buffer folder and jobs of other folders cannot be deleted in one command.
    if (sawRIP && sawOther)
        flags[kOperationDelete] = false;
}

bool CJobManager::SelectedJobsNumbered() const
{
    for (int j = 0; j < m_Jobs.Count(); ++j) {
        CRIPJob const* job = m_Jobs.At(j);
        if (job->Selected() && job->JobNumber() == 0)
            return false;
    }
    return true;
}

bool CJobManager::SamePageGeometry(int a, int b) const
{
    CRIPPage const* pa = GetJob(a)->GetPage(0);
    CRIPPage const* pb = GetJob(b)->GetPage(0);
    return pa->XResolution() == pb->XResolution() && pa->YResolution() == pb->YResolution() &&
           pa->Width() == pb->Width() && pa->Height() == pb->Height() && pa->BandHeight() == pb->BandHeight() &&
           pa->RasterDepth() == pb->RasterDepth() && pa->Interleaving() == pb->Interleaving() &&
           pa->ChannelsPerFile() == pb->ChannelsPerFile();
}

// Jobs in the page-buffer folder are ranked by their copies value in the order 0, 2, 1, giving 4,
// 5 and 6. A location or copies value without a place gives -1, which CompareJobs puts ahead of
// rank 0.
int CJobManager::LocationRank(CRIPJob const* job)
{
    switch (job->Location()) {
    case kScanPathInput:
    case kScanPathHold:
        return 0;
    case kScanPathMediaSaving:
    case kScanPathOutput:
        return 1;
    case kScanPathApproved:
        return 2;
    case kScanPathRejected:
        return 3;
    case kScanPathPageBuffers:
        switch (job->Copies()) {
        case 0:
            return 4;
        case 2:
            return 5;
        case 1:
            return 6;
        default:
            return -1;
        }
    case kScanPathBackup:
        return job->Copies() == 1 ? 7 : 8;
    default:
        return -1;
    }
}

namespace {

// -1, 0 or 1 as the later job b must come before a (1), by the sort key.
int CompareJobs(CRIPJob const& a, CRIPJob const& b, int key)
{
    auto byNumber = [](CRIPJob const& x, CRIPJob const& y) {
        // The higher number first.
        return x.JobNumber() == y.JobNumber() ? 0 : (x.JobNumber() > y.JobNumber() ? -1 : 1);
    };
    auto byRank = [](CRIPJob const& x, CRIPJob const& y) {
        int const rx = CJobManager::LocationRank(&x), ry = CJobManager::LocationRank(&y);
        return rx == ry ? 0 : (rx < ry ? -1 : 1);
    };
    auto byName = [](CRIPJob const& x, CRIPJob const& y) { return CompareStrings(x.JobName(), y.JobName(), true); };
    // Each key passes on to the next only on a tie. Sorting by job number, two jobs numbered 120
    // are ordered by location rank and then by name, while job 45 follows both, since numbers run
    // downwards.
    int c = 0;
    switch (key) {
    case kSortByJobNumber:
        if ((c = byNumber(a, b)) == 0 && (c = byRank(a, b)) == 0)
            c = byName(a, b);
        break;
    case kSortByJobName:
        if ((c = byName(a, b)) == 0 && (c = byRank(a, b)) == 0)
            c = byNumber(a, b);
        break;
    case kSortByLocation:
        if ((c = byRank(a, b)) == 0 && (c = byNumber(a, b)) == 0)
            c = byName(a, b);
        break;
    default:
        break;
    }
    return c;
}

} // namespace

void CJobManager::SortJobs(int key)
{
    if (key != kSortByJobNumber && key != kSortByJobName && key != kSortByLocation)
        return;
    // Stable: jobs that compare equal keep their order, as with exchanges of
    // neighbours only.
    m_Jobs.StableSort([key](CRIPJob const& a, CRIPJob const& b) { return CompareJobs(a, b, key) < 0; });
}

void CJobManager::GetPageDisplayName(std::string* text, CRIPJob const*, CRIPPage const* page) const
{
    char number[64];
    FormatLocalInteger(number, page->PageNumber());
    std::string name = TranslateMessage("Page ");
    name += number;
    if (page->OrientationFlag()) {
        name += " (";
        if (page->OrientationKind() == 1) {
            FormatInteger(number, page->OrientationAngle());
            name += number;
            name += TranslateMessage("\xCB\x9A"); // the ring above, the program's degree sign
            if (page->OrientationSubFlag())
                name += "M";
        } else if (page->OrientationKind() == 2) {
            name += "C";
        }
        name += ")";
    }
    // A back page has its side in square brackets, falling back on the connection's word for it; a
    // front page shows its side bare and adds nothing when it has none.
    if (page->BackSide()) {
        name += ", [";
        if (page->PageSide()[0] != 0)
            name += page->PageSide();
        else if (m_Connection != nullptr)
            name += m_Connection->Back();
        name += "]";
    } else if (page->PageSide()[0] != 0) {
        name += ", ";
        name += page->PageSide();
    }
    *text = std::move(name);
}

void CJobManager::GetSepDisplayName(std::string* text, CRIPJob const*, CRIPPage const*, CRIPSep const* sep,
                                    bool withCoverage) const
{
    std::string name = sep->ColorName();
    double const coverage = sep->AreaCoverage();
    // Unknown coverage is -1; no coverage is ever below 0.
    if (withCoverage && coverage >= 0.0) {
        // Rounding must not claim an exact 0 or 100: 0.3 rounds to 0 and shows ">0%", 99.6 rounds
        // to 100 and shows "<100%". A plain 45.5 shows "46%".
        double const rounded = std::round(coverage); // halves away from zero
        name += " - ";
        if (rounded == 0.0 && coverage > 0.0)
            name += ">";
        else if (rounded == 100.0 && coverage < 100.0)
            name += "<";
        char number[64];
        // Capped before the cast, because converting a double beyond the range of int is
        // undefined. The cap of one billion fits a 32-bit int.
        FormatLocalInteger(number, rounded > 1e9 ? 1000000000 : static_cast<int>(rounded));
        name += number;
        name += "%";
    }
    *text = std::move(name);
}

std::vector<std::string> CJobManager::SharedFolderPaths() const
{
    return m_Connection != nullptr ? m_Connection->SharedFolders() : std::vector<std::string>{""};
}

// Fails, leaving *counts as it was, unless the page's count is positive and equals the separations
// the list holds, and the job has a folder. With a count of 4 and 3 separations listed,
// UpdateSepnCount writes nothing.
bool CJobManager::SepnCountOf(CRIPJob const* job, CRIPPage const* page, SSepnCount* counts) const
{
    int const count = page->SeparationCount();
    std::string folder;
    if (count <= 0 || count != page->GetSepCount() || !GetJobFolder(job, &folder))
        return false;
    counts->count = count;
    counts->files.clear();
    for (int s = page->GetSepCount() - 1; s >= 0; --s)
        counts->files.push_back(folder + page->GetSep(s)->FileName());
    return true;
}

// Each file is handled on its own: a failure is noted and the loop goes on, so some files can
// carry the new count while others keep the old one.
void CJobManager::WriteSepnCount(CFolderLayer const& at, SSepnCount const& counts, std::string* refused,
                                 std::string* unsynced)
{
    for (std::string const& file : counts.files) {
        // The kind rewrites the file the folder holds now, by its descriptor.
        int const fd = at.OpenRegular(file, true);
        // A file the kind could not rewrite is not synced, yet its folder is noted just the same.
        // The descriptor is closed here in either case, so ChangeSepnCount must not close it.
        if (fd >= 0) {
            // No record redoes it: on disk before the edit returns, or the
            // act says it may not be (the header is rewritten all the same).
            if (!ChangeSepnCount(m_Connection, fd, counts.count) || PlatformSync(fd) != 0)
                NoteUnsynced(unsynced, at.FolderOf(file));
            close(fd);
            continue;
        }
        struct stat st;
        bool const stranger = !at.LinkOnTheWay(file).empty() || NotAPlainFile(at, file, &st);
        if (stranger && refused != nullptr && refused->empty())
            *refused = file;
    }
}

void CJobManager::UpdateSepnCount(CFolderLayer const& at, CRIPJob* job, CRIPPage* page, std::string* refused,
                                  std::string* unsynced)
{
    SSepnCount counts;
    if (SepnCountOf(job, page, &counts))
        WriteSepnCount(at, counts, refused, unsynced);
}

void CJobManager::NoteUnsynced(std::string* unsynced, std::string const& folder)
{
    if (unsynced != nullptr && unsynced->empty())
        *unsynced = folder;
}

bool CJobManager::ShowUnsynced(char const* first, std::string const& unsynced) const
{
    if (unsynced.empty())
        return false;
    ShowFolderError(first, "The change may not be on the Disk:", unsynced.c_str(), nullptr, false);
    return true;
}

bool CJobManager::RefuseNotPlainFile(CFolderLayer const& at, std::string const& hfs, char const* first) const
{
    // The link found may be the file's own name rather than a folder on the way. That case is left
    // to the plain-file test, so the folder message appears only when link and hfs differ.
    std::string const link = at.LinkOnTheWay(hfs);
    struct stat st;
    std::string text;
    if (!link.empty() && link != hfs)
        text = std::string(TranslateMessage("Folder is a symbolic link:")) + "\r  '" + PathShown(link) + "'";
    else if (NotAPlainFile(at, hfs, &st))
        text = NotAPlainFileText(nullptr, hfs, st);
    else
        return false;
    if (first != nullptr)
        text = std::string(TranslateMessage(first)) + "\r" + text;
    CWarningDialog::DisplayWarning(text.c_str());
    return true;
}

// ---- Job cache ---------------------------------------------------------------------------

bool CJobManager::SaveJobList()
{
    // Without a store there is nothing to write, and that is no failure. A store without a
    // connection or a kind name is one, as the cache could not be named.
    if (m_DataBase == nullptr)
        return true;
    if (m_Connection == nullptr || ConnectionName() == nullptr)
        return false;
    bool saved = false;
    try {
        std::vector<SJobCacheJob> jobs;
        jobs.reserve(static_cast<size_t>(m_Jobs.Count()));
        // Pages and separations are numbered across the whole list, not per job: if the first job
        // has two pages, the second job's first page is 3. The numbers are set on the live
        // records, not just in the copies.
        int pageID = 1, sepID = 1;
        for (int j = 0; j < m_Jobs.Count(); ++j) {
            // The records carry their place in the cache.
            CRIPJob* job = m_Jobs.At(j);
            job->SetRecordNumber(j + 1);
            for (int p = 0; p < job->GetPageCount(); ++p) {
                CRIPPage* page = job->GetPage(p);
                page->SetRecordNumber(pageID++);
                for (int s = 0; s < page->GetSepCount(); ++s)
                    page->GetSep(s)->SetRecordNumber(sepID++);
            }
            jobs.push_back(job->ToCache());
        }
        saved = SaveJobCache(m_DataBase, ConnectionName(), m_Connection->ID(), m_HighestPageCacheID, jobs);
    } catch (std::bad_alloc const&) {
        saved = false;
    }
    // A cache that does not hold this list must not be loaded later.
    if (!saved) {
        // Read before DeleteJobCache, since another call on the store could replace the last
        // error.
        bool const tooLong = m_DataBase->LastError() == kResAddFailed;
        m_DataBase->DeleteJobCache(ConnectionName(), m_Connection->ID());
        if (tooLong) {
            // More jobs than one cache file can hold: the list lives without
            // a cache (the input is scanned again when it is next chosen),
            // which is no failure of the list.
            std::fprintf(stderr,
                         "quarryview: the job list of input \"%s\" (%d jobs) is too long for its job cache; "
                         "it is kept without one\n",
                         m_Connection->Name(), m_Jobs.Count());
            return true;
        }
    }
    return saved;
}

// False tells the caller to scan the input instead. Past the first check every failing path has
// also deleted the cache, so the same unusable list is not tried again.
bool CJobManager::LoadJobList()
{
    if (m_DataBase == nullptr || m_Connection == nullptr || ConnectionName() == nullptr)
        return false;
    // A decision or page operation cut short and put right now changed the
    // files after the stored list was saved: that list is unusable (the
    // input is scanned instead).
    std::vector<std::string> recovered;
    RecoverCutShortTransfers(&recovered);
    if (!recovered.empty()) {
        m_DataBase->DeleteJobCache(ConnectionName(), m_Connection->ID());
        return false;
    }
    std::vector<SJobCacheJob> jobs;
    // A copy goes in and comes back, and it is stored even when the load fails; the current value
    // stays unless LoadJobCache changes it.
    int pgid = m_HighestPageCacheID;
    bool loaded = false;
    try {
        loaded = LoadJobCache(m_DataBase, ConnectionName(), m_Connection->ID(), &pgid, &jobs);
    } catch (std::bad_alloc const&) {
        loaded = false;
    }
    m_HighestPageCacheID = pgid;
    // One job that cannot be restored or inserted makes the whole load fail, rather than giving a
    // shorter list that would look complete.
    bool inserted = true;
    for (SJobCacheJob const& cached : jobs) {
        CRIPJob job;
        if (!job.FromCache(cached)) {
            inserted = false;
            break;
        }
        // What was being viewed or recoloured belongs to the session that saved it.
        for (int p = 0; p < job.GetPageCount(); ++p) {
            CRIPPage* page = job.GetPage(p);
            for (int s = 0; s < page->GetSepCount(); ++s) {
                page->GetSep(s)->SetColorChanged(false);
                page->GetSep(s)->View() = false;
            }
        }
        // Goes to the list directly, not through InsertJob: the names are indexed once, by
        // IndexListNames, after the last job is in. Inserting at Count() keeps the cache's order.
        if (!m_Jobs.Insert(m_Jobs.Count(), std::move(job))) {
            inserted = false;
            break;
        }
    }
    if (loaded && inserted) {
        IndexListNames();
        return true;
    }
    // Unusable (or missing): gone, so that the input is scanned instead.
    m_DataBase->DeleteJobCache(ConnectionName(), m_Connection->ID());
    return false;
}
