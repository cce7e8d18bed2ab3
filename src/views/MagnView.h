// CMagnView: the magnifier, an enlarged picture of the page round the page
// view's pointer with the marks of the current measurement. Its core
// CMagnBase, driven by the page view's core, decides what to draw; the view
// only draws. No mouse, key or idle handling.
#pragma once

#include "viewmodel/MagnBase.h"
#include "views/SatelliteCanvas.h"

class CMagnView : public CSatelliteCanvas, public CMagnBase {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("MAGN");

    explicit CMagnView(fw::PaneInfo const& info = {}, QWidget* parent = nullptr);
    ~CMagnView() override;

    // ---- The core's callbacks ----
    bool UIVisible() override;
    void UIDrawMagn(CBitMap& source, int enlargement, SMeasure* measure) override;
    void UIEraseMagn() override;
    void UIFocusDraw(bool begin) override;
    void UIGetLimits(int& width, int& height) override;
    void UIPenRed() override;
    void UIPenBlue() override;
    void UIPenBlack() override;
    void UIXorMode() override;
    void UIPenPat(bool solid) override;
    void UIPenWidth(int width) override;
    void UIMoveTo(int x, int y) override;
    void UILineTo(int x, int y) override;

    // Where the enlarged bitmap goes in a frame of width x height: the
    // destination rectangle of the scaled copy (it may run past the frame).
    static QRect MagnifiedRect(int frameWidth, int frameHeight, int bitmapWidth, int bitmapHeight, int factor);

protected:
    void DrawImageArea(QRect const& image) override;
};
