// The intent records of transfers and page operations' commits: how they are
// written, where, and how a recovery proves one is ours before acting on it.
//
// A record lies in the data root's own folder of records ("transfers/"),
// which only this program's workstations write (made 0700, or 2770 for the
// shared group when one is configured; a folder others may write, a link or
// another account's is refused and nothing in it is acted on). A record-like
// file found anywhere else, such as an earlier version's in a job's folder,
// was written where anybody may write: it is never opened, only reported
// once. Its name, "<prefix>~qv<pid>-<n>-<host>-<boot>.tmp", tells its
// writer; it is held under an open-file-description lock while its writer
// lives. A record is whole and locked before it has that name: it is written
// under its birth name "<prefix>~qv<pid>-<n>-<host>-<boot>.birth", which no
// scan reads, and only then linked to its name (the birth name then goes),
// so a scan never meets one half made.
//
//     "QVTRANSFER 2\n", then (a page operation's commit not begun yet) "H\n",
//     then "F <copy><replaces>\n" + 5 fields (a transfer's
//     file), "P <drop><copy><follows><rewrite>\n" + 7 fields (a commit's
//     step), "M\n" + 1 field (a folder made, or to be made once the record
//     stands), "N\n" + 3 fields (a notes file made only to lock its job, or
//     a name an output reserves: its path, then its device and inode, empty
//     until it is made), "J\n" + 2 fields (the job a transfer moves and its
//     decision, for the event log) or "T <how>\n" + 6 fields (the job's
//     notes, a step of the job's own transfer after its last file: their
//     source, temporary, aside, destination and back name as a file's, then
//     the size of the notes they join; how: "M" moved, "A" added to notes
//     already at the destination, "R" removed), then "E\n"; after it "C\n" or
//     "R\n" (which way the job goes, or a held commit's begun), "G <index>\n"
//     lines (steps given up), "I\n" + 4 fields (the notes file once made:
//     its device and inode, then its file system's id and its birth, which
//     tell it after a remount and from a later file given its inode; an
//     earlier version wrote the first two alone) and "S\n" + 1 field (the name of ours a
//     notes file or a reservation is made under before it takes its name,
//     or one a recovery moves it to before it goes). A transfer's record
//     written since it began to say which temporaries it made has, right
//     after "E", a "K\n" line and an "O <index>\n" line + 6 fields for each
//     file (and moved notes) whose source stood: which file the source was
//     when the record was written (an identity: its device, inode, file
//     system's id, birth, size and modification "<seconds>.<nanoseconds>");
//     a "K <index>\n" line + the 6 fields of the file made under its
//     temporary follows once that file is whole, before it may take its
//     destination's name (index: the "F" lines, then the "T" lines, from
//     0). Readers before it skip these lines. A record written since a
//     move by copying sets its source aside only once its copy has its
//     destination's name has a "W\n" line right after "K", and a
//     "V <index>\n" line for each source it set aside (its back name
//     synced first), written before the source is removed; readers before
//     it skip these lines too. A delete's record (written since deletes
//     kept one) names, before "E", each file it removes, "D <what>\n" + 7
//     fields (what: "0" a page's file, "1" the job's notes; its path, then
//     which file it was when the record was written, as an "O" line's six
//     fields give it), each file that stays and is given the page's new
//     separation count, "Q\n" + 8 fields (its path, the count, its six
//     fields), and each folder that goes once empty, "Z\n" + 1 field; a
//     reader before it does not know these lines, cannot read the record
//     and leaves it alone (told once). After its "E", a delete's record
//     written since it kept change times has a "U <index>\n" line + 1
//     field for each "D" and "Q" line (index: those lines in the order they
//     stand, from 0): the file's status change then, "<seconds>.
//     <nanoseconds>"; and, appended and synced right after each file went,
//     an "X <index>\n" line for it. Readers before it skip both. A field is
//     "<length>:<bytes>\n"; paths are HFS paths.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace transfer_records {

constexpr char kRecordPrefix[] = ".qvtransfer";
// The end of a record's name while it is being written (in place of ".tmp").
constexpr char kBirthTail[] = ".birth";
constexpr char kRecordMagic[] = "QVTRANSFER 2\n";
// Every record of the earlier form began so: kept, never acted on.
constexpr char kOlderMagic[] = "QVTRANSFER 1\n";
// Far above the largest job's record (a few hundred bytes a file): a larger
// file under a record's name is not ours and is not read.
constexpr long long kRecordLimit = 64LL << 20;
constexpr char kOwnMark[] = "~qv";
constexpr char kSpareMark[] = "~qvs";

// The parts of a name of ours beside a file: "<stem>~qv<pid>-<n>-<host>-<boot>.tmp"
// (a spare's "~qvs"), or the older "<stem>~qv<pid>-<n>.tmp" that carried the
// pid only (tagged false).
struct SOurName {
    std::string stem;
    bool spare = false;
    long pid = 0;
    bool tagged = false;
    std::string host, boot;
};
bool OurNameParts(std::string const& name, SOurName* parts);
// A record's name while it is written, and the parts of such a name (its
// writer's pid, host and boot).
std::string BirthName(std::string const& recordName);
bool BirthNameParts(std::string const& name, SOurName* parts);
// "<name>~qv<pid>-<n>-<host>-<boot>.tmp" (or mark "~qvs") beside path, from
// its ".tmp" name; the counter is the process's own.
std::string NameOfOurs(std::string const& path, bool keepExtension, char const* mark);
// Whether name is a name of ours NameOfOurs gives beside page (either mark,
// either way of keeping the extension, the older pid-only tail too).
bool NameOfOursFor(std::string const& name, std::string const& page);

struct SRecordFile {
    bool copy = false;
    bool replaces = false;
    std::string source, temporary, aside, destination, back;
};

// A step of a page operation's commit (COperationCommit::SStep).
struct SRecordStep {
    bool drop = false, copy = false, follows = false, rewrite = false;
    std::string job, temporary, destination, source, jobName, colorName, separations;
};

// A notes file made only to lock a job ("N\n" + its path, device, inode),
// which file it is given by a later "I" line: with identityGiven, also its
// file system's id and its birth ("" where the file system keeps none).
struct SRecordNotes {
    std::string path, device, inode;
    std::string fileSystem, birth;
    bool identityGiven = false;
};

// A job's notes moved, added to others or removed with it ("T <how>\n" + 6
// fields): how is 'M', 'A' or 'R'.
struct SRecordJobNotes {
    char how = 0;
    std::string source, temporary, aside, destination, back, length;
};

// Which file stood at a name, as a record gives it ("O", "K" lines): "" for
// what the system did not tell (no birth on a file system that keeps none).
struct SRecordIdentity {
    std::string device, inode, fileSystem, birth, size, modified;
    // Its status change ("<seconds>.<nanoseconds>"), which alone shows a
    // rewrite in place that kept the size and the modification (cp -p,
    // rsync --inplace): given by a delete's "U" line, "" elsewhere.
    std::string changed;
};

// A file a delete removes ("D"): the job's notes or a page's file, and
// which file it was when the record was written.
struct SRecordDelete {
    bool notes = false;
    std::string path;
    SRecordIdentity identity;
    // "X <index>": the file went with the delete. Any other found gone is
    // not known to have (another workstation may have moved it after the
    // cut to where this one cannot see).
    bool removed = false;
};

// A file that stays on a page a delete leaves, given its new separation
// count ("Q").
struct SRecordRecount {
    std::string path, count;
    SRecordIdentity identity;
};

struct SRecord {
    std::vector<SRecordNotes> notes;
    // A delete's: the files it removes, those it gives a new separation
    // count, and the folders it removes once they are empty ("Z").
    std::vector<SRecordDelete> deletes;
    std::vector<SRecordRecount> recounts;
    std::vector<std::string> emptyFolders;
    std::vector<SRecordJobNotes> jobNotes;
    std::string job, decision; // "J": what the event log names
    std::vector<SRecordFile> files;
    std::vector<SRecordStep> steps; // a page operation's: completed, never undone
    std::vector<std::string> made;
    bool held = false;  // "H": a page operation's results being made, its commit not begun
    bool whole = false; // the list ended: a record cut short while written moved nothing
    char marker = 0;    // 'C' the job arrived, 'R' it goes back, 0 neither said
    std::set<size_t> givenUp;
    // Names of ours a notes file or reservation was made under, or a
    // recovery moved one to before removing it ("S\n" + 1 field after the
    // list), so that a maker or recovery cut short leaves none behind.
    std::vector<std::string> spares;
    // The record says which temporaries it made ("K" after the list): a
    // destination is then ours only where madeAs shows the file there is
    // the one made under its temporary. By a file's index ("F", then "T").
    bool tracksTemporaries = false;
    std::map<size_t, SRecordIdentity> originals; // "O": the source when the record was written
    std::map<size_t, SRecordIdentity> madeAs;    // "K <index>": the file made under the temporary
    // "W" after the list: a move by copying wrote its copy down whole ("K")
    // and gave it its destination's name before its source went, and says
    // when this transfer emptied a source's name ("V <index>": the source
    // set aside under its back name, that synced, before it was removed).
    // Without it (an earlier form) the copy was written down only after
    // the source went, and nothing says who emptied a source's name.
    bool copiesWholeFirst = false;
    std::set<size_t> vacated;
};

void Field(std::string* out, std::string const& value);
// Reads the text of this version; false for anything else.
bool ParseRecord(std::string const& text, SRecord* record);
// Whether every name of ours the record gives (a file's temporary and the
// older file's aside beside its destination, its back name beside its
// source, a step's result beside its source or destination, a notes file's
// spare beside it) is one derived from that page: a record that calls a
// page or anything else its temporary is not acted on. *stray gets the
// first name that is not.
bool NamesOfOursDerived(SRecord const& record, std::string* stray);
// Hands every non-empty value of the text's "<length>:<value>" lines to
// visit, whether or not the text can be read as a record; in one pass, with
// nothing kept per field (a text of empty fields costs no memory).
void ForEachField(std::string const& text, std::function<void(std::string_view)> const& visit);

// The folder of records (POSIX, no trailing slash), made when missing (not
// while a shared group is configured that cannot be read).
std::string RecordsFolder();
// Whether an account may have written the folder of records or a record:
// this account, or, with a shared group configured, an account the system
// counts among that group's members now (its primary group or a member
// list), asked anew each time: an account taken out of the group is a
// stranger from then on.
bool TrustedAccount(uid_t uid);
// The folder of records held open, or -1 (with *why, a sentence naming the
// folder and the cause) when it cannot be opened, is a link, belongs to an
// account TrustedAccount refuses, or others than this program's user and its
// shared group may write it; or when a shared group is configured that the
// system cannot hand out (the group and the cause named).
int OpenRecordsFolder(std::string* why);

// Writes a record into the folder of records: made under its birth name,
// locked, written and synced, then linked to its name, the folder synced; on
// success *record names it (POSIX) and *fd holds it, locked.
bool WriteRecord(std::string const& text, std::string* record, int* fd);
// For tests: called with context once a record's file is made, before it is
// locked or has its name (null: none).
void SetRecordBirthHook(void (*hook)(void* context), void* context);
// Why the last record this thread tried to write was not written, in the
// words the operator is shown, with the folder named: the data root's disk
// full, or the folder of records refused (a link, others may write in it,
// another account's); "" after a record was written.
std::string RecordRefusal();
// Appends a line to a record held open and syncs it.
bool AppendToRecord(int fd, std::string const& line);
// Removes a record still held and lets its lock go.
void EndRecord(std::string* record, int* fd);

bool LockRecord(int fd);
// Which file fd is, as an "I" line gives it: its device and inode, its file
// system's id (statfs; "" when the system gives none) and its birth (statx,
// "<seconds>.<nanoseconds>"; "" when the file system keeps none). False
// when the file cannot be asked.
bool IdentityOf(int fd, std::string* device, std::string* inode, std::string* fileSystem, std::string* birth);
// The "I" line of the file open as fd ("" when it cannot be asked).
std::string IdentityLine(int fd);
// The six fields of an "O" or "K" line for the file open as fd ("" when it
// cannot be asked), and the identity they give.
std::string IdentityFields(int fd);
bool IdentityRead(int fd, SRecordIdentity* identity);
// The whole text of a record open as fd: a regular file of at most
// kRecordLimit bytes that is not sparse (its blocks hold its bytes); false
// (nothing read) for anything else.
bool ReadRecordText(int fd, std::string* text);

} // namespace transfer_records
