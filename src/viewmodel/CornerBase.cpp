/*
 * Turns clicks on a corner pane into crosshair and zero-point calls on the attached view. Attach
 * and Detach clear both flags, and without a manager clicks are ignored. A press arms the corner
 * and the release acts: a single click places the crosshair and enters origin mode, which
 * AdjustCursor shows as a cross, while another click count resets the origin.
 */
#include "viewmodel/CornerBase.h"

#include "viewmodel/RoamBase.h"

CCornerBase::CCornerBase() = default;

CCornerBase::~CCornerBase() = default;

void CCornerBase::Attach(CRoamManager* roam, CRoamBase* view)
{
    m_Roam = roam;
    m_View = view;
    m_Armed = false;
    m_OriginMode = false;
}

void CCornerBase::Detach()
{
    if (m_Roam == nullptr)
        return;
    m_Roam = nullptr;
    m_View = nullptr;
    m_Armed = false;
    m_OriginMode = false;
}

void CCornerBase::LeaveOriginMode()
{
    if (m_Roam != nullptr)
        m_OriginMode = false;
}

void CCornerBase::MouseDown(int, int, bool, bool)
{
    if (!UIVisible() || !UIActive())
        return;
    if (m_Roam != nullptr)
        m_Armed = true;
}

void CCornerBase::MouseUp(int, int, bool, bool, int clickCount)
{
    if (!UIVisible() || !UIActive() || m_Roam == nullptr || !m_Armed)
        return;
    // Disarmed before the view is tested, so one press allows one release.
    m_Armed = false;
    if (m_View == nullptr)
        return;
    if (clickCount != 1) {
        // Removes the zero point whether or not one was set.
        m_View->EndOriginDrag();
        m_View->ResetOrigin();
    } else {
        m_View->PlaceCrosshair();
        m_OriginMode = true;
    }
}

void CCornerBase::AdjustCursor(int, int, bool, bool)
{
    if (m_Roam == nullptr)
        UISwitchCursor(kCursorArrow);
    else
        UISwitchCursor(m_OriginMode ? kCursorCross : kCursorCopyArrow);
}

void CCornerBase::MouseLeave(bool) {}
