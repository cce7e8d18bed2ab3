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
//     transfer.SetStableTest(test);                     // a file still written stays
//     transfer.Add(p, s, source, destination, false);   // every file, in order
//     ... questions (nothing has changed yet) ...
//     transfer.NeedFolder(target);                      // made by MakeFolders
//     transfer.MakeFolders(&failed, &linked);           // no link followed at any level
//     if (!transfer.Begin()) { tell transfer_records::RecordRefusal(); Undo; }
//     for (size_t i = 0; i < transfer.Count(); ++i)
//         if (!transfer.Transfer(i, progress, &step)) { warn; transfer.Undo(&stranded); ... }
//     ... the job's records and notes follow ...
//     transfer.Commit();                                // older files replaced go now
//
// One file (a notes file, a page setup, an output of the RIP kind) goes the
// same way, as a transfer of its own:
//
//     CJobTransfer t(keep);
//     t.SetHome(sourceFolder);
//     t.SetRoot(rootOfTheDestination);     // e.g. the connection's input folder
//     t.Add(-1, -1, source, destination, false);
//     if (!t.Begin() || !t.Transfer(0, nullptr, &step, &stranded)) { ... t.Undo(&left); }
//     else t.Commit();
//
// Transfer writes the record itself when Begin was not called; nothing is
// made or moved without it.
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
// they start, and the record goes last. The recovery takes every record
// whose owner is gone: the job goes back whole to its home folder unless
// every file had reached its destination, in which case it is completed.
//
// A move across file systems copies to the file's temporary, checks that the
// source did not change meanwhile (size and modification time to the
// nanosecond), sets the source aside under its back name (both names in the
// record), compares it there under a read lease and only then removes it; a
// source that changed goes back under its name and the copy goes. Paths are
// HFS paths.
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
    void Add(int page, int sep, std::string source, std::string destination, bool copy);
    size_t Count() const { return m_Files.size(); }
    SFile const& File(size_t i) const { return m_Files[i]; }
    // The first planned file whose destination is the same as file i's, or -1.
    int SameDestination(size_t i) const;

    // Folders the destinations need, made (with their parents) by MakeFolders
    // in the order given; those it made are removed again by Undo when empty.
    void NeedFolder(std::string folder);
    // Made through the layer, every level opened with no link followed.
    // False with the folder that could not be made, or (linked true) the
    // folder below a root that is a symbolic link.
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
    // Chooses every name of ours the files may take and writes the intent
    // record (after MakeFolders, before the first Transfer). False (nothing
    // moved, nothing left) when the record cannot be written and synced.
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
    // Puts back every file handled so far, last first: moved files to their
    // sources, copies removed, older files set aside back in their places.
    // False with the path of the first file that stays where it is; the
    // others are still put back.
    bool Undo(std::string* stranded);
    // The job has arrived: the older files set aside go. False when one
    // stays (under its name of ours).
    bool Commit();

    // The ".tmp" name of a path with the kind's rule.
    static std::string TemporaryPath(std::string const& path, bool keepExtension);
    // A name of this process's own beside path, from its ".tmp" name, that
    // nothing else uses (pid and counter before ".tmp"); not yet taken.
    static std::string OwnTemporaryName(std::string const& path, bool keepExtension);
    // Takes such a name by creating an empty file there (never over anything
    // that stands there): the file a writer then writes. False on failure.
    static bool CreateOwnTemporary(std::string const& path, bool keepExtension, std::string* made);
    // The same for a spare file of ours ("<name>~qvs<pid>-<n>.tmp"): one
    // whose bytes are never a page's only copy (a result no commit has taken
    // yet, a copy or header rewrite on its way to its name). A spare whose
    // process is gone and that no record names is removed by the recovery,
    // whatever it holds.
    static bool CreateSpareTemporary(std::string const& path, bool keepExtension, std::string* made);
    // A file name's page-setup sub-folder ("Proof:" of "Proof:Job.tif"), ""
    // without one; and the name without it.
    static std::string SubFolderOf(char const* fileName);
    static std::string WithoutSubFolder(char const* fileName);

private:
    bool SetAside(SFile& file);
    bool PutBackAside(SFile& file);
    // A moved file (at from) back to its source: a rename, or across file
    // systems a copy to its planned name beside the source, a rename to the
    // source's name and then from's removal.
    bool MoveBack(SFile const& file, std::string const& from);
    // Appends a line to the record and syncs it.
    bool Mark(char const* line);
    // Removes the record and lets its lock go.
    void EndRecord();
    // Whether something stands at a file's destination, as the layer sees it.
    void NoteReplaced();

    std::vector<SFile> m_Files;
    std::vector<std::string> m_Needed;
    std::vector<std::string> m_Made;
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

// ---- By path: kept only until their last callers use the ones above.

// Renames a file to a name where nothing stands (never replacing; within one
// file system). False leaves it where it was.
bool RenameToNewName(std::string const& from, std::string const& to);

// Copies a file to a name where nothing stands: the copy goes to a name of
// ours beside it and then takes the name only if it is still free. False
// leaves nothing new behind.
bool CopyToNewName(std::string const& from, std::string const& to, CCoreHelperBase* progress);
