// CDownSampleServer: builds the reduction levels of the current input's
// separations while the program is idle, one separation file at a time, so
// that pages open quickly later.
//
// The core attaches the job manager of the input after each completed scan,
// calls DownSampleIdle from its idle work and StopDownSample before anything
// that touches the files of jobs or separations:
//
//     server.SetMode(7);                 // every level (see CDownSampleManager)
//     server.SetWorkSpace(workspace);
//     server.SetJobManager(jobs);        // after a scan
//     ... idle: if (server.DownSampleIdle(false)) redraw the selected job ...
//     server.StopDownSample(true, false); // before deleting the selected jobs
//
// It serves the separation with the oldest file date that is neither reduced
// nor on view, in the input, hold, approved and rejected folders; a file of
// several channels is reduced once, through its channel 0, and not while a
// separation of its page is on view. A separation is marked down-sampled
// (its levels are complete; the mark is kept in the job cache) when its
// reduction starts or finds every level current, and unmarked when the
// reduction is stopped or fails. One that cannot be started (a missing file,
// a failed start) stays unmarked and is not tried again until the next scan
// attaches a job manager. A separation dated 0 is never served, and never
// holds up the others.
//
// Main thread only. A nested call of DownSampleIdle (from an event loop run
// inside a slice) returns false at once.
#pragma once

#include "inputs/ScanPaths.h"

#include <memory>
#include <set>
#include <string>

class CDotGainManager;
class CDownSampleManager;
class CJobManager;
class CRIPJob;
class CRIPPage;
class CRIPSep;

// Ticks of reduction one idle call may spend.
constexpr unsigned kDownSampleIdleTicks = 6;

class CDownSampleServer : public CScanPaths {
public:
    CDownSampleServer();
    // Drops a running reduction with its unfinished files.
    virtual ~CDownSampleServer();
    CDownSampleServer(CDownSampleServer const&) = delete;
    CDownSampleServer& operator=(CDownSampleServer const&) = delete;

    // ---- Settings the core gives (none owned) ----
    void SetDotGainManager(CDotGainManager* manager) { m_DotGainManager = manager; }
    void SetDotGainEnabled(bool on) { m_DotGain = on; }
    void SetDotGainIndex(int index) { m_DotGainIndex = index; }
    // The level selection handed to the down-sample manager; 1 (nothing) until set.
    void SetMode(int mode) { m_Mode = mode; }
    int Mode() const { return m_Mode; }
    bool ExtraLadders() const { return m_ExtraLadders; }
    void SetExtraLadders(bool on) { m_ExtraLadders = on; }
    void SetWorkSpace(char const* folder);

    // Attaches the job manager of the input to serve (a new one forgets the
    // separations that could not be started). With none: the separation
    // being reduced is unmarked and forgotten; its reduction is not stopped
    // but polled to its end by later idle calls.
    void SetJobManager(CJobManager* jobs);
    // Both false: detaches and stops. jobFlag: stops when the job being
    // reduced is selected; separationFlag: when the separation (for a file
    // of several channels, any separation of its page) is selected. What is
    // stopped is unmarked; a stopped reduction deletes its unfinished files.
    void StopDownSample(bool jobFlag, bool separationFlag);
    // One idle step: at most 6 ticks of reduction, or one slice. True when a
    // separation was completed and its job is selected (or no page is known).
    bool DownSampleIdle(bool oneSlice);

    // ---- What the core reads ----
    bool Running() const { return m_Manager != nullptr; }
    CDownSampleManager const* Manager() const { return m_Manager.get(); }
    bool Finished() const { return m_Finished; }
    CJobManager* JobManager() const { return m_JobManager; }
    CRIPJob* Job() const { return m_Job; }
    CRIPPage* Page() const { return m_Page; }
    CRIPSep* Separation() const { return m_Sep; }

    // ---- Steps (public for the tests) ----
    // Remembers the next separation to reduce; *pending when some are left
    // only because they are on view (or reduced through another channel).
    bool FindNextSeparation(bool* pending);
    enum StartResult { kStartFailed, kStartRunning, kStartCurrent };
    StartResult StartSeparation();
    // The running manager's next step: 2 reducing, 5 finished, 7 failed, or
    // another status it ended with; the manager is dropped unless it is 2.
    int PollDownSample();

private:
    void Forget();
    void Unmark();
    // Where a separation's file is, as the tried marks know it.
    std::string SeparationKey(CRIPJob const* job, CRIPSep const* sep) const;

    bool m_Busy = false;
    bool m_Finished = false;
    std::unique_ptr<CDownSampleManager> m_Manager;
    CJobManager* m_JobManager = nullptr;
    CRIPJob* m_Job = nullptr;
    CRIPPage* m_Page = nullptr;
    CRIPSep* m_Sep = nullptr;
    bool m_DotGain = false;
    int m_DotGainIndex = 0;
    CDotGainManager* m_DotGainManager = nullptr;
    int m_Mode = 1;
    bool m_ExtraLadders = false;
    std::string m_WorkSpace;
    // Separations whose reduction could not start (or failed) since the job
    // manager was attached.
    std::set<std::string> m_Tried;
};
