/*
 * Plots one tone curve through the view's callbacks. SetCurve stores a copy and asks for a redraw;
 * Draw erases the frame, sets the plot size, draws axes and identity, and then lets DrawCurve join
 * the points.
 */
#include "viewmodel/CurveBase.h"

#include <utility>

namespace {
constexpr int kPlotMax = 199; // the plot is 200 x 200 whatever the frame
}

CCurveBase::CCurveBase() = default;
CCurveBase::~CCurveBase() = default;

void CCurveBase::SetCurve(CToneCurveData const* curve)
{
    // A null curve keeps the previous one; the redraw is requested either way.
    if (curve)
        m_Curve = *curve;
    UIRefreshView();
}

void CCurveBase::Draw(int left, int top, int right, int bottom)
{
    UIFocusDraw(true);
    UIEraseRect(left, top, right, bottom);
    // DrawCurve scales by these two fields, so they are set before it runs.
    m_Width = kPlotMax;
    m_Height = kPlotMax;

    UIPenBlack();
    UIMoveTo(0, 0);
    UILineTo(0, m_Height);
    UILineTo(m_Width, m_Height);
    // The identity: an inverted curve runs from full to none.
    if (m_Curve.InvertColor()) {
        UIMoveTo(0, 0);
        UILineTo(m_Width, m_Height);
    } else {
        UIMoveTo(0, m_Height);
        UILineTo(m_Width, 0);
    }

    UIPenBlue();
    DrawCurve();
    UIFocusDraw(false);
}

void CCurveBase::DrawCurve()
{
    float const units = static_cast<float>(m_Curve.Units());
    if (!(units > 0.0f))
        return;
    bool first = true;
    int const n = m_Curve.NumberPoints();
    for (int i = 0; i < n && i < kToneCurveMaxPoints; ++i) {
        float a = 0, b = 0;
        m_Curve.GetPoint(i, &a, &b);
        // Skips points with a negative or NaN coordinate; the line joins their neighbours.
        if (!(a >= 0.0f && b >= 0.0f))
            continue;
        if (m_Curve.Type() != 0)
            std::swap(a, b);
        // Values above the units (an unvalidated curve) stay inside the plot.
        a = a > units ? units : a;
        b = b > units ? units : b;
        // Adding 0.5 rounds to the nearest pixel: b = 50 of 100 units gives 100 pixels up, so y =
        // 199 - 100 = 99.
        int const x = static_cast<int>(0.5f + static_cast<float>(m_Width) * a / units);
        int const y = m_Height - static_cast<int>(0.5f + static_cast<float>(m_Height) * b / units);
        if (first)
            UIMoveTo(x, y);
        else
            UILineTo(x, y);
        first = false;
    }
}
