// CCornerBase: the platform-free core of the box where the horizontal and the
// vertical ruler meet. A click there places the rulers' zero point with a
// crosshair that then follows the pointer in the page; a double click removes
// the zero point. Main thread only.
#pragma once

class CRoamBase;
class CRoamManager;

class CCornerBase {
public:
    CCornerBase();
    virtual ~CCornerBase();
    CCornerBase(CCornerBase const&) = delete;
    CCornerBase& operator=(CCornerBase const&) = delete;

    // ---- What the view implements ----
    virtual bool UIVisible() = 0;
    virtual bool UIActive() = 0;
    // The page view core's cursor ids: the arrow while no page is shown, the
    // copy arrow, the cross while the zero point is being placed.
    virtual void UISwitchCursor(int cursor) = 0;

    // ---- Called by the page view core ----
    void Attach(CRoamManager* roam, CRoamBase* view);
    void Detach();
    void LeaveOriginMode();

    // ---- Called by the view (only the click count matters) ----
    void MouseDown(int x, int y, bool control, bool shift);
    void MouseUp(int x, int y, bool control, bool shift, int clickCount);
    void AdjustCursor(int x, int y, bool control, bool shift);
    void MouseLeave(bool control);

    bool Attached() const { return m_Roam != nullptr; }
    bool Armed() const { return m_Armed; }
    bool OriginMode() const { return m_OriginMode; }

private:
    CRoamManager* m_Roam = nullptr;
    CRoamBase* m_View = nullptr;
    bool m_Armed = false;
    bool m_OriginMode = false;
};
