// The job manager's side of page operations and of Modify: the separations
// chosen, the operator asked, the operation run, and the results put in
// place with the job records following them.
//
// A run holds the notes lock of every selected job (taken in list order) from
// the first dialog to the last commit, so no other workstation moves or
// deletes a source in between; and each source's size and date, noted when it
// was prepared, are checked again just before its commit.
//
// Every act that makes, writes, moves or removes a file in the input's,
// output's and backup folders goes through a folder layer holding them (no
// link below them followed, no path handed to a file call), and so do the
// reads of sources and headers; the commit's record comes first: it names
// every result's spare before the first spare is made and before the
// operator is asked for the last time. The operations read their sources
// and write their spares through descriptors the layer opened.
#include "inputs/JobManager.h"

#include "database/ColorLibrary.h"
#include "database/Filters.h"
#include "database/InputServices.h"
#include "foundation/Dialogs.h"
#include "foundation/FileIO.h"
#include "foundation/Folders.h"
#include "foundation/Paths.h"
#include "foundation/Strings.h"
#include "foundation/Translate.h"
#include "inputs/Connection.h"
#include "inputs/JobNameMatcher.h"
#include "inputs/folders/FolderLayer.h"
#include "inputs/folders/JobTransfer.h"
#include "inputs/folders/OperationCommit.h"
#include "inputs/folders/TransferRecords.h"
#include "inputs/LibraryColors.h"
#include "inputs/PageOperation.h"
#include "platform/FileCalls.h"
#include "raster/Orientation.h"
#include "raster/PageBuffer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using transfer_records::CFolderLayer;

// The folders of an input that only the folder layer touches.
std::vector<std::string> SharedFolders(CConnection const* input)
{
    if (input == nullptr)
        return {};
    return {input->ImagePath(), input->OutputPath(), input->BackupPath()};
}

// The layer of the run under way on this thread: the commit of each
// separation acts through the folders the run opened, whatever their paths
// lead to meanwhile.
thread_local CFolderLayer const* tRunLayer = nullptr;
struct SRunLayer {
    explicit SRunLayer(CFolderLayer const& at) : previous(tRunLayer) { tRunLayer = &at; }
    ~SRunLayer() { tRunLayer = previous; }
    CFolderLayer const* previous;
};

// What the operator is told of an act on path that failed with err: the
// folder on its way that is a link, or the folder of a full disk (second
// then null when it is neither).
struct SFolderTrouble {
    char const* second = nullptr;
    std::string folder;
};
SFolderTrouble TroubleOf(CFolderLayer const& at, std::string const& path, int err)
{
    SFolderTrouble trouble;
    std::string const link = at.LinkOnTheWay(path);
    if (!link.empty()) {
        trouble.second = "Folder is a symbolic link:";
        trouble.folder = link;
    } else if (err == ENOSPC || err == EDQUOT) {
        trouble.second = "The Disk is full:";
        trouble.folder = at.FolderOf(path);
    }
    return trouble;
}

bool Warn(char const* first, char const* name)
{
    std::string text = first;
    if (name != nullptr) {
        text += "\r  ";
        text += name;
    }
    return CWarningDialog::DisplayWarning(text.c_str());
}

template <size_t N>
bool SetField(char (&field)[N], std::string const& text)
{
    if (text.size() >= N)
        return false;
    CopyStringField(field, text.c_str(), int(N));
    return true;
}

// The notes locks of a run, in the order taken; released when the run ends,
// and a notes file that only the lock made is removed again.
class CRunLocks {
public:
    explicit CRunLocks(CJobManager const& manager) : m_Manager(manager) {}
    ~CRunLocks()
    {
        for (SLock& lock : m_Locks)
            Release(lock);
    }

    bool Take(CRIPJob const* job)
    {
        SLock lock;
        lock.job = job;
        std::string path;
        if (m_Manager.GetJobNotesPath(job, &path)) {
            lock.path = path;
            lock.existed = CFolderLayer(SharedFolders(m_Manager.Connection())).Exists(path);
        }
        lock.file = std::make_unique<CFileIO>();
        bool created = false;
        if (!m_Manager.OpenJobNotes(job, lock.file.get(), &created))
            return false;
        // Made again by this lock after the workstation that held it took
        // the job's notes away: this run's own, to remove.
        if (created)
            lock.existed = false;
        m_Locks.push_back(std::move(lock));
        return true;
    }

    // The job leaves the list: its lock goes now, and its notes with it.
    void Forget(CRIPJob const* job)
    {
        for (size_t i = 0; i < m_Locks.size(); ++i)
            if (m_Locks[i].job == job) {
                m_Manager.CloseJobNotes(m_Locks[i].file.get());
                m_Locks.erase(m_Locks.begin() + long(i));
                return;
            }
    }

private:
    struct SLock {
        CRIPJob const* job = nullptr;
        std::string path;
        bool existed = true;
        std::unique_ptr<CFileIO> file;
    };
    void Release(SLock& lock)
    {
        m_Manager.CloseJobNotes(lock.file.get());
        if (lock.existed || lock.path.empty())
            return;
        CFolderLayer at(SharedFolders(m_Manager.Connection()));
        if (at.Exists(lock.path))
            at.Remove(lock.path);
    }

    CJobManager const& m_Manager;
    std::vector<SLock> m_Locks;
};

// The file, size and date of every source when it was prepared (what
// stands at its name, through the layer).
class CSourceStamps {
public:
    explicit CSourceStamps(CFolderLayer const& at) : m_At(at) {}
    void Note(char const* path)
    {
        std::string p = path;
        m_Stamps[p] = Stamp(p);
    }
    // True when the file is as it was noted (or was never noted).
    bool Unchanged(char const* path) const
    {
        auto it = m_Stamps.find(path);
        return it == m_Stamps.end() || Stamp(path) == it->second;
    }

private:
    using SStamp = std::vector<long long>;
    SStamp Stamp(std::string const& path) const
    {
        struct stat st;
        if (!m_At.Stat(path, &st))
            return {-1};
        return {static_cast<long long>(st.st_dev), static_cast<long long>(st.st_ino), st.st_size,
                static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec};
    }
    CFolderLayer const& m_At;
    std::map<std::string, SStamp> m_Stamps;
};

// The spares of a run: named in the commit's record before any is made,
// then made at exactly those names (never over anything, through the
// layer) and held open while the run lasts, so that the writers write the
// file made, through its descriptor, whatever its name holds meanwhile; a
// spare goes only while its name still holds that file.
class CSpares {
public:
    explicit CSpares(CFolderLayer const& at) : m_At(at) {}
    ~CSpares()
    {
        for (SSpare const& spare : m_Spares)
            close(spare.fd);
    }
    CSpares(CSpares const&) = delete;
    CSpares& operator=(CSpares const&) = delete;

    // 0 or the errno value of its making; *handed: the path its writer gets.
    int Make(std::string const& name, std::string* handed)
    {
        SSpare spare;
        spare.name = name;
        if (int const err = m_At.CreateNew(name, &spare.fd, O_RDWR))
            return err;
        spare.handed = CFolderLayer::DescriptorPath(spare.fd);
        *handed = spare.handed;
        m_Spares.push_back(std::move(spare));
        return 0;
    }
    // Whether the name still holds the spare made there.
    bool Holds(std::string const& name) const
    {
        SSpare const* spare = Find(name);
        struct stat mine, named;
        return spare != nullptr && fstat(spare->fd, &mine) == 0 && m_At.Stat(name, &named) &&
               mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
    }
    // The spare leaves this run (it took its page's name).
    void Forget(std::string const& name)
    {
        for (size_t i = 0; i < m_Spares.size(); ++i)
            if (m_Spares[i].name == name) {
                close(m_Spares[i].fd);
                m_Spares.erase(m_Spares.begin() + long(i));
                return;
            }
    }
    // Every spare still standing goes (only while its name holds it).
    void RemoveAll()
    {
        for (SSpare const& spare : m_Spares)
            if (Holds(spare.name))
                m_At.Remove(spare.name);
        for (SSpare const& spare : m_Spares)
            close(spare.fd);
        m_Spares.clear();
    }

private:
    struct SSpare {
        std::string name, handed;
        int fd = -1;
    };
    SSpare const* Find(std::string const& name) const
    {
        for (SSpare const& spare : m_Spares)
            if (spare.name == name)
                return &spare;
        return nullptr;
    }
    CFolderLayer const& m_At;
    std::vector<SSpare> m_Spares;
};

// The index of the run's record of a separation (its file under the job's
// folder), or -1 when it was not part of the run.
int RecordOf(COperationDetailsList const& records, std::string const& source)
{
    for (int i = 0; i < records.GetCount(); ++i)
        if (source == records[i].sourcePath)
            return i;
    return -1;
}

// Descriptors held while a run lasts.
struct SHeld {
    ~SHeld()
    {
        for (int fd : fds)
            close(fd);
    }
    std::vector<int> fds;
};

// The page's separation count rewritten in every file of the page (as
// UpdateSepnCount does), each opened through the layer and handed to the
// kind by its descriptor's path.
void UpdateSepnCountThrough(CJobManager& jobs, CFolderLayer const& at, CRIPJob* job, CRIPPage* page)
{
    int const count = page->SeparationCount();
    if (count <= 0 || count != page->GetSepCount())
        return;
    std::string folder;
    if (!jobs.GetJobFolder(job, &folder))
        return;
    for (int s = page->GetSepCount() - 1; s >= 0; --s) {
        int const fd = at.OpenRegular(folder + page->GetSep(s)->FileName(), true);
        if (fd < 0)
            continue;
        jobs.ChangeSepnCount(jobs.Connection(), CFolderLayer::DescriptorPath(fd).c_str(), count);
        close(fd);
    }
}

// Marks live only during a run.
void ClearMarks(CJobManager& manager)
{
    for (int j = 0; j < manager.GetJobCount(); ++j) {
        CRIPJob* job = manager.GetJob(j);
        for (int p = 0; p < job->GetPageCount(); ++p)
            for (int s = 0; s < job->GetPage(p)->GetSepCount(); ++s)
                job->GetPage(p)->GetSep(s)->SetMarked(false);
    }
}

struct SMarkGuard {
    CJobManager& manager;
    ~SMarkGuard() { ClearMarks(manager); }
};

bool SameDestination(COperationDetailsList const* list, char const* path)
{
    if (list == nullptr)
        return false;
    for (int i = 0; i < list->GetCount(); ++i)
        if (std::strcmp((*list)[i].destPath, path) == 0)
            return true;
    return false;
}

// The new name of a record that something else has taken since the dialog,
// or null: only a result over its own source replaces a file.
char const* NewNameTaken(CFolderLayer const& at, COperationDetailsList const& records)
{
    for (int i = 0; i < records.GetCount(); ++i) {
        SOperationDetails const& d = records[i];
        if (d.operationType == kOperationTypeMerge && d.sepOrdinal > 0)
            continue; // only the first record of a merge produces
        if (d.destPath[0] != 0 && std::strcmp(d.destPath, d.sourcePath) != 0 && at.Exists(d.destPath))
            return d.sepName;
    }
    return nullptr;
}

// A page made for an operation's result: the source page's print and
// raster geometry, none of its separations.
CRIPPage ResultPage(CRIPPage const* from)
{
    CRIPPage page;
    page.SetCopies(from->Copies());
    page.SetPageNumber(from->PageNumber());
    page.SetPageSide(from->PageSide());
    page.SetBackSide(from->BackSide());
    page.SetXResolution(from->XResolution());
    page.SetYResolution(from->YResolution());
    page.SetWidth(from->Width());
    page.SetHeight(from->Height());
    page.SetBandHeight(from->BandHeight());
    page.SetRasterDepth(from->RasterDepth());
    page.SetInterleaving(from->Interleaving());
    page.SetChannelsPerFile(from->ChannelsPerFile());
    page.SetSeparationCount(from->SeparationCount());
    page.SetOrientationFlag(true);
    page.Expand();
    return page;
}

// The record of a run's commit ends with the run, whichever way it ends;
// only a crash leaves it for the next scan to complete.
struct SCommitGuard {
    COperationCommit& commit;
    ~SCommitGuard() { commit.End(); }
};

// The commit steps of a page operation's records, in the order the commit
// takes them: each result to its name, then its source dropped when the
// result took another name; a merge's later sources go only with its result.
void AddOperationSteps(COperationDetailsList const& records, COperationCommit* commit)
{
    for (int i = 0; i < records.GetCount(); ++i) {
        SOperationDetails const& d = records[i];
        COperationCommit::SStep step;
        step.job = d.jobName;
        step.source = d.sourcePath;
        if (d.operationType == kOperationTypeMerge && d.sepOrdinal > 0) {
            step.follows = true;
            step.dropSource = d.deleteOriginal && !d.replaceOriginal;
        } else {
            step.temporary = d.tempPath;
            step.destination = d.destPath;
            bool const renamed = step.destination != step.source;
            step.dropSource = renamed && (d.replaceOriginal || d.deleteOriginal);
        }
        commit->Add(std::move(step));
    }
}

// The separation count the commit gives the files of a page it changes (as
// UpdateSepnCount does after the page's last result), worked out from the
// records beforehand, as CommitSepOperation will edit the page, so that the
// commit's record names these header edits too. marked: the records of the
// page's marked separations, in order.
void AddCountSteps(CRIPPage const* page, std::string const& folder, std::string const& job,
                   std::vector<SOperationDetails> const& marked, std::vector<COperationCommit::SStep>* steps)
{
    std::vector<std::string> files;
    for (int s = 0; s < page->GetSepCount(); ++s)
        files.push_back(folder + page->GetSep(s)->FileName());
    int declared = page->SeparationCount();
    int listed = page->GetSepCount();
    bool changed = false;
    size_t next = 0;
    for (int s = 0; s < page->GetSepCount(); ++s) {
        if (!page->GetSep(s)->Marked())
            continue;
        if (next >= marked.size())
            return;
        SOperationDetails const& d = marked[next++];
        int const type = d.operationType;
        bool const producing = !(type == kOperationTypeMerge && d.sepOrdinal > 0);
        bool const relocates = type == kOperationTypeMerge || type == kOperationTypeRotate || type == kOperationTypeCrop;
        bool const elsewhere = producing && (type == kOperationTypeRotate || type == kOperationTypeCrop);
        bool const add = relocates ? producing : !d.replaceOriginal && !d.deleteOriginal;
        bool const remove = relocates && (d.replaceOriginal || d.deleteOriginal);
        std::string const own = folder + page->GetSep(s)->FileName();
        int working = declared;
        if (add) {
            changed = true;
            if (!elsewhere) {
                ++working;
                ++listed;
                files.push_back(d.destPath);
            }
        }
        auto at = std::find(files.begin(), files.end(), own);
        if (remove) {
            if (at != files.end())
                files.erase(at);
            --working;
            --listed;
            changed = changed || !producing;
        } else if (producing && !add && at != files.end()) {
            *at = d.destPath;
        }
        if (working > 0 && working == listed)
            declared = working;
    }
    if (listed <= 0 || !changed || declared != listed)
        return;
    for (std::string const& file : files) {
        COperationCommit::SStep step;
        step.job = job;
        step.source = file;
        step.destination = file;
        step.separations = listed;
        steps->push_back(std::move(step));
    }
}

// The last name of a folder path ("Disk:Jobs:Annual:" gives "Annual"), as
// the scan hands it to a filter that starts with "..".
std::string LastFolderName(std::string const& folder)
{
    size_t end = folder.size();
    if (end > 0 && folder[end - 1] == ':')
        --end;
    size_t start = folder.rfind(':', end == 0 ? 0 : end - 1);
    start = start == std::string::npos ? 0 : start + 1;
    return start < end ? folder.substr(start, end - start) : std::string();
}

// The colour name the next scan takes from a file name through the input's
// job-name filter, as the scan does it; false when the filter gives none
// (no filter, no colour field, or the name does not match).
bool FilterColorName(CFilterManager const* filters, CConnection const* input, std::string const& folder,
                     char const* fileName, std::string* color)
{
    if (filters == nullptr || input == nullptr)
        return false;
    int const id = input->FilterID();
    if (id < 0 && id != kClientJobNameFilter)
        return false;
    CFilter filter;
    if (!filters->FindFilter(id, &filter))
        return false;
    char const* pattern = filter.String();
    std::string text = fileName;
    if (pattern[0] == '.' && pattern[1] == '.') {
        pattern += 2;
        text = LastFolderName(folder) + ":" + text;
    }
    SJobNameFields match;
    ClearJobNameFields(&match);
    CJobNameMatcher matcher;
    if (!matcher.Match(&match, text.c_str(), pattern) || (match.FoundFields & kFoundColorName) == 0)
        return false;
    *color = TranslateMessage(match.ColorName);
    return true;
}

// The colour name the next scan reads for a separation's file from its
// header, through the input kind's own reader; false when the file cannot
// be read.
bool HeaderColorName(CPageBuffer* reader, CConnection* input, char const* path, int channel, std::string* color)
{
    std::unique_ptr<CPageBuffer> page(reader);
    if (page == nullptr)
        return false;
    CWarningCatch quiet; // a file that cannot be read is reported by the caller, once
    constexpr int kHeaderOnly = 17;
    if (!page->Open(input, path, kHeaderOnly, true, false) || channel < 0 || channel >= page->ChannelCount())
        return false;
    char const* name = page->ColorName(channel);
    *color = TranslateMessage(name != nullptr ? name : "");
    return true;
}

// Why a Modify record's colour name would not survive the next scan, or
// nothing when it would (as far as the file name decides it).
std::string ModifiedColorNameProblem(CJobManager const& jobs, std::string const& folder, CRIPSep const* sep,
                                     SOperationDetails const& d)
{
    if (std::strcmp(d.colorName, sep->ColorName()) == 0 && std::strcmp(d.sepName, sep->FileName()) == 0)
        return {};
    // Where the input's filter reads the colour name from the file name, the
    // next scan gives the colour the new name carries, whatever a header
    // says: a colour the name does not carry would be shown now and lost then.
    std::string fromName;
    if (!FilterColorName(jobs.FilterManager(), jobs.Connection(), folder, d.sepName, &fromName) || fromName == d.colorName)
        return {};
    // Said as the dialog stands: while the source is overwritten its file
    // name is fixed (the field is greyed), so the way to a new name starts
    // with unticking that box.
    auto quoted = [](std::string const& text) { return "'" + text + "'"; };
    auto T = [](char const* text) { return std::string(TranslateMessage(text)); };
    std::string text = T("This input reads the Color Name from the File Name:") + " " + T("the File Name") + " " +
                       quoted(d.sepName) + " " + T("gives the Color Name") + " " + quoted(fromName) + ".\r";
    text += T("To name the separation") + " " + quoted(d.colorName) + ", ";
    if (d.replaceOriginal)
        text += T("untick") + " " + quoted(T("Overwrite the source separation")) + " " + T("and") + " ";
    text += T("enter a File Name that gives it, or enter the Color Name") + " " + quoted(fromName) + ".";
    return text;
}

// After a Modify's commit: the colour name its file gives the next scan
// (by its name through the filter, else by its header). Where that is not
// the name the operator gave, the list takes the file's, so that what is
// shown now is what a refresh shows, and the file is noted in notKept.
void KeepColorNameOfFile(CJobManager& jobs, CRIPPage* page, SOperationDetails const& record, int channel,
                         std::string* notKept)
{
    std::string folder = record.destPath;
    folder.erase(folder.size() - std::strlen(record.sepName));
    std::string kept;
    // The header of the file the folder holds under the name, by its descriptor.
    auto fromHeader = [&]() {
        int const fd = tRunLayer != nullptr ? tRunLayer->OpenRegular(record.destPath, false) : -1;
        if (fd < 0)
            return false;
        bool const read = HeaderColorName(jobs.NewPageBuffer(), jobs.Connection(),
                                          CFolderLayer::DescriptorPath(fd).c_str(), channel, &kept);
        close(fd);
        return read;
    };
    if (!FilterColorName(jobs.FilterManager(), jobs.Connection(), folder, record.sepName, &kept) && !fromHeader())
        return; // the file tells nothing: the next scan reports it
    if (kept == record.colorName)
        return;
    for (int s = 0; s < page->GetSepCount(); ++s) {
        CRIPSep* sep = page->GetSep(s);
        if (std::strcmp(sep->FileName(), record.sepName) == 0 && sep->Channel() == channel)
            sep->SetColorName(kept.c_str());
    }
    if (!notKept->empty())
        *notKept += "\r  ";
    *notKept += record.sepName;
}

bool SamePlace(CRIPPage const* a, CRIPPage const* b)
{
    return a->PageNumber() == b->PageNumber() && std::strcmp(a->PageSide(), b->PageSide()) == 0;
}

} // namespace

bool CJobManager::MarkSelectedSeps(CRIPJob* job)
{
    bool all = true;
    for (int p = 0; p < job->GetPageCount(); ++p) {
        CRIPPage* page = job->GetPage(p);
        for (int s = 0; s < page->GetSepCount(); ++s) {
            CRIPSep* sep = page->GetSep(s);
            sep->SetMarked(sep->Selected());
            all = all && sep->Selected();
        }
    }
    return all;
}

bool CJobManager::PrepareSepOperation(CRIPJob* job, CRIPPage*, CRIPSep* sep, SOperationDetails* d,
                                      CCoreHelper* helper, COperationDetailsList const* prepared)
{
    std::string folder;
    if (!GetJobFolder(job, &folder) || !SetField(d->sourcePath, folder + sep->FileName()))
        return Warn(TranslateMessage("Image name too long."), sep->FileName()) && false;
    CopyStringField(d->colorName, sep->ColorName(), kOperationColorNameSize);
    CopyStringField(d->sepName, sep->FileName(), kOperationNameSize);
    bool const merge = d->operationType == kOperationTypeMerge;
    bool const modify = d->operationType == kOperationTypeModify;
    if (merge && d->sepOrdinal > 0)
        return true;
    CopyStringField(d->tempPath, d->sourcePath, kOperationPathSize);
    ChangeExtension(d->tempPath, ".tmp", ExtensionMakesUnique());
    if (!(modify && d->jobNameEditable && d->sepOrdinal > 0))
        CopyStringField(d->jobName, job->JobName(), kOperationNameSize);
    // Applying to all never aims a result at its source unless the operator
    // chose to replace it; any other choice is asked again.
    if (d->applyToAll && d->replaceOriginal) {
        CopyStringField(d->destPath, d->sourcePath, kOperationPathSize);
        return true;
    }
    d->applyToAll = false;
    for (;;) {
        if (helper != nullptr && !helper->RunOperateDialog(d))
            return false;
        if (d->replaceOriginal)
            d->deleteOriginal = false;
        if (!SetField(d->destPath, folder + d->sepName)) {
            Warn(TranslateMessage("Please enter a new File Name."), nullptr);
            if (helper == nullptr)
                return false;
            continue;
        }
        bool const sameName = std::strcmp(d->sepName, sep->FileName()) == 0;
        std::string problem;
        // The result keeps the separation's own name when it replaces it, and
        // a merge that deletes its sources may keep the first one's name.
        if (!(sameName && (d->replaceOriginal || (merge && d->deleteOriginal)))) {
            if (sameName)
                problem = TranslateMessage("Please enter a new File Name.");
            else if (tRunLayer != nullptr ? tRunLayer->Exists(d->destPath) : FileExists(d->destPath))
                problem = "Please enter a unique File Name; this one already exists.";
            else if (SameDestination(prepared, d->destPath))
                problem = "Please enter a unique File Name; this one will be created for a different separation.";
        }
        if (problem.empty() && modify)
            problem = ModifiedColorNameProblem(*this, folder, sep, *d);
        if (problem.empty())
            return true;
        Warn(problem.c_str(), nullptr);
        if (helper == nullptr)
            return false;
    }
}


bool CJobManager::FindRotatedPageSlot(CRIPJob* job, CRIPPage* page, int j, int* position,
                                      SOperationDetails const& d, int* angle, bool* mirror)
{
    int code = 0;
    RotateOrientation(&code, page->OrientationAngle(), page->OrientationSubFlag());
    RotateOrientationSigned(&code, d.rotation, d.mirror);
    OrientationToRotation(code, angle, mirror);
    auto inGroup = [&](CRIPPage const* p) {
        return p->OrientationFlag() && p->OrientationKind() == 1 && SamePlace(p, page);
    };
    // Orders (angle, mirror) pairs.
    auto before = [](int a1, bool m1, int a2, bool m2) { return a1 < a2 || (a1 == a2 && !m1 && m2); };
    bool const backwards = inGroup(page) && before(*angle, *mirror, page->OrientationAngle(),
                                                   page->OrientationSubFlag());
    if (backwards) {
        int i = j - 1;
        for (; i >= 0; --i) {
            CRIPPage const* p = job->GetPage(i);
            if (!inGroup(p))
                break;
            if (p->OrientationAngle() == *angle && p->OrientationSubFlag() == *mirror) {
                *position = i;
                return false;
            }
            if (before(p->OrientationAngle(), p->OrientationSubFlag(), *angle, *mirror))
                break;
        }
        *position = i + 1;
        return true;
    }
    int i = j + 1;
    for (; i < job->GetPageCount(); ++i) {
        CRIPPage const* p = job->GetPage(i);
        if (!inGroup(p))
            break;
        if (p->OrientationAngle() == *angle && p->OrientationSubFlag() == *mirror) {
            *position = i;
            return false;
        }
        if (before(*angle, *mirror, p->OrientationAngle(), p->OrientationSubFlag()))
            break;
    }
    *position = i;
    return true;
}

bool CJobManager::FindCroppedPageSlot(CRIPJob* job, CRIPPage* page, int j, int* position, int width, int height)
{
    int i = j + 1;
    for (; i < job->GetPageCount(); ++i) {
        CRIPPage const* p = job->GetPage(i);
        if (!p->OrientationFlag() || p->OrientationKind() != 2 || !SamePlace(p, page))
            break;
        if (p->Width() == width && p->Height() == height) {
            *position = i;
            return false;
        }
    }
    *position = i;
    return true;
}

void CJobManager::SetCropSourceFromSelection(CCropSourceBase* crop)
{
    if (crop == nullptr)
        return;
    for (int j = 0; j < GetJobCount(); ++j) {
        CRIPJob* job = GetJob(j);
        if (!job->Selected())
            continue;
        for (int p = 0; p < job->GetPageCount(); ++p) {
            CRIPPage* page = job->GetPage(p);
            for (int s = 0; s < page->GetSepCount(); ++s) {
                if (!page->GetSep(s)->Selected())
                    continue;
                int width = page->Width(), height = page->Height();
                bool const turned = page->OrientationFlag() && page->OrientationKind() == 1 &&
                                    (page->OrientationAngle() == 90 || page->OrientationAngle() == 270);
                if (turned)
                    std::swap(width, height);
                crop->SetCropSource(width, height, page->XResolution(), page->YResolution(),
                                    m_Connection != nullptr ? m_Connection->PageUnits() : 0);
                return;
            }
        }
    }
}

bool CJobManager::CommitSepOperation(CRIPJob* job, CRIPPage* page, CRIPSep* sep, int* pageIndex, int* sepIndex,
                                     SOperationDetails const& d, CCoreHelper* helper, bool* pageChanged)
{
    page->Invalidate();
    int const type = d.operationType;
    bool const modify = type == kOperationTypeModify;
    bool const merge = type == kOperationTypeMerge;
    bool const producing = !(merge && d.sepOrdinal > 0);
    std::string const ownName = sep->FileName();
    bool const renamed = std::strcmp(d.sepName, ownName.c_str()) != 0;
    std::string const temp = d.tempPath, dest = d.destPath, source = d.sourcePath;
    (void)helper;
    std::unique_ptr<CFolderLayer> own;
    if (tRunLayer == nullptr)
        own = std::make_unique<CFolderLayer>(SharedFolders(m_Connection));
    CFolderLayer const& at = tRunLayer != nullptr ? *tRunLayer : *own;
    // A failed act names the folder when a link or a full disk stopped it.
    auto fails = [&](char const* first, std::string const& path, int err) {
        SFolderTrouble const trouble = TroubleOf(at, path, err);
        if (trouble.second != nullptr)
            ShowFolderError(TranslateMessage(first), trouble.second, trouble.folder.c_str(), nullptr, false);
        else
            Warn(TranslateMessage(first), ownName.c_str());
        return false;
    };

    if ((d.replaceOriginal || (merge && d.deleteOriginal)) && m_DiskCache != nullptr && m_Connection != nullptr &&
        !m_DiskCache->DeleteJobFiles(ConnectionName(), m_Connection->ID(), job->JobNumber())) {
        if (!modify && producing)
            at.Remove(temp);
        return false;
    }
    sep->Deselect();
    // The result replaces only the file it was planned to replace (its own
    // source); a new name is taken only while nothing stands there. Both
    // lie in the job's folder: a rename, never a copy.
    if (!modify && producing) {
        if (int const err = at.Rename(temp, dest, dest != source)) {
            at.Remove(temp);
            return fails("Error in Creating Separation:", dest, err);
        }
    }
    // The old file goes when the result took another name in its place.
    bool const dropSource = (d.deleteOriginal && !d.replaceOriginal && (!producing || renamed)) ||
                            (d.replaceOriginal && renamed && producing);
    if (!modify && dropSource) {
        if (int const err = at.Remove(source)) {
            // The source stays, and so does its record: its result would lie
            // beside it unlisted, so it goes again.
            if (producing && dest != source)
                at.Remove(dest);
            return fails("Error in Deleting Separation:", source, err);
        }
    }

    // Where the result's record goes.
    CRIPPage* target = page;
    int position = *sepIndex;
    if (producing && (type == kOperationTypeRotate || type == kOperationTypeCrop)) {
        int slot = 0;
        bool fresh = false;
        CRIPPage made = ResultPage(page);
        if (type == kOperationTypeRotate) {
            int angle = 0;
            bool mirror = false;
            fresh = FindRotatedPageSlot(job, page, *pageIndex, &slot, d, &angle, &mirror);
            made.SetOrientationKind(1);
            made.SetOrientationAngle(angle);
            made.SetOrientationSubFlag(mirror);
        } else {
            fresh = FindCroppedPageSlot(job, page, *pageIndex, &slot, d.cropWidth, d.cropHeight);
            made.SetWidth(d.cropWidth);
            made.SetHeight(d.cropHeight);
            made.SetOrientationKind(2);
            made.SetOrientationAngle(0);
            made.SetOrientationSubFlag(false);
        }
        if (fresh) {
            if (!job->InsertPage(slot, made))
                return false;
            if (slot <= *pageIndex)
                ++*pageIndex;
        }
        target = job->GetPage(slot);
        position = target->GetSepCount();
    }

    bool const relocates = merge || type == kOperationTypeRotate || type == kOperationTypeCrop;
    bool const add = relocates ? producing : !d.replaceOriginal && !d.deleteOriginal;
    bool const remove = relocates && (d.replaceOriginal || d.deleteOriginal);
    int working = page->SeparationCount();
    if (add) {
        CRIPSep made;
        made.SetCompression(sep->Compression());
        made.SetChannel(sep->Channel());
        made.SetCopies(sep->Copies());
        made.SetOpaqueInk(sep->OpaqueInk());
        made.SetColor(sep->Color()[0], sep->Color()[1], sep->Color()[2]);
        if (!target->InsertSep(position, made))
            return Warn(TranslateMessage("Error in Adding new Separation:"), d.sepName) && false;
        if (target == page) {
            ++working;
            if (position <= *sepIndex)
                ++*sepIndex;
        }
        *pageChanged = true;
    }
    if (remove) {
        if (!page->RemoveSep(*sepIndex))
            return false;
        if (target == page && position > *sepIndex)
            --position;
        --*sepIndex;
        --working;
        if (!producing)
            *pageChanged = true;
    }
    if (working > 0 && working == page->GetSepCount())
        page->SetSeparationCount(working);

    if (producing) {
        CRIPSep* result = add ? target->GetSep(position) : sep;
        result->Select();
        result->SetFileName(d.sepName);
        if (std::strcmp(result->ColorName(), d.colorName) != 0)
            result->SetColorName(d.colorName);
        // The result's colour meets the user's colour library as a scanned
        // colorant does; a library that cannot be saved keeps the colour in memory.
        SLibraryColorMatch const library = MatchLibraryColor(m_Colors, result->ColorName(), result->Color());
        if (library.added)
            m_Colors->Save();
        if (library.applies)
            result->SetColor(library.rgb[0], library.rgb[1], library.rgb[2]);
        if (!modify && type != kOperationTypeRotate)
            result->SetAreaCoverage(-1.0);
        char named[kOperationPathSize];
        CopyStringField(named, d.destPath, kOperationPathSize);
        result->SetFileDate(static_cast<int64_t>(GetModificationDate(named)));
        result->SetFileSize(GetFileSize(named, false));
    }
    return true;
}

bool CJobManager::OperateOnPages(COperationBase* op, CCoreHelper* helper)
{
    if (op == nullptr || !COKCancelDialog::DisplayOKCancel(op->GetConfirmationMessage()))
        return false;
    RecoverCutShortTransfers();
    // The crop's dialog starts from the whole page of the first selected
    // separation and converts at its resolution: without them it has no
    // rectangle to offer and no unit to show one in.
    if (auto* crop = dynamic_cast<CCropSourceBase*>(op))
        SetCropSourceFromSelection(crop);
    SOperationDetails d;
    std::memset(&d, 0, sizeof d);
    op->GetOperationDetails(&d);
    if (!op->InitOperation(m_Connection))
        return Warn(TranslateMessage("Error initialising operation."), nullptr) && false;

    CFolderLayer at(SharedFolders(m_Connection));
    SRunLayer running(at);
    SMarkGuard marks{*this};
    CRunLocks locks(*this);
    CSourceStamps stamps(at);
    // An operation that does not run leaves nothing behind.
    auto abandon = [&]() {
        op->EndOperation(true);
        return false;
    };
    // A step that failed for want of room on the disk (a file call since
    // `before` found it full) says so, naming the folder its files go to.
    auto toldDiskFull = [&](unsigned before, std::string const& folder) {
        if (PlatformDiskFullCount() == before)
            return false;
        ShowFolderError(op->GetErrorMessage(), "The Disk is full:", folder.c_str(), nullptr, false);
        return true;
    };
    // Every choice first: the records of the run, each result's spare named
    // (not yet made), and the separation's own name for the messages.
    COperationDetailsList records;
    std::vector<std::string> ownNames;
    int ordinal = 0;
    for (int j = 0; j < GetJobCount(); ++j) {
        CRIPJob* job = GetJob(j);
        if (!job->Selected())
            continue;
        if (!locks.Take(job))
            return abandon();
        MarkSelectedSeps(job);
        for (int p = 0; p < job->GetPageCount(); ++p) {
            CRIPPage* page = job->GetPage(p);
            for (int s = 0; s < page->GetSepCount(); ++s) {
                CRIPSep* sep = page->GetSep(s);
                if (!sep->Marked())
                    continue;
                d.sepOrdinal = ordinal++;
                if (!PrepareSepOperation(job, page, sep, &d, helper, &records))
                    return abandon();
                stamps.Note(d.sourcePath);
                std::string const text = std::string(op->GetErrorMessage()) + ":";
                // A name of this run's own: a file that happens to bear the
                // ".tmp" name is never the one written.
                bool const named = (d.operationType == kOperationTypeMerge && d.sepOrdinal > 0) ||
                                   SetField(d.tempPath, transfer_records::NameOfOurs(d.sourcePath, ExtensionMakesUnique(),
                                                                                     transfer_records::kSpareMark));
                if (!named || records.Add(d) < 0) {
                    Warn(text.c_str(), sep->FileName());
                    return abandon();
                }
                ownNames.push_back(sep->FileName());
            }
        }
    }

    // The whole commit is recorded before the first spare is made: a crash
    // before the commit begins leaves spares the record names (they go),
    // one during it a record the next scan completes.
    std::string home;
    for (int j = 0; j < GetJobCount() && home.empty(); ++j)
        if (GetJob(j)->Selected() && !GetJobFolder(GetJob(j), &home))
            home.clear();
    auto indexOf = [&](CRIPJob const* job, CRIPSep const* sep) {
        std::string folder;
        return GetJobFolder(job, &folder) ? RecordOf(records, folder + sep->FileName()) : -1;
    };
    auto recordOf = [&](CRIPJob const* job, CRIPSep const* sep) {
        SOperationDetails record;
        std::memset(&record, 0, sizeof record);
        int const i = indexOf(job, sep);
        if (i >= 0)
            record = records[i];
        return record;
    };
    COperationCommit commit(home);
    AddOperationSteps(records, &commit);
    {
        std::vector<COperationCommit::SStep> counts;
        for (int j = 0; j < GetJobCount(); ++j) {
            CRIPJob* job = GetJob(j);
            std::string folder;
            if (!job->Selected() || !GetJobFolder(job, &folder))
                continue;
            for (int p = 0; p < job->GetPageCount(); ++p) {
                CRIPPage* page = job->GetPage(p);
                std::vector<SOperationDetails> marked;
                for (int s = 0; s < page->GetSepCount(); ++s)
                    if (page->GetSep(s)->Marked())
                        marked.push_back(recordOf(job, page->GetSep(s)));
                if (!marked.empty())
                    AddCountSteps(page, folder, job->JobName(), marked, &counts);
            }
        }
        for (COperationCommit::SStep& step : counts)
            commit.Add(std::move(step));
    }
    unsigned const fullBefore = PlatformDiskFullCount();
    if (!commit.Begin()) {
        // Nothing made: the operator is told why the record was refused.
        std::string const why = transfer_records::RecordRefusal();
        if (!why.empty())
            Warn(TranslateMessage("Error in Creating Separation:"), why.c_str());
        else if (!toldDiskFull(fullBefore, home))
            Warn(TranslateMessage("Error in Creating Separation:"), nullptr);
        return abandon();
    }
    SCommitGuard ending{commit};
    SHeld sources;
    CSpares spares(at);
    // A run that stops before its commit leaves none of its spares.
    auto dropSpares = [&]() {
        spares.RemoveAll();
        return abandon();
    };
    std::vector<SOperationDetails> handed;
    for (int i = 0; i < records.GetCount(); ++i) {
        SOperationDetails record = records[i];
        std::string const text = std::string(op->GetErrorMessage()) + ":";
        std::string const own = i < int(ownNames.size()) ? ownNames[size_t(i)] : std::string();
        if (record.operationType != kOperationTypeMerge || record.sepOrdinal == 0) {
            std::string path;
            if (int const err = spares.Make(record.tempPath, &path)) {
                SFolderTrouble const trouble = TroubleOf(at, record.tempPath, err);
                if (trouble.second != nullptr)
                    ShowFolderError(op->GetErrorMessage(), trouble.second, trouble.folder.c_str(), nullptr, false);
                else
                    Warn(text.c_str(), own.c_str());
                return dropSpares();
            }
            // The writer writes the file made, by its descriptor.
            CopyStringField(record.tempPath, path.c_str(), kOperationPathSize);
        } else if (!handed.empty()) {
            CopyStringField(record.tempPath, handed.back().tempPath, kOperationPathSize);
        }
        // The operation reads the file the folder holds under the source's
        // name now, by its descriptor, wherever that name leads later.
        int const source = at.OpenRegular(record.sourcePath, false);
        if (source < 0) {
            SFolderTrouble const trouble = TroubleOf(at, record.sourcePath, errno);
            if (trouble.second != nullptr)
                ShowFolderError(op->GetErrorMessage(), trouble.second, trouble.folder.c_str(), nullptr, false);
            else
                Warn(text.c_str(), own.c_str());
            return dropSpares();
        }
        sources.fds.push_back(source);
        CopyStringField(record.sourcePath, CFolderLayer::DescriptorPath(source).c_str(), kOperationPathSize);
        handed.push_back(record);
    }
    for (size_t i = 0; i < handed.size(); ++i)
        if (!op->AddSeparation(NewPageBuffer(), handed[i])) {
            std::string const text = std::string(op->GetErrorMessage()) + ":";
            Warn(text.c_str(), i < ownNames.size() ? ownNames[i].c_str() : nullptr);
            return dropSpares();
        }
    if (!COKCancelDialog::DisplayOKCancel(op->GetFinalConfirmationMessage()))
        return dropSpares();
    if (helper != nullptr)
        helper->OperationGoesAhead();
    unsigned const full = PlatformDiskFullCount();
    if (!op->RunOperation(helper)) {
        // The results (and the spill beside them) are written in the first
        // separation's folder.
        if (!toldDiskFull(full, records.GetCount() > 0 ? at.FolderOf(records[0].tempPath) : home))
            Warn(op->GetErrorMessage(), nullptr);
        spares.RemoveAll();
        return false;
    }

    // A commit that fails stops the run; the results not yet in place go.
    auto dropResults = [&]() {
        spares.RemoveAll();
        return false;
    };
    // A new name taken meanwhile (another workstation, the RIP) fails the
    // run before anything is committed.
    if (char const* taken = NewNameTaken(at, records)) {
        Warn(TranslateMessage("Error in Creating Separation:"), taken);
        return dropResults();
    }
    if (!commit.Go()) {
        Warn(TranslateMessage("Error in Creating Separation:"), nullptr);
        return dropResults();
    }
    for (int j = 0; j < GetJobCount(); ++j) {
        CRIPJob* job = GetJob(j);
        if (!job->Selected())
            continue;
        for (int p = 0; p < job->GetPageCount(); ++p) {
            CRIPPage* page = job->GetPage(p);
            bool pageChanged = false;
            for (int s = 0; s < page->GetSepCount(); ++s) {
                CRIPSep* sep = page->GetSep(s);
                if (!sep->Marked())
                    continue;
                sep->SetMarked(false);
                // The operation's record as its run left it (a crop's
                // rectangle made whole), the result under its spare's name.
                int const index = indexOf(job, sep);
                SOperationDetails record;
                std::memset(&record, 0, sizeof record);
                if (index < 0 || !op->Details().Get(index, record) || record.operationType == 0)
                    return dropResults();
                CopyStringField(record.sourcePath, records[index].sourcePath, kOperationPathSize);
                CopyStringField(record.tempPath, records[index].tempPath, kOperationPathSize);
                bool const producing = record.operationType != kOperationTypeMerge || record.sepOrdinal == 0;
                // Another workstation changed the source meanwhile, or the
                // spare's name holds another file now: nothing is put over it.
                if (!stamps.Unchanged(record.sourcePath) || (producing && !spares.Holds(record.tempPath))) {
                    SFolderTrouble const trouble = TroubleOf(at, producing ? record.tempPath : record.sourcePath, 0);
                    if (trouble.second != nullptr)
                        ShowFolderError(TranslateMessage("Error in Creating Separation:"), trouble.second,
                                        trouble.folder.c_str(), nullptr, false);
                    else
                        Warn(TranslateMessage("Error in Creating Separation:"), sep->FileName());
                    return dropResults();
                }
                if (!CommitSepOperation(job, page, sep, &p, &s, record, helper, &pageChanged))
                    return dropResults();
                if (producing)
                    spares.Forget(record.tempPath);
                page = job->GetPage(p);
            }
            if (page->GetSepCount() == 0) {
                if (!job->RemovePage(p))
                    return dropResults();
                --p;
                op->SetOperatedPages(true);
            } else if (pageChanged) {
                UpdateSepnCountThrough(*this, at, job, page);
            }
        }
        if (job->GetPageCount() == 0) {
            locks.Forget(job);
            if (!DeleteJobNotes(job) || !RemoveJob(j))
                return dropResults();
            --j;
            op->SetOperatedJob(true);
        }
    }
    op->SetOperatedSeps(true);
    return SaveJobList();
}

bool CJobManager::ModifySeparations(bool* jobRenamed, bool* listChanged, CCoreHelper* helper)
{
    *jobRenamed = false;
    *listChanged = false;
    if (!COKCancelDialog::DisplayOKCancel(TranslateMessage("Are you sure you want to Modify these Separations?")))
        return false;
    SOperationDetails d;
    std::memset(&d, 0, sizeof d);
    d.operationType = kOperationTypeModify;
    d.replaceOriginal = true;
    d.jobNameEncoding = m_Connection != nullptr ? m_Connection->JobNameEncoding() : 0;
    COperationDetailsList records;

    CFolderLayer at(SharedFolders(m_Connection));
    SRunLayer running(at);
    SMarkGuard marks{*this};
    CRunLocks locks(*this);
    CSourceStamps stamps(at);
    for (int j = 0; j < GetJobCount(); ++j) {
        CRIPJob* job = GetJob(j);
        if (!job->Selected())
            continue;
        if (!locks.Take(job))
            return false;
        d.jobNameEditable = MarkSelectedSeps(job);
        d.sepOrdinal = 0;
        for (int p = 0; p < job->GetPageCount(); ++p) {
            CRIPPage* page = job->GetPage(p);
            for (int s = 0; s < page->GetSepCount(); ++s) {
                CRIPSep* sep = page->GetSep(s);
                if (!sep->Marked())
                    continue;
                if (!PrepareSepOperation(job, page, sep, &d, helper, &records))
                    return false;
                stamps.Note(d.sourcePath);
                ++d.sepOrdinal;
                if (records.Add(d) < 0)
                    return Warn(TranslateMessage("Error in Modifying Separation:"), sep->FileName()) && false;
            }
        }
    }
    if (!COKCancelDialog::DisplayOKCancel(TranslateMessage("Please Confirm that you want to Modify these Separations")))
        return false;
    if (char const* taken = NewNameTaken(at, records))
        return Warn(TranslateMessage("Error in Renaming Separation:"), taken) && false;

    // Every rename, copy and header rewrite is recorded before the first
    // (see OperateOnPages): a crash part-way is completed by the next scan.
    std::string home;
    std::vector<COperationCommit::SStep> steps, counts;
    // A copy is made under a spare beside its new name that the record
    // names, before the commit begins; the commit then gives it the name.
    struct SCopy {
        std::string source, destination, spare, name;
        bool taken = false;
    };
    std::vector<SCopy> copies;
    {
        int index = 0;
        for (int j = 0; j < GetJobCount(); ++j) {
            CRIPJob* job = GetJob(j);
            if (!job->Selected())
                continue;
            std::string folder;
            if (!GetJobFolder(job, &folder))
                folder.clear();
            if (home.empty())
                home = folder;
            for (int p = 0; p < job->GetPageCount(); ++p) {
                std::vector<SOperationDetails> marked;
                for (int s = 0; s < job->GetPage(p)->GetSepCount(); ++s) {
                    CRIPSep* sep = job->GetPage(p)->GetSep(s);
                    SOperationDetails record;
                    if (!sep->Marked() || !records.Get(index++, record))
                        continue;
                    marked.push_back(record);
                    COperationCommit::SStep step;
                    step.job = job->JobName();
                    step.source = record.sourcePath;
                    step.destination = record.destPath;
                    step.copy = !record.replaceOriginal && !record.deleteOriginal;
                    bool const renamed = std::strcmp(record.sepName, sep->FileName()) != 0;
                    bool const moves = step.copy || !record.replaceOriginal || renamed;
                    if (moves && step.destination == step.source)
                        continue; // refused by the commit before it touches anything
                    if (!moves)
                        step.destination = step.source;
                    step.rewrite = std::strcmp(record.colorName, sep->ColorName()) != 0 ||
                                   std::strcmp(record.jobName, job->JobName()) != 0;
                    step.jobName = record.jobName;
                    step.colorName = record.colorName;
                    if (step.copy) {
                        step.temporary = transfer_records::NameOfOurs(step.destination, false,
                                                                      transfer_records::kSpareMark);
                        copies.push_back({step.source, step.destination, step.temporary, sep->FileName()});
                    }
                    if (moves || step.rewrite)
                        steps.push_back(std::move(step));
                }
                if (!marked.empty() && !folder.empty())
                    AddCountSteps(job->GetPage(p), folder, job->JobName(), marked, &counts);
            }
        }
    }
    COperationCommit commit(home);
    for (COperationCommit::SStep& step : steps)
        commit.Add(std::move(step));
    for (COperationCommit::SStep& step : counts)
        commit.Add(std::move(step));
    if (commit.Count() > 0 && !commit.Begin()) {
        // Nothing moved: the operator is told why the record was refused.
        std::string const why = transfer_records::RecordRefusal();
        return Warn(TranslateMessage("Error in Modifying Separation:"), why.empty() ? nullptr : why.c_str()) && false;
    }
    SCommitGuard ending{commit};
    // A failed act names the folder when a link or a full disk stopped it.
    auto fails = [&](char const* first, std::string const& path, int err, char const* name) {
        SFolderTrouble const trouble = TroubleOf(at, path, err);
        if (trouble.second != nullptr)
            ShowFolderError(TranslateMessage(first), trouble.second, trouble.folder.c_str(), nullptr, false);
        else
            Warn(TranslateMessage(first), name);
        return false;
    };
    // The copies' spares that did not take their names go with the run.
    struct SCopiesLeft {
        CFolderLayer const& at;
        std::vector<SCopy>& copies;
        ~SCopiesLeft()
        {
            for (SCopy const& copy : copies)
                if (!copy.taken)
                    at.Remove(copy.spare);
        }
    } copiesLeft{at, copies};
    auto progress = [helper](long long done, long long size) {
        if (helper != nullptr && size > 0)
            helper->Progress(false, int(done * 1000 / size), 1000);
    };
    for (SCopy& copy : copies)
        if (int const err = at.Copy(copy.source, copy.spare, progress)) {
            copy.taken = true; // nothing of it stands
            return fails("Error in Copying Separation:", copy.spare, err, copy.name.c_str());
        }
    if (commit.Count() > 0 && !commit.Go())
        return Warn(TranslateMessage("Error in Modifying Separation:"), nullptr) && false;

    int next = 0;
    std::string notKept; // the files whose kind keeps no colour name of the operator's
    for (int j = 0; j < GetJobCount(); ++j) {
        CRIPJob* job = GetJob(j);
        if (!job->Selected())
            continue;
        std::string newJobName;
        for (int p = 0; p < job->GetPageCount(); ++p) {
            CRIPPage* page = job->GetPage(p);
            bool pageChanged = false;
            for (int s = 0; s < page->GetSepCount(); ++s) {
                CRIPSep* sep = page->GetSep(s);
                if (!sep->Marked())
                    continue;
                sep->SetMarked(false);
                SOperationDetails record;
                if (!records.Get(next++, record))
                    return false;
                if (!stamps.Unchanged(record.sourcePath))
                    return fails("Error in Renaming Separation:", record.sourcePath, 0, sep->FileName());
                bool const renamed = std::strcmp(record.sepName, sep->FileName()) != 0;
                // A copy (or move) onto its own file is no copy.
                if ((!record.replaceOriginal || renamed) && std::strcmp(record.sourcePath, record.destPath) == 0)
                    return Warn(TranslateMessage("Error in Copying Separation:"), sep->FileName()) && false;
                // A copy or a rename never replaces a file that took the new name meanwhile.
                if (!record.replaceOriginal && !record.deleteOriginal) {
                    // The copy made takes the new name only while it is free.
                    auto copy = std::find_if(copies.begin(), copies.end(), [&](SCopy const& c) {
                        return c.destination == record.destPath && !c.taken;
                    });
                    if (copy == copies.end())
                        return Warn(TranslateMessage("Error in Copying Separation:"), sep->FileName()) && false;
                    if (int const err = at.Rename(copy->spare, record.destPath, true))
                        return fails("Error in Copying Separation:", record.destPath, err, sep->FileName());
                    copy->taken = true;
                } else if (!record.replaceOriginal || renamed) {
                    // A new name in place is a rename too.
                    if (int const err = at.Rename(record.sourcePath, record.destPath, true))
                        return fails("Error in Renaming Separation:", record.destPath, err, sep->FileName());
                }
                bool const jobRenamedHere = std::strcmp(record.jobName, job->JobName()) != 0;
                if (jobRenamedHere) {
                    *jobRenamed = true;
                    newJobName = record.jobName;
                }
                bool const colorChanged = std::strcmp(record.colorName, sep->ColorName()) != 0;
                int const channel = sep->Channel();
                if (colorChanged || jobRenamedHere) {
                    // The header of the file the folder holds under the name,
                    // handed to the kind by its descriptor.
                    int const fd = at.OpenRegular(record.destPath, true);
                    bool const edited =
                        fd >= 0 && ChangeJobColorName(m_Connection, CFolderLayer::DescriptorPath(fd).c_str(),
                                                      record.jobName, record.colorName);
                    if (fd >= 0)
                        close(fd);
                    if (!edited)
                        return fd < 0 && fails("Error in Modifying Separation:", record.destPath, errno,
                                               sep->FileName());
                }
                if (!CommitSepOperation(job, page, sep, &p, &s, record, helper, &pageChanged))
                    return false;
                if (colorChanged)
                    KeepColorNameOfFile(*this, job->GetPage(p), record, channel, &notKept);
            }
            if (pageChanged)
                UpdateSepnCountThrough(*this, at, job, page);
        }
        if (!newJobName.empty())
            job->SetJobName(newJobName.c_str());
    }
    *listChanged = true;
    bool const saved = SaveJobList();
    if (!notKept.empty()) {
        std::string text = TranslateMessage("The new Color Name could not be stored in these files; "
                                            "they keep the Color Name they carry:");
        Warn(text.c_str(), notKept.c_str());
    }
    return saved;
}

