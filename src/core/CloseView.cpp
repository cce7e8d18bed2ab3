// Closing the page view, and keeping it in step with the selection.
#include "core/Quarryview.h"

#include "core/ViewCoreCalls.h"
#include "database/Status.h"
#include "inputs/JobManager.h"
#include "inputs/cache/DownSampleServer.h"
#include "viewmodel/RoamManager.h"

void CQuarryview::CloseView()
{
    if (!m_DotGainStoredInUse)
        CommitDotGainSet(true);
    if (!m_ToneCurveStoredInUse)
        CommitToneCurveSet(true);
    StoreCropSelection();
    // Editing ends here even when a tone-curve commit failed: its edits stay
    // in the working copy and are no longer shown.
    m_PageOnView = false;
    m_PrintPending = false;
    m_Printing = false;
    m_DotGainStoredInUse = true;
    m_ToneCurveStoredInUse = true;
    UIResetApplicationState();
    CRoamBase* view = UIGetRoamBase();
    m_LastMeasurementTool = viewcore::LastMeasurementTool(view, m_LastMeasurementTool);
    viewcore::Detach(view);
    delete m_RoamManager;
    m_RoamManager = nullptr;
    UIRefreshPageList(false);
    m_ZoomLevel = 0;
    UpdateZoomLevelMenu();
    RefreshDataSetWindows(true);
    // The status record keeps the user's choice: these windows come back
    // with the next view.
    CStatusManager const& s = *m_StatusManager;
    UIShowSelectionWindow(false);
    if (s.MeasurementTools == 1)
        UIShowToolsWindow(false);
    if (s.MagnifierWindow == 1)
        UIShowMagnifierWindow(false);
    if (s.DuplexView == 1)
        UIShowDuplexWindow(false, s.DuplexFlip);
    UISetTrafficLights(false, false);
    m_ForegroundBusy = false;
}

void CQuarryview::SyncViewWithSelection()
{
    bool operations[kSelectionOperationCount] = {};
    if (m_JobManager != nullptr)
        m_JobManager->GetSelectionOperations(operations);
    if (!m_CurrentUser.GetCanDelete())
        for (int i = 1; i < kSelectionOperationCount; ++i)
            operations[i] = false;
    bool const open = m_PageOnView && m_RoamManager != nullptr;
    if (operations[0] && open) {
        bool const compare = m_StatusManager->CompareSeparations == 1 && SelectedSeparationsAre(0, 2);
        m_RoamManager->SetCompareSeparations(compare);
        m_DownSampleServer->StopDownSample(false, true);
        if (m_RoamManager->SyncViewedSeparations()) {
            UpdateZoomLevelMenu();
            UpdateView(0, 0, 0);
            UpdateTrafficLights();
            // What is selected is already on view.
            operations[0] = false;
        } else {
            CloseView();
        }
    } else if (open) {
        CloseView();
    }
    // One byte per flag, and a terminator for shells that read it as text.
    char flags[kSelectionOperationCount + 1] = {};
    for (int i = 0; i < kSelectionOperationCount; ++i)
        flags[i] = operations[i] ? 1 : 0;
    UIEnableJobButtons(flags);
}

void CQuarryview::RefreshDataSetWindows(bool closing)
{
    if (closing) {
        // Their window settings stay: the windows come back with the next view.
        UpdateDotGainView(false);
        UpdateToneCurveView(false);
        UpdateSpectralDataView(m_StatusManager->SpectralDataWindow == 1);
        return;
    }
    if (SelectedSeparationsAre(1, 0))
        UpdateDotGainView(m_StatusManager->DotGainWindow == 1);
    if (SelectedSeparationsAre(8, 0))
        UpdateToneCurveView(m_StatusManager->ToneCurveWindow == 1);
}
