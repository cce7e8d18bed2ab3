// Sessions and login: who works with the program, and setting up that
// user's session.
//
// Passwords are only ever compared through CUser::CheckPassword (a salted
// hash, so letter case counts); the typed texts are wiped as soon as they
// are checked and never reach the event log. A first user who is an
// administrator without a password is never logged in unasked: start-up
// first makes that user choose a password.
#include "core/Quarryview.h"

#include "database/ColorLibrary.h"
#include "database/CropSelections.h"
#include "database/DataBase.h"
#include "database/EventLog.h"
#include "database/Options.h"
#include "database/Status.h"
#include "database/WindowLayout.h"
#include "foundation/Dialogs.h"
#include "foundation/Memory.h"
#include "foundation/Strings.h"
#include "foundation/Translate.h"
#include "inputs/cache/DiskGarbageCollector.h"
#include "inputs/cache/DownSampleServer.h"
#include "inputs/cache/Thumbnails.h"
#include "measure/spectral/SpectralDataManager.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int kTextBufferSize = 128;
constexpr int64_t kRequiredMemory = 31457280;

// Clears a buffer that held a password so that the text does not linger.
void Wipe(char* text, size_t size)
{
    explicit_bzero(text, size);
}

// A stored set index outside first..count-2 (the placeholder is last)
// becomes 0; true when it was repaired.
bool RepairSetIndex(int32_t* index, int first, int count)
{
    if (*index >= first && *index <= count - 2)
        return false;
    *index = 0;
    return true;
}

} // namespace

bool CQuarryview::CheckMemory()
{
    if (UsesVirtualMemory() || GetPurgeableMemory() >= kRequiredMemory)
        return true;
    return CWarningDialog::DisplayWarning(
        TranslateMessage("Quarryview will not run unless you give it at least 32M of memory"));
}

bool CQuarryview::SetCurrentUser(CUser* user, int index)
{
    if (user != &m_CurrentUser)
        m_CurrentUser = *user;
    m_UserManager->SetCurrentUserIndex(index);
    m_DataBase->SetUserSpace(m_CurrentUser.GetID());
    m_EventLogManager->SetOperatorName(m_CurrentUser.GetUserName());
    UISetLogoutMenuText(m_CurrentUser.GetUserName());
    return true;
}

bool CQuarryview::LogUserIn(CUser* user, int userIndex, bool anySite)
{
    if (user == nullptr)
        return false;
    m_SiteManager->SetCurrentSiteIndex(0);
    int found = -1;
    for (int i = 0; i < m_SiteManager->NumberSites(); ++i) {
        if (std::strcmp(m_SiteManager->GetSite(i)->GetSiteName(), user->GetSiteName()) == 0) {
            found = i;
            break;
        }
    }
    if (found < 0 && anySite && m_SiteManager->NumberSites() > 0)
        found = 0;
    if (found < 0) {
        // Whatever the warning answers: logging in would keep the previous
        // site and its access lists for this user.
        CWarningDialog::DisplayWarning(
            TranslateMessage("User's site not found; not logging in.\rPlease login as Administrator to fix."));
        return false;
    }
    m_CurrentSite = *m_SiteManager->GetSite(found);
    m_SiteManager->SetCurrentSiteIndex(found);
    SetCurrentUser(user, userIndex);
    m_EventLogManager->AddLogonSucceededEvent(m_CurrentSite.GetSiteName());
    return true;
}

bool CQuarryview::ProvisionAdministratorPassword()
{
    CUser* first = m_UserManager->GetUser(0);
    if (first == nullptr || first->HasPassword() || !first->GetAdmin())
        return false;

    char password[kTextBufferSize] = {};
    bool chosen = false;
    // Provisioning without a dialog; only while no password is set, so the
    // variable never overrides one chosen later.
    if (char const* given = std::getenv(kInitialAdminPasswordVariable); given != nullptr && given[0] != 0 &&
                                                                          std::strlen(given) < sizeof password) {
        std::memcpy(password, given, std::strlen(given) + 1);
        chosen = true;
    }
    while (!chosen) {
        Wipe(password, sizeof password);
        if (!UIAskNewAdministratorPassword(password)) {
            Wipe(password, sizeof password);
            return false;
        }
        password[sizeof password - 1] = 0;
        chosen = password[0] != 0;
    }

    CUser const original = *first;
    CUser updated = *first;
    bool const hashed = updated.SetPassword(password);
    Wipe(password, sizeof password);
    if (!hashed) {
        CWarningDialog::DisplayWarning(TranslateMessage("The password could not be stored."));
        return false;
    }
    m_UserManager->ReplaceUser(0, &updated);
    if (!m_UserManager->Save()) {
        // Not stored: this run must not go on as an administrator whose
        // password the next start would not know.
        m_UserManager->ReplaceUser(0, &original);
        CWarningDialog::DisplayWarning(TranslateMessage("The password could not be stored."));
        return false;
    }
    return true;
}

bool CQuarryview::RunLogon()
{
    struct SRunning {
        bool& flag;
        explicit SRunning(bool& f) : flag(f) { flag = true; }
        ~SRunning() { flag = false; }
    } running(m_LogonRunning);
    for (;;) {
        int choice = 0;
        UIAskSessionOption(&choice);
        if (choice != 0) {
            UIQuit();
            return false;
        }

        CUser* first = m_UserManager->GetUser(0);
        if (first != nullptr && !first->HasPassword()) {
            // An administrator chooses a password first; a cancel asks the
            // session option again.
            if (first->GetAdmin() && !ProvisionAdministratorPassword())
                continue;
            first = m_UserManager->GetUser(0);
            if (!first->HasPassword() && LogUserIn(first, 0, true))
                return true;
        }

        for (int attempts = 0; attempts < 3; ++attempts) {
            char name[kTextBufferSize] = {};
            char password[kTextBufferSize] = {};
            if (!UIAskLogon(name, password)) {
                Wipe(password, sizeof password);
                break;
            }
            name[sizeof name - 1] = 0;
            password[sizeof password - 1] = 0;

            bool siteMissing = false;
            bool loggedIn = false;
            for (int i = 0; i < m_UserManager->NumberUsers() && !loggedIn; ++i) {
                CUser* user = m_UserManager->GetUser(i);
                if (CompareStrings(user->GetUserName(), name, true, 0) != 0 || !user->CheckPassword(password))
                    continue;
                if (LogUserIn(user, i, false))
                    loggedIn = true;
                else
                    siteMissing = true;
            }
            Wipe(password, sizeof password);
            if (loggedIn)
                return true;

            m_EventLogManager->AddEventLog(kEventLogonFailed, m_CurrentSite.GetSiteName(), name);
            if (!siteMissing) {
                CWarningDialog::DisplayWarning(
                    attempts < 2 ? TranslateMessage("User not found, or password is incorrect.\nPlease try again")
                                 : TranslateMessage("User not found, or password is incorrect."));
            }
        }
    }
}

bool CQuarryview::StartSession(bool first)
{
    UICreateToolBar();
    SetUpSession(true);
    SetDocumentTitle(true);

    CUser* user = m_UserManager->GetUser(0);
    if (user != nullptr && !user->HasPassword()) {
        bool loggedIn = false;
        if (!user->GetAdmin()) {
            loggedIn = LogUserIn(user, 0, true);
        } else if (ProvisionAdministratorPassword()) {
            // The password just chosen is this user's: no dialog to type it again.
            loggedIn = LogUserIn(m_UserManager->GetUser(0), 0, true);
        }
        if (loggedIn) {
            if (first)
                UIShowSplash(1000);
            SetUpSession(false);
            return true;
        }
    }
    if (!RunLogon())
        return false;
    SetUpSession(false);
    return true;
}

void CQuarryview::Logon()
{
    if (m_PageOnView) {
        CloseView();
        SyncViewWithSelection();
    }
    CloseInput();
    // The user who logs out leaves the title with the session: while the
    // session question waits nobody is named. The user record itself stays
    // until someone logs on (a quit from the question keeps it).
    char nobody[] = "Quarryview";
    UISetTitle(nobody);
    if (!RunLogon())
        return;
    SetUpSession(false);
    SetDocumentTitle(true);
}

void CQuarryview::SetUpSession(bool noInput)
{
    // 1, 2: the user's colours and status; the paper colour from the library.
    m_ColorManager->Load();
    m_StatusManager->Load();
    CColor& paper = m_StatusManager->PaperColor;
    if (paper.ID() == -1) {
        for (int i = 0; i < m_ColorManager->NumberColors(); ++i) {
            CColor const* c = m_ColorManager->GetColor(i);
            if (c->fRed == paper.fRed && c->fGreen == paper.fGreen && c->fBlue == paper.fBlue) {
                // Colour 0 stands for "no library colour": a match there is
                // not adopted.
                if (i > 0) {
                    paper = *c;
                    if (paper.ID() != -1) {
                        m_StatusManager->Save();
                        m_ColorManager->AddRecentColor(&paper);
                    }
                }
                break;
            }
        }
    }
    UIUpdatePaperColorMenu(m_ColorManager);
    UIUpdatePaperColorSubsetMenu(m_ColorManager);

    // 3 to 6: rendering defaults, options, caches, window layout.
    m_ThumbnailManager->SetNegative(m_StatusManager->ShowNegative == 2);
    bool const dotGain = m_StatusManager->DotGain == 1;
    m_ThumbnailManager->SetDotGainEnabled(dotGain);
    m_DownSampleServer->SetDotGainEnabled(dotGain);
    m_OptionsManager->Load();
    UIUpdateDockTabs(!m_OptionsManager->DisableJobNotes());
    ApplyOptionsToCaches(true);
    if (gWindowLayout)
        gWindowLayout->Load();

    // 7 to 11: the data sets, with stored indexes out of range repaired and saved.
    m_DotGainManager->Load(m_DataBase);
    if (RepairSetIndex(&m_StatusManager->DotGainSet, 0, m_DotGainManager->NumberDotGains()))
        m_StatusManager->Save();
    m_ThumbnailManager->SetDotGainIndex(m_StatusManager->DotGainSet);
    m_DownSampleServer->SetDotGainIndex(m_StatusManager->DotGainSet);
    UIUpdateDotGainSetMenu(m_DotGainManager, m_StatusManager->DotGainSet);

    m_ToneCurveManager->Load(m_DataBase);
    if (RepairSetIndex(&m_StatusManager->ToneCurveSet, 0, m_ToneCurveManager->NumberToneCurves()))
        m_StatusManager->Save();
    m_ThumbnailManager->SetToneCurveIndex(m_StatusManager->ToneCurveSet);
    UIUpdateToneCurveSetMenu(m_ToneCurveManager, m_StatusManager->ToneCurveSet);

    m_SpectralDataManager->LoadDefaults(m_DataBase);
    if (RepairSetIndex(&m_StatusManager->SpectralDataSet, 0, m_SpectralDataManager->NumberSpectralDataSets()))
        m_StatusManager->Save();
    UIUpdateSpectralDataSetMenu(m_SpectralDataManager, m_StatusManager->SpectralDataSet);

    m_LightSourceManager->LoadDefaults(m_DataBase);
    if (RepairSetIndex(&m_StatusManager->LightSourceSet, 1, m_LightSourceManager->NumberSpectralDataSets()))
        m_StatusManager->Save();
    UIUpdateLightSourceSetMenu(m_LightSourceManager, m_StatusManager->LightSourceSet);

    m_CropSelectionManager->SetDataBase(m_DataBase); // the user's sets, read and saved in the user space
    if (RepairSetIndex(&m_StatusManager->CropSelectionSet, 1, m_CropSelectionManager->NumberCropSets()))
        m_StatusManager->Save();
    UpdateSelectionWindow(1, 1, 1, 1, 1);
    SelectCropSelectionSet(m_StatusManager->CropSelectionSet);

    // 12, 13: windows.
    UIShowRulers(m_StatusManager->Rulers != 1);
    UIShowControlBox(m_StatusManager->ControlBox == 2);
    UIShowNavigator(m_StatusManager->NavigatorWindow != 2);
    if (m_StatusManager->LightSourceWindow == 1)
        UpdateLightSourceView(true);
    if (m_StatusManager->SpectralDataWindow == 1)
        UpdateSpectralDataView(true);
    if (m_StatusManager->SpectralTestWindow == 1)
        UpdateSpectralTest(true);

    // 14: the inputs.
    if (noInput) {
        CloseInput();
    } else {
        BuildVisibleInputs();
        ReselectInput();
    }

    // 15 to 18.
    UIShowThumbnails(m_StatusManager->Thumbnails == 1);
    if (m_StatusManager->Thumbnails == 2 && m_StatusManager->SeparationsWindow == 1)
        UIShowSeparationsWindow(true);
    if (m_StatusManager->Thumbnails != 2)
        UIShowSeparationsWindow(false);
    UIUpdateViewSettings();
    UIRestoreWindowPositions();
    m_OptionsManager->SetAutoRefreshEnabled(true);
    char ready[256];
    CopyStringField(ready, TranslateMessage("Ready..."), sizeof ready);
    UISetStatusText(false, ready);
    SetStatusText(nullptr);
    if (m_OptionsManager->AutomaticRefresh())
        UIOptionSet();
}
