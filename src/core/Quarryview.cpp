#include "core/Quarryview.h"
#include "core/ViewRecords.h"

#include "database/ColorLibrary.h"
#include "database/DataBase.h"
#include "database/EventLog.h"
#include "database/Filters.h"
#include "database/Options.h"
#include "database/Status.h"
#include "database/WindowLayout.h"
#include "foundation/CoreHelper.h"
#include "foundation/DateTime.h"
#include "foundation/Dialogs.h"
#include "foundation/Translate.h"
#include "inputs/folders/JobTransfer.h"
#include "inputs/folders/TransferRecovery.h"
#include "inputs/JobManager.h"
#include "inputs/MultiConnectionManager.h"
#include "inputs/cache/DiskGarbageCollector.h"
#include "inputs/cache/DownSampleServer.h"
#include "inputs/cache/Thumbnails.h"
#include "inputs/len/LENConnection.h"
#include "inputs/pdi/PDIConnection.h"
#include "inputs/rip/RIPConnectionManager.h"
#include "inputs/tiff/TIFFConnectionManager.h"
#include "measure/device/Scanner.h"
#include "measure/spectral/SpectralDataManager.h"
#include "platform/Threads.h"
#include "viewmodel/RoamManager.h"
#include "viewmodel/SelectionCallback.h"

#include <memory>

namespace {

CQuarryview* gInstance = nullptr;

// The view model reaches the core's selection handling through a callback
// slot, since it may not know the core.
void SelectionChanged(void* context)
{
    static_cast<CQuarryview*>(context)->SelectionChangedCallback();
}

template <class T> void DeleteOwned(T*& p)
{
    delete p;
    p = nullptr;
}

} // namespace

CQuarryview::CQuarryview(SDialogImps const& dialogs)
{
    // The embedded records and every scalar of the member table take their
    // first values from the member initialisers; only what needs work is set here.
    gInstance = this;

    // A throw part-way leaves this destructor unrun: the guard deletes what
    // was made, users first, and clears the instance pointer.
    struct SGuard {
        CQuarryview* core;
        bool armed = true;
        ~SGuard()
        {
            if (armed)
                core->DeleteOwnedManagers();
        }
    } guard{this};

    m_OptionsManager = new COptionsManager();
    m_FilterManager = new CFilterManager("%j.tif[f]");
    m_DataBase = new CDataBase();
    m_DiskCache = new CDiskGarbageCollector();
    m_AllInputs = new CMultiConnectionManager();
    m_VisibleInputs = new CMultiConnectionManager();
    m_ColorManager = new CColorManager();
    m_StatusManager = new CStatusManager();
    m_DotGainManager = new CDotGainManager();
    m_ToneCurveManager = new CToneCurveManager();
    m_SpectralDataManager = new CSpectralDataManager();
    m_LightSourceManager = new CLightSourceManager();
    m_ScannerManager = new CScannerManager();
    m_CropSelectionManager = new CCropSelectionManager();
    if (!gWindowLayout) {
        gWindowLayout = new CWindowLayout();
        m_OwnsWindowLayout = true;
    }
    m_EventLogManager = new CEventLogManager();
    m_UserManager = new CUserManager();
    m_SiteManager = new CSiteManager();
    m_ThumbnailManager = new CThumbnailManager();
    m_DownSampleServer = new CDownSampleServer();

    // Both check times start at now; the spectral working copy holds the default inks.
    unsigned long long const now = DateToUTCSeconds(0, 0, 0, 0, 0);
    m_LastRefreshTime = now;
    m_NextOldJobsCheck = now;
    m_SpectralWorking.SetDefaultInkColors();

    // The shell's dialogs.
    m_PreviousDialogs = {gAlertDialogImp, gOKCancelDialogImp, gWarningDialogImp, gYesNoDialogImp};
    gAlertDialogImp = dialogs.alert ? dialogs.alert : &gDefaultAlertDialogImp;
    gOKCancelDialogImp = dialogs.okCancel ? dialogs.okCancel : &gDefaultOKCancelDialogImp;
    gWarningDialogImp = dialogs.warning ? dialogs.warning : &gDefaultWarningDialogImp;
    gYesNoDialogImp = dialogs.yesNo ? dialogs.yesNo : &gDefaultYesNoDialogImp;
    m_DialogsInstalled = true;

    SetSelectionChangedCallback(&SelectionChanged, this);
    SetCropSelectionChangedCallback(&::SelectionChangedCallback, this);
    guard.armed = false;
}

CQuarryview::~CQuarryview()
{
    SetSelectionChangedCallback(nullptr, nullptr);
    SetCropSelectionChangedCallback(nullptr, nullptr);
    FreeMessageTranslations();
    DeleteOwnedManagers();
}

void CQuarryview::WaitForScan()
{
    // The scan thread merges from the current job manager and fills the
    // scanning one: both must outlive it.
    if (gBackgroundThread) {
        gBackgroundThread->Join();
    }
    if (m_ScanningJobManager && m_ScanningJobManager != m_JobManager) {
        delete m_ScanningJobManager;
    }
    m_ScanningJobManager = nullptr;
}

void CQuarryview::DeleteOwnedManagers()
{
    WaitForScan();
    // Users first, what they point at last: the roam manager walks the
    // current job manager's selection and aborts down-sample managers
    // registered with the disk cache; the server and the thumbnails point at
    // the job manager; the input managers keep links to the database, users,
    // sites and disk cache.
    DeleteOwned(m_RoamManager);
    DeleteOwned(m_DownSampleServer);
    DeleteOwned(m_ThumbnailManager);
    DeleteOwned(m_JobManager);
    DeleteOwned(m_AccessManager);
    DeleteOwned(m_VisibleInputs);
    DeleteOwned(m_AllInputs);
    DeleteOwned(m_SpectralDataManager);
    DeleteOwned(m_LightSourceManager);
    DeleteOwned(m_DotGainManager);
    DeleteOwned(m_ToneCurveManager);
    DeleteOwned(m_ColorManager);
    DeleteOwned(m_StatusManager);
    DeleteOwned(m_FilterManager);
    DeleteOwned(m_OptionsManager);
    DeleteOwned(m_CropSelectionManager);
    DeleteOwned(m_ScannerManager);
    CTransferRecovery::SetRecoveryLog(nullptr);
    CTransferRecovery::SetInputFolders(nullptr);
    DeleteOwned(m_EventLogManager);
    DeleteOwned(m_UserManager);
    DeleteOwned(m_SiteManager);
    DeleteOwned(m_DiskCache);
    if (m_OwnsWindowLayout) {
        delete gWindowLayout;
        gWindowLayout = nullptr;
        m_OwnsWindowLayout = false;
    }
    DeleteOwned(m_DataBase);
    m_JobNotesFile.Close();
    if (m_DialogsInstalled) {
        gAlertDialogImp = m_PreviousDialogs.alert;
        gOKCancelDialogImp = m_PreviousDialogs.okCancel;
        gWarningDialogImp = m_PreviousDialogs.warning;
        gYesNoDialogImp = m_PreviousDialogs.yesNo;
        m_DialogsInstalled = false;
    }
    if (gInstance == this)
        gInstance = nullptr;
}

CQuarryview* CQuarryview::GetInstance()
{
    return gInstance;
}

void CQuarryview::RunScanTask(SScanTask* task)
{
    if (task && task->scanning)
        task->scanning->Refresh(task->previous, task->hideOutput, task->hideBackup);
}

int CQuarryview::MakeInputKindManagers(CConnectionManager** managers)
{
    std::unique_ptr<CConnectionManager> made[4];
    made[0] = std::make_unique<CRIPConnectionManager>();
    made[1] = std::make_unique<CTIFFConnectionManager>();
    made[2] = std::make_unique<CLENConnectionManager>();
    made[3] = std::make_unique<CPDIConnectionManager>();
    for (int i = 0; i < 4; ++i)
        managers[i] = made[i].release();
    return 4;
}

void CQuarryview::SelectionChangedCallback()
{
    // The job and view reactions to a new selection come with the view commands.
}
