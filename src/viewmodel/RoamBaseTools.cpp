// The page view core: tools, mouse tracking, constraints, live measurement
// and the cursor.
#include "viewmodel/RoamBase.h"

#include "foundation/Memory.h"
#include "viewmodel/PositionBase.h"
#include "viewmodel/RulerBase.h"
#include "viewmodel/SelectionCallback.h"
#include "viewmodel/ToolsBase.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Degrees per radian and radians per degree as the angle constraint uses
// them: these exact values, not ones computed from pi.
constexpr double kDegreesPerRadian = 57.29582790879778;
// Negative on purpose: it takes back the minus sign that ConstrainAngle puts before atan2, so the
// result points the right way on a screen whose y grows downwards.
constexpr double kRadiansPerDegree = -0.01745327777777778;
constexpr double kStepsPerDegree = 0.13333333333333333; // one step per 7.5 degrees

// The drag threshold: more than this many ticks, or more than kFarMove units.
constexpr unsigned kDragTicks = 30;
constexpr int kFarMove = 7;

// A direction of 0 counts as positive, so a band without extent opens to the right and downwards
// when a smallest size applies.
double WithSign(double magnitude, double of) { return of < 0 ? -magnitude : magnitude; }

} // namespace

void CRoamBase::SelectionNotify(bool geometry, bool list, bool current)
{
    CropSelectionChangedCallback(geometry, list, current);
}

// ---- Tool selection -------------------------------------------------------------------------------

void CRoamBase::SetTool(int tool)
{
    if (m_Roam == nullptr)
        return;
    // DrawSelections shows the selections under the selection tool alone, so entering or leaving
    // that tool changes the page picture.
    if ((tool == kToolSelection) != (m_Tool == kToolSelection))
        UIRefreshView();
    // kToolMeasurements is no tool itself: it stands for the measuring tool used last, or
    // kToolObject1D if there was none.
    if (tool == kToolMeasurements)
        tool = m_LastMeasurementTool != 0 ? m_LastMeasurementTool : kToolObject1D;
    if (MeasuringMode(tool)) {
        int const previous = m_LastMeasurementTool;
        if (tool != kToolSelection)
            m_LastMeasurementTool = tool;
        // The old rectangle has to go while m_Tool still holds the old tool, because the tool
        // decides the shape that XOR must repeat.
        ClearRectangle(true);
        if (tool != m_Tool) {
            m_Tool = m_Mode = tool;
            // Coming back to the measuring tool used last resumes its band. From the colour tool
            // to zoom in and back, m_RubberBanding survives both ClearRectangle and the zoom
            // branch below, so the band is drawn again from its old corners.
            if (tool == previous && m_RubberBanding) {
                m_RectPresent = true;
                DrawRectangle();
            }
            if (tool != previous)
                m_RubberBanding = false;
        } else {
            // The tool in force chosen again starts afresh: a band left by a
            // lone click would otherwise stretch from its old corner to the
            // next click, which the operator means as a new first point.
            m_RubberBanding = false;
        }
    } else {
        ClearRectangle(true);
        if (tool != kToolZoomIn && tool != kToolZoomOut && tool != kToolZoomArea)
            m_RubberBanding = false;
        // ResetReadout goes by m_Tool, so the readout of the tool being left is blanked here,
        // before the assignment below. The call after it resets that of the new tool.
        if (MeasuringMode(m_Tool))
            ResetReadout(2);
    }
    EndOriginDrag();
    EndGuideDrag();
    FeedMagnifier(true);
    m_Tool = m_Mode = tool;
    ResetReadout(0);
    m_ZoomCentreRequested = false;
    m_Handle = kHandleNone;
    m_ZeroPointMode = m_GuideDragMode = false;
    SelectionNotify(false, false, true);
}

void CRoamBase::ToggleHoverSampling()
{
    m_HoverSampling = !m_HoverSampling;
    // Only a rectangle made by hovering has m_RectClicked false; one that the operator clicked
    // stays.
    if (!m_HoverSampling && m_RectPresent && !m_RectClicked)
        ClearRectangle(true);
}

// ---- Mouse ----------------------------------------------------------------------------------------

void CRoamBase::MouseDown(int x, int y, bool control, bool shift)
{
    if (m_Roam == nullptr || !UIVisible() || !UIActive())
        return;
    int W = 0, H = 0;
    ViewImageSize(&W, &H);
    // A press outside the image starts no tracking. m_ButtonDown stays false, so the release that
    // follows is ignored by MouseUp.
    if (x < 0 || y < 0 || x >= W || y >= H) {
        ClearFeedback(true);
        return;
    }
    StartTracking(x, y, control, shift);
}

void CRoamBase::StartTracking(int x, int y, bool control, bool shift)
{
    m_ButtonDown = true;
    m_ButtonDownTick = GetTicks();
    m_Moved = false;
    // The press point stays in m_DownX and m_DownY until the next press. The zoom band starts
    // there, and MouseUp takes it, not the release point, as the point clicked.
    m_ZoomCentreX = m_DownX = m_PointerX = x;
    m_ZoomCentreY = m_DownY = m_PointerY = y;
    m_ConstrainedX = x;
    m_ConstrainedY = y;
    Constrain(&m_ConstrainedX, &m_ConstrainedY, control, shift);
}

void CRoamBase::MouseMoved(int x, int y, bool control, bool shift)
{
    if (m_Roam == nullptr || !UIVisible() || !UIActive())
        return;
    m_PointerInside = true;
    int W = 0, H = 0;
    ViewImageSize(&W, &H);
    if (x < 0 || y < 0 || x >= W || y >= H) {
        ClearFeedback(true);
        return;
    }
    // Tells a click from a drag. Eight units count at once and two units once more than 30 ticks
    // have passed, but seven units within 30 ticks do not. Once set, m_Moved holds until the next
    // press, so going back to the start does not turn a drag into a click.
    if (!m_Moved) {
        int const dx = std::abs(x - m_DownX), dy = std::abs(y - m_DownY);
        unsigned const elapsed = GetTicks() - m_ButtonDownTick;
        if (((dx > 1 || dy > 1) && elapsed > kDragTicks) || dx > kFarMove || dy > kFarMove)
            m_Moved = true;
    }
    bool const acts = m_Moved && (x != m_PointerX || y != m_PointerY);

    if (m_ButtonDown || m_HandLock) {
        if (acts) {
            bool const bandDrawn = m_Mode == kToolZoomArea && m_RectPresent;
            // Control held at the start of a drag moves the page instead of drawing a zoom band.
            // Once the band is there, pressing control no longer changes over.
            if (m_ButtonDown && m_Mode == kToolZoomArea && !(control && !bandDrawn)) {
                m_Mode = kToolZoomArea;
                // Takes off the band at the old pointer position; before the first band it does
                // nothing, as m_RectPresent is still false. m_PointerX and m_PointerY may change
                // only between the two calls.
                DrawZoomBand();
                m_PointerX = x;
                m_PointerY = y;
                m_RectPresent = true;
                DrawZoomBand();
            } else {
                HandDrag(x, y, control, shift);
            }
        }
    } else if (m_ZeroPointMode && m_CrosshairShown) {
        if (acts) {
            m_PointerX = x;
            m_PointerY = y;
            // The crosshair and the grid are drawn once at the old origin to remove them and once
            // at the new one. The rulers' origins change in between, never before the first pair.
            DrawCrosshair();
            DrawGridInFrame();
            m_CrosshairX = x;
            m_CrosshairY = y;
            SetRulerOrigins();
            DrawCrosshair();
            DrawGridInFrame();
            UpdateConstrainedPointer(control, shift);
        }
    } else if (m_GuideDragMode && m_DraggedGuideShown) {
        if (acts) {
            m_PointerX = x;
            m_PointerY = y;
            DrawDraggedGuide(true);
            if (m_DraggedGuideVertical)
                m_DraggedGuideX = x;
            else
                m_DraggedGuideY = y;
            DrawDraggedGuide(true);
            UpdateConstrainedPointer(control, shift);
        }
    } else if (m_Handle != kHandleNone && m_Handle != kHandleCorner) {
        if (acts) {
            // The old pointer position is needed for the distance moved when the whole rectangle
            // is dragged.
            int const oldX = m_PointerX, oldY = m_PointerY;
            m_PointerX = x;
            m_PointerY = y;
            DrawRectangle();
            switch (m_Handle) {
                case kHandleWhole:
                    // Both corners move by the same distance, so the size stays and no limit has
                    // to be checked. The edges below move one coordinate and are held within the
                    // tool's limits against the opposite one.
                    m_FirstX += x - oldX;
                    m_SecondX += x - oldX;
                    m_FirstY += y - oldY;
                    m_SecondY += y - oldY;
                    break;
                case kHandleLeft:
                    m_FirstX = x;
                    ClampEdgeX(&m_FirstX, &m_SecondX);
                    break;
                case kHandleRight:
                    m_SecondX = x;
                    ClampEdgeX(&m_SecondX, &m_FirstX);
                    break;
                case kHandleTop:
                    m_FirstY = y;
                    ClampEdgeY(&m_FirstY, &m_SecondY);
                    break;
                case kHandleBottom:
                    m_SecondY = y;
                    ClampEdgeY(&m_SecondY, &m_FirstY);
                    break;
                default: break;
            }
            DrawRectangle();
            // Keeps the entry of the selection block in step with the corners during the drag, not
            // just at its end.
            if (m_Mode == kToolSelection)
                StoreSelection();
            Measure();
            UpdateConstrainedPointer(control, shift);
        }
    } else if (!MeasuringMode(m_Mode)) {
        m_PointerX = x;
        m_PointerY = y;
        UpdateConstrainedPointer(control, shift);
    } else {
        m_PointerX = x;
        m_PointerY = y;
        double const oldX = m_ConstrainedX, oldY = m_ConstrainedY;
        UpdateConstrainedPointer(control, shift);
        bool const changed = oldX != m_ConstrainedX || oldY != m_ConstrainedY;
        bool const clicked = m_RectPresent && m_RectClicked;
        // Several pointer positions can give the same constrained point, and measuring again would
        // then be wasted. The other conditions let a band that is not on screen appear, the first
        // move after a release act, and a pending automatic measurement go on.
        if (changed || (m_RubberBanding && !m_RectPresent) || (m_JustReleased && !clicked) || m_AutoScreenPending) {
            m_JustReleased = false;
            if (m_RubberBanding) {
                StretchBand(m_ConstrainedX, m_ConstrainedY);
            } else if (m_HoverSampling && (m_Mode == kToolColor || m_Mode == kToolDensity) && !control) {
                HoverSample(control);
            }
        }
    }
    PointerFeedback(x, y);
}

void CRoamBase::StretchBand(double x, double y)
{
    // Takes the band off at its old end, or does nothing if none is shown. The new end and the
    // flags must be set after this and before the second call.
    DrawRectangle();
    m_SecondX = x;
    m_SecondY = y;
    m_RectPresent = m_RectClicked = true;
    DrawRectangle();
    if (m_Mode == kToolSelection)
        StoreSelection();
    Measure();
}

void CRoamBase::HoverSample(bool)
{
    int const ix = ImageUnit(std::floor(m_ConstrainedX)), iy = ImageUnit(std::floor(m_ConstrainedY));
    int l = 0, t = 0, r = 0, b = 0;
    // Over a guide, or where no aperture rectangle is available, the last sample is removed
    // instead of being left behind at an old place.
    if (!m_Roam->GetApertureRect(ix, iy, &l, &t, &r, &b) || OverGuide(ix, iy)) {
        ClearRectangle(true);
        return;
    }
    DrawRectangle();
    m_FirstX = l;
    m_FirstY = t;
    m_SecondX = r;
    m_SecondY = b;
    // Finished but not clicked: DrawRectangle then uses the marching ants pen without handles, and
    // MouseUp does not offer the rectangle for editing.
    m_RectFinished = true;
    UIMarchingAnts(true, (b - t >= 0) != (r - l < 1));
    m_RectPresent = true;
    m_RectClicked = false;
    DrawRectangle();
    if (m_Mode == kToolColor) {
        float rgb[3] = {0, 0, 0};
        if (m_Roam->MeasureColorAt(ix, iy, rgb) && m_Tools != nullptr)
            m_Tools->ShowColor(rgb, false);
    } else if (m_Roam->MeasureDensityAt(ix, iy, m_Density) && m_Tools != nullptr) {
        m_Tools->ShowDensity(m_Density, false);
    }
}

void CRoamBase::PointerFeedback(int x, int y)
{
    double ox = 0, oy = 0;
    if (m_HorizontalRuler != nullptr) {
        m_HorizontalRuler->ShowMark(x);
        m_HorizontalRuler->GetOrigin(&ox);
    }
    if (m_VerticalRuler != nullptr) {
        m_VerticalRuler->ShowMark(y);
        m_VerticalRuler->GetOrigin(&oy);
    }
    // Positions are counted from 1: with the origin at 0 the first image unit is shown as 1.
    // Without a ruler the origin stays 0.
    if (m_Position != nullptr)
        m_Position->ShowPosition(x + ImageUnit(std::round(ox)) + 1, y + ImageUnit(std::round(oy)) + 1);
    FeedMagnifier(false);
}

void CRoamBase::HandDrag(int x, int y, bool control, bool shift)
{
    int const oldX = m_PointerX, oldY = m_PointerY;
    m_PointerX = x;
    m_PointerY = y;
    // Replaces the mode for the length of the drag only; m_Tool keeps the operator's choice, and
    // MouseUp sets the mode back from it.
    m_Mode = kToolHandDrag;
    double px = x, py = y;
    Constrain(&px, &py, control, shift);
    // Control sets the factor to 2 and shift to 3; with both held shift wins, as it is tested
    // last.
    int k = m_HandSpeed;
    if (control)
        k = 2;
    if (shift)
        k = 3;
    // The scroll position moves against the pointer: 5 units to the left at a factor of 2 scroll
    // by + 10.
    int const moveX = k * (oldX - x), moveY = k * (oldY - y);

    // Off with the marks, which stay where they are on screen while the page moves.
    ForEachRuler([](CRulerBase* ruler) { ruler->ClearMark(); });
    DrawCrosshair();
    DrawDraggedGuide(true);
    DrawRectangle();
    if (m_ZeroPointMode)
        DrawGridInFrame();

    int SX = 0, SY = 0;
    UIGetScrollPosition(SX, SY);
    // Image coordinates become window coordinates by taking off the old scroll position; the new
    // one is added after scrolling. That way the points stay under the pointer while the image
    // moves beneath them.
    px -= SX;
    py -= SY;
    m_PointerX -= SX;
    m_PointerY -= SY;
    bool const whole = m_Handle == kHandleWhole;
    if (whole) {
        // A rectangle dragged as a whole goes with the pointer. With its edge at 300, the pointer
        // from 200 to 195 and the scroll position from 100 to 110, the edge becomes 300 - 5 - 100
        // = 195 and then 305, the same + 5 as the pointer, which ends at 205.
        m_FirstX += (x - oldX) - SX;
        m_SecondX += (x - oldX) - SX;
        m_FirstY += (y - oldY) - SY;
        m_SecondY += (y - oldY) - SY;
    }
    bool const crosshair = m_CrosshairShown, guide = m_DraggedGuideShown, rectangle = m_RectPresent;
    int const gridStyle = m_GridStyle;
    // The marks are switched off so that drawing done during the scroll leaves them out. They have
    // just been removed by XOR, and one drawn now would be taken off again by the calls below
    // instead of shown.
    m_CrosshairShown = m_DraggedGuideShown = m_RectPresent = false;
    if (m_ZeroPointMode)
        m_GridStyle = 1;
    UIScrollImageTo(SX + moveX, SY + moveY, true);
    m_CrosshairShown = crosshair;
    m_DraggedGuideShown = guide;
    m_RectPresent = rectangle;
    m_GridStyle = gridStyle;

    // Read back rather than calculated, so that a scroll that stops short of its target still
    // gives matching coordinates.
    UIGetScrollPosition(SX, SY);
    px += SX;
    py += SY;
    m_PointerX += SX;
    m_PointerY += SY;
    if (whole) {
        m_FirstX += SX;
        m_SecondX += SX;
        m_FirstY += SY;
        m_SecondY += SY;
    }
    // Comes after m_RectPresent has been restored, because Constrain applies its limits just to a
    // rectangle that is present.
    Constrain(&px, &py, control, shift);
    // The anchored side stays on the page while the pulled corner or edge follows the pointer, so
    // a band can grow beyond what the window shows.
    if (m_RectPresent && m_RubberBanding) {
        switch (m_Handle) {
            case kHandleNone:
            case kHandleCorner:
                m_SecondX = px;
                m_SecondY = py;
                break;
            case kHandleLeft: m_FirstX = px; break;
            case kHandleTop: m_FirstY = py; break;
            case kHandleRight: m_SecondX = px; break;
            case kHandleBottom: m_SecondY = py; break;
            default: break;
        }
    }
    if (m_ZeroPointMode) {
        m_CrosshairX = m_DraggedGuideX = m_PointerX;
        m_CrosshairY = m_DraggedGuideY = m_PointerY;
        SetRulerOrigins();
    }
    DrawCrosshair();
    DrawDraggedGuide(true);
    DrawRectangle();
    if (m_ZeroPointMode)
        DrawGridInFrame();
    UpdateConstrainedPointer(control, shift);
}

void CRoamBase::MouseUp(int x, int y, bool control, bool shift, int clicks)
{
    if (m_Roam == nullptr || !UIVisible() || !UIActive() || !m_ButtonDown)
        return;
    // The cases below are tried in a fixed order and the first that fits ends the click: origin
    // drag, guide drag, finishing a band, taking up a handle, picking up a guide, the selection
    // tool, and last zooming or a new rectangle.
    m_ButtonDown = false;
    m_JustReleased = true;

    // Moving the page by hand does not end the origin drag: the mode is kToolHandDrag then, and
    // the release falls through to the end, where the mode is set back. The guide drag below works
    // the same way.
    if (m_ZeroPointMode && m_Mode != kToolHandDrag) {
        EndOriginDrag();
        SetRulerOrigins();
        FeedMagnifier(true);
        m_Mode = m_Tool;
        return;
    }
    if (m_GuideDragMode && m_Mode != kToolHandDrag) {
        DropGuide();
        FeedMagnifier(true);
        m_Mode = m_Tool;
        return;
    }
    if (m_RubberBanding && MeasuringMode(m_Mode)) {
        if (m_Handle == kHandleNone || m_Handle == kHandleCorner) {
            double px = m_DownX, py = m_DownY;
            Constrain(&px, &py, control, shift);
            // The band ends where the click is, whether or not a move took
            // it there first: the moves made while the window waits to be
            // made active are not followed, and a click with no move before
            // it is the operator's second point all the same. The band is
            // then taken off where it was drawn, and the reading is the
            // rectangle's that stays, not the first click's.
            if (!m_RectPresent || px != m_SecondX || py != m_SecondY)
                StretchBand(px, py);
        }
        m_RubberBanding = false;
        if (m_RectPresent) {
            // Removes the band as it was drawn. Although m_RubberBanding is already false,
            // m_RectFinished is false as well, so DrawRectangle still uses the look of an
            // unfinished one; m_Handle may be reset only after this.
            DrawRectangle();
            m_Handle = kHandleNone;
            if (m_Mode == kToolSelection) {
                // From here on the selection is shown by DrawSelections, which skips the current
                // entry unless m_Handle is kHandleNone. The handle is therefore reset first.
                m_RectPresent = false;
                DrawSelectionsInFrame();
                UISelectionChanged();
                UIRefreshView();
            } else {
                m_RectFinished = true;
                // The flag is true for a band pulled down and right or up and left, and false for
                // the other two directions. Down and right gives true != false, down and left
                // gives true != true.
                UIMarchingAnts(true, (m_SecondY - m_FirstY >= 0) != (m_SecondX - m_FirstX < 1));
                DrawRectangle();
            }
        }
        m_Mode = m_Tool;
        FeedMagnifier(true);
        if (m_Mode == kToolSelection)
            UpdateNavigators();
        if (m_Mode == kToolBarCode && m_Tools != nullptr) {
            int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            GetRectangle(&x0, &y0, &x1, &y1);
            // The same widening as in Measure, so the final reading covers the area shown while
            // dragging.
            AlignToPixels(&x0, &y0, &x1, &y1);
            if (m_Roam->MeasureBarCodes(x0, y0, x1, y1, m_Tools->PrepareBarCodes(), false))
                m_Tools->ShowBarCodes(false);
        }
        return;
    }
    // Clicking a handle of a finished rectangle makes it a band again that follows the pointer
    // until the next click. Selections do not come this way, since m_RectPresent is cleared when
    // they are finished; SelectionToolClick handles them.
    if (MeasuringMode(m_Mode) && m_RectClicked && m_RectPresent && !m_RubberBanding) {
        double ax = 0, ay = 0;
        int handle = kHandleNone;
        if (HitHandlesForEdit(x, y, &ax, &ay, &handle)) {
            DrawRectangle();
            TakeUpHandle(handle, ax, ay, control, shift);
            DrawRectangle();
            m_Mode = m_Tool;
            m_PointerX = x;
            m_PointerY = y;
            FeedMagnifier(true);
            return;
        }
    }
    if (m_Mode != kToolHandDrag && m_Mode != kToolZoomArea) {
        SGuideList* list = nullptr;
        int const index = HitGuide(x, y, &list);
        if (index >= 0 && list != nullptr) {
            // An unfinished band or a hover sample gives way to the guide; a finished rectangle
            // that was clicked stays.
            if (m_RectPresent && (m_RubberBanding || !m_RectClicked))
                ClearRectangle(true);
            // Position and direction are read before RemoveGuide, after which the index no longer
            // stands for this guide.
            int const v = ImageUnit(list->positions[index]);
            bool const vertical = list->vertical;
            RemoveGuide(index, list);
            StartGuideDrag(vertical ? v : 0, vertical ? 0 : v, vertical);
            m_Mode = m_Tool;
            m_PointerX = x;
            m_PointerY = y;
            FeedMagnifier(true);
            return;
        }
    }
    if (m_Mode == kToolSelection && SelectionToolClick(x, y, control, shift))
        return;

    bool const zoomMode = m_Mode == kToolZoomIn || m_Mode == kToolZoomOut || m_Mode == kToolZoomArea;
    // For the zoom tools the second click of a double click is one more zoom step. For the others
    // a double click locks the hand, and a later single click releases it.
    if (clicks == 1 || (clicks == 2 && zoomMode)) {
        if (zoomMode) {
            m_ZoomCentreRequested = true;
            int const level = m_Roam->DownSampleLevel();
            // Level 0 is the largest view and ZoomLevelCount() - 1 the smallest, so zooming in
            // lowers the level.
            bool const canIn = level != 0, canOut = level + 1 != m_Roam->ZoomLevelCount();
            if (m_Mode == kToolZoomArea && m_Moved) {
                ZoomToBand();
            } else {
                // Control reverses the tool: zoom in without it gives false == false, so in; zoom
                // in with it gives false == true, so out; zoom out with it gives true == true, so
                // in.
                bool const in = (m_Mode == kToolZoomOut) == control;
                if (in && canIn)
                    UIZoomIn();
                else if (!in && canOut)
                    UIZoomOut();
            }
        }
        m_HandLock = false;
    } else if (clicks == 2) {
        m_HandLock = true;
    }
    // With every slot of the selection block in use, the selection tool
    // starts no rectangle: there is no entry for it to fill.
    if (MeasuringMode(m_Mode) && !(m_Mode == kToolSelection && m_Selections.count >= kCropMaxRects))
        StartRectangle(control, shift);
    FeedMagnifier(true);
    m_Mode = m_Tool;
}

void CRoamBase::StartRectangle(bool control, bool shift)
{
    // With the old rectangle gone, Constrain below merely snaps the point. Were m_RectPresent
    // still set, the new first point would be held to the old rectangle's limits.
    ClearRectangle(true);
    ResetReadout(1);
    m_RubberBanding = true;
    double px = m_DownX, py = m_DownY;
    Constrain(&px, &py, control, shift);
    m_FirstX = m_SecondX = px;
    m_FirstY = m_SecondY = py;
    m_RectPresent = m_RectClicked = true;
    DrawRectangle();
    if (m_Mode == kToolSelection) {
        // The entry is made first and then filled: WriteCurrentSelection writes to the current
        // one, which NewSelection has just appended. Both corners are the same here, and
        // StretchBand opens the rectangle later.
        NewSelection();
        WriteCurrentSelection();
        DrawSelectionsInFrame();
        UISelectionChanged();
        UIRefreshView();
        SelectionNotify(false, true, true);
    }
    Measure();
}

void CRoamBase::ZoomToBand()
{
    // Has to run while m_RectPresent is true; it XORs the band away.
    DrawZoomBand();
    m_RectPresent = false;
    double w = std::abs(double(m_PointerX) - m_DownX), h = std::abs(double(m_PointerY) - m_DownY);
    int FW = 0, FH = 0;
    UIGetFrameSize(FW, FH);
    int const current = m_Roam->DownSampleLevel(), count = m_Roam->ZoomLevelCount();
    int L = current;
    // First goes to smaller views until the band fits the frame, rescaling its size by the ratio
    // of the zooms.
    while ((w > FW || h > FH) && L + 1 < count) {
        double const f = m_Roam->LevelZoom(L + 1) / m_Roam->LevelZoom(L);
        w *= f;
        h *= f;
        ++L;
    }
    // Then goes to larger views for as long as the band fits. If zoom doubles per level, a band of
    // 200 x 100 in a frame of 800 x 600 at level 3 grows to 400, 800 and 1600 wide; 1600 is too
    // much, so the step to level 0 is taken back and level 1 remains.
    while (L > 0) {
        double const f = m_Roam->LevelZoom(L - 1) / m_Roam->LevelZoom(L);
        w *= f;
        h *= f;
        --L;
        if (w > FW || h > FH) {
            ++L;
            break;
        }
    }
    int const cx = (m_DownX + m_PointerX) / 2, cy = (m_DownY + m_PointerY) / 2;
    // At the same level only the position changes. The fraction is that of the way the image can
    // scroll: with W = 2000, FW = 800 and cx = 1000 it is (1000 - 400) / 1200 = 0.5.
    if (L == current) {
        int W = 0, H = 0;
        ViewImageSize(&W, &H);
        // An image no larger than the frame has nowhere to scroll: fraction 0.
        double const fx = W - FW > 0 ? double(cx - FW / 2) / (W - FW) : 0.0;
        double const fy = H - FH > 0 ? double(cy - FH / 2) / (H - FH) : 0.0;
        ScrollToFraction(fx, fy);
    } else {
        // The centre is set before the switch, while cx and cy still refer to the level in force.
        SetZoomCentre(cx, cy);
        UISwitchZoomLevels(L);
    }
}

void CRoamBase::DrawZoomBand()
{
    if (m_Roam == nullptr || !m_RectPresent)
        return;
    // XOR again: a second call with the same press point and pointer removes the band. It runs
    // between those two points and leaves the corners of the measurement rectangle alone.
    UIFocusDraw(true);
    UIXorMode();
    UIPenBlack();
    UIMoveTo(m_DownX, m_DownY);
    UILineTo(m_DownX, m_PointerY);
    UILineTo(m_PointerX, m_PointerY);
    UILineTo(m_PointerX, m_DownY);
    UILineTo(m_DownX, m_DownY);
    UIFocusDraw(false);
}

// ---- Constraints ----------------------------------------------------------------------------------

void CRoamBase::Constrain(double* x, double* y, bool control, bool shift)
{
    // Without a band on screen there is no first point to relate to, so the point is just snapped.
    if (m_RectPresent && m_RubberBanding) {
        // Both keys ask for a square or for fixed angles, depending on the tool. Control alone
        // holds y and shift alone holds x at the band's present end, so the band changes in one
        // direction.
        if (control && shift) {
            if (AreaMode(m_Tool))
                ConstrainSquare(x, y);
            else if (m_Tool == kToolObject1D || m_Tool == kToolScreenManual)
                ConstrainAngle(x, y);
        } else if (control) {
            *y = m_SecondY;
        } else if (shift) {
            *x = m_SecondX;
        }
        // Applied after the keys, so a square or a held coordinate cannot exceed the tool's size.
        // The snap comes last because both steps may leave the point between snap positions.
        ClampToolSize(x, y);
    }
    SnapPoint(x, y);
}

void CRoamBase::UpdateConstrainedPointer(bool control, bool shift)
{
    m_ConstrainedX = m_PointerX;
    m_ConstrainedY = m_PointerY;
    // In the other modes the raw pointer position is kept, and that is what the magnifier then
    // centres on.
    if (MeasuringMode(m_Mode))
        Constrain(&m_ConstrainedX, &m_ConstrainedY, control, shift);
}

void CRoamBase::ConstrainSquare(double* x, double* y)
{
    // The longer side sets the size and the shorter one is stretched to it, keeping its direction:
    // from 0, 0 the point 30, -12 becomes 30, -30.
    double const dx = *x - m_FirstX, dy = *y - m_FirstY;
    if (std::fabs(dx) > std::fabs(dy))
        *y = m_FirstY + WithSign(std::fabs(dx), dy);
    else
        *x = m_FirstX + WithSign(std::fabs(dy), dx);
}

void CRoamBase::ConstrainAngle(double* x, double* y)
{
    int const n = Enlargement();
    double dx = *x - m_FirstX, dy = *y - m_FirstY;
    // The calculation runs in page pixels, so the rounding below puts the end a whole number of
    // page pixels from the first point before it is multiplied back.
    if (n > 1) {
        dx /= n;
        dy /= n;
    }
    // Turns the direction into the nearest multiple of 7.5 degrees, with the sign changed because
    // y grows downwards.
    double const k = std::round(-std::atan2(dy, dx) * kDegreesPerRadian * kStepsPerDegree);
    double const angle = 7.5 * k * kRadiansPerDegree;
    // The length is kept and only the direction changes. At n = 1 the offset 100, 10 lies at 5.7
    // degrees, so k = -1 and the angle is about 0.131; with a length of 100.5 the new offset is
    // 100, 13.
    double const length = std::sqrt(dx * dx + dy * dy);
    *x = n * std::round(std::cos(angle) * length) + m_FirstX;
    *y = n * std::round(std::sin(angle) * length) + m_FirstY;
}

// Relies on the constants of the limited tools being consecutive. The other tools may draw
// rectangles of any size.
bool CRoamBase::HasSizeLimits() const { return m_Tool >= kToolScreenAuto && m_Tool <= kToolSurfacePattern; }

void CRoamBase::ToolLimits(double* largestX, double* largestY, double* smallestX, double* smallestY)
{
    // The limits are distances between corners, one less than the number of pixels on a side, and
    // are multiplied by the enlargement to get view units.
    int const n = Enlargement();
    double largeX = 0, largeY = 0, smallX = 0, smallY = 0;
    switch (m_Tool) {
        case kToolScreenAuto: largeX = largeY = CRoamManager::MaxScreenAutoIntegral() - 1; break;
        case kToolColor: largeX = largeY = CRoamManager::MaxColorIntegral() - 1; break;
        case kToolDensity: largeX = largeY = CRoamManager::MaxDensityIntegral() - 1; break;
        case kToolBarCode: largeX = largeY = CRoamManager::MaxBarCodeIntegral() - 1; break;
        case kToolSurfacePattern:
            // Smallest and largest are equal, so the pattern frame has a fixed size: 10 wide at
            // scale 3 gives 30 - 1 = 29. Without m_Tools the limits stay 0, which holds the band
            // at its first point.
            if (m_Tools != nullptr) {
                largeX = smallX = m_Tools->SPWidth() * m_Tools->SPScale() - 1;
                largeY = smallY = m_Tools->SPHeight() * m_Tools->SPScale() - 1;
            }
            break;
        default: break;
    }
    *largestX = largeX * n;
    *largestY = largeY * n;
    *smallestX = smallX * n;
    *smallestY = smallY * n;
}

void CRoamBase::ClampToolSize(double* x, double* y)
{
    if (!HasSizeLimits())
        return;
    double largeX = 0, largeY = 0, smallX = 0, smallY = 0;
    ToolLimits(&largeX, &largeY, &smallX, &smallY);
    // Size is limited on the side where the pointer is. With a first x of 100 and a limit of 50 a
    // pointer at 30 gives dx = -70 and ends at 50.
    double const dx = *x - m_FirstX, dy = *y - m_FirstY;
    if (std::fabs(dx) > largeX)
        *x = m_FirstX + WithSign(largeX, dx);
    else if (std::fabs(dx) < smallX)
        *x = m_FirstX + WithSign(smallX, dx);
    if (std::fabs(dy) > largeY)
        *y = m_FirstY + WithSign(largeY, dy);
    else if (std::fabs(dy) < smallY)
        *y = m_FirstY + WithSign(smallY, dy);
}

void CRoamBase::ClampEdgeX(double* x, double* fixed)
{
    if (!HasSizeLimits())
        return;
    double largeX = 0, largeY = 0, smallX = 0, smallY = 0;
    ToolLimits(&largeX, &largeY, &smallX, &smallY);
    // The edge stays on its side of the fixed one, which is only read. std::clamp needs the
    // smaller limit first; ToolLimits meets that by giving 0 or the same value as the largest.
    double const d = *x - *fixed;
    *x = *fixed + WithSign(std::clamp(std::fabs(d), smallX, largeX), d);
}

void CRoamBase::ClampEdgeY(double* y, double* fixed)
{
    if (!HasSizeLimits())
        return;
    double largeX = 0, largeY = 0, smallX = 0, smallY = 0;
    ToolLimits(&largeX, &largeY, &smallX, &smallY);
    // The vertical counterpart of ClampEdgeX, with the limits for the height.
    double const d = *y - *fixed;
    *y = *fixed + WithSign(std::clamp(std::fabs(d), smallY, largeY), d);
}

// ---- Measurement ----------------------------------------------------------------------------------

void CRoamBase::Measure()
{
    if (m_Roam == nullptr)
        return;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    GetRectangle(&x0, &y0, &x1, &y1);
    // Line tools are measured from the points themselves; area tools cover whole page pixels, as
    // DrawRectangle shows them.
    if (AreaMode(m_Mode))
        AlignToPixels(&x0, &y0, &x1, &y1);
    if (m_Tools == nullptr)
        return;
    switch (m_Mode) {
        case kToolObject1D:
        case kToolObject2D:
        case kToolScreenManual: m_Tools->ShowObject(x0, y0, x1, y1, m_Mode, 2); break;
        case kToolScreenAuto: {
            SScreenResult results[kScreenResults];
            int status = 0;
            if (m_Roam->MeasureScreenAuto(x0, y0, x1, y1, results, &status))
                m_Tools->ShowScreenAuto(results, false);
            // Status 1 means that the result is still pending. The flag then makes PollAutoScreen
            // call this method again and adds the ticks to the rectangle.
            if (status == 1) {
                // Removes the ticks at the old distance, and does nothing on the first round
                // because the flag is not yet set. Only then may m_IntegrationTick change; the
                // second call draws the ticks at the new distance.
                DrawIntegrationTicks();
                m_AutoScreenPending = true;
                // Below actual pixels the squares are the page's: the tick
                // goes where the square's side ends in the view.
                m_IntegrationTick = m_Roam->IntegrateScreenSize() / std::max(1, m_Roam->ScreenScale()) - 1;
                DrawIntegrationTicks();
            } else {
                // Takes the last ticks off while the flag still lets DrawIntegrationTicks draw.
                // Clearing it first would leave them on screen.
                if (m_AutoScreenPending)
                    DrawIntegrationTicks();
                m_AutoScreenPending = false;
            }
            break;
        }
        case kToolColor: {
            float rgb[3] = {0, 0, 0};
            // If a measurement fails, nothing is sent to the tools and the last reading stays.
            if (m_Roam->MeasureColor(x0, y0, x1, y1, rgb))
                m_Tools->ShowColor(rgb, false);
            break;
        }
        case kToolDensity:
            if (m_Roam->MeasureDensity(x0, y0, x1, y1, m_Density))
                m_Tools->ShowDensity(m_Density, false);
            break;
        case kToolBarCode:
            if (m_Roam->MeasureBarCodes(x0, y0, x1, y1, m_Tools->PrepareBarCodes(), true))
                m_Tools->ShowBarCodes(false);
            break;
        case kToolSurfacePattern: {
            // Here the corners are sorted before the call, as the band may have been pulled in any
            // direction.
            if (x0 > x1)
                std::swap(x0, x1);
            if (y0 > y1)
                std::swap(y0, y1);
            int const w = m_Tools->SPWidth(), h = m_Tools->SPHeight(), s = m_Tools->SPScale();
            // At least one character is allocated, so text.data() is a valid string even for a
            // size of 0, and a failed measurement can be reported as an empty one.
            std::vector<char> text(std::max<size_t>(CRoamManager::SurfacePatternTextSize(w, h, s), 1), '\0');
            if (!m_Roam->MeasureSurfacePattern(x0, y0, x1, y1, w, h, s, text.data(), text.size()))
                text[0] = '\0';
            m_Tools->ShowSurfacePattern(text.data(), false);
            break;
        }
        default: break;
    }
}

bool CRoamBase::PollAutoScreen()
{
    if (m_Roam == nullptr)
        return false;
    // Meant to be called repeatedly: each call runs the measurement once more, and the result says
    // whether another is needed.
    if (m_Mode == kToolScreenAuto && m_AutoScreenPending)
        Measure();
    return m_AutoScreenPending;
}

void CRoamBase::TickLines(int x0, int y0, int x1, int y1)
{
    // The ticks lie inside the rectangle whichever way it was pulled: from x0 = 100 to x1 = 40 a
    // tick distance of 29 puts the line at 71, not 129.
    int const s = x1 - x0 < 0 ? -m_IntegrationTick : m_IntegrationTick;
    int const t = y1 - y0 < 0 ? -m_IntegrationTick : m_IntegrationTick;
    Line(x0 + s, y0, x0 + s, y1);
    Line(x0, y0 + t, x1, y0 + t);
}

void CRoamBase::DrawIntegrationTicks()
{
    if (m_Roam == nullptr || !m_RectPresent)
        return;
    // The conditions match those under which DrawRectangle adds the ticks, so the two can remove
    // each other's lines under XOR.
    if (m_Tool != kToolScreenAuto || !m_AutoScreenPending)
        return;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    GetRectangle(&x0, &y0, &x1, &y1);
    if (AreaMode(m_Mode))
        AlignToPixels(&x0, &y0, &x1, &y1);
    UIFocusDraw(true);
    UIXorMode();
    UIPenBlack();
    TickLines(x0, y0, x1, y1);
    UIFocusDraw(false);
}

void CRoamBase::ResetReadout(int kind)
{
    if (m_Roam == nullptr || m_Tools == nullptr)
        return;
    // Goes by m_Tool and not by m_Mode, so the caller decides through the moment of the call
    // whether the old or the new tool's readout is reset.
    switch (m_Tool) {
        case kToolObject1D:
        case kToolObject2D:
        case kToolScreenManual: m_Tools->ShowObject(0, 0, 0, 0, m_Tool, kind); break;
        case kToolScreenAuto: {
            SScreenResult results[kScreenResults] = {};
            int status = 0;
            // Kind 2 sends zeroed results. Any other kind asks for a measurement at -1, -1 and
            // shows what comes back, if the call succeeds; the density tool follows the same
            // pattern.
            if (kind == 2)
                m_Tools->ShowScreenAuto(results, true);
            else if (m_Roam->MeasureScreenAutoAt(-1, -1, results, &status))
                m_Tools->ShowScreenAuto(results, true);
            m_AutoScreenPending = false;
            break;
        }
        case kToolColor: {
            float neutral[3] = {100, 100, 100};
            m_Tools->ShowColor(neutral, true);
            break;
        }
        case kToolDensity:
            if (kind == 2) {
                SDensityResult blank[kDensityResults] = {};
                m_Tools->ShowDensity(blank, true);
            } else if (m_Roam->MeasureDensityAt(-1, -1, m_Density)) {
                m_Tools->ShowDensity(m_Density, true);
            }
            break;
        case kToolBarCode: m_Tools->ShowBarCodes(true); break;
        case kToolSurfacePattern: {
            char empty[1] = {'\0'};
            m_Tools->ShowSurfacePattern(empty, false);
            break;
        }
        default: break;
    }
}

// ---- Cursor ---------------------------------------------------------------------------------------

void CRoamBase::AdjustCursor(int x, int y, bool control, bool)
{
    if (m_Roam == nullptr) {
        UISwitchCursor(kCursorArrow);
        return;
    }
    // The arrow also stands for undecided: the later steps run only while c is still kCursorArrow,
    // so the first match wins over those that follow.
    int c = kCursorArrow;
    int W = 0, H = 0;
    ViewImageSize(&W, &H);
    if (x < W && y < H) {
        if (m_ZeroPointMode && m_CrosshairShown && m_Mode != kToolHandDrag) {
            c = kCursorCross;
        } else if (m_GuideDragMode && m_DraggedGuideShown && m_Mode != kToolHandDrag) {
            c = m_DraggedGuideVertical ? kCursorLeftRight : kCursorUpDown;
        } else {
            bool const measuring = MeasuringMode(m_Mode);
            if (m_RubberBanding && measuring)
                c = m_Mode == kToolScreenAuto && m_AutoScreenPending ? kCursorBusy : kCursorCross;
            // A handle being pulled overrides the cross set above, and a finished rectangle shows
            // that its handles can be taken up.
            if (measuring && m_RectPresent && m_RectClicked) {
                switch (m_Handle) {
                    case kHandleLeft:
                    case kHandleRight: c = kCursorLeftRight; break;
                    case kHandleTop:
                    case kHandleBottom: c = kCursorUpDown; break;
                    case kHandleWhole: c = kCursorMove; break;
                    default:
                        if (!m_RubberBanding && HitHandles(x, y))
                            c = kCursorCopyArrow;
                        break;
                }
            }
        }
        if (c == kCursorArrow && m_Mode != kToolHandDrag) {
            // Shows what a click would do. With a current selection the sign appears everywhere,
            // because any click there is used up by SelectionToolClick: it takes up a handle or
            // changes the current selection.
            if (OverGuide(x, y))
                c = kCursorCopyArrow;
            else if (m_Tool == kToolSelection
                     && (m_Selections.current >= 0 || FindSelectionHandle(x, y) >= 0 || FindSelection(x, y) >= 0))
                c = kCursorCopyArrow;
        }
        if (c == kCursorArrow) {
            int const level = m_Roam->DownSampleLevel();
            bool const smallest = level + 1 == m_Roam->ZoomLevelCount(), largest = level == 0;
            // Follows the same rules as the zoom in MouseUp: control reverses the direction, and
            // the sign for no zoom appears at the last level in that direction.
            switch (m_Mode) {
                case kToolZoomIn:
                case kToolZoomArea:
                    if (m_Mode == kToolZoomArea && m_RectPresent)
                        c = kCursorZoomArea;
                    else if (control)
                        c = smallest ? kCursorNoZoom : kCursorZoomOut;
                    else
                        c = largest ? kCursorNoZoom : m_Mode;
                    break;
                case kToolZoomOut:
                    if (control)
                        c = largest ? kCursorNoZoom : kCursorZoomIn;
                    else
                        c = smallest ? kCursorNoZoom : kCursorZoomOut;
                    break;
                // Measuring modes without a special cursor pass m_Mode on as the cursor code, so
                // the two sets of constants must agree for them. kToolZoomIn and kToolZoomArea
                // above use the same shortcut.
                default:
                    if (!MeasuringMode(m_Mode))
                        c = m_ButtonDown || m_HandLock ? kCursorClosedHand : kCursorOpenHand;
                    else if (m_Mode == kToolScreenAuto && m_AutoScreenPending)
                        c = kCursorBusy;
                    else if (m_Mode >= kToolColor && m_Mode <= kToolSurfacePattern
                             && ((control && m_RectPresent && m_RectClicked) || !m_HoverSampling))
                        c = kCursorCross;
                    else
                        c = m_Mode;
                    break;
            }
        }
    }
    UISwitchCursor(c);
}
