// Ink limits, colour management, the third hand speed, choosing a crop
// selection of the current set, and the end of a print job.
#include "core/Quarryview.h"

#include "core/ViewCoreCalls.h"
#include "database/Options.h"
#include "database/Status.h"
#include "viewmodel/RoamManager.h"

namespace {

// A set holds at most this many selections (the page view core keeps one
// slot free).
constexpr int kLastSelectionSlot = 58;

} // namespace

int CQuarryview::MaxInkLimit() const
{
    return m_StatusManager->MaxInkLimit;
}

int CQuarryview::MinInkLimit() const
{
    return m_StatusManager->MinInkLimit;
}

CColor* CQuarryview::MaxInkLimitColor() const
{
    // The pointer leads into the status record itself. A colour written through it and handed back
    // to SetMaxInkLimitColor is compared with itself, so it counts as unchanged and is neither
    // saved nor redrawn.
    return &m_StatusManager->MaxInkLimitColor;
}

CColor* CQuarryview::MinInkLimitColor() const
{
    return &m_StatusManager->MinInkLimitColor;
}

// Only a change is stored; the display follows when the limits are shown.
static bool StoreInt(int32_t* field, int value)
{
    if (*field == value)
        return false;
    *field = value;
    return true;
}

// A null colour counts as no change, like an equal one, so the setters save and redraw only for a
// real difference.
static bool StoreColor(CColor* field, CColor const* value)
{
    if (value == nullptr || !(*value != *field))
        return false;
    *field = *value;
    return true;
}

void CQuarryview::InkLimitChanged()
{
    // The record is saved whatever is on display. The view is redrawn only while InkLimits is 2
    // and a roam manager exists, and it gets both limits and both colours together.
    SaveStatusRecord();
    if (m_StatusManager->InkLimits == 2 && m_RoamManager) {
        CStatusManager const& s = *m_StatusManager;
        m_RoamManager->SetInkLimits(true, s.MaxInkLimit, s.MaxInkLimitColor, s.MinInkLimit, s.MinInkLimitColor);
        UpdateView(0, 0, 0);
    }
}

void CQuarryview::SetMaxInkLimit(int percent)
{
    if (StoreInt(&m_StatusManager->MaxInkLimit, percent))
        InkLimitChanged();
}

void CQuarryview::SetMinInkLimit(int percent)
{
    if (StoreInt(&m_StatusManager->MinInkLimit, percent))
        InkLimitChanged();
}

void CQuarryview::SetMaxInkLimitColor(CColor* color)
{
    if (StoreColor(&m_StatusManager->MaxInkLimitColor, color))
        InkLimitChanged();
}

void CQuarryview::SetMinInkLimitColor(CColor* color)
{
    if (StoreColor(&m_StatusManager->MinInkLimitColor, color))
        InkLimitChanged();
}

void CQuarryview::ToggleColorManagement()
{
    // The flag flips even without a roam manager; there is then nothing to redraw. Method 0 is
    // what the roam manager gets while the flag is off.
    m_ColorManagement = !m_ColorManagement;
    if (m_RoamManager == nullptr)
        return;
    m_RoamManager->SetColorMethod(m_ColorManagement ? int(m_OptionsManager->ColorMethod()) : 0);
    UpdateView(0, 0, 0);
    UpdateTrafficLights();
}

void CQuarryview::SetHandSpeed3()
{
    if (m_HandSpeed == 3)
        return;
    m_HandSpeed = 3;
    SaveStatusRecord();
    viewcore::SetHandSpeed(UIGetRoamBase(), 3);
}

void CQuarryview::SelectCropSelection(int index)
{
    CCropSelectionSet* set = m_CropSelectionManager->GetCropSet(m_CropSelectionSet);
    CRoamBase* view = UIGetRoamBase();
    if (set == nullptr || view == nullptr)
        return;
    // With 3 selections in the set, index 3 is one past the end and adds a selection. Index 1
    // names an existing one and toggles it, passed on as 2.
    if (index == set->Selections().count && index <= kLastSelectionSlot)
        viewcore::AddSelection(view, index);
    else
        viewcore::ToggleSelection(view, index + 1);
}

void CQuarryview::EndPrinting()
{
    if (m_RoamManager)
        m_RoamManager->CloseDownSampleManagers();
    UIEndProgress(true, false);
    m_Printing = false;
    m_PrintPending = false;
    UIHidePrintingDialog();
    SetStatusText(nullptr);
}

bool CQuarryview::ToneCurveEditBlocked() const
{
    // These tests come first because the zoom levels below are read through the roam manager.
    if (!m_PageOnView || m_RoamManager == nullptr)
        return true;
    return m_ZoomLevel > m_RoamManager->ZoomInLevels() || m_StatusManager->ToneCurve == 2;
}
