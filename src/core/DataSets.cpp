// Data sets edited in working copies: spectral data, light sources, dot gain
// and tone curves. Per kind the core keeps the selected set and one working
// copy; the windows show the stored set until editing begins, edits change
// only the copy, and a commit writes it back, saves the manager and records
// the set on the selected jobs.
#include "core/Quarryview.h"

#include "database/Options.h"
#include "database/Status.h"
#include "foundation/Dialogs.h"
#include "foundation/Translate.h"
#include "inputs/JobManager.h"
#include "inputs/RIPJob.h"
#include "inputs/cache/DownSampleServer.h"
#include "inputs/cache/Thumbnails.h"
#include "measure/spectral/SpectralDataManager.h"
#include "viewmodel/RoamManager.h"

#include <algorithm>

namespace {

char const* const kDeleteSetQuestion[4] = {
    "Are you sure you want to delete this SpectralData Set?",
    "Are you sure you want to delete this Light Source Set?",
    "Are you sure you want to delete this DotGain Set?",
    "Are you sure you want to delete this ToneCurve Set?",
};
char const* const kDeleteEntryQuestion[4] = {
    "Are you sure you want to delete this SpectralData Color?",
    nullptr,
    "Are you sure you want to delete this DotGain Color?",
    "Are you sure you want to delete this ToneCurve Color?",
};
constexpr char kSetFullWarning[] = "A set holds at most 32 colours.";

constexpr int kNameBufferSize = 32;

} // namespace

// ---- Per-kind state ---------------------------------------------------------------------------

bool& CQuarryview::DataSetStoredInUse(int kind)
{
    switch (kind) {
    case kKindSpectral: return m_SpectralStoredInUse;
    case kKindLightSource: return m_LightSourceStoredInUse;
    case kKindDotGain: return m_DotGainStoredInUse;
    default: return m_ToneCurveStoredInUse;
    }
}

int32_t& CQuarryview::DataSetSelected(int kind)
{
    switch (kind) {
    case kKindSpectral: return m_SpectralSelected;
    case kKindLightSource: return m_LightSourceSelected;
    case kKindDotGain: return m_DotGainSelected;
    default: return m_ToneCurveSelected;
    }
}

int CQuarryview::DataSetCount(int kind)
{
    switch (kind) {
    case kKindSpectral: return m_SpectralDataManager->NumberSpectralDataSets();
    case kKindLightSource: return m_LightSourceManager->NumberSpectralDataSets();
    case kKindDotGain: return m_DotGainManager->NumberDotGains();
    default: return m_ToneCurveManager->NumberToneCurves();
    }
}

int CQuarryview::DataSetWindowFlag(int kind)
{
    switch (kind) {
    case kKindSpectral: return m_StatusManager->SpectralDataWindow;
    case kKindLightSource: return m_StatusManager->LightSourceWindow;
    case kKindDotGain: return m_StatusManager->DotGainWindow;
    default: return m_StatusManager->ToneCurveWindow;
    }
}

bool CQuarryview::DataSetSave(int kind)
{
    bool saved = false;
    switch (kind) {
    case kKindSpectral: saved = m_SpectralDataManager->SaveAll(); break;
    case kKindLightSource: saved = m_LightSourceManager->SaveAll(); break;
    case kKindDotGain: saved = m_DotGainManager->Save(); break;
    default: saved = m_ToneCurveManager->Save(); break;
    }
    if (!saved)
        DataSetAfterConflict(kind);
    return saved;
}

void CQuarryview::DataSetAfterConflict(int kind)
{
    // A refused save reloaded the list (another workstation changed it): the
    // selection must point into the list as it now is, and the menu show it.
    DataSetClampSelection(kind);
    DataSetRefreshMenu(kind, DataSetSelected(kind));
    DataSetRefreshWindows(kind);
}

void CQuarryview::DataSetClampSelection(int kind)
{
    int32_t& selected = DataSetSelected(kind);
    int const last = std::max(0, DataSetCount(kind) - 2); // the placeholder is never selected
    if (selected < 0 || selected > last) {
        selected = selected < 0 ? 0 : last;
        DataSetStoreIndex(kind, selected);
    }
}

void CQuarryview::DataSetRefreshWindows(int kind)
{
    switch (kind) {
    case kKindSpectral:
        UpdateSpectralDataView(m_StatusManager->SpectralDataWindow == 1);
        break;
    case kKindLightSource:
        DataSetLightSourceView(m_StatusManager->LightSourceWindow == 1);
        UpdateSpectralDataView(m_StatusManager->SpectralDataWindow == 1);
        break;
    case kKindDotGain:
        UpdateDotGainView(m_StatusManager->DotGainWindow == 1);
        break;
    default:
        UpdateToneCurveView(m_StatusManager->ToneCurveWindow == 1);
        break;
    }
}

void CQuarryview::DataSetRefreshMenu(int kind, int index)
{
    switch (kind) {
    case kKindSpectral: UIUpdateSpectralDataSetMenu(m_SpectralDataManager, index); break;
    case kKindLightSource: UIUpdateLightSourceSetMenu(m_LightSourceManager, index); break;
    case kKindDotGain: UIUpdateDotGainSetMenu(m_DotGainManager, index); break;
    default: UIUpdateToneCurveSetMenu(m_ToneCurveManager, index); break;
    }
}

void CQuarryview::DataSetReselectMenu(int kind)
{
    int const index = DataSetSelected(kind);
    switch (kind) {
    case kKindSpectral: UISelectSpectralDataSet(index); break;
    case kKindLightSource: UISelectLightSourceSet(index); break;
    case kKindDotGain: UISelectDotGainSet(index); break;
    default: UISelectToneCurveSet(index); break;
    }
}

void CQuarryview::DataSetStoreIndex(int kind, int index)
{
    switch (kind) {
    case kKindSpectral: m_StatusManager->SpectralDataSet = index; break;
    case kKindLightSource: m_StatusManager->LightSourceSet = index; break;
    case kKindDotGain: m_StatusManager->DotGainSet = index; break;
    default: m_StatusManager->ToneCurveSet = index; break;
    }
    m_StatusManager->Save();
    if (kind == kKindDotGain) {
        m_ThumbnailManager->SetDotGainIndex(index);
        m_DownSampleServer->SetDotGainIndex(index);
    } else if (kind == kKindToneCurve) {
        m_ThumbnailManager->SetToneCurveIndex(index);
    }
}

int CQuarryview::DataSetStoredID(int kind)
{
    int const index = DataSetSelected(kind);
    switch (kind) {
    case kKindSpectral: {
        CSpectralDataSet* set = m_SpectralDataManager->GetSpectralDataSet(index);
        return set ? set->ID() : -1;
    }
    case kKindLightSource: {
        CSpectralDataSet* set = m_LightSourceManager->GetSpectralDataSet(index);
        return set ? set->ID() : -1;
    }
    case kKindDotGain: {
        CDotGainSet* set = m_DotGainManager->GetDotGain(index);
        return set ? set->ID() : -1;
    }
    default: {
        CToneCurveSet* set = m_ToneCurveManager->GetToneCurve(index);
        return set ? set->ID() : -1;
    }
    }
}

void CQuarryview::DataSetRecordOnSelectedJobs(int kind)
{
    if (m_JobManager == nullptr)
        return;
    int const id = DataSetStoredID(kind);
    int const method = static_cast<int>(m_OptionsManager->ColorMethod());
    for (int j = 0; j < m_JobManager->GetJobCount(); ++j) {
        CRIPJob* job = m_JobManager->GetJob(j);
        if (job == nullptr || !job->Selected())
            continue;
        SJobViewSettings settings = job->ViewSettings();
        switch (kind) {
        case kKindSpectral:
            settings.spectralSetting = method;
            settings.spectralDataSet = id;
            break;
        case kKindLightSource:
            settings.spectralSetting = method;
            settings.lightSource = id;
            break;
        case kKindDotGain:
            settings.ownDotGainSet = m_StatusManager->DotGain;
            settings.dotGainSet = id;
            break;
        default:
            settings.ownToneCurveSet = m_StatusManager->ToneCurve;
            settings.toneCurveSet = id;
            break;
        }
        job->SetViewSettings(settings);
    }
    // The thumbnails of the pages the set draws must be made again.
    if (kind == kKindDotGain)
        MarkSelectedPagesStale(false, 1);
    else if (kind == kKindToneCurve)
        MarkSelectedPagesStale(false, 8);
}

void CQuarryview::DataSetApply(int kind)
{
    switch (kind) {
    case kKindSpectral: ApplySpectralDataSet(); break;
    case kKindLightSource: ApplyLightSourceSet(); break;
    case kKindDotGain: ApplyDotGain(); break;
    default: ApplyToneCurve(); break;
    }
}

void CQuarryview::DataSetZoomMenu()
{
    UpdateZoomLevelMenu();
}

void CQuarryview::DataSetRedraw()
{
    UpdateView(0, 0, 0);
}

void CQuarryview::DataSetLightSourceView(bool visible)
{
    UpdateLightSourceView(visible);
}

bool CQuarryview::DataSetFullResolution(int displayState)
{
    return m_PageOnView && m_RoamManager != nullptr && m_ZoomLevel <= m_RoamManager->ZoomInLevels() &&
           displayState != 2;
}

CSpectralDataSet* CQuarryview::ShownSpectralSet()
{
    if (!m_SpectralStoredInUse)
        return &m_SpectralWorking;
    CSpectralDataSet* set = m_SpectralDataManager->GetSpectralDataSet(m_SpectralSelected);
    return set ? set : &m_SpectralWorking;
}

CSpectralDataSet* CQuarryview::ShownLightSourceSet()
{
    if (!m_LightSourceStoredInUse)
        return &m_LightSourceWorking;
    CSpectralDataSet* set = m_LightSourceManager->GetSpectralDataSet(m_LightSourceSelected);
    return set ? set : &m_LightSourceWorking;
}

CDotGainSet* CQuarryview::ShownDotGainSet()
{
    if (!m_DotGainStoredInUse)
        return &m_DotGainWorking;
    CDotGainSet* set = m_DotGainManager->GetDotGain(m_DotGainSelected);
    return set ? set : &m_DotGainWorking;
}

CToneCurveSet* CQuarryview::ShownToneCurveSet()
{
    if (!m_ToneCurveStoredInUse)
        return &m_ToneCurveWorking;
    CToneCurveSet* set = m_ToneCurveManager->GetToneCurve(m_ToneCurveSelected);
    return set ? set : &m_ToneCurveWorking;
}

// ---- Commit or begin editing -------------------------------------------------------------------

bool CQuarryview::DataSetCommit(int kind, bool commit)
{
    bool& storedInUse = DataSetStoredInUse(kind);
    if (commit == storedInUse)
        return true;
    if (kind == kKindToneCurve && commit && !ValidateToneCurve()) {
        UpdateToneCurveView(m_StatusManager->ToneCurveWindow == 1);
        return false;
    }
    int const selected = DataSetSelected(kind);
    if (commit) {
        if (selected >= 0 && selected < DataSetCount(kind) - 1) {
            switch (kind) {
            case kKindSpectral: m_SpectralDataManager->ReplaceSpectralDataSet(selected, &m_SpectralWorking); break;
            case kKindLightSource: m_LightSourceManager->ReplaceSpectralDataSet(selected, &m_LightSourceWorking); break;
            case kKindDotGain: m_DotGainManager->ReplaceDotGain(selected, m_DotGainWorking); break;
            default: m_ToneCurveManager->ReplaceToneCurve(selected, m_ToneCurveWorking); break;
            }
            // Refused (the list was changed elsewhere and reloaded): the copy
            // keeps the user's edits, and the kind stays in editing.
            if (!DataSetSave(kind))
                return false;
        }
        storedInUse = true;
        if (kind == kKindDotGain && m_PageOnView && m_RoamManager) {
            m_RoamManager->SetDotGain(m_StatusManager->DotGain == 1, m_DotGainManager->GetDotGain(selected));
            DataSetRedraw();
        }
        DataSetRecordOnSelectedJobs(kind);
        if (kind == kKindDotGain || kind == kKindToneCurve)
            UIRefreshPageList(false);
    } else {
        storedInUse = false;
        switch (kind) {
        case kKindSpectral:
            if (CSpectralDataSet* set = m_SpectralDataManager->GetSpectralDataSet(selected))
                m_SpectralWorking = *set;
            break;
        case kKindLightSource:
            if (CSpectralDataSet* set = m_LightSourceManager->GetSpectralDataSet(selected))
                m_LightSourceWorking = *set;
            break;
        case kKindDotGain:
            if (CDotGainSet* set = m_DotGainManager->GetDotGain(selected))
                m_DotGainWorking = *set;
            break;
        default:
            if (CToneCurveSet* set = m_ToneCurveManager->GetToneCurve(selected))
                m_ToneCurveWorking = *set;
            break;
        }
    }
    DataSetRefreshWindows(kind);
    if (m_PageOnView && m_RoamManager) {
        if (kind == kKindDotGain)
            m_RoamManager->SetDotGainEditing(commit);
        else if (kind == kKindToneCurve)
            m_RoamManager->SetToneCurvePreview(commit);
        if (commit)
            DataSetZoomMenu();
    }
    return true;
}

bool CQuarryview::CommitSpectralDataSet(bool commit) { return DataSetCommit(kKindSpectral, commit); }
bool CQuarryview::CommitLightSourceSet(bool commit) { return DataSetCommit(kKindLightSource, commit); }
bool CQuarryview::CommitDotGainSet(bool commit) { return DataSetCommit(kKindDotGain, commit); }
bool CQuarryview::CommitToneCurveSet(bool commit) { return DataSetCommit(kKindToneCurve, commit); }

// ---- Sets ----------------------------------------------------------------------------------------

bool CQuarryview::DataSetAskName(int kind, char* name)
{
    switch (kind) {
    case kKindSpectral: return UIAskSpectralDataSetName(name);
    case kKindLightSource: return UIAskLightSourceSetName(name);
    case kKindDotGain: return UIAskDotGainSetName(name);
    default: return UIAskToneCurveSetName(name);
    }
}

bool CQuarryview::DataSetInsertNew(int kind, char const* name, int at)
{
    switch (kind) {
    case kKindSpectral: {
        CSpectralDataSet set;
        set.AssignName(name);
        if (CSpectralDataSet* from = m_SpectralDataManager->GetSpectralDataSet(m_SpectralSelected))
            set.CopyColorNames(from);
        return m_SpectralDataManager->InsertSpectralDataSet(at, &set);
    }
    case kKindLightSource: {
        CSpectralDataSet set;
        set.AssignName(name);
        set.SetDefaultLightColor();
        return m_LightSourceManager->InsertSpectralDataSet(at, &set);
    }
    case kKindDotGain: {
        CDotGainSet set;
        set.SetName(name);
        return m_DotGainManager->InsertDotGain(at, set);
    }
    default: {
        CToneCurveSet set;
        set.SetName(name);
        return m_ToneCurveManager->InsertToneCurve(at, set);
    }
    }
}

void CQuarryview::DataSetSelect(int kind, int index)
{
    if (!DataSetStoredInUse(kind) && !DataSetCommit(kind, true)) {
        DataSetReselectMenu(kind);
        return;
    }
    int const count = DataSetCount(kind);
    if (index < 0 || index >= count)
        return;
    int32_t& selected = DataSetSelected(kind);
    if (index == count - 1) {
        // The placeholder: a new set after the selected one.
        DataSetReselectMenu(kind);
        char name[kNameBufferSize] = {};
        if (DataSetAskName(kind, name)) {
            name[kNameBufferSize - 1] = '\0';
            if (DataSetInsertNew(kind, name, selected + 1) && DataSetSave(kind)) {
                ++selected;
                DataSetRefreshMenu(kind, selected);
                DataSetRefreshWindows(kind);
                DataSetStoreIndex(kind, selected);
            }
        }
    } else {
        selected = index;
        DataSetRefreshWindows(kind);
        DataSetStoreIndex(kind, selected);
    }
    DataSetApply(kind);
    DataSetZoomMenu();
}

void CQuarryview::SelectSpectralDataSet(int index) { DataSetSelect(kKindSpectral, index); }
void CQuarryview::SelectLightSourceSet(int index) { DataSetSelect(kKindLightSource, index); }
void CQuarryview::SelectDotGainSet(int index) { DataSetSelect(kKindDotGain, index); }
void CQuarryview::SelectToneCurveSet(int index) { DataSetSelect(kKindToneCurve, index); }

void CQuarryview::DataSetDelete(int kind)
{
    if (!DataSetStoredInUse(kind) && !DataSetCommit(kind, true)) {
        DataSetReselectMenu(kind);
        return;
    }
    int32_t& selected = DataSetSelected(kind);
    if (!(selected > 0 && selected < DataSetCount(kind) - 1))
        return;
    if (!CYesNoDialog::DisplayYesNo(TranslateMessage(kDeleteSetQuestion[kind])))
        return;
    bool deleted = false;
    switch (kind) {
    case kKindSpectral: deleted = m_SpectralDataManager->DeleteSpectralDataSet(selected); break;
    case kKindLightSource: deleted = m_LightSourceManager->DeleteSpectralDataSet(selected); break;
    case kKindDotGain: deleted = m_DotGainManager->DeleteDotGain(selected); break;
    default: deleted = m_ToneCurveManager->DeleteToneCurve(selected); break;
    }
    if (!deleted || !DataSetSave(kind))
        return;
    selected = 0;
    DataSetRefreshMenu(kind, 0);
    DataSetRefreshWindows(kind);
    DataSetStoreIndex(kind, 0);
    DataSetApply(kind);
    DataSetZoomMenu();
}

void CQuarryview::DeleteSpectralDataSet() { DataSetDelete(kKindSpectral); }
void CQuarryview::DeleteLightSourceSet() { DataSetDelete(kKindLightSource); }
void CQuarryview::DeleteDotGainSet() { DataSetDelete(kKindDotGain); }
void CQuarryview::DeleteToneCurveSet() { DataSetDelete(kKindToneCurve); }

// ---- Entries ---------------------------------------------------------------------------------------
//
// Entries change in a copy of the stored set that then replaces it, so the
// manager sees changed contents (and gives a new content ID where it keys
// caches on one).

void CQuarryview::DataSetReselectEntry(int kind)
{
    switch (kind) {
    case kKindSpectral: {
        CSpectralDataSet* set = m_SpectralDataManager->GetSpectralDataSet(m_SpectralSelected);
        UISelectSpectralDataColor(set ? set->ActiveColor() : 0);
        break;
    }
    case kKindDotGain: {
        CDotGainSet* set = m_DotGainManager->GetDotGain(m_DotGainSelected);
        UISelectDotGainColor(set ? set->ActiveColor() : 0);
        break;
    }
    default: {
        CToneCurveSet* set = m_ToneCurveManager->GetToneCurve(m_ToneCurveSelected);
        UISelectToneCurveColor(set ? set->ActiveCurve() : 0);
        break;
    }
    }
}

bool CQuarryview::DataSetEntries(int kind, int* count, int* active)
{
    int const selected = DataSetSelected(kind);
    switch (kind) {
    case kKindSpectral: {
        CSpectralDataSet* set = m_SpectralDataManager->GetSpectralDataSet(selected);
        if (set == nullptr)
            return false;
        *count = set->NumberColors();
        *active = set->ActiveColor();
        return true;
    }
    case kKindDotGain: {
        CDotGainSet* set = m_DotGainManager->GetDotGain(selected);
        if (set == nullptr)
            return false;
        *count = set->NumberColors();
        *active = set->ActiveColor();
        return true;
    }
    default: {
        CToneCurveSet* set = m_ToneCurveManager->GetToneCurve(selected);
        if (set == nullptr)
            return false;
        *count = set->NumberCurves();
        *active = set->ActiveCurve();
        return true;
    }
    }
}

void CQuarryview::DataSetSelectEntry(int kind, int index)
{
    if (!DataSetStoredInUse(kind) && !DataSetCommit(kind, true)) {
        DataSetReselectEntry(kind);
        return;
    }
    int const selected = DataSetSelected(kind);
    int count = 0;
    int active = 0;
    if (!DataSetEntries(kind, &count, &active))
        return;
    if (index < 0 || index >= count)
        return;

    if (index != count - 1) {
        switch (kind) {
        case kKindSpectral: m_SpectralDataManager->GetSpectralDataSet(selected)->SetActiveColor(index); break;
        case kKindDotGain: m_DotGainManager->GetDotGain(selected)->SetActiveColor(index); break;
        default: m_ToneCurveManager->GetToneCurve(selected)->SetActiveCurve(index); break;
        }
        DataSetRefreshWindows(kind);
        return;
    }

    // The placeholder entry: a new entry, when the set has room for it.
    DataSetReselectEntry(kind);
    if (count >= kMaxSetEntries) {
        CWarningDialog::DisplayWarning(TranslateMessage(kSetFullWarning));
        return;
    }
    char name[kNameBufferSize] = {};
    bool const named = kind == kKindSpectral ? UIAskSpectralDataColorName(name)
                       : kind == kKindDotGain ? UIAskDotGainColorName(name)
                                              : UIAskToneCurveColorName(name);
    if (!named)
        return;
    name[kNameBufferSize - 1] = '\0';

    bool inserted = false;
    switch (kind) {
    case kKindSpectral: {
        CSpectralDataSet copy = *m_SpectralDataManager->GetSpectralDataSet(selected);
        CSpectralDataData entry = *copy.GetSpectralDataData(1);
        entry.FillSpectralValues(-1.0);
        entry.SetColorName(name);
        entry.SetEnableColor(false);
        int const at = std::min(std::max(active, 1) + 1, count - 1);
        inserted = copy.InsertSpectralDataData(at, &entry);
        if (inserted) {
            copy.SetActiveColor(at);
            m_SpectralDataManager->ReplaceSpectralDataSet(selected, &copy);
        }
        break;
    }
    case kKindDotGain: {
        CDotGainSet copy = *m_DotGainManager->GetDotGain(selected);
        CDotGainData entry = copy.GetColor(0);
        entry.SetColorName(name);
        entry.SetEnableColor(false);
        int const at = std::min(std::max(active, 0) + 1, count - 1);
        inserted = copy.InsertColor(at, entry);
        if (inserted) {
            copy.SetActiveColor(at);
            m_DotGainManager->ReplaceDotGain(selected, copy);
        }
        break;
    }
    default: {
        CToneCurveSet copy = *m_ToneCurveManager->GetToneCurve(selected);
        CToneCurveData curve = copy.GetCurve(0);
        for (int p = 0; p < curve.NumberPoints(); ++p) {
            float label = 0, value = 0;
            curve.GetPoint(p, &label, &value);
            curve.SetPoint(p, label, -1.0f);
        }
        curve.SetColorName(name);
        curve.SetEnableColor(false);
        int const at = std::min(std::max(active, 0) + 1, count - 1);
        inserted = copy.InsertCurve(at, curve);
        if (inserted) {
            copy.SetActiveCurve(at);
            m_ToneCurveManager->ReplaceToneCurve(selected, copy);
        }
        break;
    }
    }
    if (!inserted) {
        CWarningDialog::DisplayWarning(TranslateMessage(kSetFullWarning));
        return;
    }
    // Saved at once for every kind: the core saves nothing when it ends.
    if (DataSetSave(kind))
        DataSetRefreshWindows(kind);
}

void CQuarryview::SelectSpectralDataColor(int index) { DataSetSelectEntry(kKindSpectral, index); }
void CQuarryview::SelectDotGainColor(int index) { DataSetSelectEntry(kKindDotGain, index); }
void CQuarryview::SelectToneCurveColor(int index) { DataSetSelectEntry(kKindToneCurve, index); }

void CQuarryview::DataSetDeleteEntry(int kind)
{
    if (!DataSetStoredInUse(kind) && !DataSetCommit(kind, true))
        return;
    int const selected = DataSetSelected(kind);
    int const firstDeletable = kind == kKindSpectral ? 2 : 1; // paper and "Default" are fixed
    int count = 0;
    int active = 0;
    if (!DataSetEntries(kind, &count, &active))
        return;
    if (!(active >= firstDeletable && active < count - 1))
        return;
    if (!CYesNoDialog::DisplayYesNo(TranslateMessage(kDeleteEntryQuestion[kind])))
        return;
    switch (kind) {
    case kKindSpectral: {
        CSpectralDataSet copy = *m_SpectralDataManager->GetSpectralDataSet(selected);
        copy.DeleteSpectralDataData(active);
        copy.SetActiveColor(0);
        m_SpectralDataManager->ReplaceSpectralDataSet(selected, &copy);
        break;
    }
    case kKindDotGain: {
        CDotGainSet copy = *m_DotGainManager->GetDotGain(selected);
        copy.RemoveColor(active);
        copy.SetActiveColor(0);
        m_DotGainManager->ReplaceDotGain(selected, copy);
        break;
    }
    default: {
        CToneCurveSet copy = *m_ToneCurveManager->GetToneCurve(selected);
        copy.RemoveCurve(active);
        copy.SetActiveCurve(0);
        m_ToneCurveManager->ReplaceToneCurve(selected, copy);
        break;
    }
    }
    if (!DataSetSave(kind))
        return;
    DataSetRefreshWindows(kind);
    DataSetApply(kind);
    DataSetZoomMenu();
}

void CQuarryview::DeleteSpectralDataColor() { DataSetDeleteEntry(kKindSpectral); }
void CQuarryview::DeleteDotGainColor() { DataSetDeleteEntry(kKindDotGain); }
void CQuarryview::DeleteToneCurveColor() { DataSetDeleteEntry(kKindToneCurve); }

// ---- Windows and display -----------------------------------------------------------------------

void CQuarryview::DataSetToggleWindow(int kind)
{
    int32_t* flag = kind == kKindSpectral      ? &m_StatusManager->SpectralDataWindow
                    : kind == kKindLightSource ? &m_StatusManager->LightSourceWindow
                    : kind == kKindDotGain     ? &m_StatusManager->DotGainWindow
                                               : &m_StatusManager->ToneCurveWindow;
    *flag = *flag == 1 ? 2 : 1;
    m_StatusManager->Save();
    DataSetShowView(kind, *flag == 1);
}

void CQuarryview::DataSetShowView(int kind, bool visible)
{
    switch (kind) {
    case kKindSpectral: UpdateSpectralDataView(visible); break;
    case kKindLightSource: DataSetLightSourceView(visible); break;
    case kKindDotGain: UpdateDotGainView(visible); break;
    default: UpdateToneCurveView(visible); break;
    }
    if (!visible && !DataSetStoredInUse(kind))
        DataSetCommit(kind, true);
}

void CQuarryview::ToggleSpectralDataWindow() { DataSetToggleWindow(kKindSpectral); }
void CQuarryview::ToggleLightSourceWindow() { DataSetToggleWindow(kKindLightSource); }
void CQuarryview::ToggleDotGainWindow() { DataSetToggleWindow(kKindDotGain); }
void CQuarryview::ToggleToneCurveWindow() { DataSetToggleWindow(kKindToneCurve); }
void CQuarryview::ShowSpectralDataView(bool visible) { DataSetShowView(kKindSpectral, visible); }
void CQuarryview::ShowLightSourceView(bool visible) { DataSetShowView(kKindLightSource, visible); }
void CQuarryview::ShowDotGainView(bool visible) { DataSetShowView(kKindDotGain, visible); }
void CQuarryview::ShowToneCurveView(bool visible) { DataSetShowView(kKindToneCurve, visible); }

void CQuarryview::ToggleDotGain()
{
    if (!DataSetCommit(kKindDotGain, true))
        return;
    m_StatusManager->DotGain = m_StatusManager->DotGain == 1 ? 2 : 1;
    m_StatusManager->Save();
    bool const on = m_StatusManager->DotGain == 1;
    m_ThumbnailManager->SetDotGainEnabled(on);
    m_DownSampleServer->SetDotGainEnabled(on);
    UpdateDotGainView(m_StatusManager->DotGainWindow == 1);
    DataSetApply(kKindDotGain);
    DataSetZoomMenu();
}

void CQuarryview::ToggleToneCurve()
{
    if (!DataSetCommit(kKindToneCurve, true))
        return;
    m_StatusManager->ToneCurve = m_StatusManager->ToneCurve == 1 ? 2 : 1;
    m_StatusManager->Save();
    m_ThumbnailManager->SetToneCurveEnabled(m_StatusManager->ToneCurve == 1);
    UpdateToneCurveView(m_StatusManager->ToneCurveWindow == 1);
    DataSetApply(kKindToneCurve);
    DataSetZoomMenu();
}

// ---- The sets a job recorded ---------------------------------------------------------------------

void CQuarryview::RestoreJobDataSets()
{
    CRIPJob* job = ViewCurrentJob();
    if (job == nullptr)
        return;
    SJobViewSettings const recorded = job->ViewSettings();
    if (recorded.spectralSetting == 99)
        return;

    for (int kind : {int(kKindSpectral), int(kKindLightSource)}) {
        CSpectralDataManager* manager = kind == kKindSpectral ? m_SpectralDataManager : m_LightSourceManager;
        int const index =
            manager->FindSpectralDataSet(kind == kKindSpectral ? recorded.spectralDataSet : recorded.lightSource);
        if (index < 0) {
            DataSetApply(kind);
            continue;
        }
        // A copy being edited belongs to the set selected so far: it is
        // committed there before another set becomes the selected one.
        if (index != DataSetSelected(kind) && !DataSetStoredInUse(kind) && !DataSetCommit(kind, true))
            continue;
        DataSetSelected(kind) = index;
        DataSetRefreshMenu(kind, index);
        if (kind == kKindSpectral)
            UpdateSpectralDataView(m_StatusManager->SpectralDataWindow == 1);
        else
            DataSetLightSourceView(m_StatusManager->LightSourceWindow == 1);
        DataSetStoreIndex(kind, index);
    }
}
