// The management dialogs opened from the core and what their OK applies.
//
// Every dialog runs in a mode: 0 modal, 1 opened modelessly, 2 the modeless
// dialog was confirmed, 3 it was closed unconfirmed. While one is open the
// process-wide busy flag holds back auto-refresh, idle down-sampling and the
// remote commands that check it. The administrator's dialogs refuse a user
// without the administrator right themselves, whoever calls them.
#include "core/Quarryview.h"

#include "core/EventLogging.h"
#include "database/ColorLibrary.h"
#include "database/Options.h"
#include "foundation/DateTime.h"
#include "foundation/Dialogs.h"
#include "foundation/Translate.h"
#include "inputs/JobManager.h"
#include "inputs/Connection.h"
#include "inputs/MultiConnectionManager.h"
#include "inputs/cache/DownSampleServer.h"
#include "viewmodel/RoamManager.h"

#include <string>
#include <utility>
#include <vector>

namespace {
bool sGlobalBusy = false;
// The users and sites as the users or sites dialog found them.
eventlog::SRoster sRosterBefore;

// The inputs of a connection manager as (kind, ID), the default slot first.
std::vector<std::pair<int, int>> InputKeys(CMultiConnectionManager* inputs)
{
    std::vector<std::pair<int, int>> keys;
    if (inputs == nullptr)
        return keys;
    if (inputs->HasDefaultConnection(kConnectionAll)) {
        CConnection* c = inputs->GetConnection(-1, kConnectionAll);
        keys.emplace_back(c != nullptr ? c->ConnectionType() : 0, c != nullptr ? c->ID() : -1);
    }
    for (int i = 0; i < inputs->NumberConnections(kConnectionAll); ++i) {
        CConnection* c = inputs->GetConnection(i, kConnectionAll);
        keys.emplace_back(c != nullptr ? c->ConnectionType() : 0, c != nullptr ? c->ID() : -1);
    }
    return keys;
}
} // namespace

bool CQuarryview::GlobalBusy()
{
    return sGlobalBusy;
}

void CQuarryview::SetGlobalBusy(bool on)
{
    sGlobalBusy = on;
}

bool CQuarryview::UserIsAdministrator() const
{
    return m_CurrentUser.GetAdmin();
}

bool CQuarryview::AdministratorAllowed()
{
    if (m_CurrentUser.GetAdmin())
        return true;
    CWarningDialog::DisplayWarning(TranslateMessage("Only an administrator may do this."));
    return false;
}

void CQuarryview::BeginDialog(bool closeView, bool closeInput)
{
    SetGlobalBusy(true);
    UIOptionCleared();
    if (closeView) {
        CloseView();
        SyncViewWithSelection();
    }
    if (closeInput)
        CloseInput();
}

void CQuarryview::FinishDialog()
{
    if (IsOtherInputCurrent() && m_OptionsManager->AutomaticRefresh() && m_OptionsManager->AutoRefreshEnabled())
        UIOptionSet();
    SetGlobalBusy(false);
}

void CQuarryview::RunManagementDialog(unsigned mode, bool adminOnly, bool closeView, bool closeInput,
                                      bool applyOnFalse, bool (*hook)(CQuarryview*, int),
                                      void (*apply)(CQuarryview*))
{
    if (mode > 3)
        return;
    // Closing unconfirmed changes nothing and may always end the busy state.
    if (adminOnly && mode != 3 && !AdministratorAllowed())
        return;
    if (mode <= 1)
        BeginDialog(closeView, closeInput);
    bool const answer = hook(this, int(mode));
    switch (mode) {
    case 0:
        if (answer || applyOnFalse)
            apply(this);
        FinishDialog();
        break;
    case 2:
        if (!answer)
            return; // the dialog stays open, the program busy
        apply(this);
        FinishDialog();
        break;
    case 3:
        FinishDialog();
        break;
    default:
        break;
    }
}

void CQuarryview::OpenColorManager(int what, int job, int page, int sep, unsigned mode)
{
    // The dialog's hook gets only the colour manager, what and the mode; the
    // separation it was opened for comes back with mode 2.
    static int sJob, sPage, sSep, sWhat;
    sJob = job;
    sPage = page;
    sSep = sep;
    sWhat = what;
    RunManagementDialog(
        mode, false, false, false, false,
        [](CQuarryview* core, int m) { return core->UIRunColorDialog(core->m_ColorManager, m, sWhat); },
        [](CQuarryview* core) {
            int const color = core->m_ColorManager->SelectedColor();
            if (sWhat == 1) {
                core->SetSeparationColor(sJob, sPage, sSep, color);
            } else if (sWhat == 2 && core->m_JobManager != nullptr) {
                // Every separation of that colour name in the selected jobs,
                // then the page on view takes their new colour as for one.
                if (core->m_JobManager->SetColorForAllSeps(sJob, sPage, sSep, core->m_ColorManager, color))
                    core->UIRefreshPageList(false);
                if (core->m_PageOnView && core->m_RoamManager != nullptr &&
                    core->m_RoamManager->UpdateSeparationColors())
                    core->RefreshViewAfterSetting();
            }
            core->UIUpdatePaperColorMenu(core->m_ColorManager);
            core->UIUpdatePaperColorSubsetMenu(core->m_ColorManager);
        });
}

void CQuarryview::OpenPageSetupManager(unsigned mode)
{
    // The held page setups are the RIP's: the page on view does not change.
    RunManagementDialog(
        mode, true, false, false, true,
        [](CQuarryview* core, int m) { return core->UIRunPageSetupManagerDialog(m, 0); }, [](CQuarryview*) {});
}

void CQuarryview::ApplyUserAndSiteChanges(bool users)
{
    eventlog::LogRosterChanges(m_EventLogManager, m_CurrentSite.GetSiteName(), sRosterBefore,
                               eventlog::TakeRoster(m_UserManager, m_SiteManager));
    sRosterBefore = {};
    // The visible inputs are copies that the job list and the view point
    // into: a new set replaces them only after the input was closed.
    CMultiConnectionManager* const kept = m_VisibleInputs;
    m_VisibleInputs = nullptr;
    BuildVisibleInputs();
    CMultiConnectionManager* const rebuilt = m_VisibleInputs;
    m_VisibleInputs = kept;
    bool const same = rebuilt == nullptr || InputKeys(rebuilt) == InputKeys(kept);
    if (same) {
        delete rebuilt;
        RefreshAccessManager();
    } else {
        CloseViewIfOpen();
        CloseInput();
        delete kept;
        m_VisibleInputs = rebuilt;
        RefreshAccessManager();
        ReselectInput();
    }
    if (users) {
        if (CUser* user = m_UserManager->GetCurrentUser())
            m_CurrentUser = *user;
    } else if (CSite* site = m_SiteManager->GetCurrentSite()) {
        m_CurrentSite = *site;
    }
    if (same) {
        // The rights may have changed: the job buttons follow them.
        CConnection* input = CurrentInputConnection();
        int const current = input != nullptr ? input->CurrentJob() : -1;
        bool const valid = m_JobManager != nullptr && current >= 0 && current < m_JobManager->GetJobCount();
        UpdateJobButtons(input, valid ? current : -1, valid ? m_JobManager->GetJob(current) : nullptr);
    }
}

void CQuarryview::OpenSiteManager(unsigned mode)
{
    // The page on view and the input stay while the dialog is open (the busy
    // flag holds back the scans); they go only when the inputs this site may
    // see changed.
    if (mode <= 1) {
        EndScanBeforeChange();
        sRosterBefore = eventlog::TakeRoster(m_UserManager, m_SiteManager);
    }
    RunManagementDialog(
        mode, true, false, false, true,
        [](CQuarryview* core, int m) { return core->UIRunSiteManagerDialog(m, 0, 0, 0, 0, 0); },
        [](CQuarryview* core) { core->ApplyUserAndSiteChanges(false); });
}

void CQuarryview::OpenUserManager(unsigned mode)
{
    if (mode <= 1) {
        EndScanBeforeChange();
        sRosterBefore = eventlog::TakeRoster(m_UserManager, m_SiteManager);
    }
    RunManagementDialog(
        mode, true, false, false, true,
        [](CQuarryview* core, int m) { return core->UIRunUserManagerDialog(m, 0, 0, 0, 0, 0); },
        [](CQuarryview* core) { core->ApplyUserAndSiteChanges(true); });
}

void CQuarryview::OpenFilterManager(unsigned mode)
{
    RunManagementDialog(
        mode, true, true, true, true,
        [](CQuarryview* core, int m) { return core->UIRunFilterManagerDialog(m, core->m_FilterManager); },
        [](CQuarryview* core) { core->ReselectInput(); });
}

void CQuarryview::OpenInputManager(unsigned mode)
{
    RunManagementDialog(
        mode, true, true, true, true,
        [](CQuarryview* core, int m) {
            COptionsManager const* o = core->m_OptionsManager;
            return core->UIRunConnectionManagerDialog(core->m_AllInputs, m, 0, o->PageUnits(), o->DotsUnits(),
                                                      o->LineUnits(), o->ClDnUnits(), 0);
        },
        [](CQuarryview* core) {
            // An input may now own the workspace's folder: the cache lets
            // go of it before anything is written there.
            core->UpdateCacheInputFolders();
            core->BuildVisibleInputs();
            core->ReselectInput();
        });
}

void CQuarryview::OpenOptions(unsigned mode)
{
    if (mode > 3)
        return;
    if (mode != 3 && !AdministratorAllowed())
        return;
    if (mode <= 1) {
        SetGlobalBusy(true);
        UIOptionCleared();
        // The page stays on view: only a new workspace, below, takes it away.
        if (m_DownSampleServer->Running())
            UIEndProgress(false, true);
        m_DownSampleServer->StopDownSample(false, false);
        m_OptionsManager->UpdateFigures();
        m_OptionsCopy = std::make_unique<COptionsManager>(*m_OptionsManager);
    } else if (!m_OptionsCopy) {
        m_OptionsCopy = std::make_unique<COptionsManager>(*m_OptionsManager);
    }

    bool const answer = UIRunConfigureDialog(m_OptionsCopy.get(), int(mode));
    if (mode == 1 || (mode == 2 && !answer))
        return;

    bool refresh = false;
    bool rebuild = false;
    if ((mode == 0 || mode == 2) && answer) {
        COptionsManager const& edited = *m_OptionsCopy;
        COptionsManager& current = *m_OptionsManager;
        refresh = edited.HideOutputJobs() != current.HideOutputJobs() ||
                  edited.HideBackupJobs() != current.HideBackupJobs();
        rebuild = edited.AlertNewJobs() != current.AlertNewJobs() ||
                  edited.AlertOldJobs() != current.AlertOldJobs() ||
                  edited.AlertInterval() != current.AlertInterval();
        if (rebuild && edited.AlertOldJobs())
            m_NextOldJobsCheck = DateToUTCSeconds(0, 0, 0, 0, 0);
        if (edited.DisableJobNotes() != current.DisableJobNotes())
            UIUpdateDockTabs(!edited.DisableJobNotes());
        // The view's reductions live in the workspace: another one closes it.
        // So does another colour method, monitor profile, intent or observer:
        // the view takes them when the page is viewed again.
        if (std::string(edited.WorkSpace()) != current.WorkSpace() || edited.ColorMethod() != current.ColorMethod()
            || std::string(edited.MonitorProfile()) != current.MonitorProfile()
            || edited.RenderIntent() != current.RenderIntent()
            || edited.StandardObserver() != current.StandardObserver()) {
            // The page comes back at the zoom the operator was using.
            if (m_PageOnView)
                m_ZoomToKeep = m_ZoomLevel;
            CloseViewIfOpen();
        }
        current = edited;
        ApplyOptionsToCaches(false);
        UpdateCacheInputFolders();
    }
    m_OptionsCopy.reset();

    FinishDialog();
    SetStatusText(nullptr);
    if (refresh) {
        IncrementalRefresh(); // auto-refresh paused and the view closed first
    } else if (rebuild) {
        InstallJobManager(true);
    } else if (m_OptionsManager->DownSampleOnIdle()) {
        m_DownSampleServer->SetJobManager(m_JobManager);
    }
}

void CQuarryview::DeleteDownSampledData()
{
    if (m_PageOnView) {
        CloseView();
        SyncViewWithSelection();
    }
    m_DownSampleServer->StopDownSample(false, false);
    m_OptionsManager->ClearDownSampledData();
    if (m_OptionsManager->DownSampleOnIdle())
        m_DownSampleServer->SetJobManager(m_JobManager);
}
