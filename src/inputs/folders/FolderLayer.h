// The one way to the shared folders: a connection's input folder, its output
// and backup folders, held open for one act (a decision, a page operation, a
// notes file, a page setup, an output) or for one scan. Every act names its
// item by an HFS path, which is placed below one of them and then reached
// through that folder's descriptor at the moment of the act, with no
// symbolic link followed and nothing outside reachable: a folder on the way
// that was swapped for a link makes the act fail, whatever was looked at
// before. Nothing else in the program hands a path of those folders to a
// file call. Each folder tree is listed once per scan.
//
//     CFolderLayer at({input, output, backup});
//     int fd = -1;
//     if (int err = at.CreateNew(spare, &fd)) { tell the operator at.FolderOf(spare) and err; }
//     ... write through fd (or DescriptorPath(fd) for a library that wants a path) ...
//     at.Rename(spare, page, false);
#pragma once

#include "platform/FileSystem.h"

#include <fcntl.h>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace transfer_records {

class CFolderLayer {
public:
    explicit CFolderLayer(std::vector<std::string> const& hfsFolders);
    ~CFolderLayer();
    CFolderLayer(CFolderLayer const&) = delete;
    CFolderLayer& operator=(CFolderLayer const&) = delete;

    // Where an item lies: which folder, and its path below it ("a/b").
    struct SPlace {
        size_t root = 0;
        std::string relative;
    };
    bool Locate(std::string const& hfs, SPlace* place) const;
    // How many folders it holds (the places' roots are 0 to this less one).
    size_t RootCount() const { return m_Roots.size(); }
    // Its POSIX path, as the place names it (for reports and comparison).
    std::string Posix(SPlace const& place) const;

    // What stands at the name itself (never a link's target); false when
    // nothing does or it cannot be reached.
    bool Stat(SPlace const& place, struct stat* st) const;
    bool Exists(std::string const& hfs) const;
    bool Unlink(SPlace const& place) const;
    bool Unlink(std::string const& hfs) const;
    // 0 or the errno value of renameat2 (EXDEV across file systems).
    int Rename(std::string const& from, std::string const& to, bool noReplace) const;
    int Rename(SPlace const& from, SPlace const& to, bool noReplace) const;
    // A regular file opened (read-only, or for reading and writing), -1 for
    // anything else or what cannot be reached.
    int OpenRegular(SPlace const& place, bool writable) const;
    int OpenRegular(std::string const& hfs, bool writable) const;
    // Whether two regular files hold the same bytes: every one of them
    // read and compared (two of one size are not the same for their size).
    bool SameBytes(std::string const& a, std::string const& b) const;
    bool SameBytes(SPlace const& a, SPlace const& b) const;
    // How the regular file at a's bytes stand to b's: the same, a strict
    // prefix of them (an empty file before a non-empty one too), longer with
    // b's bytes as its start, or otherwise different; unread when either
    // cannot be opened. Reads the shorter one's length of each through the
    // descriptors, in bounded pieces; a file that changes while it is read
    // (its size, modification or status change moves, or it ends early)
    // counts as different.
    enum Bytes_Type { kBytesUnread, kBytesSame, kBytesShorter, kBytesLonger, kBytesOther };
    Bytes_Type CompareBytes(std::string const& a, std::string const& b) const;
    Bytes_Type CompareBytes(SPlace const& a, SPlace const& b) const;
    // Copies a regular file to a name where nothing stands (false: nothing
    // new left behind).
    bool CopyToNew(std::string const& from, std::string const& to) const;
    // A plain file set aside to be compared before its removal goes back
    // under its name, or goes when that name holds the same bytes (*putBack
    // tells which). Anything else under such a name is a stranger's and
    // stays, as does one whose name another file holds now.
    bool PutAsideBack(SPlace const& aside, SPlace const& original, bool* putBack = nullptr) const;
    // The name under which the folder (a root, or one below it reached as
    // every item is) holds a plain file of that inode that isIt takes for
    // the one meant, read at its name, no link followed (with its birth,
    // null where the file system keeps none); "" for none. One pass over
    // the folder's names, a file looked at only for its inode.
    std::string NameOfFileIn(std::string const& folderHfs, unsigned long long inode,
                             std::function<bool(struct stat const&, struct timespec const* birth)> const& isIt) const;
    // Removes a folder that holds nothing but a Finder's ".DS_Store".
    bool RemoveEmptyFolder(std::string const& hfs) const;
    // A name of ours a recovery leaves standing, told once (a copy that may
    // hold a page's only bytes): the file itself is marked as told (an
    // extended attribute), only while it is still the file read, so that the
    // listing of the folders does not tell it again at every start. False
    // where it is not that file or the file system keeps no such mark.
    bool MarkTold(std::string const& hfs, unsigned long long device, unsigned long long inode) const;
    bool Told(SPlace const& place) const;

    // ---- Acts by HFS path: 0 or the errno value of the act. EXDEV: the path
    // lies under none of the folders; ELOOP, ENOTDIR or EXDEV: a folder on
    // the way is a link (LinkOnTheWay names it). Rename alone gives EXDEV
    // only for two file systems (a link on the way is ELOOP there).
    bool Holds(std::string const& hfs) const;
    int Remove(std::string const& hfs) const; // a file, never a folder
    // Removes the name only while it holds a plain file that isIt takes for
    // the one meant, read at the name itself (no link followed, through its
    // folder's descriptor) right before the name goes: nothing stands
    // between the look and the removal but the removal itself. 0; ESTALE
    // when something else stands there (*found, when given, gets what); or
    // the errno value of the act (ENOENT: nothing stands there).
    int RemoveIfIs(std::string const& hfs, std::function<bool(struct stat const&)> const& isIt,
                   struct stat* found = nullptr) const;
    // A new file where nothing stands (O_EXCL, never through a link), shared
    // with the group as every file of ours; *fd keeps it open (flags:
    // O_WRONLY or O_RDWR), else it is closed.
    int CreateNew(std::string const& hfs, int* fd = nullptr, int flags = O_WRONLY) const;
    // A folder and every missing parent below its root; *made gets those
    // made, outermost first.
    int MakeFolders(std::string const& hfs, std::vector<std::string>* made = nullptr) const;
    // Copies a regular file to a name where nothing stands; progress, when
    // given, hears the bytes copied so far. Nothing new is left behind on
    // failure.
    int Copy(std::string const& from, std::string const& to,
             std::function<void(long long done, long long size)> const& progress = {}) const;
    // Removes the file at hfs only if it is still the file before describes
    // (PlatformRemoveUnchangedAt): set aside first under aside, a name beside
    // it the caller's record carries. ready, when given, runs once it is
    // aside and found unchanged, before it goes (an errno value from it puts
    // it back). 0, EBUSY (it changed or a writer holds it: back under its
    // name), or the errno value of a step.
    int RemoveUnchanged(std::string const& hfs, std::string const& aside, struct stat const& before,
                        long long size, std::function<int()> const& ready = {}) const;
    // Copies a regular file to a name where nothing stands, the name taken
    // only once the copy is whole and synced (an unnamed file of the
    // folder's, linked in at the end): no moment shows part of it under any
    // name. EOPNOTSUPP where the file system has no unnamed files.
    int CopyWhole(std::string const& from, std::string const& to) const;
    // Makes the renames, removals and new names in a folder (a root, or one
    // below it reached as every item is) durable: 0 or the errno value.
    int SyncFolder(std::string const& hfs) const;
    bool IsFolder(std::string const& hfs) const;
    bool Stat(std::string const& hfs, struct stat* st) const;
    // A folder's own state: one of the roots (as held open), or one below
    // them reached as every item is.
    bool StatFolder(std::string const& hfs, struct stat* st) const;
    // The folder to name to the operator when an act on hfs failed: the
    // first folder on its way that is a link, else the folder that holds it.
    std::string FolderOf(std::string const& hfs) const;
    // The first folder below the roots on the way to hfs (hfs included) that
    // is not a plain folder (a link, a file); "" when there is none.
    std::string LinkOnTheWay(std::string const& hfs) const;
    // A path a library that insists on a path (libtiff, a header rewrite)
    // can be handed for a file this layer opened: the descriptor's own
    // ("/proc/self/fd/N" as an HFS path).
    static std::string DescriptorPath(int fd);

    // The listing: every folder of each tree (links never followed, at most
    // four deep), each read once.
    struct SEntry {
        std::string name;
        bool regular = false;
        bool hidden = false; // a ".<name>.qvcopy-" or ".qvaside-" name
        SHiddenName hiddenName;
    };
    struct SFolder {
        SPlace place; // the folder itself
        std::vector<SEntry> entries;
    };
    std::vector<SFolder> const& Listing();
    // The hidden names beside an item (copies or asides of it), from the listing.
    std::vector<SEntry const*> HiddenBeside(SPlace const& item, bool asides);
    static SPlace Beside(SPlace const& item, std::string const& name);
    static SPlace Inside(SPlace const& folder, std::string const& name);

private:
    struct SRoot {
        std::string hfs, posix;
        int fd = -1;
    };
    void Walk(size_t root, std::string const& relative, int fd, int depth, std::set<std::pair<dev_t, ino_t>>* seen);
    int OpenParent(SPlace const& place, std::string* leaf) const;
    // A copy's two ends: the source opened (never through a link) with its
    // state, and the folder the copy goes into with the copy's leaf; an
    // errno, with nothing left open, when either cannot be had.
    int OpenCopyEnds(std::string const& from, std::string const& to, int* source, struct stat* st, int* folder,
                     std::string* leaf) const;

    std::vector<SRoot> m_Roots;
    bool m_Listed = false;
    std::vector<SFolder> m_Listing;
    // (root, folder, the name a hidden name stands beside) -> entries
    std::map<std::string, std::vector<SEntry const*>> m_Hidden;
};

// Said once per process for a key (a record's or a file's path).
bool FirstReport(std::string const& key);

} // namespace transfer_records
