// The three curve plots: the tone curve ('TONE'), the predicted dot gain
// ('GAIN') and a spectrum ('SPEC'). Each core draws through the same nine
// callbacks; erasing takes the view's local coordinates, the pen's points
// the view's image coordinates. Nothing is cached: every redraw asks the
// core to draw the area again.
#pragma once

#include "viewmodel/CurveBase.h"
#include "viewmodel/GainBase.h"
#include "viewmodel/SpectralCurveBase.h"
#include "views/SatelliteCanvas.h"

// The callbacks of any of the three cores on a satellite canvas.
template <class Core>
class TCurvePlotView : public Core, public CSatelliteCanvas {
public:
    explicit TCurvePlotView(fw::PaneInfo const& info = {}, QWidget* parent = nullptr);
    ~TCurvePlotView() override;

    void UIRefreshView() override;
    void UIFocusDraw(bool focus) override;
    void UIPenRed() override;
    void UIPenGreen() override;
    void UIPenBlue() override;
    void UIPenBlack() override;
    void UIEraseRect(int left, int top, int right, int bottom) override;
    void UIMoveTo(int x, int y) override;
    void UILineTo(int x, int y) override;

    // The framework's drawing of the view: the core draws the image
    // rectangle of the local rectangle to update.
    void DrawSelf(QRect const& local);

protected:
    void DrawImageArea(QRect const& image) override;
};

class CCurveView : public TCurvePlotView<CCurveBase> {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("TONE");
    explicit CCurveView(fw::PaneInfo const& info = {}, QWidget* parent = nullptr)
        : TCurvePlotView(fw::WithClassID(info, class_ID), parent)
    {
    }
};

class CGainView : public TCurvePlotView<CGainBase> {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("GAIN");
    explicit CGainView(fw::PaneInfo const& info = {}, QWidget* parent = nullptr)
        : TCurvePlotView(fw::WithClassID(info, class_ID), parent)
    {
    }
};

class CSpectralView : public TCurvePlotView<CSpectralCurveBase> {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("SPEC");
    explicit CSpectralView(fw::PaneInfo const& info = {}, QWidget* parent = nullptr)
        : TCurvePlotView(fw::WithClassID(info, class_ID), parent)
    {
    }
};

extern template class TCurvePlotView<CCurveBase>;
extern template class TCurvePlotView<CGainBase>;
extern template class TCurvePlotView<CSpectralCurveBase>;
