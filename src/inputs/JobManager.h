// The jobs of one input: the job list (jobs, pages, separations), the
// selection in it, its order, its copy in the input's job cache, the refresh
// that rebuilds it from the input's folders, and the job notes. Every input
// kind has its own subclass (made by the connection's NewJobManager), which
// says which folders the kind scans and makes the kind's page buffers and
// scan managers.
//
// Job cache. The list is kept in the settings store as the input's job cache
// (kind name from ConnectionName, the input's ID): a PGID record, then the
// jobs, pages and separations numbered from 1 in list order (pages and
// separations on running counters across the whole list). The list works
// without it: a save the store refuses (the format holds about 2,700 records,
// three or more a job) or that fails removes the old cache, so no out-of-date
// list is ever loaded, and keeps the list in memory as it is; a load that
// fails removes the unusable cache. A list too long for the cache is no
// failure (SaveJobList answers true and says so on standard error once per
// save): the input is scanned again when it is next chosen.
//
// Refresh. A refresh fills a new, empty job manager of the input from its
// folders on the background thread while the current one stays in use:
//
//     CJobManager* scanning = input->NewJobManager(diskCache);
//     scanning->SetContext(db, input, colors, filters, access, sortKey);
//     CQVThread thread([&] { scanning->Refresh(current, hideOutput, hideBackup); });
//     thread.Start();
//     ... main thread: polls ScanState(), ScanProgress(), ScanTotal() ...
//
// The state word goes 1 (walking the folders), 2 (reading headers: progress
// of total), 3 (grouping), 4 (saving), 5 (done) or 6 (failed, from any step).
// State, progress, total and the new-jobs flag are atomics the main thread
// may read at any time; everything else of the scanning manager is the
// refresh thread's until the state reads 5 or 6. The previous manager is
// only read, to carry the user's marks (selection, expansion, view settings,
// cache identifiers, colours) into the new scan.
//
// Job notes. A job in the input, hold, approved or rejected folder may have a
// notes file beside its files: "<job number as 8 hex digits>.txt", or, for a
// job without a number, its name with the first colon made "_" (a second
// colon still makes a sub-folder, as other workstations compute the same
// path). The notes file is also the lock of the job between workstations
// sharing the folder: OpenJobNotes opens it read-write and takes an
// open-file-description write lock on it, which the kernel drops when the
// file is closed or its holder dies; while another holds it, OpenJobNotes
// retries and asks the operator every ten seconds whether to go on waiting.
#pragma once

#include "inputs/RIPJob.h"
#include "inputs/RIPPGB.h"
#include "inputs/ScanPaths.h"
#include "inputs/jobs/JobListNames.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CAccessManager;
class CColorManager;
class COperationBase;
class COperationDetailsList;
class CCoreHelper;
class CCropSourceBase;
struct SOperationDetails;
class CConnection;
class CCoreHelperBase;
class CDataBaseBase;
class CDiskGarbageCollectorBase;
class CDownSampleManager;
class CFileIO;
class CFilterManager;
class CHeldAccessBase;
class CJobTransfer;
class CPageBuffer;
class CRIPPGB;
class CScanManager;
namespace transfer_records {
class CFolderLayer;
}

// The scan state word of a job manager.
enum ScanState_Type {
    kScanIdle = 0,     // no scan yet
    kScanFolders = 1,  // walking the folders, or a file was added to the pending single-file scan
    kScanReading = 2,  // reading page-buffer headers: progress of total
    kScanGrouping = 3, // sorting and grouping into jobs
    kScanSaving = 4,   // saving the job list
    kScanDone = 5,
    kScanFailed = 6
};

// Sort keys of the job list.
enum JobSort_Type { kSortByJobNumber = 1, kSortByJobName = 2, kSortByLocation = 3 };

// The commands GetSelectionOperations decides on, one flag each.
enum SelectionOperation_Type {
    kOperationView = 0,
    kOperationDelete = 1,
    kOperationMerge = 2,
    kOperationModify = 3,
    kOperationClean = 4,
    kOperationRotate = 5,
    kOperationKnockout = 6,
    kOperationCrop = 7,
    kSelectionOperationCount = 8
};

// How many ticks (1/60 s) OpenJobNotes waits for a held notes file before it
// asks the operator.
constexpr unsigned kJobNotesRetryTicks = 600;

class CJobManager : public CScanPaths {
public:
    explicit CJobManager(CDiskGarbageCollectorBase* diskCache);
    virtual ~CJobManager();
    CJobManager(CJobManager const&) = delete;
    CJobManager& operator=(CJobManager const&) = delete;

    // ---- What each kind decides ------------------------------------------------------
    // Delete the selected jobs whole, or the selected pages and separations
    // (DeleteSelected); kinds whose files are deleted by others replace them.
    virtual bool DeleteJob(bool* jobsDeleted);
    virtual bool DeleteSelection(bool* jobsDeleted, bool* pagesDeleted, bool* listChanged);
    // Outputs the selected jobs (mode and folder as the output menu gives
    // them); *changed when the list changed.
    virtual bool OutputJob(int mode, char const* folderName, bool* changed, CCoreHelperBase* progress) = 0;
    // Kinds whose files record their separation count, page number or job and
    // colour names rewrite them in the file open as fd: a regular file the
    // folder layer opened for reading and writing in the connection's
    // folders, never a name the kind looks up (a library that wants a path
    // gets the descriptor's own, EditedFilePath); true here.
    virtual bool ChangeSepnCount(CConnection* connection, int fd, int count);
    virtual bool ChangePageNumber(CConnection* connection, int fd, int pageNumber);
    virtual bool ChangeJobColorName(CConnection* connection, int fd, char const* jobName, char const* colorName);
    // True for kinds whose file extension tells the separations of a page
    // apart (the keep flag of every ".tmp" name); false here.
    virtual bool ExtensionMakesUnique() const;
    // A new, unopened page buffer of the kind; null when memory runs out.
    virtual CPageBuffer* NewPageBuffer() = 0;
    // A new down-sample manager of the kind on this manager's disk cache.
    virtual CDownSampleManager* NewDownSampleManager() = 0;
    // How many folders a refresh scans, and the location of each.
    virtual int ScanPathCount(bool hideOutput) const = 0;
    virtual int ScanPathTypeOfIndex(int index) const = 0;
    // The location of jobs a single-file scan finds.
    virtual int GetJobManagerScanPathType() const = 0;
    // The scanned-folder index that holds a location, -1 for none.
    virtual int ScanPathIndexOfType(int location) const = 0;
    // The kind's name: the job cache's and the disk cache's folder.
    virtual char const* ConnectionName() const = 0;
    // count new scan managers of the kind; fewer (none) when memory runs out.
    virtual std::vector<std::unique_ptr<CScanManager>> NewScanManagers(int count) = 0;

    // ---- Context ---------------------------------------------------------------------
    // None owned; db null: the list is never stored. heldOrAccess is handed
    // to the scan managers (as their access list when it is one).
    void SetContext(CDataBaseBase* db, CConnection* connection, CColorManager* colors, CFilterManager* filters,
                    CHeldAccessBase* heldOrAccess, int sortKey);
    CConnection* Connection() const { return m_Connection; }
    CDataBaseBase* DataBase() const { return m_DataBase; }
    CDiskGarbageCollectorBase* DiskCache() const { return m_DiskCache; }
    CColorManager* ColorManager() const { return m_Colors; }
    CFilterManager* FilterManager() const { return m_Filters; }
    CHeldAccessBase* HeldOrAccess() const { return m_HeldAccess; }
    int SortKey() const { return m_SortKey; }
    int HighestPageCacheID() const { return m_HighestPageCacheID; }
    void SetHighestPageCacheID(int id) { m_HighestPageCacheID = id; }

    // ---- The list --------------------------------------------------------------------
    int GetJobCount() const { return m_Jobs.Count(); }
    // The job, or the template job (location 4, job number -1) outside the list.
    CRIPJob* GetJob(int index);
    CRIPJob const* GetJob(int index) const;
    // The input's folder; "" without an input.
    char const* GetImagePath() const;
    // The folder a job's files lie in (the output folder for location 5);
    // false for a job without a place.
    bool GetJobFolder(CRIPJob const* job, std::string* folder) const;
    // A deep copy at 0..count; false for another index or when memory runs
    // out (after the memory warning).
    bool InsertJob(int index, CRIPJob const& job);
    bool RemoveJob(int index);
    // Writes and reads the job cache (see the header comment). LoadJobList
    // appends to the list (called on an empty one).
    bool SaveJobList();
    bool LoadJobList();

    // ---- Selection and queries -------------------------------------------------------
    // In every selected job, deselects every page and separation (and
    // collapses every page when asked).
    void DeselectPagesAndSeps(bool collapse);
    // Which of the eight commands (SelectionOperation_Type) the selection allows.
    void GetSelectionOperations(bool (&flags)[kSelectionOperationCount]) const;
    // False when a selected job has job number 0.
    bool SelectedJobsNumbered() const;
    // True when the first pages of jobs a and b agree in resolutions, width,
    // height, band height, raster depth, interleaving and channels per file.
    bool SamePageGeometry(int a, int b) const;
    // Sorts by a JobSort_Type key (a stable sort; another key changes nothing).
    void SortJobs(int key);
    // The job's place in location order; -1 for a location without one.
    static int LocationRank(CRIPJob const* job);
    // "Page 3 (90˚M), [Back]"; the input's back-side name stands in for an
    // empty side of a back page.
    void GetPageDisplayName(std::string* text, CRIPJob const* job, CRIPPage const* page) const;
    // "Cyan", or with coverage "Cyan - 45%", "Yellow - >0%", "Black - <100%".
    void GetSepDisplayName(std::string* text, CRIPJob const* job, CRIPPage const* page, CRIPSep const* sep,
                           bool withCoverage) const;
    // The input's folder, output folder and backup folder ("" for none): the
    // folders only the folder layer acts in.
    std::vector<std::string> SharedFolderPaths() const;
    // The separation count a page's files are to carry, and those files
    // (the job's folder and each separation's file name, last first); false
    // when the page's count is not set or is not its number of separations.
    struct SSepnCount {
        std::vector<std::string> files;
        int count = 0;
    };
    bool SepnCountOf(CRIPJob const* job, CRIPPage const* page, SSepnCount* counts) const;
    // ChangeSepnCount on each of the files, opened through the layer (a
    // plain file only, no link followed; a name where nothing stands is
    // passed over). The first file that was not written because something
    // other than a plain file stands at its name, or a folder on its way is a
    // link, goes to *refused (may be null); the others are still written.
    // No record redoes the rewrite: the folder of the first file whose new
    // count may not be on disk (the kind could not rewrite it, or its sync
    // failed) goes to *unsynced (NoteUnsynced), for the act to say once.
    void WriteSepnCount(transfer_records::CFolderLayer const& at, SSepnCount const& counts,
                        std::string* refused = nullptr, std::string* unsynced = nullptr);
    // Both, for a page whose separations changed.
    void UpdateSepnCount(transfer_records::CFolderLayer const& at, CRIPJob* job, CRIPPage* page,
                         std::string* refused = nullptr, std::string* unsynced = nullptr);
    // An edit without a record (a header rewritten, a file or folder
    // removed) is on disk only once synced. The folder (HFS) whose sync
    // failed goes to *unsynced unless it holds one already (or is null):
    // the act tells the first, once, with ShowUnsynced, which says under
    // first that the change may not be on the disk and names the folder as
    // the operator gives it. True when it told (the act is then not done).
    static void NoteUnsynced(std::string* unsynced, std::string const& folder);
    bool ShowUnsynced(char const* first, std::string const& unsynced) const;
    // When a folder on the way to the file at hfs is a link, or something
    // other than a plain file stands at its name, the operator is told which
    // (under first, when given) and the answer is true: an act that would write the file
    // refuses it. False, with nothing said, for a plain file or none at all.
    bool RefuseNotPlainFile(transfer_records::CFolderLayer const& at, std::string const& hfs, char const* first) const;

    // ---- Refresh -----------------------------------------------------------------------
    ScanState_Type ScanState() const { return static_cast<ScanState_Type>(m_ScanState.load()); }
    int ScanProgress() const { return m_ScanProgress.load(); }
    int ScanTotal() const { return m_ScanTotal.load(); }
    bool NewJobsFound() const { return m_NewJobs.load(); }
    // Rebuilds this (empty) manager's list from the input's folders, carrying
    // the marks of previous (null on an input's first scan). The backup
    // folder is scanned too unless hideBackup, when the input backs up into
    // its "BKWBackup:" sub-folder (a backup folder elsewhere is never listed).
    // Finishes or undoes the job transfers and page files that a process
    // which died left half-way in the input, output and backup folders
    // (JobTransfer.h); each thing done goes to the event log and, when
    // given, to *done. Every scan and decision does this first.
    void RecoverCutShortTransfers(std::vector<std::string>* done = nullptr);
    // The words of a record of a job cut short that the recovery left
    // standing (it waits for a folder, or a file of it stays) and that names
    // one of the job's files or its notes; "" when none does. Such a job is
    // held: the list shows it waiting and every act on it is refused with
    // these words until the record is settled.
    std::string JobWaits(CRIPJob const* job) const;
    bool JobWaits(int j) const { return !JobWaits(GetJob(j)).empty(); }
    // Marks every job of the list waiting or not (CRIPJob::Waiting), as the
    // records stand now.
    void MarkWaitingJobs();
    // Refuses (true, having told the operator under first, with the record's
    // own words) an act on a selected job that is held, or on job when one
    // is given; nothing is done then.
    bool RefuseHeldJobs(char const* first, CRIPJob const* job = nullptr) const;
    bool Refresh(CJobManager* previous, bool hideOutput, bool hideBackup);
    // Adds a file (relative to the input folder) to the pending single-file
    // scan; with select its job, page and separations come out selected.
    // The first file of a scan first recovers transfers a crash cut short,
    // as Refresh does.
    bool BeginScan(char const* fileName, bool select);
    // Reads, groups, adds, sorts and saves the pending single-file scan;
    // false (state unchanged) when there is none.
    bool CompleteScan();
    // On the previous manager: gives scans[0..folders-1] (and scans[folders]
    // for the backup folder when backup) one record per file of its list,
    // read and marked as the list has it.
    bool CarryOverJobs(std::vector<std::unique_ptr<CScanManager>>& scans, int folders, bool backup) const;
    // Appends the scan's sorted records to the list as jobs of a location.
    bool BuildJobsFromScan(CScanManager* scan, int location, bool autoSelect);

    // ---- Job notes ---------------------------------------------------------------------
    bool HasJobNotes(CRIPJob const* job) const;
    // The notes file's path; false for a job without notes.
    bool GetJobNotesPath(CRIPJob const* job, std::string* path) const;
    // Locks the job: opens its notes file read-write (creating it when
    // missing) into file and holds the lock while file stays open. True at
    // once for a job without notes; false when the operator gives up.
    bool OpenJobNotes(CRIPJob const* job, CFileIO* file) const;
    void CloseJobNotes(CFileIO* file) const;
    // Appends text and a carriage return to the notes file, through file
    // (the lock) when given, else through an open of its own that takes the
    // lock without waiting; false on any failure.
    bool AppendJobNotes(CRIPJob const* job, char const* text, CFileIO* file) const;
    // Replaces the notes with text (length bytes) while file holds their
    // lock; on success both the old and the new file are closed (the lock
    // passes to whoever waits). On failure the notes are as they were and
    // file keeps them open and locked.
    bool SaveJobNotes(CRIPJob const* job, char const* text, size_t length, CFileIO* file) const;
    // True for a job without notes; else whether the notes file was deleted.
    bool DeleteJobNotes(CRIPJob const* job) const;
    // OpenJobNotes telling whether the file now held is one this call made
    // (the job had no notes): it goes again with DropJobNotes. act: the
    // first line of the act that locks the job ("Error in Approving
    // Page/Separation."), heading what is said when the record of a notes
    // file made only to lock the job cannot be written (the cause follows
    // it); null: the notes' own ("Could not Create the Job Notes.").
    // *waited (when given) is set once the lock was found held by another
    // and waited for.
    bool OpenJobNotes(CRIPJob const* job, CFileIO* file, bool* created, char const* act = nullptr,
                      bool* waited = nullptr) const;
    // Removes the notes file that file holds, while it still holds it (so
    // nobody waiting takes a file on its way out), and closes it. True when
    // nothing of it is left at the path (also for a job without notes).
    bool DropJobNotes(CRIPJob const* job, CFileIO* file) const;
    // The same for the notes file at path (HFS) the caller took its lock
    // on: a run's lock outlives its job's place in the list.
    bool DropJobNotesAt(std::string const& path, CFileIO* file) const;

    // Whether a file of the job's list is no longer in the job's folder:
    // another workstation decided on the job, moved or deleted it, since
    // the list was read.
    bool JobGoneFromFolder(CRIPJob const* job) const;
    // Tells the operator so, naming the job; false (the warning's result).
    bool ShowJobGoneElsewhere(CRIPJob const* job, char const* first) const;
    // The words of that warning, under first.
    std::string JobGoneElsewhereText(CRIPJob const* job, char const* first) const;
    // Asked of a job as soon as its lock is taken (OpenJobNotes), before
    // anything of it moves, by every act on it: the list says which job the
    // operator meant, what stands in its folder under the lock is what is
    // decided. A workstation that held the lock and was cut short in the job
    // let go of its record with the lock, and that record is put right now
    // (its words go where every recovery's go), so that no later recovery
    // undoes a part of what this act does. Then the job is read again from
    // its folder (ReadJobAgain), whether this workstation waited (waited)
    // or found the lock free: the list may have been made while another
    // held the job with part of it moved, and that one may since have put
    // it back itself, or been cut short and put back by its own restart.
    // True with the job as it now stands; false with the words to show
    // under first (once the lock is let go) when a record still holds the
    // job, a file of the list has left its folder, or the job cannot be read
    // again as one job (the words then tell the operator to refresh).
    bool JobStandsUnderLock(CRIPJob* job, bool waited, char const* first, std::string* refusal);
    // Reads the job's files again from its folder, as a refresh would list
    // them, and gives the job the pages found there: the user's marks stay
    // on the files the list held, files it did not hold come unmarked. The
    // cost follows the job, never the input: the files the list holds of it
    // are looked at, and the names of its own folders (the job's folder and
    // the page-setup folders its files lie in, here or where the list holds
    // the same job elsewhere) that no other job of the list holds, that the
    // kind takes and that the input's job-name filter does not give to
    // another job; a header is read only of such a name or of a file that
    // changed since it was read (a file read once keeps its record until it
    // changes). Nothing is read through a link or from anything but a plain
    // file: what stands there keeps the list's record, for the act to name.
    // A job the list holds in part (a name too long for the list) is left as
    // the list has it, for the act to refuse in its own words. False (the job
    // as it was) when the folder cannot be read or the files the list held
    // are no longer one job of it.
    bool ReadJobAgain(CRIPJob* job);
    // What the last ReadJobAgain looked at (names listed and considered,
    // records compared, files asked): the names other jobs hold are asked of
    // an index kept with the list, and a folder is listed again only when
    // it changed since it was listed (jobs/JobListNames.h).
    SReadAgainWork const& ReadAgainWork() const { return m_ReadAgainWork; }
    // The words of a decision refused because the job changed while it
    // waited for it and could not be read again, under first.
    std::string JobChangedText(CRIPJob const* job, char const* first) const;
    // The bytes free for new files in the folder (its volume's); the space
    // checks of backup and output ask it.
    virtual long long FolderFreeSpace(std::string const& folder) const;

    // ---- Decisions (jobs/JobDecisions.cpp) ----------------------------------------------
    // Each asks first and works on the selected jobs; Cancel changes nothing.
    // A decision that stops (a refused question, a failed file) leaves every
    // job whole in one folder: the files of the job being handled are put
    // back, jobs handled before it keep their new place. The list then
    // describes the folders and is saved, unless a file could not be put back
    // (that is shown by name and the list is left for the next refresh).
    //
    // Deletes every separation of the selected jobs (wholeJobs), or the
    // selected pages and the selected separations of one-channel files; a
    // selected separation of a composite file refuses the whole deletion
    // before anything is deleted. *jobsDeleted: a job left the list;
    // *pagesDeleted: a page did; *listChanged: the deletion ran to its end.
    bool DeleteSelected(bool* jobsDeleted, bool* pagesDeleted, bool* listChanged, bool wholeJobs);
    // Move the selected jobs of the input, hold and rejected folders (approve)
    // or of the input, hold and approved folders (reject) into "BKWApproved:"
    // or "BKWRejected:", with their notes; *changed when every job moved.
    bool ApproveJob(bool* changed);
    bool RejectJob(bool* changed);
    // Copies the selected jobs of the hold, input and approved folders into
    // the input's backup folder, each under its lock as it then stands
    // (JobStandsUnderLock); sources and notes stay as they are. The outputs
    // back each job up under the output's own lock instead (BackupJobFiles).
    bool BackupJob(CCoreHelperBase* progress);
    // Bytes the job's files take (the larger of logical and allocated size).
    long long JobSize(CRIPJob const* job) const;
    // "292Kb required, 4.77Mb available".
    static void FormatDiskSpace(std::string* text, long long required, long long available);
    // The questions and warnings of the decisions, in their layouts; each
    // returns the dialog's answer.
    bool AskContinue(char const* first, char const* second, char const* name) const;
    bool ShowSeparationError(CRIPJob const* job, CRIPPage const* page, CRIPSep const* sep, char const* first,
                             char const* second) const;
    bool ShowFolderError(char const* first, char const* second, char const* path, char const* third,
                         bool ask) const;
    bool AskSeparationTooLarge(CRIPJob const* job, CRIPPage const* page, CRIPSep const* sep, long long required,
                               long long available, char const* first, char const* second) const;
    // Deletes the job's copies in the backup folder of the file-owning
    // separations before (pageIndex, sepIndex); results are ignored.
    void RemoveBackupFiles(char const* backupFolder, CRIPJob const* job, int pageIndex, int sepIndex) const;

    // ---- Page and separation edits (jobs/JobEdits.cpp) ----------------------------------
    // Indexes are list positions; pages and separations out of range are the
    // templates. The colour and back-side edits go straight into the job
    // cache; the others change the list, which the caller saves.
    bool SetColorantMissing(int job, int page, int sep);
    bool MarkSelectedColorantsMissing();
    bool ToggleOpaqueInk(int job, int page, int sep);
    // The library colour colorIndex (the custom colour at NumberColors()).
    bool SetSepColor(int job, int page, int sep, CColorManager* colors, int colorIndex);
    // The same for every separation of the selected jobs of that colour name.
    bool SetColorForAllSeps(int job, int page, int sep, CColorManager* colors, int colorIndex);
    bool ToggleBackSide(int job, int page);
    // Pages of the selected jobs with an odd (or even) page number.
    bool ToggleBackSides(bool odd);
    // Separation c of page b of job a to position f of page e of job d.
    bool MoveSep(int a, int b, int c, int d, int e, int f);
    // Whether RemapPages applies to the input's current job.
    bool CanRemapPages() const;
    // Renumbers the current job's pages by its colour pattern and merges the
    // pages that then share a number.
    bool RemapPages(bool* changed);
    // Whether one of the first count names equals name exactly.
    static bool FindName(char const* name, std::vector<std::string> const& names, int count);
    // ---- Page operations and Modify (jobs/OperationRunner.cpp) ----------------------------
    // Runs a page operation on the selected separations: both confirmations,
    // the operate dialog per separation (through helper), the operation,
    // then every result put in place and the records updated. Every
    // selected job's notes lock is held, in list order, from the first
    // dialog to the last commit, and a source that changed on disk after it
    // was prepared is not replaced. False after its message when anything
    // fails or is cancelled; nothing on disk changes before the run.
    bool OperateOnPages(COperationBase* op, CCoreHelper* helper);
    // The Modify command: new colour, file or job names, as a copy, a
    // rename or in place.
    bool ModifySeparations(bool* jobRenamed, bool* listChanged, CCoreHelper* helper);
    // Every separation's mark becomes its selection; true when all are selected.
    bool MarkSelectedSeps(CRIPJob* job);
    // Fills one record (names and paths) and asks the operator through the
    // operate dialog unless an earlier one applies to all; prepared: the
    // records of the run so far (their destinations are taken). False:
    // cancelled.
    bool PrepareSepOperation(CRIPJob* job, CRIPPage* page, CRIPSep* sep, SOperationDetails* details,
                             CCoreHelper* helper, COperationDetailsList const* prepared);
    // Puts one separation's result in place and updates the records;
    // pageIndex and sepIndex follow the pages and separations inserted and
    // removed.
    bool CommitSepOperation(CRIPJob* job, CRIPPage* page, CRIPSep* sep, int* pageIndex, int* sepIndex,
                            SOperationDetails const& details, CCoreHelper* helper, bool* pageChanged);
    // Where the rotated result of a page goes: false with the index of the
    // page of that orientation when there is one, else true with the
    // position of a new page; the result's angle and mirror.
    bool FindRotatedPageSlot(CRIPJob* job, CRIPPage* page, int pageIndex, int* position,
                             SOperationDetails const& details, int* angle, bool* mirror);
    // The same for a cropped result of the given size.
    bool FindCroppedPageSlot(CRIPJob* job, CRIPPage* page, int pageIndex, int* position, int width, int height);
    // Gives the crop the first selected separation's page size (turned for
    // pages turned by 90 or 270 degrees), resolutions and the input's units.
    void SetCropSourceFromSelection(CCropSourceBase* crop);

protected:
    // Whether a page operation's result open as fd is whole: the kind reads
    // its header and the last band the header gives.
    bool WholeResult(CConnection* connection, int fd);
    CAccessManager* ScanAccess() const;

    // ---- What the decisions share with the kinds' output ---------------------------------
    // The texts of one decision's questions and warnings (untranslated).
    struct SDecisionTexts {
        char const* first = nullptr;       // "Error in Approving Page/Separation."
        char const* exists = nullptr;      // "File already exists:"
        char const* tooLarge = nullptr;    // "The Page/Separation is too large to Backup:"; null: no such question
        char const* folderError = nullptr; // "Could not Create Approved Folder:"; null: "Could not Move File:"
        char const* notesError = nullptr;  // the job's notes: null "Could not Move File:"
    };
    enum TransferResult_Type {
        kTransferDone,     // every file is at its destination
        kTransferDeclined, // the operator answered No: nothing changed
        kTransferStopped,  // warned; the job is back where it was
        kTransferStranded  // warned; a file could not be put back
    };
    // Runs a planned transfer of one job's files (JobTransfer.h): refuses two
    // files bound for one name or for a name this decision already wrote
    // (written: the destinations of the jobs done before, to which this
    // job's are added), asks the too-large question of every file that does
    // not fit freeSpace (-1: no such question) and the exists question of
    // every file that would replace one, all before anything moves; then
    // writes the record, makes the folders and moves the files and the
    // job's notes (the plan's AddNotes), and on a failure warns and puts the
    // job back. A job whose page lists no file is refused before anything.
    TransferResult_Type RunJobTransfer(CRIPJob const* job, CJobTransfer* plan, SDecisionTexts const& texts,
                                       long long freeSpace, std::vector<std::string>* written,
                                       CCoreHelperBase* progress);
    // Refuses (true, having told the operator under first, and that nothing
    // of the job went) a job the list holds a page of only in part: without
    // any file, with fewer files than the page's separations, or the page a
    // refresh stopped at. Acting on it would split the page between folders.
    // With selection, only the pages a deletion of the selection touches or
    // drops from the list count (a page without any file always does);
    // nothing names the last line ("Nothing of the Job was moved.").
    bool RefuseJobWithoutFiles(CRIPJob const* job, char const* first, bool selection = false,
                               char const* nothing = nullptr) const;
    // The job as a record of its transfer names it: its name, else its number.
    static std::string JobShown(CRIPJob const* job);
    // The scan's test of a file still being written (the kind's stable
    // time, another's write lock), for a file about to be moved.
    std::function<bool(std::string const&)> StableTest();
    // Approve and reject: the question, the locations taken, the target and
    // the texts of the errors.
    struct SMoveDecision {
        char const* question;
        int taken[3];
        int target;
        char const* first;
        char const* folderError;
    };
    bool MoveSelectedJobs(SMoveDecision const& decision, bool* changed);
    // The input's backup folder, when it is one (*folder); else the operator
    // is told ("Backup Folder does not exist:") and the answer is false.
    bool BackupFolderReady(std::string* folder) const;
    // Copies the job, as the caller holds it under its lock and read it
    // (JobStandsUnderLock), into the input's backup folder: the whole-job
    // question, then RunJobTransfer (written as there). A job whose files
    // lie nowhere is done at once.
    TransferResult_Type BackupJobFiles(CRIPJob const* job, CCoreHelperBase* progress,
                                       std::vector<std::string>* written);
    // Whether a selected separation of a composite file is chosen for
    // deletion, among the selected jobs of the page-buffer folder (or of the
    // other folders); such a deletion is refused before anything goes.
    bool SelectionSplitsCompositeFile(bool pageBufferFolder) const;
    // RefuseJobWithoutFiles for every selected job of the page-buffer folder
    // (or of the other folders) a deletion takes; true once one is refused.
    bool RefusePartialPages(bool wholeJobs, bool pageBufferFolder, char const* first) const;
    // Deletes the chosen separations of job j (every one with wholeJobs,
    // else those of selected pages and the selected separations of
    // one-channel files), last first, holding the job's notes meanwhile and
    // after deleting its disk cache folder: dispose gets rid of each file
    // (its channel 0 separation) and returns false to stop, having warned.
    // Pages selected or left empty go, and an emptied job leaves the list
    // with its notes. A page that keeps separations gets its new separation
    // count: without deferred, written at once into its remaining files (its
    // deleted ones went first) through the folder layer, the operator told of
    // a name that held anything but a plain file; with deferred, the counts
    // are added there for the caller to write once the files are gone (the
    // RIP deletes its own). A count that may not be on disk notes its
    // folder in *unsynced (WriteSepnCount). False when it stopped; the list
    // keeps what was done and is not saved.
    using FileDisposal = std::function<bool(CRIPJob const* job, CRIPPage const* page, CRIPSep const* sep)>;
    bool DeleteJobSeparations(int j, bool wholeJobs, FileDisposal const& dispose, bool* jobsDeleted,
                              bool* pagesDeleted, std::vector<SSepnCount>* deferred = nullptr,
                              std::string* unsynced = nullptr);
    // Before anything of the selected jobs of the page-buffer folder (or of
    // the other folders) is deleted: a file left on a page that loses
    // separations, whose count the delete rewrites, at whose name something
    // other than a plain file stands (a link, a FIFO, a folder) or whose
    // folder on the way is a link refuses the whole delete; the operator is
    // told which under first. True when it is refused.
    bool DeleteWouldWriteNotPlainFile(transfer_records::CFolderLayer const& at, bool wholeJobs,
                                      bool pageBufferFolder, char const* first) const;
    // Removes the page-setup sub-folder (a file name's "Setup:") from the
    // approved, rejected and input folders where it is left empty; a parent
    // whose sync fails after it goes to *unsynced (NoteUnsynced).
    void RemoveSetupFolder(std::string const& subFolder, std::string* unsynced = nullptr) const;

private:
    // Fails a refresh or single-file scan step.
    bool ScanFailed();
    bool MakeScanManagers(int count, std::vector<std::unique_ptr<CScanManager>>* scans);
    bool AppendJobFromRecord(CRIPPGB const& entry, int location, CRIPRecordList<CRIPJob>* jobs);
    // BuildJobsFromScan into the given list.
    bool GroupRecords(CScanManager* scan, int location, bool autoSelect, CRIPRecordList<CRIPJob>* jobs);
    // One record per file of the job's list into scan, read and marked as
    // the list has it (CarryOverJobs for one job).
    bool CarryOverJob(CRIPJob const* job, CScanManager* scan) const;

    CConnection* m_Connection = nullptr;
    CDiskGarbageCollectorBase* m_DiskCache;
    std::atomic<int> m_ScanState{kScanIdle};
    std::atomic<int> m_ScanProgress{0};
    std::atomic<int> m_ScanTotal{0};
    std::atomic<bool> m_NewJobs{false};
    int m_HighestPageCacheID = 0;
    // The records of files a reading of a job found in its folders that the
    // list did not hold (by HFS path), kept while the file stays as it was
    // read: the next decision does not read their headers again.
    std::map<std::string, CRIPPGB> m_ReadSinceListed;
    // The list's names and the folders' listings for ReadJobAgain: made
    // with the list (a refresh, a load, a single-file scan), kept up by
    // InsertJob, RemoveJob and ReadJobAgain; made from the list when asked
    // without.
    std::unique_ptr<CJobListNames> m_ListNames;
    SReadAgainWork m_ReadAgainWork;
    CJobListNames& ListNames();
    // The names of the list again; the listings stay (a folder that changed
    // is listed again when asked).
    void IndexListNames();
    CRIPRecordList<CRIPJob> m_Jobs;
    CRIPJob m_TemplateJob;
    CDataBaseBase* m_DataBase = nullptr;
    std::unique_ptr<CScanManager> m_FileScan;
    std::vector<std::unique_ptr<CScanManager>> m_FolderScans;
    CFilterManager* m_Filters = nullptr;
    CHeldAccessBase* m_HeldAccess = nullptr;
    CColorManager* m_Colors = nullptr;
    int m_SortKey = 0;
};
