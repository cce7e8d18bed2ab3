/*
 * Makes the missing reduction levels of served separations, one separation at a time, in short
 * turns of DownSampleIdle. A turn with no build in hand lets FindNextSeparation choose a
 * separation and StartSeparation open a manager for it; PollDownSample then moves that build on,
 * in this turn and the following ones. The job, page and separation pointers are borrowed from the
 * job manager, so StopDownSample or SetJobManager with null has to drop them before those objects
 * go. A separation is marked as soon as its build starts, and the mark is taken back if the build
 * fails or is stopped.
 */
#include "inputs/cache/DownSampleServer.h"

#include "database/DotGain.h"
#include "foundation/Memory.h"
#include "foundation/Paths.h"
#include "inputs/Connection.h"
#include "inputs/JobManager.h"
#include "inputs/RIPJob.h"
#include "inputs/cache/DownSampleManager.h"

namespace {

// The locations served: a folder input's input folder, held, approved and rejected jobs.
bool Served(int location)
{
    return location == kScanPathInput || location == kScanPathHold || location == kScanPathApproved
           || location == kScanPathRejected;
}

} // namespace

CDownSampleServer::CDownSampleServer() = default;

CDownSampleServer::~CDownSampleServer() = default;

void CDownSampleServer::SetWorkSpace(char const* folder) { m_WorkSpace = folder != nullptr ? folder : ""; }

void CDownSampleServer::Forget()
{
    m_Job = nullptr;
    m_Page = nullptr;
    m_Sep = nullptr;
}

void CDownSampleServer::Unmark()
{
    // Without a manager the build has ended, and the pointer may still name a separation whose
    // levels are complete: its mark must stay. So this has to run before Forget and before the
    // manager is reset.
    if (m_Manager != nullptr && m_Sep != nullptr)
        m_Sep->SetDownSampled(false);
}

// Failures are remembered by location, folder and file name rather than by pointer, so a
// separation moved to another location gets a new key and is tried again.
std::string CDownSampleServer::SeparationKey(CRIPJob const* job, CRIPSep const* sep) const
{
    std::string folder;
    if (m_JobManager != nullptr)
        BuildScanPath(job->Location(), m_JobManager->GetImagePath(), &folder);
    return std::to_string(job->Location()) + "|" + folder + sep->FileName();
}

void CDownSampleServer::SetJobManager(CJobManager* jobs)
{
    // Passing the same job manager again keeps the list of failures; another one starts with an
    // empty list.
    if (jobs != m_JobManager)
        m_Tried.clear();
    m_JobManager = jobs;
    if (jobs == nullptr) {
        // A build under way is kept: DownSampleIdle carries it to its end with no separation left
        // to mark.
        Unmark();
        Forget();
    }
}

void CDownSampleServer::StopDownSample(bool jobFlag, bool separationFlag)
{
    // Both flags off means a full stop, whatever is selected. Resetting the manager drops a
    // running build with its files.
    if (!jobFlag && !separationFlag) {
        m_JobManager = nullptr;
        m_Tried.clear();
        Unmark();
        Forget();
        m_Manager.reset();
        return;
    }
    if (m_JobManager == nullptr || m_Manager == nullptr)
        return;
    bool stop = false;
    if (jobFlag && m_Job != nullptr && m_Job->Selected()) {
        // All separations of the job lose their marks, not just the one being built, so finished
        // ones are checked again later.
        for (int p = 0; p < m_Job->GetPageCount(); ++p) {
            CRIPPage* page = m_Job->GetPage(p);
            for (int s = 0; s < page->GetSepCount(); ++s)
                page->GetSep(s)->SetDownSampled(false);
        }
        stop = true;
    }
    if (separationFlag && m_Page != nullptr && m_Sep != nullptr) {
        bool selected = m_Sep->Selected();
        // Where a file holds several channels, selecting any separation of the page counts as
        // selecting this one.
        if (m_Page->ChannelsPerFile() != 1)
            for (int s = 0; s < m_Page->GetSepCount() && !selected; ++s)
                selected = m_Page->GetSep(s)->Selected();
        if (selected) {
            m_Sep->SetDownSampled(false);
            stop = true;
        }
    }
    // A reduction of something not selected goes on. What was stopped is
    // forgotten: the operation that stops it may delete its job or page.
    if (stop) {
        m_Manager.reset();
        Forget();
    }
}

// Picks the unmarked separation with the earliest file date; of equal dates the first met wins, so
// dates 300, 100, 100 give the second. Viewed separations and channels other than 0 are passed
// over but set pending, which keeps the job manager for a later look.
bool CDownSampleServer::FindNextSeparation(bool* pending)
{
    *pending = false;
    if (m_JobManager == nullptr)
        return false;
    CRIPJob* bestJob = nullptr;
    CRIPPage* bestPage = nullptr;
    CRIPSep* bestSep = nullptr;
    uint64_t bestDate = 0;
    for (int j = 0; j < m_JobManager->GetJobCount(); ++j) {
        CRIPJob* job = m_JobManager->GetJob(j);
        if (!Served(job->Location()))
            continue;
        for (int p = 0; p < job->GetPageCount(); ++p) {
            CRIPPage* page = job->GetPage(p);
            bool pageViewed = false;
            if (page->ChannelsPerFile() != 1)
                for (int s = 0; s < page->GetSepCount() && !pageViewed; ++s)
                    pageViewed = page->GetSep(s)->Viewing();
            for (int s = 0; s < page->GetSepCount(); ++s) {
                CRIPSep* sep = page->GetSep(s);
                if (sep->DownSampled())
                    continue;
                if (sep->Viewing() || pageViewed || sep->Channel() != 0) {
                    *pending = true;
                    continue;
                }
                // Undated files are never served; they must not hold up the dated ones.
                uint64_t const date = uint64_t(sep->FileDate());
                if (date == 0 || (bestSep != nullptr && date >= bestDate))
                    continue;
                // A failed separation does not set pending, so failures alone do not keep the
                // server looking.
                if (!m_Tried.empty() && m_Tried.count(SeparationKey(job, sep)) != 0)
                    continue;
                bestJob = job;
                bestPage = page;
                bestSep = sep;
                bestDate = date;
            }
        }
    }
    if (bestSep == nullptr)
        return false;
    m_Job = bestJob;
    m_Page = bestPage;
    m_Sep = bestSep;
    return true;
}

CDownSampleServer::StartResult CDownSampleServer::StartSeparation()
{
    if (m_JobManager == nullptr || m_Job == nullptr || m_Page == nullptr || m_Sep == nullptr)
        return kStartFailed;
    std::unique_ptr<CDownSampleManager> manager(m_JobManager->NewDownSampleManager());
    if (manager == nullptr)
        return kStartFailed;
    if (m_DotGainManager != nullptr && m_Page->RasterDepth() == 1) {
        SJobViewSettings const settings = m_Job->ViewSettings();
        // A job's own dot gain set goes before the server's, and applies even when the server's
        // dot gain is off.
        if (m_DotGain || settings.ownDotGainSet != 0) {
            int const index = settings.ownDotGainSet != 0 ? m_DotGainManager->DotGainIndex(settings.dotGainSet)
                                                          : m_DotGainIndex;
            if (CDotGainSet* set = m_DotGainManager->GetDotGain(index))
                manager->SetDotGain(true, set);
        }
    }
    std::string folder;
    BuildScanPath(m_Job->Location(), m_JobManager->GetImagePath(), &folder);
    std::string const path = folder + m_Sep->FileName();
    if (folder.empty() || !FileExists(path.c_str()))
        return kStartFailed;
    CConnection* input = m_JobManager->Connection();
    bool const ok = manager->StartDownSample(folder.c_str(), m_Sep->FileName(), uint64_t(m_Sep->FileDate()), m_Mode, 0,
                                             m_ExtraLadders, 0, 0, input != nullptr ? input->ID() : -1,
                                             m_Job->JobNumber(), m_WorkSpace.c_str());
    if (!ok)
        return kStartFailed;
    // Only a started build is kept. In the other cases the local manager is destroyed on return,
    // and idle status means that no level was missing.
    if (manager->DownSampleStatus() == kDownSampleStarted) {
        m_Manager = std::move(manager);
        return kStartRunning;
    }
    return manager->DownSampleStatus() == kDownSampleIdle ? kStartCurrent : kStartFailed;
}

// Takes one step. The manager survives only when running is returned; bands done is returned only
// after the files were finished too.
int CDownSampleServer::PollDownSample()
{
    if (m_Manager == nullptr)
        return kDownSampleIdle;
    int const status = m_Manager->DownSampleStatus();
    switch (status) {
    case kDownSampleStarted:
    case kDownSampleRunning:
    case kDownSampleSmallClosed:
        // The slice that reduces the last band still reports running; the next poll sees the new
        // status and finishes the files.
        if (m_Manager->DownSampleBands(false))
            return kDownSampleRunning;
        m_Manager.reset();
        return kDownSampleFailed;
    case kDownSampleBandsDone: {
        bool const ok = m_Manager->EndDownSample();
        m_Manager.reset();
        return ok ? kDownSampleBandsDone : kDownSampleFailed;
    }
    default:
        m_Manager.reset();
        return status;
    }
}

bool CDownSampleServer::DownSampleIdle(bool oneSlice)
{
    // A call arriving from inside a slice must not touch the manager that slice is using.
    if (m_Busy)
        return false;
    m_Finished = false;
    m_Busy = true;
    bool result = false;

    if (m_JobManager != nullptr && m_Manager == nullptr) {
        bool pending = false;
        if (FindNextSeparation(&pending)) {
            switch (StartSeparation()) {
            case kStartRunning:
            case kStartCurrent: m_Sep->SetDownSampled(true); break;
            case kStartFailed:
                // Left unmarked (it has no levels), and not tried again in a loop.
                m_Tried.insert(SeparationKey(m_Job, m_Sep));
                break;
            }
        } else if (!pending) {
            // Nothing to start and nothing pending: later turns do no searching until
            // SetJobManager is called again.
            m_JobManager = nullptr;
            m_Tried.clear();
            Forget();
        }
    }

    if (m_Manager != nullptr) {
        // With oneSlice the deadline is now, so the loop polls exactly once. The signed difference
        // holds when the tick counter wraps: tick 0xFFFFFFFE against deadline 5 gives -7, still
        // before it.
        unsigned const deadline = GetTicks() + (oneSlice ? 0 : kDownSampleIdleTicks);
        int status;
        do
            status = PollDownSample();
        while ((status == kDownSampleRunning || status == kDownSampleSmallClosed) && int(GetTicks() - deadline) < 0);
        if (status == kDownSampleBandsDone) {
            m_Finished = true;
            if (m_Page != nullptr) {
                // Only a positive ID is negated, so another separation finishing on the same page
                // does not turn it back.
                if (m_Page->ThumbnailID() > 0)
                    m_Page->SetThumbnailID(-m_Page->ThumbnailID());
                result = m_Job == nullptr || m_Job->Selected();
            } else {
                result = true;
            }
        } else if (status == kDownSampleFailed && m_Sep != nullptr) {
            // Its levels are not complete: unmarked, and not tried again in a loop.
            m_Sep->SetDownSampled(false);
            if (m_JobManager != nullptr && m_Job != nullptr)
                m_Tried.insert(SeparationKey(m_Job, m_Sep));
        }
    }

    m_Busy = false;
    return result;
}
