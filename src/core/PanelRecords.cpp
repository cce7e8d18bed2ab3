// The small records the core fills for panels and buttons: the crop dialog's
// entries, the selection window's state, the job buttons, the input button
// menu, the light-source and spectral-test windows, and the figures of the
// selected separations that the job information shows.
#include "core/Quarryview.h"
#include "core/ViewRecords.h"

#include "core/ViewCoreCalls.h"
#include "database/HeldAccess.h"
#include "database/Options.h"
#include "database/Status.h"
#include "foundation/Dialogs.h"
#include "foundation/Translate.h"
#include "inputs/Connection.h"
#include "inputs/JobManager.h"
#include "inputs/MultiConnectionManager.h"
#include "inputs/std/STDConnection.h"
#include "measure/colour/DisplayColor.h"
#include "measure/device/Scanner.h"
#include "measure/spectral/SpectralDataManager.h"
#include "viewmodel/RoamManager.h"

#include <cmath>
#include <cstring>

namespace {

// A rectangle left, top, right, bottom in page pixels as an entry's left,
// top, width, height, each cut to a whole pixel.
void PutEntryRect(int32_t* out, double const* rect)
{
    out[0] = static_cast<int32_t>(rect[0]);
    out[1] = static_cast<int32_t>(rect[1]);
    // Width and height come from the uncut edges and are cut on their own, so left plus width can
    // fall short of the cut right edge: 10.6 to 20.4 gives left 10 and width 9 (from 9.8), ending
    // at 19 and not at 20.
    out[2] = static_cast<int32_t>(rect[2] - rect[0]);
    out[3] = static_cast<int32_t>(rect[3] - rect[1]);
}

// A null name becomes an empty text and a longer one is cut to size - 1 characters. strncpy writes
// no terminator when the source fills the space, so the last byte is set by hand. The size must be
// at least 1, since size - 1 would wrap around at 0.
void CopyName(char* out, size_t size, char const* name)
{
    std::strncpy(out, name != nullptr ? name : "", size - 1);
    out[size - 1] = 0;
}

// Linear search; the sets passed here are short literal lists of job locations.
bool IsOneOf(int h, std::initializer_list<int> set)
{
    for (int v : set)
        if (h == v)
            return true;
    return false;
}

} // namespace

// ---- The crop dialog's list ----------------------------------------------------------------

void CQuarryview::AddLastSelection(CBKWArray<SCropListEntry>* list, double xResolution, double yResolution,
                                   char* added)
{
    // Cleared before the early return, so the caller can read the flag whatever happens. It
    // reports the last-selection entry alone; the stored sets added further down do not touch it.
    if (added != nullptr)
        *added = 0;
    if (list == nullptr || m_CropSelectionManager == nullptr)
        return;
    // A rectangle recorded at no known resolution cannot be scaled to the
    // target page: it gives no entry rather than a guess.
    double const* last = m_CropSelectionManager->LastSelection();
    double const lastX = m_CropSelectionManager->LastHorizontalResolution();
    double const lastY = m_CropSelectionManager->LastVerticalResolution();
    // Four times -1 marks "no last selection"; a single coordinate of -1 still counts as a
    // rectangle here.
    bool const hasLast = last[0] != -1 || last[1] != -1 || last[2] != -1 || last[3] != -1;
    if (hasLast && lastX > 0 && lastY > 0) {
        // Scaling works in place, so the rectangle is first wrapped in a one-element set of its
        // own and the manager's copy keeps the resolution it was recorded at.
        SCropSelections one;
        one.count = 1;
        one.current = 0;
        for (int k = 0; k < 4; ++k)
            one.rects[0][k] = last[k];
        ScaleCropSelections(&one, lastX, lastY, xResolution, yResolution);
        SCropListEntry entry;
        CopyName(entry.name, sizeof entry.name, TranslateMessage("Last Selection"));
        entry.lastSelection = true;
        entry.current = 0;
        entry.count = 1;
        PutEntryRect(entry.rects[0], one.rects[0]);
        if (list->Add(entry) >= 0 && added != nullptr)
            *added = 1;
    }
    int const sets = m_CropSelectionManager->NumberCropSets();
    // Set 0 is passed over because that index stands for the last selection, as in
    // UpdateSelectionWindow, and that one has been handled above.
    for (int i = 1; i < sets; ++i) {
        CCropSelectionSet const* set = m_CropSelectionManager->GetCropSet(i);
        if (set == nullptr || set->Selections().count < 1)
            continue;
        if (set->HorizontalResolution() <= 0 || set->VerticalResolution() <= 0)
            continue;
        // A copy again: the stored set must keep its rectangles at its own resolution, or the next
        // call would scale them a second time.
        SCropSelections scaled = set->Selections();
        ScaleCropSelections(&scaled, set->HorizontalResolution(), set->VerticalResolution(), xResolution,
                            yResolution);
        SCropListEntry entry;
        CopyName(entry.name, sizeof entry.name, set->Name());
        entry.lastSelection = false;
        // An entry has room for kCropListRects rectangles, so further ones in the set are left out
        // of the list.
        entry.count = std::min(scaled.count, kCropListRects);
        entry.current = scaled.current >= 0 ? scaled.current : 0;
        for (int r = 0; r < entry.count; ++r)
            PutEntryRect(entry.rects[r], scaled.rects[r]);
        list->Add(entry);
    }
}

// ---- The selection window --------------------------------------------------------------------

void CQuarryview::UpdateSelectionWindow(int units, int geometry, int setMenu, int selectionMenu, int rectangle)
{
    SSelectionWindowState state;
    state.crops = m_CropSelectionManager;
    // The five request flags are handed on as given, but the figures below are filled in only for
    // a flag of exactly 1. The two menu flags have no figures here and are merely forwarded.
    state.unitsWanted = static_cast<uint8_t>(units);
    state.geometryWanted = static_cast<uint8_t>(geometry);
    state.rebuildSetMenu = static_cast<uint8_t>(setMenu);
    state.rebuildSelectionMenu = static_cast<uint8_t>(selectionMenu);
    state.rectangleWanted = static_cast<uint8_t>(rectangle);

    // Without a page on view the size and resolution fields keep the defaults of the state record.
    if (geometry == 1 && m_PageOnView && m_RoamManager != nullptr) {
        int w = 0, h = 0;
        m_RoamManager->GetImageSize(&w, &h, true, true, true);
        state.imageWidth = w;
        state.imageHeight = h;
        m_RoamManager->GetResolution(&state.xResolution, &state.yResolution, true);
    }
    CRoamBase* view = UIGetRoamBase();
    if (view != nullptr && viewcore::Tool(view) == viewcore::kToolSelection) {
        state.selectionToolActive = true;
        state.selectionEdited = viewcore::EditingSelection(view);
    }
    if (rectangle == 1) {
        // The rectangle starts as -1 throughout, meaning "none". It stays that way when the set
        // does not exist, holds no rectangles or has a current index outside the slots.
        double rect[4] = {-1, -1, -1, -1};
        state.referenceX = state.referenceY = -1;
        // Index 0 means the last free selection, kept by the manager itself; other indexes name a
        // stored set with its own reference resolution.
        if (m_CropSelectionSet != 0) {
            CCropSelectionSet const* set = m_CropSelectionManager->GetCropSet(m_CropSelectionSet);
            if (set != nullptr) {
                SCropSelections const& s = set->Selections();
                if (s.count > 0 && s.current >= 0 && s.current < kCropRectSlots)
                    std::memcpy(rect, s.rects[s.current], sizeof rect);
                state.referenceX = set->HorizontalResolution();
                state.referenceY = set->VerticalResolution();
            }
        } else {
            std::memcpy(rect, m_CropSelectionManager->LastSelection(), sizeof rect);
            state.referenceX = m_CropSelectionManager->LastHorizontalResolution();
            state.referenceY = m_CropSelectionManager->LastVerticalResolution();
        }
        // Turns right and bottom into width and height: 100, 50, 300, 250 becomes 100, 50, 200,
        // 200. An absent rectangle is skipped, because -1 minus -1 would turn its width and height
        // into 0 and lose the "none" mark.
        if (rect[0] != -1 && rect[1] != -1) {
            rect[2] -= rect[0];
            rect[3] -= rect[1];
        }
        state.left = rect[0];
        state.top = rect[1];
        state.width = rect[2];
        state.height = rect[3];
    }
    if (units == 1) {
        CConnection* input = ViewInputConnection();
        state.pageUnits = input != nullptr ? input->PageUnits() : 0;
    }
    state.set = m_CropSelectionSet;
    UIUpdateSelectionWindow(&state);
}

// ---- Buttons and menus ---------------------------------------------------------------------

void CQuarryview::UpdateJobButtons(CConnection* connection, int index, CRIPJob* job)
{
    // The buttons offer what the user's rights allow; the operations check
    // the same rights again when they run.
    bool del = m_CurrentUser.GetCanDelete();
    bool output = m_CurrentUser.GetCanOutput();
    bool approve = m_CurrentUser.GetCanApprove();
    bool reject = m_CurrentUser.GetCanReject();

    // Without a job nothing can be acted on, whatever the user's rights. This test also has to
    // precede the first use of job below.
    if (index < 0 || job == nullptr) {
        UIEnableInputButtons(false, false, false, false);
        UISetJobIcon(index, 4, 3);
        return;
    }
    int const h0 = job->Location();
    if (m_CurrentInput == -1 && (connection == nullptr || !connection->FolderInput())) {
        // The RIP's own client input: its jobs are the RIP's to handle.
        UIEnableInputButtons(false, false, false, false);
        UISetJobIcon(index, h0, 3);
        return;
    }
    // Each selected job can only withdraw a permission, never grant one, so a button stays enabled
    // only if the user has the right and every selected job allows the operation. With no job
    // selected, the user's rights pass through this loop unchanged.
    for (int j = 0; m_JobManager != nullptr && j < m_JobManager->GetJobCount(); ++j) {
        CRIPJob const* selected = m_JobManager->GetJob(j);
        if (!selected->Selected())
            continue;
        int const h = selected->Location();
        // Deleting also requires that the selected jobs agree with the given job on being at
        // location 0 or not: a job at location 3 selected together with a given job at location 0
        // disables it.
        if (!IsOneOf(h, {0, 1, 3, 6, 7, 8}) || ((h == 0) != (h0 == 0)))
            del = false;
        // Location 0 allows output only with a reserved flag of 1. Taking the three tests
        // together, location 7 keeps approve but loses output and reject, while location 6 keeps
        // output and reject but loses approve.
        if (h == 7 || !IsOneOf(h, {0, 1, 3, 6, 8}) || (h == 0 && selected->ReservedFlag() != 1))
            output = false;
        if (!IsOneOf(h, {1, 3, 7}))
            approve = false;
        if (!IsOneOf(h, {1, 3, 6}))
            reject = false;
    }
    // The cast gives null for a folder input of another class, so output remains possible on a
    // folder input only if it is a CSTDConnection whose Output() is true.
    auto const* folder = dynamic_cast<CSTDConnection const*>(connection);
    if (connection != nullptr && connection->FolderInput() && (folder == nullptr || !folder->Output()))
        output = false;
    UIEnableInputButtons(del, output, approve, reject);
    UISetJobIcon(index, h0, job->ReservedFlag());
}

void CQuarryview::UpdateInputButtonMenu()
{
    CConnection* input = m_CurrentInput >= -1 ? ViewInputConnection() : nullptr;
    if (input != nullptr && input->FolderInput()) {
        // These strings own the text passed to the menu and end with this block, so the pointers
        // must not be kept beyond the call.
        std::string image = input->ImagePath();
        std::string output = input->OutputPath();
        UIUpdateInputButtonMenu(true, image.data(), output.data(), m_AccessManager);
    } else {
        UIUpdateInputButtonMenu(false, nullptr, nullptr, nullptr);
    }
}

// ---- Light-source and spectral-test windows ---------------------------------------------------

void CQuarryview::UpdateLightSourceView(bool visible)
{
    // The window shows either a set stored in the manager or the core's own working set. Only the
    // stored one can be null, which is why the tests below check for it.
    CSpectralDataSet* set = m_LightSourceStoredInUse
                                ? m_LightSourceManager->GetSpectralDataSet(m_LightSourceSelected)
                                : &m_LightSourceWorking;
    bool const L = set != nullptr && set->Default();
    bool const E = set != nullptr && set->NumberColors() > 0 && set->GetSpectralDataData(0)->Emissive();
    // Device 0 does not count as a measuring device: with 3 scanners, only 1 and 2 qualify.
    bool const D = m_LightSourceDevice > 0 && m_LightSourceDevice < m_ScannerManager->NumberScanners();
    bool const S = m_LightSourceStoredInUse;
    int const count = m_LightSourceManager->NumberSpectralDataSets();
    unsigned char flags[kLightSourceFlagCount] = {};
    // A default set is locked unless its first colour is emissive; any other set can be edited.
    bool const editable = !L || E;
    flags[kLightVisible] = visible;
    flags[kLightEditing] = !S;
    flags[kLightValuesEditable] = editable;
    // The first and the last index are never deletable: with 5 sets, only 1 to 3 are, and of those
    // only sets that are not defaults.
    flags[kLightSetDeletable] = !L && m_LightSourceSelected > 0 && m_LightSourceSelected < count - 1;
    flags[5] = !S;
    // Measuring needs all three: the working set in use, a real device and values that may be
    // changed.
    flags[kLightMeasuringAllowed] = !S && D && editable;
    flags[kLightValuesEditable2] = editable;
    // These flags go with the working set as flag 5 does. The array must hold at least 14 entries
    // for this loop.
    for (int i = 10; i <= 13; ++i)
        flags[i] = !S;
    UIUpdateLightSourceView(flags, set, m_ScannerManager, m_LightSourceDevice);
}

void CQuarryview::SelectLightSourceDevice(int device)
{
    if (device == m_LightSourceDevice)
        return;
    // SelectScanner receives the address of the member, so the window is updated after it and
    // shows the device the member then holds.
    m_ScannerManager->SelectScanner(&m_LightSourceDevice, device);
    UpdateLightSourceView(m_StatusManager->LightSourceWindow == 1);
}

void CQuarryview::UpdateSpectralTest(bool visible)
{
    // Both readings are converted against the same D50 white; with different whites the difference
    // below would compare unlike scales.
    XYZTRISTIMULUS const d50{0.9642, 1.0, 0.8249};
    LABTRISTIMULUS emissiveLab{}, reflectiveLab{};
    XYZToLab(&m_SpectralTestEmissive, &d50, &emissiveLab);
    XYZToLab(&m_SpectralTestReflective, &d50, &reflectiveLab);
    double const dL = emissiveLab.L - reflectiveLab.L;
    double const da = emissiveLab.a - reflectiveLab.a;
    double const db = emissiveLab.b - reflectiveLab.b;
    // Straight-line distance in Lab: differences of 3, 4 and 0 give 5.
    double const difference = std::sqrt(dL * dL + da * da + db * db);
    char const* profile = m_OptionsManager->MonitorProfile();
    int const intent = m_OptionsManager->RenderIntent();
    CRIPColor const emissiveColor = XYZToRGB(&m_SpectralTestEmissive, profile, intent);
    CRIPColor const reflectiveColor = XYZToRGB(&m_SpectralTestReflective, profile, intent);
    UIUpdateSpectralTest(visible, m_SpectralTestEmissive, m_SpectralTestReflective, emissiveLab, reflectiveLab,
                         difference, emissiveColor, reflectiveColor, m_ScannerManager, m_SpectralTestDevice);
}

void CQuarryview::SelectSpectralTestDevice(int device)
{
    if (device == m_SpectralTestDevice)
        return;
    m_ScannerManager->SelectScanner(&m_SpectralTestDevice, device);
    UpdateSpectralTest(m_StatusManager->SpectralTestWindow == 1);
}

// False means there is no device or ScanView failed. True does not promise a new reading: without
// a light-source set or a scan result the earlier value stays and the window is not updated.
bool CQuarryview::MeasureSpectralTestEmissive()
{
    CScanner* device = m_ScannerManager->GetScanner(m_SpectralTestDevice);
    if (device == nullptr || !device->ScanView())
        return false;
    CSpectralDataSet* lights = m_LightSourceManager->GetSpectralDataSet(0);
    if (lights == nullptr)
        return true;
    // The reading goes directly into the first colour of the manager's set 0, not into a
    // temporary, so measuring here changes that light source as well.
    CSpectralDataData* sample = lights->GetSpectralDataData(0);
    if (device->GetScanResult(sample)) {
        // UpdateLightSourceView reads this mark on a set's first colour: it keeps even a default
        // set editable.
        sample->SetEmissive(true);
        SpectralDataToXYZ(&m_SpectralTestEmissive, sample, int(m_OptionsManager->StandardObserver()));
        UpdateSpectralTest(m_StatusManager->SpectralTestWindow == 1);
    }
    return true;
}

bool CQuarryview::MeasureSpectralTestReflective()
{
    CScanner* device = m_ScannerManager->GetScanner(m_SpectralTestDevice);
    if (device == nullptr || !device->ScanColor())
        return false;
    // Unlike the emissive reading, this sample is temporary: only the XYZ values computed from it
    // are kept.
    CSpectralDataData sample;
    if (device->GetScanResult(&sample)) {
        CSpectralDataSet* lights = m_LightSourceStoredInUse
                                       ? m_LightSourceManager->GetSpectralDataSet(m_LightSourceSelected)
                                       : &m_LightSourceWorking;
        int const observer = int(m_OptionsManager->StandardObserver());
        // A reflective colour depends on the light falling on it, so the active colour of the
        // light source in use takes part in the conversion. Without a set, the form that takes no
        // light source is used.
        if (lights != nullptr)
            SpectralDataToXYZ(&m_SpectralTestReflective, &sample,
                              lights->GetSpectralDataData(lights->ActiveColor()), observer);
        else
            SpectralDataToXYZ(&m_SpectralTestReflective, &sample, observer);
        UpdateSpectralTest(m_StatusManager->SpectralTestWindow == 1);
    }
    return true;
}

void CQuarryview::ToggleSpectralTestWindow()
{
    // The swap has to come first, since the next line takes the visibility from the setting it
    // changes.
    SwapStatusSetting(&m_StatusManager->SpectralTestWindow, 1, 2);
    UpdateSpectralTest(m_StatusManager->SpectralTestWindow == 1);
}

// ---- Dialogs and the access list ------------------------------------------------------------------

void CQuarryview::ShowEventLog(int mode)
{
    UIRunLogViewDialog(m_EventLogManager, mode);
}

void CQuarryview::ShowMultiSelectionDialog()
{
    UIRunMultiSelectionDialog(m_JobManager);
}

void CQuarryview::RefreshAccessManager()
{
    CConnection* input = ViewInputConnection();
    // The core owns the access list. It is deleted and the pointer cleared before anything can
    // return, so a missing input or a failed creation leaves null and not a dangling pointer.
    // Pointers to the old list taken earlier are invalid from here on.
    delete m_AccessManager;
    m_AccessManager = nullptr;
    if (input == nullptr)
        return;
    CAccessManager* access = input->NewAccessManager(m_DataBase);
    if (access == nullptr) {
        CWarningDialog::DisplayWarning(TranslateMessage("Memory exhaustion error"));
        return;
    }
    // The new list is filled before it is published in the member, so m_AccessManager never points
    // to a list that has not been loaded.
    access->LoadSite(input, &m_CurrentSite);
    m_AccessManager = access;
}

// ---- Figures of the selected separations ------------------------------------------------------------

uint64_t CQuarryview::SelectedSeparationsDate()
{
    if (m_JobManager == nullptr)
        return 0;
    bool found = false;
    int64_t date = 0;
    for (int j = 0; j < m_JobManager->GetJobCount(); ++j) {
        CRIPJob* job = m_JobManager->GetJob(j);
        if (!job->Selected())
            continue;
        for (int p = 0; p < job->GetPageCount(); ++p) {
            CRIPPage* page = job->GetPage(p);
            // A selected page stands for all its separations only when each has a file of its own;
            // otherwise just the separations selected themselves count.
            bool const wholePage = page->Selected() && page->ChannelsPerFile() == 1;
            for (int s = 0; s < page->GetSepCount(); ++s) {
                CRIPSep* sep = page->GetSep(s);
                if (!sep->Selected() && !wholePage)
                    continue;
                // One differing date settles the answer: 0 stands for "no common date" as well as
                // for "nothing selected". The found flag keeps the first separation from being
                // compared with the initial 0.
                if (found && sep->FileDate() != date)
                    return 0;
                date = sep->FileDate();
                found = true;
            }
        }
    }
    return found ? static_cast<uint64_t>(date) : 0;
}

int64_t CQuarryview::SelectedSeparationsSize(unsigned* kind)
{
    int64_t total = 0;
    bool found = false;
    unsigned first = 0;
    for (int j = 0; m_JobManager != nullptr && j < m_JobManager->GetJobCount(); ++j) {
        CRIPJob* job = m_JobManager->GetJob(j);
        if (!job->Selected())
            continue;
        for (int p = 0; p < job->GetPageCount(); ++p) {
            CRIPPage* page = job->GetPage(p);
            // At least 1, so that the division below cannot be by zero.
            int64_t const channels = page->ChannelsPerFile() > 0 ? page->ChannelsPerFile() : 1;
            for (int s = 0; s < page->GetSepCount(); ++s) {
                CRIPSep* sep = page->GetSep(s);
                // A selected page counts here with all its separations however many channels share
                // a file, unlike in SelectedSeparationsDate.
                if (!sep->Selected() && !page->Selected())
                    continue;
                // Each separation takes its share of a common file: with 4 channels and 4000 bytes
                // it adds 1000, so selecting all four adds the file once and not four times.
                total += sep->FileSize() / channels;
                unsigned const k = static_cast<unsigned>(sep->Compression());
                // The first compression is kept while the others agree; a mixture becomes 2 and
                // stays 2. Values 0, 1, 0 give 0, then 2, then 2.
                if (!found)
                    first = k;
                else if (k != first)
                    first = 2;
                found = true;
            }
        }
    }
    if (kind != nullptr)
        *kind = first;
    // -1 tells an empty selection from selected files whose sizes add up to 0.
    return found ? total : -1;
}

// Tests whether the selected separations have the given raster depth and number; 0 for either
// means that it does not matter. Only separations selected themselves count, not those of a
// selected page.
bool CQuarryview::SelectedSeparationsAre(int depth, int count)
{
    int selected = 0;
    for (int j = 0; m_JobManager != nullptr && j < m_JobManager->GetJobCount(); ++j) {
        CRIPJob* job = m_JobManager->GetJob(j);
        if (!job->Selected())
            continue;
        for (int p = 0; p < job->GetPageCount(); ++p) {
            CRIPPage* page = job->GetPage(p);
            for (int s = 0; s < page->GetSepCount(); ++s) {
                if (!page->GetSep(s)->Selected())
                    continue;
                if (depth != 0 && page->RasterDepth() != depth)
                    return false;
                // Stops at the first one too many: with a count of 4, the fifth selected
                // separation ends the search.
                if (++selected > count && count != 0)
                    return false;
            }
        }
    }
    // Too few are caught here, such as 3 selected for a count of 4. With a count of 0, even an
    // empty selection passes.
    return count == 0 || selected == count;
}

void CQuarryview::GetSelectedPageGeometry(void* /*record*/)
{
    // The job manager offers no page-geometry record to fill yet.
}

// Returns the index within the list that kindArgument selects, which need not be the index in
// another list. When nothing matches, the result is the number of connections, one past the last
// valid index, so callers must compare before using it. The name must match exactly, including
// letter case.
int CQuarryview::FindConnection(CMultiConnectionManager* inputs, char const* name, int kind, int kindArgument)
{
    if (inputs == nullptr || name == nullptr)
        return 0;
    int const count = inputs->NumberConnections(kindArgument);
    for (int i = 0; i < count; ++i) {
        CConnection* input = inputs->GetConnection(i, kindArgument);
        if (input != nullptr && input->ConnectionType() == kind && std::strcmp(input->Name(), name) == 0)
            return i;
    }
    return count;
}
