// What the recovery of a record cut short makes of where its files stand.
//
// A recovery reads (TransferRecovery.cpp) where every file a record names
// stands into one value, decides from that value alone here, and then acts
// on what was decided. The decisions make no file call: the same value
// always gives the same way, the same acts and the same words, which is
// what lets a recovery cut short at any point be finished by the next one.
//
// Their rules, for a transfer's file (a page, or a job's notes moved as one):
//
// - The job completes only when every file arrived: its copy (or the page
//   itself) stands whole at its destination once our temporary is gone, or
//   (the job said to have arrived) whole under our temporary with the
//   destination free; a move leaves nothing at its source. So does one
//   whose every page stands at its destination, some put there by another
//   workstation's same decision: a copy of ours under our temporary beside
//   the other's goes when cut short or the same, and is told otherwise.
//   Else the whole job goes back.
// - A copy at the destination whose page the record never took from home
//   (no "V") stays beside the page another moved (or told as the deleted
//   page's copy): neither operator's act is undone. A copy of ours under a
//   name of ours goes where the page stands whole where it was moved; one
//   that may be the page's only bytes stays, told once (keptOurs).
// - Whole: a copy holds its source's bytes (the page set aside under the back
//   name, for a move to another file system); a copy shorter than its
//   source, empty where its source was not, is a copy cut short.
// - A destination is ours only once our temporary is gone: while the
//   temporary stands, whatever took the destination's name is another's.
//   Where the record says which temporaries it made, only the very file
//   made under one (its identity written down before it could take the
//   name) is ours: a file at a destination whose temporary was never made
//   is another's, whatever it holds. A page moved there by whoever (the
//   source's own identity) has arrived, but only ours is moved back.
// - A copy never goes to its source's name: the source never moved, so a
//   free name there means someone removed or moved the page since. The
//   copy stays where it is, told; so does a page another moved away (told
//   where it stands now, or that it is gone), and a page another changed
//   since the record was written (told page by page). None of these keeps
//   the record: nothing of them is ours to put right later.
// - A name of ours (temporary, aside, back) is ours. What it holds goes only
//   when nothing is lost by it: a copy of a page that stands at its source,
//   bytes another name holds whole (or a strict prefix of them).
// - Nothing that cannot be shown ours is removed or replaced: it stays, and
//   is told with its path (the record then stays for a later try).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace recovery {

// What stands at a name.
enum Stands_Type { kNothing, kPlainFile, kNotPlain };

// How one file's bytes stand to another's: the same, a strict prefix of them
// (an empty file before a non-empty one too), longer with the other's bytes
// as its start, or otherwise different. kUnread: not compared.
enum Bytes_Type { kUnread, kSameBytes, kShorter, kLonger, kOtherBytes };

// The names a file of a transfer may stand under.
enum Name_Type { kSource, kTemporary, kAside, kDestination, kBack, kNameCount };

struct SNameRead {
    std::string path; // HFS; "" where the record names none
    std::string shown; // as the words name it (the operator's form); "" the path itself
    Stands_Type stands = kNothing;
    long long size = 0;
    unsigned long long device = 0, inode = 0; // what the read found there
};

// One file of a transfer, or one of its job's notes steps.
struct SFileRead {
    // 0 a page; a notes step: 'M' moved as a file, 'A' added to the notes at
    // its destination, 'R' removed with the job's older files.
    char notes = 0;
    bool copy = false, replaces = false;
    // Its source's folder and its destination's folder lie on one file
    // system (a move between them is a rename, and its temporary the page).
    bool sameFileSystem = true;
    SNameRead names[kNameCount];
    // bytes[a][b]: how a stands to b, read where both are plain files.
    Bytes_Type bytes[kNameCount][kNameCount] = {};
    // 'A': the size of the notes at the destination before the job's were
    // added (-1 unknown), and whether every byte past it is the job's own
    // notes' at that place or one nobody wrote (a zero a cut left): only
    // then is it the job's to take back.
    long long notesLength = -1;
    bool notesTailOurs = false;
    // The record says which temporaries it made (an earlier form does not:
    // a destination is then ours once our temporary is gone), and whether it
    // made this file's; whether the file under the temporary, or at the
    // destination, is the one it made.
    bool tracked = false, made = false;
    bool temporaryMade = false, destinationMade = false;
    // The destination holds the page itself (the file the record found at
    // the source, as it was): moved there, by this transfer or another's.
    bool destinationIsPage = false;
    // What stands at the source is not the file the record found there (or
    // not as it was): another's, never the page this transfer took.
    bool sourceChanged = false;
    // The record's form sets a move's source aside only once its copy is
    // whole, written down and at its destination, and says when it did
    // (an earlier form wrote the copy down only after the source went).
    bool copiesWholeFirst = false;
    // The record says this transfer emptied the source's name: its source
    // set aside under the back name, that on disk.
    bool vacated = false;
    // The size of the file the record found at the source (-1 not known).
    long long pageSize = -1;
    // The source's name empty, the destination not the page itself: where
    // the file the record found at the source stands now (path "" when it
    // was not found), and how what stands under each name stands to it.
    SNameRead movedTo;
    Bytes_Type toMoved[kNameCount] = {};
};

struct STransferRead {
    std::string decision; // "Approved", "Output", ...; "" for none
    std::string job;      // as the record names it ("" none)
    char marker = 0;      // 'C', 'R' or 0
    // The record's files, then its job's notes steps, in the record's order.
    std::vector<SFileRead> files;
    std::vector<std::string> made; // folders made for the job, outermost first
    // A folder the record names that cannot be looked into now: a link on
    // the way, or a folder missing that the record did not make.
    std::string linked, missing;
    // A notes step whose names of ours are not derived from its own file.
    std::string notesNotOurs;
};

enum Way_Type { kWaits, kLeftAlone, kCompletes, kPutsBack };

enum Act_Type {
    kRename,            // from's name to to's, where nothing stands
    kRemove,            // the file under from
    kMoveBack,          // from to the source's name (across file systems: a whole copy, then from goes)
    kSyncData,          // from's bytes on disk before the last other copy goes
    kTruncate,          // from cut back to length bytes
    kRemoveEmptyFolder, // folder, when it holds nothing
};

struct SAct {
    Act_Type act = kRemove;
    size_t file = 0;
    Name_Type from = kSource, to = kSource;
    long long length = 0;
    std::string folder;
};

struct STransferDecision {
    Way_Type way = kLeftAlone;
    // What stays as it stands, told, without keeping the record: copies
    // whose source is gone, pages another moved or changed, files at a
    // destination that are not ours. Each a clause of the words.
    std::vector<std::string> told;
    // Names of ours among them (a copy that may hold a page's only bytes):
    // told once, never again at a later start.
    std::vector<std::pair<size_t, Name_Type>> keptOurs;
    char mark = 0; // the way written down before anything moves ('C', 'R'; 0 none)
    std::vector<SAct> acts;
    // Paths that stay as they are, told: the first names the record's
    // failure, and the record stays for a later try.
    std::vector<std::string> stays;
    std::string done;   // the line when every act is made and nothing stays (told included)
    std::string failed; // its start when a file stays: "; a file stays at '<path>'" follows, then Told()
    std::string waits;  // a record that waits: its words
    // "; <clause>" for each told.
    std::string Told() const;
};

STransferDecision DecideTransfer(STransferRead const& read);

// How a file stands to another where only the reverse was read.
Bytes_Type Compared(SFileRead const& file, Name_Type a, Name_Type b);

// An HFS path's last name, and the folder that holds it ("Vol:In:"; "" none).
std::string LastNameOf(std::string const& hfs);
std::string FolderOf(std::string const& hfs);

// "A job cut short", with the decision it puts right.
std::string JobCutShort(std::string const& decision);
// " (job '<name>')", or " (from '<first source's name>')", or "".
std::string OfJob(std::string const& job, std::string const& firstSource);

// ---- A page operation's commit ------------------------------------------------------------

struct SStepRead {
    bool drop = false, copy = false, follows = false, rewrite = false;
    std::string job, separations;
    bool inPlace = false;
    bool givenUp = false; // a "G" line gave it up
    SNameRead temporary, destination, source;
    // The result under the temporary is not a result: empty where its source
    // was not, or shorter than its own header says.
    bool temporaryCutShort = false;
    // The source changed after its result was complete (another writer's work).
    bool sourceChanged = false;
};

struct SOperationRead {
    bool held = false; // "H": its results being made
    char marker = 0;
    std::vector<SStepRead> steps;
};

enum StepAct_Type {
    kGiveUp,          // "G <step>" written down
    kRemoveTemporary, // the step's result goes
    kRemoveSource,
    kTemporaryIn,     // the result to the destination's name (over its own source in place)
    kCopyIn,          // the source copied to the destination through a spare
    kSourceIn,        // the source renamed to the destination
    kEditJobAndColor, // the destination's header
    kEditSeparations,
};

struct SStepAct {
    StepAct_Type act = kRemoveTemporary;
    size_t step = 0;
};

struct SOperationDecision {
    std::vector<SStepAct> acts;
    std::vector<std::string> lines; // told once every act is made
};

SOperationDecision DecideOperation(SOperationRead const& read);

// ---- A delete ------------------------------------------------------------------------------
//
// A delete cut short goes on: each file it was to remove goes while it is
// still the file the record found there, unchanged; each file that stays is
// given its page's new count while it is still the file the record found
// (its own rewrite, cut short, may have changed it); the page-setup folders
// go once empty. It is never undone (a removed file cannot come back), and
// nothing the record cannot show the job's is touched: a file another
// moved away is told where it stands, one another put at the name (or
// changed, in place too) is told and stays, and one gone that the delete
// did not write down as gone with it, found nowhere, is told as not found (never counted as
// deleted: another workstation may have put it where this one cannot see).

struct SDeletedRead {
    bool notes = false;
    bool recount = false; // a file that stays, given a new count
    std::string count;
    SNameRead at;
    // It is the file the record found there (recount: changed or not;
    // else as it was).
    bool recorded = false;
    // The record says it went with the delete (a file to remove); gone
    // without this, it is told as not found.
    bool removed = false;
    // Its name empty: where the file the record found stands now (path ""
    // when it was not found).
    SNameRead movedTo;
};

struct SDeleteRead {
    std::string job;
    std::vector<SDeletedRead> files;
    std::vector<std::string> folders; // to go once empty
    std::string linked; // a folder on the way to a file that is a link
};

enum DeleteAct_Type { kDeleteFile, kGiveCount, kDropEmptyFolder };

struct SDeleteAct {
    DeleteAct_Type act = kDeleteFile;
    size_t index = 0; // the file's, or the folder's
};

struct SDeleteDecision {
    Way_Type way = kCompletes;
    std::vector<SDeleteAct> acts;
    std::vector<std::string> told; // where each file it leaves stands
    std::string done, failed, waits;
    std::string Told() const;
};

SDeleteDecision DecideDelete(SDeleteRead const& read);

// ---- A notes file made only to lock its job, or a name an output reserved ----------------

// Which file a name of ours is: as the record gave it, or as read.
struct SIdentity {
    std::string device, inode;
    // The file system's id (statfs) and the file's birth (statx), "" where
    // none is known; the record's older form gives neither (given false).
    std::string fileSystem, birth;
    bool given = false;
    // Its size and modification ("<seconds>.<nanoseconds>"), where given.
    std::string size, modified;
    // Its status change, where given (a delete's record, and every read).
    std::string changed;
};

// A path as the words name it: its shown form, else the path itself.
std::string Shown(SNameRead const& name);

// Whether the file read is the one the record made: its inode and birth on
// its file system (known by its id, which a remount keeps, else by its
// device), or for the older form its device and inode; never without a
// birth when the form gives one.
bool SameFileOfOurs(SIdentity const& recorded, SIdentity const& read);

// Whether the file read is the one a transfer's record names ("O", "K"):
// its inode and birth on its file system, or where the file system keeps no
// birth its device, inode, size and modification to the nanosecond (a
// rename keeps them all; a file made later in its place has its own).
// unchanged: its size and modification as the record gave them too, and
// its status change where the record gave one (a rewrite in place that
// kept both moves it).
bool SameFileAsRecorded(SIdentity const& recorded, SIdentity const& read, bool unchanged);

struct SNotesFileRead {
    SNameRead at;
    SIdentity recorded, read;
    bool held = false; // another holds its lock
    std::string posix; // for the words
};

struct SSpareRead {
    SNameRead spare;
    int belongsTo = -1; // the notes file its name is derived from, -1 none
};

struct SNotesRead {
    std::vector<SSpareRead> spares;
    std::vector<SNotesFileRead> files;
};

enum NotesAct_Type { kSpareRemoved, kSpareBack, kRemovedThroughSpare };

struct SNotesAct {
    NotesAct_Type act = kSpareRemoved;
    size_t index = 0; // the spare's or the file's
};

struct SNotesDecision {
    std::vector<SNotesAct> acts;
    std::vector<std::string> told; // empty files left alone, each told
    bool waits = false;            // another holds a file of ours, or a spare cannot go back: the record stays
};

SNotesDecision DecideNotes(SNotesRead const& read);

} // namespace recovery
