// CRulerView: a ruler along the top or the left edge of the page view, with
// its scale, labels, pointer mark and draggable guides; its core CRulerBase
// decides the orientation from the frame's shape once the layout placed it.
#pragma once

#include "platform/ui/Layout.h"
#include "viewmodel/RulerBase.h"
#include "views/SatelliteCanvas.h"

#include <string>

class CRulerView : public CRulerBase, public CSatelliteCanvas, public fw::LayoutFinish {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("RULE");
    // The rulers' text style.
    static constexpr fw::ResIDT kTextTraitsID = 134;

    // A ruler built in code (frame size given) is set up at once; one built
    // from a layout is set up when the layout is complete.
    CRulerView(fw::PaneInfo const& info, QWidget* parent, QSize frame);
    explicit CRulerView(fw::PaneInfo const& info = {}, QWidget* parent = nullptr);
    ~CRulerView() override;

    void FinishCreateSelf() override;

    // ---- The core's callbacks ----
    void UIScrollImageTo(int x, int y, bool refresh) override;
    void UIGetFrameSize(int& width, int& height) override;
    void UIGetFrameRect(int& left, int& top, int& right, int& bottom) override;
    void UIGetImageSize(int& width, int& height) override;
    void UISetImageSize(int width, int height) override;
    void UIRefreshView() override;
    bool UIVisible() override;
    bool UIActive() override;
    void UIEraseRuler(SRect& area) override;
    void UIFocusDraw(bool begin) override;
    void UIXorMode() override;
    void UIMoveTo(int x, int y) override;
    void UILineTo(int x, int y) override;
    void UISwitchCursor(int cursor) override;
    void UIDrawString(char const* text) override;
    int UIStringWidth(char const* text) override;
    int UIFontAscent() override;
    int UIFontDescent() override;

    // ---- Framework ----
    void ClickSelf(fw::MouseDown const& md) override;
    void AdjustMouseSelf(QPoint port, uint16_t modifiers) override;
    void MouseWithin(QPoint port, uint16_t modifiers) override;
    void MouseLeave() override;

protected:
    void DrawImageArea(QRect const& image) override;

private:
    bool StacksLabel(std::string const& text);

    fw::CursorSpec m_Cursor;
};
