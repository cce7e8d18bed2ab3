/*
 * Joins the navigator's core to the screen. Mouse, idle and paint events become calls such as
 * MouseMoved, Idle and CNavgBase::Draw, while the UI methods turn requests into canvas drawing,
 * cursor changes and commands. Idle work runs in short slices in SpendTime, and m_Refresh, shared
 * with UIRefreshView and DrawImageArea, cuts a slice short so that painting gets its turn. The
 * bitmap can also leave as a PNG, through the clipboard or a CNavgDrag, which prepares its items
 * and outline on construction and starts the drag in DoDrag.
 */
#include "views/NavgView.h"

#include "foundation/Memory.h"
#include "platform/ui/Services.h"
#include "raster/BitMap.h"

#include <QBuffer>
#include <QResizeEvent>

#include <cstring>

namespace {

// Right and bottom are exclusive in an SRect, hence the size from differences: left 10 and right
// 14 give width 4, columns 10 to 13.
QRect RectOf(SRect const& r)
{
    return QRect(QPoint(r.left, r.top), QSize(r.right - r.left, r.bottom - r.top));
}

fw::CursorSpec Theme(int kind)
{
    return fw::CursorSpec{fw::CursorSpec::Kind::Theme, kind};
}

// The copies take one uint32_t per pixel with no padding between rows, so other depths must be
// refused. The size test also keeps ReduceBitMap from dividing by zero.
bool Packed(CBitMap const& b)
{
    return b.Words() != nullptr && b.Depth() == 4 && b.Width() > 0 && b.Height() > 0;
}

// An empty result means that encoding failed, as it does for a null image; callers test for it.
std::vector<uint8_t> PngBytes(QImage const& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return {};
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

} // namespace

// ---- The reduction -----------------------------------------------------------------

void ReduceBitMap(CBitMap const& source, CBitMap& destination)
{
    if (!Packed(source) || !Packed(destination))
        return;
    int const sw = source.Width(), sh = source.Height();
    int const dw = destination.Width(), dh = destination.Height();
    // The source column of every destination column, once.
    std::vector<uint32_t> columns(size_t(dw), 0);
    // Nearest sample, rounded down: 10 source columns into 4 give 0, 2, 5 and 7. The last index
    // stays below sw, and the 64-bit product cannot overflow.
    for (int x = 0; x < dw; ++x)
        columns[size_t(x)] = uint32_t(int64_t(x) * sw / dw);
    uint32_t const* from = source.Words();
    uint32_t* to = destination.Words();
    // Matches no source row, so the first row is built from the source and the row copy never
    // reads ahead of the buffer.
    int64_t previous = -1;
    for (int y = 0; y < dh; ++y) {
        // With 2 source rows and 4 destination rows this gives 0, 0, 1, 1: rows 1 and 3 are copies
        // of the row above.
        int64_t const sy = int64_t(y) * sh / dh;
        uint32_t* row = to + size_t(y) * size_t(dw);
        if (sy == previous) {
            // An enlargement repeats source rows: copy the row just made.
            std::memcpy(row, row - dw, size_t(dw) * sizeof(uint32_t));
            continue;
        }
        uint32_t const* src = from + size_t(sy) * size_t(sw);
        uint32_t const* col = columns.data();
        for (int x = 0; x < dw; ++x)
            row[x] = src[col[x]];
        previous = sy;
    }
}

// ---- CNavgView -----------------------------------------------------------------------

CNavgView::CNavgView(fw::PaneInfo const& info, QWidget* parent, fw::Commander* super)
    : CSatelliteCanvas(fw::WithClassID(info, class_ID), parent), fw::Commander(super)
{
    SetFocusWidget(this);
    setFocusPolicy(Qt::ClickFocus);
}

CNavgView::~CNavgView()
{
    StopIdling();
}

void CNavgView::UIGetFrameSize(int& width, int& height)
{
    width = this->width();
    height = this->height();
}

void CNavgView::UIGetFrameRect(int& left, int& top, int& right, int& bottom)
{
    GetFrameInImage(left, top, right, bottom);
}

void CNavgView::UISetImageSize(int width, int height)
{
    ResizeImageTo(width, height, false);
}

void CNavgView::UIReduceNavg(CBitMap& overview, CBitMap& thumbnail)
{
    ReduceBitMap(overview, thumbnail);
}

void CNavgView::UIRefreshView()
{
    // Ends a running SpendTime slice after the current Idle step, back to the event loop where the
    // repaint can happen.
    m_Refresh = true;
    InvalidateAll();
}

void CNavgView::UIDrawNavg(CBitMap& bitmap, SRect& source, SRect& destination)
{
    // The destination is in view coordinates; the canvas draws in image ones.
    CopyBitMap(bitmap, RectOf(source), RectOf(destination).translated(ImagePosition()));
}

void CNavgView::UIEraseNavg(SRect& area)
{
    FillImageRect(area, satellite::kWhite);
}

void CNavgView::UIErrorNavg(SRect& area)
{
    FillImageRect(area, satellite::kRed);
}

bool CNavgView::UIVisible()
{
    return IsVisible();
}

bool CNavgView::UIActive()
{
    return IsVisible() && IsActive();
}

void CNavgView::UIFocusDraw(bool begin)
{
    // Calls come in pairs, since BeginDraw needs its EndDraw. Resetting the pen keeps a mode or
    // pattern of the previous drawing out of this one.
    if (begin) {
        BeginDraw();
        GetCanvas().PenNormal();
    } else {
        EndDraw();
    }
}

void CNavgView::UISrcMode()
{
    GetCanvas().SetPenMode(fw::PenMode::Copy);
}

void CNavgView::UIXorMode()
{
    GetCanvas().SetPenMode(fw::PenMode::Xor);
}

void CNavgView::UIPenPat(bool solid)
{
    // The fixed origin keeps the pattern aligned from call to call, so that a patterned line drawn
    // twice in Xor mode cancels itself.
    GetCanvas().SetPenPattern(solid ? fw::kSolidPattern : satellite::kPenPattern, QPoint(0, 0));
}

void CNavgView::UIPenRed()
{
    PenColor(satellite::kRed);
}

void CNavgView::UIPenGreen()
{
    PenColor(satellite::kGreen);
}

void CNavgView::UIPenBlue()
{
    PenColor(satellite::kBlue);
}

void CNavgView::UIPenBlack()
{
    PenColor(satellite::kBlack);
}

void CNavgView::UIPenWhite()
{
    PenColor(satellite::kWhite);
}

void CNavgView::UIMoveTo(int x, int y)
{
    GetCanvas().MoveTo(x, y);
}

void CNavgView::UILineTo(int x, int y)
{
    GetCanvas().LineTo(x, y);
}

void CNavgView::UISwitchCursor(NC_Type cursor)
{
    switch (cursor) {
    case NC_Thumbnail:
        fw::Cursors().ShowCursor(this, Theme(fw::kThemeCrossCursor));
        break;
    case NC_CentreMark:
        fw::Cursors().ShowCursor(this, Theme(fw::kThemeOpenHandCursor));
        break;
    case NC_Dragging:
        fw::Cursors().ShowCursor(this, Theme(fw::kThemeClosedHandCursor));
        break;
    case NC_Arrow:
        fw::Cursors().ShowCursor(this, Theme(fw::kThemeArrowCursor));
        break;
    default:
        break;
    }
}

void CNavgView::UICheckTrafficLights()
{
    Send(cmd_CheckTrafficLights);
}

void CNavgView::UICommenceDownSample(bool /*visible*/)
{
    StartIdling();
}

void CNavgView::UICompleteDownSample(bool stop)
{
    // Without stop the idling goes on and SpendTime keeps being called.
    if (stop)
        StopIdling();
}

void CNavgView::UICompleteZoomLevels()
{
    Send(cmd_ZoomLevelsComplete);
}

void CNavgView::UISwitchZoomLevels(int level)
{
    // The command carries the address of this local, so a receiver must read the level during Send
    // and not keep the pointer.
    int value = level;
    Send(cmd_SwitchZoomLevel, &value);
}

void CNavgView::UIProgressOn()
{
    Send(cmd_ProgressOn);
}

void CNavgView::UIProgressUpdate(SProgress& progress)
{
    Send(cmd_ProgressUpdate, &progress);
}

void CNavgView::UIProgressOff()
{
    Send(cmd_ProgressOff);
}

// ---- Pictures --------------------------------------------------------------------------

QImage CNavgView::NavigatorPicture()
{
    CBitMap const* bitmap = NavgBitMap();
    if (bitmap == nullptr || !Packed(*bitmap))
        return QImage();
    // A canvas of the bitmap's size takes the same copy as the view.
    fw::Canvas picture(QSize(bitmap->Width(), bitmap->Height()));
    if (picture.Image().isNull())
        return QImage();
    QRect const whole(0, 0, bitmap->Width(), bitmap->Height());
    picture.Focus();
    picture.CopyBits(bitmap->Words(), bitmap->Width(), bitmap->Height(), whole, whole);
    picture.Release();
    QImage image = picture.Image();
    // 72 / 0.0254 is 2834.6 dots per metre, rounded up.
    image.setDotsPerMeterX(2835); // 72 dots per inch
    image.setDotsPerMeterY(2835);
    return image;
}

// The clipboard keeps its contents when there is no picture or the encoding fails.
void CNavgView::CopyToClipboard()
{
    QImage const picture = NavigatorPicture();
    if (picture.isNull())
        return;
    std::vector<uint8_t> const bytes = PngBytes(picture);
    if (bytes.empty())
        return;
    fw::TheClipboard().SetData(fw::kFlavorPicture, bytes.data(), int(bytes.size()));
}

// ---- Events ------------------------------------------------------------------------------

void CNavgView::SpendTime()
{
    bool const primary = IsPrimary();
    if (UIVisible()) {
        unsigned const deadline = GetTicks() + kSliceTicks;
        for (;;) {
            // A refresh already pending gives up this whole turn to painting, without an Idle
            // step.
            if (m_Refresh) {
                m_Refresh = false;
                break;
            }
            if (!Idle(primary))
                break;
            if (m_Refresh)
                break;
            // The signed difference survives a wrap of the tick counter: with the deadline at 5
            // and the ticks at 0xFFFFFFFE it is -7, so the loop goes on.
            if (int(GetTicks() - deadline) >= 0)
                break;
        }
    } else if (!m_Refresh) {
        // Hidden, the view does a single step per call instead of a full slice.
        Idle(primary);
    }
    m_Refresh = false;
}

void CNavgView::ClickSelf(fw::MouseDown const& md)
{
    QPoint const p = LocalToImage(md.local);
    MouseDown(p.x(), p.y());
    TrackMouse([this](fw::MouseTrack const& t) {
        QPoint const at = LocalToImage(t.local);
        // The release is passed on even if the view is no longer active, so that the core's
        // MouseDown gets its MouseUp; moves are dropped then.
        if (t.buttonUp) {
            MouseUp(at.x(), at.y(), GetClickCount());
            return;
        }
        if (UIActive())
            MouseMoved(at.x(), at.y());
    });
}

void CNavgView::AdjustMouseSelf(QPoint port, uint16_t /*modifiers*/)
{
    QPoint const local = PortToLocal(port);
    // Takes view coordinates, unlike MouseMoved, which takes image ones.
    AdjustCursor(local.x(), local.y());
}

void CNavgView::MouseWithin(QPoint port, uint16_t /*modifiers*/)
{
    if (!UIActive())
        return;
    QPoint const p = ImagePointOfPort(port);
    MouseMoved(p.x(), p.y());
    // Hovering is enough to make the view the command target; MouseLeave hands the target to the
    // top commander, not to the previous holder.
    if (IsEnabled() && !IsTarget())
        SwitchTarget(this);
}

void CNavgView::MouseLeave()
{
    // A point outside the view, whose coordinates start at 0.
    AdjustCursor(-1, -1);
    if (UIActive() && IsEnabled() && IsTarget())
        SwitchTarget(GetTopCommander());
}

void CNavgView::DrawImageArea(QRect const& image)
{
    m_Refresh = false;
    // QRect's right and bottom are inclusive: a width of 100 from 0 has right 99, and the core
    // gets 100.
    CNavgBase::Draw(image.left(), image.top(), image.right() + 1, image.bottom() + 1);
}

void CNavgView::resizeEvent(QResizeEvent* e)
{
    CSatelliteCanvas::resizeEvent(e);
    FrameResized();
}

// ---- CNavgDrag ------------------------------------------------------------------------------

CNavgDrag::CNavgDrag(fw::MouseDown const& md, CNavgView* navigator, QWidget* enclosing)
    : CNavgDrag(md.global, navigator, enclosing)
{
}

CNavgDrag::CNavgDrag(QPoint startGlobal, CNavgView* navigator, QWidget* enclosing) : m_Start(startGlobal)
{
    fw::DragItem item;
    uint8_t const marker = 1;
    item.AddFlavor(kFlavorNavigator, &marker, 1, true, true);
    // Without a built bitmap the drag still carries the navigator flavor, just no picture.
    if (navigator != nullptr && navigator->NavgBitMapBuilt()) {
        std::vector<uint8_t> const bytes = PngBytes(navigator->NavigatorPicture());
        if (!bytes.empty())
            item.AddFlavor(fw::kFlavorPicture, bytes.data(), int(bytes.size()));
    }
    m_Items.push_back(std::move(item));

    QWidget* around = enclosing;
    if (around == nullptr && navigator != nullptr)
        around = navigator->parentWidget() != nullptr ? navigator->parentWidget() : navigator;
    if (around != nullptr) {
        QRect frame(around->mapToGlobal(QPoint(0, 0)), around->size());
        // Centred on the pointer with the top edge at it: a 200 wide frame started at x 500 begins
        // at 400. The next step adds kOutlineGrow both above and below.
        frame.moveTo(startGlobal.x() - frame.width() / 2, startGlobal.y());
        m_Outline = frame.adjusted(0, -kOutlineGrow, 0, kOutlineGrow);
    }
}

int CNavgDrag::DoDrag(QWidget* source)
{
    if (source == nullptr)
        return Qt::IgnoreAction;
    // Outline and start point are kept in global coordinates; subtracting the source's origin
    // makes them local to it.
    QPoint const origin = source->mapToGlobal(QPoint(0, 0));
    return fw::StartDrag(source, m_Items, m_Outline.translated(-origin), m_Start - origin);
}
