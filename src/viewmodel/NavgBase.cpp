#include "viewmodel/NavgBase.h"

#include "raster/BitMap.h"

CNavgBase::CNavgBase() = default;

CNavgBase::~CNavgBase() { delete m_Thumbnail; }

void CNavgBase::Attach(CRoamManager* roam, CRoamBase* view)
{
    m_Roam = roam;
    m_View = view;
}
void CNavgBase::Detach() {}
void CNavgBase::Layout(SViewFrame*, SViewScroll*) {}
void CNavgBase::ScrollMoved(SViewScroll*) {}
void CNavgBase::SetScroll(SViewScroll*, bool) {}
void CNavgBase::Refresh() {}
void CNavgBase::Draw(int, int, int, int) {}
bool CNavgBase::Idle(bool) { return false; }
void CNavgBase::FrameResized() {}
void CNavgBase::MouseDown(int, int) {}
void CNavgBase::MouseMoved(int, int) {}
void CNavgBase::MouseUp(int, int, int) {}
void CNavgBase::AdjustCursor(int, int) {}
void CNavgBase::GetVisibleRect(int* left, int* top, int* right, int* bottom) const
{
    *left = m_Left;
    *top = m_Top;
    *right = m_Right;
    *bottom = m_Bottom;
}
void CNavgBase::BuildThumbnail(bool) {}
void CNavgBase::ScrollTo(int, int) {}
void CNavgBase::RedrawArea(SRect&) {}
void CNavgBase::DrawOverlays(int, int, int, int) {}
void CNavgBase::DrawVisibleRect() {}
void CNavgBase::EraseVisibleRect() {}
void CNavgBase::DrawProgressLine() {}
void CNavgBase::EraseProgressLine() {}
void CNavgBase::DrawRubberBand() {}
void CNavgBase::GetCentreMark(SRect*) {}
void CNavgBase::MoveTo(int x, int y) { UIMoveTo(x + Margin(), y + Margin()); }
void CNavgBase::LineTo(int x, int y) { UILineTo(x + Margin(), y + Margin()); }
int CNavgBase::Margin() const { return 0; }
bool CNavgBase::InThumbnail(int, int) const { return false; }
bool CNavgBase::InCentreMark(int, int) const { return false; }
bool CNavgBase::ProgressWithinRect() const { return false; }
void CNavgBase::RectFromScroll(SViewScroll const&) {}
void CNavgBase::ZoomToBand() {}
void CNavgBase::RevealRows() {}
void CNavgBase::ShowProgress() {}
void CNavgBase::AfterSlice(int, int, bool) {}
