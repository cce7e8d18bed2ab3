// The reflectance plot of the spectral window: the 36 samples of one spectral
// colour (380 to 730 nm), scaled to the next whole number above the largest
// sample. Unset samples (-1) are skipped and the line joins across them.
#pragma once

#include "measure/spectral/SpectralData.h"

class CSpectralCurveBase {
public:
    CSpectralCurveBase();
    virtual ~CSpectralCurveBase();
    CSpectralCurveBase(CSpectralCurveBase const&) = delete;
    CSpectralCurveBase& operator=(CSpectralCurveBase const&) = delete;

    // Copies the spectrum, answers the vertical scale (ceil of the largest
    // sample, 1 when that is 0) and asks the view to redraw.
    void SetSpectralData(CSpectralDataData const* data, int* scale);
    void Draw(int left, int top, int right, int bottom);

    double Scale() const { return m_Scale; }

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
    void DrawSpectrum();

    int m_Height = 0;
    int m_Width = 0;
    double m_Scale = 0.0;
    CSpectralDataData m_Data;
};
