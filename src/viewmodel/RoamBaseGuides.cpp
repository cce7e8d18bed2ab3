// The page view core: the zero point with the rulers' origins, and the
// guide lines dragged out of the rulers.
#include "viewmodel/RoamBase.h"

#include "viewmodel/CornerBase.h"
#include "viewmodel/RulerBase.h"

#include <algorithm>
#include <cmath>

namespace {

// A click within this many units of a guide takes it.
constexpr int kGuideReach = 2;

} // namespace

// ---- Ruler origins --------------------------------------------------------------------------------

void CRoamBase::SetRulerOrigins()
{
    if (m_Roam == nullptr)
        return;
    // The added 1 makes up for the 1 that DrawGrid subtracts. A crosshair at -1 gives origin 0,
    // the reset state.
    double ox = -(m_CrosshairX + 1.0), oy = -(m_CrosshairY + 1.0);
    // A selection view starts at the selection's corner, so that offset is added. With the
    // crosshair at -1 and a left edge of 200 the origin is 200, which moves zero 200 pixels
    // further left.
    if (m_Roam->SelectionView()) {
        double l = 0, t = 0, r = 0, b = 0;
        GetSelectionRect(&l, &t, &r, &b);
        ox += ImageUnit(std::round(l));
        oy += ImageUnit(std::round(t));
    }
    if (m_HorizontalRuler != nullptr)
        m_HorizontalRuler->SetOrigin(ox);
    if (m_VerticalRuler != nullptr)
        m_VerticalRuler->SetOrigin(oy);
}

void CRoamBase::ResetOrigin()
{
    if (m_Roam == nullptr)
        return;
    // -1 makes the crosshair part of both origins 0, leaving only the selection offset, if there
    // is one.
    m_CrosshairX = m_CrosshairY = -1;
    SetRulerOrigins();
    UIRefreshView();
}

void CRoamBase::ShiftRulerOrigins(double dx, double dy)
{
    if (m_Roam == nullptr)
        return;
    double o = 0;
    if (m_HorizontalRuler != nullptr) {
        // Adds to the origin the ruler holds instead of working it out from the crosshair again,
        // so a zero point already set is kept.
        m_HorizontalRuler->GetOrigin(&o);
        m_HorizontalRuler->SetOrigin(o + dx);
    }
    if (m_VerticalRuler != nullptr) {
        m_VerticalRuler->GetOrigin(&o);
        m_VerticalRuler->SetOrigin(o + dy);
    }
}

// ---- Zero point -----------------------------------------------------------------------------------

void CRoamBase::BeginOriginDrag()
{
    if (m_Roam == nullptr)
        return;
    // The origins are saved only on entering the mode. A repeated call takes the crosshair off and
    // leaves the saved values alone, so CancelOriginDrag still returns to the state before the
    // first call.
    if (!m_ZeroPointMode) {
        m_SavedOriginX = m_SavedOriginY = 0;
        if (m_HorizontalRuler != nullptr)
            m_HorizontalRuler->GetOrigin(&m_SavedOriginX);
        if (m_VerticalRuler != nullptr)
            m_VerticalRuler->GetOrigin(&m_SavedOriginY);
        if (m_RectPresent && (m_RubberBanding || !m_RectClicked))
            ClearRectangle(true);
        // Must be set before Draw, because DrawGrid reads it to choose XOR.
        m_ZeroPointMode = true;
        // The grid goes over to XOR, so that it can follow the zero point.
        int l = 0, t = 0, r = 0, b = 0;
        if (m_GridStyle == 2 && VisibleRect(&l, &t, &r, &b))
            Draw(l, t, r, b);
    } else {
        if (m_CrosshairShown) {
            // Erase before clearing the flag: DrawCrosshair does nothing once m_CrosshairShown is
            // false.
            DrawCrosshair();
            m_CrosshairShown = false;
        }
        if (m_Corner != nullptr)
            m_Corner->LeaveOriginMode();
    }
}

void CRoamBase::PlaceCrosshair()
{
    if (m_Roam == nullptr)
        return;
    if (m_RectPresent && (m_RubberBanding || !m_RectClicked))
        ClearRectangle(true);
    // A guide drag and the zero point drag exclude each other, so a running guide drag ends
    // without storing its guide.
    EndGuideDrag();
    if (!m_ZeroPointMode) {
        BeginOriginDrag();
    } else if (!m_CrosshairShown) {
        ForEachRuler([](CRulerBase* ruler) { ruler->EndDrag(); });
    }
    // The position is read only when no crosshair is on screen. One already shown stays put, since
    // changing its coordinates first would leave the old XOR lines behind.
    if (!m_CrosshairShown) {
        UIGetScrollPosition(m_CrosshairX, m_CrosshairY);
        m_CrosshairShown = true;
        DrawCrosshair();
    }
}

// Call this only in zero point mode: the saved origins are written back even if EndOriginDrag
// finds nothing to end. They go back after it, because the XOR grid can be erased only with the
// origins it was drawn with.
void CRoamBase::CancelOriginDrag()
{
    EndOriginDrag();
    UIRefreshView();
    if (m_HorizontalRuler != nullptr)
        m_HorizontalRuler->SetOrigin(m_SavedOriginX);
    if (m_VerticalRuler != nullptr)
        m_VerticalRuler->SetOrigin(m_SavedOriginY);
}

void CRoamBase::EndOriginDrag()
{
    if (m_Roam == nullptr || !m_ZeroPointMode)
        return;
    // The crosshair goes first, while the pixels under it are unchanged. Once the grid is redrawn
    // without XOR, a second XOR would no longer restore them.
    if (m_CrosshairShown) {
        DrawCrosshair();
        m_CrosshairShown = false;
    }
    if (m_GridStyle == 2) {
        DrawGridInFrame(); // erases the XOR grid
        // The flag changes between the two calls: the first still draws in XOR and so erases, the
        // second draws the lasting grid.
        m_ZeroPointMode = false;
        DrawGridInFrame();
    } else {
        m_ZeroPointMode = false;
    }
    ForEachRuler([](CRulerBase* ruler) { ruler->EndDrag(); });
    if (m_Corner != nullptr)
        m_Corner->LeaveOriginMode();
}

// ---- Guides ---------------------------------------------------------------------------------------

void CRoamBase::BeginGuideDrag(bool vertical)
{
    if (m_Roam == nullptr)
        return;
    // Starting a guide gives up an unfinished zero point and puts the rulers' old origins back.
    if (m_ZeroPointMode) {
        CancelOriginDrag();
    }
    int x = 0, y = 0;
    UIGetScrollPosition(x, y);
    if (!m_GuideDragMode) {
        if (m_RectPresent && (m_RubberBanding || !m_RectClicked))
            ClearRectangle(true);
        // The direction changed during a drag, so the old ruler is released and the old line
        // erased before StartGuideDrag overwrites the fields that describe it. A repeat in the
        // same direction only feeds the magnifier.
        StartGuideDrag(x, y, vertical);
    } else if (m_DraggedGuideVertical != vertical) {
        CRulerBase* ruler = m_DraggedGuideVertical ? m_VerticalRuler : m_HorizontalRuler;
        if (ruler != nullptr)
            ruler->EndDrag();
        DrawDraggedGuide(true);
        m_DraggedGuideShown = false;
        StartGuideDrag(x, y, vertical);
    }
    FeedMagnifier(true);
}

// Any earlier dragged line must be off the screen by now, since its position is overwritten here
// and could not be erased afterwards.
void CRoamBase::StartGuideDrag(int x, int y, bool vertical)
{
    m_GuideDragMode = true;
    m_DraggedGuideShown = true;
    m_DraggedGuideX = x;
    m_DraggedGuideY = y;
    m_DraggedGuideVertical = vertical;
    DrawDraggedGuide(true);
}

// Ends the drag without storing a guide; DropGuide is the path that keeps one. Outside a drag it
// does nothing.
void CRoamBase::EndGuideDrag()
{
    if (m_Roam == nullptr || !m_GuideDragMode)
        return;
    if (m_DraggedGuideShown) {
        DrawDraggedGuide(true);
        m_DraggedGuideShown = false;
    }
    m_GuideDragMode = false;
    ForEachRuler([](CRulerBase* ruler) { ruler->EndDrag(); });
    if (m_Corner != nullptr)
        m_Corner->LeaveOriginMode();
}

// Both comparisons are strict, so a guide at 100 is hit by 99, 100 and 101 but not by 98 or 102.
// The first match in the list wins, and -1 means none.
int CRoamBase::FindGuide(int v, SGuideList* list)
{
    if (list == nullptr)
        return -1;
    int const n = std::min(list->count, kGuideSlots);
    for (int i = 0; i < n; ++i) {
        double const p = list->positions[i];
        if (p - kGuideReach < v && v < p + kGuideReach)
            return i;
    }
    return -1;
}

// Returns the index and, through list, which guide list it belongs to; list may be null, as
// OverGuide passes it. On a miss the result is -1 and *list is null. Where two guides cross, the
// vertical one wins.
int CRoamBase::HitGuide(int x, int y, SGuideList** list)
{
    if (list != nullptr)
        *list = nullptr;
    if (m_Roam == nullptr)
        return -1;
    // Guides are stored for the first copy only, so a point in the second is folded back: with a
    // copy width of 400, x = 450 is looked up as 50.
    if (m_Roam->CylinderSeam() != 1) {
        if (x >= m_CopyWidth && m_CopyWidth > 0)
            x -= m_CopyWidth;
        if (y >= m_CopyHeight && m_CopyHeight > 0)
            y -= m_CopyHeight;
    }
    int i = FindGuide(x, &m_VerticalGuides);
    if (i >= 0) {
        if (list != nullptr)
            *list = &m_VerticalGuides;
        return i;
    }
    i = FindGuide(y, &m_HorizontalGuides);
    if (i >= 0 && list != nullptr)
        *list = &m_HorizontalGuides;
    return i;
}

bool CRoamBase::OverGuide(int x, int y) { return HitGuide(x, y, nullptr) >= 0; }

void CRoamBase::RemoveGuide(int index, SGuideList* list)
{
    if (list == nullptr || index < 0 || index >= list->count || index >= kGuideSlots)
        return;
    // Taken before the entries move down, since the slot holds another guide or none afterwards.
    int const v = ImageUnit(list->positions[index]);
    for (int i = index; i + 1 < list->count; ++i)
        list->positions[i] = list->positions[i + 1];
    --list->count;
    // Guides on one pixel share a single line. In 50, 50, 80, removing the first leaves a
    // neighbour at 50, so erasing the line would hide a guide that still exists. The list is
    // sorted, so looking at both neighbours is enough.
    bool const before = index > 0 && ImageUnit(list->positions[index - 1]) == v;
    bool const after = index < list->count && ImageUnit(list->positions[index]) == v;
    if (before || after)
        return; // the line stays for the other guide
    // Drawing the dotted line once more in XOR takes it off the screen.
    m_DraggedGuideShown = true;
    m_DraggedGuideVertical = list->vertical;
    m_DraggedGuideX = list->vertical ? v : 0;
    m_DraggedGuideY = list->vertical ? 0 : v;
    // Passes false because stored guides are drawn dotted, and only the same pattern cancels them.
    DrawDraggedGuide(false);
}

void CRoamBase::DropGuide()
{
    if (m_Roam == nullptr)
        return;
    // A drop in the second copy is stored at its place in the first, 450 becoming 50 for a copy
    // width of 400. AddGuide then also ends the drag.
    if (m_DraggedGuideVertical) {
        int x = m_DraggedGuideX;
        if (x >= m_CopyWidth && m_CopyWidth > 0)
            x -= m_CopyWidth;
        AddGuide(x, &m_VerticalGuides);
    } else {
        int y = m_DraggedGuideY;
        if (y >= m_CopyHeight && m_CopyHeight > 0)
            y -= m_CopyHeight;
        AddGuide(y, &m_HorizontalGuides);
    }
}

// Inserts the guide in ascending order, which DrawGuideList and RemoveGuide rely on. At most
// kGuideSlots - 1 guides are kept; with a full or null list nothing is stored, but the drag still
// ends.
void CRoamBase::AddGuide(int position, SGuideList* list)
{
    if (list != nullptr && list->count >= 0 && list->count + 1 < kGuideSlots) {
        // The solid dragged line is erased now, because its fields are reused below for the dotted
        // line.
        DrawDraggedGuide(true);
        m_DraggedGuideShown = false;
        int at = list->count;
        // Stops behind an equal position: adding 50 to 50, 80 puts it at index 1.
        while (at > 0 && list->positions[at - 1] > position)
            --at;
        for (int i = list->count; i > at; --i)
            list->positions[i] = list->positions[i - 1];
        list->positions[at] = position;
        ++list->count;
        bool const before = at > 0 && ImageUnit(list->positions[at - 1]) == position;
        bool const after = at + 1 < list->count && ImageUnit(list->positions[at + 1]) == position;
        // If a neighbour already shows a line on this pixel, a second XOR would erase it.
        if (!before && !after) {
            // The new guide's line: the dragged guide's dotted XOR line at its place.
            bool const vertical = list->vertical;
            m_DraggedGuideShown = true;
            m_DraggedGuideVertical = vertical;
            m_DraggedGuideX = vertical ? position : 0;
            m_DraggedGuideY = vertical ? 0 : position;
            DrawDraggedGuide(false);
            // Clearing the flag without drawing leaves the dotted line on screen; otherwise
            // EndGuideDrag would draw over it.
            m_DraggedGuideShown = false;
        }
    }
    EndGuideDrag();
}
