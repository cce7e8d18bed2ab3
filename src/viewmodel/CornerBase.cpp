#include "viewmodel/CornerBase.h"

CCornerBase::CCornerBase() = default;
CCornerBase::~CCornerBase() = default;

void CCornerBase::Attach(CRoamManager* roam, CRoamBase* view)
{
    m_Roam = roam;
    m_View = view;
    m_Armed = false;
    m_OriginMode = false;
}
void CCornerBase::Detach() {}
void CCornerBase::LeaveOriginMode() {}
void CCornerBase::MouseDown(int, int, bool, bool) {}
void CCornerBase::MouseUp(int, int, bool, bool, int) {}
void CCornerBase::AdjustCursor(int, int, bool, bool) {}
void CCornerBase::MouseLeave(bool) {}
