// The page view core: drawing the page from the roam manager's tiles, the
// surround, the seam line, the grid, and the XOR overlays.
#include "viewmodel/RoamBase.h"

#include "viewmodel/RulerBase.h"

#include <algorithm>
#include <cmath>

namespace {

// Grid units are turned into pixels by multiplying a per-inch resolution by these. At 300 pixels
// per inch a centimetre is 300 * 0.3937, about 118.11 pixels.
constexpr double kInchesPerCentimetre = 0.39370078740157477;
constexpr double kInchesPerPoint = 0.013888888888888888;

// Dotted lines start on a multiple of this, so that parts drawn apart line up.
int DotStart(int v) { return v - (((v % 6) + 6) % 6); }

int Rounded(double v) { return CRoamBase::ImageUnit(std::round(v)); }

} // namespace

// The four limits are inclusive, which is why the rectangles handed to the UI end at right + 1 and
// bottom + 1. Each return below has to release the focus taken by UIFocusDraw(true).
void CRoamBase::Draw(int left, int top, int right, int bottom)
{
    if (m_Roam == nullptr) {
        UIFocusDraw(true);
        SRect r{left, top, right + 1, bottom + 1};
        UIEraseRoam(r);
        UIFocusDraw(false);
        return;
    }
    if (!m_Roam->Ready()) {
        UIFocusDraw(true);
        SRect r{left, top, right + 1, bottom + 1};
        UIErrorRoam(r);
        UIFocusDraw(false);
        return;
    }
    int W = 0, H = 0;
    ViewImageSize(&W, &H);
    UIFocusDraw(true);
    // Column W is left out of the erasing because the edge line goes there. With W = 800 and right
    // = 1000 the surround is 801 to 1000, and the page itself ends at 799.
    if (right > W) {
        SRect r{W + 1, top, right + 1, bottom + 1};
        UIEraseRoam(r);
    }
    if (bottom > H) {
        SRect r{left, H + 1, right + 1, bottom + 1};
        UIEraseRoam(r);
    }
    if (!m_Roam->Printing()) {
        int fl = 0, ft = 0, fr = 0, fb = 0;
        UIGetFrameRect(fl, ft, fr, fb);
        UISrcMode();
        UIPenPat(true);
        UIPenBlack();
        if (fr > W)
            Line(W, 0, W, H);
        if (fb > H)
            Line(0, H, W, H);
    }
    // From here on only page pixels count. A region lying wholly in the surround becomes empty and
    // ends here, already erased.
    right = std::min(right, W - 1);
    bottom = std::min(bottom, H - 1);
    if (right < left || bottom < top) {
        UIFocusDraw(false);
        return;
    }
    int const n = Enlargement();
    // The array has one entry more than a request fills, and the drawing loop stops at the first
    // null or after kTilesPerRequest tiles.
    CBitMap* tiles[kTilesPerRequest + 1] = {};
    int done = 0;
    int result = kTilesMore;
    while (result == kTilesMore) {
        // The same done counter goes into each call, so it must keep its value between rounds. The
        // loop repeats for as long as the answer is kTilesMore.
        result = m_Roam->GetAreaTiles(left, top, right, bottom, tiles, nullptr, &done);
        if (result == kTilesError || result == kTilesPending) {
            SRect r{left, top, right + 1, bottom + 1};
            if (result == kTilesError)
                UIErrorRoam(r);
            else
                UIPendingRoam(r);
            // On an error or pending tiles the whole clipped region is covered and no overlay is
            // drawn over it.
            UIFocusDraw(false);
            return;
        }
        for (int k = 0; k < kTilesPerRequest && tiles[k] != nullptr; ++k)
            UIDrawRoam(*tiles[k], n);
    }
    if (m_Roam->CylinderSeam() != 1) {
        UISrcMode();
        UIPenPat(false);
        UIPenRed();
        // The seam is drawn only where the view differs from one copy's size, and only if it
        // crosses the region being drawn.
        if (m_CopyWidth != W && left <= m_CopyWidth && m_CopyWidth <= right)
            Line(m_CopyWidth, DotStart(top), m_CopyWidth, bottom);
        if (m_CopyHeight != H && top <= m_CopyHeight && m_CopyHeight <= bottom)
            Line(DotStart(left), m_CopyHeight, right, m_CopyHeight);
    }
    // The focus is given back before the overlays, since DrawGrid, DrawGuides and the others take
    // and release it themselves.
    UIFocusDraw(false);

    if (m_GridStyle == 2) {
        DrawGrid(left, top, right, bottom, true);
        DrawGrid(left, top, right, bottom, false);
    }
    if (!m_Roam->SelectionView()) {
        if (m_Tool == kToolSelection)
            DrawSelections(left, top, right, bottom);
        else if (HasSelection())
            DrawCurrentSelection(left, top, right, bottom);
    }
    DrawGuides(left, top, right, bottom);
    DrawDraggedGuide(true);
    DrawCrosshair();
    DrawRectangle();
}

void CRoamBase::Idle()
{
    if (m_Roam == nullptr)
        return;
    // The two DrawRectangle calls work as an XOR pair: the first takes the outline off with the
    // pattern it was drawn in, so it must come before the shift, and the second puts it back with
    // the new pattern.
    DrawRectangle();
    UIShiftPattern();
    DrawRectangle();
}

// Picks the distance between major grid lines, in ruler units, from the first table row whose
// limit is not below the truncated pixel count. 72 pixels per unit falls in the row up to 125 and
// gives 1, while 126 gives 0.5.
double CRoamBase::GridStep(double pixelsPerUnit)
{
    if (m_Roam == nullptr)
        return 0;
    // Written as a negated comparison so that NaN is caught too. It also keeps values too large
    // for an int away from the conversion below.
    if (!(pixelsPerUnit >= 0) || pixelsPerUnit > 1000)
        return 0.05;
    int const n = int(pixelsPerUnit);
    struct SStep {
        int upTo;
        double step;
    };
    static SStep const steps[] = {{1, 100},  {2, 50},   {5, 25},    {8, 20},   {12, 10},  {25, 5},   {35, 4},
                                  {50, 2},   {125, 1},  {300, 0.5}, {400, 0.25}, {500, 0.2}, {1000, 0.1}};
    for (SStep const& s : steps)
        if (n <= s.upTo)
            return s.step;
    return 0.05;
}

void CRoamBase::DrawGrid(int left, int top, int right, int bottom, bool horizontal)
{
    if (m_Roam == nullptr)
        return;
    // Horizontal lines are spaced down the page, so they take the vertical resolution and the
    // vertical ruler's origin.
    double const R = horizontal ? m_ResolutionY : m_ResolutionX;
    // q is the number of pixels in one ruler unit. At a resolution of 300, case 3 gives about
    // 11.81 and case 4 about 4.17.
    double q = 1;
    switch (m_Units) {
        case 0: q = R; break;
        case 1: q = R * kInchesPerCentimetre; break;
        case 2: q = 1; break;
        case 3: q = R * kInchesPerCentimetre * 0.1; break;
        case 4: q = R * kInchesPerPoint; break;
        default: q = R; break;
    }
    // A page that claims no usable resolution gets no grid: every step
    // would be divided by it, and the line loop would never end.
    if (!std::isfinite(q) || q <= 0)
        return;
    double S = 0;
    if (m_GridSize <= 0) {
        S = GridStep(q);
    } else {
        // A set grid size is the distance between minor lines, widened where needed to at least 2
        // pixels. With q = 4 and a size of 0.25 the lines would be 1 pixel apart, so m becomes 0.5
        // and S 2.5.
        double m = m_GridSize;
        if (m * q < 2)
            m = 2 / q;
        S = 5 * m;
    }
    double const s = 0.2 * S;
    if (!std::isfinite(S) || S <= 0)
        return;
    double origin = 0;
    CRulerBase* ruler = horizontal ? m_VerticalRuler : m_HorizontalRuler;
    if (ruler != nullptr)
        ruler->GetOrigin(&origin);
    int const from = horizontal ? top : left, to = horizontal ? bottom : right;

    UIFocusDraw(true);
    // In zero point mode the grid is XORed, so drawing it again with the same origin and limits
    // erases it.
    if (m_ZeroPointMode)
        UIXorMode();
    UIPenPat(true);
    auto line = [&](int p) {
        if (horizontal)
            Line(left, p, right, p);
        else
            Line(p, top, p, bottom);
    };
    double const first = std::trunc((from + origin) / (q * S)) * S - S;
    double const last = std::trunc((to + origin) / (q * S)) * S + S + s;
    // Counted steps rather than v += S, so that rounding cannot stall the loop.
    long long const steps = std::llround((last - first) / S);
    bool ended = false;
    for (long long k = 0; k <= steps && !ended; ++k) {
        double const v = first + double(k) * S;
        // Value v lies at pixel v * q - origin - 1, which matches the origins made by
        // SetRulerOrigins: a crosshair at 99 gives origin -100, and zero falls on pixel 99.
        int const p = Rounded(v * q - origin) - 1;
        if (p >= to)
            break;
        UIPenGrey();
        line(p);
        UIPenLightGrey();
        for (int i = 1; i <= 4; ++i) {
            int const minor = Rounded(v * q - origin + i * s * q) - 1;
            if (minor >= to) {
                ended = true;
                break;
            }
            line(minor);
        }
    }
    UIFocusDraw(false);
}

void CRoamBase::DrawGridInFrame()
{
    if (m_Roam == nullptr || m_GridStyle != 2)
        return;
    int l = 0, t = 0, r = 0, b = 0;
    if (!VisibleRect(&l, &t, &r, &b))
        return;
    DrawGrid(l, t, r, b, true);
    DrawGrid(l, t, r, b, false);
}

void CRoamBase::DrawGuideList(SGuideList const& list, int left, int top, int right, int bottom)
{
    int W = 0, H = 0;
    ViewImageSize(&W, &H);
    bool const vertical = list.vertical;
    int const copy = vertical ? m_CopyWidth : m_CopyHeight;
    bool const doubled = vertical ? W != m_CopyWidth : H != m_CopyHeight;
    int const low = vertical ? left : top, high = vertical ? right : bottom;
    // Lines outside the region are skipped, so a partial redraw does not toggle them. DotStart
    // keeps the dots in phase between parts: 13 starts at 12, and -1 at -6.
    auto line = [&](int p) {
        if (p < low || p > high)
            return;
        if (vertical)
            Line(p, DotStart(top), p, bottom);
        else
            Line(DotStart(left), p, right, p);
    };
    int previous = 0;
    int const n = std::min(list.count, kGuideSlots);
    // Comparing with the previous guide alone is enough because AddGuide keeps the positions in
    // ascending order.
    for (int i = 0; i < n; ++i) {
        double x = list.positions[i], y = list.positions[i];
        SnapPoint(&x, &y);
        int const p = ImageUnit(x);
        // An XOR pair would cancel: a position shared with the guide before is drawn once.
        if (i > 0 && p == previous)
            continue;
        previous = p;
        // When the view holds a second copy, each guide shows in both. With a copy width of 400, a
        // guide at 50 is drawn at 50 and 450, and one at 400 or beyond is not drawn.
        if (doubled) {
            if (p < copy) {
                line(p);
                line(p + copy);
            }
        } else {
            line(p);
        }
    }
}

void CRoamBase::DrawGuides(int left, int top, int right, int bottom)
{
    if (m_Roam == nullptr || (m_VerticalGuides.count == 0 && m_HorizontalGuides.count == 0))
        return;
    UIFocusDraw(true);
    UIXorMode();
    UIPenBlack();
    UIPenPat(false);
    DrawGuideList(m_VerticalGuides, left, top, right, bottom);
    DrawGuideList(m_HorizontalGuides, left, top, right, bottom);
    UIFocusDraw(false);
}

// Each call toggles the line, so a second call erases it only if position, direction and the solid
// argument are the same as before. Erase first, then change the fields or clear
// m_DraggedGuideShown, because a cleared flag makes this return at once.
void CRoamBase::DrawDraggedGuide(bool solid)
{
    if (m_Roam == nullptr || !m_DraggedGuideShown)
        return;
    int l = 0, t = 0, r = 0, b = 0;
    if (!VisibleRect(&l, &t, &r, &b))
        return;
    int W = 0, H = 0;
    ViewImageSize(&W, &H);
    UIFocusDraw(true);
    UIXorMode();
    UIPenBlack();
    UIPenPat(solid);
    double x = m_DraggedGuideX, y = m_DraggedGuideY;
    SnapPoint(&x, &y);
    if (m_DraggedGuideVertical) {
        int const p = ImageUnit(x);
        Line(p, DotStart(t), p, b);
        if (W != m_CopyWidth) {
            // The twin line lies half the view away on the other side: with W = 800, 100 pairs
            // with 500 and 500 with 100.
            int const other = p < W / 2 ? p + W / 2 : p - W / 2;
            Line(other, DotStart(t), other, b);
        }
    } else {
        int const p = ImageUnit(y);
        Line(DotStart(l), p, r, p);
        if (H != m_CopyHeight) {
            int const other = p < H / 2 ? p + H / 2 : p - H / 2;
            Line(DotStart(l), other, r, other);
        }
    }
    UIFocusDraw(false);
}

void CRoamBase::DrawCrosshair()
{
    if (m_Roam == nullptr || !m_CrosshairShown)
        return;
    int l = 0, t = 0, r = 0, b = 0;
    if (!VisibleRect(&l, &t, &r, &b))
        return;
    UIFocusDraw(true);
    UIXorMode();
    UIPenBlack();
    UIPenPat(true);
    int const x = m_CrosshairX, y = m_CrosshairY;
    // With the grid on, a pair of lines flanks the position instead of covering it. The pixel
    // between stays free for the grid's zero line, which an XOR line on top would disturb.
    if (m_GridStyle == 2) {
        Line(l, y - 1, r, y - 1);
        Line(l, y + 1, r, y + 1);
        Line(x - 1, t, x - 1, b);
        Line(x + 1, t, x + 1, b);
    } else {
        Line(l, y, r, y);
        Line(x, t, x, b);
    }
    UIFocusDraw(false);
}
