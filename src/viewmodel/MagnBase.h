// CMagnBase: the platform-free core of the magnifier, a small view of the
// page round the main view's pointer, strongly enlarged, with the page view's
// marks over it (the pixel under the pointer, the measurement rectangle, the
// cylinder seam, the crop selections, the zero-point crosshair or a dragged
// guide, and the guides). It keeps no state: the page view core gathers
// everything for each picture and calls Draw. Main thread only.
//
// Geometry: the source bitmap holds 33 x 33 page pixels; with (W, H) the
// magnifier's size, a cell (one page pixel at N = 1) is W div 33 by H div 33
// magnifier pixels, and the page pixel under the pointer is the centre cell.
#pragma once

#include "viewmodel/RoamBase.h"

class CBitMap;

class CMagnBase {
public:
    // Page pixels across the source bitmap.
    static constexpr int kSourceSize = 33;

    CMagnBase();
    virtual ~CMagnBase();
    CMagnBase(CMagnBase const&) = delete;
    CMagnBase& operator=(CMagnBase const&) = delete;

    // ---- What the view implements ----
    virtual bool UIVisible() = 0;
    // Draws the source enlarged: every bitmap pixel a block of
    // N x (W div 33) by N x (H div 33), the pointer's block centred.
    virtual void UIDrawMagn(CBitMap& source, int enlargement, SMeasure* measure) = 0;
    virtual void UIEraseMagn() = 0;
    virtual void UIFocusDraw(bool begin) = 0;
    virtual void UIGetLimits(int& width, int& height) = 0;
    virtual void UIPenRed() = 0;
    virtual void UIPenBlue() = 0;
    virtual void UIPenBlack() = 0;
    virtual void UIXorMode() = 0;
    // true solid, false the grey (dotted) pattern.
    virtual void UIPenPat(bool solid) = 0;
    virtual void UIPenWidth(int width) = 0;
    virtual void UIMoveTo(int x, int y) = 0;
    virtual void UILineTo(int x, int y) = 0;

    // One complete picture: source bitmap, enlargement N, centre (cx, cy) in
    // image units, the measurement rectangle or null, the vertical guides and
    // vertical mark position (-1 none), the horizontal guides and mark, the
    // crop selections, and the seam positions (0 when not doubled).
    void Draw(CBitMap* source, int enlargement, int cx, int cy, SMeasure* measure, SGuideList* vertical,
              int verticalMark, SGuideList* horizontal, int horizontalMark, SRoamSelections* selections, int sx,
              int sy);
    void Clear();

protected:
    // The cell of image point (x, y): the centre cell moved by r x (x - cx), s x (y - cy).
    void CellRect(SRect* cell, int x, int y, int cx, int cy, int r, int s, SRect* centre);
    // Outlines a cell unless it lies wholly outside width x height.
    void FrameCell(SRect* cell, int width, int height);
    // A full-height line for image x (and its seam copy), when inside.
    void VerticalMark(int x, int cx, int r, int width, int height, int sx);
    void HorizontalMark(int y, int cy, int s, int width, int height, int sy);
};
