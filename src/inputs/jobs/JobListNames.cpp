/*
 * Keeps an in-memory index from file names and job identities to job pointers, plus folder
 * listings that are reused while a folder's state is unchanged. Add fills the index and Drop
 * retires a job, leaving its name entries behind; lookups therefore check an entry against the
 * live set and the job's current pages before believing it. FreeNames joins the two halves: it
 * lists a folder, filters out held names through the same check, and adds names that Drop freed
 * after that listing.
 */
#include "inputs/jobs/JobListNames.h"

#include "foundation/Folders.h"
#include "inputs/RIPJob.h"
#include "inputs/folders/FolderLayer.h"

#include <atomic>
#include <sys/stat.h>
#include <time.h>

namespace {

int64_t CoarseNow()
{
    // The clock the kernel stamps file times with: a change after this
    // reading gets a time no earlier than it.
    struct timespec now;
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

std::atomic<CJobListNames::Clock> g_Clock{&CoarseNow};

// "Setup:" of "Setup:name", "" of a name in the folder itself.
std::string PlaceOf(std::string const& name)
{
    // The colon stays in the result so that it equals the sub passed to FreeNames: "Setup:a" gives
    // "Setup:", and Drop and FreeNames then build the same key.
    size_t const colon = name.find(':');
    return colon == std::string::npos ? std::string() : name.substr(0, colon + 1);
}

} // namespace

void CJobListNames::SetClock(Clock clock)
{
    g_Clock = clock != nullptr ? clock : &CoarseNow;
}

int64_t CJobListNames::Now()
{
    return g_Clock.load()();
}

std::string CJobListNames::NameKey(int location, std::string const& name)
{
    // The line break keeps number and name apart: location 1 with "2a" gives "1\n2a", location 12
    // with "a" gives "12\na".
    return std::to_string(location) + '\n' + name;
}

std::string CJobListNames::JobKey(CRIPJob const* job)
{
    return std::to_string(job->JobNumber()) + '\n' + job->JobName() + '\n' + job->DevName();
}

void CJobListNames::Clear()
{
    m_Live.clear();
    m_Names.clear();
    m_Jobs.clear();
}

void CJobListNames::Add(CRIPJob const* job)
{
    if (job == nullptr)
        return;
    m_Live.insert(job);
    for (int p = 0; p < job->GetPageCount(); ++p) {
        CRIPPage const* page = job->GetPage(p);
        for (int s = 0; s < page->GetSepCount(); ++s) {
            ++m_Indexed;
            // The last job added under a name takes the entry. Names the job held before a new
            // reading stay in the map, and Holds turns them down.
            m_Names[NameKey(job->Location(), page->GetSep(s)->FileName())] = SHolder{job, p, s};
        }
    }
    std::vector<CRIPJob const*>& same = m_Jobs[JobKey(job)];
    // Add runs again for a job that is read again, so its pointer is entered here only once per
    // key.
    for (CRIPJob const* known : same)
        if (known == job)
            return;
    same.push_back(job);
}

void CJobListNames::Renew(CRIPJob const* job)
{
    if (job != nullptr && m_Live.count(job) > 0)
        Add(job);
}

void CJobListNames::Drop(CRIPJob const* job)
{
    // Must run while the job's record still exists, since its pages and key are read below. A
    // second Drop of the same job finds nothing to erase and ends here.
    if (job == nullptr || m_Live.erase(job) == 0)
        return;
    for (int p = 0; p < job->GetPageCount(); ++p) {
        CRIPPage const* page = job->GetPage(p);
        for (int s = 0; s < page->GetSepCount(); ++s) {
            std::string const name = page->GetSep(s)->FileName();
            m_Freed[NameKey(job->Location(), PlaceOf(name))].insert(name);
        }
    }
    auto const same = m_Jobs.find(JobKey(job));
    if (same != m_Jobs.end())
        std::erase(same->second, job);
}

bool CJobListNames::Holds(SHolder const& holder, int location, std::string const& name) const
{
    CRIPJob const* job = holder.job;
    // The live check comes before the first use of the pointer: an entry can outlast its job's
    // record.
    if (job == nullptr || m_Live.count(job) == 0 || job->Location() != location || holder.page >= job->GetPageCount())
        return false;
    CRIPPage const* page = job->GetPage(holder.page);
    return holder.sep < page->GetSepCount() && name == page->GetSep(holder.sep)->FileName();
}

bool CJobListNames::HeldByOther(int location, std::string const& name, CRIPJob const* job, SReadAgainWork* work) const
{
    ++work->recordsCompared;
    auto const found = m_Names.find(NameKey(location, name));
    if (found == m_Names.end() || found->second.job == job)
        return false;
    return Holds(found->second, location, name);
}

std::vector<CRIPJob const*> CJobListNames::SameJobs(CRIPJob const* job, SReadAgainWork* work) const
{
    std::vector<CRIPJob const*> jobs;
    std::string const key = JobKey(job);
    auto const found = m_Jobs.find(key);
    if (found == m_Jobs.end())
        return jobs;
    for (CRIPJob const* other : found->second) {
        ++work->recordsCompared;
        // The key is built anew because a job's number, name or device may have changed since it
        // was filed under this one.
        if (other != job && m_Live.count(other) > 0 && JobKey(other) == key)
            jobs.push_back(other);
    }
    return jobs;
}

bool CJobListNames::StateOf(
    transfer_records::CFolderLayer const& at, std::string const& place, SFolderState* state) const
{
    struct stat st;
    if (!at.StatFolder(place, &st) || !S_ISDIR(st.st_mode))
        return false;
    state->device = static_cast<uint64_t>(st.st_dev);
    state->inode = static_cast<uint64_t>(st.st_ino);
    state->modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    state->changedNs = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return true;
}

bool CJobListNames::FreeNames(transfer_records::CFolderLayer const& at, int location, std::string const& folder,
    std::string const& sub, std::function<bool(std::string const&)> const& accepted, std::vector<std::string>* names,
    SReadAgainWork* work)
{
    names->clear();
    std::string const place = folder + sub;
    std::string const key = NameKey(location, sub);
    SFolderState now;
    ++work->filesAsked;
    if (!StateOf(at, place, &now))
        return true; // nothing there to be the job's
    SListing& listing = m_Listings[key];
    if (!listing.trusted || !(listing.state == now)) {
        // Read before the folder's state is taken: a change after this moment then carries a stamp
        // no earlier than start, which the test for trust below relies on.
        int64_t const start = Now();
        SFolderState before;
        ++work->filesAsked;
        if (!StateOf(at, place, &before))
            return true;
        std::vector<std::string> free;
        CFolderIterator items;
        int status = 0;
        std::string path = place;
        if (!items.Open(path.data(), &status, false))
            return true;
        for (;;) {
            char* name = nullptr;
            bool isFile = false, error = false;
            if (!items.NextItem(&name, &isFile, nullptr, &error, &status)) {
                if (error)
                    return false;
                break;
            }
            ++work->namesListed;
            std::string const relative = sub + name;
            if (!isFile || !accepted(relative))
                continue;
            ++work->recordsCompared;
            auto const held = m_Names.find(NameKey(location, relative));
            if (held == m_Names.end() || !Holds(held->second, location, relative))
                free.push_back(relative);
        }
        SFolderState after;
        ++work->filesAsked;
        bool const still = StateOf(at, place, &after) && after == before;
        // The state from before the listing is kept, so a change made during it shows as a
        // difference at the next call.
        listing.state = before;
        listing.free = std::move(free);
        // Trusted only when nothing could have changed the folder within
        // the time stamp it shows: a change after the listing began stamps
        // a time no earlier than its start.
        listing.trusted = still && before.changedNs < start && before.modifiedNs < start;
        // The new listing already counts dropped jobs' names as free, so the older freed names are
        // no longer needed.
        m_Freed.erase(key);
    }
    *names = listing.free;
    auto const freed = m_Freed.find(key);
    if (freed != m_Freed.end())
        names->insert(names->end(), freed->second.begin(), freed->second.end());
    return true;
}
