// The current input: its title, the RIP hold mode, choosing and leaving it,
// and the client inputs made at run time.
#include "core/Quarryview.h"

#include "database/Filters.h"
#include "database/HeldAccess.h"
#include "database/Options.h"
#include "database/Status.h"
#include "foundation/Dialogs.h"
#include "foundation/Translate.h"
#include "inputs/JobManager.h"
#include "inputs/MultiConnectionManager.h"
#include "inputs/cache/DiskGarbageCollector.h"
#include "inputs/cache/DownSampleServer.h"
#include "inputs/cache/Thumbnails.h"
#include "inputs/len/LENConnection.h"
#include "inputs/null/NULLConnection.h"
#include "inputs/pdi/PDIConnection.h"
#include "inputs/ras/RASConnection.h"
#include "inputs/rip/RIPConnection.h"
#include "inputs/rip/RIPMode.h"
#include "inputs/std/STDConnection.h"
#include "inputs/tiff/TIFFConnection.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// The RIP of a client input runs on this machine.
constexpr char const kLoopbackHost[] = "localhost";

char const* KindTitle(int kind)
{
    switch (kind) {
    case kConnectionRIP: return "RIP Input";
    case kConnectionTIFF: return "TIFF Input";
    case kConnectionRAS: return "EWF Input";
    case kConnectionLEN: return "LEN Input";
    case kConnectionPDI: return "PDI Input";
    default: return "No Input";
    }
}

// A RIP input has one client title whether opened or not; the other kinds tell the two apart.
char const* ClientTitle(int kind, bool opened)
{
    switch (kind) {
    case kConnectionRIP: return "RIP Input - Client";
    case kConnectionTIFF: return opened ? "TIFF Input - Open" : "TIFF Input - Client";
    case kConnectionRAS: return opened ? "EWF Input - Open" : "EWF Input - Client";
    case kConnectionLEN: return opened ? "LEN Input - Open" : "LEN Input - Client";
    case kConnectionPDI: return opened ? "PDI Input - Open" : "PDI Input - Client";
    default: return "No Input - Client";
    }
}

// The first list entry of that kind whose name equals name exactly; the
// kind's count when none.
int FindByName(CMultiConnectionManager* inputs, char const* name, int kind)
{
    int const n = inputs->NumberConnections(kind);
    for (int i = 0; i < n; ++i)
        if (std::string(inputs->GetConnection(i, kind)->Name()) == name)
            return i;
    // The count is also the position one past the kind's last entry, so InstallClientInput can
    // insert at the returned index when the name is new.
    return n;
}

// How the last save of the kind's list failed (CConnectionManager::kSave...).
int InputListSaveError(CMultiConnectionManager* inputs, int kind)
{
    // A manager slot may be null, so each one is tested before its kind is read. A kind without a
    // manager counts as a plain failed save, which ReportInputListRefusal shows to the user.
    for (int i = 0; i < inputs->ManagerCount(); ++i)
        if (inputs->Manager(i) != nullptr && inputs->Manager(i)->ConnectionType() == kind)
            return inputs->Manager(i)->LastSaveError();
    return CConnectionManager::kSaveFailed;
}

// The kinds whose client input works with the client filter. CreateClientInput stores that filter
// and DeleteClientInput removes it by this same test, so a kind added here is covered at both
// ends.
bool HasFilter(int kind)
{
    return kind == kConnectionTIFF || kind == kConnectionLEN || kind == kConnectionPDI;
}

} // namespace

// ---- Which input is current -------------------------------------------------------

CConnection* CQuarryview::CurrentInputConnection()
{
    if (m_VisibleInputs == nullptr)
        return nullptr;
    // m_CurrentInput is -1 for the default entry, -2 for no input, and from 0 up an index into the
    // whole visible list. An index beyond the list yields null, so callers test the result.
    if (m_CurrentInput == -1)
        return m_VisibleInputs->HasDefaultConnection(kConnectionAll) ? m_VisibleInputs->GetConnection(-1, kConnectionAll)
                                                                     : nullptr;
    if (m_CurrentInput < 0 || m_CurrentInput >= m_VisibleInputs->NumberConnections(kConnectionAll))
        return nullptr;
    return m_VisibleInputs->GetConnection(m_CurrentInput, kConnectionAll);
}

int CQuarryview::CurrentInputKind()
{
    CConnection* input = CurrentInputConnection();
    return input != nullptr ? input->ConnectionType() : 0;
}

int CQuarryview::CurrentListItem()
{
    // The default entry takes item 0 of the shown list and moves the others down by one: index 2
    // is item 3 with a default entry and item 2 without. SelectInput does the reverse.
    bool const withDefault = m_VisibleInputs != nullptr && m_VisibleInputs->HasDefaultConnection(kConnectionAll);
    return withDefault ? m_CurrentInput + 1 : m_CurrentInput;
}

bool CQuarryview::IsClientInputCurrent(bool anyDefault)
{
    // The default entry counts as the client's unless it was opened through the filter chooser,
    // which sets m_FilterInput; anyDefault accepts it either way. Other entries must match the
    // client input in both ID and kind.
    if (m_CurrentInput == -1)
        return anyDefault || !m_FilterInput;
    CConnection* input = CurrentInputConnection();
    if (input == nullptr || m_CurrentInput < 0)
        return false;
    return input->ID() == m_ClientInputID && input->ConnectionType() == m_ClientInputKind;
}

bool CQuarryview::IsOtherInputCurrent()
{
    // The counterpart of IsClientInputCurrent(false): for an input on show exactly one of the two
    // is true. With no input current both are false, so neither may be read as the negation of the
    // other.
    if (m_CurrentInput == -1)
        return m_FilterInput;
    CConnection* input = CurrentInputConnection();
    if (input == nullptr || m_CurrentInput < 0)
        return false;
    return input->ID() != m_ClientInputID || input->ConnectionType() != m_ClientInputKind;
}

int CQuarryview::FindConnectionByID(CMultiConnectionManager* inputs, int id, int kind, int addressing)
{
    if (inputs == nullptr)
        return 0;
    // The addressing sets what the index counts: entries of one kind, or with kConnectionAll the
    // whole list. An index found one way must not be used the other way. The default entry at -1
    // is not searched, and a missing ID gives the count, which callers compare against.
    int const n = inputs->NumberConnections(addressing);
    for (int i = 0; i < n; ++i) {
        CConnection* input = inputs->GetConnection(i, addressing);
        if (input->ConnectionType() == kind && input->ID() == id)
            return i;
    }
    return n;
}

// ---- Title and hold mode ------------------------------------------------------------

void CQuarryview::GetInputName(int kind, unsigned inactive)
{
    bool const local = IsOtherInputCurrent();
    if (kind == 0 && local)
        kind = CurrentInputConnection()->ConnectionType();

    char const* text;
    int mode = 0;
    // Three cases: no input gives the plain title, a client's input or the default entry gives a
    // client title, and a listed input gives its own. Only the last one reads the RIP mode, so the
    // first two pass mode 0 to the title.
    if (m_CurrentInput == -2 || CurrentInputConnection() == nullptr) {
        text = KindTitle(kind);
    } else if (!local || m_CurrentInput == -1) {
        text = ClientTitle(kind, m_FilterInput);
    } else {
        mode = m_StatusManager->RIPMode;
        if (mode == kRIPModeDirect)
            text = "RIP Input - Direct";
        else if (mode == kRIPModeHeld)
            text = "RIP Input - Held";
        else
            text = KindTitle(kind);
    }
    m_InputActive = inactive == 0;
    UISetInputTitle(TranslateMessage(text), mode, inactive != 0);
}

void CQuarryview::SetRIPMode(int held)
{
    // Only listed inputs have a mode to set, so the default entry (-1) and no input (-2) are
    // turned away, as is anyone without administrator rights.
    if (m_CurrentInput < 0 || !AdministratorAllowed())
        return;
    CConnection* input = CurrentInputConnection();
    if (input == nullptr)
        return;
    if (input->ConnectionType() == kConnectionRIP) {
        int const wanted = held ? kRIPModeHeld : kRIPModeDirect;
        if (wanted == m_StatusManager->RIPMode)
            return;
        // A result of 0 leaves the status record and the title as they were. Otherwise the mode
        // that came back is stored, not the one asked for.
        int const mode = CRIPMode::SetRIPMode(input->ImagePath(), wanted);
        if (mode == 0)
            return;
        m_StatusManager->RIPMode = mode;
    } else {
        m_StatusManager->RIPMode = kRIPModeUnknown;
    }
    m_StatusManager->Save();
    GetInputName(input->ConnectionType(), 0);
}

// ---- Choosing and leaving -------------------------------------------------------------

void CQuarryview::MarkInputSelected(CConnection* connection, bool on)
{
    // The mark goes on the given object and on every entry of m_AllInputs with the same ID and
    // kind, the default one included, so that both lists agree on which input is selected.
    // ReselectInput later looks for the mark in the visible list.
    connection->Select(on);
    int const id = connection->ID();
    int const kind = connection->ConnectionType();
    int const n = m_AllInputs->NumberConnections(kConnectionAll);
    for (int i = 0; i < n; ++i) {
        CConnection* twin = m_AllInputs->GetConnection(i, kConnectionAll);
        if (twin->ID() == id && twin->ConnectionType() == kind)
            twin->Select(on);
    }
    if (m_AllInputs->HasDefaultConnection(kConnectionAll)) {
        CConnection* twin = m_AllInputs->GetConnection(-1, kConnectionAll);
        if (twin->ID() == id && twin->ConnectionType() == kind)
            twin->Select(on);
    }
}

void CQuarryview::LeaveCurrentInput()
{
    // Notes editing ends and the down-sampler stops before the job list is saved. This must run
    // while m_CurrentInput still names the input being left.
    EndJobNotesEditing();
    m_DownSampleServer->StopDownSample(false, false);
    if (m_JobManager != nullptr)
        m_JobManager->SaveJobList();
}

void CQuarryview::SelectInput(int item)
{
    bool const withDefault = m_VisibleInputs->HasDefaultConnection(kConnectionAll);
    // With a default entry, item 0 becomes index -1 and item 3 becomes index 2; without one, item
    // and index are equal.
    int const index = withDefault ? item - 1 : item;
    // Choosing the input already on show does nothing. A caller that needs a fresh load must first
    // set m_CurrentInput to -2, as ReselectInput and CloseInput do.
    if (index == m_CurrentInput)
        return;
    // An item the list does not have changes nothing.
    if (index < -1 || (index == -1 && !withDefault) || index >= m_VisibleInputs->NumberConnections(kConnectionAll))
        return;

    // The scan of the input being left merges from its current list: it ends
    // before anything is saved or deleted.
    EndScanBeforeChange();
    CloseViewIfOpen();
    // At -2 there is no input to leave, so no job list is saved here. DeleteClientInput relies on
    // this to keep a deleted input's jobs from being saved.
    if (m_CurrentInput >= -1) {
        LeaveCurrentInput();
        if (CConnection* old = CurrentInputConnection())
            MarkInputSelected(old, false);
    }

    // The range was checked above, so the new index names an existing entry and the connection is
    // used without a null test.
    m_CurrentInput = index;
    CConnection* input = CurrentInputConnection();
    MarkInputSelected(input, true);
    RefreshAccessManager();

    int const kind = input->ConnectionType();
    // The mode is read afresh from the RIP's folder on each selection. Other kinds store the
    // unknown mode, so a mode left from a RIP input cannot show in their title.
    m_StatusManager->RIPMode = kind == kConnectionRIP ? CRIPMode::GetRIPMode(input->ImagePath()) : kRIPModeUnknown;
    m_StatusManager->Save();
    GetInputName(kind, 0);
    SetUnitsText(static_cast<unsigned>(input->PageUnits()));
    LoadInputJobs();

    // The connection is fetched again after the jobs were loaded instead of reusing the earlier
    // pointer.
    input = CurrentInputConnection();
    if (auto* folder = dynamic_cast<CSTDConnection*>(input)) {
        // The paths are copied into strings because the menu call is given writable character
        // pointers.
        std::string image = folder->ImagePath();
        std::string output = folder->OutputPath();
        UIUpdateInputButtonMenu(true, image.data(), output.data(), m_AccessManager);
    } else {
        UIUpdateInputButtonMenu(false, nullptr, nullptr, nullptr);
    }
}

void CQuarryview::ReselectInput()
{
    bool const withDefault = m_VisibleInputs->HasDefaultConnection(kConnectionAll);
    int index = -2;
    // The order of choice is the default entry if marked, the first marked entry, the default
    // entry unmarked, the first entry, and last nothing (-2).
    if (withDefault && m_VisibleInputs->GetConnection(-1, kConnectionAll)->Selected()) {
        index = -1;
    } else {
        int const n = m_VisibleInputs->NumberConnections(kConnectionAll);
        for (int i = 0; i < n && index == -2; ++i)
            if (m_VisibleInputs->GetConnection(i, kConnectionAll)->Selected())
                index = i;
        if (index == -2)
            index = withDefault ? -1 : (n > 0 ? 0 : -2);
    }
    // The scan of the input before belongs to it; the index no longer does.
    EndScanBeforeChange();
    // Without this, SelectInput would return at once when the index is unchanged, or save the
    // shown job list under whatever entry now has the old index.
    m_CurrentInput = -2;
    int const item = withDefault ? index + 1 : index;
    UIUpdateInputList(m_VisibleInputs, item);
    // With an empty list and no default entry the item is -2, which equals m_CurrentInput, so
    // SelectInput returns and the -2 stays. DeleteClientInput tests for just that.
    SelectInput(item);
}

void CQuarryview::CloseInput()
{
    EndScanBeforeChange();
    // Only an input other than the client's has its job list saved on closing. The test needs the
    // old index, so it comes before m_CurrentInput is reset.
    if (IsOtherInputCurrent())
        LeaveCurrentInput();
    m_CurrentInput = -2;
    GetInputName(kConnectionNone, 0);
    CNULLConnection none;
    m_ThumbnailManager->LoadThumbnails(&none);
    // Item -1 is no item in a list with a default entry, since item 0 is the default; without one,
    // no item is -2. Both match index -2.
    UIUpdateInputList(m_VisibleInputs, m_VisibleInputs->HasDefaultConnection(kConnectionAll) ? -1 : -2);
    UISetCornerText("");
    InstallJobManager(false);
}

void CQuarryview::LoadInputJobs()
{
    DeleteScanningJobManager();
    CConnection* input = CurrentInputConnection();
    if (input == nullptr)
        return;
    m_ScanningJobManager = NewContextJobManager(input);
    if (m_ScanningJobManager == nullptr)
        return;
    // When the stored list cannot be loaded, the input's files in the disk cache are deleted and a
    // new manager starts in place of the one that failed.
    if (!m_ScanningJobManager->LoadJobList()) {
        m_DiskCache->DeleteConnectionFiles(input->ConnectionName(), input->ID());
        DeleteScanningJobManager();
        m_ScanningJobManager = NewContextJobManager(input);
        if (m_ScanningJobManager == nullptr)
            return;
    }
    // An empty list of an input that is not the client's leads to a refresh. A client's empty list
    // is installed as it is.
    if (IsOtherInputCurrent() && m_ScanningJobManager->GetJobCount() == 0) {
        Refresh(nullptr);
        return;
    }
    EndJobNotesEditing();
    InstallJobManager(false);
}

// ---- Client inputs ------------------------------------------------------------------------

int CQuarryview::ClientInputState(bool checkBusy, bool checkInput, bool checkKind, int wantedKind)
{
    // Returns 0 when the checked conditions hold, 8 when work is under way or another input is
    // current, 7 when the client input is no longer listed, and 11 when it is of another kind.
    // Foreground work counts as busy only while no page is on view.
    if (checkBusy && (m_ScanningJobManager != nullptr || (m_ForegroundBusy && !m_PageOnView)))
        return 8;
    if (checkInput) {
        if (m_ClientInputDefault) {
            if (!m_AllInputs->HasDefaultConnection(kConnectionAll))
                return 7;
            if (m_CurrentInput != -1)
                return 8;
        } else {
            // The search by kind returns that kind's count when the ID is gone, hence the
            // comparison with the count. The second search runs over the whole visible list
            // because m_CurrentInput is an index into it.
            if (FindConnectionByID(m_AllInputs, m_ClientInputID, m_ClientInputKind, m_ClientInputKind) >=
                m_AllInputs->NumberConnections(m_ClientInputKind))
                return 7;
            if (FindConnectionByID(m_VisibleInputs, m_ClientInputID, m_ClientInputKind, kConnectionAll) !=
                m_CurrentInput)
                return 8;
        }
    }
    // Kind 0 means there is no client input yet, so any kind may be created. With a RIP client
    // input present, asking for TIFF gives 11.
    if (checkKind && m_ClientInputKind != 0 && m_ClientInputKind != wantedKind)
        return 11;
    return 0;
}

int CQuarryview::CreateClientInput(CConnection* connection, int kind, bool defaultSlot, char const* name,
                                   char const* inputFolder, char const* outputFolder, char const* pattern)
{
    // Nothing is closed or changed until the state check has passed. Later results are 12 for a
    // refused setting and 3 for a list or filter that could not be stored.
    if (int const state = CheckRemoteState(true, false, true, kind))
        return state;
    CloseViewIfOpen();

    if (HasFilter(kind)) {
        static char const* const kFilterNames[] = {"TIFF Client Filter", "LEN Client Filter", "PDI Client Filter"};
        CFilter filter;
        filter.SetID(kClientJobNameFilter);
        filter.SetName(kFilterNames[kind == kConnectionTIFF ? 0 : kind == kConnectionLEN ? 1 : 2]);
        // A pattern the matcher cannot take is refused like any invalid setting.
        if (!filter.SetString(pattern != nullptr ? pattern : "") || !filter.Validate())
            return 12;
        // The client filter sits at position -1, apart from the numbered filters. It is updated
        // when present, so repeated calls keep a single one.
        if (m_FilterManager->HasClientFilter())
            m_FilterManager->UpdateFilter(&filter, -1);
        else if (!m_FilterManager->InsertFilter(&filter, -1))
            return 3;
    }

    connection->SetPageUnits(m_OptionsManager->PageUnits());
    connection->SetDotsUnits(m_OptionsManager->DotsUnits());
    connection->SetLineUnits(m_OptionsManager->LineUnits());
    connection->SetClDnUnits(m_OptionsManager->ClDnUnits());

    if (name != nullptr && name[0] != '\0') {
        connection->SetName(name);
    } else {
        // The fallback name depends only on the kind, the language and m_FilterInput. A second
        // unnamed input of one kind therefore meets the first one's name in InstallClientInput and
        // replaces it if a client made it.
        char const* fallback = "PGB Client";
        switch (kind) {
        case kConnectionRAS: fallback = "RAS Client"; break;
        case kConnectionTIFF: fallback = m_FilterInput ? "TIFF Open" : "TIFF Client"; break;
        case kConnectionLEN: fallback = m_FilterInput ? "LEN Open" : "LEN Client"; break;
        case kConnectionPDI: fallback = m_FilterInput ? "PDI Open" : "PDI Client"; break;
        default: break;
        }
        connection->SetName(TranslateMessage(fallback));
    }

    connection->SetImagePath(inputFolder);
    if (auto* rip = dynamic_cast<CRIPConnection*>(connection))
        rip->SetMachineName(kLoopbackHost);
    // Only kinds derived from CSTDConnection can write output, and it is switched on only together
    // with a folder. For the others an output folder is ignored.
    if (auto* folder = dynamic_cast<CSTDConnection*>(connection)) {
        if (outputFolder != nullptr && outputFolder[0] != '\0') {
            folder->SetOutputPath(outputFolder);
            folder->SetOutput(true);
        }
    }
    if (auto* tiff = dynamic_cast<CTIFFConnection*>(connection))
        tiff->SetFilterID(kClientJobNameFilter);
    else if (auto* filtered = dynamic_cast<CFilteredConnection*>(connection))
        filtered->SetFilterID(kClientJobNameFilter);

    // The checks look at the finished connection, so they come after the name, folders and filter
    // are set and before any list is touched.
    if (!connection->ValidData() || !connection->VerifyData())
        return 12;
    // This mark lets a later call replace the entry, and it is how RemoveOwnClientEntries finds
    // what to delete.
    connection->SetClientMade(true);
    return InstallClientInput(connection, defaultSlot);
}

int CQuarryview::CreateRIPClientInput(bool defaultSlot, char const* name, char const* inputFolder)
{
    CRIPConnection input;
    return CreateClientInput(&input, kConnectionRIP, defaultSlot, name, inputFolder, nullptr, nullptr);
}

int CQuarryview::CreateRASClientInput(bool defaultSlot, char const* name, char const* inputFolder,
                                      char const* outputFolder)
{
    CRASConnection input;
    return CreateClientInput(&input, kConnectionRAS, defaultSlot, name, inputFolder, outputFolder, nullptr);
}

int CQuarryview::CreateTIFFClientInput(bool defaultSlot, char const* name, char const* inputFolder,
                                       char const* outputFolder, char const* pattern)
{
    CTIFFConnection input;
    return CreateClientInput(&input, kConnectionTIFF, defaultSlot, name, inputFolder, outputFolder, pattern);
}

int CQuarryview::CreateLENClientInput(bool defaultSlot, char const* name, char const* inputFolder,
                                      char const* outputFolder, char const* pattern)
{
    CLENConnection input;
    return CreateClientInput(&input, kConnectionLEN, defaultSlot, name, inputFolder, outputFolder, pattern);
}

int CQuarryview::CreatePDIClientInput(bool defaultSlot, char const* name, char const* inputFolder,
                                      char const* outputFolder, char const* pattern)
{
    CPDIConnection input;
    return CreateClientInput(&input, kConnectionPDI, defaultSlot, name, inputFolder, outputFolder, pattern);
}

// Stores the connection in the full list and then in the visible one, remembers it as the client
// input and selects it. The default entry is not saved here; a named entry is saved before it is
// shown.
int CQuarryview::InstallClientInput(CConnection* connection, bool defaultSlot)
{
    int const kind = connection->ConnectionType();
    int item = 0;
    int id = -1;
    if (defaultSlot) {
        // The default entry on show is replaced by a new object: the job
        // list and the idle down-sampler still point at the old one, so the
        // input is closed first and selected again below.
        if (m_CurrentInput == -1)
            CloseInput();
        bool const stored = m_AllInputs->HasDefaultConnection(kind) ? m_AllInputs->ReplaceConnection(-1, connection, kind)
                                                                    : m_AllInputs->InsertConnection(-1, connection, kind);
        if (!stored)
            return 3;
        bool const shown = m_VisibleInputs->HasDefaultConnection(kind)
                               ? m_VisibleInputs->ReplaceConnection(-1, connection, kind)
                               : m_VisibleInputs->InsertConnection(-1, connection, kind);
        // The visible list refused the entry, so it is taken out of the full list again and the
        // two do not disagree.
        if (!shown) {
            m_AllInputs->DeleteConnection(-1, kind);
            return 3;
        }
        UIUpdateInputList(m_VisibleInputs, 0);
    } else {
        // Only an entry a client made may be replaced: a configured input of
        // the same name stays as it is, and with it its stored folders.
        int const at = FindByName(m_AllInputs, connection->Name(), kind);
        bool const replacing = at < m_AllInputs->NumberConnections(kind);
        bool stored;
        if (replacing) {
            if (!m_AllInputs->GetConnection(at, kind)->ClientMade())
                return 12;
            // Replacing the entry on show frees the object its job list uses.
            int const shown = FindConnectionByID(m_VisibleInputs, m_AllInputs->GetConnection(at, kind)->ID(), kind,
                                                 kConnectionAll);
            // An entry that is not visible gives the list's count, which is no valid current
            // index, so nothing is closed for it. CloseInput also resets the index to -2, which
            // makes SelectInput below load the replaced entry anew.
            if (shown == m_CurrentInput)
                CloseInput();
            stored = m_AllInputs->ReplaceConnection(at, connection, kind);
        } else {
            stored = m_AllInputs->InsertConnection(at, connection, kind);
        }
        if (!stored)
            return 3;
        CConnection* entry = m_AllInputs->GetConnection(at, kind);
        // The list is shared with other instances: the change is stored now,
        // as one change, or not made at all.
        if (!m_AllInputs->Save(kind)) {
            // The name is copied first because the entry may be deleted before the warning uses
            // it.
            std::string const name = entry->Name();
            if (!replacing) {
                // The new entry is looked up by its ID again, not by the index it had before the
                // save.
                int const made = FindConnectionByID(m_AllInputs, entry->ID(), kind, kind);
                m_AllInputs->DeleteConnection(made, kind);
            }
            // Another instance's entry of that name, stored since this list
            // was read: not this client's to replace, as a configured one.
            if (InputListSaveError(m_AllInputs, kind) == CConnectionManager::kSaveNameTaken) {
                CWarningDialog::DisplayWarning((std::string(TranslateMessage("Another workstation has an input of this name:")) +
                                                "\r  '" + name + "'")
                                                   .c_str());
                return 12;
            }
            ReportInputListRefusal(m_AllInputs, kind);
            return 3;
        }
        id = entry->ID();

        // From here the stored list entry is used, not the connection passed in, which is a local
        // object of the function that created it. A count as result means that the entry is not
        // visible yet.
        int const shownAt = FindConnectionByID(m_VisibleInputs, id, kind, kConnectionAll);
        bool const inserted = shownAt >= m_VisibleInputs->NumberConnections(kConnectionAll);
        if (!inserted) {
            if (!m_VisibleInputs->ReplaceConnection(shownAt, entry, kConnectionAll))
                return 3;
        } else if (!m_VisibleInputs->InsertConnection(m_VisibleInputs->NumberConnections(kind), entry, kind)) {
            return 3;
        }
        // The insertion above counted within the kind, so the position in the whole list has to be
        // searched. Index 2 then becomes item 3 when a default entry stands before it.
        item = FindConnectionByID(m_VisibleInputs, id, kind, kConnectionAll);
        if (m_VisibleInputs->HasDefaultConnection(kConnectionAll))
            ++item;
        if (inserted)
            UIUpdateInputList(m_VisibleInputs, item);
    }
    // These three fields are how the later calls find the client input again. The default entry
    // has no ID of its own here and keeps -1.
    m_ClientInputKind = kind;
    m_ClientInputDefault = defaultSlot;
    m_ClientInputID = id;
    // A new list entry may hold the workspace; a replaced one may have moved.
    UpdateCacheInputFolders();

    SelectInput(item);
    UISelectInput(item);
    // SelectInput has just shown the input's own units; the text is set here from the options.
    SetUnitsText(static_cast<unsigned>(m_OptionsManager->PageUnits()));
    return 0;
}

int CQuarryview::DeleteClientInput()
{
    if (int const state = CheckRemoteState(true, true, false, 0))
        return state;
    CloseViewIfOpen();
    // The page and the down-sampler are done with before the connection goes, since both may still
    // use it.
    m_DownSampleServer->StopDownSample(false, false);

    int const kind = m_ClientInputKind;
    if (m_ClientInputDefault) {
        if (!m_AllInputs->DeleteConnection(-1, kind) || !m_VisibleInputs->DeleteConnection(-1, kind))
            return 3;
    } else {
        int const at = FindConnectionByID(m_AllInputs, m_ClientInputID, kind, kind);
        // The stored list is changed and saved first; only then does the entry leave the visible
        // list.
        if (!m_AllInputs->DeleteConnection(at, kind))
            return 3;
        if (!m_AllInputs->Save(kind)) {
            ReportInputListRefusal(m_AllInputs, kind);
            return 3;
        }
        int const shownAt = FindConnectionByID(m_VisibleInputs, m_ClientInputID, kind, kConnectionAll);
        if (!m_VisibleInputs->DeleteConnection(shownAt, kConnectionAll))
            return 3;
    }
    if (HasFilter(kind))
        m_FilterManager->RemoveFilter(-1);
    // Back to the state without a client input: kind 0 lets the next one be of any kind.
    m_ClientInputKind = 0;
    m_ClientInputDefault = true;
    m_ClientInputID = -1;
    // The deleted input's folders are free for a workspace again.
    UpdateCacheInputFolders();
    // The job list shown was the deleted input's: it is not saved under
    // another input by the reselection.
    m_CurrentInput = -2;
    ReselectInput();

    // Still -2 means that no input was left to select. The display is cleared and the job list
    // then in place is saved, with 4 as the result if that fails.
    if (m_CurrentInput == -2) {
        GetInputName(kConnectionNone, 0);
        UISetCornerText("");
        EndJobNotesEditing();
        InstallJobManager(false);
        if (m_JobManager == nullptr || !m_JobManager->SaveJobList())
            return 4;
    }
    return 0;
}

int CQuarryview::ReloadClientJobs()
{
    // This passes only while the client input is listed and current. The result is 4 when there is
    // no job manager or its list cannot be saved.
    if (int const state = CheckRemoteState(true, true, false, 0))
        return state;
    CloseViewIfOpen();
    m_DownSampleServer->StopDownSample(false, false);
    EndJobNotesEditing();
    InstallJobManager(false);
    return m_JobManager != nullptr && m_JobManager->SaveJobList() ? 0 : 4;
}

void CQuarryview::SelectFilter()
{
    // The page on view and the input stay until a folder was chosen: no
    // scan runs while the filters may be edited in the chooser.
    EndScanBeforeChange();
    // The earlier state is put back after the chooser, not simply false, so a caller that was
    // already busy stays so.
    bool const wasBusy = GlobalBusy();
    SetGlobalBusy(true);
    char folder[256] = {};
    bool const picked = UIChooseFilter(m_FilterManager, folder);
    SetGlobalBusy(wasBusy);
    if (!picked)
        return;
    CloseViewIfOpen();
    CloseInput();
    CFilter const* chosen = m_FilterManager->GetFilter(m_FilterManager->ChosenFilter());
    // The pattern is copied because creating the input updates or inserts a filter in the same
    // manager. No chosen filter gives an empty pattern.
    std::string const pattern = chosen != nullptr ? chosen->String() : "";
    // This must be set before the input is created: the fallback name, here "TIFF Open" instead of
    // "TIFF Client", and the title both read it.
    m_FilterInput = true;
    if (CreateTIFFClientInput(true, "", folder, "", pattern.c_str()) != 0)
        DeleteClientInput();
}

void CQuarryview::ReportInputListRefusal(CMultiConnectionManager* inputs, int kind)
{
    // A refused conflict has told the user already; a failed write has not.
    if (InputListSaveError(inputs, kind) == CConnectionManager::kSaveConflict)
        return;
    CWarningDialog::DisplayWarning(TranslateMessage("The list of inputs could not be stored."));
}

bool CQuarryview::RemoveOwnClientEntries()
{
    // Entries a client made live no longer than this instance.
    for (int i = m_AllInputs->NumberConnections(kConnectionAll) - 1; i >= 0; --i)
        if (m_AllInputs->GetConnection(i, kConnectionAll)->ClientMade())
            m_AllInputs->DeleteConnection(i, kConnectionAll);
    return m_AllInputs->WriteConnections();
}

// ---- Input folders and the workspace ------------------------------------------------------

bool CQuarryview::UpdateCacheInputFolders()
{
    // The image, backup and output folders of every input in the full list are gathered, the
    // default entry's too. The list is built anew each time, so this has to run after inputs are
    // added, replaced or deleted.
    std::vector<std::string> folders;
    auto add = [&](CConnection* input) {
        for (char const* path : {input->ImagePath(), input->BackupPath(), input->OutputPath()})
            if (path != nullptr && path[0] != '\0')
                folders.emplace_back(path);
    };
    int const n = m_AllInputs->NumberConnections(kConnectionAll);
    for (int i = 0; i < n; ++i)
        add(m_AllInputs->GetConnection(i, kConnectionAll));
    if (m_AllInputs->HasDefaultConnection(kConnectionAll))
        add(m_AllInputs->GetConnection(-1, kConnectionAll));
    // The disk cache decides whether its workspace is clear of these folders. A refusal warns the
    // user and returns false; InstallClientInput and DeleteClientInput carry on regardless.
    if (m_DiskCache->SetInputFolders(std::move(folders)))
        return true;
    CWarningDialog::DisplayWarning(
        TranslateMessage("Invalid WorkSpace Folder. It must not be, hold or lie inside a folder of an input."));
    return false;
}

void CQuarryview::EndJobNotesEditing()
{
    // ToggleJobNotes has no direction of its own, so the lock is tested first; on locked notes the
    // call would open editing instead of ending it.
    if (!m_JobNotesLocked)
        ToggleJobNotes();
}
