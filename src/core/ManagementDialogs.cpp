// The management dialogs opened from the core and what their OK applies.
//
// Every dialog runs in a mode: 0 modal, 1 opened modelessly, 2 the modeless
// dialog was confirmed, 3 it was closed unconfirmed. While one is open the
// process-wide busy flag holds back auto-refresh, idle down-sampling and the
// remote commands that check it. The administrator's dialogs refuse a user
// without the administrator right themselves, whoever calls them.
#include "core/Quarryview.h"

#include "database/ColorLibrary.h"
#include "database/Options.h"
#include "foundation/DateTime.h"
#include "foundation/Dialogs.h"
#include "foundation/Translate.h"
#include "inputs/JobManager.h"
#include "inputs/MultiConnectionManager.h"
#include "inputs/cache/DownSampleServer.h"

namespace {
bool sGlobalBusy = false;
}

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
                // Every separation of that colour name in the selected jobs.
                if (core->m_JobManager->SetColorForAllSeps(sJob, sPage, sSep, core->m_ColorManager, color))
                    core->UIRefreshPageList(false);
            }
            core->UIUpdatePaperColorMenu(core->m_ColorManager);
            core->UIUpdatePaperColorSubsetMenu(core->m_ColorManager);
        });
}

void CQuarryview::OpenPageSetupManager(unsigned mode)
{
    RunManagementDialog(
        mode, true, true, false, true, [](CQuarryview* core, int m) { return core->UIRunPageSetupManagerDialog(m, 0); },
        [](CQuarryview*) {});
}

void CQuarryview::OpenSiteManager(unsigned mode)
{
    RunManagementDialog(
        mode, true, true, true, true,
        [](CQuarryview* core, int m) { return core->UIRunSiteManagerDialog(m, 0, 0, 0, 0, 0); },
        [](CQuarryview* core) {
            core->RefreshAccessManager();
            core->BuildVisibleInputs();
            core->ReselectInput();
            if (CSite* site = core->m_SiteManager->GetCurrentSite())
                core->m_CurrentSite = *site;
        });
}

void CQuarryview::OpenUserManager(unsigned mode)
{
    RunManagementDialog(
        mode, true, true, true, true,
        [](CQuarryview* core, int m) { return core->UIRunUserManagerDialog(m, 0, 0, 0, 0, 0); },
        [](CQuarryview* core) {
            core->RefreshAccessManager();
            core->BuildVisibleInputs();
            core->ReselectInput();
            if (CUser* user = core->m_UserManager->GetCurrentUser())
                core->m_CurrentUser = *user;
        });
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
        CloseView();
        SyncViewWithSelection();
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
