// CRoamBase: the platform-free core of the main page view.
//
// It holds every piece of view state that is not pixels: the roam manager on
// view, scroll and zoom bookkeeping, the companion cores it drives (two
// navigators, the magnifier, two rulers, the ruler corner, the measurement
// and position read-outs), the tools and mouse tracking, the crop selections
// and the measurement rectangle, the zero point and the guides. Every pixel
// goes through the pure UI callbacks that the page view implements; mouse
// events arrive as plain calls with image coordinates and modifier flags.
//
// Image coordinates: page pixels of the current reduction level in the
// current orientation, times the enlargement factor N when the zoom enlarges
// (each page pixel then covers N x N units), counted from the selection's
// top-left in the selection view, and doubled along one axis when the
// cylinder seam is on (the second copy follows the first). Crop selections
// stay in whole-page coordinates: no selection offset, no seam doubling.
//
// Rectangles handed to Draw and the painters are inclusive (left..right);
// SRect and the frame rectangle of UIGetFrameRect are QuickDraw rectangles,
// right and bottom exclusive.
//
// The sources: RoamBase.cpp (model, attachment, layout), RoamBaseTools.cpp
// (tools and mouse tracking), RoamBaseSelections.cpp (crop selections,
// measurement rectangle, magnifier feed), RoamBaseDraw.cpp (drawing and the
// XOR overlays), RoamBaseGuides.cpp (zero point and guides).
//
// Main thread only. The XOR overlays rely on being drawn in pairs within one
// event (erase, change state, draw), and every layout change ends with a
// full refresh of the view.
#pragma once

#include "database/CropSelections.h"
#include "raster/BitMap.h"
#include "viewmodel/RoamManager.h"
#include "viewmodel/ScreenAnalysis.h"

class CNavgBase;
class CMagnBase;
class CRulerBase;
class CCornerBase;
class CToolsBase;
class CPositionBase;
struct SViewFrame;
struct SViewScroll;

// The page view's crop-selection block: the block the stored sets keep.
struct SRoamSelections : SCropSelections {
};

// A QuickDraw rectangle: right and bottom lie just outside.
struct SRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// The measurement rectangle as the magnifier draws it.
struct SMeasure {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool fixed = false;     // the second corner is not following the pointer (or a handle is held)
    bool area = false;      // an area tool (not a line)
    bool cropLines = false; // the selection tool
};

constexpr int kGuideSlots = 32;
constexpr int kMaxGuides = 31;

// One list of guide lines, in copy coordinates (image x for vertical lines,
// image y for horizontal ones). Adding keeps it ascending; a turn or flip
// maps it in place and may reverse it.
struct SGuideList {
    bool vertical = false;
    int count = 0;
    double positions[kGuideSlots] = {};
};

// Tool ids (the tool and mode members).
enum RoamTool_Type {
    kToolHandDrag = 2, // mode only
    kToolHand = 3,
    kToolSelection = 4,
    kToolZoomIn = 5,
    kToolZoomOut = 6,
    kToolZoomArea = 7,
    kToolMeasurements = 14, // the last measurement tool
    kToolObject1D = 15,
    kToolObject2D = 16,
    kToolScreenManual = 17,
    kToolScreenAuto = 18,
    kToolColor = 19,
    kToolDensity = 20,
    kToolBarCode = 21,
    kToolSurfacePattern = 22
};

// Cursor ids for UISwitchCursor (shared with the ruler corner).
enum RoamCursor_Type {
    kCursorArrow = 0,
    kCursorBusy = 1,
    kCursorClosedHand = 2,
    kCursorOpenHand = 3,
    kCursorZoomIn = 5,
    kCursorZoomOut = 6,
    kCursorZoomArea = 7,
    kCursorNoZoom = 8,
    kCursorCopyArrow = 9,
    kCursorCross = 10,
    kCursorLeftRight = 11,
    kCursorUpDown = 12,
    kCursorMove = 13
};

// Handles of the measurement rectangle.
enum RoamHandle_Type {
    kHandleNone = 0,
    kHandleWhole = 1,
    kHandleLeft = 2,
    kHandleRight = 3,
    kHandleTop = 4,
    kHandleBottom = 5,
    kHandleCorner = 6
};

// Results of CRoamManager::GetAreaTiles.
constexpr int kTilesError = 0;
constexpr int kTilesPending = 1;
constexpr int kTilesComplete = 2;
constexpr int kTilesMore = 3;
// Tiles one request delivers at most (the lists hold one more for the end).
constexpr int kTilesPerRequest = 121;
// Side of the magnifier's source square.
constexpr int kMagnifierSide = 33;

class CRoamBase : public CCropSelectionView {
public:
    CRoamBase();
    ~CRoamBase() override;
    CRoamBase(CRoamBase const&) = delete;
    CRoamBase& operator=(CRoamBase const&) = delete;

    // ---- The page view's callbacks ----
    virtual void UIRefreshView() = 0;
    virtual void UIGetFrameSize(int& width, int& height) = 0;
    // The visible part in image coordinates (QuickDraw rectangle); may extend past the image.
    virtual void UIGetFrameRect(int& left, int& top, int& right, int& bottom) = 0;
    virtual void UIGetImageSize(int& width, int& height) = 0;
    // Sets the scrollable image and scrolls to (x, y) without drawing.
    virtual void UISetImage(int width, int height, int x, int y) = 0;
    virtual void UIGetScrollPosition(int& x, int& y) = 0;
    virtual void UIScrollImageTo(int x, int y, bool redraw) = 0;
    // One rendered tile (origin and size in level pixels), each pixel enlarged to N x N.
    virtual void UIDrawRoam(CBitMap& tile, int enlargement) = 0;
    virtual void UIEraseRoam(SRect& rect) = 0;   // white
    virtual void UIErrorRoam(SRect& rect) = 0;   // red: unreadable
    virtual void UIPendingRoam(SRect& rect) = 0; // orange: not yet available
    virtual void UIMousePosition(int x, int y) = 0;
    virtual bool UIVisible() = 0;
    virtual bool UIActive() = 0;
    // Starts (with one of two outline patterns) or stops the outline animation.
    virtual void UIMarchingAnts(bool run, bool second) = 0;
    virtual void UIShiftPattern() = 0;
    virtual void UIFocusDraw(bool begin) = 0;
    virtual void UISrcMode() = 0;
    virtual void UIXorMode() = 0;
    virtual void UIPenPat(bool solid) = 0;
    virtual void UIPenAnts(int x, int y) = 0;
    virtual void UIPenRed() = 0;
    virtual void UIPenBlue() = 0;
    virtual void UIPenGreen() = 0;
    virtual void UIPenBlack() = 0;
    virtual void UIPenWhite() = 0;
    virtual void UIPenGrey() = 0;
    virtual void UIPenLightGrey() = 0;
    virtual void UIMoveTo(int x, int y) = 0;
    virtual void UILineTo(int x, int y) = 0;
    virtual void UIFrameCircle(int x, int y, int radius) = 0;
    virtual void UIDrawString(char const* text) = 0;
    virtual int UIStringWidth(char const* text) = 0;
    virtual int UIFontAscent() = 0;
    virtual int UIFontDescent() = 0;
    virtual void UISwitchCursor(int cursor) = 0;
    virtual void UISwitchZoomLevels(int level) = 0;
    virtual void UISelectionChanged() = 0;
    virtual void UIZoomIn() = 0;
    virtual void UIZoomOut() = 0;

    // ---- Lifetime and attachment ----
    void Reset();
    void Attach(CRoamManager* roam, CNavgBase* navigator1, CNavgBase* navigator2, CMagnBase* magnifier,
                CCornerBase* corner, CRulerBase* horizontalRuler, CRulerBase* verticalRuler, CToolsBase* tools,
                CPositionBase* position, int handSpeed, int gridStyle, float gridSize, int units, int screenUnits,
                int colorUnits);
    void Detach();
    bool Attached() const { return m_Roam != nullptr; }

    // ---- Layout ----
    // Flags: 1 scale, 2 quarter clockwise, 4 quarter counter-clockwise, 8
    // flip, 16 seam, 32 origin moved by (dx, dy), 64 tool size limits; 0 refreshes.
    void UpdateView(int changes, int dx, int dy);
    void FrameResized();
    void ImageResized();
    void ImageScrolled(bool redraw);
    void ScrollToFraction(double fx, double fy);
    void SetZoomCentre(int x, int y);
    void UpdateNavigators();
    void NotifyNavigatorsResized();
    void NotifyNavigatorsMoved();
    void NotifyNavigatorsScrolled(bool redraw);

    // ---- Settings ----
    void SetHandSpeed(int speed);
    void SetGridLines(int style, float size);
    bool Duplex();
    bool Printing();

    // ---- Point maps: true when the point lay in the first copy on both axes ----
    bool MapPointClockwise(double* x, double* y);
    bool MapPointCounterClockwise(double* x, double* y);
    bool MapPointFlip(double* x, double* y);
    bool MapPointSeam(double* x, double* y);
    bool MapPointShift(double* x, double* y, int dx, int dy);
    bool MapPointClockwise(int* x, int* y);
    bool MapPointCounterClockwise(int* x, int* y);
    bool MapPointFlip(int* x, int* y);
    bool MapPointSeam(int* x, int* y);
    bool MapPointShift(int* x, int* y, int dx, int dy);
    // Re-mapping of the stored positions for each layout change.
    void TurnClockwise();
    void TurnCounterClockwise();
    void Flip();
    void SeamChanged();
    void OriginShifted(int dx, int dy);

    // ---- Tools and mouse tracking ----
    void SetTool(int tool);
    void SetMeasurementTool(int tool) { m_LastMeasurementTool = tool; }
    bool HoverSampling() const { return m_HoverSampling; }
    void ToggleHoverSampling();
    void MouseDown(int x, int y, bool control, bool shift);
    void MouseMoved(int x, int y, bool control, bool shift);
    void MouseUp(int x, int y, bool control, bool shift, int clicks);
    void AdjustCursor(int x, int y, bool control, bool shift);
    bool PollAutoScreen();
    void StartTracking(int x, int y, bool control, bool shift);
    void Constrain(double* x, double* y, bool control, bool shift);
    void UpdateConstrainedPointer(bool control, bool shift);
    void ConstrainSquare(double* x, double* y);
    void ConstrainAngle(double* x, double* y);
    void ClampToolSize(double* x, double* y);
    void ClampEdgeX(double* x, double* fixed);
    void ClampEdgeY(double* y, double* fixed);
    void SnapPoint(double* x, double* y);
    void Measure();
    void DrawIntegrationTicks();
    void ResetReadout(int kind);
    void DrawZoomBand();

    // ---- Crop selections (CCropSelectionView) ----
    void GetSelections(SCropSelections* out, double* horizontal, double* vertical) override;
    void SetSelections(SCropSelections const* in, double horizontal, double vertical) override;
    bool ToggleSelection(int number);
    void AddSelection(int index);
    void GetSelectionRect(double* left, double* top, double* right, double* bottom);
    bool HasSelection();
    int SelectionNumber() const { return m_Selections.current + 1; }
    void DeleteSelection(int index);
    void NewSelection();
    int FindSelection(int x, int y);
    int FindSelectionHandle(int x, int y);
    // The index of the selection whose handle lies under (x, y), -1 for none.
    int HitSelectionHandle(int x, int y, double* anchorX, double* anchorY, int* handle);
    void StoreSelection();
    void MapSelections(int code, SRoamSelections* selections, bool back);
    void DrawSelections(int left, int top, int right, int bottom);
    void DrawSelectionsInFrame();
    void DrawCurrentSelection(int left, int top, int right, int bottom);
    void DrawSelectionLabel(int index, int left, int top, int right, int bottom, bool tall);

    // ---- The measurement rectangle ----
    void GetRectangle(int* x0, int* y0, int* x1, int* y1);
    void AlignToPixels(int* x0, int* y0, int* x1, int* y1);
    void DrawRectangle();
    void ClearRectangle(bool erase);
    void ShowRectangle();
    bool HitHandles(int x, int y);
    bool HitHandlesForEdit(int x, int y, double* anchorX, double* anchorY, int* handle);
    // The hit box of a handle at (x, y): 9 x 9 for a corner, 7 x 7 for a middle.
    void HandleBox(int x, int y, SRect* box, bool corner);
    void DrawHandle(int x, int y, bool corner);

    // ---- Feedback ----
    void ClearFeedback(bool keepAction);
    void HandleDelete();
    void FeedMagnifier(bool force);

    // ---- Drawing ----
    void Draw(int left, int top, int right, int bottom);
    void Idle();
    void DrawCrosshair();
    void DrawDraggedGuide(bool solid);
    void DrawGuides(int left, int top, int right, int bottom);
    void DrawGrid(int left, int top, int right, int bottom, bool horizontal);
    void DrawGridInFrame();
    double GridStep(double pixelsPerUnit);

    // ---- Zero point and guides ----
    void BeginGuideDrag(bool vertical);
    void BeginOriginDrag();
    void PlaceCrosshair();
    void EndOriginDrag();
    void ResetOrigin();
    void SetRulerOrigins();
    void ShiftRulerOrigins(double dx, double dy);
    void StartGuideDrag(int x, int y, bool vertical);
    void EndGuideDrag();
    int HitGuide(int x, int y, SGuideList** list);
    bool OverGuide(int x, int y);
    int FindGuide(int v, SGuideList* list);
    void RemoveGuide(int index, SGuideList* list);
    void DropGuide();
    void AddGuide(int position, SGuideList* list);

    // A coordinate as an int: truncated, NaN as 0, and kept within 2^28 either
    // way, so that positions from damaged data cannot overflow what is added to them.
    static int ImageUnit(double v);

    // ---- State for the companions, the application and tests ----
    CRoamManager* RoamManager() const { return m_Roam; }
    int Tool() const { return m_Tool; }
    int Mode() const { return m_Mode; }
    int LastMeasurementTool() const { return m_LastMeasurementTool; }
    int HandSpeed() const { return m_HandSpeed; }
    int GridStyle() const { return m_GridStyle; }
    float GridSize() const { return m_GridSize; }
    int Units() const { return m_Units; }
    bool ZeroPointMode() const { return m_ZeroPointMode; }
    bool GuideDragMode() const { return m_GuideDragMode; }
    bool CrosshairShown() const { return m_CrosshairShown; }
    int CrosshairX() const { return m_CrosshairX; }
    int CrosshairY() const { return m_CrosshairY; }
    bool DraggedGuideShown() const { return m_DraggedGuideShown; }
    bool DraggedGuideVertical() const { return m_DraggedGuideVertical; }
    int DraggedGuideX() const { return m_DraggedGuideX; }
    int DraggedGuideY() const { return m_DraggedGuideY; }
    SGuideList const& VerticalGuides() const { return m_VerticalGuides; }
    SGuideList const& HorizontalGuides() const { return m_HorizontalGuides; }
    SRoamSelections const& Selections() const { return m_Selections; }
    bool RectanglePresent() const { return m_RectPresent; }
    bool RectangleFinished() const { return m_RectFinished; }
    bool RectangleClicked() const { return m_RectClicked; }
    bool RubberBanding() const { return m_RubberBanding; }
    int Handle() const { return m_Handle; }
    double FirstCornerX() const { return m_FirstX; }
    double FirstCornerY() const { return m_FirstY; }
    double SecondCornerX() const { return m_SecondX; }
    double SecondCornerY() const { return m_SecondY; }
    double ConstrainedX() const { return m_ConstrainedX; }
    double ConstrainedY() const { return m_ConstrainedY; }
    bool ButtonDown() const { return m_ButtonDown; }
    bool HandLock() const { return m_HandLock; }
    bool Moved() const { return m_Moved; }
    bool PointerInside() const { return m_PointerInside; }
    bool AutoScreenPending() const { return m_AutoScreenPending; }
    int IntegrationTickLength() const { return m_IntegrationTick; }
    bool ZoomCentreRequested() const { return m_ZoomCentreRequested; }
    int ZoomCentreX() const { return m_ZoomCentreX; }
    int ZoomCentreY() const { return m_ZoomCentreY; }
    double HorizontalResolution() const { return m_ResolutionX; }
    double VerticalResolution() const { return m_ResolutionY; }
    int CopyWidth() const { return m_CopyWidth; }
    int CopyHeight() const { return m_CopyHeight; }
    bool MagnifierDirty() const { return m_MagnifierDirty; }
    CBitMap const& MagnifierSource() const { return m_Scratch; }
    SDensityResult const* DensityResults() const { return m_Density; }

private:
    // The view image size (seam doubled), one copy's size, and the whole
    // page's size in the current orientation (no selection view, no seam);
    // all in image units. 0, 0 while detached.
    void ViewImageSize(int* width, int* height);
    void CopySize(int* width, int* height);
    void PageSize(int* width, int* height);
    int Enlargement() const;
    // The frame clamped to the view image, inclusive; false when empty.
    bool VisibleRect(int* left, int* top, int* right, int* bottom);
    // Measuring modes: 4 and 15 to 22; area modes: 4, 16 and 18 to 22.
    static bool MeasuringMode(int mode);
    static bool AreaMode(int mode);
    // One point map (1 clockwise, 2 counter-clockwise, 3 flip, 4 seam, 5 shift).
    template <class T> bool MapPoint(int map, T* x, T* y, int dx, int dy);
    // The stored positions through one map (the common part of TurnClockwise and the others).
    void RemapStored(int map, int dx, int dy);
    // Each ruler's image length from the view image.
    void SetRulerLengths();
    // Ends zero-point mode and gives the rulers back the origins from before it.
    void CancelOriginDrag();
    // The navigators' records; false when there is nothing to tell.
    bool NavigatorRecords(SViewFrame* frame, SViewScroll* scroll);
    // Gives the rulers and read-outs the resolution and stores it.
    void PassResolution(double horizontal, double vertical);
    void HandDrag(int x, int y, bool control, bool shift);
    // The rubber band's moving corner to (x, y): the band redrawn there
    // and measured (a selection's stored).
    void StretchBand(double x, double y);
    void ZoomToBand();
    // The selection tool's clicks on selections; true when the click was taken.
    bool SelectionToolClick(int x, int y, bool control, bool shift);
    void SelectionNotify(bool geometry, bool list, bool current);
    void StartRectangle(bool control, bool shift);
    void HoverSample(bool control);
    void PointerFeedback(int x, int y);
    // The tool's size limits in image units (largest and smallest side minus 1; 0 for none).
    void ToolLimits(double* largestX, double* largestY, double* smallestX, double* smallestY);
    bool HasSizeLimits() const;
    void TickLines(int x0, int y0, int x1, int y1);
    void Line(int x0, int y0, int x1, int y1);
    // A handle of the rectangle taken up: the rubber band restarts from it.
    void TakeUpHandle(int handle, double anchorX, double anchorY, bool control, bool shift);
    // Calls f with each ruler that is there.
    template <class F> void ForEachRuler(F f)
    {
        for (CRulerBase* ruler : {m_HorizontalRuler, m_VerticalRuler})
            if (ruler != nullptr)
                f(ruler);
    }
    // The two corners into the current selection (no notification).
    void WriteCurrentSelection();
    void DrawSelectionMarks(int index, int left, int top, int right, int bottom, bool tall, int dx, int dy);
    void DrawGuideList(SGuideList const& list, int left, int top, int right, int bottom);

protected:
    // The state, readable by the view that derives from the core.
    CRoamManager* m_Roam = nullptr;
    int m_OldCopyWidth = 0, m_OldCopyHeight = 0;
    int m_CopyWidth = 0, m_CopyHeight = 0;
    CNavgBase* m_Navigator1 = nullptr;
    CNavgBase* m_Navigator2 = nullptr;
    CMagnBase* m_Magnifier = nullptr;
    CBitMap m_Scratch;
    CRulerBase* m_HorizontalRuler = nullptr;
    CRulerBase* m_VerticalRuler = nullptr;
    CCornerBase* m_Corner = nullptr;
    CToolsBase* m_Tools = nullptr;
    CPositionBase* m_Position = nullptr;
    int m_HandSpeed = 1;
    int m_Tool = kToolHand;
    int m_Mode = kToolHand;
    int m_LastMeasurementTool = 0;
    bool m_HoverSampling = true;
    bool m_PointerInside = false;
    bool m_ButtonDown = false, m_JustReleased = false, m_HandLock = false;
    unsigned m_ButtonDownTick = 0;
    bool m_Moved = false, m_RubberBanding = false;
    int m_IntegrationTick = 0;
    int m_ZoomCentreX = 0, m_ZoomCentreY = 0;
    int m_DownX = 0, m_DownY = 0;
    int m_PointerX = 0, m_PointerY = 0;
    double m_ConstrainedX = 0, m_ConstrainedY = 0;
    SDensityResult m_Density[kDensityResults];
    bool m_RectPresent = false, m_RectFinished = false, m_RectClicked = false;
    double m_FirstX = 0, m_FirstY = 0;
    double m_SecondX = 0, m_SecondY = 0;
    bool m_CrosshairShown = false;
    int m_CrosshairX = -1, m_CrosshairY = -1;
    double m_SavedOriginX = 0, m_SavedOriginY = 0;
    bool m_DraggedGuideShown = false, m_DraggedGuideVertical = false;
    int m_DraggedGuideX = 0, m_DraggedGuideY = 0;
    SGuideList m_VerticalGuides;
    SGuideList m_HorizontalGuides;
    SRoamSelections m_Selections;
    double m_ResolutionX = 0, m_ResolutionY = 0;
    int m_Units = 0;
    bool m_ZoomCentreRequested = false;
    int m_Handle = kHandleNone;
    bool m_ZeroPointMode = false, m_GuideDragMode = false, m_AutoScreenPending = false;
    int m_GridStyle = 1;
    float m_GridSize = 0;
    bool m_MagnifierDirty = true;
    double m_MagnifierX = 0, m_MagnifierY = 0;
};
