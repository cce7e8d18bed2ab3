// The folders a recovery may act in (an input's folder, its output and
// backup folders), held open for one scan. Every act names its item by an
// HFS path, which is placed below one of them and then reached through that
// folder's descriptor at the moment of the act, with no symbolic link
// followed and nothing outside reachable: a folder on the way that was
// swapped for a link makes the act fail, whatever was looked at before.
// Each folder tree is listed once per scan.
#pragma once

#include "platform/FileSystem.h"

#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace transfer_records {

class CJobFolders {
public:
    explicit CJobFolders(std::vector<std::string> const& hfsFolders);
    ~CJobFolders();
    CJobFolders(CJobFolders const&) = delete;
    CJobFolders& operator=(CJobFolders const&) = delete;

    // Where an item lies: which folder, and its path below it ("a/b").
    struct SPlace {
        size_t root = 0;
        std::string relative;
    };
    bool Locate(std::string const& hfs, SPlace* place) const;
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
    // Whether two regular files hold the same bytes.
    bool SameBytes(std::string const& a, std::string const& b) const;
    bool SameBytes(SPlace const& a, SPlace const& b) const;
    // Copies a regular file to a name where nothing stands (false: nothing
    // new left behind).
    bool CopyToNew(std::string const& from, std::string const& to) const;
    // A plain file set aside to be compared before its removal goes back
    // under its name, or goes when that name holds the same bytes (*putBack
    // tells which). Anything else under such a name is a stranger's and
    // stays, as does one whose name another file holds now.
    bool PutAsideBack(SPlace const& aside, SPlace const& original, bool* putBack = nullptr) const;
    // Removes a folder that holds nothing but a Finder's ".DS_Store".
    bool RemoveEmptyFolder(std::string const& hfs) const;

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
    void Walk(size_t root, std::string const& relative, int fd, int depth, std::vector<std::pair<dev_t, ino_t>>* seen);
    int OpenParent(SPlace const& place, std::string* leaf) const;

    std::vector<SRoot> m_Roots;
    bool m_Listed = false;
    std::vector<SFolder> m_Listing;
    // (root, folder, the name a hidden name stands beside) -> entries
    std::map<std::string, std::vector<SEntry const*>> m_Hidden;
};

// Said once per process for a key (a record's or a file's path).
bool FirstReport(std::string const& key);

} // namespace transfer_records
