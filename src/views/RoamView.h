// CRoamView: the main window's page view (pane 241 of layout 1000).
//
// Everything the view decides lives in its core CRoamBase; this class draws
// the core's callbacks on a canvas, turns pointer, key, activation, idle and
// resize events into calls on the core, and sends the core's zoom and
// selection requests up the commander chain as commands.
//
// The view is its own scrolling view: it keeps the image size (the page at
// the zoom level, up to millions of pixels a side) and the scroll position
// itself, and its canvas is only the size of its frame, so that no widget
// or store ever grows with the page. Image coordinates are the page's; the
// frame's top-left shows the image point at the scroll position.
//
// Drawing: the canvas is the backing store. What the core draws outside an
// update (the XOR overlays while the pointer moves) lands at once; a
// refreshed area is drawn through CRoamBase::Draw at the next paint, as the
// bounding box of what is pending, clipped to it. A scroll with redraw moves
// the pixels already there and draws only the exposed strips.
//
// Printing by panels: the frame becomes the printer's printable area, each
// panel is scrolled to without redraw and drawn in bands onto the print
// system's pages; the view gets its own frame back afterwards.
//
// Main thread only.
#pragma once

#include "platform/ui/Canvas.h"
#include "platform/ui/Commander.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/Periodical.h"
#include "platform/ui/View.h"
#include "viewmodel/RoamBase.h"
#include "views/SatelliteCanvas.h"

#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QSize>

#include <optional>

namespace fw {
class PrintSystem;
}

class CRoamView : public CRoamBase, public fw::View, public fw::Commander, public fw::Periodical {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("ROAM");
    // The pane of the main window's layout that holds the page view.
    static constexpr fw::PaneIDT kMainWindowPaneID = 241;

    // Commands sent up the chain.
    enum : fw::CommandT {
        kCmdViewResized = 32503,
        kCmdZoomIn = 32510,
        kCmdZoomOut = 32511,
        kCmdSetZoomLevel = 32513, // parameter: the address of an int holding the level
        kCmdSelectionChanged = 32514
    };

    static constexpr unsigned kAntsInterval = 4;       // ticks between two outline steps
    static constexpr unsigned kBusyFrameInterval = 10; // ticks between two busy-cursor frames
    // The grey pen pattern, and the two outline patterns.
    static constexpr fw::Pattern8 kPenPattern = satellite::kPenPattern;
    static constexpr fw::Pattern8 kAntsForward{0xF8, 0xF0, 0xE1, 0xC3, 0x87, 0x0F, 0x1E, 0x3C};
    static constexpr fw::Pattern8 kAntsBackward{0x1E, 0x0F, 0x87, 0xC3, 0xE1, 0xF0, 0x7C, 0x3C};
    // Cursor numbers 0 to kLastCursorNumber are known; higher ones change nothing.
    static constexpr int kLastCursorNumber = 22;

    explicit CRoamView(fw::PaneInfo const& info = {}, QWidget* parent = nullptr, fw::Commander* super = nullptr);
    ~CRoamView() override;

    // ---- The core's callbacks ----
    void UIRefreshView() override;
    void UIGetFrameSize(int& width, int& height) override;
    void UIGetFrameRect(int& left, int& top, int& right, int& bottom) override;
    void UIGetImageSize(int& width, int& height) override;
    void UISetImage(int width, int height, int x, int y) override;
    void UIGetScrollPosition(int& x, int& y) override;
    void UIScrollImageTo(int x, int y, bool redraw) override;
    void UIDrawRoam(CBitMap& bitmap, int factor) override;
    void UIEraseRoam(SRect& rect) override;
    void UIErrorRoam(SRect& rect) override;
    void UIPendingRoam(SRect& rect) override;
    void UIMousePosition(int x, int y) override;
    bool UIVisible() override;
    bool UIActive() override;
    void UIMarchingAnts(bool on, bool forward) override;
    void UIShiftPattern() override;
    void UIFocusDraw(bool begin) override;
    void UISrcMode() override;
    void UIXorMode() override;
    void UIPenPat(bool solid) override;
    void UIPenAnts(int x, int y) override;
    void UIPenRed() override;
    void UIPenBlue() override;
    void UIPenGreen() override;
    void UIPenBlack() override;
    void UIPenWhite() override;
    void UIPenGrey() override;
    void UIPenLightGrey() override;
    void UIMoveTo(int x, int y) override;
    void UILineTo(int x, int y) override;
    void UIFrameCircle(int x, int y, int radius) override;
    void UIDrawString(char const* text) override;
    int UIStringWidth(char const* text) override;
    int UIFontAscent() override;
    int UIFontDescent() override;
    void UISwitchCursor(int cursor) override;
    void UISwitchZoomLevels(int level) override;
    void UISelectionChanged() override;
    void UIZoomIn() override;
    void UIZoomOut() override;

    // ---- The framework's events ----
    void ClickSelf(fw::MouseDown const& md) override;
    void AdjustMouseSelf(QPoint port, uint16_t modifiers) override;
    void MouseEnter(QPoint port, uint16_t modifiers) override;
    void MouseWithin(QPoint port, uint16_t modifiers) override;
    void MouseLeave() override;
    bool HandleKeyPress(fw::KeyEvent const& key) override;
    // The outline animation, the automatic screen poll and the busy cursor.
    void SpendTime() override;

    // The flags the core takes from an event's modifiers: either Control
    // key, either Shift key.
    static bool ControlFlag(uint16_t modifiers);
    static bool ShiftFlag(uint16_t modifiers);
    // The cursor of number n (not the busy cursor, 1); false for a number that changes nothing.
    static bool CursorOfNumber(int n, fw::CursorSpec* cursor);

    // ---- The scrolling view ----
    QPoint GetScrollPosition() const { return m_Scroll; }
    QSize GetFrameSize() const;
    // A frame-local point in image coordinates.
    QPoint LocalToImage(QPoint local) const { return local + m_Scroll; }
    // Scrolls to (x, y) pinned to the image; false when the position did not change.
    bool ScrollPinnedImageTo(int x, int y, bool redraw);
    bool ScrollPinnedImageBy(int dx, int dy, bool redraw);
    // Marks a frame-local area for drawing at the next update.
    void RefreshLocal(QRect const& local);
    // An area waits to be drawn (an update event is pending).
    bool UpdatePending() const { return !m_Invalid.isEmpty(); }
    // Draws the pending area now (what the next paint would do first).
    void UpdateNow();

    // ---- Printing by panels ----
    // Panels across and down at the current frame (at least 1 each).
    void CountPanels(int* across, int* down);
    // The framework's request to show panel (h, v), both from 1: scrolls to
    // its top-left without redraw; false (refused) past the panel count.
    bool ScrollToPanel(int h, int v);
    // Prints every panel, row by row, a page each, onto the print system.
    // False when the printer has no printable area or cannot start, or the
    // document was not handed over whole.
    bool PrintPanels(fw::PrintSystem& system);

    // ---- State, for the shell and the tests ----
    fw::Canvas const& GetCanvas() const { return m_Canvas; }
    fw::Pattern8 AntsPattern() const { return m_Ants; }
    bool AntsRunning() const { return m_AntsRunning; }
    unsigned NextAntsTime() const { return m_NextAnts; }
    bool BusyFlag() const { return m_Busy; }

protected:
    // What the view hands the core, one call each: virtual so that a test
    // can watch the events arrive.
    virtual void CoreMouseDown(int x, int y, bool control, bool shift);
    virtual void CoreMouseMoved(int x, int y, bool control, bool shift);
    virtual void CoreMouseUp(int x, int y, bool control, bool shift, int clicks);
    virtual void CoreAdjustCursor(int x, int y, bool control, bool shift);
    virtual void CoreClearFeedback(bool keepAction);
    virtual void CoreHandleDelete();
    virtual void CoreIdle();
    virtual bool CorePollAutoScreen();
    virtual void CoreDraw(int left, int top, int right, int bottom);
    // The core prints in duplex view.
    virtual bool PrintingDuplex();
    // Some of the view is exposed on screen.
    virtual bool Exposed() const;

    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool event(QEvent* e) override;

private:
    // Sends a command up the commander chain.
    void Send(fw::CommandT command, void* param = nullptr);
    // Scrolls (pinned or not); the exposed strips are drawn when redraw is
    // set; false when the position did not change.
    bool ScrollTo(QPoint to, bool redraw, bool pinned);
    QPoint Pinned(QPoint p) const;
    // Draws a frame-local area through the core, clipped to it.
    void DrawLocal(QRect const& local);
    void Fill(SRect const& rect, fw::RGBColor colour);
    // The canvas the callbacks draw on: the view's own, or a print band.
    fw::Canvas& Target() { return m_Print != nullptr ? *m_Print : m_Canvas; }
    void StopBusyCursor();
    // The view's store follows its frame, also while hidden (Qt sends hidden
    // widgets no resize events).
    void SyncStore();
    // The pointer, where it rests over the view, as a move to the image
    // point now under it (after the image changed beneath it).
    void PointerStill();
    // Ends the tool's action where the window stopped being the one the
    // operator works in.
    void FollowActivity();

    fw::Canvas m_Canvas;
    fw::Canvas* m_Print = nullptr;
    QPoint m_StoreOffset{0, 0};            // the store's top-left in the frame
    std::optional<QSize> m_PrintFrame;     // the frame while printing
    std::optional<QRect> m_DrawClip;       // frame-local, while an update draws
    QRegion m_Invalid;                     // frame-local, waiting to be drawn
    QPoint m_Scroll{0, 0};
    fw::Pattern8 m_Ants = kAntsForward;
    bool m_AntsRunning = false;
    unsigned m_NextAnts = 0;
    bool m_Busy = false;
    bool m_PointerRecheck = false;
    // A press taken while another window was the active one: the view
    // answers as active until its release.
    bool m_PressTaken = false;
    // The window was the one worked in (itself or a palette active).
    bool m_WorkedIn = false;
    fw::AnimatedCursor m_BusyCursor;
};

// Registers the page view's class with the layout loader.
void RegisterRoamViewClass();
