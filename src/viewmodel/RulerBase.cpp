/*
 * Draws a ruler's scale and turns mouse moves on it into drags of the zero point or a guide. The
 * shared state is one pixel offset per axis, the resolution, the drag flags and the mark's last
 * position. Attach must come before mouse input has an effect: MouseDown records the press,
 * MouseMoved decides which drag it becomes and MouseUp ends it or leaves it following. Draw turns
 * units into pixels from the offset and resolution, so whatever changes either is followed by a
 * redraw.
 */
#include "viewmodel/RulerBase.h"

#include "foundation/NumberFormat.h"
#include "foundation/Units.h"
#include "viewmodel/RoamBase.h"

#include <cmath>
#include <cstdlib>

CRulerBase::CRulerBase() = default;

CRulerBase::~CRulerBase() = default;

void CRulerBase::Setup()
{
    int width = 0, height = 0;
    UIGetFrameSize(width, height);
    // A square frame counts as horizontal, since only a strictly greater height makes the ruler
    // vertical.
    m_Vertical = height > width;
    m_Units = UM_Inches;
    m_Resolution = 72.0;
    m_MarkShown = false;
}

void CRulerBase::ResetDrag()
{
    m_ButtonDown = false;
    m_Follow = false;
    m_OriginDrag = false;
    m_GuideDrag = false;
}

bool CRulerBase::ResolutionUsable() const { return std::isfinite(m_Resolution) && m_Resolution > 0.0; }

void CRulerBase::Attach(CRoamManager* roam, CRoamBase* view)
{
    m_Roam = roam;
    m_View = view;
    ResetDrag();
    m_OriginX = 0.0;
    m_OriginY = 0.0;
}

void CRulerBase::Detach()
{
    if (m_Roam == nullptr)
        return;
    m_Roam = nullptr;
    m_View = nullptr;
}

void CRulerBase::SetUnits(int units)
{
    m_Units = units;
    ResetDrag();
    UIRefreshView();
}

void CRulerBase::SetResolution(double resolution)
{
    // The origins keep their place in units; a resolution that cannot be
    // divided by (before or after) leaves them where they are.
    bool const usable = std::isfinite(resolution) && resolution > 0.0;
    if (usable && ResolutionUsable()) {
        // The origins are in pixels, so they scale with the resolution: 36 at 72 pixels per inch
        // is half an inch and becomes 72 at 144. This must run before m_Resolution is overwritten,
        // as it divides by the old value.
        m_OriginX = resolution * m_OriginX / m_Resolution;
        m_OriginY = resolution * m_OriginY / m_Resolution;
    }
    m_Resolution = resolution;
    ResetDrag();
    UIRefreshView();
}

void CRulerBase::SetLength(int length)
{
    int width = 0, height = 0;
    UIGetImageSize(width, height);
    if (m_Vertical)
        UISetImageSize(width, length);
    else
        UISetImageSize(length, height);
    ResetDrag();
    UIRefreshView();
    // Counts the mark as gone, so the next ShowMark draws a new one without first XORing the old
    // position.
    m_MarkShown = false;
}

void CRulerBase::GetOrigin(double* origin) const { *origin = m_Vertical ? m_OriginY : m_OriginX; }

void CRulerBase::SetOrigin(double origin)
{
    Origin() = origin;
    int left = 0, top = 0, right = 0, bottom = 0;
    UIGetFrameRect(left, top, right, bottom);
    Draw(left, top, right, bottom);
}

void CRulerBase::EndDrag()
{
    if (m_Roam == nullptr)
        return;
    // m_ButtonDown is left alone: while the button stays down, further moves are again measured
    // from the press point and can start another drag.
    m_Follow = false;
    m_OriginDrag = false;
    m_GuideDrag = false;
}

double CRulerBase::MajorStep(double p)
{
    // Written as a negated comparison so that NaN also lands here. The result is always positive,
    // which lets Draw divide by it.
    if (!(p >= 0.0) || p > 1000.0)
        return 0.05;
    // The fraction is dropped before the lookup: 28.35 pixels per unit counts as 28 and gives a
    // step of 4, about 113 pixels between labels.
    double const n = std::trunc(p);
    if (n <= 1)
        return 100;
    if (n <= 2)
        return 50;
    if (n <= 5)
        return 25;
    if (n <= 8)
        return 20;
    if (n <= 12)
        return 10;
    if (n <= 25)
        return 5;
    if (n <= 35)
        return 4;
    if (n <= 50)
        return 2;
    if (n <= 125)
        return 1;
    if (n <= 300)
        return 0.5;
    if (n <= 400)
        return 0.25;
    if (n <= 500)
        return 0.2;
    return 0.1;
}

// A tick of `length` pixels at the ruler's inner edge.
void CRulerBase::Tick(double position, int length, int left, int top, int right, int bottom)
{
    // Draw places its labels with this same rounding and offset; change both together or labels
    // drift from their ticks.
    int const t = int(std::lround(position)) - 1;
    (void)left;
    (void)top;
    if (m_Vertical) {
        UIMoveTo(right - length, t);
        UILineTo(right, t);
    } else {
        UIMoveTo(t, bottom - length);
        UILineTo(t, bottom);
    }
}

void CRulerBase::Draw(int a, int b, int c, int d)
{
    m_MarkShown = false;
    UIFocusDraw(true);
    SRect area{a, b, c, d};
    UIEraseRuler(area);
    // No scale without a page, nor at a resolution that cannot be divided by.
    if (m_Roam == nullptr || !ResolutionUsable()) {
        UIFocusDraw(false);
        return;
    }
    double const p = PixelsPerUnit(UM_Type(m_Units), m_Resolution);
    double const step = MajorStep(p);
    int const ascent = UIFontAscent();
    int const descent = UIFontDescent();
    double const origin = Origin();
    double const from = origin + (m_Vertical ? b : a);
    double const to = origin + (m_Vertical ? d : c);
    // Truncation goes toward zero, so a negative start would round up past the visible edge; the
    // extra step back covers that. From 0 to 600 at 72 pixels per unit and step 1, first is -1 and
    // last 9.2, giving majors from -1 to 9.
    double const first = std::trunc(from / (p * step)) * step - step;
    double const last = std::trunc(to / (p * step)) * step + step + 0.2 * step;
    int left = 0, top = 0, right = 0, bottom = 0;
    UIGetFrameRect(left, top, right, bottom);

    // More than one major tick per pixel would show nothing but ink; the cap
    // also bounds the loop for any scale.
    double const ticks = (last - first) / step + 1.0;
    double const span = std::fabs(to - from) + 4.0;
    long const count = long(std::fmin(ticks, span));
    char label[64];
    for (long i = 0; i < count; ++i) {
        double const v = first + double(i) * step;
        if (v > last)
            break;
        // A growing origin moves the scale toward smaller coordinates; the zero point sits at
        // minus the origin.
        double position = v * p - origin;
        Tick(position, kMajorTick, left, top, right, bottom);

        // Labels carry no sign: values left of the zero point count up too.
        double const magnitude = std::fabs(v);
        if (step >= 1.0)
            FormatLocalInteger(label, int(std::lround(magnitude)));
        else if (step >= 0.1)
            FormatLocalDecimal1(label, magnitude);
        else
            FormatLocalDecimal2(label, magnitude);
        int const w = UIStringWidth(label);
        int const t = int(std::lround(position)) - 1;
        if (m_Vertical)
            UIMoveTo((left + right - w) / 2, t + ascent);
        else
            UIMoveTo(t - w / 2, bottom - kMajorTick - descent);
        UIDrawString(label);

        for (int minor = 0; minor < 4; ++minor) {
            position += 0.2 * step * p;
            Tick(position, kMinorTick, left, top, right, bottom);
        }
    }
    UIFocusDraw(false);
}

// Needs drawing focus and XOR mode set by the caller. Drawing twice at the same stored position
// removes the line, so m_MarkX and m_MarkY must not change while a mark is shown.
void CRulerBase::DrawMark()
{
    int width = 0, height = 0;
    UIGetFrameSize(width, height);
    int left = 0, top = 0, right = 0, bottom = 0;
    UIGetFrameRect(left, top, right, bottom);
    UIMoveTo(m_MarkX, m_MarkY);
    if (m_Vertical)
        UILineTo(kMajorTick + (right - width), m_MarkY);
    else
        UILineTo(m_MarkX, kMajorTick + (bottom - height));
}

void CRulerBase::ShowMark(int position)
{
    if (!UIVisible() || !UIActive())
        return;
    UIFocusDraw(true);
    UIXorMode();
    int left = 0, top = 0, right = 0, bottom = 0;
    UIGetFrameRect(left, top, right, bottom);
    // The old mark has to be XORed away before its coordinates are replaced.
    if (m_MarkShown)
        DrawMark();
    if (m_Vertical) {
        m_MarkX = right - kMajorTick;
        m_MarkY = position;
    } else {
        m_MarkX = position;
        m_MarkY = bottom - kMajorTick;
    }
    m_MarkShown = true;
    DrawMark();
    UIFocusDraw(false);
}

void CRulerBase::ClearMark()
{
    if (!m_MarkShown)
        return;
    UIFocusDraw(true);
    UIXorMode();
    DrawMark();
    m_MarkShown = false;
    UIFocusDraw(false);
}

void CRulerBase::MouseDown(int x, int y)
{
    if (m_Roam == nullptr)
        return;
    m_ButtonDown = true;
    m_LastX = m_PressX = x;
    m_LastY = m_PressY = y;
}

void CRulerBase::MouseMoved(int x, int y, int speed2, int speed3)
{
    // While following, moves count with no button held.
    if (m_Roam == nullptr || (!m_ButtonDown && !m_Follow))
        return;
    int const dx = m_LastX - x;
    int const dy = m_LastY - y;
    if (dx == 0 && dy == 0)
        return;
    if (!m_GuideDrag && !m_OriginDrag) {
        // Differences are press minus current, so a move right or down is negative. On a vertical
        // ruler, 5 right and 2 down exceeds kGuideDrag and starts a guide. An exact diagonal is
        // not into the page and moves the zero point once past kOriginDrag.
        int const ex = m_PressX - x;
        int const ey = m_PressY - y;
        int const ax = std::abs(ex), ay = std::abs(ey);
        if (ex != 0 || ey != 0) {
            // Mainly away from the ruler into the page.
            bool const intoPage = m_Vertical ? (ay < ax && ex < 0) : (ax < ay && ey < 0);
            if ((ax > kGuideDrag || ay > kGuideDrag) && intoPage) {
                m_GuideDrag = true;
                if (m_View != nullptr)
                    m_View->BeginGuideDrag(m_Vertical);
            } else if ((ax > kOriginDrag || ay > kOriginDrag) && !intoPage) {
                m_OriginDrag = true;
                if (m_View != nullptr)
                    m_View->BeginOriginDrag();
            }
        }
    }
    if (m_OriginDrag) {
        if (m_View != nullptr)
            m_View->DrawGridInFrame();
        int const speed = speed3 != 0 ? 3 : speed2 != 0 ? 2 : 1;
        // Dragging 10 pixels right gives dx = -10 and lowers the origin by 10, or by 30 at triple
        // speed, so the zero point moves right.
        m_OriginX += double(dx) * speed;
        m_OriginY += double(dy) * speed;
        int left = 0, top = 0, right = 0, bottom = 0;
        UIGetFrameRect(left, top, right, bottom);
        Draw(left, top, right, bottom);
        if (m_View != nullptr)
            m_View->DrawGridInFrame();
    }
    // Updated even before a drag is recognised, so the zero point doesn't jump by the distance
    // spent reaching the threshold.
    m_LastX = x;
    m_LastY = y;
}

void CRulerBase::MouseUp(int, int, int clickCount)
{
    if (!m_ButtonDown)
        return;
    m_ButtonDown = false;
    // A single click ends following and a double click starts it; other counts leave it unchanged.
    if (clickCount == 1)
        m_Follow = false;
    else if (clickCount == 2)
        m_Follow = true;
    // Held back while following, because the drag continues with the button up. The drag flags
    // stay set until EndDrag or ResetDrag clears them.
    if (!m_Follow && m_OriginDrag && m_View != nullptr)
        m_View->EndOriginDrag();
}

void CRulerBase::AdjustCursor()
{
    if (m_Roam == nullptr)
        UISwitchCursor(0);
    else
        UISwitchCursor(m_ButtonDown || m_Follow ? 2 : 3);
}

void CRulerBase::MouseLeave() {}
