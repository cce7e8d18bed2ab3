// CToolsBase: the platform-free core of the measurement read-out palette. The
// page view core hands it every measurement: the object measurements (a
// distance and its direction; a width and height), the manual screen
// measurement (one screen period drawn as a line gives ruling and angle) and
// the results of the area measurements (automatic screen, colour, density,
// barcodes, surface pattern). It converts them to the chosen units, formats
// them, holds back repeated identical values and passes texts to the palette
// view. It owns the barcode manager the barcode measurement decodes into and
// keeps the surface pattern tool's size. Main thread only.
#pragma once

#include "measure/barcode/BarCodeManager.h"
#include "viewmodel/ScreenAnalysis.h"

struct SDensityResult;

class CToolsBase {
public:
    // Measurement tools.
    static constexpr int kToolObject1D = 15;
    static constexpr int kToolObject2D = 16;
    static constexpr int kToolScreenManual = 17;
    // Read-out kinds: a reset, a new rectangle, a measurement while the
    // operator works, a redisplay after the hold setting changed, the two
    // redisplays after a unit change (first and second rectangle).
    enum { kKindReset = 0, kKindNew = 1, kKindWorking = 2, kKindHold = 3, kKindUnitsFirst = 4, kKindUnitsSecond = 5 };
    // Largest surface pattern side: one group of the pattern text holds 16 bits.
    static constexpr int kMaxPatternSide = 16;
    static constexpr int kListSize = 32;

    CToolsBase();
    virtual ~CToolsBase();
    CToolsBase(CToolsBase const&) = delete;
    CToolsBase& operator=(CToolsBase const&) = delete;

    // ---- What the palette view implements ----
    virtual bool UIVisible() = 0;
    virtual bool UIActive() = 0;
    virtual void UIShowObject1D(char* length, char* angle, char* unit, int kind, int units) = 0;
    virtual void UIShowObject2D(char* width, char* height, char* unit, int kind, int units) = 0;
    virtual void UIShowScreenManual(char* ruling, char* angle, char* lineUnit, int kind) = 0;
    // The 32 SScreenResult entries, rulings converted.
    virtual void UIShowScreenAuto(void* results, char* lineUnit) = 0;
    // Three values, three swatch levels 0 to 255 (unsigned bytes), unit text,
    // true when the values are levels 0 to 255.
    virtual void UIShowColor(float const* values, char const* swatch, char* unit, int levels) = 0;
    // The 32 SDensityResult entries, converted.
    virtual void UIShowDensity(void* results, char* unit, int levels) = 0;
    virtual void UIShowBarCodes() = 0;
    virtual void UIShowSurfacePattern(char* text) = 0;

    // ---- Called by the page view core and the palette ----
    void Reset();
    // Object, screen and colour/density unit codes.
    void SetMeasureUnits(int objectUnits, int screenUnits, int colorUnits);
    // Pixels per inch of view pixels across and down, and the enlargement
    // factor of the zoom level.
    void SetResolution(double xResolution, double yResolution, double enlargement);
    // Rectangle in view pixels, tool (15, 16, 17) and kind (0 to 5).
    void ShowObject(int x0, int y0, int x1, int y1, int tool, int kind);
    void SetHoldMeasurement(bool hold);
    // Object units; both rectangles are shown again.
    void SetUnits(int units);
    // The show operations; force skips the visibility check and the
    // comparison with the last shown value.
    void ShowScreenAuto(SScreenResult* results, bool force);
    void ShowColor(float* values, bool force);
    void ShowDensity(SDensityResult* results, bool force);
    void ShowBarCodes(bool force);
    void ShowSurfacePattern(char* text, bool force);
    // The barcode manager with its unit and pixels per unit set.
    CBarCodeManager* PrepareBarCodes();
    // Width and height 1 to 16, scale at least 1; anything else is refused
    // (false) and the previous pattern is kept.
    bool SetSurfacePattern(int width, int height, int scale);
    int SPWidth() const { return m_SPWidth; }
    int SPHeight() const { return m_SPHeight; }
    int SPScale() const { return m_SPScale; }

    // ---- State, for the view and the tests ----
    CBarCodeManager* BarCodeManager() { return &m_BarCodes; }
    int CurrentTool() const { return m_Tool; }
    bool FollowFirst() const { return m_FollowA; }
    bool FollowSecond() const { return m_FollowB; }
    void GetFirstRect(int* x0, int* y0, int* x1, int* y1) const;
    void GetSecondRect(int* x0, int* y0, int* x1, int* y1) const;
    int ObjectUnits() const { return m_ObjectUnits; }
    int ScreenUnits() const { return m_ScreenUnits; }
    int ColorUnits() const { return m_ColorUnits; }
    double Enlargement() const { return m_Enlargement; }
    double XResolution() const { return m_XResolution; }
    double YResolution() const { return m_YResolution; }

private:
    bool Showing() { return UIVisible() && UIActive(); }

    CBarCodeManager m_BarCodes;
    int m_Tool = 0;
    bool m_FollowA = true;
    int m_A[4] = {};
    bool m_FollowB = false;
    int m_B[4] = {};
    int m_ScreenShown = 0;
    SScreenResult m_LastScreen[kListSize] = {};
    float m_LastColor[3] = {255.0f, 255.0f, 255.0f};
    int m_DensityShown = 0;
    struct SLastDensity {
        char const* colorName = nullptr;
        float coverage = 0.0f;
    } m_LastDensity[kListSize] = {};
    int m_SPWidth = 2, m_SPHeight = 2, m_SPScale = 1;
    // The barcode manager keeps a pointer to its unit text.
    char m_BarCodeUnit[64] = {};
    int m_ObjectUnits = 0, m_ScreenUnits = 0, m_ColorUnits = 5;
    double m_Enlargement = 1.0, m_XResolution = 72.0, m_YResolution = 72.0;
};
