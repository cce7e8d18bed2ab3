// A recording core with a page on view, for the tests of the view commands:
// a test job manager with one job, a test roam manager over its
// separations, and a recording page view attached to it. The records the
// hooks are handed are kept whole (the zoom levels, the selection window's
// state, the job-button flags), each redraw the core asks for is logged, and
// the status record is saved into a counting store.
//
//     qvtest::CViewCore core;
//     core.ShowPage({"A.pgb", "B.pgb"});    // selected, on view at 100 %
//     core.ToggleTrapBlack();
//     EXPECT_EQ(core.store.statusSaves, 1);
//     EXPECT_EQ(core.redraws, (std::vector<std::array<int, 3>>{{0, 0, 0}}));
#pragma once

#include "core/ViewRecords.h"
#include "database/DataBase.h"
#include "database/Records.h"
#include "database/Status.h"
#include "inputs/MultiConnectionManager.h"
#include "inputs/cache/DiskGarbageCollector.h"
#include "viewmodel/RoamManager.h"

#include "support/RecordingCore.h"
#include "support/RecordingPageView.h"
#include "support/TestKind.h"
#include "support/TestRoamManager.h"
#include "viewmodel/RoamFixtures.h"

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace qvtest {

// A settings store that keeps the status record in memory and counts its saves.
class CCountingStore : public CDataBase {
public:
    int statusSaves = 0;
    std::vector<uint8_t> lastStatus;

    bool Open(char const*) override { return true; }
    bool Close(bool) override { return true; }
    bool Write(void const* buffer, int size, int type, int) override
    {
        if (type == kTypeStatus) {
            ++statusSaves;
            auto const* b = static_cast<uint8_t const*>(buffer);
            lastStatus.assign(b, b + size);
        }
        return true;
    }
    bool Read(void*, int, int, int) override { return false; }
};

class CViewCore : public CRecordingCore {
public:
    CCountingStore store;
    std::vector<std::array<int, 3>> redraws;
    std::vector<SLevelInfo> zoomLevels;
    int zoomCount = -1, zoomCurrent = -1;
    std::vector<SSelectionWindowState> selectionStates;
    std::vector<std::string> jobButtons; // 8 bytes of 0 and 1 each, as "01000000"

    // Not owned: the core deletes its job and roam managers.
    CTestJobManager* jobs = nullptr;
    CTestRoamManager* roam = nullptr;
    std::unique_ptr<CRecordingPageView> view;

    CViewCore() { StatusManager()->Init(&store); }
    ~CViewCore() override
    {
        // The page view goes before the roam manager it is attached to.
        if (view)
            view->Detach();
        SetRoamBase(nullptr);
    }

    // A job of one page of these separation files (selected) and, unless
    // show is false, the page on view at its 100 % level through a test roam
    // manager whose managers have the given reduction factors.
    void ShowPage(std::vector<std::string> const& files, bool show = true,
                  std::vector<int> const& factors = {1, 2, 4, 8}, int width = 64, int height = 48,
                  double xResolution = 300, double yResolution = 300)
    {
        jobs = new CTestJobManager();
        SetJobManagerForTest(jobs);
        SRoamPage page = RoamPageOf(files, width, height);
        page.xResolution = xResolution;
        page.yResolution = yResolution;
        AddRoamJob(*jobs, 7, {page});
        // The page list leaves the separations selected, not the page.
        jobs->GetJob(0)->GetPage(0)->Deselect();
        if (!show)
            return;
        roam = new CTestRoamManager();
        for (std::string const& f : files)
            roam->AddPage(f, width, height, int(xResolution), int(yResolution));
        roam->script = [factors](CScriptedDownSampleManager& m) {
            m.factors = factors;
            m.startStatus = kDownSampleIdle;
        };
        roam->Initialize(jobs, "In:", 1, 0, false, 0, 0, "", 0, 800, 600, 0, 3, "Work:");
        roam->SyncViewedSeparations();
        SetRoamManagerForTest(roam);
        m_PageOnView = true;
        m_ZoomLevel = roam->DownSampleLevel();
        view = std::make_unique<CRecordingPageView>(300, 200, 600, 400);
        view->Attach(roam, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1, 1, 0.0f, 0,
                     0, 0);
        SetRoamBase(view.get());
    }

    // Makes an input of the test kind (images in that folder, "" none) the
    // current visible input, with the job of ShowPage its current job.
    CConnection* UseVisibleInput(std::string const& imagePathHFS = "")
    {
        CConnectionManager* kinds[kMaxInputKinds] = {};
        int const n = MakeInputKindManagers(kinds);
        VisibleInputs()->Init(DataBase(), UserManager(), SiteManager(), DiskCache(), n, kinds, false);
        CTestConnection input;
        input.SetName("Proofs");
        input.SetImagePath(imagePathHFS.c_str());
        VisibleInputs()->InsertConnection(0, &input, kTestConnectionType);
        CConnection* stored = VisibleInputs()->GetConnection(0, kConnectionAll);
        stored->SetCurrentJob(0);
        if (jobs != nullptr)
            jobs->SetContext(nullptr, stored, nullptr, nullptr, nullptr, 0);
        m_CurrentInput = 0;
        return stored;
    }

    // Reaches the protected state a test arranges.
    void SetPageOnView(bool on) { m_PageOnView = on; }
    void SetZoomLevelForTest(int level) { m_ZoomLevel = level; }
    void SetViewSize(int width, int height)
    {
        m_ViewWidth = width;
        m_ViewHeight = height;
    }
    void SetPrintFlags(bool pending, bool printing)
    {
        m_PrintPending = pending;
        m_Printing = printing;
    }
    void SetEditing(bool dotGain, bool toneCurve)
    {
        m_DotGainStoredInUse = !dotGain;
        m_ToneCurveStoredInUse = !toneCurve;
    }
    CToneCurveSet& ToneCurveWorking() { return m_ToneCurveWorking; }
    void SetCurrentInputForTest(int index) { m_CurrentInput = index; }
    void SetCropSetForTest(int index) { m_CropSelectionSet = index; }
    void SetForegroundBusy(bool on) { m_ForegroundBusy = on; }
    bool ForegroundBusy() const { return m_ForegroundBusy; }
    CUser& User() { return m_CurrentUser; }
    void SetRights(bool canDelete, bool canOutput, bool canApprove = true, bool canReject = true)
    {
        m_CurrentUser.SetCanDelete(canDelete);
        m_CurrentUser.SetCanOutput(canOutput);
        m_CurrentUser.SetCanApprove(canApprove);
        m_CurrentUser.SetCanReject(canReject);
    }

    // ---- Hooks whose records are kept ----
    void UpdateView(int change, int dx, int dy) override
    {
        redraws.push_back({change, dx, dy});
        CQuarryview::UpdateView(change, dx, dy);
    }
    void UIUpdateZoomLevelMenu(SLevelInfo* levels, int current, int count) override
    {
        CRecordingCore::UIUpdateZoomLevelMenu(levels, current, count);
        zoomLevels.assign(levels, levels + count);
        zoomCount = count;
        zoomCurrent = current;
    }
    void UIUpdateSelectionWindow(void* record) override
    {
        CRecordingCore::UIUpdateSelectionWindow(record);
        selectionStates.push_back(*static_cast<SSelectionWindowState*>(record));
    }
    void UIEnableJobButtons(char* flags) override
    {
        CRecordingCore::UIEnableJobButtons(flags);
        std::string bits;
        for (int i = 0; i < 8; ++i)
            bits += flags[i] != 0 ? '1' : '0';
        jobButtons.push_back(bits);
    }

    // The names of the hooks called, in order, among those given.
    std::vector<std::string> HookOrder(std::vector<std::string> const& among) const
    {
        std::vector<std::string> out;
        for (SCall const& c : Calls())
            for (std::string const& name : among)
                if (c.name == name)
                    out.push_back(name);
        return out;
    }
};

} // namespace qvtest
