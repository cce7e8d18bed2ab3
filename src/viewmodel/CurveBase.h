// The tone-curve plot of the tone-curve window: one colour's curve in a fixed
// 200 x 200 plot, drawn through the view's pen callbacks. Platform-free; the
// view derives from it and supplies the callbacks.
#pragma once

#include "database/ToneCurve.h"

class CCurveBase {
public:
    CCurveBase();
    virtual ~CCurveBase();
    CCurveBase(CCurveBase const&) = delete;
    CCurveBase& operator=(CCurveBase const&) = delete;

    // Copies the curve and asks the view to redraw.
    void SetCurve(CToneCurveData const* curve);
    // Draws into the frame (left, top, right, bottom); the plot itself is
    // always 200 x 200 pixels from the frame's origin.
    void Draw(int left, int top, int right, int bottom);

    CToneCurveData const& Curve() const { return m_Curve; }

    // The view's callbacks. Plot coordinates grow downward.
    virtual void UIRefreshView() = 0;
    virtual void UIFocusDraw(bool focus) = 0;
    virtual void UIPenRed() = 0;
    virtual void UIPenGreen() = 0;
    virtual void UIPenBlue() = 0;
    virtual void UIPenBlack() = 0;
    virtual void UIEraseRect(int left, int top, int right, int bottom) = 0;
    virtual void UIMoveTo(int x, int y) = 0;
    virtual void UILineTo(int x, int y) = 0;

protected:
    void DrawCurve();

    int m_Height = 0;
    int m_Width = 0;
    CToneCurveData m_Curve;
};
