// CRulerBase: the platform-free core of one ruler of the page view (the
// horizontal one above it or the vertical one beside it). It draws the scale
// in the page's unit with major ticks, labels and four minor ticks between
// labels, shows an XOR mark at the pointer's position, and turns drags that
// start in the ruler into page-view actions: out of the ruler into the page
// drags a guide, along the ruler moves the zero point.
//
// The ruler view scrolls with the page view, so positions along the ruler are
// positions along the page view's image. Main thread only.
#pragma once

class CRoamBase;
class CRoamManager;
struct SRect;

class CRulerBase {
public:
    // Length of a major tick, and the distance from the inner edge at which
    // labels and the pointer mark sit.
    static constexpr int kMajorTick = 6;
    static constexpr int kMinorTick = 4;
    // A drag into the page past this many pixels starts a guide, one along
    // the ruler past kOriginDrag the zero point.
    static constexpr int kGuideDrag = 4;
    static constexpr int kOriginDrag = 8;

    CRulerBase();
    virtual ~CRulerBase();
    CRulerBase(CRulerBase const&) = delete;
    CRulerBase& operator=(CRulerBase const&) = delete;

    // ---- What the view implements ----
    virtual void UIScrollImageTo(int x, int y, bool refresh) = 0;
    virtual void UIGetFrameSize(int& width, int& height) = 0;
    virtual void UIGetFrameRect(int& left, int& top, int& right, int& bottom) = 0;
    virtual void UIGetImageSize(int& width, int& height) = 0;
    virtual void UISetImageSize(int width, int height) = 0;
    virtual void UIRefreshView() = 0;
    virtual bool UIVisible() = 0;
    virtual bool UIActive() = 0;
    virtual void UIEraseRuler(SRect& area) = 0;
    virtual void UIFocusDraw(bool begin) = 0;
    virtual void UIXorMode() = 0;
    virtual void UIMoveTo(int x, int y) = 0;
    virtual void UILineTo(int x, int y) = 0;
    // 0 detached, 2 pressed or following, 3 idle.
    virtual void UISwitchCursor(int cursor) = 0;
    virtual void UIDrawString(char const* text) = 0;
    virtual int UIStringWidth(char const* text) = 0;
    virtual int UIFontAscent() = 0;
    virtual int UIFontDescent() = 0;

    // ---- Called by the view and the page view core ----
    // After the view is placed: the orientation from the frame's shape,
    // inches at 72 pixels per inch.
    void Setup();
    void Attach(CRoamManager* roam, CRoamBase* view);
    void Detach();
    // UM_Type codes: 0 inches, 1 centimetres, 2 pixels, 3 millimetres, 4 points.
    void SetUnits(int units);
    // View pixels per inch; the origins keep their place in units. A
    // resolution that is not a positive finite number is kept but never
    // divided by: nothing is drawn and the origins stay.
    void SetResolution(double resolution);
    // The page view's image extent along this ruler.
    void SetLength(int length);
    void GetOrigin(double* origin) const;
    void SetOrigin(double origin);
    void EndDrag();
    void ShowMark(int position);
    void ClearMark();
    void Draw(int left, int top, int right, int bottom);
    void MouseDown(int x, int y);
    // speed2 and speed3: the two modifiers that move the zero point two and
    // three times as fast (the second wins).
    void MouseMoved(int x, int y, int speed2, int speed3);
    void MouseUp(int x, int y, int clickCount);
    void AdjustCursor();
    void MouseLeave();

    // Major tick step in units for a number of pixels per unit.
    static double MajorStep(double pixelsPerUnit);

    // ---- State, for the view and the tests ----
    bool Attached() const { return m_Roam != nullptr; }
    bool Vertical() const { return m_Vertical; }
    int Units() const { return m_Units; }
    double Resolution() const { return m_Resolution; }
    bool MarkShown() const { return m_MarkShown; }
    bool ButtonDown() const { return m_ButtonDown; }
    bool Following() const { return m_Follow; }
    bool OriginDragStarted() const { return m_OriginDrag; }
    bool GuideDragStarted() const { return m_GuideDrag; }
    double HorizontalOrigin() const { return m_OriginX; }
    double VerticalOrigin() const { return m_OriginY; }

private:
    void ResetDrag();
    void DrawMark();
    void Tick(double position, int length, int left, int top, int right, int bottom);
    bool ResolutionUsable() const;
    double& Origin() { return m_Vertical ? m_OriginY : m_OriginX; }

    CRoamManager* m_Roam = nullptr;
    CRoamBase* m_View = nullptr;
    bool m_Vertical = false;
    bool m_MarkShown = false;
    int m_MarkX = 0, m_MarkY = 0;
    int m_Units = 0;
    double m_Resolution = 72.0;
    bool m_ButtonDown = false;
    bool m_Follow = false;
    int m_LastX = 0, m_LastY = 0;
    int m_PressX = 0, m_PressY = 0;
    bool m_OriginDrag = false;
    bool m_GuideDrag = false;
    double m_OriginX = 0.0, m_OriginY = 0.0;
};
