// Remote control: the commands a program of the same user sends over the
// local socket, run on the main thread under the logged-in user's rights.
// Payloads are decoded by the protocol's pure decoder; every path or name
// from outside is checked here before the model sees it. No command but ALRT
// opens a dialog: the peer would wait on an operator who may not be there.
#include "core/Quarryview.h"

#include "database/ColorLibrary.h"
#include "database/DataBase.h"
#include "database/Options.h"
#include "database/Status.h"
#include "foundation/CoreHelper.h"
#include "foundation/Dialogs.h"
#include "foundation/Paths.h"
#include "foundation/Translate.h"
#include "foundation/net/RemoteProtocol.h"
#include "inputs/ConnectionKinds.h"
#include "inputs/JobManager.h"
#include "inputs/MultiConnectionManager.h"
#include "inputs/cache/DiskGarbageCollector.h"
#include "inputs/cache/DownSampleServer.h"
#include "inputs/cache/Thumbnails.h"
#include "inputs/Connection.h"
#include "platform/FileSystem.h"
#include "platform/ResourceFile.h"
#include "platform/Volumes.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>

namespace {

// Installed as all four dialogs while a remote command runs: a dialog the
// command would open is not shown but written to standard error, and a
// question gets its cautious answer (Cancel, No), so the command ends on its
// own error path and answers that code. Warnings of other threads keep going
// to the main thread's idle work, after the command.
class CNoDialogs final : public CAlertDialogImp,
                         public COKCancelDialogImp,
                         public CWarningDialogImp,
                         public CYesNoDialogImp {
public:
    explicit CNoDialogs(unsigned code)
        : m_Code(RemoteCodeText(code)), m_Alert(gAlertDialogImp), m_OKCancel(gOKCancelDialogImp),
          m_Warning(gWarningDialogImp), m_YesNo(gYesNoDialogImp)
    {
        gAlertDialogImp = this;
        gOKCancelDialogImp = this;
        gWarningDialogImp = this;
        gYesNoDialogImp = this;
    }
    ~CNoDialogs()
    {
        gAlertDialogImp = m_Alert;
        gOKCancelDialogImp = m_OKCancel;
        gWarningDialogImp = m_Warning;
        gYesNoDialogImp = m_YesNo;
    }
    CNoDialogs(CNoDialogs const&) = delete;
    CNoDialogs& operator=(CNoDialogs const&) = delete;

    bool DisplayAlert(char const* text) override { return Refuse(text); }
    bool DisplayOKCancel(char const* text) override { return Refuse(text); }
    bool DisplayYesNo(char const* text) override { return Refuse(text); }
    bool DisplayWarning(char const* text) override
    {
        if (!CoreInMainThread())
            return m_Warning != nullptr && m_Warning->DisplayWarning(text);
        return Refuse(text);
    }
    bool AsyncWarning(char const* text) override { return m_Warning != nullptr && m_Warning->AsyncWarning(text); }

private:
    bool Refuse(char const* text)
    {
        std::string line = text != nullptr ? text : "";
        for (char& c : line)
            if (c == '\r' || c == '\n')
                c = ' ';
        std::fprintf(stderr, "quarryview: remote control: %s: no dialog for a remote command: %s\n", m_Code.c_str(),
                     line.c_str());
        return false;
    }

    std::string m_Code;
    CAlertDialogImp* m_Alert;
    COKCancelDialogImp* m_OKCancel;
    CWarningDialogImp* m_Warning;
    CYesNoDialogImp* m_YesNo;
};

// An absolute path naming an existing directory, as the model's folder path.
bool OutsideFolder(std::string const& posix, std::string* hfs)
{
    struct stat st {};
    if (posix.empty() || posix[0] != '/' || stat(posix.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    return PlatformPOSIXToHFS(posix, true, hfs) && hfs->size() < size_t(kRemotePathField);
}

// A job list made but not stored in its job cache (the store's last error
// says why): the act and its cause, as a dialog would say them. A full disk
// names the data root, where the settings live; anything else the cache.
void WarnJobListNotSaved(CDataBaseBase* store, CJobManager* jobs)
{
    std::string text = TranslateMessage("Could not Save the Job List.");
    text += "\r";
    int const error = store != nullptr ? store->LastError() : kResNoErr;
    CConnection const* input = jobs->Connection();
    std::string cache;
    if (store != nullptr && input != nullptr && jobs->ConnectionName() != nullptr)
        cache = PathShown(store->MakeJobCachePath(jobs->ConnectionName(), input->ID()));
    if (error == kResDiskFullErr)
        text += std::string(TranslateMessage("The Disk is full:")) + "\r  '" + PlatformDataRoot() + "'";
    else if (error == kResPermErr)
        text += std::string(TranslateMessage("No permission to write the File:")) + "\r  '" + cache + "'";
    else
        text += std::string(TranslateMessage("Could not Create File:")) + "\r  '" + cache + "'";
    CWarningDialog::DisplayWarning(text.c_str());
}

// One plain file name inside the client input's folder.
bool PlainName(std::string const& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find(':') == std::string::npos;
}

} // namespace

bool CQuarryview::RemoteUserLoggedIn() const
{
    return !m_LogonRunning && m_CurrentUser.GetUserName()[0] != 0;
}

int CQuarryview::RemoteCommandAllowed(unsigned code, void const* payload, int size)
{
    if (!RemoteUserLoggedIn())
        return kRemoteNoSession;
    bool adminCommand = code == kRemoteOPTN || code == kRemoteUNIT;
    // A list entry is the input manager's business; the default slot is what
    // opening a folder with a filter does, which any user may.
    if (code == kRemoteCREA && size == kRemoteCREASize && payload && static_cast<uint8_t const*>(payload)[4] == 0)
        adminCommand = true;
    if (adminCommand && !UserIsAdministrator())
        return kRemoteRefused;
    return kRemoteDone;
}

int CQuarryview::HandleRemoteCommand(unsigned code, void const* payload, int size)
{
    // Gatekeeping: liveness and the version pass at once; nothing else runs
    // without a user, the right version and an open session.
    if (code != kRemoteALIV && code != kRemoteVERS) {
        if (!RemoteUserLoggedIn())
            return kRemoteNoSession;
        if (m_RemoteVersion != kRemoteProtocolVersion)
            return kRemoteNoVersion;
        if (code != kRemoteSCRT && !m_RemoteSessionOpen)
            return kRemoteNoSession;
        if (int const allowed = RemoteCommandAllowed(code, payload, size))
            return allowed;
    }

    SRemoteCommand cmd;
    if (int const bad = DecodeRemotePayload(code, payload, size, &cmd))
        return bad;
    if (code == kRemoteALRT) {
        // The one command whose purpose is a dialog.
        UISetNotification(true);
        if (gAlertDialogImp)
            gAlertDialogImp->DisplayAlert(TranslateMessage(cmd.text.c_str()));
        UISetNotification(false);
        return kRemoteDone;
    }
    CNoDialogs const noDialogs(code);

    switch (code) {
    case kRemoteALIV:
        return kRemoteDone;
    case kRemoteVERS:
        // Kept also when wrong, so every later command keeps answering 2.
        m_RemoteVersion = cmd.version;
        return m_RemoteVersion == kRemoteProtocolVersion ? kRemoteDone : kRemoteNoVersion;
    case kRemoteSCRT: {
        bool const ok = cmd.handshake[0] == kRemoteHandshake1 && cmd.handshake[1] == kRemoteHandshake2 &&
                        cmd.handshake[2] == kRemoteHandshake3 &&
                        (m_RemoteSessionID == 0 || m_RemoteSessionID == cmd.sessionID) &&
                        RemotePeerKindAccepted(cmd.peerKind);
        if (!ok)
            return kRemoteNoSession;
        m_RemoteSessionOpen = true;
        m_RemoteSessionID = cmd.sessionID;
        return kRemoteDone;
    }
    case kRemoteQUIT:
        m_RemoteVersion = 0;
        m_RemoteSessionOpen = false;
        m_RemoteSessionID = 0;
        [[fallthrough]];
    case kRemoteDELT:
        // Never while a scan is pending: the scan owns the job managers.
        if (int const state = CheckRemoteState(true, false, false, 0))
            return state;
        return DeleteClientInput();
    case kRemoteRSET:
        if (int const state = CheckRemoteState(true, false, false, 0))
            return state;
        return ReloadClientJobs();
    case kRemoteADD1: {
        if (!PlainName(cmd.fileName))
            return kRemoteBadPayload;
        std::string name = cmd.fileName;
        return AddClientFile(name.data(), cmd.select);
    }
    case kRemoteCMMT:
        return CompleteClientScan();
    case kRemoteINIT:
        return RefreshClientInput();
    case kRemoteCREA:
        return RemoteCreateClientInput(cmd.defaultSlot, cmd.create, cmd.inputName.c_str(), cmd.inputFolder.c_str(),
                                       cmd.outputFolder.c_str(), cmd.filter.c_str());
    case kRemoteVIEW:
        return RemoteViewPage();
    case kRemoteVWST:
        return CheckRemoteState(false, true, false, 0) == kRemoteNoClientInput ? kRemoteNoClientInput : kRemoteDone;
    case kRemoteOPTN: {
        SRemoteOption const& o = cmd.option;
        std::string workspace;
        if (o.hasWorkspace && !OutsideFolder(o.workspace, &workspace))
            return kRemoteBadOption;
        return ApplyRemoteOptions(o.hasWorkspace ? workspace.c_str() : nullptr, o.workspaceSize, o.downSampleMode,
                                  o.defaultView, o.hasIdle ? &o.idleDownSample : nullptr,
                                  o.hasIdleAsView ? &o.idleAsView : nullptr, o.colorMethod,
                                  o.hasProfile ? o.profile.c_str() : nullptr, o.observer);
    }
    case kRemoteUNIT:
        return ApplyRemoteUnits(cmd.units[0], cmd.units[1], cmd.units[2], cmd.units[3]);
    case kRemoteLCOL: {
        // Only a regular file: a FIFO or a device would hold the main thread.
        struct stat st {};
        std::string hfs;
        if (cmd.text.empty() || cmd.text[0] != '/' || stat(cmd.text.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
            !PlatformPOSIXToHFS(cmd.text, false, &hfs))
            return kRemoteFailed;
        return m_ColorManager && m_ColorManager->ImportColorFile(hfs.c_str()) ? kRemoteDone : kRemoteFailed;
    }
    case kRemoteHIDE:
        UIHideApplication();
        return kRemoteDone;
    case kRemoteSHOW:
        UIShowApplication();
        if (m_StatusManager && m_StatusManager->SeparationsWindow == 1)
            UIShowSeparationsWindow(true);
        if (m_StatusManager && m_StatusManager->NavigatorWindow != 2)
            UIShowNavigator(true);
        UIRestoreWindowPositions();
        return kRemoteDone;
    default:
        return kRemoteUnknownCommand;
    }
}

int CQuarryview::CheckRemoteState(bool checkBusy, bool checkInput, bool checkKind, int wantedKind)
{
    // Busy: a management dialog is open, a scan is pending, or foreground
    // work runs while no page is on view.
    if (checkBusy && (GlobalBusy() || m_ScanningJobManager || (m_ForegroundBusy && !m_PageOnView)))
        return kRemoteBusy;
    if (checkInput) {
        if (m_ClientInputDefault) {
            if (!m_AllInputs->HasDefaultConnection(kConnectionAll))
                return kRemoteNoClientInput;
            if (m_CurrentInput != -1)
                return kRemoteBusy;
        } else {
            int const kind = m_ClientInputKind;
            if (FindConnectionByID(m_AllInputs, m_ClientInputID, kind, kind) >= m_AllInputs->NumberConnections(kind))
                return kRemoteNoClientInput;
            if (FindConnectionByID(m_VisibleInputs, m_ClientInputID, kind, kConnectionAll) != m_CurrentInput)
                return kRemoteBusy;
        }
    }
    if (checkKind && m_ClientInputKind != 0 && m_ClientInputKind != wantedKind)
        return kRemoteOtherKind;
    return kRemoteDone;
}

int CQuarryview::AddClientFile(char* fileName, bool select)
{
    if (int const state = CheckRemoteState(false, true, false, 0))
        return state;
    if (!m_ScanningJobManager)
        return kRemoteFailed;
    return m_ScanningJobManager->BeginScan(fileName, select) ? kRemoteDone : kRemoteFailed;
}

int CQuarryview::CompleteClientScan()
{
    if (int const state = CheckRemoteState(false, true, false, 0))
        return state;
    if (!m_ScanningJobManager)
        return kRemoteFailed;
    bool const ok = m_ScanningJobManager->CompleteScan();
    // Every file read and listed, the list could not be stored: the command
    // fails, and says why.
    if (!ok && m_ScanningJobManager->ScanState() == kScanDone)
        WarnJobListNotSaved(m_DataBase, m_ScanningJobManager);
    FinishScan(ok ? kScanDone : kScanFailed, false);
    return ok ? kRemoteDone : kRemoteFailed;
}

int CQuarryview::RefreshClientInput()
{
    if (int const state = CheckRemoteState(true, true, false, 0))
        return state;
    CloseViewIfOpen();
    if (m_DownSampleServer)
        m_DownSampleServer->StopDownSample(false, false);
    Refresh(nullptr);
    return m_ScanningJobManager ? kRemoteDone : kRemoteFailed;
}

int CQuarryview::ApplyRemoteOptions(char const* workspace, int workspaceSize, int downSampleMode, int defaultView,
                                    char const* idleDownSample, char const* idleAsView, int colorMethod,
                                    char const* monitorProfile, int observer)
{
    if (int const state = CheckRemoteState(true, false, false, 0))
        return state;
    if (!m_OptionsManager)
        return kRemoteFailed;
    CloseViewIfOpen();
    if (m_DownSampleServer)
        m_DownSampleServer->StopDownSample(false, false);

    COptionsManager edited(*m_OptionsManager);
    if (workspace)
        edited.SetWorkSpace(workspace);
    if (workspaceSize >= 1)
        edited.SetWorkDiskSpace(workspaceSize);
    if (downSampleMode)
        edited.SetDownSampleMode(static_cast<DS_Type>(downSampleMode));
    if (defaultView)
        edited.SetDefaultView(static_cast<VW_Type>(defaultView));
    if (idleDownSample)
        edited.SetDownSampleOnIdle(*idleDownSample != 0);
    if (idleAsView)
        edited.SetDownSampleIdleAsView(*idleAsView != 0);
    if (colorMethod != 99)
        edited.SetColorMethod(static_cast<CM_Type>(colorMethod));
    // A name the options cannot hold is refused, not silently dropped.
    if (monitorProfile && !edited.SetMonitorProfile(monitorProfile))
        return kRemoteBadOption;
    if (observer != 99)
        edited.SetStandardObserver(static_cast<SO_Type>(observer));
    if (!edited.ValidateOptions(m_OptionsManager))
        return kRemoteBadOption;
    *m_OptionsManager = edited;

    if (workspace) {
        if (m_ThumbnailManager)
            m_ThumbnailManager->SetWorkSpace(m_OptionsManager->WorkSpace());
        if (m_DownSampleServer)
            m_DownSampleServer->SetWorkSpace(m_OptionsManager->WorkSpace());
    }
    if ((workspace || workspaceSize >= 1) && m_DiskCache)
        m_DiskCache->SetWorkSpace(m_OptionsManager->WorkSpace(), m_OptionsManager->WorkDiskSpace() * 1024);
    return kRemoteDone;
}

int CQuarryview::ApplyRemoteUnits(unsigned page, int dots, int lines, int colour)
{
    if (int const state = CheckRemoteState(true, false, false, 0))
        return state;
    if (!m_OptionsManager)
        return kRemoteFailed;
    // Wire codes to UM_Type; -1 refuses the code, and 0 always keeps.
    static constexpr int kPage[] = {-2, UM_Inches, UM_Points, UM_Centimeters, UM_Millimeters, UM_Pixels};
    static constexpr int kLength[] = {-2, UM_Inches, -1, UM_Centimeters, UM_Millimeters, -1};
    auto map = [](int const* table, int n, long code, int offset) {
        if (code == 0)
            return -2;
        code -= offset;
        return code >= 1 && code < n ? table[code] : -1;
    };
    static constexpr int kReadOut[] = {-2, UM_ReadOut5, UM_ReadOut6};
    int const mapped[4] = {map(kPage, 6, long(page), 0), map(kLength, 6, dots, 0), map(kLength, 6, lines, 0),
                           map(kReadOut, 3, colour, 5)};
    for (int m : mapped)
        if (m == -1)
            return kRemoteBadUnit;
    CloseViewIfOpen();

    COptionsManager edited(*m_OptionsManager);
    if (mapped[0] >= 0)
        edited.SetPageUnits(static_cast<UM_Type>(mapped[0]));
    if (mapped[1] >= 0)
        edited.SetDotsUnits(static_cast<UM_Type>(mapped[1]));
    if (mapped[2] >= 0)
        edited.SetLineUnits(static_cast<UM_Type>(mapped[2]));
    if (mapped[3] >= 0)
        edited.SetClDnUnits(static_cast<UM_Type>(mapped[3]));
    if (!edited.ValidateOptions(m_OptionsManager))
        return kRemoteBadUnit;
    *m_OptionsManager = edited;
    return kRemoteDone;
}

int CQuarryview::RemoteCreateClientInput(bool defaultSlot, bool const (&create)[5], char const* name,
                                         char const* inputFolder, char const* outputFolder, char const* filter)
{
    m_FilterInput = false;
    if (int const state = CheckRemoteState(true, false, false, 0))
        return state;
    bool any = false;
    for (bool b : create)
        any = any || b;
    if (!any)
        return kRemoteDone;
    std::string input, output;
    bool const hasOutput = outputFolder[0] != 0;
    if (!OutsideFolder(inputFolder, &input) || (hasOutput && !OutsideFolder(outputFolder, &output)))
        return kRemoteBadPayload;
    // In the creators' order; the first failure ends the command, and the
    // inputs made before it stay.
    char const* in = input.c_str();
    char const* out = hasOutput ? output.c_str() : nullptr;
    for (int kind = 0; kind < 5; ++kind) {
        if (!create[kind])
            continue;
        int result = kRemoteDone;
        switch (kind) {
        case 0: result = CreateRIPClientInput(defaultSlot, name, in); break;
        case 1: result = CreateTIFFClientInput(defaultSlot, name, in, out, filter); break;
        case 2: result = CreateRASClientInput(defaultSlot, name, in, out); break;
        case 3: result = CreateLENClientInput(defaultSlot, name, in, out, filter); break;
        case 4: result = CreatePDIClientInput(defaultSlot, name, in, out, filter); break;
        }
        if (result != kRemoteDone)
            return result;
    }
    return kRemoteDone;
}

int CQuarryview::RemoteViewPage()
{
    if (int const state = CheckRemoteState(true, true, false, 0))
        return state;
    if (m_PageOnView)
        return kRemoteDone;
    if (!m_JobManager)
        return kRemoteFailed;
    bool flags[kSelectionOperationCount] = {};
    m_JobManager->GetSelectionOperations(flags);
    if (flags[kOperationView])
        ViewPage();
    // Nothing viewable, or the view could not open: said, not hidden behind 0.
    return m_PageOnView ? kRemoteDone : kRemoteFailed;
}
