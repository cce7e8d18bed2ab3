// CNavgBase: the platform-free core of the navigator, a thumbnail of the whole
// page on view with the part the page view shows outlined (the visible-area
// rectangle). The operator drags the rectangle's centre mark to move the
// view, clicks to centre it on a point, or draws a rubber band to zoom the
// page view onto the band's area.
//
// The navigator's periodical also steps the reduction of the page: each idle
// call asks the roam manager for one slice and reacts to its code (progress
// line, progressive reveal while the first reduction runs, a new thumbnail
// per finished generation, zoom levels ready, switch to a reported level).
//
// The navigator view derives from this class and implements the UI
// callbacks. The page view core attaches and detaches it and reports frame,
// image and scroll changes. Main thread only.
#pragma once

#include "viewmodel/RoamBase.h"

class CBitMap;
class CRoamManager;

// Frame and image size of the page view (view pixels of the current level).
struct SViewFrame {
    int frameWidth = 0;
    int frameHeight = 0;
    int imageWidth = 0;
    int imageHeight = 0;
};

// Scroll position and range of the page view; the range is the image size
// minus the frame size.
struct SViewScroll {
    int scrollX = 0;
    int scrollY = 0;
    int frameWidth = 0;
    int frameHeight = 0;
    int rangeX = 0;
    int rangeY = 0;
};

// Reduction progress for the application's progress display.
struct SProgress {
    int current = 0;
    int maximum = 0;
};

// Navigator cursors.
enum NC_Type : int {
    NC_Thumbnail = 0,  // over the thumbnail
    NC_CentreMark = 1, // over the visible-area rectangle's centre mark
    NC_Dragging = 2,   // dragging the view
    NC_Arrow = 3       // outside the thumbnail, or detached
};

class CNavgBase {
public:
    // Pixels the thumbnail is drawn in from the frame's left and top edges
    // while the roam manager shows only a crop selection.
    static constexpr int kSelectionMargin = 10;
    // Smallest drawn side of the visible-area rectangle.
    static constexpr int kMinimumRect = 6;

    CNavgBase();
    virtual ~CNavgBase();
    CNavgBase(CNavgBase const&) = delete;
    CNavgBase& operator=(CNavgBase const&) = delete;

    // ---- What the view implements ----
    virtual void UIGetFrameSize(int& width, int& height) = 0;
    virtual void UIGetFrameRect(int& left, int& top, int& right, int& bottom) = 0;
    // Size of the picture area (the thumbnail).
    virtual void UISetImageSize(int width, int height) = 0;
    // Scales the rendered overview into the thumbnail bitmap.
    virtual void UIReduceNavg(CBitMap& overview, CBitMap& thumbnail) = 0;
    virtual void UIRefreshView() = 0;
    // Copies the source rectangle of the bitmap to the destination rectangle of the view.
    virtual void UIDrawNavg(CBitMap& bitmap, SRect& source, SRect& destination) = 0;
    virtual void UIEraseNavg(SRect& area) = 0;
    // Fills with the "not available" colour.
    virtual void UIErrorNavg(SRect& area) = 0;
    virtual bool UIVisible() = 0;
    virtual bool UIActive() = 0;
    virtual void UIFocusDraw(bool begin) = 0;
    virtual void UISrcMode() = 0;
    virtual void UIXorMode() = 0;
    virtual void UIPenPat(bool solid) = 0;
    virtual void UIPenRed() = 0;
    virtual void UIPenGreen() = 0;
    virtual void UIPenBlue() = 0;
    virtual void UIPenBlack() = 0;
    virtual void UIPenWhite() = 0;
    virtual void UIMoveTo(int x, int y) = 0;
    virtual void UILineTo(int x, int y) = 0;
    virtual void UISwitchCursor(NC_Type cursor) = 0;
    // The application updates its status lights.
    virtual void UICheckTrafficLights() = 0;
    // Starts the periodical that calls Idle.
    virtual void UICommenceDownSample(bool visible) = 0;
    // true stops the periodical; false leaves it running.
    virtual void UICompleteDownSample(bool stop) = 0;
    // The set of ready zoom levels changed.
    virtual void UICompleteZoomLevels() = 0;
    // Asks to switch the page view to a zoom level.
    virtual void UISwitchZoomLevels(int level) = 0;
    virtual void UIProgressOn() = 0;
    virtual void UIProgressUpdate(SProgress& progress) = 0;
    virtual void UIProgressOff() = 0;

    // ---- Called by the page view core ----
    void Attach(CRoamManager* roam, CRoamBase* view);
    void Detach();
    void Layout(SViewFrame* frame, SViewScroll* scroll);
    void ScrollMoved(SViewScroll* scroll);
    void SetScroll(SViewScroll* scroll, bool draw);
    void Refresh();

    // ---- Called by the navigator's view ----
    void Draw(int left, int top, int right, int bottom);
    // One idle step; refreshPage asks for the page view's refresh when a
    // reduction finishes. False when detached; true while the roam manager
    // is not ready or the slice reported running work.
    bool Idle(bool refreshPage);
    void FrameResized();
    void MouseDown(int x, int y);
    void MouseMoved(int x, int y);
    void MouseUp(int x, int y, int clickCount);
    void AdjustCursor(int x, int y);
    CBitMap* NavgBitMap() const { return m_Thumbnail; }
    bool NavgBitMapBuilt() const { return m_Built; }

    // ---- State, for the view and the tests ----
    bool Attached() const { return m_Roam != nullptr; }
    double Scale() const { return m_Scale; }
    int ThumbnailWidth() const { return m_ThumbWidth; }
    int ThumbnailHeight() const { return m_ThumbHeight; }
    int RectWidth() const { return m_RectWidth; }
    int RectHeight() const { return m_RectHeight; }
    int ExactRectWidth() const { return m_ExactRectWidth; }
    int ExactRectHeight() const { return m_ExactRectHeight; }
    void GetVisibleRect(int* left, int* top, int* right, int* bottom) const;
    bool VisibleRectShown() const { return m_RectShown; }
    bool ProgressLineShown() const { return m_ProgressShown; }
    int ProgressRow() const { return m_ProgressRow; }
    int RevealedRows() const { return m_RevealedRows; }
    bool RefreshWanted() const { return m_RefreshWanted; }
    bool ThumbnailStale() const { return m_ThumbnailStale; }
    bool NotAvailable() const { return m_NotAvailable; }
    bool Following() const { return m_Follow; }
    bool DraggingView() const { return m_Dragging; }
    bool RubberBandShown() const { return m_BandShown; }
    bool OverVisibleRect() const { return m_OverRect; }
    int StartedGenerationSeen() const { return m_StartedSeen; }
    int FinishedGenerationSeen() const { return m_FinishedSeen; }

protected:
    // The roam manager's reduction as the idle step sees it: one slice, and
    // the started and finished generations and the progress. The view's
    // tests script them; the defaults ask the roam manager.
    struct SDownSample {
        int started = 0;
        int finished = 0;
        int min = 0;
        int cur = 0;
        int max = 0;
    };
    virtual int DownSampleSlice(int* level, bool timed, bool force);
    virtual void GetDownSample(SDownSample* state);

    // ---- Internal steps ----
    // Renders the page at the smallest level and scales it into the thumbnail.
    void BuildThumbnail(bool quiet);
    // Centres the page view on a thumbnail point.
    void ScrollTo(int x, int y);
    // Repaints a thumbnail area from the bitmap (or the fill) with its overlays.
    void RedrawArea(SRect& area);
    void DrawOverlays(int left, int top, int right, int bottom);
    void DrawVisibleRect();
    void EraseVisibleRect();
    void DrawProgressLine();
    void EraseProgressLine();
    void DrawRubberBand();
    void GetCentreMark(SRect* mark);
    // The pen callbacks with the selection-view margin added.
    void MoveTo(int x, int y);
    void LineTo(int x, int y);

private:
    int Margin() const;
    bool InThumbnail(int x, int y) const;
    bool InCentreMark(int x, int y) const;
    bool ProgressWithinRect() const;
    void RectFromScroll(SViewScroll const& scroll);
    void ZoomToBand();
    void RevealRows(SDownSample const& state);
    void ShowProgress(SDownSample const& state);
    void AfterSlice(int code, int level, bool refreshPage);
    template <class Change> void LiftRect(Change change);

    CRoamManager* m_Roam = nullptr;
    CRoamBase* m_View = nullptr;
    bool m_ProgressShown = false;
    bool m_RefreshWanted = false;
    int m_ProgressRow = 0;
    int m_RevealedRows = 0;
    bool m_RectShown = false;
    int m_Left = 0, m_Top = 0, m_Right = 0, m_Bottom = 0;
    double m_Scale = 0.0;
    int m_RectWidth = 0, m_RectHeight = 0;
    int m_ExactRectWidth = 0, m_ExactRectHeight = 0;
    int m_ThumbWidth = 0, m_ThumbHeight = 0;
    int m_StartedSeen = 0, m_FinishedSeen = 0;
    CBitMap* m_Thumbnail = nullptr;
    bool m_Built = false;
    // The thumbnail on show is to be made again from the page as it is now,
    // at the next idle step (see Layout).
    bool m_ThumbnailStale = false;
    bool m_NotAvailable = false;
    bool m_ButtonDown = false;
    bool m_Follow = false;
    bool m_Dragging = false;
    unsigned m_PressTick = 0;
    bool m_Moved = false;
    bool m_BandShown = false;
    bool m_OverRect = false;
    int m_BandX0 = 0, m_BandY0 = 0, m_BandX1 = 0, m_BandY1 = 0;
    SViewFrame m_Frame;
    SViewScroll m_Scroll;
    bool m_HaveRecords = false;
};
