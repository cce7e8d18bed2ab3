// The page view core: data model, attachment, layout changes and the
// notifications to the companion cores.
#include "viewmodel/RoamBase.h"

#include "viewmodel/CornerBase.h"
#include "viewmodel/MagnBase.h"
#include "viewmodel/NavgBase.h"
#include "viewmodel/PositionBase.h"
#include "viewmodel/RulerBase.h"
#include "viewmodel/ToolsBase.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

int ToInt(double v) { return CRoamBase::ImageUnit(v); }

// Guards the ratios in ImageResized: zero, negative, infinite and NaN resolutions all fail.
bool UsableResolution(double r) { return std::isfinite(r) && r > 0; }

// A quarter turn of the guides: `same` takes the positions of `across` as
// they are, and `across` takes the old positions of `same` mirrored in the
// extent (the copy's size along them after the turn), in the same order.
void QuarterTurnGuides(SGuideList* same, SGuideList* across, int extent)
{
    // The copy is needed because the next lines overwrite the count and positions that `across` is
    // then filled from. With an extent of 100, an old position of 10 ends up at 89.
    SGuideList const old = *same;
    same->count = across->count;
    std::copy(across->positions, across->positions + kGuideSlots, same->positions);
    across->count = old.count;
    for (int i = 0; i < old.count && i < kGuideSlots; ++i)
        across->positions[i] = extent - 1 - old.positions[i];
}

} // namespace

CRoamBase::CRoamBase() : m_Scratch(false)
{
    // Reset only empties the two lists, so their directions are set once, here.
    m_VerticalGuides.vertical = true;
    m_HorizontalGuides.vertical = false;
    Reset();
}

CRoamBase::~CRoamBase() = default;

// Returns tools, tracking flags, guides and selections to their starting state. The attachment,
// copy sizes, resolution, units and grid are left alone, which lets Attach call this after storing
// its settings.
void CRoamBase::Reset()
{
    m_Tool = kToolHand;
    m_Mode = kToolHand;
    m_LastMeasurementTool = 0;
    m_ButtonDown = m_JustReleased = m_HandLock = m_RubberBanding = false;
    m_RectPresent = m_RectFinished = m_RectClicked = false;
    m_CrosshairShown = m_DraggedGuideShown = m_ZoomCentreRequested = false;
    m_ZeroPointMode = m_GuideDragMode = m_AutoScreenPending = false;
    m_Handle = kHandleNone;
    m_CrosshairX = m_CrosshairY = -1;
    m_VerticalGuides.count = 0;
    m_HorizontalGuides.count = 0;
    m_Selections.count = 0;
    m_Selections.current = -1;
    m_MagnifierDirty = true;
    m_MagnifierX = m_MagnifierY = 0;
}

// Converting an out-of-range double to int is undefined behaviour, so the value is clamped first.
// NaN needs its own test, since clamp would let it through.
int CRoamBase::ImageUnit(double v)
{
    constexpr double kLimit = double(1 << 28);
    if (!(v == v))
        return 0;
    return int(std::clamp(v, -kLimit, kLimit));
}

// ---- Sizes ----------------------------------------------------------------------------------------

void CRoamBase::ViewImageSize(int* width, int* height)
{
    *width = *height = 0;
    // The three size queries differ only in the last two flags: the middle one counts the doubled
    // seam, the last one restricts the size to the selection view.
    if (m_Roam != nullptr)
        m_Roam->GetImageSize(width, height, true, true, true);
}

void CRoamBase::CopySize(int* width, int* height)
{
    *width = *height = 0;
    if (m_Roam != nullptr)
        m_Roam->GetImageSize(width, height, true, false, true);
}

void CRoamBase::PageSize(int* width, int* height)
{
    *width = *height = 0;
    if (m_Roam != nullptr)
        m_Roam->GetImageSize(width, height, true, false, false);
}

// Never less than 1, so SnapPoint and other users of the factor need no check for zero.
int CRoamBase::Enlargement() const { return m_Roam != nullptr ? std::max(m_Roam->PixelReplication(), 1) : 1; }

bool CRoamBase::VisibleRect(int* left, int* top, int* right, int* bottom)
{
    // Subtracting 1 turns the exclusive right and bottom into inclusive ones. A frame from 0 to
    // 500 over an image 300 wide gives 0 to 299; a frame wholly outside the image gives left >
    // right and thus false.
    int l = 0, t = 0, r = 0, b = 0, W = 0, H = 0;
    UIGetFrameRect(l, t, r, b);
    ViewImageSize(&W, &H);
    *left = std::max(l, 0);
    *top = std::max(t, 0);
    *right = std::min(r, W) - 1;
    *bottom = std::min(b, H) - 1;
    return *left <= *right && *top <= *bottom;
}

bool CRoamBase::MeasuringMode(int mode) { return mode == kToolSelection || (mode >= 15 && mode <= 22); }

// The measuring modes without 15 and 17.
bool CRoamBase::AreaMode(int mode) { return mode == kToolSelection || mode == 16 || (mode >= 18 && mode <= 22); }

void CRoamBase::SnapPoint(double* x, double* y)
{
    // Moves a point to the middle of its enlarged page pixel. With N = 4, 10.5 lies in the pixel
    // that starts at 8 and becomes 10. Below 2 there is nothing to snap to.
    int const n = Enlargement();
    if (n < 2)
        return;
    *x = double(n / 2) + (*x - std::fmod(*x, double(n)));
    *y = double(n / 2) + (*y - std::fmod(*y, double(n)));
}

// ---- Attachment -----------------------------------------------------------------------------------

void CRoamBase::Attach(CRoamManager* roam, CNavgBase* navigator1, CNavgBase* navigator2, CMagnBase* magnifier,
                       CCornerBase* corner, CRulerBase* horizontalRuler, CRulerBase* verticalRuler,
                       CToolsBase* tools, CPositionBase* position, int handSpeed, int gridStyle, float gridSize,
                       int units, int screenUnits, int colorUnits)
{
    // Attaching to nothing is the same as detaching; the other arguments are then ignored.
    if (roam == nullptr) {
        Detach();
        return;
    }
    m_Roam = roam;
    CopySize(&m_CopyWidth, &m_CopyHeight);
    // No layout change has happened yet, so old and current copy sizes start out equal.
    m_OldCopyWidth = m_CopyWidth;
    m_OldCopyHeight = m_CopyHeight;

    m_Navigator1 = navigator1;
    m_Navigator2 = navigator2;
    m_Magnifier = magnifier;
    m_HorizontalRuler = horizontalRuler;
    m_VerticalRuler = verticalRuler;
    m_Corner = corner;
    // The rulers must be stored and attached before ImageResized below, which sends them their
    // length and resolution.
    for (CRulerBase* ruler : {m_HorizontalRuler, m_VerticalRuler})
        if (ruler != nullptr) {
            ruler->Attach(roam, this);
            ruler->SetUnits(units);
        }
    if (m_Corner != nullptr)
        m_Corner->Attach(roam, this);
    m_Tools = tools;
    if (m_Tools != nullptr)
        m_Tools->SetMeasureUnits(units, screenUnits, colorUnits);
    m_Position = position;
    if (m_Position != nullptr)
        m_Position->SetUnits(units);

    m_HandSpeed = handSpeed;
    m_GridStyle = gridStyle;
    m_GridSize = gridSize;
    m_Units = units;
    Reset();

    // A new page: its resolution reaches the rulers and read-outs even when
    // its image has the size of the last one (the view then reports no resize).
    m_ResolutionX = m_ResolutionY = 0;
    int W = 0, H = 0;
    ViewImageSize(&W, &H);
    UISetImage(W, H, 0, 0);
    // The zeroed resolution differs from that of a real page, so it gets passed on, but it is not
    // usable as a divisor, so no stored position is rescaled by the last page's values.
    ImageResized();
    // The rulers take the new image's scroll position even when the view's
    // did not move (it was already at the top left after the last page's
    // detach): else they would go on reading the last page's offset.
    int scrollX = 0, scrollY = 0;
    UIGetScrollPosition(scrollX, scrollY);
    for (CRulerBase* ruler : {m_HorizontalRuler, m_VerticalRuler})
        if (ruler != nullptr)
            ruler->UIScrollImageTo(scrollX, scrollY, false);

    ResetReadout(0);
    // The navigators receive their layout and scroll records before their own Attach call; keep
    // this order.
    NotifyNavigatorsResized();
    NotifyNavigatorsMoved();
    for (CNavgBase* navigator : {m_Navigator1, m_Navigator2})
        if (navigator != nullptr)
            navigator->Attach(roam, this);
}

void CRoamBase::Detach()
{
    if (m_Roam == nullptr)
        return;
    // Must come before Reset, which puts the tool back to the hand and so would hide that a
    // measurement was on show.
    if (MeasuringMode(m_Tool))
        ResetReadout(2);
    // Cleared before the view is touched: if setting the empty image makes the view report a
    // scroll or resize, ImageScrolled and FrameResized return at once.
    m_Roam = nullptr;
    Reset();
    UISwitchCursor(kCursorArrow);
    UISetImage(0, 0, 0, 0);
    UIRefreshView();
    for (CNavgBase* navigator : {m_Navigator1, m_Navigator2})
        if (navigator != nullptr)
            navigator->Detach();
    m_Navigator1 = m_Navigator2 = nullptr;
    m_Magnifier = nullptr;
    for (CRulerBase* ruler : {m_HorizontalRuler, m_VerticalRuler})
        if (ruler != nullptr) {
            ruler->SetLength(0);
            ruler->Detach();
        }
    m_HorizontalRuler = m_VerticalRuler = nullptr;
    if (m_Corner != nullptr)
        m_Corner->Detach();
    m_Corner = nullptr;
    if (m_Position != nullptr)
        m_Position->Clear();
    m_Position = nullptr;
    m_Tools = nullptr;
}

// ---- Layout ---------------------------------------------------------------------------------------

void CRoamBase::UpdateView(int changes, int dx, int dy)
{
    // Brings the view in line with a roam manager that already has its new state. The old copy
    // sizes are saved first, then the centre of the view and the stored positions are mapped from
    // old to new, then the view gets its new size and scroll position, and last comes the full
    // redraw.
    if (m_Roam == nullptr)
        return;
    // MapPoint reads both pairs: the old size to interpret a point, the new one to place it.
    // Saving after CopySize would lose the old size.
    m_OldCopyWidth = m_CopyWidth;
    m_OldCopyHeight = m_CopyHeight;
    CopySize(&m_CopyWidth, &m_CopyHeight);
    m_MagnifierDirty = true;
    NotifyNavigatorsResized();

    int W = 0, H = 0, OW = 0, OH = 0;
    ViewImageSize(&W, &H);
    // The view still reports the size from before the change, because UISetImage is called only
    // further down. W and H are already the new size.
    UIGetImageSize(OW, OH);

    // A plain refresh moves nothing: the rectangle is measured again, or the read-out reset when
    // there is none.
    if (changes == 0) {
        if (m_RectPresent)
            Measure();
        else
            ResetReadout(0);
        EndOriginDrag();
    } else {
        if ((changes & 1) != 0) {
            // On a change of scale these tools lose their rectangle; the others keep it and have
            // it rescaled by ImageResized.
            bool const drop = m_Tool == kToolSelection || m_Tool == 18 || m_Tool == 19 || m_Tool == 20
                              || m_Tool == 22;
            if (drop)
                ClearRectangle(true);
            EndOriginDrag();
            if (drop)
                ResetReadout(0);
        }

        // The centre of what is visible stays where it is (or the requested zoom centre).
        int FW = 0, FH = 0, SX = 0, SY = 0;
        UIGetFrameSize(FW, FH);
        UIGetScrollPosition(SX, SY);
        // Where the image is smaller than the frame, its own middle counts, hence the min.
        // Scrolled to 100 with a frame of 400 over an image of 1000, the centre is 300.
        double cx = SX + 0.5 * std::min(OW, FW), cy = SY + 0.5 * std::min(OH, FH);
        if (m_ZoomCentreRequested) {
            cx = m_ZoomCentreX;
            cy = m_ZoomCentreY;
            m_ZoomCentreRequested = false;
        }
        if ((changes & 1) != 0) {
            // The centre grows with the image: 300 in a width of 1000 becomes 600 in 2000. An old
            // size of 0 skips the step to avoid dividing by it.
            if (OW > 0)
                cx *= double(W) / OW;
            if (OH > 0)
                cy *= double(H) / OH;
        }
        // Pairs of change flag and MapPoint number, in the same order as the calls further down
        // that map the stored positions.
        int const maps[5][2] = {{2, 1}, {4, 2}, {8, 3}, {16, 4}, {32, 5}};
        for (auto const& m : maps)
            if ((changes & m[0]) != 0)
                MapPoint(m[1], &cx, &cy, dx, dy);

        // From the centre back to the top left: a centre of 600 with a frame of 400 gives 400.
        int X = ToInt(cx - 0.5 * std::min(W, FW)), Y = ToInt(cy - 0.5 * std::min(H, FH));
        // The min comes before the max so that an image smaller than the frame ends at 0: with W
        // 300 and FW 400 the limit is -100, which the max then lifts.
        X = std::max(std::min(X, W - FW), 0);
        Y = std::max(std::min(Y, H - FH), 0);
        // While a band is being pulled with the pointer outside, its moving corner keeps its place
        // on the screen. It therefore moves with the scroll position: from 100 to 400, a corner at
        // 150 goes to 450. RemapStored and ImageResized skip the corner under the same condition,
        // or it would be moved twice.
        if (m_RectPresent && m_RubberBanding && !m_PointerInside) {
            m_SecondX = m_SecondX - SX + X;
            m_SecondY = m_SecondY - SY + Y;
        }

        if ((changes & 1) != 0)
            ImageResized();
        if ((changes & 2) != 0)
            TurnClockwise();
        if ((changes & 4) != 0)
            TurnCounterClockwise();
        if ((changes & 8) != 0)
            Flip();
        if ((changes & 16) != 0)
            SeamChanged();
        if ((changes & 32) != 0)
            OriginShifted(dx, dy);
        if ((changes & 64) != 0 && m_RectPresent && !m_RubberBanding)
            ClampToolSize(&m_SecondX, &m_SecondY);

        // Neither branch draws; the refresh at the end does, once all state is consistent.
        if (W == OW && H == OH)
            UIScrollImageTo(X, Y, false);
        else
            UISetImage(W, H, X, Y);
        if ((changes & 32) != 0)
            ShiftRulerOrigins(dx, dy);
        // Measured only now, when both corners have reached their final places.
        if (m_RectPresent)
            Measure();
    }
    UIRefreshView();
    NotifyNavigatorsMoved();
}

template <class T> bool CRoamBase::MapPoint(int map, T* x, T* y, int dx, int dy)
{
    // A point in the second copy is folded into the first, mapped there and moved out again by the
    // new copy size. In a flip with a copy width of 100, x = 130 folds to 30, mirrors to 69 and
    // returns as 169. An old size of 0 disables the folding.
    T const w = T(m_OldCopyWidth), h = T(m_OldCopyHeight);
    bool const secondX = *x >= w && w > 0, secondY = *y >= h && h > 0;
    T px = secondX ? *x - w : *x, py = secondY ? *y - h : *y;
    T nx = px, ny = py;
    switch (map) {
        case 1: // quarter turn clockwise
            // With an old height of 50, (10, 20) goes to (29, 10). The old height is the new
            // width, so the result stays within the turned copy.
            nx = h - 1 - py;
            ny = px;
            break;
        case 2: // quarter turn counter-clockwise
            nx = py;
            ny = w - 1 - px;
            break;
        case 3: // flip left-right
            nx = w - 1 - px;
            break;
        // Returns early because the point must stay in the first copy: with a width of 100, 130
        // becomes 30 and is not moved out again.
        case 4: // seam change: folded into the first copy
            *x = px;
            *y = py;
            return !secondX && !secondY;
        case 5: // origin shift
            // Points pushed off the page stop at its edge. The inner max keeps the upper bound
            // from falling below 0 for an empty copy, since clamp needs ordered bounds.
            nx = std::clamp(T(px - dx), T(0), std::max(T(m_CopyWidth - 1), T(0)));
            ny = std::clamp(T(py - dy), T(0), std::max(T(m_CopyHeight - 1), T(0)));
            break;
        default: break;
    }
    *x = secondX ? nx + T(m_CopyWidth) : nx;
    *y = secondY ? ny + T(m_CopyHeight) : ny;
    return !secondX && !secondY;
}

// These wrappers only pick the map number. They rely on the old and current copy sizes, so they
// give right results only after UpdateView has recorded both for the change in question.
bool CRoamBase::MapPointClockwise(double* x, double* y) { return MapPoint(1, x, y, 0, 0); }
bool CRoamBase::MapPointCounterClockwise(double* x, double* y) { return MapPoint(2, x, y, 0, 0); }
bool CRoamBase::MapPointFlip(double* x, double* y) { return MapPoint(3, x, y, 0, 0); }
bool CRoamBase::MapPointSeam(double* x, double* y) { return MapPoint(4, x, y, 0, 0); }
bool CRoamBase::MapPointShift(double* x, double* y, int dx, int dy) { return MapPoint(5, x, y, dx, dy); }
bool CRoamBase::MapPointClockwise(int* x, int* y) { return MapPoint(1, x, y, 0, 0); }
bool CRoamBase::MapPointCounterClockwise(int* x, int* y) { return MapPoint(2, x, y, 0, 0); }
bool CRoamBase::MapPointFlip(int* x, int* y) { return MapPoint(3, x, y, 0, 0); }
bool CRoamBase::MapPointSeam(int* x, int* y) { return MapPoint(4, x, y, 0, 0); }
bool CRoamBase::MapPointShift(int* x, int* y, int dx, int dy) { return MapPoint(5, x, y, dx, dy); }

void CRoamBase::TurnClockwise() { RemapStored(1, 0, 0); }
void CRoamBase::TurnCounterClockwise() { RemapStored(2, 0, 0); }
void CRoamBase::Flip() { RemapStored(3, 0, 0); }
void CRoamBase::SeamChanged() { RemapStored(4, 0, 0); }
void CRoamBase::OriginShifted(int dx, int dy) { RemapStored(5, dx, dy); }

void CRoamBase::RemapStored(int map, int dx, int dy)
{
    // Carries each stored position through one map: first the marks and rectangle corners, then
    // guides and crop selections. It counts on UpdateView having set the old and new copy sizes.
    if (m_Roam == nullptr)
        return;
    SetRulerLengths();

    // The marks: pointer and press as integers, the rest snapped.
    MapPoint(map, &m_PointerX, &m_PointerY, dx, dy);
    MapPoint(map, &m_DownX, &m_DownY, dx, dy);
    MapPoint(map, &m_ConstrainedX, &m_ConstrainedY, dx, dy);
    // Mapping can leave a point off the middle of its enlarged pixel, as mirroring does for an
    // even factor, so the snapped marks are snapped again.
    SnapPoint(&m_ConstrainedX, &m_ConstrainedY);
    MapPoint(map, &m_FirstX, &m_FirstY, dx, dy);
    SnapPoint(&m_FirstX, &m_FirstY);
    // UpdateView has already placed this corner by the scroll difference.
    bool const keptOnScreen = m_RectPresent && m_RubberBanding && !m_PointerInside;
    if (!keptOnScreen) {
        MapPoint(map, &m_SecondX, &m_SecondY, dx, dy);
        SnapPoint(&m_SecondX, &m_SecondY);
        // Both corners must lie in the same copy. If mapping leaves them in different ones, the
        // rectangle is dropped along with its read-out.
        bool const sameX = (m_FirstX >= m_CopyWidth) == (m_SecondX >= m_CopyWidth);
        bool const sameY = (m_FirstY >= m_CopyHeight) == (m_SecondY >= m_CopyHeight);
        if (m_RectPresent && (!sameX || !sameY)) {
            ClearRectangle(false);
            ResetReadout(0);
        }
    }

    // Guides (copy coordinates) and crop selections (whole page).
    int PW = 0, PH = 0;
    // Selections are mirrored in the whole page's size, guides in the copy's size; the two differ
    // in the selection view. Both sizes are those after the change.
    PageSize(&PW, &PH);
    SGuideList& vertical = m_VerticalGuides;
    SGuideList& horizontal = m_HorizontalGuides;
    int const n = m_Selections.count;
    switch (map) {
        case 1:
            // Vertical lines become horizontal ones at the same number; horizontal ones become
            // vertical, mirrored in the new width.
            QuarterTurnGuides(&horizontal, &vertical, m_CopyWidth);
            for (int i = 0; i < n; ++i) {
                double* r = m_Selections.rects[i];
                double const L = r[0], T = r[1], R = r[2], B = r[3];
                // Top and bottom become right and left, so they swap roles to keep left below
                // right. With a new page width of 100, (10, 20, 30, 40) becomes (59, 10, 79, 30).
                r[0] = PW - 1 - B, r[1] = L, r[2] = PW - 1 - T, r[3] = R;
            }
            break;
        case 2:
            // The opposite turn: horizontal guides keep their number as vertical ones, and the
            // vertical ones are mirrored in the new height.
            QuarterTurnGuides(&vertical, &horizontal, m_CopyHeight);
            for (int i = 0; i < n; ++i) {
                double* r = m_Selections.rects[i];
                double const L = r[0], T = r[1], R = r[2], B = r[3];
                // With a new page height of 100, (10, 20, 30, 40) becomes (20, 69, 40, 89). The
                // locals are needed because each edge is overwritten while others still depend on
                // it.
                r[0] = T, r[1] = PH - 1 - R, r[2] = B, r[3] = PH - 1 - L;
            }
            break;
        case 3:
            for (int i = 0; i < vertical.count; ++i)
                vertical.positions[i] = m_CopyWidth - 1 - vertical.positions[i];
            for (int i = 0; i < n; ++i) {
                double* r = m_Selections.rects[i];
                double const L = r[0], R = r[2];
                // The mirrored right edge becomes the left one, so the rectangle stays ordered;
                // top and bottom do not change.
                r[0] = PW - 1 - R, r[2] = PW - 1 - L;
            }
            break;
        // Guides move by the full shift without the clamp that points get.
        case 5:
            for (int i = 0; i < vertical.count; ++i)
                vertical.positions[i] -= dx;
            for (int i = 0; i < horizontal.count; ++i)
                horizontal.positions[i] -= dy;
            break;
        // A seam change ends here: guides are kept in coordinates of one copy and selections in
        // those of the page, so doubling the image does not affect them.
        default: break;
    }

    // A turn can swap the two resolutions, for example 300 by 600 into 600 by 300. They go
    // straight to PassResolution, because ImageResized would take the swap for a change of scale
    // and rescale positions that the map has just placed.
    if (map == 1 || map == 2) {
        double RX = 0, RY = 0;
        m_Roam->GetResolution(&RX, &RY, true);
        if (RX != m_ResolutionX || RY != m_ResolutionY)
            PassResolution(RX, RY);
    }
}

void CRoamBase::SetRulerLengths()
{
    // The rulers span the view image, so a doubled seam lengthens them too.
    int W = 0, H = 0;
    ViewImageSize(&W, &H);
    if (m_HorizontalRuler != nullptr)
        m_HorizontalRuler->SetLength(W);
    if (m_VerticalRuler != nullptr)
        m_VerticalRuler->SetLength(H);
}

void CRoamBase::PassResolution(double horizontal, double vertical)
{
    if (m_HorizontalRuler != nullptr)
        m_HorizontalRuler->SetResolution(horizontal);
    if (m_VerticalRuler != nullptr)
        m_VerticalRuler->SetResolution(vertical);
    if (m_Position != nullptr)
        m_Position->SetResolution(horizontal, vertical);
    if (m_Tools != nullptr)
        m_Tools->SetResolution(horizontal, vertical, Enlargement());
    // Remembered as the basis for the next ImageResized, which compares with these values and
    // scales by the ratio to them.
    m_ResolutionX = horizontal;
    m_ResolutionY = vertical;
}

void CRoamBase::ImageResized()
{
    if (m_Roam == nullptr)
        return;
    SetRulerLengths();
    double RX = 0, RY = 0;
    m_Roam->GetResolution(&RX, &RY, true);
    // With the resolution unchanged, the positions still fit and only the ruler lengths needed an
    // update.
    if (RX == m_ResolutionX && RY == m_ResolutionY)
        return;
    // Positions are rescaled only between two usable resolutions: a page
    // that claims 0 (or nothing stored yet) would collapse them or make
    // them infinite, and they could never come back.
    if (UsableResolution(RX) && UsableResolution(RY) && UsableResolution(m_ResolutionX)
        && UsableResolution(m_ResolutionY)) {
        // Stored positions follow the resolution, not the image size. Going from 300 to 150 gives
        // a factor of 0.5 and moves a guide from 200 to 100.
        double const FX = RX / m_ResolutionX, FY = RY / m_ResolutionY;
        m_PointerX = ToInt(m_PointerX * FX);
        m_PointerY = ToInt(m_PointerY * FY);
        m_DownX = ToInt(m_DownX * FX);
        m_DownY = ToInt(m_DownY * FY);
        m_ConstrainedX *= FX;
        m_ConstrainedY *= FY;
        SnapPoint(&m_ConstrainedX, &m_ConstrainedY);
        m_FirstX *= FX;
        m_FirstY *= FY;
        SnapPoint(&m_FirstX, &m_FirstY);
        // The moving corner of a band pulled from outside is left to UpdateView, which ties it to
        // the scroll position.
        if (!(m_RectPresent && m_RubberBanding && !m_PointerInside)) {
            m_SecondX *= FX;
            m_SecondY *= FY;
            SnapPoint(&m_SecondX, &m_SecondY);
        }
        // Guides and selections stay fractional and are not snapped, so zooming out and in again
        // does not wear them down by rounding.
        for (int i = 0; i < m_VerticalGuides.count; ++i)
            m_VerticalGuides.positions[i] *= FX;
        for (int i = 0; i < m_HorizontalGuides.count; ++i)
            m_HorizontalGuides.positions[i] *= FY;
        for (int i = 0; i < m_Selections.count; ++i) {
            m_Selections.rects[i][0] *= FX;
            m_Selections.rects[i][1] *= FY;
            m_Selections.rects[i][2] *= FX;
            m_Selections.rects[i][3] *= FY;
        }
    }
    // Passed on even when unusable; only the rescaling above is skipped then.
    PassResolution(RX, RY);
}

void CRoamBase::FrameResized()
{
    if (m_Roam == nullptr)
        return;
    // A new frame size changes no image coordinates, so only the navigators need to hear of it.
    NotifyNavigatorsResized();
    NotifyNavigatorsMoved();
}

void CRoamBase::ImageScrolled(bool redraw)
{
    if (m_Roam == nullptr)
        return;
    int x = 0, y = 0;
    // The position is read back from the view, so this must run after the view has scrolled.
    UIGetScrollPosition(x, y);
    for (CRulerBase* ruler : {m_HorizontalRuler, m_VerticalRuler})
        if (ruler != nullptr)
            ruler->UIScrollImageTo(x, y, redraw);
    NotifyNavigatorsScrolled(redraw);
}

void CRoamBase::ScrollToFraction(double fx, double fy)
{
    if (m_Roam == nullptr)
        return;
    int W = 0, H = 0, FW = 0, FH = 0;
    ViewImageSize(&W, &H);
    UIGetFrameSize(FW, FH);
    // An infinite or NaN fraction counts as 0, the start of the axis.
    if (!std::isfinite(fx))
        fx = 0;
    if (!std::isfinite(fy))
        fy = 0;
    // 0 is the left or top end and 1 the far end: with an image of 1000, a frame of 400 and a
    // fraction of 0.5, the target is 300. Adding 0.5 rounds before ToInt truncates.
    UIScrollImageTo(ToInt(0.5 + (W - FW) * fx), ToInt(0.5 + (H - FH) * fy), true);
}

void CRoamBase::SetZoomCentre(int x, int y)
{
    if (m_Roam == nullptr)
        return;
    // The point is in coordinates from before the zoom, as UpdateView scales it along with the
    // image. It serves one layout change: the next UpdateView with a nonzero flag uses it up, and
    // Reset drops it.
    m_ZoomCentreX = x;
    m_ZoomCentreY = y;
    m_ZoomCentreRequested = true;
}

void CRoamBase::UpdateNavigators()
{
    if (m_Roam == nullptr)
        return;
    for (CNavgBase* navigator : {m_Navigator1, m_Navigator2})
        if (navigator != nullptr)
            navigator->Refresh();
}

bool CRoamBase::NavigatorRecords(SViewFrame* frame, SViewScroll* scroll)
{
    // On false the records are left unfilled, so callers must not pass them on.
    if (m_Roam == nullptr || (m_Navigator1 == nullptr && m_Navigator2 == nullptr))
        return false;
    int W = 0, H = 0, x = 0, y = 0, FW = 0, FH = 0;
    ViewImageSize(&W, &H);
    UIGetScrollPosition(x, y);
    UIGetFrameSize(FW, FH);
    frame->frameWidth = FW;
    frame->frameHeight = FH;
    frame->imageWidth = W;
    frame->imageHeight = H;
    scroll->scrollX = x;
    scroll->scrollY = y;
    scroll->frameWidth = FW;
    scroll->frameHeight = FH;
    // The range is negative when the frame is larger than the image, for example -100 for 300 in
    // 400.
    scroll->rangeX = W - FW;
    scroll->rangeY = H - FH;
    return true;
}

// Each navigator gets records of its own, built fresh for the call.
void CRoamBase::NotifyNavigatorsResized()
{
    for (CNavgBase* navigator : {m_Navigator1, m_Navigator2}) {
        SViewFrame frame;
        SViewScroll scroll;
        if (navigator != nullptr && NavigatorRecords(&frame, &scroll))
            navigator->Layout(&frame, &scroll);
    }
}

void CRoamBase::NotifyNavigatorsMoved()
{
    // Only the scroll record is sent; the frame record is here because NavigatorRecords fills
    // both.
    for (CNavgBase* navigator : {m_Navigator1, m_Navigator2}) {
        SViewFrame frame;
        SViewScroll scroll;
        if (navigator != nullptr && NavigatorRecords(&frame, &scroll))
            navigator->ScrollMoved(&scroll);
    }
}

void CRoamBase::NotifyNavigatorsScrolled(bool redraw)
{
    for (CNavgBase* navigator : {m_Navigator1, m_Navigator2}) {
        SViewFrame frame;
        SViewScroll scroll;
        if (navigator != nullptr && NavigatorRecords(&frame, &scroll))
            navigator->SetScroll(&scroll, redraw);
    }
}

// ---- Settings -------------------------------------------------------------------------------------

void CRoamBase::SetHandSpeed(int speed)
{
    // Ignored while detached; Attach brings its own value.
    if (m_Roam != nullptr)
        m_HandSpeed = speed;
}

void CRoamBase::SetGridLines(int style, float size)
{
    if (m_Roam == nullptr)
        return;
    // The size counts only for style 2. For another style that is already set, a new size is
    // neither stored nor drawn.
    if (style == m_GridStyle && (style != 2 || size == m_GridSize))
        return;
    m_GridStyle = style;
    m_GridSize = size;
    UIRefreshView();
}

bool CRoamBase::Duplex() { return m_Roam != nullptr && m_Roam->Duplex(); }

bool CRoamBase::Printing() { return m_Roam != nullptr && m_Roam->Printing(); }
