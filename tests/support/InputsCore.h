// A recording core with inputs of the test kind on disk, for the tests of
// choosing inputs, refreshing them and working on their jobs:
//
//     qvtest::CInputsFixture f;
//     int const id = f.AddTestInput("Proofs", 3);   // three job files
//     f.core.BuildVisibleInputs();
//     f.core.SelectInput(0);                        // a first scan starts
//     f.RunScan();                                  // polled to its end
//
// Input IDs are new in every fixture, so job caches of earlier tests in the
// same program are never read.
#pragma once

#include "core/Quarryview.h"
#include "database/Options.h"
#include "database/Status.h"
#include "inputs/JobManager.h"
#include "inputs/MultiConnectionManager.h"
#include "inputs/cache/DiskGarbageCollector.h"
#include "inputs/cache/Thumbnails.h"
#include "platform/Threads.h"
#include "support/FilesTestSupport.h"
#include "support/FolderTree.h"
#include "support/RecordingCore.h"
#include "support/TestKind.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace qvtest {

// Reaches the session state the tests arrange and read.
class CInputsCore : public CRecordingCore {
public:
    void SetInputState(int index, bool filter, int clientKind, bool clientDefault, int clientID)
    {
        m_CurrentInput = index;
        m_FilterInput = filter;
        m_ClientInputKind = clientKind;
        m_ClientInputDefault = clientDefault;
        m_ClientInputID = clientID;
    }
    void SetNotesEditing(bool on) { m_JobNotesLocked = !on; }
    void SetForegroundBusy(bool on) { m_ForegroundBusy = on; }
    void SetLastRefresh(unsigned long long seconds) { m_LastRefreshTime = seconds; }
    void SetPageOnView(bool on) { m_PageOnView = on; }
    void SetInputActive(bool on) { m_InputActive = on; }
    void SetZoomLevelForTest(int level) { m_ZoomLevel = level; }
    void SetUserAdmin(bool on) { m_CurrentUser.SetAdmin(on); }
    void SetColorManagementForTest(bool on) { m_ColorManagement = on; }
    void SetFindJobState(char const* text, bool option)
    {
        std::snprintf(m_FindJobText, sizeof m_FindJobText, "%s", text);
        m_FindJobOption = option;
    }
    bool FindJobPending() const { return m_FindJobPending; }
    bool InputActive() const { return m_InputActive; }
    bool ForegroundBusy() const { return m_ForegroundBusy; }
    CConnection* Current() { return CurrentInputConnection(); }
};

class CInputsFixture {
public:
    CInputsFixture()
    {
        CConnectionManager* kinds[CQuarryview::kMaxInputKinds] = {};
        int const n = core.MakeInputKindManagers(kinds);
        core.AllInputs()->Init(core.DataBase(), core.UserManager(), core.SiteManager(), core.DiskCache(), n, kinds,
                               false);
        core.ThumbnailManager()->SetManagers(core.DataBase(), core.ColorManager(), core.DotGainManager(),
                                             core.ToneCurveManager());
        core.BuildVisibleInputs();
    }

    static int NewID()
    {
        static int next = 100;
        return next++;
    }

    // Writes count job files ("<name> Job k.qvt", job numbers from 1) into
    // the folder, aged so that a scan takes them.
    void WriteJobs(std::string const& folder, std::string const& name, int count, int first = 1)
    {
        CFolderTree tree(folder);
        for (int k = first; k < first + count; ++k) {
            STestPageFile page;
            page.jobNumber = k;
            page.job = name + " Job " + std::to_string(k);
            page.pageNumber = 1;
            std::string const file = name + " Job " + std::to_string(k) + ".qvt";
            WriteTestPageFile(tree.Posix(file), page);
            tree.Age(file, 3600);
        }
    }

    // A configured input of the test kind with count jobs; its ID.
    int AddTestInput(std::string const& name, int count)
    {
        std::string const folder = scratch.Posix(name + std::to_string(NewID()));
        std::filesystem::create_directories(folder);
        WriteJobs(folder, name, count);
        CTestConnection input;
        input.SetID(NewID());
        input.SetName(name.c_str());
        input.SetImagePath(HFSOf(folder, true).c_str());
        int const at = core.AllInputs()->NumberConnections(kTestConnectionType);
        core.AllInputs()->InsertConnection(at, &input, kTestConnectionType);
        folders.push_back(folder);
        return input.ID();
    }

    // Polls the scan from idle time until it has ended. Each yield gives the
    // scan a turn of about one file (it yields back between files), so the
    // poll sees its states go by; the main thread never sleeps meanwhile,
    // which would let the scan run on alone.
    void RunScan()
    {
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (core.ScanningJobManager() != nullptr && std::chrono::steady_clock::now() < deadline) {
            core.ScanProgress();
            if (core.ScanningJobManager() != nullptr)
                CQVThread::Yield();
        }
    }

    // Gives the running scan turns until it is reading or grouping files
    // (state 2 to 4); false when it ended first or none runs.
    bool ScanUnderWay()
    {
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            CJobManager* scan = core.ScanningJobManager();
            if (scan == nullptr || gBackgroundThread == nullptr)
                return false;
            int const state = scan->ScanState();
            if (state >= kScanReading && state <= kScanSaving)
                return true;
            if (state >= kScanDone)
                return false;
            CQVThread::Yield();
        }
        return false;
    }

    static std::vector<std::string> JobNames(CJobManager* jobs)
    {
        std::vector<std::string> out;
        for (int i = 0; jobs != nullptr && i < jobs->GetJobCount(); ++i)
            out.push_back(jobs->GetJob(i)->JobName());
        std::sort(out.begin(), out.end());
        return out;
    }
    static std::vector<std::string> ExpectedNames(std::string const& name, int count)
    {
        std::vector<std::string> out;
        for (int k = 1; k <= count; ++k)
            out.push_back(name + " Job " + std::to_string(k));
        std::sort(out.begin(), out.end());
        return out;
    }

    CScratchFolder scratch;
    CInputsCore core;
    std::vector<std::string> folders;
};

} // namespace qvtest
