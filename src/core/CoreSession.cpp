// Start-up and idle work: loading every manager once, and the small steps
// the shell's periodical runs on the main thread.
#include "core/Quarryview.h"

#include "core/EventLogging.h"
#include "database/ColorLibrary.h"
#include "database/DataBase.h"
#include "database/EventLog.h"
#include "database/Filters.h"
#include "database/Options.h"
#include "database/Status.h"
#include "database/WindowLayout.h"
#include "foundation/DateTime.h"
#include "foundation/Dialogs.h"
#include "foundation/Translate.h"
#include "inputs/Connection.h"
#include "inputs/JobManager.h"
#include "inputs/MultiConnectionManager.h"
#include "inputs/RIPJob.h"
#include "inputs/cache/DiskGarbageCollector.h"
#include "inputs/cache/DownSampleServer.h"
#include "inputs/cache/Thumbnails.h"
#include "inputs/folders/JobTransfer.h"
#include "inputs/folders/TransferRecovery.h"
#include "measure/device/Scanner.h"
#include "viewmodel/RoamManager.h"

#include <limits>
#include <string>
#include <vector>

namespace {

// The reduction mode idle down-sampling works in: the view's when the
// options ask for that and it is one the server knows, else its own.
int IdleDownSampleMode(COptionsManager const& options)
{
    int const mode = options.DownSampleMode();
    if (options.DownSampleIdleAsView() && mode >= 2 && mode <= 4)
        return mode;
    return 7;
}

// Initialises the all-inputs or the visible-inputs manager with a fresh set
// of the per-kind managers.
void InitInputs(CQuarryview* core, CMultiConnectionManager* inputs, bool load)
{
    CConnectionManager* kinds[CQuarryview::kMaxInputKinds] = {};
    int const count = core->MakeInputKindManagers(kinds);
    if (count <= 0)
        return;
    inputs->Init(core->DataBase(), core->UserManager(), core->SiteManager(), core->DiskCache(), count, kinds, load);
}

} // namespace

bool CQuarryview::Init()
{
    LoadMessageTranslations();
    if (!CheckMemory())
        return false;

    if (gWindowLayout)
        gWindowLayout->SetDataBase(m_DataBase);
    if (m_ScannerManager->NumberScanners() == 0)
        m_ScannerManager->CreateScanners();

    m_StatusManager->Init(m_DataBase);
    m_ColorManager->SetDataBase(m_DataBase);
    m_OptionsManager->Init(m_DataBase, m_DiskCache);

    m_FilterManager->SetDataBase(m_DataBase);
    m_UserManager->Init(m_DataBase);
    m_SiteManager->Init(m_DataBase);
    m_EventLogManager->Init(m_DataBase);
    // What a scan put right after a crash is told in the event log, typed
    // as the decision it put right.
    CTransferRecovery::SetRecoveryLog([this](std::string const& decision, std::string const& line) {
        eventlog::LogRecovery(m_EventLogManager, m_CurrentSite.GetSiteName(), decision, line);
    });

    InitInputs(this, m_AllInputs, true);
    InitInputs(this, m_VisibleInputs, false);
    // A record of a job cut short whose folders no input has now is told:
    // every input of this data root, as the list stands when it is asked.
    CTransferRecovery::SetInputFolders([this] {
        std::vector<std::vector<std::string>> all;
        int const n = m_AllInputs->NumberConnections(kConnectionAll);
        for (int i = 0; i < n; ++i)
            all.push_back(m_AllInputs->GetConnection(i, kConnectionAll)->SharedFolders());
        if (m_AllInputs->HasDefaultConnection(kConnectionAll))
            all.push_back(m_AllInputs->GetConnection(-1, kConnectionAll)->SharedFolders());
        return all;
    });

    // The input folders go to the disk cache before it gets the workspace,
    // so that a workspace inside an input's folder is refused from the start.
    UpdateCacheInputFolders();
    m_ThumbnailManager->SetManagers(m_DataBase, m_ColorManager, m_DotGainManager, m_ToneCurveManager);
    m_DownSampleServer->SetDotGainManager(m_DotGainManager);
    ApplyOptionsToCaches(true);

    BuildVisibleInputs();
    return true;
}

void CQuarryview::ApplyOptionsToCaches(bool diskCache)
{
    char const* workspace = m_OptionsManager->WorkSpace();
    if (diskCache) {
        long long const limit = static_cast<long long>(m_OptionsManager->WorkDiskSpace()) * 1024;
        m_DiskCache->SetWorkSpace(workspace, int(std::min<long long>(limit, std::numeric_limits<int>::max())));
    }
    m_ThumbnailManager->SetWorkSpace(workspace);
    m_DownSampleServer->SetWorkSpace(workspace);
    m_DownSampleServer->SetMode(IdleDownSampleMode(*m_OptionsManager));
    m_DownSampleServer->SetExtraLadders(m_OptionsManager->ExtendedViews());
}

bool CQuarryview::Idle()
{
    AutoRefresh();
    ScanProgress();
    FindJobStep();
    CheckOldJobs();

    // Idle down-sampling only when nothing else works on the job list or the
    // page buffers: a scan, Find Job, a job operation, printing, an open
    // management dialog, or the view's own reduction.
    if (m_ScanningJobManager != nullptr || m_FindJobPending || m_FindJobDialogOpen || m_JobOperationRunning ||
        m_PrintPending || m_Printing || GlobalBusy() ||
        (m_RoamManager != nullptr && m_RoamManager->DownSampleBusy()))
        return false;

    bool const finished = m_DownSampleServer->DownSampleIdle(m_ForegroundBusy);
    if (finished && m_StatusManager->Thumbnails == 2)
        UIRefreshPageList(false);
    if (m_DownSampleServer->Running() || finished) {
        UIBeginProgress(false, true);
        return true;
    }
    UIEndProgress(false, true);
    return false;
}

void CQuarryview::CheckOldJobs()
{
    if (!m_OptionsManager->AlertOldJobs())
        return;
    // UTC seconds: local clock changes neither age a job nor rejuvenate it.
    unsigned long long const now = DateToUTCSeconds(0, 0, 0, 0, 0);
    if (now <= m_NextOldJobsCheck || m_CurrentInput < 0 || m_JobManager == nullptr)
        return;

    long long const interval = static_cast<long long>(m_OptionsManager->AlertInterval()) * 60;
    long long const current = static_cast<long long>(now);
    long long wait = 0;
    bool changed = false;
    for (int j = 0; j < m_JobManager->GetJobCount(); ++j) {
        CRIPJob* job = m_JobManager->GetJob(j);
        bool const wasOld = job->ReservedFlag() != 0;
        bool old = false;
        for (int p = 0; p < job->GetPageCount(); ++p) {
            CRIPPage* page = job->GetPage(p);
            for (int s = 0; s < page->GetSepCount(); ++s) {
                long long const fileTime = page->GetSep(s)->FileDate();
                if (current >= fileTime + interval) {
                    old = true;
                } else if (fileTime < current) {
                    long long const remaining = interval - (current - fileTime);
                    if (wait == 0 || remaining < wait)
                        wait = remaining;
                }
            }
        }
        job->SetReservedFlag(old ? 1 : 0);
        if (old != wasOld) {
            UISetJobItemStyle(j, job, m_OptionsManager->AlertNewJobs(), m_OptionsManager->AlertOldJobs());
            changed = true;
        }
    }
    m_NextOldJobsCheck = now + static_cast<unsigned long long>(wait);

    if (changed) {
        UISetNotification(true);
        if (gAlertDialogImp != nullptr)
            gAlertDialogImp->DisplayAlert(TranslateMessage("Some jobs have now become old."));
        UISetNotification(false);
    }
}
