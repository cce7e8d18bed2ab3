// CPositionBase: the platform-free core of the pointer-position read-out, one
// line "[ x; y ] unit" with the pointer's place on the page in the current
// unit, in the system's number format. Main thread only.
#pragma once

class CPositionBase {
public:
    CPositionBase();
    virtual ~CPositionBase();
    CPositionBase(CPositionBase const&) = delete;
    CPositionBase& operator=(CPositionBase const&) = delete;

    // ---- What the view implements ----
    virtual bool UIVisible() = 0;
    virtual bool UIActive() = 0;
    virtual void UISetText(char const* text) = 0;

    // UM_Type codes: 0 inches, 1 centimetres, 2 pixels, 3 millimetres, 4 points.
    void SetUnits(int units);
    // Image units per inch, across and down.
    void SetResolution(double xResolution, double yResolution);
    void Clear();
    // The pointer's position, already counted from the rulers' origins and
    // 1-based. A resolution that is not a positive finite number reads in
    // pixels.
    void ShowPosition(int x, int y);

    int Units() const { return m_Units; }
    double XResolution() const { return m_XResolution; }
    double YResolution() const { return m_YResolution; }

private:
    int m_Units = 0;
    double m_XResolution = 72.0;
    double m_YResolution = 72.0;
};
