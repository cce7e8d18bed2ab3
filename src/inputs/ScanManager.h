// Scan managers: one folder of an input turned into page information records
// (CRIPPGB), one per page-buffer file, filled from each file's header.
//
// A refresh (the job manager's) makes one scan manager per folder it scans,
// gives each its context (SetContext), seeds it with the records of the
// previous job list (InsertEntry, read flag set) so that the user's marks
// survive, and then, for every scan manager in turn:
//
//     scan->ScanFolder(folder, subFolders, &newFiles); // which files are there
//     scan->ReadEntries(folder, back, encoding, &progress); // headers of new and changed files
//     scan->SortEntries();                             // job, name, page, side, orientation, file
//     for (int i = 0; i < scan->GetEntryCount(); ++i)  // group into jobs, pages, separations
//         ... scan->GetEntry(i) ...
//
// The walk lists root files and the files of one level of page-setup folders
// (those the access list allows; never the reserved folders BKWApproved,
// BKWRejected, BKWHold, BKWBackup and MediaSavingDir, nor the input's output
// or backup folder). A new file is listed once it passes the kind's name
// rule, has a size above 0 and is stable (the kind's rule); a listed file
// whose identity (size, modification and change times to the nanosecond,
// inode) did not change keeps its record untouched; any other gets a fresh
// record that keeps the user's marks and is read again, whatever its date
// says (a copy that keeps its date, a rename over the path, a rewrite within
// the second); a file that is gone loses its record. Records of a stored
// list carry the identity the job cache kept; one without (a cache written
// before identities were kept) is read again once, all from the file, and
// counts as no news when its date and size still agree. Records are kept in
// walk order until sorted.
//
// Reading opens each unread file through the kind's page buffer (header
// only), works out the job name (RIP inputs convert escaped and UTF-8 names
// through the input's script, folder inputs take the fields their job-name
// filter finds in the file name), fills the record and its per-channel
// names, colours and coverages, and lets the colour library add the page's
// new colours or give them the library's.
//
// A refresh runs on the background thread, holding the cooperative baton:
// ReadEntries yields between files (the folder listing every few items) and
// never inside the colour-library step or the library's save, which the main
// thread therefore never sees half done. Warnings go through the dialog
// interface, which defers them off the main thread.
#pragma once

#include "inputs/RIPPGB.h"

#include <atomic>
#include <cstddef>
#include <string>

class CAccessManager;
class CColorManager;
class CConnection;
class CFilterManager;
class CPageBuffer;
namespace transfer_records {
class CFolderLayer;
}

// The progress counter of ReadEntries: none, a plain int, or an atomic that
// other threads read while the scan runs.
class CScanCounter {
public:
    CScanCounter(std::nullptr_t = nullptr) {}
    CScanCounter(int* counter) : m_Plain(counter) {}
    CScanCounter(std::atomic<int>* counter) : m_Shared(counter) {}
    void Step() const
    {
        if (m_Plain != nullptr)
            ++*m_Plain;
        else if (m_Shared != nullptr)
            ++*m_Shared;
    }

private:
    int* m_Plain = nullptr;
    std::atomic<int>* m_Shared = nullptr;
};

// The files of a scan that were there but could not be opened: how many,
// and the first one with the reader's reason. A refresh tells them once per
// input rather than once per file.
struct SOpenFailures {
    int count = 0;
    std::string firstName; // relative to the scanned input folder
    std::string firstReason;

    void Note(std::string const& name, char const* reason);
    // Another folder's failures; prefix goes in front of its first name.
    void Add(SOpenFailures const& other, std::string const& prefix);
    // "File open error. <first name>: <reason> <what> (<count>)" when there
    // were any; the warning's result, true when there was nothing to tell.
    // head and more (untranslated) give other words for other files.
    bool Warn(char const* head = "File open error.", char const* more = "Files that could not be opened") const;
};

// The words for files left out because a name of theirs does not fit the
// job list, in the form of SOpenFailures::Warn.
bool WarnLeftOut(SOpenFailures const& leftOut);

class CScanManager {
public:
    CScanManager();
    virtual ~CScanManager();
    CScanManager(CScanManager const&) = delete;
    CScanManager& operator=(CScanManager const&) = delete;

    // ---- What each kind decides ----------------------------------------------------
    // Whether a file name (relative to the scanned folder) is one of the
    // kind's page buffers; extension is the connection's FileExtension.
    virtual bool AcceptFileName(char const* name, char const* extension) = 0;
    // Whether a new file may be read now (full path, date in seconds since
    // 1904 as the folder listing gives it); true here.
    virtual bool StableFile(CConnection* connection, char const* path, long long date);
    // A new, unopened page buffer of the kind; null when memory runs out.
    virtual CPageBuffer* NewPageBuffer() = 0;
    // RIP inputs: writes the page-setup name into the header of a page buffer
    // that lies in a page-setup folder and names none, the file handed over
    // open (a regular file the folder layer opened for reading and writing);
    // nothing here.
    virtual bool SetPageSetup(int fd, char const* setupName);

    // ---- Context (none owned; any may be null) -----------------------------------------
    // colors: the library the colour step uses; filters: the job-name filters
    // of folder inputs; access: the page setups the user may reach (null:
    // all); connection: the input.
    void SetContext(CColorManager* colors, CFilterManager* filters, CAccessManager* access, CConnection* connection);
    CConnection* Connection() const { return m_Connection; }

    // ---- The records -------------------------------------------------------------------
    int GetEntryCount() const { return m_Entries.Count(); }
    // The record, or the template record (never null) outside 0..count-1.
    CRIPPGB* GetEntry(int index);
    // The first record with exactly this file name, else -1.
    int FindEntry(char const* fileName) const;
    // A copy at 0..count; false for another index, or with the memory warning.
    bool InsertEntry(int index, CRIPPGB const& entry);
    bool InsertEntry(int index, CRIPPGB&& entry);
    // Overwrites record index; nothing for an index outside the list.
    void ReplaceEntry(int index, CRIPPGB const& entry);
    bool RemoveEntry(int index);

    // ---- The scan ------------------------------------------------------------------------
    // Walks the folder (HFS path ending in ":"), with its page-setup folders
    // when subFolders is set and the input scans them. *newFiles is set when a
    // file was added or changed (never cleared). False after a warning (the
    // folder could not be listed) or a failed insert; the records walked so
    // far stay.
    bool ScanFolder(char const* folder, bool subFolders, bool* newFiles);
    // Reads every record not read yet; back is the input's back-side text,
    // encoding its job-name script; *progress (may be null) goes up by one
    // per record. Files that cannot be opened, and RIP pages of a page setup
    // the access list refuses, lose their records. False when no page buffer
    // can be made or memory runs out (after the warning).
    bool ReadEntries(char const* folder, char const* back, int encoding, CScanCounter progress);
    // Orders the records by EntryBefore; equal records keep their order.
    void SortEntries();
    // Lists one file without walking the folder, unread, at the end; with
    // select its job, page and channels 0 to 31 are selected and the page
    // expanded. A name the kind refuses is ignored (true); false for an empty
    // list whose folder is missing, or a failed insert.
    bool AddFile(char const* folder, char const* fileName, bool select);
    // The files ReadEntries dropped although they were still there (a file
    // gone by the time it is read is dropped without a word).
    SOpenFailures const& OpenFailures() const { return m_OpenFailures; }
    // The files left out of the list alone because a name of theirs does not
    // fit it: ReadEntries drops a record whose job, device or colour name or
    // page side is longer than the list holds (its file is read, so its
    // other files and every other job are listed); the grouping notes a
    // file name the list cannot hold (its job is listed in part).
    SOpenFailures const& LeftOut() const { return m_LeftOut; }
    void NoteLeftOut(std::string const& name, std::string const& reason) { m_LeftOut.Note(name, reason.c_str()); }

    // ---- One job read again under its lock ----------------------------------------------
    // A job's files are read again without walking the folders: the job
    // manager lists the names itself, and asks these.
    //
    // Record index, whose file was rewritten or replaced since it was read:
    // unread again with the file's present state, the user's marks kept
    // (as the walk treats a file that changed).
    void ReadAgain(int index, long long date, long long size, SFileIdentity const& identity);
    // Whether a name (relative to the scanned folder, an HFS path) may be a
    // file of the job: the kind takes it, and where the input's job-name
    // filter finds a job number or name in it, they are the job's. Asked
    // before anything of the file is read.
    bool NameMayBeOfJob(char const* name, char const* folder, int jobNumber, std::string const& jobName);
    // ReadEntries, each unread record's header read from the file the
    // folder layer opens at its name (a plain file, no link followed),
    // never by path: anything else at the name loses its record. Nothing
    // is written (a RIP page's setup is left for the refresh to write).
    bool ReadEntriesThrough(transfer_records::CFolderLayer const& at, char const* folder, char const* back,
                            int encoding);

    // The sort order: job number, job name, page number, page side (names
    // byte by byte as signed values, a proper prefix after the longer text),
    // then a page without the orientation flag before one with it; two with
    // the flag by angle, sub-flag and file name; two without by file name.
    static bool EntryBefore(CRIPPGB const& a, CRIPPGB const& b);
    // The job name without a leading "<digits>. " and a trailing bracketed
    // suffix (with the one space before it): "12. Brochure (3)" gives
    // "Brochure". A name that would be left empty stays whole.
    static std::string CleanJobName(char const* text);

private:
    struct SWalk;
    bool WalkFolder(SWalk& walk, std::string const& folder, char const* prefix);
    bool ConsiderFile(SWalk& walk, long long date, long long size, SFileIdentity const& identity);
    // 1 read, 0 the record was removed, -1 failure.
    int ReadEntry(int index, std::string const& folder, char const* back, int encoding, std::string const& folderName,
                  transfer_records::CFolderLayer const* through = nullptr);
    bool ReadUnread(char const* folder, char const* back, int encoding, CScanCounter progress,
                    transfer_records::CFolderLayer const* through);
    void ColorLibraryStep(CRIPPGB* entry, bool* libraryChanged);
    void ClosePageBuffer();

    CRIPRecordList<CRIPPGB> m_Entries;
    CRIPPGB m_Template;
    SOpenFailures m_OpenFailures;
    SOpenFailures m_LeftOut;
    CPageBuffer* m_PageBuffer = nullptr;
    CConnection* m_Connection = nullptr;
    CColorManager* m_Colors = nullptr;
    CFilterManager* m_Filters = nullptr;
    CAccessManager* m_Access = nullptr;
};

// The job name of a RIP page: the header's JobName cleaned, and with a
// script above 0 converted into host text: an escaped name through the
// script's character set, else the cleaned JobNameUTF8, else the cleaned
// name read as text of the script's character set; the cleaned name as it
// was when none of these converts.
std::string RIPJobName(char const* jobName, char const* jobNameUTF8, int encoding);
