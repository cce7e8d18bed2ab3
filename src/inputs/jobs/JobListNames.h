// What reading one job again under its lock needs to know of the rest of the
// input, kept beside the job list so that the reading costs the job's own
// files, never the list or the folder:
//
// - which job of the list holds a file name in a folder (a job's names are
//   added when it joins the list, and again when it is read again; a job
//   that leaves the list frees its names), and which jobs share a job's
//   number, name and device;
// - for each folder of the input, the names in it that no job of the list
//   held when it was listed: the only names besides the job's own and
//   those freed since that may be files of a job the list does not yet
//   hold in full.
//
// The names a job holds are asked of the job itself: an answer the index
// gives is checked against the list (the holder still in it, holding the
// name where the index says), so a list changed in place makes the index
// answer "not held", never a wrong "held"; a name that is not held is only
// looked at (its header read, and the file kept out when it is another
// job's), so an index that lags behind costs a look, never a file.
//
// A folder's listing is kept while the folder stands as it was listed: its
// inode, modification and change times to the nanosecond. Any name added,
// removed or renamed in it, by this workstation or another, moves its change
// time; a listing is trusted only when the folder's change time lay before
// the listing began (by the clock the file system stamps with), so that a
// change in the same tick as the listing cannot hide behind an unmoved time.
// A folder that changed is listed again (names only), once for every job
// read after it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CRIPJob;
namespace transfer_records {
class CFolderLayer;
}

// The work of one reading of a job, counted where it is done: names handed
// out by folder listings, names looked at as the job's possibly, records of
// the list (jobs, separations, index entries) compared, and files asked
// (stat or open). Tests compare these beside lists of different sizes.
struct SReadAgainWork {
    long namesListed = 0;
    long namesConsidered = 0;
    long recordsCompared = 0;
    long filesAsked = 0;
};

class CJobListNames {
public:
    // The clock a listing's start is read from: nanoseconds since 1970, as
    // coarse as the file system's stamps (tests put in their own).
    using Clock = int64_t (*)();
    static void SetClock(Clock clock);
    static int64_t Now();

    void Clear();
    // Separations indexed so far (Add counts each): what making or keeping
    // up the index has cost.
    long Indexed() const { return m_Indexed; }
    // A job in the list (newly, or read again): its names and its key.
    void Add(CRIPJob const* job);
    // A job of the list whose files changed: its names again (nothing for
    // a job the index does not hold, such as a copy).
    void Renew(CRIPJob const* job);
    // A job about to leave the list (its record then goes): its names are free.
    void Drop(CRIPJob const* job);

    // Whether a job of the list other than job holds the name (relative to
    // its folder) at the location.
    bool HeldByOther(int location, std::string const& name, CRIPJob const* job, SReadAgainWork* work) const;
    // The jobs of the list, other than job, of job's number, name and device.
    std::vector<CRIPJob const*> SameJobs(CRIPJob const* job, SReadAgainWork* work) const;

    // The names in the place (folder + sub, sub "" or "Setup:") that no job
    // of the list held when it was listed, and those freed since, each
    // relative to folder (sub in front); accepted says which item names the
    // input's kind takes. The place is listed again when it changed since,
    // through the layer (no link followed). False when it cannot be listed.
    bool FreeNames(transfer_records::CFolderLayer const& at, int location, std::string const& folder,
        std::string const& sub, std::function<bool(std::string const&)> const& accepted,
        std::vector<std::string>* names, SReadAgainWork* work);

private:
    struct SHolder {
        CRIPJob const* job = nullptr;
        int page = -1;
        int sep = -1;
    };
    struct SFolderState {
        uint64_t device = 0, inode = 0;
        int64_t modifiedNs = 0, changedNs = 0;
        bool operator==(SFolderState const&) const = default;
    };
    struct SListing {
        SFolderState state;
        bool trusted = false;
        std::vector<std::string> free; // relative to the location's folder
    };

    static std::string NameKey(int location, std::string const& name);
    static std::string JobKey(CRIPJob const* job);
    bool Holds(SHolder const& holder, int location, std::string const& name) const;
    bool StateOf(transfer_records::CFolderLayer const& at, std::string const& place, SFolderState* state) const;

    long m_Indexed = 0;
    std::unordered_set<CRIPJob const*> m_Live;
    std::unordered_map<std::string, SHolder> m_Names;
    std::unordered_map<std::string, std::vector<CRIPJob const*>> m_Jobs;
    std::map<std::string, SListing> m_Listings; // by location and place
    std::map<std::string, std::set<std::string>> m_Freed; // names freed since, by location and place
};
