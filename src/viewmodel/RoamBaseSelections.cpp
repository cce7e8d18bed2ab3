// The page view core: crop selections, the measurement rectangle with its
// handles, the delete key, clearing the pointer feedback and the magnifier
// feed.
#include "viewmodel/RoamBase.h"

#include "foundation/NumberFormat.h"
#include "viewmodel/MagnBase.h"
#include "viewmodel/PositionBase.h"
#include "viewmodel/RulerBase.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

// Half sides of the hit boxes: a corner box is 9 x 9, a middle box 7 x 7.
constexpr int kCornerReach = 4;
constexpr int kMiddleReach = 3;
// Labels are drawn on selections wider and higher than this.
constexpr int kLabelMinimum = 20;

// Rounds towards minus infinity for a positive n, where plain division would round towards zero.
// With a = -5 and n = 4 it gives -((5 + 3) / 4) = -2, not -1, so a magnifier square hanging over
// the left or top edge still maps to the right page pixels.
int FloorDiv(int a, int n) { return a >= 0 ? a / n : -((-a + n - 1) / n); }

// For a positive n the result lies in 0 to n - 1 even when a is negative: -1 and 4 give (-1 + 4) %
// 4 = 3. AlignToPixels and the dotted lines of the selections count on that.
int Mod(int a, int n) { return ((a % n) + n) % n; }

// std::round takes halves away from zero, so 10.5 becomes 11 before the conversion to int.
int Rounded(double v) { return CRoamBase::ImageUnit(std::round(v)); }

} // namespace

// ---- Rectangle geometry ---------------------------------------------------------------------------

void CRoamBase::GetRectangle(int* x0, int* y0, int* x1, int* y1)
{
    // Snapping works on copies, so the stored corners keep their own values. The result is not
    // sorted: the first point may lie right of or below the second, depending on how the rectangle
    // was dragged. Callers that need an order must make it themselves.
    double fx = m_FirstX, fy = m_FirstY, sx = m_SecondX, sy = m_SecondY;
    SnapPoint(&fx, &fy);
    SnapPoint(&sx, &sy);
    *x0 = CRoamBase::ImageUnit(std::floor(fx));
    *y0 = CRoamBase::ImageUnit(std::floor(fy));
    *x1 = CRoamBase::ImageUnit(std::ceil(sx));
    *y1 = CRoamBase::ImageUnit(std::ceil(sy));
}

// Widens the rectangle to whole page pixels, which cover n by n view units each when the view is
// enlarged. With n = 4 the edges 5 and 10 become 4 and 11, both inclusive. Below an enlargement of
// 2 there is nothing to widen.
void CRoamBase::AlignToPixels(int* x0, int* y0, int* x1, int* y1)
{
    int const n = Enlargement();
    if (n < 2)
        return;
    // The lambda picks the lower and the higher edge by value but writes through the callers'
    // pointers, so a rectangle dragged backwards stays backwards: 10 and 5 become 11 and 4. Equal
    // edges still use two different pointers, so 5 and 5 open up to 4 and 7.
    auto widen = [n](int* a, int* b) {
        int* lo = *a <= *b ? a : b;
        int* hi = *a <= *b ? b : a;
        *lo -= Mod(*lo, n);
        *hi += n - 1 - Mod(*hi, n);
    };
    widen(x0, x1);
    widen(y0, y1);
}

void CRoamBase::Line(int x0, int y0, int x1, int y1)
{
    UIMoveTo(x0, y0);
    UILineTo(x1, y1);
}

// Right and bottom are exclusive, hence the + 1: a corner box around x = 100 runs from 96 to 105
// and covers 9 units. HitHandlesForEdit tests with the same convention.
void CRoamBase::HandleBox(int x, int y, SRect* box, bool corner)
{
    int const d = corner ? kCornerReach : kMiddleReach;
    box->left = x - d;
    box->top = y - d;
    box->right = x + d + 1;
    box->bottom = y + d + 1;
}

// Uses the same reaches as HandleBox, so what the operator sees and what reacts to a click stay
// the same size. Change both together.
void CRoamBase::DrawHandle(int x, int y, bool corner) { UIFrameCircle(x, y, corner ? kCornerReach : kMiddleReach); }

// Draws in XOR mode, so a second call with unchanged state takes the rectangle off again. A caller
// must therefore call it before it changes the corners, the handle, the tool or the flags read
// here, and once more afterwards; a change in between leaves remains on screen.
void CRoamBase::DrawRectangle()
{
    if (m_Roam == nullptr || !m_RectPresent)
        return;
    UIFocusDraw(true);
    UIXorMode();
    UIPenBlack();
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    GetRectangle(&x0, &y0, &x1, &y1);
    int const tool = m_Tool;
    // While the rectangle is being pulled, just the points that stay put get handles and the pen
    // is plain; the marching ants pattern and the full set of handles come with the finished
    // rectangle.
    bool const defining = m_RubberBanding || !m_RectFinished;
    bool const anchorOnly = m_Handle == kHandleNone || m_Handle == kHandleCorner;
    if (!AreaMode(tool)) {
        if (defining) {
            if (anchorOnly)
                DrawHandle(x0, y0, true);
        } else {
            DrawHandle(x0, y0, true);
            // A second circle at the same place would cancel the first one under XOR, so a line of
            // no length gets a single end handle.
            if (x1 != x0 || y1 != y0)
                DrawHandle(x1, y1, true);
            DrawHandle((x0 + x1) / 2, (y0 + y1) / 2, false);
            UIPenAnts(std::min(x0, x1), std::min(y0, y1));
        }
        Line(x0, y0, x1, y1);
        UIFocusDraw(false);
        return;
    }

    // The frame is widened the same way as in Measure and HitHandlesForEdit, so the area drawn is
    // the area that is measured and whose handles react.
    AlignToPixels(&x0, &y0, &x1, &y1);
    // The ticks belong to the XOR picture too. While the rectangle is shown, m_AutoScreenPending
    // and m_IntegrationTick may change only after the old ticks have been taken off, as Measure
    // does through DrawIntegrationTicks.
    if (tool == kToolScreenAuto && m_AutoScreenPending)
        TickLines(x0, y0, x1, y1);
    int const midX = (x0 + x1) / 2, midY = (y0 + y1) / 2;
    if (defining) {
        // An edge being pulled shows handles at the two corners of the opposite edge, which stays:
        // pulling the left edge marks both corners at x1, pulling the top marks both at y1.
        switch (m_Handle) {
            case kHandleNone:
            case kHandleCorner: DrawHandle(x0, y0, true); break;
            case kHandleLeft:
                DrawHandle(x1, y0, true);
                DrawHandle(x1, y1, true);
                break;
            case kHandleRight:
                DrawHandle(x0, y0, true);
                DrawHandle(x0, y1, true);
                break;
            case kHandleTop:
                DrawHandle(x0, y1, true);
                DrawHandle(x1, y1, true);
                break;
            case kHandleBottom:
                DrawHandle(x0, y0, true);
                DrawHandle(x1, y0, true);
                break;
            default: break;
        }
    } else {
        // A rectangle made by hovering has m_RectClicked false and gets no handles, since it
        // cannot be taken up for editing.
        if (m_RectClicked) {
            // The automatic screen tool has no middle handles; HitHandlesForEdit returns before
            // testing them in that mode.
            bool const middles = tool != kToolScreenAuto;
            // Handles that fall on the same spot would cancel in pairs under XOR. A single point
            // therefore gets one corner circle and one middle circle, which have different radii,
            // and a flat rectangle gets its two ends and the middle.
            if (x0 == x1 && y0 == y1) {
                DrawHandle(x0, y0, true);
                if (middles)
                    DrawHandle(x0, y0, false);
            } else if (x0 == x1 || y0 == y1) {
                DrawHandle(x0, y0, true);
                DrawHandle(x1, y1, true);
                if (middles)
                    DrawHandle(midX, midY, false);
            } else {
                DrawHandle(x0, y0, true);
                DrawHandle(x1, y0, true);
                DrawHandle(x0, y1, true);
                DrawHandle(x1, y1, true);
                if (middles) {
                    DrawHandle(x0, midY, false);
                    DrawHandle(x1, midY, false);
                    DrawHandle(midX, y0, false);
                    DrawHandle(midX, y1, false);
                    DrawHandle(midX, midY, false);
                }
            }
        }
        UIPenAnts(std::min(x0, x1), std::min(y0, y1));
    }

    int const minX = std::min(x0, x1), maxX = std::max(x0, x1), minY = std::min(y0, y1), maxY = std::max(y0, y1);
    // The crop selection is shown as lines running across the whole visible area instead of a
    // closed frame. Lines outside that area are left out.
    if (tool == kToolSelection) {
        int vl = 0, vt = 0, vr = 0, vb = 0;
        if (VisibleRect(&vl, &vt, &vr, &vb)) {
            auto vertical = [&](int x) {
                if (x >= vl && x <= vr)
                    Line(x, vt, x, vb);
            };
            auto horizontal = [&](int y) {
                if (y >= vt && y <= vb)
                    Line(vl, y, vr, y);
            };
            vertical(x0);
            horizontal(y0);
            // With equal coordinates the second pair would partly repeat the first and XOR it
            // away, so a flat or single-point rectangle draws one vertical and one horizontal
            // line.
            if (x0 != x1 && y0 != y1) {
                vertical(x1);
                horizontal(y1);
            }
        }
    } else if (x0 == x1 || y0 == y1) {
        Line(x0, y0, x1, y1);
    } else {
        // Four segments that share no end point, so that XOR leaves no gaps.
        Line(minX, minY, maxX - 1, minY);
        // For a rectangle from 10, 30 to 20, 40 the top ends at x = 19 and this side starts at 20,
        // 30 and stops at y = 39. The bottom then starts at 20, 40 and ends at x = 11, which
        // leaves 10, 40 to the left side.
        Line(maxX, minY, maxX, maxY - 1);
        Line(maxX, maxY, minX + 1, maxY);
        Line(minX, maxY, minX, minY + 1);
        // Two lines on either side of the middle show where the bar code is read: with minY = 0
        // and maxY = 10 they lie at 4 and 6. They start one unit inside the frame so that they do
        // not XOR its sides, and a frame 5 units high or less has no room for them.
        if (tool == kToolBarCode && maxY - minY > 5) {
            int const mid = (minY + maxY) / 2;
            Line(minX + 1, mid - 1, maxX - 1, mid - 1);
            Line(minX + 1, mid + 1, maxX - 1, mid + 1);
        }
    }
    UIFocusDraw(false);
}

void CRoamBase::ClearRectangle(bool erase)
{
    if (!m_RectPresent)
        return;
    // Must come before the flags are reset, because DrawRectangle needs them to repeat the picture
    // it is to remove.
    if (erase)
        DrawRectangle();
    // m_RubberBanding is left as it is. SetTool relies on this to bring a started band back after
    // a detour through a zoom tool.
    m_RectPresent = m_RectFinished = m_RectClicked = false;
    m_Handle = kHandleNone;
    m_AutoScreenPending = false;
    UIMarchingAnts(false, false);
}

void CRoamBase::ShowRectangle()
{
    // The range test relies on the tool constants from kToolScreenAuto to kToolSurfacePattern
    // being consecutive.
    if (!m_RubberBanding && !(m_Tool >= kToolScreenAuto && m_Tool <= kToolSurfacePattern))
        return;
    m_RectPresent = true;
    DrawRectangle();
}

bool CRoamBase::HitHandles(int x, int y)
{
    double ax = 0, ay = 0;
    int handle = kHandleNone;
    return HitHandlesForEdit(x, y, &ax, &ay, &handle);
}

// Tells which handle lies under the point and gives the corner that stays if it is pulled. The
// tests run from the lowest to the highest priority, because a later hit replaces an earlier one.
// For an area from 100, 100 to 106, 106 the point 103, 103 is in several corner boxes, yet the
// last test makes it kHandleWhole.
bool CRoamBase::HitHandlesForEdit(int x, int y, double* anchorX, double* anchorY, int* handle)
{
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    GetRectangle(&x0, &y0, &x1, &y1);
    bool const area = AreaMode(m_Mode);
    if (area)
        AlignToPixels(&x0, &y0, &x1, &y1);
    auto in = [&](int hx, int hy, bool corner) {
        SRect box;
        HandleBox(hx, hy, &box, corner);
        return x >= box.left && x < box.right && y >= box.top && y < box.bottom;
    };
    // Without a hit the caller gets kHandleNone and the first corner, so the outputs are set on
    // every path.
    bool hit = false;
    *handle = kHandleNone;
    *anchorX = m_FirstX;
    *anchorY = m_FirstY;
    auto take = [&](int code, double ax, double ay) {
        hit = true;
        *handle = code;
        *anchorX = ax;
        *anchorY = ay;
    };
    if (area) {
        // The anchor is the corner diagonally opposite: x0 comes from the first point and y1 from
        // the second, so the one that stays is made of the second x and the first y. Lines skip
        // these two mixed corners and have just their end points.
        if (in(x0, y1, true))
            take(kHandleCorner, m_SecondX, m_FirstY);
        if (in(x1, y0, true))
            take(kHandleCorner, m_FirstX, m_SecondY);
    }
    if (in(x0, y0, true))
        take(kHandleCorner, m_SecondX, m_SecondY);
    if (in(x1, y1, true))
        take(kHandleCorner, m_FirstX, m_FirstY);
    if (m_Mode == kToolScreenAuto)
        return hit;
    int const midX = (x0 + x1) / 2, midY = (y0 + y1) / 2;
    if (area) {
        // For edges the anchor is a mere filler: TakeUpHandle reads it for corners only, and an
        // edge is moved through the member it belongs to.
        if (in(x0, midY, false))
            take(kHandleLeft, m_FirstX, m_FirstY);
        if (in(midX, y0, false))
            take(kHandleTop, m_FirstX, m_FirstY);
        if (in(x1, midY, false))
            take(kHandleRight, m_FirstX, m_FirstY);
        if (in(midX, y1, false))
            take(kHandleBottom, m_FirstX, m_FirstY);
    }
    // Tested last so that a small rectangle, whose boxes overlap, can still be moved as a whole.
    if (in(midX, midY, false)) {
        take(kHandleWhole, m_FirstX, m_FirstY);
        return true;
    }
    return hit;
}

void CRoamBase::TakeUpHandle(int handle, double anchorX, double anchorY, bool control, bool shift)
{
    // A finished rectangle becomes a band again. Whoever calls this for a rectangle on screen must
    // take it off first, since these three members change how DrawRectangle draws it.
    m_RectFinished = false;
    m_RubberBanding = true;
    m_Handle = handle;
    if (handle == kHandleCorner) {
        // The corner hit follows the pointer from the press; the opposite one stays.
        m_FirstX = anchorX;
        m_FirstY = anchorY;
        // The press point is constrained against the new first point, so m_FirstX, m_FirstY and
        // m_RubberBanding have to be set before this. For edges and the whole rectangle nothing
        // moves yet; MouseMoved shifts the coordinates from here on.
        double px = m_DownX, py = m_DownY;
        Constrain(&px, &py, control, shift);
        m_SecondX = px;
        m_SecondY = py;
    }
}

// ---- Crop selections ------------------------------------------------------------------------------

bool CRoamBase::ToggleSelection(int number)
{
    if (m_Roam == nullptr)
        return false;
    if ((m_ZeroPointMode || m_GuideDragMode) && m_Mode != kToolHandDrag)
        return false;
    if (m_RubberBanding && MeasuringMode(m_Mode))
        return false;
    // The number counts from 1, as in the labels F1, F2 and so on, while the entries count from 0.
    if (number < 1 || number - 1 >= m_Selections.count)
        return false;
    bool made = false;
    // Choosing the current selection again switches it off: with current = 2 the number 3 sets it
    // to -1 and the result is false. The result is true just when a selection has become the
    // current one.
    if (number == m_Selections.current + 1) {
        m_Selections.current = -1;
    } else {
        m_Selections.current = number - 1;
        made = true;
    }
    UISelectionChanged();
    UIRefreshView();
    FeedMagnifier(true);
    UpdateNavigators();
    SelectionNotify(false, true, true);
    return made;
}

void CRoamBase::AddSelection(int index)
{
    // Only an index of the block, and only while one of the 59 is free.
    if (m_Roam == nullptr || index < 0 || index >= kCropMaxRects || m_Selections.count >= kCropMaxRects)
        return;
    int IW = 0, IH = 0, FW = 0, FH = 0, L = 0, T = 0, R = 0, B = 0;
    UIGetImageSize(IW, IH);
    UIGetFrameSize(FW, FH);
    UIGetFrameRect(L, T, R, B);
    // The new selection takes the middle third of what is visible. An image 900 wide in a frame of
    // 600 gives a = 200, so with L = 50 it runs from 250 to 450.
    int const a = std::min(IW, FW) / 3, b = std::min(IH, FH) / 3;
    double* r = m_Selections.rects[index];
    r[0] = L + a;
    r[1] = T + b;
    r[2] = L + 2 * a;
    r[3] = T + 2 * b;
    // The count has to cover the index even when that lies past the end: a count of 2 and an index
    // of 5 give 6.
    m_Selections.count = std::max(m_Selections.count + 1, index + 1);
    m_Selections.current = index;
    UIRefreshView();
    UpdateNavigators();
    SelectionNotify(false, true, true);
}

void CRoamBase::GetSelectionRect(double* left, double* top, double* right, double* bottom)
{
    // Without a current selection this falls back to entry 0, so the result is meaningful only
    // after HasSelection or a similar test.
    int const i = m_Selections.current >= 0 && m_Selections.current < kCropRectSlots ? m_Selections.current : 0;
    *left = m_Selections.rects[i][0];
    *top = m_Selections.rects[i][1];
    *right = m_Selections.rects[i][2];
    *bottom = m_Selections.rects[i][3];
}

// False while a handle is being pulled, because the selection is then shown by DrawRectangle and
// its coordinates are still moving.
bool CRoamBase::HasSelection() { return m_Roam != nullptr && m_Selections.current >= 0 && m_Handle == kHandleNone; }

void CRoamBase::DeleteSelection(int index)
{
    if (index < 0 || index >= m_Selections.count)
        return;
    // Later entries move down to close the gap, so their numbers change: deleting index 1 of 4
    // turns entries 2 and 3 into 1 and 2. m_Selections.current is not adjusted here; the caller
    // has to deal with it first.
    for (int i = index; i + 1 < m_Selections.count; ++i)
        std::copy(m_Selections.rects[i + 1], m_Selections.rects[i + 1] + 4, m_Selections.rects[i]);
    --m_Selections.count;
    SelectionNotify(false, true, true);
}

void CRoamBase::NewSelection()
{
    // With the block full nothing changes, and the current selection would be the one overwritten
    // by a following WriteCurrentSelection. MouseUp therefore checks the count before it starts a
    // rectangle.
    if (m_Selections.count + 1 <= kCropMaxRects) {
        m_Selections.current = m_Selections.count;
        ++m_Selections.count;
    }
}

void CRoamBase::WriteCurrentSelection()
{
    int const i = m_Selections.current;
    if (i < 0 || i >= m_Selections.count || i >= kCropRectSlots)
        return;
    double* r = m_Selections.rects[i];
    // The band may run in any direction, but entries are kept as left, top, right, bottom. A drag
    // from 300, 80 to 120, 200 is stored as 120, 80, 300, 200. FindSelection needs this order to
    // find a point inside.
    r[0] = std::min(m_FirstX, m_SecondX);
    r[1] = std::min(m_FirstY, m_SecondY);
    r[2] = std::max(m_FirstX, m_SecondX);
    r[3] = std::max(m_FirstY, m_SecondY);
}

void CRoamBase::StoreSelection()
{
    // Without a current selection there is no entry to write.
    int const i = m_Selections.current;
    // Repeats the test of WriteCurrentSelection so that no notification goes out when nothing was
    // written.
    if (i < 0 || i >= m_Selections.count || i >= kCropRectSlots)
        return;
    WriteCurrentSelection();
    SelectionNotify(false, false, true);
}

int CRoamBase::FindSelection(int x, int y)
{
    for (int i = 0; i < m_Selections.count; ++i) {
        // The current selection is passed over, so a click inside it finds nothing and
        // SelectionToolClick switches it off. Where selections overlap, the lowest index wins.
        if (i == m_Selections.current)
            continue;
        double const* r = m_Selections.rects[i];
        // The margin reaches one whole unit beyond each edge: for edges at 100 and 200 the
        // integers 99 to 201 count as inside.
        if (r[0] - 2 < x && x < r[2] + 2 && r[1] - 2 < y && y < r[3] + 2)
            return i;
    }
    return -1;
}

int CRoamBase::FindSelectionHandle(int x, int y)
{
    // The selections are tried as the measurement rectangle, which is then put back.
    double const fx = m_FirstX, fy = m_FirstY, sx = m_SecondX, sy = m_SecondY;
    int found = -1;
    for (int i = 0; i < m_Selections.count && found < 0; ++i) {
        if (i == m_Selections.current)
            continue;
        double const* r = m_Selections.rects[i];
        m_FirstX = r[0], m_FirstY = r[1], m_SecondX = r[2], m_SecondY = r[3];
        if (HitHandles(x, y))
            found = i;
    }
    // Put back whether or not something was found, since the cursor code calls this while a
    // rectangle may be in use. HitSelectionHandle differs in this point.
    m_FirstX = fx, m_FirstY = fy, m_SecondX = sx, m_SecondY = sy;
    return found;
}

int CRoamBase::HitSelectionHandle(int x, int y, double* anchorX, double* anchorY, int* handle)
{
    double const fx = m_FirstX, fy = m_FirstY, sx = m_SecondX, sy = m_SecondY;
    for (int i = 0; i < m_Selections.count; ++i) {
        double const* r = m_Selections.rects[i];
        m_FirstX = r[0], m_FirstY = r[1], m_SecondX = r[2], m_SecondY = r[3];
        // On a hit the corner members deliberately keep the coordinates of the selection found:
        // TakeUpHandle and StoreSelection continue with them. They are restored on a miss alone.
        if (HitHandlesForEdit(x, y, anchorX, anchorY, handle))
            return i;
    }
    m_FirstX = fx, m_FirstY = fy, m_SecondX = sx, m_SecondY = sy;
    return -1;
}

// Returns true when the click is used up: a handle was taken up, or the current selection changed.
// False lets MouseUp go on and start a new rectangle.
bool CRoamBase::SelectionToolClick(int x, int y, bool control, bool shift)
{
    double ax = 0, ay = 0;
    int handle = kHandleNone;
    int const hit = HitSelectionHandle(x, y, &ax, &ay, &handle);
    if (hit >= 0) {
        // The entry has to be current before StoreSelection writes to it, and m_RectPresent has to
        // be set before TakeUpHandle, because Constrain applies the control and shift rules just
        // to a rectangle that is present.
        m_Selections.current = hit;
        m_RectPresent = true;
        TakeUpHandle(handle, ax, ay, control, shift);
        StoreSelection();
        UISelectionChanged();
        UIRefreshView();
        m_Mode = m_Tool;
        m_PointerX = x;
        m_PointerY = y;
        FeedMagnifier(true);
        SelectionNotify(false, true, true);
        UpdateNavigators();
        return true;
    }
    int const inside = FindSelection(x, y);
    if (inside < 0 && m_Selections.current < 0)
        return false;
    // May be -1: a click beside the selections switches the current one off and does no more, so
    // it takes another click to begin a new rectangle.
    m_Selections.current = inside;
    UISelectionChanged();
    UIRefreshView();
    FeedMagnifier(true);
    UpdateNavigators();
    SelectionNotify(false, true, true);
    return true;
}

void CRoamBase::SetSelections(SCropSelections const* in, double horizontal, double vertical)
{
    if (in == nullptr) {
        m_Selections.count = 0;
        m_Selections.current = -1;
        return;
    }
    SRoamSelections block;
    static_cast<SCropSelections&>(block) = *in;
    // A block from elsewhere may be damaged: keep what the 59 entries can hold.
    block.count = std::clamp(block.count, 0, kCropMaxRects);
    // Checked against the clamped count: a block with count 80 and current 60 ends up with 59
    // entries and no current one.
    if (block.current < -1 || block.current >= block.count)
        block.current = -1;
    // A resolution of 0 in either direction means that there is nothing to scale from; the
    // coordinates are then taken as they are.
    if (horizontal != 0 && vertical != 0 && m_Roam != nullptr) {
        double RX = 0, RY = 0;
        m_Roam->GetResolution(&RX, &RY, true);
        ScaleCropSelections(&block, horizontal, vertical, RX, RY);
    }
    m_Selections = block;
    // The entries arrive in the page's own orientation and are held in the one displayed.
    // GetSelections maps a copy back the same way.
    if (m_Roam != nullptr && m_Roam->Orientation() != 0)
        MapSelections(m_Roam->Orientation(), &m_Selections, false);
}

void CRoamBase::GetSelections(SCropSelections* out, double* horizontal, double* vertical)
{
    if (out == nullptr)
        return;
    SRoamSelections copy = m_Selections;
    if (horizontal != nullptr)
        *horizontal = m_ResolutionX;
    if (vertical != nullptr)
        *vertical = m_ResolutionY;
    if (m_Roam != nullptr && m_Roam->Orientation() != 0) {
        int const o = m_Roam->Orientation() & 7;
        // Bit 0 is the mirror, and a turn followed by a mirror undoes itself, so odd codes are
        // their own inverse. Pure turns need the rest of the circle: 2 becomes 6, 6 becomes 2, and
        // 4 and 0 stay.
        int const inverse = (o & 1) != 0 ? o : (8 - o) % 8;
        MapSelections(inverse, &copy, true);
    }
    *out = copy;
}

void CRoamBase::MapSelections(int code, SRoamSelections* selections, bool back)
{
    if (selections == nullptr)
        return;
    int W = 0, H = 0;
    PageSize(&W, &H);
    // W and H must be the size of the page after the mapping. PageSize gives the displayed one, so
    // on the way back through a quarter turn the sides change places.
    if (back && (code & 2) != 0)
        std::swap(W, H);
    int const n = std::clamp(selections->count, 0, kCropRectSlots);
    for (int i = 0; i < n; ++i) {
        double* r = selections->rects[i];
        double L = r[0], T = r[1], R = r[2], B = r[3];
        switch (code & 6) {
            // With W = 1000 the selection 10, 20, 30, 40 becomes 959, 10, 979, 30. Top and bottom
            // swap roles here so that left stays below right.
            case 2: r[0] = W - 1 - B, r[1] = L, r[2] = W - 1 - T, r[3] = R; break;
            case 4: r[0] = W - 1 - R, r[1] = H - 1 - B, r[2] = W - 1 - L, r[3] = H - 1 - T; break;
            case 6: r[0] = T, r[1] = H - 1 - R, r[2] = B, r[3] = H - 1 - L; break;
            default: break;
        }
        if ((code & 1) != 0) {
            // The mirror follows the turn, so it has to start from the values just written, not
            // from those read at the top of the loop.
            L = r[0], R = r[2];
            r[0] = W - 1 - R;
            r[2] = W - 1 - L;
        }
    }
}

// ---- Drawing the selections -----------------------------------------------------------------------

void CRoamBase::DrawSelectionMarks(int index, int left, int top, int right, int bottom, bool tall, int dx, int dy)
{
    double const* r = m_Selections.rects[index];
    int const L = Rounded(r[0]) + dx, T = Rounded(r[1]) + dy, R = Rounded(r[2]) + dx, B = Rounded(r[3]) + dy;
    // The dotted lines of all selections start on a multiple of 6, so that
    // parts drawn at different times line up.
    int const fromY = tall ? top - Mod(top, 6) : top, fromX = tall ? left - Mod(left, 6) : left;
    // The lines cross the whole area given, not just the selection, and each is skipped when it
    // lies outside. With tall set and top = 20 a vertical line starts at 18.
    for (int x : {L, R})
        if (left <= x && x <= right)
            Line(x, fromY, x, bottom);
    for (int y : {T, B})
        if (top <= y && y <= bottom)
            Line(fromX, y, right, y);
    DrawSelectionLabel(index, L, T, R, B, tall);
}

void CRoamBase::DrawSelections(int left, int top, int right, int bottom)
{
    if (m_Roam == nullptr || m_Tool != kToolSelection || m_Selections.count <= 0)
        return;
    UIFocusDraw(true);
    UISrcMode();
    UIPenBlue();
    int const n = std::min(m_Selections.count, kCropRectSlots);
    for (int i = 0; i < n; ++i) {
        // The selection being pulled is on screen as the XOR rectangle; drawing it here as well
        // would spoil the picture that DrawRectangle later has to remove.
        if (i == m_Selections.current && m_Handle != kHandleNone)
            continue;
        UIPenPat(i == m_Selections.current);
        DrawSelectionMarks(i, left, top, right, bottom, true, 0, 0);
        UIPenPat(true);
        double const* r = m_Selections.rects[i];
        int const L = Rounded(r[0]), T = Rounded(r[1]), R = Rounded(r[2]), B = Rounded(r[3]);
        int const midX = (L + R) / 2, midY = (T + B) / 2;
        if (L == R && T == B) {
            DrawHandle(L, T, true);
        } else if (L == R || T == B) {
            DrawHandle(L, T, true);
            DrawHandle(R, B, true);
        } else {
            DrawHandle(L, T, true);
            DrawHandle(R, T, true);
            DrawHandle(L, B, true);
            DrawHandle(R, B, true);
            DrawHandle(L, midY, false);
            DrawHandle(R, midY, false);
            DrawHandle(midX, T, false);
            DrawHandle(midX, B, false);
        }
        DrawHandle(midX, midY, false);
    }
    UIFocusDraw(false);
}

void CRoamBase::DrawSelectionsInFrame()
{
    int l = 0, t = 0, r = 0, b = 0;
    if (VisibleRect(&l, &t, &r, &b))
        DrawSelections(l, t, r, b);
}

void CRoamBase::DrawCurrentSelection(int left, int top, int right, int bottom)
{
    if (!HasSelection())
        return;
    UIFocusDraw(true);
    UISrcMode();
    UIPenBlue();
    UIPenPat(true);
    int const i = m_Selections.current;
    DrawSelectionMarks(i, left, top, right, bottom, false, 0, 0);
    int W = 0, H = 0;
    ViewImageSize(&W, &H);
    // A view larger than one copy of the page shows the start of a second one, so the marks are
    // repeated there, shifted by the size of a copy.
    if (W != m_CopyWidth)
        DrawSelectionMarks(i, left, top, right, bottom, false, m_CopyWidth, 0);
    if (H != m_CopyHeight)
        DrawSelectionMarks(i, left, top, right, bottom, false, 0, m_CopyHeight);
    UIFocusDraw(false);
}

void CRoamBase::DrawSelectionLabel(int index, int left, int top, int right, int bottom, bool tall)
{
    // The subtraction is done in double so that far apart coordinates cannot overflow an int.
    if (std::abs(double(right) - left) <= kLabelMinimum || std::abs(double(bottom) - top) <= kLabelMinimum)
        return;
    int const mx = (left + right) / 2, my = (top + bottom) / 2;
    int const boxLeft = mx - 10, boxRight = mx + 10, boxBottom = my + 10, boxTop = tall ? my - 20 : my - 10;
    // Clears one unit more than the frame on every side; right and bottom are exclusive, hence + 2
    // against - 1.
    SRect erase{boxLeft - 1, boxTop - 1, boxRight + 2, boxBottom + 2};
    UIEraseRoam(erase);
    UIMoveTo(boxLeft, boxTop);
    UILineTo(boxRight, boxTop);
    UILineTo(boxRight, boxBottom);
    UILineTo(boxLeft, boxBottom);
    UILineTo(boxLeft, boxTop);
    char number[16] = {};
    FormatLocalInteger(number, index + 1);
    char text[20] = "F";
    // The limit keeps the last bytes of text zero, so the string stays terminated. Index 0 gives
    // F1, the number that ToggleSelection takes.
    for (int k = 0; number[k] != '\0' && k < 15; ++k)
        text[k + 1] = number[k];
    int const w = UIStringWidth(text), a = UIFontAscent(), d = UIFontDescent();
    // Centres the text in a height of 21 units. With my = 100, an ascent of 11 and a descent of 3
    // the margin is 7 / 2 = 3, which puts the baseline at 94 in the tall box and at 104 in the
    // other.
    int const baseline = my - (21 - a - d) / 2 - d + (tall ? 0 : 10);
    UIMoveTo(mx - w / 2, baseline);
    UIDrawString(text);
}

// ---- Keys and feedback ----------------------------------------------------------------------------

void CRoamBase::HandleDelete()
{
    if (m_Roam == nullptr)
        return;
    // The key applies to a running drag first; a selection is deleted only when neither a guide
    // nor the origin is being dragged.
    if (m_GuideDragMode) {
        EndGuideDrag();
        FeedMagnifier(true);
    } else if (m_ZeroPointMode) {
        CancelOriginDrag();
        FeedMagnifier(true);
    } else if (m_Tool == kToolSelection && m_Selections.current >= 0) {
        int const old = m_Selections.current;
        // Cleared before the entry goes, because DeleteSelection moves the next one into its place
        // and notifies: the old index would then name a different selection.
        m_Selections.current = -1;
        DeleteSelection(old);
        UISelectionChanged();
        UIRefreshView();
        FeedMagnifier(true);
        UpdateNavigators();
    }
}

void CRoamBase::ClearFeedback(bool keepAction)
{
    if (m_Roam == nullptr)
        return;
    // Stops FeedMagnifier until MouseMoved sets the flag again. The dirty mark makes the magnifier
    // draw on return even if the pointer comes back to the same point, as its picture is erased
    // below.
    m_PointerInside = false;
    m_MagnifierDirty = true;
    ForEachRuler([](CRulerBase* ruler) { ruler->ClearMark(); });
    if (m_Position != nullptr)
        m_Position->Clear();
    if (!keepAction) {
        ClearRectangle(true);
        ResetReadout(0);
    }
    if (m_Magnifier != nullptr && m_Magnifier->UIVisible()) {
        m_Magnifier->UIFocusDraw(true);
        m_Magnifier->UIEraseMagn();
        m_Magnifier->UIFocusDraw(false);
    }
}

void CRoamBase::FeedMagnifier(bool force)
{
    // The mark outlives the early return that follows, so a forced feed that comes while the
    // magnifier is hidden is made up for by the next one that gets through.
    if (force)
        m_MagnifierDirty = true;
    if (m_Magnifier == nullptr || !m_Magnifier->UIVisible() || m_Roam == nullptr || !m_Roam->Ready()
        || !m_PointerInside)
        return;
    if (!m_MagnifierDirty && m_ConstrainedX == m_MagnifierX && m_ConstrainedY == m_MagnifierY)
        return;
    m_MagnifierX = m_ConstrainedX;
    m_MagnifierY = m_ConstrainedY;
    m_MagnifierDirty = false;
    if (!m_Scratch.Allocate(kMagnifierSide, kMagnifierSide, 4))
        return;

    double sx = m_ConstrainedX, sy = m_ConstrainedY;
    SnapPoint(&sx, &sy);
    int const cx = CRoamBase::ImageUnit(std::floor(sx)), cy = CRoamBase::ImageUnit(std::floor(sy));
    int const half = kMagnifierSide / 2;
    int left = cx - half, top = cy - half, right = cx + half, bottom = cy + half;
    int W = 0, H = 0;
    ViewImageSize(&W, &H);
    // Where the square reaches beyond the image no tile supplies pixels, and the scratch bitmap
    // would show those of an earlier feed.
    if (left < 0 || top < 0 || right >= W || bottom >= H)
        m_Scratch.ZeroBits();
    // The extra element stays null, so the list has an end even when every tile slot is used.
    CBitMap* tiles[kTilesPerRequest + 1] = {};
    int done = 0;
    if (m_Roam->GetAreaTiles(left, top, right, bottom, tiles, nullptr, &done) != kTilesComplete)
        return;

    // Tiles and square in page pixels; the bitmap holds the square's from its top-left.
    int const n = Enlargement();
    // Floor division is needed because left and top may be negative: with n = 4, -3 belongs to
    // page pixel -1, not 0.
    left = FloorDiv(left, n);
    top = FloorDiv(top, n);
    right = FloorDiv(right, n);
    bottom = FloorDiv(bottom, n);
    uint32_t* out = m_Scratch.Words();
    for (int k = 0; k < kTilesPerRequest && tiles[k] != nullptr; ++k) {
        CBitMap const* tile = tiles[k];
        int const ox = FloorDiv(tile->OriginX(), n), oy = FloorDiv(tile->OriginY(), n);
        // Limits the copy to the overlap of tile and square. If they do not meet, the end lies
        // before the start and the loops do nothing.
        int const x0 = std::max(left, ox), x1 = std::min(right, ox + tile->Width() - 1);
        int const y0 = std::max(top, oy), y1 = std::min(bottom, oy + tile->Height() - 1);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                // From cx - half to cx + half there are 2 * half + 1 columns, one more than an
                // even side can hold when n is 1. The surplus column would land in the next row
                // and the surplus row past the end.
                if (x - left >= kMagnifierSide || y - top >= kMagnifierSide)
                    continue;
                out[size_t(y - top) * kMagnifierSide + size_t(x - left)]
                    = tile->Words()[size_t(y - oy) * size_t(tile->Width()) + size_t(x - ox)];
            }
    }

    SMeasure measure;
    bool const hasMeasure = m_RectPresent;
    if (hasMeasure) {
        GetRectangle(&measure.left, &measure.top, &measure.right, &measure.bottom);
        measure.fixed = !m_RubberBanding || m_Handle != kHandleNone;
        measure.area = AreaMode(m_Tool);
        measure.cropLines = m_Tool == kToolSelection;
    }
    // -1 stands for no mark. A guide being dragged takes precedence over the crosshair in its own
    // direction.
    int verticalMark = -1, horizontalMark = -1;
    if (m_DraggedGuideShown && m_DraggedGuideVertical)
        verticalMark = m_DraggedGuideX;
    else if (m_CrosshairShown)
        verticalMark = m_CrosshairX;
    if (m_DraggedGuideShown && !m_DraggedGuideVertical)
        horizontalMark = m_DraggedGuideY;
    else if (m_CrosshairShown)
        horizontalMark = m_CrosshairY;
    if (m_Roam->SelectionView()) {
        m_Selections.viewFlag1 = 0;
    } else if (m_Tool == kToolSelection) {
        m_Selections.viewFlag1 = 1;
        m_Selections.viewFlag2 = 0;
    } else if (HasSelection()) {
        m_Selections.viewFlag1 = 1;
        m_Selections.viewFlag2 = 1;
    } else {
        m_Selections.viewFlag1 = 0;
    }
    int seamX = 0, seamY = 0;
    // A seam of 0 tells the magnifier that there is no second copy in that direction.
    if (m_Roam->CylinderSeam() != 1) {
        seamX = W != m_CopyWidth ? m_CopyWidth : 0;
        seamY = H != m_CopyHeight ? m_CopyHeight : 0;
    }
    m_Magnifier->Draw(&m_Scratch, n, cx, cy, hasMeasure ? &measure : nullptr, &m_VerticalGuides, verticalMark,
                      &m_HorizontalGuides, horizontalMark, &m_Selections, seamX, seamY);
}
