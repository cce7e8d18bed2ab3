#include "viewmodel/RulerBase.h"

CRulerBase::CRulerBase() = default;
CRulerBase::~CRulerBase() = default;

void CRulerBase::Setup() {}
void CRulerBase::Attach(CRoamManager* roam, CRoamBase* view)
{
    m_Roam = roam;
    m_View = view;
}
void CRulerBase::Detach() {}
void CRulerBase::SetUnits(int) {}
void CRulerBase::SetResolution(double) {}
void CRulerBase::SetLength(int) {}
void CRulerBase::GetOrigin(double* origin) const { *origin = m_Vertical ? m_OriginY : m_OriginX; }
void CRulerBase::SetOrigin(double) {}
void CRulerBase::EndDrag() {}
void CRulerBase::ShowMark(int) {}
void CRulerBase::ClearMark() {}
void CRulerBase::Draw(int, int, int, int) {}
void CRulerBase::MouseDown(int, int) {}
void CRulerBase::MouseMoved(int, int, int, int) {}
void CRulerBase::MouseUp(int, int, int) {}
void CRulerBase::AdjustCursor() {}
void CRulerBase::MouseLeave() {}
double CRulerBase::PixelsPerUnit(int, double resolution) { return resolution; }
double CRulerBase::MajorStep(double) { return 1.0; }
void CRulerBase::ResetDrag() {}
void CRulerBase::DrawMark() {}
void CRulerBase::Tick(int, int, int, int, int, int) {}
bool CRulerBase::ResolutionUsable() const { return false; }
