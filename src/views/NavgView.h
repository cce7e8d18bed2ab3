// CNavgView: the navigator, a reduced picture of the whole page with the part
// the page view shows outlined; dragging or clicking there moves the page
// view, a double click zooms. Its core CNavgBase holds the logic; this view
// draws for it, forwards the pointer, and runs the page's reduction in
// 6-tick slices of its idle time. There are two: one in the floating
// navigator window, one in the main window's dock.
//
// CNavgDrag: the drag of a navigator out of its dock tab, with the private
// 'vanu' marker and, once the navigator has its picture, the picture.
#pragma once

#include "platform/ui/Commander.h"
#include "platform/ui/DragAndDrop.h"
#include "platform/ui/Periodical.h"
#include "viewmodel/NavgBase.h"
#include "views/SatelliteCanvas.h"

#include <QImage>

#include <cstdint>
#include <vector>

class CNavgView : public CSatelliteCanvas, public CNavgBase, public fw::Commander, public fw::Periodical {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("NAVG");
    // Ticks of one slice of reduction work.
    static constexpr unsigned kSliceTicks = 6;

    // Commands sent up the commander chain.
    static constexpr fw::CommandT cmd_ZoomLevelsComplete = 32512;
    static constexpr fw::CommandT cmd_SwitchZoomLevel = 32513; // parameter: int* level
    static constexpr fw::CommandT cmd_ProgressOn = 32526;
    static constexpr fw::CommandT cmd_ProgressUpdate = 32527; // parameter: SProgress*
    static constexpr fw::CommandT cmd_ProgressOff = 32528;
    static constexpr fw::CommandT cmd_CheckTrafficLights = 32531;

    explicit CNavgView(fw::PaneInfo const& info = {}, QWidget* parent = nullptr, fw::Commander* super = nullptr);
    ~CNavgView() override;

    // ---- The core's callbacks ----
    void UIGetFrameSize(int& width, int& height) override;
    void UIGetFrameRect(int& left, int& top, int& right, int& bottom) override;
    void UISetImageSize(int width, int height) override;
    void UIReduceNavg(CBitMap& overview, CBitMap& thumbnail) override;
    void UIRefreshView() override;
    void UIDrawNavg(CBitMap& bitmap, SRect& source, SRect& destination) override;
    void UIEraseNavg(SRect& area) override;
    void UIErrorNavg(SRect& area) override;
    bool UIVisible() override;
    bool UIActive() override;
    void UIFocusDraw(bool begin) override;
    void UISrcMode() override;
    void UIXorMode() override;
    void UIPenPat(bool solid) override;
    void UIPenRed() override;
    void UIPenGreen() override;
    void UIPenBlue() override;
    void UIPenBlack() override;
    void UIPenWhite() override;
    void UIMoveTo(int x, int y) override;
    void UILineTo(int x, int y) override;
    void UISwitchCursor(NC_Type cursor) override;
    void UICheckTrafficLights() override;
    void UICommenceDownSample(bool visible) override;
    void UICompleteDownSample(bool stop) override;
    void UICompleteZoomLevels() override;
    void UISwitchZoomLevels(int level) override;
    void UIProgressOn() override;
    void UIProgressUpdate(SProgress& progress) override;
    void UIProgressOff() override;

    // Puts the navigator's picture on the clipboard as 'PICT', replacing
    // what it held; nothing when there is no picture (the Copy command).
    void CopyToClipboard();
    // The navigator bitmap as a picture; null when there is none.
    QImage NavigatorPicture();

    // True for the navigator with pane ID 0 (the core's primary flag).
    bool IsPrimary() const { return GetPaneID() == 0; }
    bool RefreshFlag() const { return m_Refresh; }

    // ---- Framework ----
    void SpendTime() override;
    void ClickSelf(fw::MouseDown const& md) override;
    void AdjustMouseSelf(QPoint port, uint16_t modifiers) override;
    void MouseWithin(QPoint port, uint16_t modifiers) override;
    void MouseLeave() override;

protected:
    void DrawImageArea(QRect const& image) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void Send(fw::CommandT command, void* param = nullptr) { ProcessCommand(command, param); }
    QPoint ImagePointOfPort(QPoint port) const { return LocalToImage(PortToLocal(port)); }

    bool m_Refresh = false;
};

// Scales the whole of one packed bitmap into the whole of another,
// nearest-neighbour: destination pixel (x, y) takes source pixel
// (x * source width / destination width, likewise for y). Nothing happens
// when either is empty or not packed.
void ReduceBitMap(CBitMap const& source, CBitMap& destination);

class CNavgDrag {
public:
    static constexpr fw::FlavorType kFlavorNavigator = fw::FourCharCode("vanu");
    // Pixels the outline grows above and below.
    static constexpr int kOutlineGrow = 8;

    // The drag of a press in a navigator's dock tab: startGlobal is where
    // the press was, enclosing the view whose frame the outline takes (null:
    // the navigator's superview).
    CNavgDrag(QPoint startGlobal, CNavgView* navigator, QWidget* enclosing = nullptr);
    CNavgDrag(fw::MouseDown const& md, CNavgView* navigator, QWidget* enclosing = nullptr);

    // Item 1: 'vanu' (one byte, 1, sender-only, not saved), then 'PICT'
    // when the navigator's bitmap is built.
    std::vector<fw::DragItem> const& Items() const { return m_Items; }
    // The outline in global coordinates.
    QRect Outline() const { return m_Outline; }
    // Runs the drag from the source widget; the drop's action.
    int DoDrag(QWidget* source);

private:
    std::vector<fw::DragItem> m_Items;
    QRect m_Outline;
    QPoint m_Start;
};
