// The page view core: bodies to follow.
#include "viewmodel/RoamBase.h"

#include "viewmodel/CornerBase.h"
#include "viewmodel/MagnBase.h"
#include "viewmodel/NavgBase.h"
#include "viewmodel/PositionBase.h"
#include "viewmodel/RulerBase.h"
#include "viewmodel/ToolsBase.h"

CRoamBase::CRoamBase()
{
    m_VerticalGuides.vertical = true;
    m_HorizontalGuides.vertical = false;
    Reset();
}

CRoamBase::~CRoamBase() = default;

void CRoamBase::Reset()
{
    m_Tool = kToolHand;
    m_Mode = kToolHand;
    m_LastMeasurementTool = 0;
    m_ButtonDown = m_JustReleased = m_HandLock = m_RubberBanding = false;
    m_RectPresent = m_RectFinished = m_RectClicked = false;
    m_CrosshairShown = m_DraggedGuideShown = m_ZoomCentreRequested = false;
    m_ZeroPointMode = m_GuideDragMode = m_AutoScreenPending = false;
    m_Handle = kHandleNone;
    m_CrosshairX = m_CrosshairY = -1;
    m_VerticalGuides.count = 0;
    m_HorizontalGuides.count = 0;
    m_Selections.count = 0;
    m_Selections.current = -1;
    m_MagnifierDirty = true;
    m_MagnifierX = m_MagnifierY = 0;
}

void CRoamBase::Attach(CRoamManager*, CNavgBase*, CNavgBase*, CMagnBase*, CCornerBase*, CRulerBase*, CRulerBase*,
                       CToolsBase*, CPositionBase*, int, int, float, int, int, int)
{
}


void CRoamBase::Detach()
{
}

void CRoamBase::UpdateView(int, int, int)
{
}

void CRoamBase::FrameResized()
{
}

void CRoamBase::ImageResized()
{
}

void CRoamBase::ImageScrolled(bool)
{
}

void CRoamBase::ScrollToFraction(double, double)
{
}

void CRoamBase::SetZoomCentre(int, int)
{
}

void CRoamBase::UpdateNavigators()
{
}

void CRoamBase::NotifyNavigatorsResized()
{
}

void CRoamBase::NotifyNavigatorsMoved()
{
}

void CRoamBase::NotifyNavigatorsScrolled(bool)
{
}

void CRoamBase::SetHandSpeed(int)
{
}

void CRoamBase::SetGridLines(int, float)
{
}

bool CRoamBase::Duplex()
{
    return false;
}

bool CRoamBase::Printing()
{
    return false;
}

bool CRoamBase::MapPointClockwise(double*, double*)
{
    return false;
}

bool CRoamBase::MapPointCounterClockwise(double*, double*)
{
    return false;
}

bool CRoamBase::MapPointFlip(double*, double*)
{
    return false;
}

bool CRoamBase::MapPointSeam(double*, double*)
{
    return false;
}

bool CRoamBase::MapPointShift(double*, double*, int, int)
{
    return false;
}

bool CRoamBase::MapPointClockwise(int*, int*)
{
    return false;
}

bool CRoamBase::MapPointCounterClockwise(int*, int*)
{
    return false;
}

bool CRoamBase::MapPointFlip(int*, int*)
{
    return false;
}

bool CRoamBase::MapPointSeam(int*, int*)
{
    return false;
}

bool CRoamBase::MapPointShift(int*, int*, int, int)
{
    return false;
}

void CRoamBase::TurnClockwise()
{
}

void CRoamBase::TurnCounterClockwise()
{
}

void CRoamBase::Flip()
{
}

void CRoamBase::SeamChanged()
{
}

void CRoamBase::OriginShifted(int, int)
{
}

void CRoamBase::SetTool(int)
{
}

void CRoamBase::ToggleHoverSampling()
{
}

void CRoamBase::MouseDown(int, int, bool, bool)
{
}

void CRoamBase::MouseMoved(int, int, bool, bool)
{
}

void CRoamBase::MouseUp(int, int, bool, bool, int)
{
}

void CRoamBase::AdjustCursor(int, int, bool, bool)
{
}

bool CRoamBase::PollAutoScreen()
{
    return false;
}

void CRoamBase::StartTracking(int, int, bool, bool)
{
}

void CRoamBase::Constrain(double*, double*, bool, bool)
{
}

void CRoamBase::UpdateConstrainedPointer(bool, bool)
{
}

void CRoamBase::ConstrainSquare(double*, double*)
{
}

void CRoamBase::ConstrainAngle(double*, double*)
{
}

void CRoamBase::ClampToolSize(double*, double*)
{
}

void CRoamBase::ClampEdgeX(double*, double*)
{
}

void CRoamBase::ClampEdgeY(double*, double*)
{
}

void CRoamBase::SnapPoint(double*, double*)
{
}

void CRoamBase::Measure()
{
}

void CRoamBase::DrawIntegrationTicks()
{
}

void CRoamBase::ResetReadout(int)
{
}

void CRoamBase::DrawZoomBand()
{
}

void CRoamBase::GetSelections(SCropSelections*, double*, double*)
{
}

void CRoamBase::SetSelections(SCropSelections const*, double, double)
{
}

bool CRoamBase::ToggleSelection(int)
{
    return false;
}

void CRoamBase::AddSelection(int)
{
}

void CRoamBase::GetSelectionRect(double*, double*, double*, double*)
{
}

bool CRoamBase::HasSelection()
{
    return false;
}

void CRoamBase::DeleteSelection(int)
{
}

void CRoamBase::NewSelection()
{
}

int CRoamBase::FindSelection(int, int)
{
    return 0;
}

int CRoamBase::FindSelectionHandle(int, int)
{
    return 0;
}

bool CRoamBase::HitSelectionHandle(int, int, double*, double*, int*)
{
    return false;
}

void CRoamBase::StoreSelection()
{
}

void CRoamBase::MapSelections(int, SRoamSelections*, bool)
{
}

void CRoamBase::DrawSelections(int, int, int, int)
{
}

void CRoamBase::DrawSelectionsInFrame()
{
}

void CRoamBase::DrawCurrentSelection(int, int, int, int)
{
}

void CRoamBase::DrawSelectionLabel(int, int, int, int, int, bool)
{
}

void CRoamBase::GetRectangle(int*, int*, int*, int*)
{
}

void CRoamBase::AlignToPixels(int*, int*, int*, int*)
{
}

void CRoamBase::DrawRectangle()
{
}

void CRoamBase::ClearRectangle(bool)
{
}

void CRoamBase::ShowRectangle()
{
}

bool CRoamBase::HitHandles(int, int)
{
    return false;
}

bool CRoamBase::HitHandlesForEdit(int, int, double*, double*, int*)
{
    return false;
}

void CRoamBase::HandleBox(int, int, SRect*, bool)
{
}

void CRoamBase::DrawHandle(int, int, bool)
{
}

void CRoamBase::ClearFeedback(bool)
{
}

void CRoamBase::HandleDelete()
{
}

void CRoamBase::FeedMagnifier(bool)
{
}

void CRoamBase::Draw(int, int, int, int)
{
}

void CRoamBase::Idle()
{
}

void CRoamBase::DrawCrosshair()
{
}

void CRoamBase::DrawDraggedGuide(bool)
{
}

void CRoamBase::DrawGuides(int, int, int, int)
{
}

void CRoamBase::DrawGrid(int, int, int, int, bool)
{
}

void CRoamBase::DrawGridInFrame()
{
}

double CRoamBase::GridStep(double)
{
    return 0;
}

void CRoamBase::BeginGuideDrag(bool)
{
}

void CRoamBase::BeginOriginDrag()
{
}

void CRoamBase::PlaceCrosshair()
{
}

void CRoamBase::EndOriginDrag()
{
}

void CRoamBase::ResetOrigin()
{
}

void CRoamBase::SetRulerOrigins()
{
}

void CRoamBase::ShiftRulerOrigins(double, double)
{
}

void CRoamBase::StartGuideDrag(int, int, bool)
{
}

void CRoamBase::EndGuideDrag()
{
}

int CRoamBase::HitGuide(int, int, SGuideList**)
{
    return 0;
}

bool CRoamBase::OverGuide(int, int)
{
    return false;
}

int CRoamBase::FindGuide(int, SGuideList*)
{
    return 0;
}

void CRoamBase::RemoveGuide(int, SGuideList*)
{
}

void CRoamBase::DropGuide()
{
}

void CRoamBase::AddGuide(int, SGuideList*)
{
}

void CRoamBase::ViewImageSize(int*, int*)
{
}

void CRoamBase::CopySize(int*, int*)
{
}

bool CRoamBase::VisibleRect(int*, int*, int*, int*)
{
    return false;
}

bool CRoamBase::MeasuringMode(int)
{
    return false;
}

bool CRoamBase::AreaMode(int)
{
    return false;
}

bool CRoamBase::PointerOutside()
{
    return false;
}

void CRoamBase::HandDrag(int, int, bool, bool)
{
}

void CRoamBase::ZoomToBand()
{
}

void CRoamBase::SelectionToolClick(int, int, bool, bool, bool*)
{
}

void CRoamBase::SelectionNotify(bool, bool, bool)
{
}

void CRoamBase::StartRectangle(bool, bool)
{
}

void CRoamBase::HoverSample(bool)
{
}

void CRoamBase::PointerFeedback(int, int)
{
}

void CRoamBase::ToolLimits(double*, double*, double*, double*, bool*)
{
}

void CRoamBase::MarchingAnts()
{
}

void CRoamBase::GuideLine(SGuideList const&, int, int, int, int)
{
}

void CRoamBase::Line(int, int, int, int)
{
}
