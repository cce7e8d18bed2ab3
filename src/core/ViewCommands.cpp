// The view commands of the page on view and the window toggles: each
// changes one setting of the status record, saves it at once, and then,
// when a page is shown, hands the new value to the roam manager and redraws.
// With no page on view the setting only waits for the next view.
#include "core/Quarryview.h"

#include "core/ViewCoreCalls.h"
#include "database/ColorLibrary.h"
#include "database/Options.h"
#include "database/Status.h"
#include "foundation/Translate.h"
#include "inputs/Connection.h"
#include "inputs/JobManager.h"
#include "inputs/MultiConnectionManager.h"
#include "inputs/cache/Thumbnails.h"
#include "measure/spectral/SpectralDataManager.h"
#include "viewmodel/RoamManager.h"

#include <cmath>

namespace {

// Truncation toward zero, as the grid size rounding asks.
float RoundGridSize(float size)
{
    // The size keeps fewer decimals as it grows, by adding a half to the scaled value and cutting
    // the rest: 123.4 gives 123, 12.34 gives 12.3 and 1.234 gives 1.23. A positive size below
    // 0.005 comes out as 0.
    double const s = size;
    if (s >= 100.0)
        return static_cast<float>(std::trunc(s + 0.5));
    if (s >= 10.0)
        return static_cast<float>(std::trunc(s * 10.0 + 0.5) * 0.1);
    return static_cast<float>(std::trunc(s * 100.0 + 0.5) * 0.01);
}

// Calls f with each selected job in list order. A null job list counts as an empty one and null
// entries are skipped, so f can use its job without a check and callers can pass m_JobManager as
// it is.
template <class F> void ForSelectedJobs(CJobManager* jobs, F f)
{
    if (jobs == nullptr)
        return;
    for (int j = 0; j < jobs->GetJobCount(); ++j) {
        CRIPJob* job = jobs->GetJob(j);
        if (job != nullptr && job->Selected())
            f(job);
    }
}

// A stale thumbnail keeps its number with the sign turned: 12 becomes -12. Only positive IDs are
// turned, so marking twice leaves -12, and an ID of 0 stays 0. With level set, the thumbnail's
// separation count is cleared as well.
void MarkPageStale(CRIPPage* page, bool level)
{
    if (page->ThumbnailID() > 0)
        page->SetThumbnailID(-page->ThumbnailID());
    if (level && page->ThumbnailSeps() > 0)
        page->SetThumbnailSeps(0);
}

} // namespace

// ---- Shared steps ---------------------------------------------------------------------------

void CQuarryview::SaveStatusRecord()
{
    m_StatusManager->Save();
}

// Any value other than on turns into on, not just off: with on 2 and off 1, a 2 becomes 1, while a
// 1 or a 0 becomes 2. Callers must pass the same on value that they test for afterwards, because
// the numbering differs between settings.
void CQuarryview::SwapStatusSetting(int32_t* setting, int on, int off)
{
    *setting = *setting == on ? off : on;
    SaveStatusRecord();
}

// Index -1 stands for the default slot and anything below it for no input at all, the state
// PrepareToQuit leaves behind after deleting that slot. Callers must expect null.
CConnection* CQuarryview::ViewInputConnection() const
{
    if (m_VisibleInputs == nullptr || m_CurrentInput < -1)
        return nullptr;
    // The default slot may be empty, so its presence is asked for before the connection is
    // fetched.
    if (m_CurrentInput == -1 && !m_VisibleInputs->HasDefaultConnection(kConnectionAll))
        return nullptr;
    return m_VisibleInputs->GetConnection(m_CurrentInput, kConnectionAll);
}

// The index comes from the connection but the jobs from the job manager, so it is checked against
// the present list before use; a negative or outlying index gives null.
CRIPJob* CQuarryview::ViewCurrentJob() const
{
    CConnection* input = ViewInputConnection();
    if (input == nullptr || m_JobManager == nullptr)
        return nullptr;
    int const index = input->CurrentJob();
    if (index < 0 || index >= m_JobManager->GetJobCount())
        return nullptr;
    return m_JobManager->GetJob(index);
}

// A depth of 0 takes every page of the selected jobs, any other value just the pages with that
// raster depth. ApplyDotGain passes 1 and ApplyToneCurve 8, since their sets concern pages of that
// depth alone.
void CQuarryview::MarkSelectedPagesStale(bool level, int depth)
{
    ForSelectedJobs(m_JobManager, [&](CRIPJob* job) {
        for (int p = 0; p < job->GetPageCount(); ++p) {
            CRIPPage* page = job->GetPage(p);
            if (depth == 0 || page->RasterDepth() == depth)
                MarkPageStale(page, level);
        }
    });
}

// Change code 0 skips the orientation branch of UpdateView, so this redraws without touching the
// status record or the jobs.
void CQuarryview::RefreshViewAfterSetting()
{
    UpdateView(0, 0, 0);
}

// ---- Orientation and redraws --------------------------------------------------------------

void CQuarryview::UpdateView(int change, int dx, int dy)
{
    // A command reaching here without a page on view has nothing to turn or draw.
    if (m_RoamManager == nullptr)
        return;
    // The code is compared as a whole and not bit by bit: 8 mirrors, 4 turns by -90 and 2 by 90
    // degrees. Combined codes such as 16 | 32 pass straight on to the view core.
    if (change == 8 || change == 4 || change == 2) {
        if (change == 8)
            m_RoamManager->RotateView(0, true);
        else
            m_RoamManager->RotateView(change == 4 ? -90 : 90, false);
        // The resulting orientation is read back after the turn, so the record and the jobs hold
        // the final state and not the step that led to it.
        int const orientation = m_RoamManager->Orientation();
        m_StatusManager->Orientation = orientation;
        SaveStatusRecord();
        ForSelectedJobs(m_JobManager, [&](CRIPJob* job) {
            // The settings are a copy, so a change reaches the job only through SetViewSettings.
            // The other commands that write job settings follow the same pattern.
            SJobViewSettings settings = job->ViewSettings();
            settings.orientation = orientation;
            job->SetViewSettings(settings);
            for (int p = 0; p < job->GetPageCount(); ++p)
                MarkPageStale(job->GetPage(p), false);
        });
        // The list is refreshed after all marks are set, so that one refresh covers every selected
        // job.
        UIRefreshPageList(false);
    }
    viewcore::UpdateView(UIGetRoamBase(), change, dx, dy);
}

void CQuarryview::MirrorFlip()
{
    UpdateView(8, 0, 0);
}

void CQuarryview::RotateRight()
{
    UpdateView(2, 0, 0);
}

void CQuarryview::RotateLeft()
{
    UpdateView(4, 0, 0);
}

// ---- Display toggles ----------------------------------------------------------------------

void CQuarryview::ToggleTrapBlack()
{
    // The setting is swapped and saved before the page is looked at, so it also holds with nothing
    // on view; ViewPage then hands it to the next roam manager.
    SwapStatusSetting(&m_StatusManager->TrapBlack, 2, 1);
    if (m_PageOnView && m_RoamManager) {
        m_RoamManager->SetTrapBlack(m_StatusManager->TrapBlack == 2);
        RefreshViewAfterSetting();
    }
}

void CQuarryview::ToggleTrapColor()
{
    // On is 3 for this setting and not 2 as for TrapBlack; ViewPage makes the same test.
    SwapStatusSetting(&m_StatusManager->TrapColor, 3, 1);
    if (m_PageOnView && m_RoamManager) {
        m_RoamManager->SetTrapColor(m_StatusManager->TrapColor == 3);
        RefreshViewAfterSetting();
    }
}

void CQuarryview::ToggleViewBlack()
{
    SwapStatusSetting(&m_StatusManager->ViewBlack, 2, 1);
    if (m_PageOnView && m_RoamManager) {
        m_RoamManager->SetViewBlack(m_StatusManager->ViewBlack == 2);
        RefreshViewAfterSetting();
    }
}

void CQuarryview::ToggleInkLimits()
{
    SwapStatusSetting(&m_StatusManager->InkLimits, 2, 1);
    if (m_PageOnView && m_RoamManager) {
        // The limits and their colours go along with the switch in one call, so the roam manager
        // gets the stored values each time the check is toggled.
        CStatusManager const& s = *m_StatusManager;
        m_RoamManager->SetInkLimits(s.InkLimits == 2, s.MaxInkLimit, s.MaxInkLimitColor, s.MinInkLimit,
                                    s.MinInkLimitColor);
        RefreshViewAfterSetting();
    }
}

void CQuarryview::ToggleCompareSeparations()
{
    // Here 1 means on and 2 off, the reverse of TrapBlack or InkLimits, so the two swap arguments
    // and the test below must change together.
    SwapStatusSetting(&m_StatusManager->CompareSeparations, 1, 2);
    if (m_PageOnView && m_RoamManager) {
        m_RoamManager->SetCompareSeparations(m_StatusManager->CompareSeparations == 1);
        RefreshViewAfterSetting();
    }
}

void CQuarryview::ToggleGamutCheck()
{
    SwapStatusSetting(&m_StatusManager->GamutCheck, 1, 2);
    if (m_PageOnView && m_RoamManager) {
        m_RoamManager->SetGamutCheck(m_StatusManager->GamutCheck == 1);
        RefreshViewAfterSetting();
    }
}

// With no page on view the duplex window is left alone; ViewPage opens it later when the stored
// setting is 1.
void CQuarryview::ToggleDuplexView()
{
    SwapStatusSetting(&m_StatusManager->DuplexView, 1, 2);
    if (m_PageOnView && m_RoamManager) {
        bool const on = m_StatusManager->DuplexView == 1;
        UIShowDuplexWindow(on, m_StatusManager->DuplexFlip);
        m_RoamManager->SetDuplex(on);
        RefreshViewAfterSetting();
    }
}

void CQuarryview::ToggleSquarePixels()
{
    // This switch is a member of the class and not a field of the status record. ViewPage reads it
    // from here for each new roam manager.
    SwapStatusSetting(&m_SquarePixels, 1, 2);
    if (m_PageOnView && m_RoamManager) {
        m_RoamManager->SetSquarePixels(m_SquarePixels == 1);
        // Passes change code 1 where the other display toggles pass 0 through
        // RefreshViewAfterSetting.
        UpdateView(1, 0, 0);
    }
}

void CQuarryview::ToggleShowNegative()
{
    SwapStatusSetting(&m_StatusManager->ShowNegative, 2, 1);
    int const setting = m_StatusManager->ShowNegative;
    // The thumbnail manager is told even when no page is on view, because the page list shows
    // thumbnails without one.
    m_ThumbnailManager->SetNegative(setting == 2);
    if (m_PageOnView && m_RoamManager) {
        m_RoamManager->SetShowNegative(setting == 2);
        RefreshViewAfterSetting();
    }
    // With a colour method active, the zoom menu and the traffic lights are brought up to date
    // after the view has taken the new setting.
    if (m_OptionsManager->ColorMethod() != 0) {
        UpdateZoomLevelMenu();
        UpdateTrafficLights();
    }
    ForSelectedJobs(m_JobManager, [&](CRIPJob* job) {
        SJobViewSettings settings = job->ViewSettings();
        // The job stores 1 or 2. ViewPage reads 0 as not yet decided and would judge the job from
        // its coverage, so storing the value here makes the user's choice stick.
        settings.negative = setting;
        job->SetViewSettings(settings);
        for (int p = 0; p < job->GetPageCount(); ++p)
            MarkPageStale(job->GetPage(p), false);
    });
    UIRefreshPageList(false);
}

// ---- Window toggles -----------------------------------------------------------------------

void CQuarryview::ToggleSelectionWindow()
{
    SwapStatusSetting(&m_StatusManager->SelectionWindow, 1, 2);
    UIShowSelectionWindow(m_StatusManager->SelectionWindow == 1);
}

void CQuarryview::ToggleMagnifierWindow()
{
    SwapStatusSetting(&m_StatusManager->MagnifierWindow, 1, 2);
    UIShowMagnifierWindow(m_StatusManager->MagnifierWindow == 1);
}

void CQuarryview::ToggleSeparationsWindow()
{
    SwapStatusSetting(&m_StatusManager->SeparationsWindow, 1, 2);
    UIShowSeparationsWindow(m_StatusManager->SeparationsWindow == 1);
}

void CQuarryview::ToggleRulers()
{
    SwapStatusSetting(&m_StatusManager->Rulers, 2, 1);
    UIShowRulers(m_StatusManager->Rulers == 2);
}

void CQuarryview::ToggleControlBox()
{
    SwapStatusSetting(&m_StatusManager->ControlBox, 2, 1);
    UIShowControlBox(m_StatusManager->ControlBox == 2);
}

void CQuarryview::ToggleNavigatorWindow()
{
    SwapStatusSetting(&m_StatusManager->NavigatorWindow, 1, 2);
    UIShowNavigator(m_StatusManager->NavigatorWindow == 1);
    // The notes editor shares the navigator's drawer.
    if (!m_JobNotesLocked)
        ToggleJobNotes();
}

// Thumbnails and the separations window take turns. Showing the thumbnails hides that window but
// leaves its setting alone, so hiding them again brings the window back if its setting is still 1.
void CQuarryview::ToggleThumbnails()
{
    SwapStatusSetting(&m_StatusManager->Thumbnails, 1, 2);
    bool const shown = m_StatusManager->Thumbnails == 1;
    UIShowThumbnails(shown);
    UIUpdatePageList(m_JobManager, m_ThumbnailManager);
    if (!shown) {
        if (m_StatusManager->SeparationsWindow == 1)
            UIShowSeparationsWindow(true);
    } else {
        UIShowSeparationsWindow(false);
    }
}

void CQuarryview::ToggleGridLines()
{
    SwapStatusSetting(&m_StatusManager->GridLines, 2, 1);
    // Grid lines belong to the view core and not to the roam manager, so no page test is needed;
    // the call does nothing without a view. The raw setting is passed, where 2 means on.
    viewcore::SetGridLines(UIGetRoamBase(), m_StatusManager->GridLines, m_StatusManager->GridSize);
}

// ---- Values ---------------------------------------------------------------------------------

void CQuarryview::SetGridSize(float size)
{
    // Rounding comes before the comparison, so entering 12.34 while 12.3 is stored counts as no
    // change.
    float const rounded = RoundGridSize(size);
    if (rounded == m_StatusManager->GridSize)
        return;
    m_StatusManager->SetGridSize(rounded);
    // With the lines off nothing is sent, since ToggleGridLines passes the stored size when they
    // are turned on.
    if (m_StatusManager->GridLines == 2)
        viewcore::SetGridLines(UIGetRoamBase(), m_StatusManager->GridLines, m_StatusManager->GridSize);
}

// Unlike SetDuplexOpacity, this has no early exit for an equal value: the same flip is saved and
// drawn again.
void CQuarryview::SetDuplexFlip(int flip)
{
    m_StatusManager->DuplexFlip = flip;
    SaveStatusRecord();
    if (m_RoamManager == nullptr)
        return;
    m_RoamManager->SetDuplexFlip(flip);
    RefreshViewAfterSetting();
}

void CQuarryview::SetDuplexOpacity(float opacity)
{
    if (opacity == m_StatusManager->DuplexOpacity)
        return;
    m_StatusManager->DuplexOpacity = opacity;
    SaveStatusRecord();
    if (m_RoamManager == nullptr)
        return;
    m_RoamManager->SetDuplexOpacity(opacity);
    RefreshViewAfterSetting();
}

// An unchanged side ends the call at once. A new one is saved and handed to the roam manager, but
// no redraw is asked for.
void CQuarryview::SetColorDensityAperture(int side)
{
    if (side == m_StatusManager->ColorDensityAperture)
        return;
    m_StatusManager->ColorDensityAperture = side;
    SaveStatusRecord();
    if (m_RoamManager)
        m_RoamManager->SetColorDensityAperture(side);
}

// The speed is kept in m_HandSpeed, from where ViewPage passes it on when it attaches a new roam
// manager. SetHandSpeed2 works the same way with 2.
void CQuarryview::SetHandSpeed1()
{
    if (m_HandSpeed == 1)
        return;
    m_HandSpeed = 1;
    SaveStatusRecord();
    viewcore::SetHandSpeed(UIGetRoamBase(), 1);
}

void CQuarryview::SetHandSpeed2()
{
    if (m_HandSpeed == 2)
        return;
    m_HandSpeed = 2;
    SaveStatusRecord();
    viewcore::SetHandSpeed(UIGetRoamBase(), 2);
}

// Which side is shown is kept by the roam manager alone. No status field changes here, so without
// a manager there is nothing to remember.
void CQuarryview::ToggleDuplexSide()
{
    if (m_RoamManager == nullptr)
        return;
    m_RoamManager->ToggleDuplexSide();
    RefreshViewAfterSetting();
}

// ---- Paper colour ---------------------------------------------------------------------------

void CQuarryview::SetPaperColor(CColor* color)
{
    if (color == nullptr)
        return;
    // Works on a copy, so that swapping in the library colour below leaves the caller's object
    // untouched.
    CColor chosen = *color;
    // A colour with ID -1 is looked up by its value, and a match above 0 replaces it whole, ID
    // included. Jobs store a paper colour by ID, which is why a library entry is preferred.
    if (chosen.ID() == -1) {
        int const match = m_ColorManager->FindColorValue(&chosen);
        if (match > 0)
            chosen = *m_ColorManager->GetColor(match);
    }
    // An equal colour ends here, before anything is saved, listed or redrawn.
    if (!(chosen != m_StatusManager->PaperColor))
        return;
    m_StatusManager->PaperColor = chosen;
    SaveStatusRecord();
    // A colour still without an ID is used but stays out of the recent colours, and the menu is
    // rebuilt only when that list was touched.
    if (chosen.ID() != -1) {
        m_ColorManager->AddRecentColor(&chosen);
        UIUpdatePaperColorSubsetMenu(m_ColorManager);
    }
    // Must follow the assignment above, because ApplyPaperColor takes the colour from the status
    // record and has no parameter.
    ApplyPaperColor();
}

void CQuarryview::SelectPaperColor(int index)
{
    if (index >= 0 && index < m_ColorManager->NumberColors())
        SetPaperColor(m_ColorManager->GetColor(index));
}

// The index counts within the recent colours and not the whole library, so it must not be passed
// to SelectPaperColor. An index out of range is ignored.
void CQuarryview::SelectPaperColorFromSubset(int index)
{
    if (index >= 0 && index < m_ColorManager->NumberRecentColors())
        SetPaperColor(m_ColorManager->GetRecentColor(index));
}

// Brings the window, the selected jobs and the view into line with the paper colour of the status
// record. ViewPage also calls it for a job that has no paper colour of its own or one the library
// no longer holds.
void CQuarryview::ApplyPaperColor()
{
    // This is a reference, so a library match found below is written straight into the status
    // record.
    CColor& paper = m_StatusManager->PaperColor;
    if (paper.ID() == -1) {
        int const match = m_ColorManager->FindColorValue(&paper);
        if (match > 0)
            paper = *m_ColorManager->GetColor(match);
    }
    UIShowPaperColor(&paper);
    int const id = paper.ID();
    ForSelectedJobs(m_JobManager, [&](CRIPJob* job) {
        SJobViewSettings settings = job->ViewSettings();
        // The return leaves the lambda and not the loop: a job that already has this paper keeps
        // its thumbnails, and the next job is still visited.
        if (settings.paperColor == id)
            return;
        settings.paperColor = id;
        job->SetViewSettings(settings);
        for (int p = 0; p < job->GetPageCount(); ++p)
            MarkPageStale(job->GetPage(p), true);
    });
    if (m_PageOnView && m_RoamManager) {
        m_RoamManager->SetPaperColor(&paper);
        RefreshViewAfterSetting();
    }
    UIRefreshPageList(false);
}

// ---- Page-list commands -----------------------------------------------------------------------

void CQuarryview::TogglePageSide(int job, int page)
{
    if (m_JobManager == nullptr)
        return;
    m_JobManager->ToggleBackSide(job, page);
    UIRefreshPageList(false);
    // UpdatePageSides runs only with a page on view, by the order of the tests, and its result
    // decides whether a redraw follows. The other page-list commands use the same pattern.
    if (m_PageOnView && m_RoamManager && m_RoamManager->UpdatePageSides())
        RefreshViewAfterSetting();
}

void CQuarryview::TogglePageSides(bool odd)
{
    if (m_JobManager == nullptr)
        return;
    m_JobManager->ToggleBackSides(odd);
    UIRefreshPageList(false);
    if (m_PageOnView && m_RoamManager && m_RoamManager->UpdatePageSides())
        RefreshViewAfterSetting();
}

void CQuarryview::RefreshInkOrder()
{
    UIRefreshPageList(true);
    if (m_PageOnView && m_RoamManager && m_RoamManager->RefreshInkOrder())
        RefreshViewAfterSetting();
}

void CQuarryview::ToggleOpaqueInk(int job, int page, int sep)
{
    if (m_JobManager == nullptr)
        return;
    m_JobManager->ToggleOpaqueInk(job, page, sep);
    UIRefreshPageList(false);
    if (m_PageOnView && m_RoamManager && m_RoamManager->UpdateInkOrder())
        RefreshViewAfterSetting();
}

void CQuarryview::SetSeparationColor(int job, int page, int sep, int color)
{
    if (m_JobManager == nullptr)
        return;
    m_JobManager->SetSepColor(job, page, sep, m_ColorManager, color);
    UIRefreshPageList(false);
    if (m_PageOnView && m_RoamManager && m_RoamManager->UpdateSeparationColors())
        RefreshViewAfterSetting();
}

// The menu puts the colour first: (5, 0, 2, 1) becomes job 0, page 2, separation 1 and colour 5.
void CQuarryview::SetSeparationColorFromMenu(int color, int job, int page, int sep)
{
    SetSeparationColor(job, page, sep, color);
}

// ---- Data sets on the view -------------------------------------------------------------------

void CQuarryview::ApplySpectralDataSet()
{
    // The set is either the stored one at the selected index or the working set held in this
    // object. The lookup may give null, hence the tests below.
    CSpectralDataSet* set = m_SpectralStoredInUse ? m_SpectralDataManager->GetSpectralDataSet(m_SpectralSelected)
                                                  : &m_SpectralWorking;
    // Jobs refer to a set by its ID, so they are updated only when a stored set is in use. The
    // working set reaches just the view.
    if (m_SpectralStoredInUse && set != nullptr) {
        int const method = m_OptionsManager->ColorMethod();
        ForSelectedJobs(m_JobManager, [&](CRIPJob* job) {
            SJobViewSettings settings = job->ViewSettings();
            settings.spectralSetting = method;
            settings.spectralDataSet = set->ID();
            job->SetViewSettings(settings);
        });
    }
    if (m_PageOnView && m_RoamManager && set != nullptr) {
        // The set goes in first, then the redraw, then the lights, because the lights ask the roam
        // manager whether the view is shown in the colour method.
        m_RoamManager->SetSpectralDataSet(set);
        RefreshViewAfterSetting();
        UpdateTrafficLights();
    }
}

void CQuarryview::ApplyLightSourceSet()
{
    CSpectralDataSet* set = m_LightSourceStoredInUse
                                ? m_LightSourceManager->GetSpectralDataSet(m_LightSourceSelected)
                                : &m_LightSourceWorking;
    // As with the spectral set, a working light source is shown on the view but not recorded in
    // the jobs.
    if (m_LightSourceStoredInUse && set != nullptr) {
        ForSelectedJobs(m_JobManager, [&](CRIPJob* job) {
            SJobViewSettings settings = job->ViewSettings();
            settings.lightSource = set->ID();
            job->SetViewSettings(settings);
        });
    }
    if (m_PageOnView && m_RoamManager && set != nullptr) {
        m_RoamManager->SetLightSource(set);
        RefreshViewAfterSetting();
        UpdateTrafficLights();
    }
}

void CQuarryview::ApplyToneCurve()
{
    CToneCurveSet* set =
        m_ToneCurveStoredInUse ? m_ToneCurveManager->GetToneCurve(m_ToneCurveSelected) : &m_ToneCurveWorking;
    int const display = m_StatusManager->ToneCurve;
    if (m_ToneCurveStoredInUse && set != nullptr) {
        ForSelectedJobs(m_JobManager, [&](CRIPJob* job) {
            SJobViewSettings settings = job->ViewSettings();
            settings.ownToneCurveSet = display;
            settings.toneCurveSet = set->ID();
            job->SetViewSettings(settings);
        });
        // Tone curves mark only the 8-bit pages of the selected jobs stale; pages of other depths
        // keep their thumbnails.
        MarkSelectedPagesStale(false, 8);
    }
    if (m_PageOnView && m_RoamManager && set != nullptr) {
        // The set is handed over even while the display setting is off, with the flag saying
        // whether to use it.
        m_RoamManager->SetToneCurve(display == 1, set);
        RefreshViewAfterSetting();
    }
    // Only a stored set can have marked thumbnails, so the working set needs no refresh of the
    // page list.
    if (m_ToneCurveStoredInUse)
        UIRefreshPageList(false);
}

void CQuarryview::ApplyDotGain()
{
    CDotGainSet* set =
        m_DotGainStoredInUse ? m_DotGainManager->GetDotGain(m_DotGainSelected) : &m_DotGainWorking;
    int const display = m_StatusManager->DotGain;
    if (m_DotGainStoredInUse && set != nullptr) {
        ForSelectedJobs(m_JobManager, [&](CRIPJob* job) {
            SJobViewSettings settings = job->ViewSettings();
            settings.ownDotGainSet = display;
            settings.dotGainSet = set->ID();
            job->SetViewSettings(settings);
        });
        // Dot gain concerns the 1-bit pages, the counterpart of depth 8 in ApplyToneCurve.
        MarkSelectedPagesStale(false, 1);
    }
    if (m_PageOnView && m_RoamManager && set != nullptr) {
        m_RoamManager->SetDotGain(display == 1, set);
        RefreshViewAfterSetting();
    }
    if (m_DotGainStoredInUse)
        UIRefreshPageList(false);
}

void CQuarryview::UpdateTrafficLights()
{
    // Without a colour method or a page the lights are left as they stand.
    if (m_OptionsManager->ColorMethod() == 0 || !m_PageOnView || m_RoamManager == nullptr)
        return;
    // Red while the view is not drawn in the method: a reduced level waiting
    // for its composite, or a spectral method that has fallen back to the
    // page buffers' own mixing (no ink spectra, no monitor profile).
    if (m_RoamManager->SlotCount() > 0)
        UISetTrafficLights(true, !m_RoamManager->ColorMethodShown());
    else
        UISetTrafficLights(false, false);
}

// ---- The page view core's commands ------------------------------------------------------------

void CQuarryview::GoToSelection(int number)
{
    if (!m_PageOnView || m_RoamManager == nullptr)
        return;
    CRoamBase* view = UIGetRoamBase();
    // Outside the selection view, picking a number only toggles that selection. Within it, the
    // steps below leave the present selection and enter the new one.
    if (!m_RoamManager->SelectionView()) {
        viewcore::ToggleSelection(view, number);
        return;
    }
    SCropSelections selections;
    double xr = 0, yr = 0;
    viewcore::GetSelections(view, &selections, &xr, &yr);
    // The stored index counts from 0 and the number from 1, so index 1 with number 2 is already
    // shown.
    if (selections.current + 1 == number)
        return;
    double l = 0, t = 0, r = 0, b = 0;
    // The old rectangle is read before the toggle changes the current selection. Its corner is
    // taken back first and the new one added afterwards: going from (100, 40) to (300, 60) shifts
    // by (-100, -40) and then (300, 60).
    viewcore::GetSelectionRect(view, &l, &t, &r, &b);
    m_RoamManager->SetSelectionView(false, l, t, r, b);
    UpdateView(32, -static_cast<int>(std::lround(l)), -static_cast<int>(std::lround(t)));
    // If the toggle reports false, the selection view is not entered again and the whole page
    // stays on view.
    if (viewcore::ToggleSelection(view, number)) {
        viewcore::GetSelectionRect(view, &l, &t, &r, &b);
        m_RoamManager->SetSelectionView(true, l, t, r, b);
        UpdateView(32, static_cast<int>(std::lround(l)), static_cast<int>(std::lround(t)));
    }
}

void CQuarryview::ToggleHoverSampling()
{
    viewcore::ToggleHoverSampling(UIGetRoamBase());
}

void CQuarryview::SelectSelectionTool()
{
    CRoamBase* view = UIGetRoamBase();
    int change = 0, dx = 0, dy = 0;
    // The changes are collected as flags and sent in one UpdateView at the end; 16 and 32 together
    // make 48, which the orientation test there does not match.
    if (m_RoamManager != nullptr) {
        if (m_StatusManager->CylinderSeam != 1) {
            m_RoamManager->SetCylinderSeam(1);
            change = 16;
        }
        if (m_RoamManager->SelectionView()) {
            double l = 0, t = 0, r = 0, b = 0;
            // Without a selection the rectangle stays at zeros, so leaving the selection view
            // shifts nothing.
            if (viewcore::HasSelection(view))
                viewcore::GetSelectionRect(view, &l, &t, &r, &b);
            m_RoamManager->SetSelectionView(false, l, t, r, b);
            dx = -static_cast<int>(std::lround(l));
            dy = -static_cast<int>(std::lround(t));
            change |= 32;
        }
    }
    viewcore::SetTool(view, viewcore::kToolSelection);
    UpdateView(change, dx, dy);
}

void CQuarryview::DeleteViewSelection()
{
    viewcore::HandleDelete(UIGetRoamBase());
}

void CQuarryview::ToolsViewCommand()
{
    UpdateView(64, 0, 0);
}

void CQuarryview::SetSelectionBounds(int x, int y, int width, int height, double xResolution, double yResolution)
{
    CRoamBase* view = UIGetRoamBase();
    if (view == nullptr)
        return;
    SCropSelections selections;
    double xr = 0, yr = 0;
    viewcore::GetSelections(view, &selections, &xr, &yr);
    // The current index is used to address the rectangle slots, so a negative one or one past the
    // last slot ends the call.
    if (selections.current < 0 || selections.current >= kCropRectSlots)
        return;
    double* rect = selections.rects[selections.current];
    // The slot holds left, top, right and bottom, not a size: x 10, y 20, width 100 and height 50
    // become 10, 20, 110, 70. Converting to double first keeps the sums from overflowing an int.
    rect[0] = x;
    rect[1] = y;
    rect[2] = double(x) + width;
    rect[3] = double(y) + height;
    // The whole set read above goes back, so the other selections keep their rectangles.
    viewcore::SetSelections(view, &selections, xResolution, yResolution);
    RefreshViewAfterSetting();
    viewcore::UpdateNavigators(view);
}

void CQuarryview::SetUnitsText(unsigned units)
{
    static char const* const kUnits[] = {"in", "cm", "px", "mm", "pt"};
    // The units are unsigned, so one comparison covers the range: 2 shows the text for px, and 5
    // or more clears the corner.
    UISetCornerText(units < 5 ? TranslateMessage(kUnits[units]) : "");
}

// ---- Readers ------------------------------------------------------------------------------------

float CQuarryview::GridSize() const
{
    return m_StatusManager->GridSize;
}

// Returns a pointer into the status record and not a copy, so writing through it changes the
// stored colour.
CColor* CQuarryview::PaperColor() const
{
    return &m_StatusManager->PaperColor;
}

float CQuarryview::DuplexOpacity() const
{
    return m_StatusManager->DuplexOpacity;
}

int CQuarryview::ColorDensityAperture() const
{
    return m_StatusManager->ColorDensityAperture;
}

// Finds the finest zoom level at which the page still fits the view, or -1 without a page, levels
// or a usable zoom. It needs m_PageOnView set, so ViewPage sets that flag before asking.
int CQuarryview::BestFitLevel()
{
    if (!m_PageOnView || m_RoamManager == nullptr)
        return -1;
    int width = 0, height = 0;
    m_RoamManager->GetImageSize(&width, &height, true, true, true);
    double const current = m_RoamManager->LevelZoom(m_ZoomLevel);
    int const count = m_RoamManager->ZoomLevelCount();
    if (count <= 0 || current <= 0.0)
        return -1;
    // From the coarsest level toward the finest while the page still fits;
    // the coarsest level counts even when nothing fits.
    int best = count - 1;
    for (int level = count - 1; level >= 0; --level) {
        // The image size is scaled by the ratio of the level's zoom to the current one. With zooms
        // 1, 0.5 and 0.25, a current width of 2000 at zoom 1 and a view 600 wide, level 2 gives
        // 500 and fits, level 1 gives 1000 and stops the search, so 2 is returned if the height
        // fits too.
        double const scale = m_RoamManager->LevelZoom(level) / current;
        if (width * scale > m_ViewWidth || height * scale > m_ViewHeight)
            break;
        best = level;
    }
    return best;
}

// Hands out the library's own string without copying it, so the caller must neither free nor
// change it. On false, name is left untouched.
bool CQuarryview::GetColorName(char** name, int index)
{
    if (m_ColorManager == nullptr || index < 0 || index >= m_ColorManager->NumberColors())
        return false;
    *name = const_cast<char*>(m_ColorManager->GetColor(index)->ColorName());
    return true;
}

bool CQuarryview::GetColorSubsetName(char** name, int index)
{
    if (m_ColorManager == nullptr || index < 0 || index >= m_ColorManager->NumberRecentColors())
        return false;
    *name = const_cast<char*>(m_ColorManager->GetRecentColor(index)->ColorName());
    return true;
}
