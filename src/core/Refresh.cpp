// Refreshing the current input's job list on the background thread, the
// idle poll of the scan and the installation of a new job list.
//
// While a scan runs, the thread fills the scanning job manager and reads the
// current one to carry the operator's marks over; the main thread touches
// neither but through the state word until the scan has ended. Every path
// that would delete or swap them first ends the scan (EndScanBeforeChange).
#include "core/CommandStates.h"
#include "core/Quarryview.h"
#include "core/ViewRecords.h"

#include "database/ColorLibrary.h"
#include "database/DataBase.h"
#include "database/Options.h"
#include "database/Status.h"
#include "foundation/CoreHelper.h"
#include "foundation/DateTime.h"
#include "foundation/Dialogs.h"
#include "foundation/Translate.h"
#include "inputs/JobManager.h"
#include "inputs/MultiConnectionManager.h"
#include "inputs/cache/DiskGarbageCollector.h"
#include "inputs/cache/DownSampleServer.h"
#include "inputs/cache/Thumbnails.h"
#include "inputs/null/NULLConnection.h"
#include "platform/Threads.h"

#include <string>

namespace {

long long NowSeconds()
{
    return static_cast<long long>(DateToUTCSeconds(0, 0, 0, 0, 0));
}

} // namespace

CJobManager* CQuarryview::NewContextJobManager(CConnection* connection)
{
    if (connection == nullptr)
        return nullptr;
    CJobManager* jobs = connection->NewJobManager(m_DiskCache);
    if (jobs != nullptr)
        jobs->SetContext(m_DataBase, connection, m_ColorManager, m_FilterManager, m_AccessManager,
                         m_StatusManager->SortJobsBy);
    return jobs;
}

void CQuarryview::DeleteScanningJobManager()
{
    if (m_ScanningJobManager == nullptr)
        return;
    if (m_ScanTask.scanning == m_ScanningJobManager && gBackgroundThread != nullptr)
        gBackgroundThread->Join();
    if (m_ScanningJobManager != m_JobManager)
        delete m_ScanningJobManager;
    m_ScanningJobManager = nullptr;
    m_ScanTask.scanning = nullptr;
    m_ScanTask.previous = nullptr;
}

void CQuarryview::EndScanBeforeChange()
{
    if (m_ScanningJobManager == nullptr)
        return;
    if (m_ScanTask.scanning != m_ScanningJobManager) {
        // A pending client scan has no thread: it simply goes.
        DeleteScanningJobManager();
        return;
    }
    // There is no cancel: the scan runs to its end while we wait with the
    // baton released, then ends as the idle poll would have ended it.
    if (gBackgroundThread != nullptr)
        gBackgroundThread->Join();
    bool const done = m_ScanningJobManager->ScanState() == kScanDone;
    FinishScan(done ? kScanDone : kScanFailed, m_ScanningJobManager->NewJobsFound());
}

void CQuarryview::Refresh(CJobManager* previous)
{
    // A scan still running merges from the current list: it ends first, and
    // an incremental refresh then starts from the list it installed.
    CJobManager* const before = m_JobManager;
    EndScanBeforeChange();
    if (previous != nullptr && previous == before)
        previous = m_JobManager;

    CConnection* input = CurrentInputConnection();
    if (previous != nullptr) {
        m_DownSampleServer->SetJobManager(nullptr);
    } else {
        m_DownSampleServer->StopDownSample(false, false);
        if (input != nullptr) {
            m_ThumbnailManager->DeleteThumbnails(input);
            if (input->ConnectionName() != nullptr)
                m_DiskCache->DeleteConnectionFiles(input->ConnectionName(), input->ID());
        }
    }

    if (!m_EmptyJobManager)
        m_EmptyJobManager = std::make_unique<CNULLJobManager>(m_DiskCache);
    UIUpdatePageList(m_EmptyJobManager.get(), nullptr);
    UIRefreshPageList(true);
    SJobInfoRecord info; // every pair empty
    info.shown = m_StatusManager->NavigatorWindow == 1;
    UIUpdateJobInfoPanel(&info);
    UISetJobInfoText(&info);
    char noNotes[1] = {};
    UISetJobNotesText(info.shown, noNotes);

    DeleteScanningJobManager();
    m_ScanningJobManager = NewContextJobManager(input);
    if (m_ScanningJobManager == nullptr)
        return;
    EndJobNotesEditing();
    SetStatusText(TranslateMessage("Refreshing Input..."));
    UIBeginProgress(true, false);
    m_ForegroundBusy = true;

    if (!IsOtherInputCurrent())
        return; // the pending scan that the remote client fills and completes
    m_ScanTask.routine = &CQuarryview::RunScanTask;
    m_ScanTask.previous = previous;
    m_ScanTask.scanning = m_ScanningJobManager;
    m_ScanTask.hideOutput = m_OptionsManager->HideOutputJobs();
    m_ScanTask.hideBackup = m_OptionsManager->HideBackupJobs();
    UIStartBackgroundTask(&m_ScanTask);
    // A shell that could not start its thread: the scan runs here instead,
    // so that it still ends in state 5 or 6 for the idle poll.
    if (gBackgroundThread == nullptr && m_ScanningJobManager->ScanState() == kScanIdle)
        RunScanTask(&m_ScanTask);
}

void CQuarryview::IncrementalRefresh()
{
    UIOptionCleared();
    CloseViewIfOpen();
    Refresh(m_JobManager);
}

void CQuarryview::FullRefresh()
{
    UIOptionCleared();
    CloseViewIfOpen();
    Refresh(nullptr);
}

void CQuarryview::AutoRefresh()
{
    if (!IsOtherInputCurrent() || !m_JobNotesLocked)
        return;
    if (!m_OptionsManager->AutomaticRefresh() || !m_OptionsManager->AutoRefreshEnabled())
        return;
    long long const due = static_cast<long long>(m_LastRefreshTime) + m_OptionsManager->RefreshInterval();
    if (NowSeconds() <= due)
        return;
    if (m_ForegroundBusy || GlobalBusy() || m_ScanningJobManager != nullptr || m_FindJobPending ||
        m_FindJobDialogOpen || m_JobOperationRunning || m_PrintPending || m_Printing)
        return;
    UIOptionCleared();
    CloseViewIfOpen();
    Refresh(m_JobManager);
}

void CQuarryview::ScanProgress()
{
    if (m_ScanningJobManager == nullptr)
        return;
    switch (m_ScanningJobManager->ScanState()) {
    case kScanFolders:
    case kScanGrouping:
    case kScanSaving:
        UISetProgress(true, 0, 0);
        break;
    case kScanReading:
        UISetProgress(false, m_ScanningJobManager->ScanProgress(), m_ScanningJobManager->ScanTotal());
        break;
    case kScanDone:
        FinishScan(kScanDone, m_ScanningJobManager->NewJobsFound());
        break;
    case kScanFailed:
        m_FindJobPending = false;
        FinishScan(kScanFailed, m_ScanningJobManager->NewJobsFound());
        break;
    default:
        break;
    }
}

void CQuarryview::FinishScan(int state, bool newJobs)
{
    bool const local = IsOtherInputCurrent();
    if (local)
        UIEndBackgroundTask();
    // Whatever the shell did, nothing below runs beside the scan.
    if (gBackgroundThread != nullptr && m_ScanTask.scanning != nullptr)
        gBackgroundThread->Join();
    m_ScanTask.scanning = nullptr;
    m_ScanTask.previous = nullptr;

    CConnection* input = CurrentInputConnection();
    if (state == kScanDone) {
        UIUpdatePaperColorMenu(m_ColorManager);
        if (input != nullptr && !input->IsValid()) {
            input->SetValid(true);
            UISetInputItemStyle(CurrentListItem(), 1);
        }
    } else {
        DeleteScanningJobManager();
        if (input != nullptr && input->IsValid()) {
            input->SetValid(false);
            UISetInputItemStyle(CurrentListItem(), 0);
        }
    }
    InstallJobManager(false);

    m_ForegroundBusy = false;
    UIEndProgress(true, false);
    SetStatusText(nullptr);
    SCommandStates states;
    BuildCommandStates(&states);
    UIUpdateControlBox(&states);
    BuildCommandStates(&states);
    UISetCommandStates(&states);

    if (local && m_OptionsManager->AutomaticRefresh()) {
        m_LastRefreshTime = static_cast<unsigned long long>(NowSeconds());
        if (m_OptionsManager->AutoRefreshEnabled())
            UIOptionSet();
    }
    SetGlobalBusy(false);
    if (state == kScanDone && m_OptionsManager->AlertNewJobs() && newJobs) {
        UISetNotification(true);
        gAlertDialogImp->DisplayAlert(TranslateMessage("Scanned new jobs on Refresh."));
        UISetNotification(false);
    }
}

void CQuarryview::InstallJobManager(bool keep)
{
    CConnection* input = CurrentInputConnection();
    if (!keep) {
        // A scan that still reads the current list ends first; its end
        // installs the scanned list.
        if (m_ScanningJobManager != nullptr && m_ScanTask.scanning == m_ScanningJobManager) {
            EndScanBeforeChange();
            return;
        }
        CloseViewIfOpen();
        // The server lets go of the list before it is deleted.
        m_DownSampleServer->SetJobManager(nullptr);
        delete m_JobManager;
        m_JobManager = m_ScanningJobManager;
        m_ScanningJobManager = nullptr;
        if (m_JobManager == nullptr) {
            if (input != nullptr)
                m_JobManager = NewContextJobManager(input);
            else
                m_JobManager = new CNULLJobManager(m_DiskCache);
        }
        if (input != nullptr && m_JobManager != nullptr && m_OptionsManager->DownSampleOnIdle())
            m_DownSampleServer->SetJobManager(m_JobManager);
    }
    if (m_JobManager == nullptr)
        return;

    if (input != nullptr) {
        m_ThumbnailManager->LoadThumbnails(input);
        m_ThumbnailManager->PurgeThumbnails(input, m_JobManager);
    }
    int selected = -1;
    int const count = m_JobManager->GetJobCount();
    for (int i = 0; i < count && selected < 0; ++i)
        if (m_JobManager->GetJob(i)->Selected())
            selected = i;
    if (selected < 0 && count > 0) {
        m_JobManager->GetJob(0)->Select();
        selected = 0;
    }
    // The connection keeps no first visible row: the list shows from its top.
    int const top = -1;
    if (input != nullptr)
        input->SetCurrentJob(selected);
    m_JobManager->MarkWaitingJobs();
    UIUpdateJobList(m_JobManager, selected, top, m_OptionsManager->AlertNewJobs(), m_OptionsManager->AlertOldJobs());
    UpdateJobButtons(input, selected, selected >= 0 ? m_JobManager->GetJob(selected) : nullptr);
    RestoreJobDataSets();
    UIUpdatePageList(m_JobManager, m_ThumbnailManager);
    // The job the list selects is the current job: the Info panel shows its
    // page as after a click on it, not the rows of none.
    BuildPageInfo();
    BuildJobInfoText();
    UpdateInputButtonMenu();
}

void CQuarryview::SetStatusText(char const* text)
{
    if (text == nullptr) {
        if (!m_OptionsManager->AutomaticRefresh())
            text = "AutoRefresh: Off";
        else if (m_OptionsManager->AutoRefreshEnabled())
            text = "AutoRefresh: On";
        else
            text = "AutoRefresh: Disabled";
        text = TranslateMessage(text);
    }
    std::string shown = text;
    UISetStatusText(true, shown.data());
}

void CQuarryview::ToggleAutoRefresh()
{
    bool const active = !m_OptionsManager->AutoRefreshEnabled();
    m_OptionsManager->SetAutoRefreshEnabled(active);
    if (active)
        UIOptionSet();
    else
        UIOptionCleared();
    SetStatusText(nullptr);
}
