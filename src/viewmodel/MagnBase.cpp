/*
 * Draws one complete magnifier picture per call, from the arguments alone. The enlarged bitmap
 * comes first, then the measurement, the seam, the crop selections and the centre cell in normal
 * mode, and finally the crosshair and guides in inverting mode. Image positions become magnifier
 * pixels through their distance from (cx, cy) times the cell size r by s, and marks that fall
 * outside the view are left out.
 */
#include "viewmodel/MagnBase.h"

#include "viewmodel/RoamBase.h"

#include <algorithm>
#include <cmath>

namespace {

int CentreX(SRect const& r) { return (r.left + r.right) / 2; }
int CentreY(SRect const& r) { return (r.top + r.bottom) / 2; }

// A position snapped to the middle of its enlarged pixel.
int Snap(int position, int enlargement)
{
    if (enlargement < 2)
        return position;
    int const cell = position >= 0 ? position / enlargement : -((-position + enlargement - 1) / enlargement);
    return cell * enlargement + enlargement / 2;
}

int Whole(double v) { return int(std::floor(v)); }

} // namespace

CMagnBase::CMagnBase() = default;

CMagnBase::~CMagnBase() = default;

// The result keeps the size of the centre cell, so at enlargement n it covers n x n image pixels
// while the offset still counts single ones.
void CMagnBase::CellRect(SRect* cell, int x, int y, int cx, int cy, int r, int s, SRect* centre)
{
    int const e = r * (x - cx);
    int const f = s * (y - cy);
    cell->left = centre->left + e;
    cell->right = centre->right + e;
    cell->top = centre->top + f;
    cell->bottom = centre->bottom + f;
}

void CMagnBase::FrameCell(SRect* cell, int width, int height)
{
    // Tests for both edges beyond the same side. A cell that is partly visible is outlined whole
    // and may pass coordinates outside the view to the callbacks.
    if ((cell->left < 0 && cell->right < 0) || (cell->top < 0 && cell->bottom < 0)
        || (cell->left >= width && cell->right >= width) || (cell->top >= height && cell->bottom >= height))
        return;
    UIMoveTo(cell->left, cell->top);
    // Right and bottom are exclusive, hence the - 1 for the last pixel inside.
    UILineTo(cell->right - 1, cell->top);
    UILineTo(cell->right - 1, cell->bottom - 1);
    UILineTo(cell->left, cell->bottom - 1);
    UILineTo(cell->left, cell->top);
}

void CMagnBase::VerticalMark(int x, int cx, int r, int width, int height, int sx)
{
    auto line = [&](int g) {
        if (g >= 0 && g <= width) {
            UIMoveTo(g, 0);
            UILineTo(g, height);
        }
    };
    // A nonzero sx says the image is doubled across: x must lie in the first copy, 0 to sx - 1,
    // and the line is drawn there and again sx further on. With sx = 0 there is one line and no
    // range test on x.
    if (sx != 0) {
        if (x < 0 || x >= sx)
            return;
        line(r * (x - cx) + width / 2);
        line(r * (x + sx - cx) + width / 2);
    } else {
        line(r * (x - cx) + width / 2);
    }
}

// The same as VerticalMark with the axes exchanged: sy is the distance to the second copy
// downward, 0 for none.
void CMagnBase::HorizontalMark(int y, int cy, int s, int width, int height, int sy)
{
    auto line = [&](int g) {
        if (g >= 0 && g <= height) {
            UIMoveTo(0, g);
            UILineTo(width, g);
        }
    };
    if (sy != 0) {
        if (y < 0 || y >= sy)
            return;
        line(s * (y - cy) + height / 2);
        line(s * (y + sy - cy) + height / 2);
    } else {
        line(s * (y - cy) + height / 2);
    }
}

void CMagnBase::Draw(CBitMap* source, int n, int cx, int cy, SMeasure* measure, SGuideList* vertical,
                     int verticalMark, SGuideList* horizontal, int horizontalMark, SRoamSelections* selections,
                     int sx, int sy)
{
    UIFocusDraw(true);
    if (source != nullptr)
        UIDrawMagn(*source, n, measure);
    int w = 0, h = 0;
    UIGetLimits(w, h);
    // Whole magnifier pixels per image pixel; the remainder of the division is not used. A width
    // of 340 gives r = 10.
    int const r = w / kSourceSize;
    int const s = h / kSourceSize;
    // The centre cell is n image pixels wide and high: with w = 330, r = 10 and n = 4 it runs from
    // 145 to 185. The other cells are offsets of this one, so it is computed first.
    SRect centre{w / 2 - (n * r) / 2, h / 2 - (n * s) / 2, w / 2 + (n * r) / 2, h / 2 + (n * s) / 2};
    SRect cell;

    if (measure != nullptr) {
        UIPenBlue();
        SRect first, second;
        CellRect(&first, measure->left, measure->top, cx, cy, r, s, &centre);
        CellRect(&second, measure->right, measure->bottom, cx, cy, r, s, &centre);
        FrameCell(&first, w, h);
        // The second end gets its cell only once it is fixed; the line or rectangle to it is drawn
        // regardless.
        if (measure->fixed)
            FrameCell(&second, w, h);
        if (measure->area) {
            // The other two corners of the rectangle, made by mixing the coordinates of the two
            // ends.
            CellRect(&cell, measure->left, measure->bottom, cx, cy, r, s, &centre);
            FrameCell(&cell, w, h);
            CellRect(&cell, measure->right, measure->top, cx, cy, r, s, &centre);
            FrameCell(&cell, w, h);
            int const x0 = CentreX(first), y0 = CentreY(first), x1 = CentreX(second), y1 = CentreY(second);
            // Crop lines run across the whole view through the corner cells' centres; otherwise a
            // closed rectangle joins the four centres.
            if (measure->cropLines) {
                for (int x : {x0, x1})
                    if (x >= 0 && x <= w) {
                        UIMoveTo(x, 0);
                        UILineTo(x, h);
                    }
                for (int y : {y0, y1})
                    if (y >= 0 && y <= h) {
                        UIMoveTo(0, y);
                        UILineTo(w, y);
                    }
            } else {
                UIMoveTo(x0, y0);
                UILineTo(x1, y0);
                UILineTo(x1, y1);
                UILineTo(x0, y1);
                UILineTo(x0, y0);
            }
        } else {
            UIMoveTo(CentreX(first), CentreY(first));
            UILineTo(CentreX(second), CentreY(second));
        }
    }

    if (sx != 0 || sy != 0) {
        UIPenRed();
        UIPenPat(false);
        // Where the second copy of the image begins. A seam position of 0 means not doubled in
        // that direction, so no line is drawn for it.
        int const gx = (sx - cx) * r + w / 2;
        if (sx != 0 && gx >= 0 && gx <= w) {
            UIMoveTo(gx, 0);
            UILineTo(gx, h);
        }
        int const gy = (sy - cy) * s + h / 2;
        if (sy != 0 && gy >= 0 && gy <= h) {
            UIMoveTo(0, gy);
            UILineTo(w, gy);
        }
    }

    if (selections != nullptr && selections->viewFlag1 != 0 && selections->count > 0) {
        UIPenBlue();
        bool const currentOnly = selections->viewFlag2 != 0;
        // The count is limited to the slots the array has.
        int const count = std::min(selections->count, kCropRectSlots);
        for (int i = 0; i < count; ++i) {
            bool const current = i == selections->current;
            // With viewFlag2 set the other selections are skipped, except that a single selection
            // is drawn even when it is not the current one.
            if (!current && currentOnly && count != 1)
                continue;
            double const* rect = selections->rects[i];
            int const left = int(std::lround(rect[0])), top = int(std::lround(rect[1]));
            int const right = int(std::lround(rect[2])), bottom = int(std::lround(rect[3]));
            // Solid for the current selection, dotted for others shown beside it.
            UIPenPat(currentOnly || current);
            VerticalMark(left, cx, r, w, h, sx);
            VerticalMark(right, cx, r, w, h, sx);
            HorizontalMark(top, cy, s, w, h, sy);
            HorizontalMark(bottom, cy, s, w, h, sy);
            UIPenPat(true);
            for (int corner = 0; corner < 4; ++corner) {
                // Bit 0 of the corner number picks right over left, bit 1 bottom over top, so 0 to
                // 3 visit the four corners.
                CellRect(&cell, corner & 1 ? right : left, corner & 2 ? bottom : top, cx, cy, r, s, &centre);
                FrameCell(&cell, w, h);
            }
        }
    }

    UIPenRed();
    UIPenPat(true);
    FrameCell(&centre, w, h);

    // The crosshair or dragged guide, and the guides, invert: each is undone
    // by drawing it again, so two marks on one line must be drawn once.
    UIXorMode();
    UIPenBlack();
    if (verticalMark >= 0) {
        // A position in the second copy is brought back to the first, since VerticalMark accepts
        // positions below sx and draws both copies itself. With sx = 500, 620 becomes 120.
        int x = sx != 0 && verticalMark >= sx ? verticalMark - sx : verticalMark;
        VerticalMark(Snap(x, n), cx, r, w, h, sx);
    }
    if (horizontalMark >= 0) {
        int y = sy != 0 && horizontalMark >= sy ? horizontalMark - sy : horizontalMark;
        HorizontalMark(Snap(y, n), cy, s, w, h, sy);
    }
    UIPenPat(false);
    for (SGuideList const* list : {vertical, horizontal}) {
        if (list == nullptr)
            continue;
        bool const across = list == vertical;
        // A damaged count can neither go negative nor run past the slots.
        int const count = std::clamp(list->count, 0, kGuideSlots);
        bool any = false;
        int previous = 0;
        for (int i = 0; i < count; ++i) {
            int const position = Snap(Whole(list->positions[i]), n);
            // Guides that fall into the same enlarged pixel would cancel each other: at n = 4,
            // positions 10 and 11 both snap to 10. Just the previous position is compared, so
            // equal ones have to be neighbours in the list.
            if (any && position == previous)
                continue;
            any = true;
            previous = position;
            if (across)
                VerticalMark(position, cx, r, w, h, sx);
            else
                HorizontalMark(position, cy, s, w, h, sy);
        }
    }
    UIFocusDraw(false);
}

void CMagnBase::Clear()
{
    UIFocusDraw(true);
    UIEraseMagn();
    UIFocusDraw(false);
}
