/*
 * Shows a reduced picture of the whole page with a rectangle for the part in the page view, and
 * turns mouse actions into scrolling and zooming. Layout fixes the sizes, BuildThumbnail fills the
 * bitmap, and Idle runs one reduction slice and passes its result to RevealRows, ShowProgress or
 * AfterSlice. Rectangle, progress line and rubber band lie over the thumbnail, each with a shown
 * flag, and RedrawArea restores what is beneath. The band inverts, so it comes off before
 * repainting and goes back last. Positions are thumbnail pixels without the margin.
 */
#include "viewmodel/NavgBase.h"

#include "foundation/Memory.h"
#include "raster/BitMap.h"
#include "viewmodel/RoamManager.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

// The view draws between UIFocusDraw(true) and UIFocusDraw(false).
class CFocus {
public:
    explicit CFocus(CNavgBase* navigator) : m_Navigator(navigator) { m_Navigator->UIFocusDraw(true); }
    // Ending the focus in the destructor keeps the calls paired on early returns too.
    ~CFocus() { m_Navigator->UIFocusDraw(false); }
    CFocus(CFocus const&) = delete;
    CFocus& operator=(CFocus const&) = delete;

private:
    CNavgBase* m_Navigator;
};

// Slice codes of CRoamManager::DownSampleSlice.
enum {
    kSliceNone = 0,
    kSliceStarted = 1,
    kSliceRunning = 2,
    kSliceRevealing = 3,
    kSliceBusy = 4,
    kSliceFinished = 5,
    kSliceStageEnded = 6,
    kSliceUnavailable = 7
};

// Integer a x b / c without overflow; c > 0.
int MulDiv(int a, int b, int c) { return int(int64_t(a) * int64_t(b) / int64_t(c)); }

// Half the pixels a click may wander and a band must exceed.
constexpr int kClickSlop = 7;
// The smaller limit, which counts once the button has been down for more than kClickTicks; before
// that a move must exceed kClickSlop.
constexpr int kDragSlop = 1;
constexpr unsigned kClickTicks = 30;
constexpr int kCentreMarkHalf = 5;

} // namespace

CNavgBase::CNavgBase() = default;

// The thumbnail bitmap belongs to the navigator; Layout and Detach delete it as well and null the
// pointer.
CNavgBase::~CNavgBase() { delete m_Thumbnail; }

// Zero while detached. MoveTo and LineTo add this offset, and the mouse methods subtract it.
int CNavgBase::Margin() const { return m_Roam != nullptr && m_Roam->SelectionView() ? kSelectionMargin : 0; }

void CNavgBase::MoveTo(int x, int y) { UIMoveTo(x + Margin(), y + Margin()); }

void CNavgBase::LineTo(int x, int y) { UILineTo(x + Margin(), y + Margin()); }

bool CNavgBase::InThumbnail(int x, int y) const
{
    return x >= 0 && y >= 0 && x < m_ThumbWidth && y < m_ThumbHeight;
}

// An 11 x 11 square round the rectangle's middle, right and bottom exclusive: a rectangle from 20
// to 60 has its middle at 40 and the mark from 35 to 46. InCentreMark accepts the same 11 pixels,
// so the two must change together.
void CNavgBase::GetCentreMark(SRect* mark)
{
    int const cx = (m_Left + m_Right) / 2;
    int const cy = (m_Top + m_Bottom) / 2;
    mark->left = cx - kCentreMarkHalf;
    mark->top = cy - kCentreMarkHalf;
    mark->right = cx + kCentreMarkHalf + 1;
    mark->bottom = cy + kCentreMarkHalf + 1;
}

bool CNavgBase::InCentreMark(int x, int y) const
{
    int const cx = (m_Left + m_Right) / 2;
    int const cy = (m_Top + m_Bottom) / 2;
    return std::abs(x - cx) <= kCentreMarkHalf && std::abs(y - cy) <= kCentreMarkHalf;
}

bool CNavgBase::ProgressWithinRect() const { return m_ProgressRow >= m_Top && m_ProgressRow < m_Bottom; }

void CNavgBase::GetVisibleRect(int* left, int* top, int* right, int* bottom) const
{
    *left = m_Left;
    *top = m_Top;
    *right = m_Right;
    *bottom = m_Bottom;
}

// ---- Attachment and layout ----------------------------------------------------------------------

void CNavgBase::Attach(CRoamManager* roam, CRoamBase* view)
{
    m_Roam = roam;
    m_View = view;
    UICommenceDownSample(UIVisible());
    // The page view core reports the sizes and the position just before it
    // attaches the navigator: lay out from them now.
    if (m_HaveRecords && m_Roam != nullptr) {
        // Copies, because Layout and ScrollMoved write to the members that the arguments would
        // otherwise point at.
        SViewFrame frame = m_Frame;
        SViewScroll scroll = m_Scroll;
        Layout(&frame, &scroll);
        ScrollMoved(&scroll);
    }
}

void CNavgBase::Detach()
{
    // A second call does nothing, so the view is told just once that the reduction is over.
    if (m_Roam == nullptr)
        return;
    // Both calls come before m_Roam is cleared, while the navigator is still attached.
    UICompleteDownSample(true);
    UIProgressOff();
    m_Roam = nullptr;
    m_View = nullptr;
    m_ProgressShown = false;
    m_ProgressRow = 0;
    m_RevealedRows = 0;
    m_RectShown = false;
    m_Scale = 0.0;
    m_RectWidth = m_RectHeight = 0;
    m_ExactRectWidth = m_ExactRectHeight = 0;
    m_ThumbWidth = m_ThumbHeight = 0;
    // The generation counters start again at 0, so that those of the next roam manager count as
    // new in Idle and AfterSlice.
    m_StartedSeen = m_FinishedSeen = 0;
    delete m_Thumbnail;
    m_Thumbnail = nullptr;
    m_Built = false;
    m_ThumbnailStale = false;
    m_ButtonDown = false;
    m_Follow = false;
    m_Dragging = false;
    m_BandShown = false;
    m_OverRect = false;
    // Keeps the next Attach from laying out with this page's sizes; Layout has to supply new ones.
    m_HaveRecords = false;
    if (UIVisible())
        UIRefreshView();
}

void CNavgBase::Layout(SViewFrame* frame, SViewScroll* scroll)
{
    // The records are kept even while detached, because Attach lays out from them later.
    m_Frame = *frame;
    m_Scroll = *scroll;
    m_HaveRecords = true;
    if (m_Roam == nullptr)
        return;
    // Both marks were placed for the old sizes, so they count as not drawn and nothing is erased
    // at their former positions. ScrollMoved or DrawVisibleRect sets the rectangle's flag again.
    m_ProgressShown = false;
    m_RectShown = false;

    int fw = 0, fh = 0;
    UIGetFrameSize(fw, fh);
    if (m_Roam->SelectionView()) {
        fw -= 2 * kSelectionMargin;
        fh -= 2 * kSelectionMargin;
    }
    // The part of the image that the page view can show is never larger than the image itself.
    int const vw = std::min(m_Frame.imageWidth, m_Frame.frameWidth);
    int const vh = std::min(m_Frame.imageHeight, m_Frame.frameHeight);
    // A frame with no room left (or no size yet) shows the image unscaled
    // rather than dividing by its size.
    double scale = 1.0;
    if (fw > 0 && fh > 0) {
        // The tighter direction decides, so the whole image fits: 1600 x 800 in a 100 x 100 frame
        // gives s = 16, a scale of 0.0625 and a thumbnail of 100 x 50.
        double const s = std::max(double(m_Frame.imageWidth) / fw, double(m_Frame.imageHeight) / fh);
        if (s > 0.0 && std::isfinite(s))
            scale = 1.0 / s;
    }
    // Keeps the size between 1 and the largest int, so that no bitmap side is 0 and no
    // out-of-range double is converted. NaN fails the first comparison and gives 1.
    auto atLeastOne = [](double v) { return v >= 1.0 ? (v < 2147483647.0 ? int(v) : 2147483647) : 1; };
    m_ThumbWidth = atLeastOne(std::floor(m_Frame.imageWidth * scale));
    m_ThumbHeight = atLeastOne(std::floor(m_Frame.imageHeight * scale));
    m_ExactRectWidth = int(std::ceil(std::max(vw, 0) * scale));
    m_ExactRectHeight = int(std::ceil(std::max(vh, 0) * scale));
    // The shown rectangle is widened to kMinimumRect so that it stays visible, but not beyond the
    // thumbnail. ZoomToBand needs the true size, so the exact one is kept beside it.
    m_RectWidth = std::min(std::max(m_ExactRectWidth, kMinimumRect), m_ThumbWidth);
    m_RectHeight = std::min(std::max(m_ExactRectHeight, kMinimumRect), m_ThumbHeight);
    m_Scale = scale;
    UISetImageSize(m_ThumbWidth, m_ThumbHeight);

    // A bitmap of another size cannot be reused. m_Built goes with it, because the drawing methods
    // dereference m_Thumbnail whenever m_Built is set.
    if (m_Thumbnail != nullptr && (m_Thumbnail->Width() != m_ThumbWidth || m_Thumbnail->Height() != m_ThumbHeight)) {
        delete m_Thumbnail;
        m_Thumbnail = nullptr;
        m_Built = false;
        m_NotAvailable = false;
    }
    if (m_Thumbnail == nullptr) {
        m_Thumbnail = new (std::nothrow) CBitMap(false);
        if (m_Thumbnail == nullptr || !m_Thumbnail->Allocate(m_ThumbWidth, m_ThumbHeight, 4)) {
            // A failed allocation leaves a null pointer, which BuildThumbnail checks, and the
            // error picture is shown instead. A later Layout tries again.
            delete m_Thumbnail;
            m_Thumbnail = nullptr;
            m_NotAvailable = true;
        }
    }
    // Places the rectangle without drawing, since the picture for the new sizes has not been
    // painted yet.
    SetScroll(scroll, false);

    bool const busy = m_Roam->DownSampleBusy();
    bool const smallest = m_Roam->LastLevelComplete();
    // While the smallest level is still being made there is nothing complete to show, so the
    // repaint is left to the idle steps through m_RefreshWanted.
    if (busy && !smallest) {
        UICompleteDownSample(false);
        m_RefreshWanted = true;
    } else {
        // A thumbnail of this size already on show is made again from the
        // idle step, not here: the page view lays its navigators out before
        // it draws (a display setting, a zoom), and the overview costs what
        // the smallest level's page buffers do, which grows with the page:
        // the page's own picture would wait for it.
        if (smallest && m_Built)
            m_ThumbnailStale = true;
        else if (smallest)
            BuildThumbnail(true);
        if (busy)
            m_RefreshWanted = true;
        else if (UIVisible())
            UIRefreshView();
    }
}

// Places the rectangle in proportion to the scroll position. The room is what the thumbnail has
// beyond the rectangle: at position 50 of range 200 with 75 pixels of room, 18.75 rounds to 19. A
// range of 0 means nothing to scroll and gives 0.
void CNavgBase::RectFromScroll(SViewScroll const& scroll)
{
    m_Scroll = scroll;
    auto place = [](int position, int room, int range) {
        if (range == 0)
            return 0;
        // Nearest integer of position x room / range.
        int64_t const a = int64_t(position) * int64_t(room);
        int64_t const r = range;
        int64_t const v = r > 0 ? (a + r / 2) / r : (a - r / 2) / r;
        return int(std::clamp<int64_t>(v, 0, std::max(room, 0)));
    };
    int const roomX = m_ThumbWidth - m_RectWidth;
    int const roomY = m_ThumbHeight - m_RectHeight;
    m_Left = place(scroll.scrollX, roomX, scroll.rangeX);
    m_Top = place(scroll.scrollY, roomY, scroll.rangeY);
    m_Right = m_Left + m_RectWidth;
    m_Bottom = m_Top + m_RectHeight;
}

// Takes down the rubber band, the progress line where it crosses the
// rectangle and the rectangle, makes the change, and draws them again.
template <class Change> void CNavgBase::LiftRect(Change change)
{
    CFocus focus(this);
    bool const band = m_BandShown;
    // Drawing the inverting band again removes it. m_BandShown stays set, so the call at the end
    // puts it back; without a band both calls do nothing.
    DrawRubberBand();
    // Remembered before the change, because erasing clears m_ProgressShown and the rectangle may
    // move away from the line.
    bool const progress = m_ProgressShown && ProgressWithinRect();
    if (progress)
        EraseProgressLine();
    if (m_RectShown)
        EraseVisibleRect();
    // The change must run between erasing and drawing: EraseVisibleRect repairs the old position,
    // DrawVisibleRect uses the new one.
    change();
    DrawVisibleRect();
    if (progress)
        DrawProgressLine();
    if (band)
        DrawRubberBand();
}

void CNavgBase::SetScroll(SViewScroll* scroll, bool draw)
{
    if (m_Roam == nullptr) {
        m_Scroll = *scroll;
        return;
    }
    // Without drawing just the numbers change; otherwise LiftRect takes the rectangle off the old
    // place and draws it at the new one.
    if (!draw) {
        RectFromScroll(*scroll);
        return;
    }
    LiftRect([&] { RectFromScroll(*scroll); });
}

// For a scroll that a repaint will follow: the marks are taken off the old place but not drawn at
// the new one. Setting the flags leaves that to the next Draw, which paints what they say is
// shown.
void CNavgBase::ScrollMoved(SViewScroll* scroll)
{
    if (m_Roam == nullptr) {
        m_Scroll = *scroll;
        return;
    }
    bool const progress = m_ProgressShown;
    if (m_RectShown) {
        CFocus focus(this);
        DrawRubberBand();
        if (m_ProgressShown && ProgressWithinRect())
            EraseProgressLine();
        EraseVisibleRect();
    }
    RectFromScroll(*scroll);
    m_RectShown = true;
    m_ProgressShown = progress;
}

void CNavgBase::Refresh()
{
    if (m_Roam != nullptr && UIVisible())
        UIRefreshView();
}

// Lays out again from the stored records. ScrollMoved follows because Layout clears m_RectShown
// and the rectangle would be missing from the next Draw.
void CNavgBase::FrameResized()
{
    if (m_Roam == nullptr)
        return;
    m_RefreshWanted = true;
    SViewFrame frame = m_Frame;
    SViewScroll scroll = m_Scroll;
    Layout(&frame, &scroll);
    ScrollMoved(&scroll);
}

// ---- The thumbnail ------------------------------------------------------------------------------

void CNavgBase::BuildThumbnail(bool quiet)
{
    if (m_Roam == nullptr)
        return;
    m_Built = false;
    m_ThumbnailStale = false;
    // Assumes failure first, so the early return and a failed RenderOverview both leave the error
    // state; the success path below clears it.
    m_NotAvailable = true;
    if (!m_Roam->Ready() || m_Thumbnail == nullptr)
        return;
    // A caller that is not quiet accepts a complete smallest level only. Clearing m_NotAvailable
    // makes Draw show an empty area rather than the error picture. Quiet callers such as
    // RevealRows go on with a partly made level.
    if (!quiet && !m_Roam->LastLevelComplete()) {
        m_NotAvailable = false;
        if (UIVisible())
            UIRefreshView();
        return;
    }
    // The overview is rendered into a temporary bitmap, which the view then reduces to the
    // thumbnail's size.
    CBitMap overview(false);
    if (m_Roam->RenderOverview(&overview)) {
        UIReduceNavg(overview, *m_Thumbnail);
        m_Built = true;
        m_NotAvailable = false;
        if (!quiet && UIVisible())
            UIRefreshView();
    }
}

// ---- Idle: one reduction slice ------------------------------------------------------------------

int CNavgBase::DownSampleSlice(int* level, bool timed, bool force)
{
    return m_Roam->DownSampleSlice(level, timed, force);
}

void CNavgBase::GetDownSample(SDownSample* state)
{
    state->started = m_Roam->DSGeneration();
    state->finished = m_Roam->NGGeneration();
    state->min = m_Roam->DownSampleMin();
    state->cur = m_Roam->DownSampleCur();
    state->max = m_Roam->DownSampleMax();
}

// Called repeatedly when there is time. Returns true while work is going on or the roam manager is
// not ready, and false when there is nothing to do or the slice merely waited for other threads.
bool CNavgBase::Idle(bool refreshPage)
{
    if (m_Roam == nullptr)
        return false;
    if (!m_Roam->Ready())
        return true;
    bool const visible = UIVisible();
    SDownSample state;
    GetDownSample(&state);
    // A reduction has started that this navigator has not seen, so the picture on show is out of
    // date.
    if (visible && state.started > m_StartedSeen) {
        m_RefreshWanted = true;
        m_StartedSeen = state.started;
    }
    int level = -1;
    // The slice is forced while the view is visible and either a refresh is pending or no row has
    // been revealed yet.
    int const code = DownSampleSlice(&level, visible, visible && (m_RefreshWanted || m_RevealedRows == 0));
    // Read again, because the slice may have moved the counters that the cases below use.
    GetDownSample(&state);
    switch (code) {
    case kSliceRevealing:
        if (visible)
            RevealRows(state);
        ShowProgress(state);
        break;
    case kSliceRunning:
        ShowProgress(state);
        break;
    case kSliceBusy:
        break;
    case kSliceUnavailable:
        m_NotAvailable = true;
        if (m_RefreshWanted) {
            m_RefreshWanted = false;
            if (visible)
                UIRefreshView();
        }
        break;
    case kSliceStarted:
    case kSliceFinished:
    case kSliceStageEnded:
        m_RefreshWanted = true;
        // Row 0 makes ShowProgress announce the progress display again, and zero revealed rows
        // makes RevealRows begin a new pass.
        m_ProgressRow = 0;
        m_RevealedRows = 0;
        if (code == kSliceStarted)
            UIProgressOn();
        else
            UIProgressOff();
        AfterSlice(code, level, refreshPage);
        break;
    default:
        // A slice that did nothing still goes here, since AfterSlice looks for a newly finished
        // generation by its counter.
        AfterSlice(code, level, refreshPage);
        break;
    }
    // A thumbnail left stale by the layout, unless the slice made it anew:
    // only once the page view has been drawn (idle steps come after the
    // window system's events, its paints among them).
    if (m_ThumbnailStale && visible) {
        // Cleared before the level is tested, so a stale mark is acted on at most once. If the
        // smallest level is not complete now, the thumbnail is built when it finishes.
        m_ThumbnailStale = false;
        if (m_Roam->LastLevelComplete()) {
            BuildThumbnail(true);
            UIRefreshView();
        }
    }
    // Levels made on other threads need nothing of this one until they are
    // made: the periodical gives the operator the rest of its time.
    if (m_Roam->SliceOnlyWaited())
        return false;
    return code == kSliceRunning || code == kSliceRevealing || code == kSliceBusy;
}

// The first reduction produces rows: the thumbnail shows them as they come.
void CNavgBase::RevealRows(SDownSample const& state)
{
    int const cur = state.cur;
    int const max = state.max;
    // Without a maximum there is no share of the page to show.
    if (max <= 0)
        return;
    // Orientation bit 2 means the rows run across the thumbnail, so the share is taken of its
    // width instead of its height.
    int const orientation = m_Roam->Orientation();
    int const d = (orientation & 2) != 0 ? m_ThumbWidth : m_ThumbHeight;
    // The share of the reduction done, in thumbnail pixels: with d = 101, 25 of 100 gives 25.
    int const rows = std::clamp(MulDiv(d - 1, cur, max), 0, std::max(d - 1, 0));
    // Fewer rows than before means that a new pass has begun, so its strip starts at 0.
    if (m_RevealedRows > rows)
        m_RevealedRows = 0;
    if (m_RevealedRows == rows)
        return;
    BuildThumbnail(true);
    SRect area{0, 0, m_ThumbWidth, m_ThumbHeight};
    // With min equal to cur just the new strip is redrawn; otherwise the whole thumbnail is. From
    // 25 to 40 rows on a height of 101, orientation 0 redraws rows 25 to 39 and orientation 4,
    // which grows from the bottom, rows 61 to 75.
    if (state.min == cur) {
        int const from = m_RevealedRows;
        bool const noSeam = m_Roam->CylinderSeam() == 1;
        switch (orientation & 6) {
        case 0: area = SRect{0, from, m_ThumbWidth, rows}; break;
        case 4: area = SRect{0, m_ThumbHeight - rows, m_ThumbWidth, m_ThumbHeight - from}; break;
        case 2:
            // For rows that run across, the strip is used only when CylinderSeam is 1; in other
            // cases the whole area stays selected.
            if (noSeam)
                area = SRect{m_ThumbWidth - rows, 0, m_ThumbWidth - from, m_ThumbHeight};
            break;
        case 6:
            if (noSeam)
                area = SRect{from, 0, rows, m_ThumbHeight};
            break;
        default: break;
        }
    }
    CFocus focus(this);
    bool const band = m_BandShown;
    DrawRubberBand();
    if (m_ProgressShown)
        EraseProgressLine();
    // Half-open rectangles overlap when each begins before the other ends. A rectangle outside the
    // area is left alone, which saves redrawing it.
    bool const rect = m_RectShown && m_Left < area.right && area.left < m_Right && m_Top < area.bottom
                      && area.top < m_Bottom;
    if (rect)
        EraseVisibleRect();
    RedrawArea(area);
    if (rect)
        DrawVisibleRect();
    // At the end of the pass the line is not drawn again, and so it disappears.
    if (cur < max)
        DrawProgressLine();
    if (band)
        DrawRubberBand();
    m_RevealedRows = rows;
}

void CNavgBase::ShowProgress(SDownSample const& state)
{
    int const cur = state.cur;
    int const max = state.max;
    // The row stays 0 through the first slices of a tall page, so the view may get this call
    // several times.
    if (m_ProgressRow == 0)
        UIProgressOn();
    SProgress progress{cur, max};
    UIProgressUpdate(progress);
    // Without a maximum the line has no place.
    if (max > 0) {
        // Unlike the revealed rows, the line moves down the height in every orientation.
        int const row = std::clamp(MulDiv(m_ThumbHeight - 1, cur, max), 0, std::max(m_ThumbHeight - 1, 0));
        if (row != m_ProgressRow) {
            CFocus focus(this);
            bool const band = m_BandShown;
            DrawRubberBand();
            bool rect = false;
            if (m_ProgressShown) {
                // Erasing the line repaints its row and cuts through the rectangle there, so a
                // crossed rectangle is taken down and drawn again.
                rect = m_RectShown && ProgressWithinRect();
                EraseProgressLine();
                if (rect)
                    EraseVisibleRect();
            }
            // Stored after the erasing, since EraseProgressLine and ProgressWithinRect work on the
            // row where the line was drawn.
            m_ProgressRow = row;
            if (rect)
                DrawVisibleRect();
            if (cur < max)
                DrawProgressLine();
            if (band)
                DrawRubberBand();
        }
    }
    if (m_RefreshWanted) {
        m_RefreshWanted = false;
        if (UIVisible())
            UIRefreshView();
    }
}

// Removes the progress line and, when a generation has finished since the last call, rebuilds the
// thumbnail and reports the new zoom levels. At the end of a stage or of the reduction it also
// switches level and refreshes the page view.
void CNavgBase::AfterSlice(int code, int level, bool refreshPage)
{
    CFocus focus(this);
    bool band = false;
    if (m_ProgressShown) {
        band = m_BandShown;
        // The band is lifted only if there is a line to erase; otherwise it stays on screen and
        // band remains false, so it is not inverted a second time at the end.
        DrawRubberBand();
        bool const rect = m_RectShown && ProgressWithinRect();
        EraseProgressLine();
        if (rect) {
            EraseVisibleRect();
            DrawVisibleRect();
        }
    }
    SDownSample state;
    GetDownSample(&state);
    int const finished = state.finished;
    if (finished > m_FinishedSeen) {
        m_RefreshWanted = true;
        // After the last slice the thumbnail is built just when the smallest level is complete,
        // and quietly; other codes build it with a refresh.
        if (code != kSliceFinished || m_Roam->LastLevelComplete())
            BuildThumbnail(code == kSliceFinished);
        m_FinishedSeen = finished;
        UICompleteZoomLevels();
        if (code == kSliceFinished || code == kSliceStageEnded) {
            // Idle starts level at -1, so a negative value means that the slice named no level to
            // switch to.
            if (level >= 0)
                UISwitchZoomLevels(level);
            m_RefreshWanted = false;
            // The end of the reduction always refreshes the page; the end of a stage does so on
            // the caller's request.
            if (code == kSliceFinished || refreshPage) {
                if (m_View != nullptr) {
                    m_View->UIRefreshView();
                    m_View->FeedMagnifier(true);
                }
                UICheckTrafficLights();
            }
        }
        if (!m_RectShown)
            DrawVisibleRect();
    }
    if (band)
        DrawRubberBand();
}

// ---- Drawing ------------------------------------------------------------------------------------

void CNavgBase::Draw(int left, int top, int right, int bottom)
{
    SRect area{left, top, right, bottom};
    if (m_Roam == nullptr) {
        UIEraseNavg(area);
        return;
    }
    if (!m_Roam->Ready()) {
        UIErrorNavg(area);
        return;
    }
    int const m = Margin();
    // The area arrives in view coordinates and is compared with the thumbnail without its margin.
    int l = left - m, t = top - m, r = right - m, b = bottom - m;
    int const tw = m_ThumbWidth, th = m_ThumbHeight;
    auto erase = [&](int x0, int y0, int x1, int y1) {
        if (x0 < x1 && y0 < y1) {
            SRect e{x0 + m, y0 + m, x1 + m, y1 + m};
            UIEraseNavg(e);
        }
    };
    // Four strips round the thumbnail, left, above, right and below, cut so that they do not
    // overlap. For a 100 x 50 thumbnail in an area of 120 x 60, the right strip is 100 to 120 over
    // the full height and the lower one 0 to 100 from row 50.
    erase(l, t, std::min(r, 0), b);
    erase(std::max(l, 0), t, r, std::min(b, 0));
    erase(std::max(l, tw), t, r, b);
    erase(std::max(l, 0), std::max(t, th), std::min(r, tw), b);
    l = std::max(l, 0);
    t = std::max(t, 0);
    r = std::min(r, tw);
    b = std::min(b, th);

    if (m_ProgressShown)
        UICommenceDownSample(true);
    if (m_Built) {
        // The whole thumbnail is drawn whatever the area; the clipped area serves for the fill and
        // the overlays.
        SRect source{0, 0, tw, th};
        SRect destination{m, m, tw + m, th + m};
        UIDrawNavg(*m_Thumbnail, source, destination);
    } else if (l < r && t < b) {
        SRect fill{l + m, t + m, r + m, b + m};
        if (m_NotAvailable)
            UIErrorNavg(fill);
        else
            UIEraseNavg(fill);
    }

    UISrcMode();
    UIPenPat(true);
    if (m_Roam->SelectionView()) {
        // Cut lines one pixel outside the thumbnail, 10 pixels past each end.
        int const e = kSelectionMargin;
        UIPenBlue();
        MoveTo(-1 - e, -1);
        LineTo(tw + e, -1);
        MoveTo(-1 - e, th);
        LineTo(tw + e, th);
        MoveTo(-1, -1 - e);
        LineTo(-1, th + e);
        MoveTo(tw, -1 - e);
        LineTo(tw, th + e);
    } else {
        int fw = 0, fh = 0;
        UIGetFrameSize(fw, fh);
        UIPenBlack();
        // A border line is drawn where the frame extends beyond the thumbnail, to mark the page's
        // edge.
        if (fw > tw) {
            MoveTo(tw, 0);
            LineTo(tw, th);
        }
        if (fh > th) {
            MoveTo(0, th);
            LineTo(tw, th);
        }
    }
    if (m_Built && l < r && t < b)
        DrawOverlays(l, t, r, b);
    if (m_RectShown)
        DrawVisibleRect();
    if (m_ProgressShown)
        DrawProgressLine();
    // Last, because it inverts the finished picture, and the next call must find the same pixels
    // to restore them.
    DrawRubberBand();
}

// Draws the seam and the selection's edges, leaving out lines that do not fall in the given area,
// so that RedrawArea can repair a small part without touching the rest.
void CNavgBase::DrawOverlays(int left, int top, int right, int bottom)
{
    if (m_Roam == nullptr)
        return;
    int const tw = m_ThumbWidth, th = m_ThumbHeight;
    bool const selection = m_Roam->SelectionView();
    int const beyond = selection ? kSelectionMargin : 0;
    auto vertical = [&](int x) {
        if (x >= left && x < right) {
            MoveTo(x, -beyond);
            LineTo(x, th - 1 + beyond);
        }
    };
    auto horizontal = [&](int y) {
        if (y >= top && y < bottom) {
            MoveTo(-beyond, y);
            LineTo(tw - 1 + beyond, y);
        }
    };
    UISrcMode();
    bool across = false, down = false;
    if (m_Roam->CylinderSeam() != 1) {
        int w1 = 0, h1 = 0, w0 = 0, h0 = 0;
        // The two sizes differ in one argument; where the first is larger, the image is doubled in
        // that direction and the seam lies in the middle of the thumbnail.
        m_Roam->GetImageSize(&w1, &h1, true, true, true);
        m_Roam->GetImageSize(&w0, &h0, true, false, true);
        across = w1 > w0;
        down = h1 > h0;
        UIPenRed();
        UIPenPat(false);
        if (across)
            vertical(tw / 2);
        if (down)
            horizontal(th / 2);
    }
    if (!selection && m_View != nullptr && m_View->HasSelection()) {
        double l = 0, t = 0, r = 0, b = 0;
        m_View->GetSelectionRect(&l, &t, &r, &b);
        // Image positions times m_Scale give thumbnail pixels: 400 at 0.0625 is 25.
        int const x0 = int(std::lround(l * m_Scale)), x1 = int(std::lround(r * m_Scale));
        int const y0 = int(std::lround(t * m_Scale)), y1 = int(std::lround(b * m_Scale));
        UIPenBlue();
        UIPenPat(true);
        // The second pass repeats the selection in the other copy, half a thumbnail further on in
        // the doubled directions. Without doubling it is skipped.
        for (int copy = 0; copy < 2; ++copy) {
            int const dx = copy == 1 ? tw / 2 : 0;
            int const dy = copy == 1 ? th / 2 : 0;
            if (copy == 1 && !across && !down)
                break;
            vertical(x0 + (across ? dx : 0));
            vertical(x1 + (across ? dx : 0));
            horizontal(y0 + (down ? dy : 0));
            horizontal(y1 + (down ? dy : 0));
        }
    }
}

// Repaints part of the picture without rectangle, progress line or band; erasing a mark means
// calling this for its pixels. The area is clipped to the thumbnail, and an empty rest draws
// nothing.
void CNavgBase::RedrawArea(SRect& area)
{
    if (m_Roam == nullptr || !UIVisible())
        return;
    SRect clipped{std::max(area.left, 0), std::max(area.top, 0), std::min(area.right, m_ThumbWidth),
                  std::min(area.bottom, m_ThumbHeight)};
    if (clipped.left >= clipped.right || clipped.top >= clipped.bottom)
        return;
    int const m = Margin();
    SRect shown{clipped.left + m, clipped.top + m, clipped.right + m, clipped.bottom + m};
    if (m_Built) {
        UIDrawNavg(*m_Thumbnail, clipped, shown);
        DrawOverlays(clipped.left, clipped.top, clipped.right, clipped.bottom);
    } else if (m_NotAvailable) {
        UIErrorNavg(shown);
    } else {
        UIEraseNavg(shown);
    }
}

// Draws a white frame one pixel inside a green one, and the centre mark while the pointer is over
// the rectangle. The two-pixel border has to match the strips that EraseVisibleRect repairs.
void CNavgBase::DrawVisibleRect()
{
    if (m_Roam == nullptr || !UIVisible())
        return;
    UISrcMode();
    UIPenPat(true);
    SRect mark;
    GetCentreMark(&mark);
    if (m_OverRect)
        RedrawArea(mark);
    auto frame = [this](int l, int t, int r, int b) {
        MoveTo(l, t);
        LineTo(r, t);
        LineTo(r, b);
        LineTo(l, b);
        LineTo(l, t);
    };
    UIPenWhite();
    frame(m_Left + 1, m_Top + 1, m_Right - 2, m_Bottom - 2);
    if (m_OverRect)
        frame(mark.left, mark.top, mark.right - 1, mark.bottom - 1);
    UIPenGreen();
    frame(m_Left, m_Top, m_Right - 1, m_Bottom - 1);
    if (m_OverRect) {
        UIPenRed();
        frame(mark.left + 1, mark.top + 1, mark.right - 2, mark.bottom - 2);
        MoveTo(mark.left + 1, mark.top + 1);
        LineTo(mark.right - 2, mark.bottom - 2);
        MoveTo(mark.right - 2, mark.top + 1);
        LineTo(mark.left + 1, mark.bottom - 2);
    }
    m_RectShown = true;
}

// Must run while the position and m_OverRect are still those the rectangle was drawn with, or the
// old pixels stay behind. The flag is cleared even when the view is hidden and nothing is
// repainted.
void CNavgBase::EraseVisibleRect()
{
    if (m_Roam != nullptr && UIVisible()) {
        // Only the two-pixel border and the centre mark are repainted.
        SRect edges[4] = {{m_Left, m_Top, m_Right, m_Top + 2},
                          {m_Left, m_Bottom - 2, m_Right, m_Bottom},
                          {m_Left, m_Top, m_Left + 2, m_Bottom},
                          {m_Right - 2, m_Top, m_Right, m_Bottom}};
        for (SRect& e : edges)
            RedrawArea(e);
        if (m_OverRect) {
            SRect mark;
            GetCentreMark(&mark);
            RedrawArea(mark);
        }
    }
    m_RectShown = false;
}

void CNavgBase::DrawProgressLine()
{
    if (m_Roam == nullptr)
        return;
    UISrcMode();
    UIPenPat(true);
    UIPenRed();
    MoveTo(0, m_ProgressRow);
    LineTo(m_ThumbWidth - 1, m_ProgressRow);
    m_ProgressShown = true;
}

// Repaints the line's row from the thumbnail. That also wipes the rectangle's pixels in the row,
// so callers draw a crossed rectangle again.
void CNavgBase::EraseProgressLine()
{
    SRect row{0, m_ProgressRow, m_ThumbWidth, m_ProgressRow + 1};
    RedrawArea(row);
    m_ProgressShown = false;
}

// Toggles the band: one call shows it, the next with the same corners removes it. The corners may
// therefore change only while it is off the screen.
void CNavgBase::DrawRubberBand()
{
    if (!m_BandShown || m_Roam == nullptr)
        return;
    UIXorMode();
    UIPenPat(true);
    UIPenBlack();
    int const l = std::min(m_BandX0, m_BandX1), r = std::max(m_BandX0, m_BandX1);
    int const t = std::min(m_BandY0, m_BandY1), b = std::max(m_BandY0, m_BandY1);
    // Every pixel of the outline once, so that drawing it again restores it.
    if (l == r || t == b) {
        MoveTo(l, t);
        LineTo(r, b);
    } else {
        // Each side stops one pixel short of the next corner: from (2, 1) to (5, 4) the sides have
        // 3 pixels each, 12 in all, which is the whole outline.
        MoveTo(l, t);
        LineTo(r - 1, t);
        MoveTo(r, t);
        LineTo(r, b - 1);
        MoveTo(r, b);
        LineTo(l + 1, b);
        MoveTo(l, b);
        LineTo(l, t + 1);
    }
    UISrcMode();
}

// ---- The mouse ----------------------------------------------------------------------------------

void CNavgBase::ScrollTo(int x, int y)
{
    if (m_Roam == nullptr || !InThumbnail(x, y))
        return;
    auto fraction = [](int p, int thumb, int rect) {
        if (thumb <= rect)
            return 0.0;
        // Doubled values avoid halving an odd size. With thumbnail 100, rectangle 25 and p = 50,
        // (100 - 25) / (200 - 50) gives 0.5; points within half a rectangle of an edge give 0 or
        // 1.
        int const doubled = std::clamp(2 * p, rect, 2 * thumb - rect);
        return double(doubled - rect) / double(2 * thumb - 2 * rect);
    };
    double const fx = fraction(x, m_ThumbWidth, m_RectWidth);
    double const fy = fraction(y, m_ThumbHeight, m_RectHeight);
    if (m_View != nullptr)
        m_View->ScrollToFraction(fx, fy);
}

void CNavgBase::MouseDown(int x, int y)
{
    if (m_Roam == nullptr || !UIVisible() || !UIActive())
        return;
    x -= Margin();
    y -= Margin();
    if (!InThumbnail(x, y))
        return;
    m_ButtonDown = true;
    m_Dragging = false;
    m_PressTick = unsigned(GetTicks());
    m_Moved = false;
    // A press on the centre mark drags the rectangle; anywhere else it may become a click or a
    // rubber band. While a band is on show, as it can be in follow mode, no drag starts.
    if (!m_BandShown && InCentreMark(x, y))
        m_Dragging = true;
    m_BandX0 = m_BandX1 = x;
    m_BandY0 = m_BandY1 = y;
}

void CNavgBase::MouseMoved(int x, int y)
{
    if (m_Roam == nullptr || !UIVisible() || !UIActive())
        return;
    x -= Margin();
    y -= Margin();
    // After a double click m_Follow keeps the drag or the band going without the button.
    if (!InThumbnail(x, y) || (!m_ButtonDown && !m_Follow))
        return;
    if (m_Dragging) {
        // While dragging, the band's second corner holds the last pointer position, so an unmoved
        // pointer causes no scroll.
        if (x != m_BandX1 || y != m_BandY1) {
            ScrollTo(x, y);
            m_BandX1 = x;
            m_BandY1 = y;
        }
        return;
    }
    if (!m_Moved) {
        int const dx = std::abs(x - m_BandX0), dy = std::abs(y - m_BandY0);
        // Unsigned subtraction gives the right interval even when the tick count wraps round.
        unsigned const elapsed = unsigned(GetTicks()) - m_PressTick;
        // A move of 3 pixels counts after 31 ticks but not after 10; a move of 8 counts at once.
        // Small movements of the hand during a click therefore start no band.
        if (((dx > kDragSlop || dy > kDragSlop) && elapsed > kClickTicks) || dx > kClickSlop || dy > kClickSlop)
            m_Moved = true;
    }
    if (m_Moved && (x != m_BandX1 || y != m_BandY1)) {
        CFocus focus(this);
        // Takes the old band off before its corner changes; on the first move m_BandShown is still
        // false and this does nothing.
        DrawRubberBand();
        m_BandX1 = x;
        m_BandY1 = y;
        m_BandShown = true;
        DrawRubberBand();
    }
}

void CNavgBase::MouseUp(int x, int y, int clickCount)
{
    if (m_Roam == nullptr || !UIVisible() || !UIActive() || !m_ButtonDown)
        return;
    x -= Margin();
    y -= Margin();
    m_ButtonDown = false;
    // A double click turns following on and a single click turns it off; other counts leave it as
    // it is.
    if (clickCount == 1)
        m_Follow = false;
    else if (clickCount == 2)
        m_Follow = true;
    // m_Dragging stays set, so that following after a double click on the centre mark goes on
    // scrolling. The next MouseDown resets it.
    if (m_Dragging)
        return;
    if (m_BandShown) {
        {
            CFocus focus(this);
            // Must come before the flag is cleared, as DrawRubberBand does nothing without it. The
            // inner block ends the drawing focus before the zoom changes the view.
            DrawRubberBand();
        }
        m_BandShown = false;
        ZoomToBand();
    } else if (std::abs(x - m_BandX0) <= kClickSlop && std::abs(y - m_BandY0) <= kClickSlop) {
        // A click scrolls to the point where the button went down, not where it came up.
        ScrollTo(m_BandX0, m_BandY0);
    }
}

// The largest zoom at which the band's area still fits the page view.
void CNavgBase::ZoomToBand()
{
    double bw = std::abs(m_BandX1 - m_BandX0);
    double bh = std::abs(m_BandY1 - m_BandY0);
    // The true size of the page view's part, not the rectangle widened to its minimum, which would
    // make large zooms look as if more fitted.
    double const vw = m_ExactRectWidth, vh = m_ExactRectHeight;
    int const count = m_Roam->ZoomLevelCount();
    int const current = m_Roam->DownSampleLevel();
    int i = current;
    if (i < 0 || i >= count)
        return;
    auto ratio = [this](int to, int from) {
        double const a = m_Roam->LevelZoom(to), b = m_Roam->LevelZoom(from);
        return a > 0.0 && b > 0.0 ? a / b : 0.0;
    };
    // First moves up the level list until the band fits, scaling it by the ratio of the zooms:
    // against a view of 25 x 20, a band of 40 x 10 becomes 20 x 5 at half the zoom.
    while ((bw > vw || bh > vh) && i + 1 < count) {
        double const f = ratio(i + 1, i);
        if (f <= 0.0)
            break;
        bw *= f;
        bh *= f;
        ++i;
    }
    // Then tries the levels below one by one and steps back from the first that is too large. With
    // doubling zooms a band of 6 x 5 grows to 12 x 10 and 24 x 20; 48 x 40 no longer fits 25 x 20,
    // so the result is two levels down.
    while (i - 1 >= 0) {
        double const f = ratio(i - 1, i);
        if (f <= 0.0)
            break;
        bw *= f;
        bh *= f;
        --i;
        if (bw > vw || bh > vh) {
            ++i;
            break;
        }
    }
    int const cx = (m_BandX0 + m_BandX1) / 2;
    int const cy = (m_BandY0 + m_BandY1) / 2;
    // The best level is already on show, so the band's middle is just scrolled to.
    if (i == current) {
        ScrollTo(cx, cy);
        return;
    }
    if (m_View != nullptr)
        m_View->SetZoomCentre(MulDiv(cx, m_Frame.imageWidth, m_ThumbWidth),
                              MulDiv(cy, m_Frame.imageHeight, m_ThumbHeight));
    UISwitchZoomLevels(i);
}

void CNavgBase::AdjustCursor(int x, int y)
{
    if (m_Roam == nullptr) {
        UISwitchCursor(NC_Arrow);
        return;
    }
    x -= Margin();
    y -= Margin();
    if (!InThumbnail(x, y))
        UISwitchCursor(NC_Arrow);
    else if (m_ButtonDown || m_Follow)
        UISwitchCursor(m_Dragging ? NC_Dragging : NC_Thumbnail);
    else
        UISwitchCursor(InCentreMark(x, y) ? NC_CentreMark : NC_Thumbnail);

    bool const over = x >= m_Left && x <= m_Right && y >= m_Top && y <= m_Bottom;
    if (over == m_OverRect)
        return;
    // With no rectangle on screen the state is just recorded, and the next DrawVisibleRect uses
    // it.
    if (!m_RectShown) {
        m_OverRect = over;
        return;
    }
    // Changing the flag inside LiftRect lets the erasing see the old value and the drawing the new
    // one, so the centre mark is removed or added correctly.
    LiftRect([&] { m_OverRect = over; });
}
