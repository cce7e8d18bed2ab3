// The View command, the view's size, and what is stored before quitting.
#include "core/Quarryview.h"
#include "core/ViewCoreCalls.h"
#include "core/EventLogging.h"

#include "database/ColorLibrary.h"
#include "database/EventLog.h"
#include "database/Options.h"
#include "database/Status.h"
#include "inputs/JobManager.h"
#include "inputs/MultiConnectionManager.h"
#include "inputs/cache/DiskGarbageCollector.h"
#include "inputs/cache/DownSampleServer.h"
#include "inputs/cache/Thumbnails.h"
#include "inputs/rip/RIPConnection.h"
#include "measure/spectral/SpectralDataManager.h"
#include "viewmodel/RoamBase.h"
#include "viewmodel/RoamManager.h"
#include "viewmodel/RoamManagers.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

namespace {

// The roam manager for a job: the page-buffer and hold folders are the
// RIP's, the other folders the input's kind; null for a location that is
// never viewed or a kind without one.
CRoamManager* NewRoamManagerFor(int location, CConnection* input, CDiskGarbageCollectorBase* cache)
{
    // The page-buffer and hold locations decide the kind without looking at the input. A failed
    // allocation gives null as well, so the caller has one test for every way of getting no
    // manager.
    switch (location) {
    case kScanPathPageBuffers:
    case kScanPathHold:
        return new (std::nothrow) CRIPRoamManager(cache);
    case kScanPathInput:
    case kScanPathApproved:
    case kScanPathRejected:
    case kScanPathBackup:
        break;
    default:
        return nullptr;
    }
    // The RIP connection is recognised by its class before the connection type is consulted.
    if (dynamic_cast<CRIPConnection*>(input) != nullptr)
        return new (std::nothrow) CRIPRoamManager(cache);
    switch (input->ConnectionType()) {
    case kConnectionTIFF: return new (std::nothrow) CTIFFRoamManager(cache);
    case kConnectionLEN: return new (std::nothrow) CLENRoamManager(cache);
    case kConnectionPDI: return new (std::nothrow) CPDIRoamManager(cache);
    case kConnectionRAS: return new (std::nothrow) CRASRoamManager(cache);
    default: return nullptr;
    }
}

// Whether every selected separation of the selected jobs lies on a page of
// that depth (true when none is selected).
bool SelectedDepthIs(CJobManager* jobs, int depth)
{
    // One selected separation on a page of another depth settles the answer. Pages without a
    // selected separation do not count, whatever their depth.
    for (int j = 0; j < jobs->GetJobCount(); ++j) {
        CRIPJob* job = jobs->GetJob(j);
        if (!job->Selected())
            continue;
        for (int p = 0; p < job->GetPageCount(); ++p) {
            CRIPPage* page = job->GetPage(p);
            for (int s = 0; s < page->GetSepCount(); ++s)
                if (page->GetSep(s)->Selected() && page->RasterDepth() != depth)
                    return false;
        }
    }
    return true;
}

int SelectedSeparationCount(CJobManager* jobs)
{
    int count = 0;
    for (int j = 0; j < jobs->GetJobCount(); ++j) {
        CRIPJob* job = jobs->GetJob(j);
        if (!job->Selected())
            continue;
        for (int p = 0; p < job->GetPageCount(); ++p)
            for (int s = 0; s < job->GetPage(p)->GetSepCount(); ++s)
                count += job->GetPage(p)->GetSep(s)->Selected() ? 1 : 0;
    }
    return count;
}

// Marks the thumbnails of every page of the job stale.
void MarkThumbnailsStale(CRIPJob* job)
{
    for (int p = 0; p < job->GetPageCount(); ++p) {
        CRIPPage* page = job->GetPage(p);
        // Taking the absolute value first makes repeated marking harmless: 12 and -12 both end as
        // -12, and 0 stays 0.
        page->SetThumbnailID(-std::abs(page->ThumbnailID()));
    }
}

} // namespace

// Puts the current job on view. A new roam manager is built aside, the job's stored settings and
// the status record are brought into line, and the manager is set up from the result. Only after
// its separations have been synchronised does it become m_RoamManager; the zoom level and the
// windows follow, since they need a page on view.
void CQuarryview::ViewPage()
{
    SetDocumentTitle(true);
    if (!m_SpectralStoredInUse)
        CommitSpectralDataSet(true);

    CConnection* input = CurrentInputConnection();
    if (input == nullptr || m_JobManager == nullptr)
        return;
    int const current = input->CurrentJob();
    if (current < 0 || current >= m_JobManager->GetJobCount())
        return;
    CRIPJob* job = m_JobManager->GetJob(current);
    // Held by a unique_ptr until the view is certain, so an early return frees it.
    std::unique_ptr<CRoamManager> roam(NewRoamManagerFor(job->Location(), input, m_DiskCache));
    if (!roam)
        return;

    CStatusManager& status = *m_StatusManager;
    COptionsManager& options = *m_OptionsManager;
    // A copy taken before anything below writes to the jobs, so the later tests see what the job
    // held when the command began.
    SJobViewSettings settings = job->ViewSettings();

    // Orientation: a job without one takes the present one.
    if (settings.orientation < 0) {
        for (int j = 0; j < m_JobManager->GetJobCount(); ++j) {
            CRIPJob* selected = m_JobManager->GetJob(j);
            if (!selected->Selected())
                continue;
            SJobViewSettings s = selected->ViewSettings();
            s.orientation = status.Orientation;
            selected->SetViewSettings(s);
            MarkThumbnailsStale(selected);
        }
        UIRefreshPageList(false);
        // The copy has to follow, because Initialize takes the orientation from it.
        settings.orientation = status.Orientation;
    }

    // Paper colour.
    CColor* paper = settings.paperColor == -1 ? nullptr : m_ColorManager->FindColor(settings.paperColor);
    // With no ID, or one the library does not know, the present paper colour is given to the
    // selected jobs. Otherwise the job's own colour becomes the present one.
    if (paper == nullptr) {
        ApplyPaperColor();
    } else {
        UIShowPaperColor(paper);
        status.PaperColor = *paper;
        status.Save();
        m_ColorManager->AddRecentColor(paper);
        UIUpdatePaperColorSubsetMenu(m_ColorManager);
    }

    // Negative: stored, or judged from the coverage on a first view.
    if (settings.negative != 0) {
        status.ShowNegative = settings.negative;
        status.Save();
        m_ThumbnailManager->SetNegative(settings.negative == 2);
    } else {
        for (int j = 0; j < m_JobManager->GetJobCount(); ++j) {
            CRIPJob* selected = m_JobManager->GetJob(j);
            if (!selected->Selected())
                continue;
            MarkThumbnailsStale(selected);
            // Pages are classified in order until one gives an answer other than 0. If none does,
            // the present setting is used.
            int mode = 0;
            for (int p = 0; p < selected->GetPageCount() && mode == 0; ++p)
                mode = CRIPJob::ClassifyPageCoverage(selected->GetPage(p));
            if (mode == 0)
                mode = status.ShowNegative;
            SJobViewSettings s = selected->ViewSettings();
            s.negative = mode;
            selected->SetViewSettings(s);
            status.ShowNegative = mode;
            m_ThumbnailManager->SetNegative(mode == 2);
        }
        status.Save();
        UIRefreshPageList(false);
    }

    // With no separation selected both flags are true, so both the dot gain and the tone curve
    // branch run.
    bool const oneBit = SelectedDepthIs(m_JobManager, 1);
    bool const eightBit = SelectedDepthIs(m_JobManager, 8);
    if (oneBit) {
        // A 0 means the job has no dot gain setting of its own; the present set is then applied
        // only if dot gain is switched on. Otherwise the job's setting replaces the one in the
        // status record.
        if (settings.ownDotGainSet != 0) {
            status.DotGain = settings.ownDotGainSet;
            status.Save();
            m_ThumbnailManager->SetDotGainEnabled(settings.ownDotGainSet == 1);
            m_DownSampleServer->SetDotGainEnabled(settings.ownDotGainSet == 1);
            // The job names its set by ID while the selection, the menu and the helpers work with
            // an index, so the ID is translated first. If the set is no longer found, ApplyDotGain
            // falls back on the present one.
            int const index = m_DotGainManager->DotGainIndex(settings.dotGainSet);
            if (index >= 0) {
                m_DotGainSelected = index;
                UIUpdateDotGainSetMenu(m_DotGainManager, index);
                UpdateDotGainView(status.DotGainWindow == 1);
                status.DotGainSet = index;
                status.Save();
                m_ThumbnailManager->SetDotGainIndex(index);
                m_DownSampleServer->SetDotGainIndex(index);
            } else {
                ApplyDotGain();
            }
        } else if (status.DotGain == 1) {
            ApplyDotGain();
        }
    }
    if (eightBit) {
        // Follows the same path as dot gain, for jobs whose selected separations lie on 8-bit
        // pages.
        if (settings.ownToneCurveSet != 0) {
            status.ToneCurve = settings.ownToneCurveSet;
            status.Save();
            m_ThumbnailManager->SetToneCurveEnabled(settings.ownToneCurveSet == 1);
            int const index = m_ToneCurveManager->ToneCurveIndex(settings.toneCurveSet);
            if (index >= 0) {
                m_ToneCurveSelected = index;
                UIUpdateToneCurveSetMenu(m_ToneCurveManager, index);
                UpdateToneCurveView(status.ToneCurveWindow == 1);
                status.ToneCurveSet = index;
                status.Save();
                m_ThumbnailManager->SetToneCurveIndex(index);
            } else {
                ApplyToneCurve();
            }
        } else if (status.ToneCurve == 1) {
            ApplyToneCurve();
        }
    }

    // With this value the job's stored IDs are not looked up, and the present spectral and light
    // source sets are applied instead.
    if (settings.spectralSetting == 99) {
        ApplySpectralDataSet();
        ApplyLightSourceSet();
    } else {
        int const spectral = m_SpectralDataManager->FindSpectralDataSet(settings.spectralDataSet);
        if (spectral >= 0) {
            m_SpectralSelected = spectral;
            UIUpdateSpectralDataSetMenu(m_SpectralDataManager, spectral);
            UpdateSpectralDataView(status.SpectralDataWindow == 1);
            status.SpectralDataSet = spectral;
            status.Save();
        } else {
            ApplySpectralDataSet();
        }
        // Looked up apart from the spectral set, so one of the two can come from the job while the
        // other falls back on the present choice.
        int const light = m_LightSourceManager->FindSpectralDataSet(settings.lightSource);
        if (light >= 0) {
            m_LightSourceSelected = light;
            UIUpdateLightSourceSetMenu(m_LightSourceManager, light);
            UpdateLightSourceView(status.LightSourceWindow == 1);
            status.LightSourceSet = light;
            status.Save();
        } else {
            ApplyLightSourceSet();
        }
    }

    roam->Initialize(m_JobManager, input->ImagePath(), options.DownSampleMode(), options.CustomFactor(),
                     options.ExtendedViews(), 0, options.StandardObserver(), options.MonitorProfile(),
                     options.RenderIntent(), m_ViewWidth, m_ViewHeight, settings.orientation, input->ID(),
                     options.WorkSpace());

    roam->SetShowNegative(status.ShowNegative == 2);
    roam->SetSquarePixels(m_SquarePixels == 1);
    // The trap views and the duplex view below switch colour management off. Both tests must come
    // before SetColorMethod, which gets 0 in that case.
    if (status.TrapBlack == 2 || status.TrapColor == 3)
        m_ColorManagement = false;
    roam->SetTrapBlack(status.TrapBlack == 2);
    roam->SetTrapColor(status.TrapColor == 3);
    roam->SetPaperColor(&status.PaperColor);
    roam->SetViewBlack(status.ViewBlack == 2);
    roam->SetInkLimits(status.InkLimits == 2, status.MaxInkLimit, status.MaxInkLimitColor, status.MinInkLimit,
                       status.MinInkLimitColor);
    if (status.DuplexView == 1)
        m_ColorManagement = false;
    roam->SetDuplex(status.DuplexView == 1);
    roam->SetDuplexFlip(status.DuplexFlip);
    roam->SetCylinderSeam(status.CylinderSeam);
    roam->SetDuplexOpacity(status.DuplexOpacity);
    roam->SetColorDensityAperture(status.ColorDensityAperture);
    if (oneBit)
        roam->SetDotGain(status.DotGain == 1, m_DotGainManager->GetDotGain(m_DotGainSelected));
    if (eightBit)
        roam->SetToneCurve(status.ToneCurve == 1, m_ToneCurveManager->GetToneCurve(m_ToneCurveSelected));
    int const method = options.ColorMethod();
    roam->SetColorMethod(m_ColorManagement ? method : 0);
    roam->SetGamutCheck(status.GamutCheck == 1);
    // The light source and spectral sets are handed over only for methods other than 0 and 1.
    if (method != 0 && method != 1) {
        roam->SetLightSource(m_LightSourceManager->GetSpectralDataSet(m_LightSourceSelected));
        roam->SetSpectralDataSet(m_SpectralDataManager->GetSpectralDataSet(m_SpectralSelected));
    }
    // Comparing needs exactly two selected separations. With any other number it stays off for
    // this view, while the stored setting is kept.
    roam->SetCompareSeparations(status.CompareSeparations == 1 && SelectedSeparationCount(m_JobManager) == 2);

    m_DownSampleServer->StopDownSample(false, true);
    if (!roam->SyncViewedSeparations())
        return; // the roam manager has said why; nothing is on view

    // Ownership passes to the plain pointer here. The assignment frees nothing, so an earlier roam
    // manager must be gone by now.
    m_RoamManager = roam.release();
    UIAttachRoamManager(m_RoamManager, m_HandSpeed, status.GridLines, status.GridSize, input->PageUnits(),
                        input->LineUnits(), input->ClDnUnits());
    if (CRoamBase* view = UIGetRoamBase()) {
        view->SetMeasurementTool(m_LastMeasurementTool);
        // The remembered index may be negative or lie past the end of the crop sets, in which case
        // the view keeps its own selections.
        if (m_CropSelectionSet >= 0 && m_CropSelectionSet < m_CropSelectionManager->NumberCropSets()) {
            CCropSelectionSet const* set = m_CropSelectionManager->GetCropSet(m_CropSelectionSet);
            viewcore::SetSelections(view, &set->Selections(), set->HorizontalResolution(),
                                    set->VerticalResolution());
        }
    }
    StoreCropSelection();
    UpdateView(0, 0, 0);

    // Must be set before the zoom and traffic light steps below, because BestFitLevel and
    // UpdateTrafficLights give up while it is false.
    m_PageOnView = true;
    eventlog::LogJobs(m_EventLogManager, kEventViewedJob, m_CurrentSite.GetSiteName(), "Viewed", job->JobName());
    // From here on ApplyDotGain and ApplyToneCurve use the stored sets, the same ones the roam
    // manager was just given.
    m_DotGainStoredInUse = true;
    m_ToneCurveStoredInUse = true;

    char buttons[kSelectionOperationCount] = {};
    if (IsOtherInputCurrent() && m_CurrentUser.GetCanDelete()) {
        bool allowed[kSelectionOperationCount] = {};
        m_JobManager->GetSelectionOperations(allowed);
        // Starts at 1, so entry 0 is never enabled from here. For the other inputs, or a user
        // without the right to delete, all entries stay 0.
        for (int i = 1; i < kSelectionOperationCount; ++i)
            buttons[i] = allowed[i] ? 1 : 0;
    }
    UIEnableJobButtons(buttons);

    m_ZoomLevel = m_RoamManager->ZoomInLevels();
    UpdateZoomLevelMenu();
    int const view = options.DefaultView();
    int const mode = options.DownSampleMode();
    if (view == 2 && (mode == 2 || mode == 3 || mode == 4)) {
        SetZoomLevel(BestFitLevel());
    } else if (view == 3) {
        int const last = m_RoamManager->ZoomLevelCount() - 1;
        // A custom level past the last one is held to it: 6 with four levels gives 3.
        SetZoomLevel(options.CustomFit() > last ? last : options.CustomFit());
    }
    // A zoom level to keep is applied last and so wins over the default view. It serves one view
    // only, hence the reset to -1 before it is used.
    if (m_ZoomToKeep >= 0) {
        int const kept = std::min<int>(m_ZoomToKeep, m_RoamManager->ZoomLevelCount() - 1);
        m_ZoomToKeep = -1;
        SetZoomLevel(kept);
    }

    if (status.DuplexView == 1)
        UIShowDuplexWindow(true, status.DuplexFlip);
    if (status.MeasurementTools == 1)
        UIShowToolsWindow(true);
    if (status.MagnifierWindow == 1)
        UIShowMagnifierWindow(true);
    if (status.SelectionWindow == 1)
        UIShowSelectionWindow(true);
    UpdateDotGainView(status.DotGainWindow == 1);
    UpdateToneCurveView(status.ToneCurveWindow == 1);
    UpdateSelectionWindow(1, 1, 1, 1, 1);
    UpdateSpectralDataView(status.SpectralDataWindow == 1);
    UpdateTrafficLights();
    m_ForegroundBusy = true;
}

// BestFitLevel reads the stored view size, so it is asked once before and once after the change.
// The control box is updated only when the answer differs.
void CQuarryview::SetViewSize(int width, int height)
{
    int const before = m_RoamManager != nullptr ? BestFitLevel() : -1;
    m_ViewWidth = width;
    m_ViewHeight = height;
    int const after = m_RoamManager != nullptr ? BestFitLevel() : -1;
    if (after != before)
        UpdateControlBox();
}

// The order matters: edited sets are committed first, then the view is closed and the scan ended,
// and only then is the job list saved. The client entries are removed last.
bool CQuarryview::PrepareToQuit()
{
    if (!m_SpectralStoredInUse)
        CommitSpectralDataSet(true);
    if (!m_LightSourceStoredInUse)
        CommitLightSourceSet(true);
    CloseViewIfOpen();
    // Nothing may still read the list that is saved below.
    EndScanBeforeChange();
    if (m_CurrentInput >= -1)
        EndJobNotesEditing();
    // The default slot (a client input or an opened folder) is never stored.
    if (m_AllInputs->HasDefaultConnection(kConnectionAll)) {
        m_AllInputs->DeleteConnection(-1, kConnectionAll);
        // The slot behind index -1 has just been deleted, so the index moves to -2, which
        // ViewInputConnection treats as no input.
        if (m_CurrentInput == -1)
            m_CurrentInput = -2;
    }
    // Only a numbered input has its job list saved, and down-sampling is stopped before that.
    if (m_CurrentInput >= 0) {
        m_DownSampleServer->StopDownSample(false, false);
        if (m_JobManager != nullptr)
            m_JobManager->SaveJobList();
    }
    // Only this instance's changes are stored, and its client entries go
    // with their files (the job list saved just above included).
    RemoveOwnClientEntries();
    return true;
}

void CQuarryview::CloseViewIfOpen()
{
    if (!m_PageOnView)
        return;
    CloseView();
    // Called after the view is gone; with no page on view this method does nothing, so callers
    // need no test of their own.
    SyncViewWithSelection();
}
