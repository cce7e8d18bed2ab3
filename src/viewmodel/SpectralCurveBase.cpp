/*
 * Turns a spectrum into axes and a joined line, using drawing primitives that a derived class
 * supplies. SetSpectralData stores the samples with their maximum and requests a refresh. Draw
 * takes the plot size from its rectangle before it calls DrawSpectrum, which depends on that size.
 */
#include "viewmodel/SpectralCurveBase.h"

#include <cmath>

namespace {
// The whole number the plot's height stands for: ceil of the largest sample,
// 1 when that is 0.
int ScaleAnswer(double scale)
{
    double const top = std::ceil(scale);
    return top > 0.0 ? static_cast<int>(top) : 1;
}
} // namespace

CSpectralCurveBase::CSpectralCurveBase() = default;
CSpectralCurveBase::~CSpectralCurveBase() = default;

void CSpectralCurveBase::SetSpectralData(CSpectralDataData const* data, int* scale)
{
    if (data)
        m_Data = *data;
    // Starting at 0 keeps unset samples of -1 out of the maximum. With null data the samples
    // already held are scanned again.
    m_Scale = 0.0;
    for (int i = 0; i < CSpectralDataData::NumberSpectralDataData(); ++i) {
        double v = 0.0;
        m_Data.GetSpectralValue(i, &v);
        if (v > m_Scale)
            m_Scale = v;
    }
    if (scale)
        *scale = ScaleAnswer(m_Scale);
    UIRefreshView();
}

void CSpectralCurveBase::Draw(int left, int top, int right, int bottom)
{
    UIFocusDraw(true);
    UIEraseRect(left, top, right, bottom);
    m_Width = right - left - 1;
    m_Height = bottom - top - 1;

    UIPenBlack();
    UIMoveTo(0, 0);
    UILineTo(0, m_Height);
    UILineTo(m_Width, m_Height);

    UIPenBlue();
    DrawSpectrum();
    UIFocusDraw(false);
}

void CSpectralCurveBase::DrawSpectrum()
{
    int const s = ScaleAnswer(m_Scale);
    // The factor is 1/35, as 36 samples span 35 gaps: a width of 350 puts them about 10 pixels
    // apart.
    float const dx = 0.028571429f * static_cast<float>(m_Width);
    float const dy = static_cast<float>(m_Height) / static_cast<float>(s);
    bool first = true;
    for (int i = 0; i < CSpectralDataData::NumberSpectralDataData(); ++i) {
        double v = -1.0;
        m_Data.GetSpectralValue(i, &v);
        // The negated test also skips a NaN, which would fail every comparison.
        if (!(v >= 0.0))
            continue;
        int const x = static_cast<int>(static_cast<float>(i) * dx);
        int const y = m_Height - static_cast<int>(static_cast<float>(v) * dy);
        if (first)
            UIMoveTo(x, y);
        else
            UILineTo(x, y);
        first = false;
    }
}
