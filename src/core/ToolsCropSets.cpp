// Tools of the page view, zoom steps, and the named sets of crop rectangles.
//
// The page view core reports every change of its selections, so the current
// crop-selection set always holds what the user drew; before anything that
// changes the tool, the set or the zoom while the selection tool is active,
// the selections are stored first.
#include "core/Quarryview.h"
#include "core/ViewRecords.h"

#include "core/ViewCoreCalls.h"
#include "database/Status.h"
#include "foundation/Dialogs.h"
#include "foundation/Translate.h"
#include "viewmodel/RoamManager.h"

#include <cmath>
#include <cstring>

using namespace viewcore;

// ---- Storing the view's selections -------------------------------------------------------------

void CQuarryview::StoreCropSelection()
{
    int const count = m_CropSelectionManager->NumberCropSets();
    if (count == 0)
        return;
    int const index = m_CropSelectionSet >= 0 && m_CropSelectionSet < count ? m_CropSelectionSet : 0;
    SCropSelections selections;
    double xr = 0, yr = 0;
    if (!GetSelections(UIGetRoamBase(), &selections, &xr, &yr))
        return;
    // A page only looked at leaves the set as it was: stored again, it would
    // only look changed to another instance on the same data root.
    CCropSelectionSet set = *m_CropSelectionManager->GetCropSet(index);
    if (set.Take(selections, xr, yr))
        m_CropSelectionManager->UpdateCropSet(index, &set);
    m_CropSelectionManager->Save();
    if (selections.count >= 1 && selections.current >= 0 && selections.current < kCropRectSlots)
        m_CropSelectionManager->SetLastSelection(selections.rects[selections.current], xr, yr);
    else
        m_CropSelectionManager->SetLastSelection(nullptr, 0, 0);
}

void SelectionChangedCallback(void* core, bool geometry, bool selectionList, bool rectangle)
{
    auto* quarryview = static_cast<CQuarryview*>(core);
    if (quarryview == nullptr)
        return;
    quarryview->StoreCropSelection();
    quarryview->UpdateSelectionWindow(0, geometry, 0, selectionList, rectangle);
}

// ---- Tools ----------------------------------------------------------------------------------------

void CQuarryview::SelectToolAfterStoring(int tool, bool needsPage)
{
    CRoamBase* view = UIGetRoamBase();
    if (Tool(view) == kToolSelection)
        StoreCropSelection();
    if (!needsPage || m_PageOnView)
        SetTool(view, tool);
}

void CQuarryview::SelectMeasurementToolId(int tool)
{
    CRoamBase* view = UIGetRoamBase();
    if (Tool(view) == kToolSelection)
        StoreCropSelection();
    m_StatusManager->MeasurementTools = 1;
    SaveStatusRecord();
    UIShowToolsWindow(true);
    if (tool != kToolMeasurements || m_PageOnView)
        SetTool(view, tool);
}

void CQuarryview::SelectHandTool()
{
    SelectToolAfterStoring(kToolHand, true);
}

void CQuarryview::SelectZoomInTool()
{
    SelectToolAfterStoring(kToolZoomIn, false);
}

void CQuarryview::SelectZoomOutTool()
{
    SelectToolAfterStoring(kToolZoomOut, false);
}

void CQuarryview::SelectZoomAreaTool()
{
    SelectToolAfterStoring(kToolZoomArea, false);
}

void CQuarryview::SelectMeasurementTools()
{
    SelectMeasurementToolId(kToolMeasurements);
}

void CQuarryview::SelectObjectMeasurementTool1D()
{
    SelectMeasurementToolId(kToolObject1D);
}

void CQuarryview::SelectObjectMeasurementTool2D()
{
    SelectMeasurementToolId(kToolObject2D);
}

void CQuarryview::SelectScreenMeasurementTool()
{
    SelectMeasurementToolId(kToolScreen);
}

void CQuarryview::SelectScreenMeasurementToolAuto()
{
    SelectMeasurementToolId(kToolScreenAuto);
}

void CQuarryview::SelectColorMeasurementTool()
{
    SelectMeasurementToolId(kToolColor);
}

void CQuarryview::SelectDensityMeasurementTool()
{
    SelectMeasurementToolId(kToolDensity);
}

void CQuarryview::SelectBarcodeMeasurementTool()
{
    SelectMeasurementToolId(kToolBarcode);
}

void CQuarryview::SelectSurfacePatternTool()
{
    SelectMeasurementToolId(kToolSurfacePattern);
}

void CQuarryview::CloseMeasurementTools()
{
    m_StatusManager->MeasurementTools = 2;
    SaveStatusRecord();
    UIShowToolsWindow(false);
    SelectHandTool();
}

// ---- Seam and selection view ---------------------------------------------------------------------

void CQuarryview::SetCylinderSeam(int seam)
{
    m_StatusManager->CylinderSeam = seam;
    SaveStatusRecord();
    if (m_RoamManager == nullptr)
        return;
    m_RoamManager->SetCylinderSeam(m_StatusManager->CylinderSeam);
    // A doubled page has no place for crop selections.
    if (seam != 1 && Tool(UIGetRoamBase()) == kToolSelection)
        SelectHandTool();
    UpdateView(16, 0, 0);
}

void CQuarryview::ViewSelection()
{
    if (m_RoamManager == nullptr)
        return;
    CRoamBase* view = UIGetRoamBase();
    double l = 0, t = 0, r = 0, b = 0;
    if (HasSelection(view))
        GetSelectionRect(view, &l, &t, &r, &b);
    int const x = static_cast<int>(std::lround(l)), y = static_cast<int>(std::lround(t));
    if (m_RoamManager->SelectionView()) {
        m_RoamManager->SetSelectionView(false, l, t, r, b);
        UpdateView(32, -x, -y);
    } else {
        if (Tool(view) == kToolSelection)
            SelectHandTool();
        m_RoamManager->SetSelectionView(true, l, t, r, b);
        UpdateView(32, x, y);
    }
}

// ---- Zoom ----------------------------------------------------------------------------------------

void CQuarryview::SetZoomLevel(int level)
{
    // The zoom commands may arrive with no page shown (a menu not yet
    // disabled, a remote command): there is nothing to zoom.
    if (m_RoamManager == nullptr)
        return;
    if (level == m_ZoomLevel) {
        // Nothing to switch; but a zoom still awaited would otherwise take
        // the view away from the level the operator just chose.
        m_RoamManager->KeepLevelOnView();
        return;
    }
    CRoamBase* view = UIGetRoamBase();
    if (level > m_RoamManager->ZoomInLevels()) {
        if (!m_DotGainStoredInUse)
            CommitDotGainSet(true);
        if (!m_ToneCurveStoredInUse && !CommitToneCurveSet(true))
            return;
        // Both tools need full resolution.
        int const tool = Tool(view);
        if (tool == kToolScreenAuto)
            SetTool(view, kToolScreen);
        else if (tool == kToolSurfacePattern)
            SetTool(view, kToolHand);
    }
    if (!m_RoamManager->SetDownSampleLevel(level, false, false, true, true)) {
        UpdateZoomLevelMenu();
        return;
    }
    m_ZoomLevel = level;
    UpdateView(1, 0, 0);
    UpdateZoomLevelMenu();
    StoreCropSelection();
    UpdateSelectionWindow(0, 1, 0, 0, 1);
    UpdateTrafficLights();
    RefreshDataSetWindows(false);
}

// The level the zoom keys step from: the one the view waits for, when a
// zoom is still awaited, else the one on view. Keys pressed before a level
// is made then add up as they do once it is made: In and Out come back to
// where they started, In twice goes two steps in.
int CQuarryview::ZoomStepBase() const
{
    int const awaited = m_RoamManager != nullptr ? m_RoamManager->AwaitedLevel() : -1;
    return awaited >= 0 ? awaited : m_ZoomLevel;
}

void CQuarryview::ZoomIn()
{
    int const base = ZoomStepBase();
    if (m_RoamManager != nullptr && base > 0)
        SetZoomLevel(base - 1);
}

void CQuarryview::ZoomOut()
{
    int const base = ZoomStepBase();
    if (m_PageOnView && m_RoamManager != nullptr && base < m_RoamManager->ZoomLevelCount() - 1)
        SetZoomLevel(base + 1);
}

void CQuarryview::ZoomActualPixels()
{
    if (m_RoamManager != nullptr)
        SetZoomLevel(m_RoamManager->ZoomInLevels());
}

void CQuarryview::ZoomBestFit()
{
    if (m_RoamManager == nullptr)
        return;
    int const level = BestFitLevel();
    if (level >= 0)
        SetZoomLevel(level);
}

// ---- Crop-selection sets -------------------------------------------------------------------------

void CQuarryview::SelectCropSelectionSet(int index)
{
    if (index != m_CropSelectionSet)
        StoreCropSelection();
    m_CropSelectionManager->SetLastSelection(nullptr, 0, 0);
    int count = m_CropSelectionManager->NumberCropSets();
    if (count == 0)
        return;
    if (index == count - 1) {
        // The placeholder: a new set after the current one, once named.
        UISelectCropSelectionSet(m_CropSelectionSet, false);
        CCropSelectionSet set;
        char name[256] = {};
        if (UIAskSelectionSetName(name)) {
            name[kCropNameSize - 1] = 0;
            int const current = m_CropSelectionSet >= 0 ? m_CropSelectionSet : 0;
            if (set.SetName(name) && m_CropSelectionManager->InsertCropSet(current + 1, &set)) {
                m_CropSelectionManager->Save();
                m_CropSelectionSet = current + 1;
                count = m_CropSelectionManager->NumberCropSets();
            }
        }
    } else if (index >= 0 && index < count) {
        m_CropSelectionSet = index;
    }
    if (m_CropSelectionSet < 0 || m_CropSelectionSet >= count)
        m_CropSelectionSet = 0;
    if (m_CropSelectionSet == 0) {
        // The scratch set starts empty each time; saved with the next store.
        CCropSelectionSet scratch = *m_CropSelectionManager->GetCropSet(0);
        scratch.Selections().count = 0;
        scratch.Selections().current = -1;
        m_CropSelectionManager->UpdateCropSet(0, &scratch);
    }
    UpdateSelectionWindow(0, 0, 1, 1, 1);
    m_StatusManager->CropSelectionSet = m_CropSelectionSet;
    SaveStatusRecord();
    UISelectCropSelectionSet(m_CropSelectionSet, m_CropSelectionSet > 0 && m_CropSelectionSet < count - 1);
    if (m_PageOnView) {
        CRoamBase* view = UIGetRoamBase();
        if (m_CropSelectionSet != 0) {
            CCropSelectionSet const* set = m_CropSelectionManager->GetCropSet(m_CropSelectionSet);
            SetSelections(view, &set->Selections(), set->HorizontalResolution(), set->VerticalResolution());
        } else {
            SetSelections(view, nullptr, 0, 0);
        }
    }
    UpdateView(0, 0, 0);
}

void CQuarryview::DeleteCropSelectionSet()
{
    int const count = m_CropSelectionManager->NumberCropSets();
    if (m_CropSelectionSet <= 0 || m_CropSelectionSet >= count - 1)
        return;
    if (!CYesNoDialog::DisplayYesNo(TranslateMessage("Are you sure you want to delete this Selection Set?")))
        return;
    if (!m_CropSelectionManager->RemoveCropSet(m_CropSelectionSet))
        return;
    m_CropSelectionManager->Save();
    m_CropSelectionSet = 0;
    UpdateSelectionWindow(0, 0, 1, 1, 1);
    SelectCropSelectionSet(0);
}

// ---- Command numbers -----------------------------------------------------------------------------

namespace {

struct SToolCommand {
    int command;
    void (CQuarryview::*run)();
};

SToolCommand const kToolCommands[] = {
    {241, &CQuarryview::SelectHandTool},
    {1104, &CQuarryview::SelectHandTool},
    {242, &CQuarryview::SelectSelectionTool},
    {245, &CQuarryview::SelectZoomInTool},
    {246, &CQuarryview::SelectZoomOutTool},
    {247, &CQuarryview::SelectZoomAreaTool},
    {243, &CQuarryview::SelectMeasurementTools},
    {1105, &CQuarryview::SelectMeasurementTools},
    {251, &CQuarryview::SelectObjectMeasurementTool1D},
    {18002, &CQuarryview::SelectObjectMeasurementTool1D},
    {252, &CQuarryview::SelectObjectMeasurementTool2D},
    {18003, &CQuarryview::SelectObjectMeasurementTool2D},
    {253, &CQuarryview::SelectScreenMeasurementTool},
    {18004, &CQuarryview::SelectScreenMeasurementTool},
    {254, &CQuarryview::SelectScreenMeasurementToolAuto},
    {18005, &CQuarryview::SelectScreenMeasurementToolAuto},
    {255, &CQuarryview::SelectColorMeasurementTool},
    {18006, &CQuarryview::SelectColorMeasurementTool},
    {256, &CQuarryview::SelectDensityMeasurementTool},
    {18007, &CQuarryview::SelectDensityMeasurementTool},
    {257, &CQuarryview::SelectBarcodeMeasurementTool},
    {18008, &CQuarryview::SelectBarcodeMeasurementTool},
    {258, &CQuarryview::SelectSurfacePatternTool},
    {18012, &CQuarryview::SelectSurfacePatternTool},
    {32515, &CQuarryview::CloseMeasurementTools},
    {11321, &CQuarryview::ZoomActualPixels},
    {11322, &CQuarryview::ZoomBestFit},
    {11323, &CQuarryview::ZoomIn},
    {11324, &CQuarryview::ZoomOut},
    {11328, &CQuarryview::ViewSelection},
    {6420, &CQuarryview::DeleteCropSelectionSet},
};

} // namespace

bool CQuarryview::RunToolCommand(int command, int value)
{
    for (SToolCommand const& c : kToolCommands) {
        if (c.command == command) {
            (this->*c.run)();
            return true;
        }
    }
    switch (command) {
    case 231:
    case 232:
    case 233:
        SetCylinderSeam(command - 230);
        return true;
    case 1140:
        if (value >= 1 && value <= 3)
            SetCylinderSeam(value);
        return true;
    case 32513:
        SetZoomLevel(value);
        return true;
    case 6410:
        SelectCropSelectionSet(value - 1);
        return true;
    default:
        return false;
    }
}
