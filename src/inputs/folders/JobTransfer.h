// Moving and copying the files of one job to another folder, so that the job
// is never split and no file it did not make is lost: each file goes in two
// steps (to a temporary name of this transfer's own beside the destination,
// then to its final name), and a job that cannot finish is put back the way
// it came, last file first.
//
// Every act goes through one folder layer (transfer_records::CFolderLayer)
// holding the folders the transfer's files lie in: the roots. Everything
// below a root is reached with no link followed, at the moment of the act,
// so a folder swapped for a link makes the act fail and never reaches
// outside. The roots are the connection's input, output and backup folders
// (AddRoots), or the destination's folder (SetRoot) and the job's home
// (SetHome; a root of its own only when no other root holds it):
//
//     CJobTransfer transfer(ExtensionMakesUnique());
//     transfer.AddRoots({input, output, backup});       // or SetRoot(outputFolder)
//     transfer.SetHome(jobFolder);                      // where a job cut short goes back
//     transfer.SetJob("Brochure", "Approved");          // what the event log names
//     transfer.SetStableTest(test);                     // a file still written stays
//     transfer.Add(p, s, source, destination, false);   // every file, in order
//     transfer.AddNotes(notes, notesThere);             // the job's notes ("": they go)
//     ... questions (nothing has changed yet) ...
//     transfer.NeedFolder(target);                      // made by MakeFolders
//     if (!transfer.Begin()) { tell transfer_records::RecordRefusal(); Undo; }
//     transfer.MakeFolders(&failed, &linked);           // no link followed at any level
//     for (size_t i = 0; i < transfer.Count(); ++i)
//         if (!transfer.Transfer(i, progress, &step)) { warn; transfer.Undo(&stranded); ... }
//     if (!transfer.TransferNotes(&stranded)) { warn; transfer.Undo(&stranded); ... }
//     ... the job's list follows ...
//     transfer.Commit();                                // older files replaced go now
//
// One file goes the same way, as a transfer of its own:
//
//     CJobTransfer t(keep);
//     t.SetHome(sourceFolder);
//     t.SetRoot(rootOfTheDestination);     // e.g. the connection's input folder
//     t.Add(-1, -1, source, destination, false);
//     if (!t.Begin() || !t.Transfer(0, nullptr, &step, &stranded)) { ... t.Undo(&left); }
//     else t.Commit();
//
// Transfer and MakeFolders write the record themselves when Begin was not
// called; nothing is made or moved without it.
//
// The job's notes are a step of the same record, taken after the last file:
// moved to the notes' name beside the job's new place (as a file is), added
// to the notes an earlier job of that name left there (the notes set aside
// beside their old place until the job has arrived), or, where the job's new
// place keeps no notes, set aside and removed with the older files. A job
// cut short is completed or put back with its notes, never without them.
//
// Temporary names are chosen by Begin and written in the record before any
// of them is taken; each is taken only where nothing stands, so a file named
// like a temporary is never overwritten, and clean-up removes only names this
// transfer took. A destination that holds an older file the operator agreed
// to replace keeps it aside, under a name of ours, until Commit; Undo puts it
// back. A final name is taken only where nothing stands or where the plan
// said an older file is replaced: a file that arrived there meanwhile fails
// the transfer and stays.
//
// A transfer that the program does not live to finish or undo is finished or
// undone by the next process that looks at the folders: Begin writes an
// intent record in the data root's folder of records, which no other user
// writes (".qvtransfer~qv<pid>-<n>-<host>-<boot>.tmp", TransferRecords.h),
// naming every file's source, temporary, aside, destination and back name,
// synced before anything moves and held under an open-file-description lock
// while this object lives; Undo and Commit say which way the job goes before
// they start (Commit only once every folder it renamed in is synced, so that
// its mark never outlives a rename it covers), and the record goes last, once
// every folder the transfer renamed in, removed from or made names in is
// synced (a file copied to another file system is synced as it is made). The
// recovery takes every record whose owner is gone and looks where each file
// stands: the job goes back whole to its home folder unless every file had
// reached its destination (or, the job said to have arrived, stands there
// under its temporary name), in which case it is completed.
//
// A move across file systems copies to the file's temporary, checks that the
// source did not change meanwhile (size and modification time to the
// nanosecond), and once the copy has its destination's name (and that name
// still holds that very copy, not another's file of the page's size) sets
// the source aside under its back name (both names in the record), compares
// it there under a read lease and only then removes it; a source that
// changed goes back under its name and the copy goes. Paths are HFS paths.
#pragma once

#include "inputs/folders/FolderLayer.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CCoreHelperBase;

class CJobTransfer {
public:
    enum Place_Type { kAtSource, kAtTemporary, kAtDestination };
    enum Step_Type {
        kStepNone,
        kStepUnstable,  // the source is still being written (or changed during a copy)
        kStepTemporary, // the move or copy to the temporary name
        kStepRename     // the temporary to the final name
    };

    struct SFile {
        int page = -1;
        int sep = -1;
        std::string source;
        std::string temporary; // ours, once taken ("" before)
        std::string aside;     // the older destination file, under a name of ours, until Commit
        std::string destination;
        bool copy = false;     // the source stays where it is
        bool replaces = false; // a file stood at the destination when the job was planned
        Place_Type place = kAtSource;
        // The names of ours this file may take, chosen by Begin and written
        // in the record ("" without one): its temporary, the older file's
        // aside, and the copy beside the source a move back across file
        // systems goes through.
        std::string plannedTemporary;
        std::string plannedAside;
        std::string plannedBack;
        // The destination holds an empty reservation of the caller's (a
        // page-buffer name an output reserved): no older file to keep, it
        // goes the moment the file takes its name.
        bool reserved = false;
        // Its place in the record (the files, then the moved notes): the
        // index of its "O", "K" and "V" lines.
        size_t index = 0;
        // A move's source left its name (renamed, or removed once its copy
        // stood whole at the destination): putting it back moves it back;
        // else what was made of it simply goes.
        bool sourceGone = false;
        // A move by copying: the source as it was copied (device, inode,
        // size, modification), what it must still be when it goes.
        struct SCopied {
            unsigned long long device = 0, inode = 0;
            long long size = 0, seconds = 0;
            long nanoseconds = 0;
        } before;
    };

    // keepExtension: the kind's ExtensionMakesUnique, the ".tmp" names' rule.
    explicit CJobTransfer(bool keepExtension);
    ~CJobTransfer();
    CJobTransfer(CJobTransfer const&) = delete;
    CJobTransfer& operator=(CJobTransfer const&) = delete;

    // A folder the files lie in (an input, output or backup folder): no
    // folder below it on the way to a file may be a symbolic link. Roots add
    // up; the folder layer is made again when they change.
    void SetRoot(std::string root);
    void AddRoots(std::vector<std::string> const& roots);
    // The layer every act of this transfer goes through (made on first use
    // from the roots and the home).
    transfer_records::CFolderLayer const& Folders();
    // Asked of every source immediately before it goes: false keeps the job
    // where it is (a file still being written).
    void SetStableTest(std::function<bool(std::string const& path)> test) { m_Stable = std::move(test); }

    // Plans a file (nothing happens on disk).
    void Add(int page, int sep, std::string source, std::string destination, bool copy, bool reserved = false);
    // The job's name and the decision the event log gives a recovery of it
    // ("Approved", "Rejected", "Output", "Backup").
    void SetJob(std::string name, std::string decision);
    // Plans the job's notes (a file of the job's home folder) as the
    // transfer's last step: to destination, or ("") removed once the job
    // has arrived.
    void AddNotes(std::string source, std::string destination);
    bool HasNotes() const { return m_Notes != nullptr; }
    std::string NotesPath() const { return m_Notes != nullptr ? m_Notes->file.source : std::string(); }
    size_t Count() const { return m_Files.size(); }
    SFile const& File(size_t i) const { return m_Files[i]; }
    // The first planned file whose destination is the same as file i's, or -1.
    int SameDestination(size_t i) const;

    // Folders the destinations need, made (with their parents) by MakeFolders
    // in the order given; those it made are removed again by Undo when empty.
    void NeedFolder(std::string folder);
    // Made through the layer, every level opened with no link followed,
    // once the record names every one of them that is missing (Begin is
    // called first when it was not). False with the folder that could not
    // be made, or (linked true) the folder below a root that is a symbolic
    // link; errno 0 when the record could not be written.
    bool MakeFolders(std::string* failed, bool* linked = nullptr);
    // Reporting only (the acts refuse links themselves): whether a needed
    // folder, a destination's or a source's folder lies behind a symbolic
    // link below a root; *link names it.
    bool LinkedFolder(std::string* link);
    // The folder to name to the operator when an act on path failed: a link
    // on its way, else the folder that holds it.
    std::string FolderToName(std::string const& path);

    // The job's home folder: where a job cut short goes back to.
    void SetHome(std::string folder);
    // Chooses every name of ours the files and the notes may take and writes
    // the intent record, naming the folders MakeFolders is to make (before
    // MakeFolders and the first Transfer). False (nothing moved, nothing
    // left) when the record cannot be written and synced.
    bool Begin();
    // The record's POSIX path while it stands ("" before Begin and after the end).
    std::string const& Record() const { return m_Record; }

    // Moves or copies file i to a temporary name, then to its destination.
    // False with the step that failed; the file is then back at its source
    // (a copy's temporary removed, an older file put back) unless *stranded
    // says it stayed under its temporary name.
    bool Transfer(size_t i, CCoreHelperBase* progress, Step_Type* failed, bool* stranded);
    // The system's error of the last Transfer's failed step (ENOSPC, say);
    // 0 after a success or when the step failed without one.
    int FailedErrno() const { return m_FailedErrno; }
    // The notes follow the job, once every file has arrived. False with the
    // notes where they were, unless *stranded says they stayed under a name
    // of ours (FailedErrno: the system's error).
    bool TransferNotes(bool* stranded);
    // Puts back the notes and every file handled so far, last first: moved
    // files to their sources, copies removed, older files set aside back in
    // their places. False with the path of the first file that stays where
    // it is; the others are still put back.
    bool Undo(std::string* stranded);
    // The job has arrived: the older files set aside go, and notes set aside
    // to be removed or added to others. False when one stays (under its name
    // of ours).
    bool Commit();

    // The ".tmp" name of a path with the kind's rule.
    static std::string TemporaryPath(std::string const& path, bool keepExtension);
    // A name of this process's own beside path, from its ".tmp" name, that
    // nothing else uses (pid and counter before ".tmp"); not yet taken.
    static std::string OwnTemporaryName(std::string const& path, bool keepExtension);
    // A file name's page-setup sub-folder ("Proof:" of "Proof:Job.tif"), ""
    // without one; and the name without it.
    static std::string SubFolderOf(char const* fileName);
    static std::string WithoutSubFolder(char const* fileName);

private:
    // The notes' step: how ('M' moved as a file, 'A' added to the notes at
    // the destination, 'R' removed), chosen by Begin.
    struct SNotes {
        SFile file;
        char how = 0;
        long long length = -1; // 'A': the size of the notes at the destination, planned
        bool done = false;     // 'A', 'R': the notes lie aside, under file.plannedAside
    };

    // The file's move or copy to its temporary and then its name.
    bool TransferFile(SFile& file, CCoreHelperBase* progress, Step_Type* failed, bool* stranded, bool stable);
    bool AddNotesThere(SNotes& notes);
    bool UndoNotes(std::string* stranded);
    // The folder of path is to be synced before the record goes.
    void Touch(std::string const& path);
    bool SetAside(SFile& file);
    bool PutBackAside(SFile& file);
    // A moved file (at from) back to its source: a rename, or across file
    // systems a copy to its planned name beside the source, a rename to the
    // source's name and then from's removal.
    bool MoveBack(SFile const& file, std::string const& from);
    // Appends a line to the record and syncs it.
    bool Mark(char const* line);
    // Writes down which file the temporary of a file now holds, whole: only
    // a file the record shows was made there is ours once it takes the
    // destination's name. False (errno set) when the line cannot be written.
    bool MarkMade(SFile const& file);
    // A move by copying whose copy stands whole at its destination: the
    // source is set aside under its back name, that synced and written
    // down ("V"), compared and removed. 0, EBUSY (it changed: back under
    // its name) or the errno value of a step.
    int RemoveCopiedSource(SFile& file, long long size);
    // Syncs every folder the transfer changed; false when one could not be.
    bool SyncChanged();
    // Syncs every folder the transfer changed, then removes the record and
    // lets its lock go; a folder that cannot be synced keeps the record for
    // the next scan (which finds the job whole and settles it).
    void EndRecord();
    // Whether something stands at a file's destination, as the layer sees it.
    void NoteReplaced();

    std::vector<SFile> m_Files;
    std::unique_ptr<SNotes> m_Notes;
    std::string m_Job, m_Decision;
    std::vector<std::string> m_Needed;
    std::vector<std::string> m_Made;
    std::vector<std::string> m_Changed; // folders, each once
    std::vector<std::string> m_Roots;
    std::unique_ptr<transfer_records::CFolderLayer> m_Layer;
    std::function<bool(std::string const&)> m_Stable;
    bool m_Keep;
    std::string m_Home;
    std::string m_Record;
    int m_RecordFd = -1;
    int m_FailedErrno = 0;
};

// ---- One-file acts through a folder layer (CFolderLayer at({input, output, backup})).

// Renames a file to a name where nothing stands (never replacing; within one
// file system). False leaves it where it was.
bool RenameToNewName(transfer_records::CFolderLayer const& at, std::string const& from, std::string const& to);

// Copies a file to a name where nothing stands: the copy goes to a spare of
// ours beside it (spare: the name chosen beforehand and named in the
// caller's record; "" picks a fresh one) and then takes the name only if it
// is still free. False leaves nothing new behind.
bool CopyToNewName(transfer_records::CFolderLayer const& at, std::string const& from, std::string const& to,
                   CCoreHelperBase* progress, std::string const& spare = "");

// Removes a folder that holds nothing but a Finder's ".DS_Store"; anything
// else in it keeps it (and the ".DS_Store"); a link is never followed.
bool RemoveEmptyFolder(transfer_records::CFolderLayer const& at, std::string const& folder);

// Takes back what a transfer added to the notes at destination (they held
// length bytes before): only when what follows those bytes is the start of
// the notes at added, so that text another wrote since stays. False when
// something else follows or the file cannot be reached.
bool TakeBackAddedNotes(transfer_records::CFolderLayer const& at, std::string const& destination, long long length,
                        std::string const& added);
