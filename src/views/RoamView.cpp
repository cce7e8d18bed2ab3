/*
 * Shows a page image larger than the window through a scrolling frame, and stands between the
 * window system and the drawing core. Mouse, key and idle events are turned into image coordinates
 * and flags and go to the core through the Core methods; the core answers through the UI methods,
 * which draw, scroll or send commands. Drawing lands in an off-screen store, and paintEvent copies
 * that store to the widget. m_Scroll, the image point at the frame's top left, links both sides.
 * Printing reuses the same drawing path with a page-sized frame and a band as the store.
 */
#include "views/RoamView.h"

#include "foundation/Memory.h"
#include "platform/ui/Keys.h"
#include "platform/ui/Layout.h"
#include "platform/ui/PressActivation.h"
#include "platform/ui/PrintSystem.h"
#include "platform/ui/Registry.h"
#include "raster/BitMap.h"
#include "views/SatelliteCanvas.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// The views' standard pens.
using satellite::kBlack;
using satellite::kBlue;
using satellite::kGreen;
using satellite::kGrey;
using satellite::kLightGrey;
using satellite::kOrange;
using satellite::kRed;
using satellite::kWhite;

// The longest text the core's strings carry.
constexpr size_t kMaxText = 255;
// A print band holds at most this many pixels (16 MB of store).
constexpr int kPrintBandPixels = 4 * 1024 * 1024;

fw::CursorSpec Theme(int kind) { return {fw::CursorSpec::Kind::Theme, kind}; }
fw::CursorSpec Colour(int id) { return {fw::CursorSpec::Kind::Color, id}; }

// The store rectangle of a QuickDraw rectangle in local coordinates.
QRect ToQRect(SRect const& r) { return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)); }

// Panels needed to cover a length with frames of a size (at least one).
int PanelsOf(int length, int frame) { return frame <= 0 || length <= frame ? 1 : (length + frame - 1) / frame; }

} // namespace

CRoamView::CRoamView(fw::PaneInfo const& info, QWidget* parent, fw::Commander* super)
    : fw::View(fw::WithClassID(info, class_ID), parent),
      fw::Commander(super),
      m_BusyCursor(fw::AnimatedCursor::Standard())
{
    // Qt need not erase the background first, because paintEvent covers the whole exposed
    // rectangle from the store.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
    SetFocusWidget(this);
    m_Canvas.Resize(size());
    // Whatever is drawn into the store asks for a repaint of that area, so the core can draw at
    // any time, outside a paint event too, and still reach the screen.
    m_Canvas.SetTouchedHandler([this](QRect const& r) { update(r); });
    // A change between two other windows (a palette and a dialog) reaches
    // no event of this view.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::focusWindowChanged, this, [this] { FollowActivity(); });
}

CRoamView::~CRoamView()
{
    // The animation and the polls end with the view.
    StopIdling();
    // Idling and repeating are separate registrations: the first is started for the marching
    // outline, the second for the busy cursor, so both are ended here.
    StopRepeating();
    if (m_BusyCursor.IsRunning())
        m_BusyCursor.Stop();
}

// ---- The core's callbacks ---------------------------------------------------

void CRoamView::UIRefreshView() { RefreshLocal(QRect(QPoint(0, 0), GetFrameSize())); }

void CRoamView::UIGetFrameSize(int& width, int& height)
{
    QSize s = GetFrameSize();
    width = s.width();
    height = s.height();
}

// The visible part in image coordinates, right and bottom exclusive. It can reach past the image:
// a frame 400 wide over an image 300 wide gives 0 to 400.
void CRoamView::UIGetFrameRect(int& left, int& top, int& right, int& bottom)
{
    QSize s = GetFrameSize();
    left = m_Scroll.x();
    top = m_Scroll.y();
    right = left + s.width();
    bottom = top + s.height();
}

void CRoamView::UIGetImageSize(int& width, int& height)
{
    QSize s = GetImageSize();
    width = s.width();
    height = s.height();
}

void CRoamView::UISetImage(int width, int height, int x, int y)
{
    // The size comes first, since ScrollTo pins the position against the new image size. Nothing
    // is redrawn here; the position is only stored and reported.
    ResizeImageTo(width, height, false);
    ImageResized();
    if (ScrollTo(QPoint(x, y), false, true))
        ImageScrolled(false);
    // A new zoom or turn puts another page point under a pointer that has
    // not moved: the read-outs follow once the layout is done.
    if (!m_PointerRecheck) {
        // The flag folds several image changes within one turn of the event loop into a single
        // check. It is cleared before PointerStill runs, so a change made by that check can ask
        // for another.
        m_PointerRecheck = true;
        QTimer::singleShot(0, this, [this] {
            m_PointerRecheck = false;
            PointerStill();
        });
    }
}

// Replays a mouse move at the pointer's present place, as if it had just arrived there. It asks
// the system for position and modifiers because no event supplies them. With a button down it does
// nothing, as ClickSelf's tracking reports the moves then.
void CRoamView::PointerStill()
{
    if (!Attached() || !IsVisible() || !IsActive() || QApplication::mouseButtons() != Qt::NoButton)
        return;
    QPoint const local = mapFromGlobal(QCursor::pos());
    if (!rect().contains(local))
        return;
    QPoint const at = LocalToImage(local);
    Qt::KeyboardModifiers const keys = QGuiApplication::queryKeyboardModifiers();
    CoreMouseMoved(at.x(), at.y(), keys.testFlag(Qt::ControlModifier), keys.testFlag(Qt::ShiftModifier));
}

void CRoamView::UIGetScrollPosition(int& x, int& y)
{
    x = m_Scroll.x();
    y = m_Scroll.y();
}

void CRoamView::UIScrollImageTo(int x, int y, bool redraw) { ScrollPinnedImageTo(x, y, redraw); }

void CRoamView::UIDrawRoam(CBitMap& bitmap, int factor)
{
    int const w = bitmap.Width(), h = bitmap.Height();
    // Only a non-planar bitmap of depth 4 that has its pixels is copied; for others the store
    // keeps what it holds.
    if (bitmap.Words() == nullptr || w <= 0 || h <= 0 || bitmap.Depth() != 4 || bitmap.IsPlanar())
        return;
    // The factor enlarges the size but not the origin, which is already in image coordinates: 100
    // by 50 pixels with factor 2 cover 200 by 100. A factor below 1 counts as 1.
    int const n = std::max(factor, 1);
    Target().CopyBits(bitmap.Words(), w, h, QRect(0, 0, w, h),
                      QRect(bitmap.OriginX(), bitmap.OriginY(), w * n, h * n));
}

void CRoamView::UIEraseRoam(SRect& rect) { Fill(rect, kWhite); }

void CRoamView::UIErrorRoam(SRect& rect) { Fill(rect, kRed); }

void CRoamView::UIPendingRoam(SRect& rect) { Fill(rect, kOrange); }

void CRoamView::UIMousePosition(int, int) {}

bool CRoamView::UIVisible() { return IsVisible(); }

// A press on the page is the operator's own gesture, whichever window the
// window system had made active (a palette, a menu's window just closed, a
// window manager's activation arriving after the press): it is taken, and
// its window made the active one.
bool CRoamView::UIActive() { return IsVisible() && (IsActive() || m_PressTaken); }

// Starting again while the outline runs resets the pattern to its first phase in the wanted
// direction. The due time is set to now, so the next SpendTime that finds the view active and
// exposed may step at once.
void CRoamView::UIMarchingAnts(bool on, bool forward)
{
    m_AntsRunning = on;
    if (!on) {
        StopIdling();
        return;
    }
    m_Ants = forward ? kAntsForward : kAntsBackward;
    m_NextAnts = GetTicks();
    StartIdling();
}

void CRoamView::UIShiftPattern()
{
    // A rotation to the right by one: the last row of the pattern becomes the first and the others
    // move down, so the pattern repeats after as many steps as it has rows.
    std::rotate(m_Ants.begin(), m_Ants.end() - 1, m_Ants.end());
}

// Brackets the core's drawing. Calls may nest: only the outermost begin sets origin and clip, so
// an inner pair leaves the outer coordinates alone. An end without a begin is ignored.
void CRoamView::UIFocusDraw(bool begin)
{
    fw::Canvas& c = Target();
    if (!begin) {
        if (c.IsFocused())
            c.Release();
        return;
    }
    bool const outermost = !c.IsFocused();
    // The store must have its final size before it is focused, as SyncStore leaves a focused store
    // alone. A print band is sized by PrintPanels instead.
    if (outermost && m_Print == nullptr)
        SyncStore();
    c.Focus();
    if (!outermost)
        return;
    // Local coordinates are image coordinates.
    QPoint const origin = m_Scroll + m_StoreOffset;
    // The store's first pixel gets the image point it stands for: with the scroll at (100, 50) and
    // a print band starting 300 rows down, that is (100, 350).
    c.SetOrigin(origin.x(), origin.y());
    // The clip is built in frame coordinates, where m_DrawClip also lives, and only then moved by
    // the scroll into image coordinates. Without m_DrawClip the whole store may be drawn.
    QRect clip(m_StoreOffset, c.Size());
    if (m_DrawClip)
        clip &= *m_DrawClip;
    c.ClipRect(clip.translated(m_Scroll));
}

void CRoamView::UISrcMode() { Target().SetPenMode(fw::PenMode::Copy); }

void CRoamView::UIXorMode() { Target().SetPenMode(fw::PenMode::Xor); }

void CRoamView::UIPenPat(bool solid) { Target().SetPenPattern(solid ? fw::kSolidPattern : kPenPattern); }

void CRoamView::UIPenAnts(int x, int y) { Target().SetPenPattern(m_Ants, QPoint(x, y)); }

void CRoamView::UIPenRed() { Target().SetPenColor(kRed); }

void CRoamView::UIPenBlue() { Target().SetPenColor(kBlue); }

void CRoamView::UIPenGreen() { Target().SetPenColor(kGreen); }

void CRoamView::UIPenBlack() { Target().SetPenColor(kBlack); }

void CRoamView::UIPenWhite() { Target().SetPenColor(kWhite); }

void CRoamView::UIPenGrey() { Target().SetPenColor(kGrey); }

void CRoamView::UIPenLightGrey() { Target().SetPenColor(kLightGrey); }

void CRoamView::UIMoveTo(int x, int y) { Target().MoveTo(x, y); }

void CRoamView::UILineTo(int x, int y) { Target().LineTo(x, y); }

void CRoamView::UIFrameCircle(int x, int y, int radius) { Target().FrameCircle(x, y, radius); }

void CRoamView::UIDrawString(char const* text)
{
    if (text == nullptr)
        return;
    // strnlen stops at kMaxText, so a text without a terminator is read no further than 255 bytes.
    // UIStringWidth cuts at the same length, which keeps measured and drawn text equal.
    Target().DrawString(std::string(text, strnlen(text, kMaxText)));
}

int CRoamView::UIStringWidth(char const* text)
{
    return text == nullptr ? 0 : Target().StringWidth(std::string(text, strnlen(text, kMaxText)));
}

int CRoamView::UIFontAscent() { return Target().Ascent(); }

int CRoamView::UIFontDescent() { return Target().Descent(); }

// Repeated busy calls turn the running cursor one step on instead of starting it over. Another
// number ends the busy state first, even if CursorOfNumber doesn't know it; the shape is then left
// as it is.
void CRoamView::UISwitchCursor(int cursor)
{
    if (cursor == kCursorBusy) {
        if (!m_Busy || !m_BusyCursor.IsRunning())
            m_BusyCursor.Start(this);
        else
            m_BusyCursor.Spin();
        m_Busy = true;
        StartRepeating();
        return;
    }
    StopBusyCursor();
    fw::CursorSpec shape;
    if (CursorOfNumber(cursor, &shape))
        fw::Cursors().ShowCursor(this, shape);
}

void CRoamView::UISwitchZoomLevels(int level)
{
    // The command carries the address of this local copy, so a receiver must read the level before
    // Send returns.
    int value = level;
    Send(kCmdSetZoomLevel, &value);
}

void CRoamView::UISelectionChanged() { Send(kCmdSelectionChanged); }

void CRoamView::UIZoomIn() { Send(kCmdZoomIn); }

void CRoamView::UIZoomOut() { Send(kCmdZoomOut); }

// ---- Events -------------------------------------------------------------------

bool CRoamView::ControlFlag(uint16_t modifiers) { return (modifiers & (fw::kControlKey | fw::kRightControlKey)) != 0; }

bool CRoamView::ShiftFlag(uint16_t modifiers) { return (modifiers & (fw::kShiftKey | fw::kRightShiftKey)) != 0; }

// Returns false for a number without a shape, such as 1, and leaves *cursor untouched. Several
// numbers share the cross.
bool CRoamView::CursorOfNumber(int n, fw::CursorSpec* cursor)
{
    // The theme's cursor where the theme has one; the colour cursors of the tools otherwise.
    switch (n) {
        case 0: *cursor = Theme(fw::kThemeArrowCursor); return true;
        case 2: *cursor = Theme(fw::kThemeClosedHandCursor); return true;
        case 3: *cursor = Theme(fw::kThemeOpenHandCursor); return true;
        case 5: *cursor = Colour(131); return true;
        case 6: *cursor = Colour(132); return true;
        case 7: *cursor = Colour(142); return true;
        case 8: *cursor = Colour(133); return true;
        case 9: *cursor = Theme(fw::kThemeCopyArrowCursor); return true;
        case 11: *cursor = Colour(139); return true;
        case 12: *cursor = Colour(140); return true;
        case 13: *cursor = Colour(141); return true;
        case 19: *cursor = Colour(137); return true;
        case 20: *cursor = Colour(138); return true;
        case 4:
        case 10:
        case 14:
        case 15:
        case 16:
        case 17:
        case 18:
        case 21:
        case 22: *cursor = Theme(fw::kThemeCrossCursor); return true;
        default: return false;
    }
}

void CRoamView::ClickSelf(fw::MouseDown const& md)
{
    QPoint const at = LocalToImage(md.local);
    bool const control = ControlFlag(md.modifiers), shift = ShiftFlag(md.modifiers);
    int const clicks = md.clickCount;
    // Set before the core hears of the press, because UIActive reads it: the activation asked for
    // here may arrive later, and until then the core would find the view inactive.
    m_PressTaken = !IsActive();
    if (m_PressTaken)
        window()->activateWindow();
    // The press goes to the core before tracking starts, so the core has it before the first
    // tracked move or the release.
    CoreMouseDown(at.x(), at.y(), control, shift);
    // The moves and the release of this press come here, wherever the pointer goes.
    TrackMouse([this, clicks](fw::MouseTrack const& t) {
        QPoint const p = LocalToImage(t.local);
        bool const c = ControlFlag(t.modifiers), s = ShiftFlag(t.modifiers);
        if (t.buttonUp) {
            // The menus ask their status afresh as they open.
            CoreMouseUp(p.x(), p.y(), c, s, clicks);
            // Cleared only after the core has handled the release, so that UIActive holds through
            // the whole gesture.
            m_PressTaken = false;
        } else if (IsActive() || m_PressTaken) {
            CoreMouseMoved(p.x(), p.y(), c, s);
        }
    });
}

void CRoamView::AdjustMouseSelf(QPoint port, uint16_t modifiers)
{
    QPoint const at = LocalToImage(PortToLocal(port));
    CoreAdjustCursor(at.x(), at.y(), ControlFlag(modifiers), ShiftFlag(modifiers));
}

// The view under the pointer takes the keyboard, which lets the delete keys work on the page
// without a click. MouseWithin does the same for a view that became active or enabled with the
// pointer already inside.
void CRoamView::MouseEnter(QPoint, uint16_t)
{
    if (IsActive() && IsEnabled() && !IsTarget())
        SwitchTarget(this);
}

void CRoamView::MouseWithin(QPoint port, uint16_t modifiers)
{
    if (!IsActive())
        return;
    QPoint const at = LocalToImage(PortToLocal(port));
    CoreMouseMoved(at.x(), at.y(), ControlFlag(modifiers), ShiftFlag(modifiers));
    if (IsEnabled() && !IsTarget())
        SwitchTarget(this);
}

void CRoamView::MouseLeave()
{
    // Passing true keeps the action under way; only the loss of activity in FollowActivity passes
    // false.
    CoreClearFeedback(true);
    // Only the keyboard this view took is handed back.
    if (IsActive() && IsEnabled() && IsTarget())
        SwitchTarget(GetTopCommander());
}

// Both delete keys are taken here, whether or not the core finds something to delete; the
// remaining keys go up the commander chain.
bool CRoamView::HandleKeyPress(fw::KeyEvent const& key)
{
    if (key.charCode == fw::char_Backspace || key.charCode == fw::char_FwdDelete) {
        CoreHandleDelete();
        return true;
    }
    return fw::Commander::HandleKeyPress(key);
}

// The idle work: one step of the outline when due, the core's poll on every call, and a turn of
// the busy cursor while this view holds the keyboard. A hidden or inactive view skips the outline
// but still polls.
void CRoamView::SpendTime()
{
    if (m_AntsRunning && UIActive() && Exposed()) {
        unsigned const now = GetTicks();
        // The unsigned difference read as signed survives the tick counter's wrap: due at
        // 0xFFFFFFFB and now at 5 gives 10, so the step is due, where a plain comparison would say
        // it is not.
        if (int(now - m_NextAnts) >= 0) {
            // A pending update draws the outline afresh; a step now would be undone.
            if (!UpdatePending())
                CoreIdle();
            // Counted from now, not from the missed due time, so a long pause brings one step and
            // no burst. It also moves on when a pending update suppressed the step.
            m_NextAnts = now + kAntsInterval;
        }
    }
    CorePollAutoScreen();
    if (IsTarget() && m_Busy)
        m_BusyCursor.Spin();
}

void CRoamView::keyPressEvent(QKeyEvent* e)
{
    fw::KeyEvent key;
    if (fw::TranslateKey(*e, &key) && ProcessKeyPress(key)) {
        e->accept();
        return;
    }
    fw::View::keyPressEvent(e);
}

bool CRoamView::event(QEvent* e)
{
    // The state is followed first, so the core's action has ended before the base class handles
    // the deactivation.
    if (e->type() == QEvent::WindowActivate || e->type() == QEvent::WindowDeactivate)
        FollowActivity();
    return fw::View::event(e);
}

void CRoamView::FollowActivity()
{
    // The window passes its deactivation down to the view, which ends the
    // tool's action (a rectangle and the measurement under way). A palette
    // or a menu taking the keyboard is none: choosing a measuring tool
    // brings its palette forward with the keyboard, which on a loaded
    // machine the window system may tell only after the operator's drag.
    std::optional<bool> const active = fw::WindowWorkedIn(window());
    // No answer means the state can't be told yet; the last known one stays, and a later call
    // decides.
    if (!active)
        return;
    bool const was = m_WorkedIn;
    m_WorkedIn = *active;
    // Only the change from worked in to not worked in ends the action. Window events and focus
    // changes can both report the same switch, and the second report then does nothing.
    if (was && !m_WorkedIn)
        CoreClearFeedback(false);
}

void CRoamView::resizeEvent(QResizeEvent* e)
{
    fw::View::resizeEvent(e);
    m_Canvas.Resize(e->size());
    // Areas waiting to be drawn are cut to the new size, then the whole widget is marked, since
    // the resized store has to be drawn afresh.
    m_Invalid &= QRect(QPoint(0, 0), e->size());
    RefreshLocal(rect());
    // While printing, the frame is the page's and not the widget's, so scroll and panels must not
    // follow the widget. PrintPanels settles the position at its end.
    if (m_PrintFrame)
        return;
    // A larger frame may show past the image's end: the pin moves it back.
    if (ScrollTo(m_Scroll, false, true))
        ImageScrolled(false);
    FrameResized();
    Send(kCmdViewResized);
}

void CRoamView::paintEvent(QPaintEvent* e)
{
    // The order matters: the store gets the widget's size, the waiting areas are drawn into it,
    // and only then is the exposed part copied.
    SyncStore();
    UpdateNow();
    QPainter p(this);
    p.drawImage(e->rect().topLeft(), m_Canvas.Image(), e->rect());
}

bool CRoamView::Exposed() const { return !visibleRegion().isEmpty(); }

bool CRoamView::PrintingDuplex() { return Printing() && Duplex(); }

// ---- What the view hands the core -------------------------------------------

void CRoamView::CoreMouseDown(int x, int y, bool control, bool shift) { CRoamBase::MouseDown(x, y, control, shift); }

void CRoamView::CoreMouseMoved(int x, int y, bool control, bool shift) { CRoamBase::MouseMoved(x, y, control, shift); }

void CRoamView::CoreMouseUp(int x, int y, bool control, bool shift, int clicks)
{
    CRoamBase::MouseUp(x, y, control, shift, clicks);
}

void CRoamView::CoreAdjustCursor(int x, int y, bool control, bool shift) { CRoamBase::AdjustCursor(x, y, control, shift); }

void CRoamView::CoreClearFeedback(bool keepAction) { CRoamBase::ClearFeedback(keepAction); }

void CRoamView::CoreHandleDelete() { CRoamBase::HandleDelete(); }

void CRoamView::CoreIdle() { CRoamBase::Idle(); }

bool CRoamView::CorePollAutoScreen() { return CRoamBase::PollAutoScreen(); }

void CRoamView::CoreDraw(int left, int top, int right, int bottom) { CRoamBase::Draw(left, top, right, bottom); }

// ---- The scrolling view -------------------------------------------------------

QSize CRoamView::GetFrameSize() const { return m_PrintFrame ? *m_PrintFrame : size(); }

// Keeps the frame within the image: with an image 1000 wide and a frame 400 wide, x stays between
// 0 and 600. An image smaller than the frame is held at 0.
QPoint CRoamView::Pinned(QPoint p) const
{
    QSize const image = GetImageSize(), frame = GetFrameSize();
    return QPoint(std::clamp(p.x(), 0, std::max(0, image.width() - frame.width())),
                  std::clamp(p.y(), 0, std::max(0, image.height() - frame.height())));
}

bool CRoamView::ScrollPinnedImageTo(int x, int y, bool redraw)
{
    if (!ScrollTo(QPoint(x, y), redraw, true))
        return false;
    ImageScrolled(redraw);
    return true;
}

bool CRoamView::ScrollPinnedImageBy(int dx, int dy, bool redraw)
{
    return ScrollPinnedImageTo(m_Scroll.x() + dx, m_Scroll.y() + dy, redraw);
}

// Returns whether the position changed, and leaves reporting it through ImageScrolled to the
// caller. Without redraw, or while printing, only m_Scroll changes and the store keeps its pixels.
bool CRoamView::ScrollTo(QPoint to, bool redraw, bool pinned)
{
    if (pinned)
        to = Pinned(to);
    if (to == m_Scroll)
        return false;
    QPoint const shift = m_Scroll - to; // how the frame's pixels move
    // Set before any strip is drawn, because DrawLocal and UIFocusDraw take their coordinates from
    // it.
    m_Scroll = to;
    if (!redraw || m_PrintFrame)
        return true;
    // The pixels still in view move; only the strips they leave are drawn.
    QRect const frame = rect();
    SyncStore();
    if (m_Canvas.IsFocused()) {
        // Within the core's own drawing: everything is drawn at the next update.
        RefreshLocal(frame);
        return true;
    }
    // Going from x 100 to 130 gives a shift of -30: the pixels move 30 to the left and a strip 30
    // wide at the right is drawn. After a jump of a full frame or more nothing is kept, and the
    // whole frame is drawn.
    QRect const kept = frame.translated(shift) & frame;
    if (!kept.isEmpty())
        m_Canvas.ScrollStore(shift.x(), shift.y());
    // Areas still waiting to be drawn have moved with the pixels around them; those pushed out of
    // the frame are dropped.
    m_Invalid.translate(shift);
    m_Invalid &= frame;
    for (QRect const& strip : QRegion(frame).subtracted(kept))
        DrawLocal(strip);
    return true;
}

// Only marks the area and asks for a paint; the drawing itself waits for UpdateNow. An area
// outside the frame costs nothing.
void CRoamView::RefreshLocal(QRect const& local)
{
    QRect const r = local & QRect(QPoint(0, 0), GetFrameSize());
    if (r.isEmpty())
        return;
    m_Invalid += r;
    update(r);
}

void CRoamView::UpdateNow()
{
    if (m_Invalid.isEmpty())
        return;
    // One call covers the bounding box, so two small areas in opposite corners cause the whole
    // space between them to be drawn.
    QRect const box = m_Invalid.boundingRect();
    // Emptied before drawing, so that an area marked during the drawing is kept for the next
    // update.
    m_Invalid = QRegion();
    DrawLocal(box);
}

// Has the core draw one area given in frame coordinates. m_DrawClip stays set for the length of
// the call, so that UIFocusDraw confines the core's output to that area.
void CRoamView::DrawLocal(QRect const& local)
{
    if (local.isEmpty())
        return;
    m_DrawClip = local;
    // The corners of the area's bounding box, in image coordinates.
    QPoint const topLeft = LocalToImage(local.topLeft());
    // Width and height are added because the core's right and bottom are exclusive;
    // QRect::bottomRight would fall one pixel short each way.
    QPoint const bottomRight = topLeft + QPoint(local.width(), local.height());
    CoreDraw(topLeft.x(), topLeft.y(), bottomRight.x(), bottomRight.y());
    m_DrawClip.reset();
}

void CRoamView::Fill(SRect const& rect, fw::RGBColor colour)
{
    fw::Canvas& c = Target();
    // Outside a UIFocusDraw pair origin and clip are not set up, so nothing is filled.
    if (!c.IsFocused())
        return;
    c.SetBackColor(colour);
    c.EraseRect(ToQRect(rect));
    // White is put back as the background, so a red or orange fill doesn't colour later erasing.
    c.SetBackColor(kWhite);
}

void CRoamView::SyncStore()
{
    // A focused store is in the middle of the core's drawing and keeps its size; a later call
    // catches up.
    if (m_Canvas.Size() != size() && !m_Canvas.IsFocused())
        m_Canvas.Resize(size());
}

void CRoamView::Send(fw::CommandT command, void* param) { ProcessCommand(command, param); }

void CRoamView::StopBusyCursor()
{
    m_Busy = false;
    StopRepeating();
    if (m_BusyCursor.IsRunning())
        m_BusyCursor.Stop();
}

// ---- Printing by panels -------------------------------------------------------

void CRoamView::CountPanels(int* across, int* down)
{
    // Rounded up: an image 1000 wide on frames of 400 takes 3 panels, and a smaller image still
    // takes one.
    QSize const image = GetImageSize(), frame = GetFrameSize();
    *across = PanelsOf(image.width(), frame.width());
    *down = PanelsOf(image.height(), frame.height());
}

// Panels are numbered from 1. False means that there is no such panel, not that the position
// stayed the same.
bool CRoamView::ScrollToPanel(int h, int v)
{
    int across = 0, down = 0;
    CountPanels(&across, &down);
    if (h < 1 || v < 1 || h > across || v > down)
        return false;
    QSize const image = GetImageSize(), frame = GetFrameSize();
    int x = frame.width() * (h - 1), y = frame.height() * (v - 1);
    if (PrintingDuplex()) {
        // The duplex pair is centred across the panels.
        if (frame.width() > 0 && image.width() % frame.width() != 0)
            x -= (frame.width() - image.width() % frame.width()) / 2;
        if (frame.height() > 0 && image.height() % frame.height() != 0)
            y -= (frame.height() - image.height() % frame.height()) / 2;
    }
    ScrollTo(QPoint(x, y), false, false);
    return true;
}

bool CRoamView::PrintPanels(fw::PrintSystem& system)
{
    QRect const area = system.PrintableArea();
    if (area.isEmpty())
        return false;
    QPoint const savedScroll = m_Scroll;
    m_PrintFrame = area.size();
    FrameResized();
    bool ok = false;
    if (QPainter* painter = system.BeginDocument()) {
        int across = 0, down = 0;
        CountPanels(&across, &down);
        int const bandHeight = std::clamp(kPrintBandPixels / std::max(area.width(), 1), 1, area.height());
        fw::Canvas band(QSize(area.width(), bandHeight));
        m_Print = &band;
        ok = true;
        for (int v = 1; v <= down && ok; ++v)
            for (int h = 1; h <= across && ok; ++h) {
                if ((v > 1 || h > 1) && !system.NewPage()) {
                    ok = false;
                    break;
                }
                ScrollToPanel(h, v);
                for (int top = 0; top < area.height(); top += bandHeight) {
                    int const rows = std::min(bandHeight, area.height() - top);
                    band.Resize(QSize(area.width(), rows));
                    m_StoreOffset = QPoint(0, top);
                    DrawLocal(QRect(0, top, area.width(), rows));
                    painter->drawImage(area.topLeft() + QPoint(0, top), band.Image());
                }
            }
        m_Print = nullptr;
        m_StoreOffset = QPoint(0, 0);
        ok = system.EndDocument() && ok;
    }
    m_PrintFrame.reset();
    m_Scroll = savedScroll;
    FrameResized();
    ScrollTo(m_Scroll, false, true);
    UIRefreshView();
    return ok;
}

// ---- Registration -------------------------------------------------------------

void RegisterRoamViewClass()
{
    fw::RegisterPaneClass(CRoamView::class_ID, [](fw::PaneInfo const& info, QWidget* parent) -> QWidget* {
        return new CRoamView(info, parent, fw::LayoutSuperCommander());
    });
}
