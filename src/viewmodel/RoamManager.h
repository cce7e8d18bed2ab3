// CRoamManager: the model of the page on view.
//
// The separations the operator chose in the page list are opened as page
// buffers, one slot per separation file, and shown at one level of a fixed
// zoom ladder: enlargements (pixel replication), 100 %, reductions read
// straight from the page buffers (direct levels), then reductions cached on
// disk by one down-sample manager per slot (and one for a colour-managed
// composite). Levels are numbered from 0, the largest enlargement, upwards;
// level ZoomInLevels() is 100 %.
//
// The view can be turned and mirrored (orientation codes of
// raster/Orientation.h), limited to a rectangle of the page (selection
// view), doubled across a cylinder seam and shown with square pixels. The
// cached reductions are built in short slices from idle time
// (DownSampleSlice); a slice works about one tick per manager.
//
// The per-kind subclasses (RoamManagers.h) make the page buffers and
// down-sample managers of the viewed input's kind. The job manager given to
// Initialize outlives the roam manager. Main thread only.
//
// Ticks are compared as unsigned differences, so the clock may wrap.
#pragma once

#include "database/Color.h"
#include "database/DotGain.h"
#include "database/ToneCurve.h"
#include "inputs/ScanPaths.h"
#include "measure/colour/MonitorTransform.h"
#include "measure/colour/SpectralConvert.h"
#include "measure/spectral/SpectralData.h"
#include "raster/PageReports.h"
#include "viewmodel/ScreenAnalysis.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

class CBarCodeManager;
class CBitMap;
class CDiskGarbageCollectorBase;
class CDownSampleManager;
class CJobManager;
class CPageBuffer;
class CRIPJob;
class CRIPPage;
class CRIPSep;

// One zoom level as the zoom menu shows it.
struct SLevelInfo {
    bool complete = false;       // every shown separation has this level
    bool partlyComplete = false; // at least one has it
    uint8_t reserved = 0;
    char label[32] = {};         // "800%", "12.5%", "8.33%" (number format of the system)
};

// One entry of the density list (32 entries, owned by the caller). The name
// points at a string the roam manager keeps for as long as it lives.
struct SDensityResult {
    char const* colorName = nullptr; // null: no separation
    float coverage = 0.0f;           // percent
};
constexpr int kDensityResults = 32;

// Down-sampling states of the separations and of the composite.
enum RoamDownSample_Type {
    kRoamNeverStarted = 0,
    kRoamStarted = 1,
    kRoamRunning = 2,
    kRoamRunningClosed = 3,
    kRoamResumeClosed = 4,
    kRoamLevelsFinished = 5,
    kRoamIdle = 6,
    kRoamError = 7
};

// Levels that mean "none" and "the print resolution".
constexpr int kNoLevel = -2;
constexpr int kPrintResolutionLevel = -1;
// Ticks between two slices.
constexpr unsigned kSliceInterval = 60;
// Ticks a slice waits for the level the view waits for, made first on
// threads of their own.
constexpr int kFirstLevelTicks = 1;
// Side of a display tile in level pixels.
constexpr int kTileSize = 256;

class CRoamManager : public CScanPaths {
public:
    // The disk cache is kept, not owned; it may be null.
    explicit CRoamManager(CDiskGarbageCollectorBase* cache);
    virtual ~CRoamManager();
    CRoamManager(CRoamManager const&) = delete;
    CRoamManager& operator=(CRoamManager const&) = delete;

    // ---- The kind's factories (null: memory failure) ----
    virtual CPageBuffer* NewPageBuffer() = 0;
    virtual CDownSampleManager* NewDownSampleManager(CDiskGarbageCollectorBase* cache) = 0;

    // ---- Set-up ----
    void Initialize(CJobManager* jobs, char const* inputFolder, int downSampleMode, int customFactor,
                    bool extendedViews, int colorMethod, int observer, char const* monitorProfile, int renderIntent,
                    int viewWidth, int viewHeight, int orientation, int connectionID, char const* workspaceFolder);

    // ---- Zoom ladder ----
    int ZoomInLevels() const { return m_ZoomInLevels; }
    int ZoomLevelCount() const;
    double LevelZoom(int level) const;
    void GetLevelInfo(int level, SLevelInfo* info) const;
    int DownSampleLevel() const { return m_CurrentLevel; }
    int PixelReplication() const { return m_EnlargementFactor; }
    int ReductionScale() const { return m_ReductionScale; }
    int DirectLevelCount() const { return m_DirectLevels; }
    bool LevelFromPageBuffer() const;
    bool DownSampleBusy() const;
    // Enlargement factor of a level (1 from 100 % on) and reduction scale of
    // a direct level (1 for the others).
    int LevelEnlargement(int level) const;
    int LevelReduction(int level) const;
    // Page pixels per pixel of a level along each axis: 1 from 100 % on, the
    // reduction scale of a direct level, the factor of a cached level (that
    // the level buffer holds already reduced, where LevelReduction is 1);
    // 0 when not known (level -1, no down-sample manager).
    int LevelPageFactor(int level) const;
    // A level read straight from the page buffers (level -1 never is) and a
    // cached reduction level.
    bool DirectLevel(int level) const;
    bool CachedLevel(int level) const;

    // ---- Geometry ----
    void GetImageSize(int* width, int* height, bool replicated, bool seam, bool selection);
    void GetResolution(double* x, double* y, bool replicated);
    bool ResolutionsIntegral();
    void TakePageGeometry(CPageBuffer* buffer);
    void SquarePixelGeometry();
    int PageWidth() const { return m_PageWidth; }
    int PageHeight() const { return m_PageHeight; }
    double PageXResolution() const { return m_XResolution; }
    double PageYResolution() const { return m_YResolution; }

    // ---- View transformations ----
    void RotateView(int degrees, bool mirror);
    void SetOrientation(int code);
    void SetCylinderSeam(int mode);
    int CylinderSeam() const { return m_CylinderSeam; }
    void SetSquarePixels(bool on);
    bool SquarePixels() const { return m_SquarePixels; }
    void SetSelectionView(bool on, double left, double top, double right, double bottom);
    bool SelectionView() const { return m_SelectionView; }
    void ScaleSelection(double sx, double sy);
    void GetSelectionBounds(int* left, int* top, int* right, int* bottom) const;
    void GetExactSelection(double* left, double* top, double* right, double* bottom) const;
    void SetColorDensityAperture(int side) { m_Aperture = side; }
    int ColorDensityAperture() const { return m_Aperture; }

    int Orientation() const { return m_Orientation; }
    bool Duplex() const { return m_Duplex; }
    bool Printing() const { return m_Printing; }
    bool Ready() const { return m_ReadyState == 2; }
    int ReadyState() const { return m_ReadyState; }
    int DSGeneration() const { return m_StartedGeneration; }
    int NGGeneration() const { return m_FinishedGeneration; }
    int DownSampleMin() const { return m_ProgressMin; }
    int DownSampleCur() const { return m_ProgressCur; }
    int DownSampleMax() const { return m_ProgressMax; }
    int IntegrateScreenSize() const { return m_IntegratedSizeCount; }
    int ColorMethod() const { return m_ColorMethod; }
    int InitialColorMethod() const { return m_InitialColorMethod; }
    // Whether a method of 3 to 5 mixes the inks spectrally: false when it
    // falls back to the page buffers' own mixing because the converters
    // could not be prepared (no monitor profile), an ink or the paper has no
    // spectrum, or duplex is on. True for the other methods.
    bool SpectralMethodInEffect();
    // Whether the current level is drawn in the colour method: always for no
    // method; a reduced level of a view that makes composites only once its
    // composite is open (LevelFromPageBuffer); otherwise as
    // SpectralMethodInEffect says.
    bool ColorMethodShown();

    static int MaxColorIntegral() { return 2816; }
    static int MaxDensityIntegral() { return 2816; }
    static int MaxBarCodeIntegral() { return 30976; }
    static int MaxScreenAutoIntegral() { return 1024; }

    // ---- Tiles: composition (RoamTiles.cpp) ----
    // The tiles covering a rectangle of the shown image (replicated pixels):
    // up to 121 (32 while printing) followed by a null, so that the lists
    // hold 122 entries. done counts the tiles earlier calls delivered for the
    // same rectangle and is advanced. 2 all delivered, 3 call again, 1
    // nothing to render yet, 0 failure or no tile.
    int GetAreaTiles(int x0, int y0, int x1, int y1, CBitMap** tiles, CBitMap** dataTiles, int* done);
    // Renders the cell (column, row) of the shown image, or the whole page;
    // *pending is 1 when no separation contributes.
    bool RenderTile(CBitMap* tile, int column, int row, CBitMap* dataTile, char* pending, bool whole);
    void OrientTile(CBitMap* tile, int column, int row);
    // The cell of a point in level pixels of the shown image (seam copies included).
    void TileOfPoint(int x, int y, int* column, int* row);
    bool SlotReady(int slot, int inkOrder, bool checkLevel) const;
    bool SlotHasInkOrder(int slot, int inkOrder) const;
    bool ClipRect(int* x0, int* y0, int* x1, int* y1);
    // The navigator's picture of the whole page at the smallest level.
    bool RenderOverview(CBitMap* picture);
    bool PreparePrintScale(double xResolution, double yResolution);
    bool BeginPrinting(bool* switched);
    void EndPrinting(bool restore);
    // Tile sampling. Rectangles are in level pixels, clipped to the tile.
    static double InterpolatePeak(double left, double peak, double right, double position, int* side);
    int64_t SampleSigned(CBitMap const* tile, int plane, int x0, int y0, int x1, int y1, double* out,
                         int stride) const;
    int64_t SampleBytes(CBitMap const* tile, int plane, int x0, int y0, int x1, int y1, uint8_t* out,
                        int stride) const;
    void SumRGB(CBitMap const* tile, int x0, int y0, int x1, int y1, uint64_t* sums) const;
    void SumPlanes(CBitMap const* tile, int x0, int y0, int x1, int y1, int planes, uint64_t* sums) const;
    // The kept range (valid only while TileRangeValid()).
    void GetKeptRange(int* firstColumn, int* firstRow, int* lastColumn, int* lastRow) const;
    // Cells rendered since construction (tests and benchmarks).
    int64_t RenderedTileCount() const { return m_TilesRendered; }
    // The view's buffers put aside by a level switch that keeps them.
    bool PendingSetHeld() const { return m_PendingSet; }
    int PendingCount() const { return int(m_Pending.size()); }
    CPageBuffer* PendingBuffer(int slot) const { return m_Pending[size_t(slot)]; }
    CPageBuffer* PendingComposite() const { return m_PendingComposite; }

    // ---- Display settings (RoamSettings.cpp) ----
    void SetTrapBlack(bool on);
    void SetTrapColor(bool on);
    void SetViewBlack(bool on);
    void SetDuplex(bool on);
    void SetDuplexFlip(int flip);
    void SetCompareSeparations(bool on);
    void SetGamutCheck(bool on);
    void SetDuplexOpacity(float opacity);
    void ToggleDuplexSide();
    void SetInkLimits(bool on, int maxPercent, CColor const& maxColor, int minPercent, CColor const& minColor);
    void SetToneCurve(bool on, CToneCurveSet const* set);
    void SetColorMethod(int method);
    void SetShowNegative(bool on);
    void SetSpectralDataSet(CSpectralDataSet* set);
    void SetLightSource(CSpectralDataSet const* set);
    void SetPaperColor(CColor* color);
    void SetDotGain(bool on, CDotGainSet const* set);
    void SetDotGainEditing(bool on);
    void SetToneCurvePreview(bool on);
    bool UpdateSeparationColors();
    bool UpdatePageSides();
    bool RefreshInkOrder();
    bool UpdateInkOrder();
    bool TrapBlack() const { return m_TrapBlack; }
    bool TrapColor() const { return m_TrapColor; }
    bool ViewBlack() const { return m_ViewBlack; }
    bool ShowNegative() const { return m_ShowNegative; }
    int DuplexFlip() const { return m_DuplexFlip; }
    float DuplexOpacity() const { return m_DuplexOpacity; }
    bool BackSideOnTop() const { return m_BackSideOnTop; }
    bool CompareSeparations() const { return m_CompareSeparations; }
    bool GamutCheck() const { return m_GamutCheck; }
    bool InkLimits() const { return m_InkLimits; }
    int InkLimitMax() const { return m_InkLimitMax; }
    int InkLimitMin() const { return m_InkLimitMin; }
    bool DotGainOn() const { return m_DotGain; }
    bool DotGainEditing() const { return m_DotGainEditing; }
    CDotGainSet const& DotGainWorkingSet() const { return m_DotGainWorking; }
    CDotGainSet const& DotGainAppliedSet() const { return m_DotGainApplied; }
    bool ToneCurvesOn() const { return m_ToneCurves; }
    bool ToneCurvePreview() const { return m_ToneCurvePreview; }
    CToneCurveSet const& ToneCurveWorkingSet() const { return m_ToneCurveWorking; }
    CToneCurveSet const& ToneCurveAppliedSet() const { return m_ToneCurveApplied; }
    CColor const& PaperColor() const { return m_PaperColor; }

    // ---- Area measurements (RoamMeasure.cpp) ----
    bool GetApertureRect(int x, int y, int* left, int* top, int* right, int* bottom);
    bool MeasureColor(int x0, int y0, int x1, int y1, float* rgb);
    bool MeasureColorAt(int x, int y, float* rgb);
    void PrepareDensityResults(SDensityResult* results);
    bool MeasureDensity(int x0, int y0, int x1, int y1, SDensityResult* results);
    bool MeasureDensityAt(int x, int y, SDensityResult* results);
    bool MeasureBarCodes(int x0, int y0, int x1, int y1, CBarCodeManager* barCodes, bool keepSelection);
    // Writes the pattern text into text (capacity bytes, terminator
    // included); false, nothing written, when it would not fit, when the
    // width is outside 1..16 or the height or scale below 1.
    bool MeasureSurfacePattern(int x0, int y0, int x1, int y1, int width, int height, int scale, char* text,
                               size_t capacity);
    // Bytes the text of a pattern takes, terminator included.
    static size_t SurfacePatternTextSize(int width, int height, int scale);
    void RestartComposite();

    // ---- Tiles: bookkeeping ----
    void LayoutTiles(bool freeKept, bool reallocate);
    void FreeTiles(int firstColumn, int firstRow, int lastColumn, int lastRow);
    void FreeAllTiles();
    bool AllocateTileArrays();
    void InvalidateTiles();
    int TileColumns() const { return m_TileColumns; }
    int TileRows() const { return m_TileRows; }
    int TileArrayMultiplier() const { return m_TileMultiplier; }
    int TileWindow() const { return m_TileWindow; }
    int NormalTileWindow() const { return m_NormalTileWindow; }
    int MaximumTileWindow() const { return m_MaximumTileWindow; }
    bool TileRangeValid() const { return m_TileRangeValid; }
    // Entries of the tile arrays (columns x rows x multiplier).
    int TileArraySize() const { return int(m_DisplayTiles.size()); }
    CBitMap*& DisplayTile(int index) { return m_DisplayTiles[size_t(index)]; }
    CBitMap*& DataTile(int index) { return m_DataTiles[size_t(index)]; }

    // ---- Page buffers and down-sampling ----
    bool SyncViewedSeparations();
    bool OpenSeparation(CRIPSep* sep, int jobKey, int location, bool side);
    void CloseSeparation(CRIPSep* sep);
    bool SetDownSampleLevel(int level, bool working, bool keep, bool freeTiles, bool reallocate);
    bool OpenCompositeLevel(int level, bool freeTiles, bool reallocate);
    bool StartCompositeDownSample(int jobKey, int compositeKey, int mask);
    int DownSampleSlice(int* switchTo, bool timed, bool force);
    int SeparationsDownSampleStep(int* switchTo, bool timed, bool force);
    int CompositeDownSampleStep(bool timed, bool force);
    void RestartDownSample(bool compositeOnly);
    bool StartLevelDownSample(int level);
    // Has the managers make that level first, where they can (see
    // CDownSampleManager::StartFirstLevel); true when any does.
    bool StartFirstLevels(int level);
    // One manager's level at table index `index`, wanted by the view: made
    // first where the manager can, with the rest of its ladder in its mode
    // after it (a level found gone or stale leaves the other levels it took
    // with it to be made too), else built alone.
    static bool BuildLevelForView(CDownSampleManager* manager, int index);
    bool DownSampleDone();
    bool LastLevelComplete();
    void CloseDownSampleManagers();
    void ReleaseCacheFiles(bool compositeOnly);
    void SetPageCompositeID(int id);
    void UpdateAreaCoverage();
    bool SetupSpectralChannels();
    // Prepares the spectral converter (and for methods 4 and 5 the monitor
    // transform) for a method of 3 to 5 with the view's observer, monitor
    // profile and intent; false when they cannot serve it (no monitor
    // profile, for one). The converters then serve no method until a later
    // call succeeds.
    bool PrepareConverters(int method);
    // Gives the spectral converter the paper and every shown ink, in the
    // order the tiles lay their planes down; false when one finds no
    // spectrum. AssignSpectralChannels always does it; SpectralChannelsReady
    // does it again only when the shown inks, their names or the ink spectra
    // changed since, and answers whether the converter can mix them.
    bool AssignSpectralChannels();
    // The paper and every shown ink given to a converter as AssignSpectralChannels
    // gives them; true when every shown ink has its plane.
    bool AssignChannels(CSpectralConvert* convert, bool* ready);
    // A converter for the composite made ready as the view's is: the
    // composite's thread mixes with it while the tiles mix with the view's.
    // None for a method without one. Given to the composite manager while
    // none of its builds renders a band (after a start, restart or abort).
    std::unique_ptr<CSpectralConvert> NewCompositeConvert();
    void GiveCompositeConvert(std::unique_ptr<CSpectralConvert> convert);
    bool SpectralChannelsReady();
    std::string SpectralChannelKey() const;
    void ApplySeparationColor(CPageBuffer* buffer, int colorant, char const* colorName, uint8_t const* rgb);
    void ApplySeparationColors(CPageBuffer* buffer);
    void UpdateSimulatedPaper();
    void ClearViewingMarks();
    // Numbers the viewed separations (ink order) and marks opaque inks; true
    // when a buffer changed.
    bool ApplyInkOrder();

    // The composite key and mask of the separations viewed now: the job key
    // (-1 when they are not of one page of one job, or a separation's index
    // does not fit the mask), the page's composite identifier and the mask
    // of viewed separations (0 for all of the page).
    void CompositeKey(int* jobKey, int* compositeKey, uint32_t* mask);

    // ---- What the view cores and tests read ----
    int SlotCount() const { return int(m_Rendered.size()); }
    CPageBuffer* RenderedBuffer(int slot) const { return m_Rendered[size_t(slot)]; }
    CPageBuffer* SourceBuffer(int slot) const { return m_Sources[size_t(slot)]; }
    CDownSampleManager* SlotManager(int slot) const { return m_Managers[size_t(slot)]; }
    char const* SlotFileName(int slot) const { return m_SlotFiles[size_t(slot)].c_str(); }
    bool SlotSide(int slot) const { return m_SlotSides[size_t(slot)] != 0; }
    bool SlotRefused(int slot) const { return m_SlotRefused[size_t(slot)] != 0; }
    bool SlotHasShownSeparation(int slot) const;
    CPageBuffer* CompositeLevelBuffer() const { return m_CompositeLevel; }
    CDownSampleManager* CompositeManager() const { return m_CompositeManager; }
    int CompositeID() const { return m_CompositeID; }
    int CompositeMask() const { return m_CompositeMask; }
    int SwitchToLevel() const { return m_SwitchTo; }
    int AwaitedLevel() const { return m_Awaited; }
    // The operator asked again for the level on view: a zoom asked for
    // before and not made yet is given up, so that the view does not jump
    // there once it is made. A switch back to the level on view itself (a
    // plate added whose level is still made) stays.
    void KeepLevelOnView()
    {
        if (m_Awaited != m_CurrentLevel)
            m_Awaited = kNoLevel;
        if (m_SwitchTo != m_CurrentLevel)
            m_SwitchTo = kNoLevel;
    }
    // The last slice only waited for (or looked in on) levels made on
    // threads of their own: this thread has nothing to do for them now.
    bool SliceOnlyWaited() const { return m_SliceOnlyWaited; }
    int PrintLevel() const { return m_PrintLevel; }
    int SeparationsState() const { return m_SeparationsState; }
    int ResumeState() const { return m_ResumeState; }
    int CompositeState() const { return m_CompositeState; }
    unsigned SliceDeadline() const { return m_SliceDeadline; }
    unsigned SliceInterval() const { return m_SliceInterval; }
    bool AreaCoverageChanged() const { return m_AreaCoverageChanged; }
    void ClearAreaCoverageChanged() { m_AreaCoverageChanged = false; }
    bool AreaCoveragePending() const { return m_AreaCoveragePending; }
    bool OpaqueInksPresent() const { return m_OpaqueInks; }
    int ShownInkCount() const { return m_ShownInkCount; }
    CColor const& EffectivePaperColor() const { return m_EffectivePaper; }
    CJobManager* JobManager() const { return m_JobManager; }

    // ==== Screen ruling and angle by FFT (ScreenAnalysis.cpp) ====
    // Rectangles in view pixels of the current zoom level, either corner the
    // larger; status 0 nothing measured, 1 provisional (call again with the
    // same rectangle), 2 complete.
    bool MeasureScreenAuto(int x0, int y0, int x1, int y1, SScreenResult* results, int* status);
    bool MeasureScreenAutoAt(int x, int y, SScreenResult* results, int* status);
    // One square size (level pixels) for every entry of the row whose measure
    // flag is set, from the data tiles (null-ended), in the transform buffer.
    bool AnalyseScreenSquare(int x0, int y0, int x1, int y1, SScreenEstimate* row, CBitMap** tiles, double* buffer);
    int CountSizesToSkip(SScreenEstimate const* estimate, float minRuling, float maxRuling, float minAngle,
                         float maxAngle);
    void PrepareScreenResults(SScreenResult* results);
    // The list of a level that cannot carry a screen: every ink, no number.
    void PrepareReducedScreenResults(SScreenResult* results);
    // The resolution the screen's pixels have (the page's below actual pixels).
    void ScreenResolution(double* x, double* y);
    // Whether the page's own pixels under a rectangle of a level of `scale`
    // page pixels per level pixel can be had, and the page's size in them.
    bool PagePixelsReadable(int scale, int* pageWidth = nullptr, int* pageHeight = nullptr);
    // Page pixels per level pixel of the last automatic screen measurement
    // (its squares are the page's below actual pixels).
    int ScreenScale() const { return m_ScreenScale; }
    // The separations' planes of a rectangle of the page (x0, y0, width x
    // height page pixels) at full resolution, as the one data tile of
    // m_ScreenPageTiles.
    bool RenderPageArea(int x0, int y0, int width, int height);
    // Row r of the estimate table (square side r + 1); null when the table
    // could not be had.
    SScreenEstimate* ScreenEstimateRow(int r);
    int ScreenAnchorX() const { return m_AnchorX; }
    int ScreenAnchorY() const { return m_AnchorY; }
    int ScreenDirectionX() const { return m_DragX; }
    int ScreenDirectionY() const { return m_DragY; }
    // Transforms this roam manager executed.
    long long ScreenTransforms() const { return m_ScreenTransforms; }

public:
    // The consensus over the table's sizes 1 .. largest into the result list
    // (prepared), with the size skipping it decides.
    void ScreenStatistics(int largest, SScreenResult* results);

private:
    bool EnsureScreenTable();
    std::vector<SScreenEstimate> m_ScreenTable; // kScreenMaxSize rows of kScreenResults
    long long m_ScreenTransforms = 0;
    // ==== End of the screen analysis ====

protected:
    // A page buffer for a cached level file (a PGB page buffer).
    virtual CPageBuffer* NewLevelPageBuffer();

private:
    // The view's page buffers report a file's error once while it lasts.
    CPageReportScope m_Reports;
    // Shows "Memory exhaustion error" and returns false.
    static bool MemoryFailure();
    void ResetScreenAnalysis();
    void ArmSliceTimer();
    // Moves the start and finish generation counters for a change of a
    // down-sample state from old to state.
    void CountStateChange(int old, int state);
    void ArmCompositeTimer();
    // The slice timing of a step: force as the step is to use it.
    bool SliceForce(bool timed, bool force);
    // The file of a level (index in the manager's table) for a file name.
    static bool LevelPath(CDownSampleManager* manager, int index, char const* fileName, std::string* path);
    // Gives a buffer the view's rendering settings (OpenSeparation step 5);
    // the colour method and the reduction scale only when asked.
    void ApplyViewSettings(CPageBuffer* buffer, bool working, bool colorMethod, int reductionScale);
    // Copies from `from` every colorant's RGB, name, opaque flag, ink order
    // and (when asked) shown flag.
    static void CopyColorants(CPageBuffer* to, CPageBuffer const* from, bool shown);
    // Opens the cached level of a slot's manager in a new level buffer with
    // the settings of the slot's rendered buffer; null on failure (memory
    // failure shown). *gone: the level's file was no longer there (nothing
    // shown): the caller builds it again.
    CPageBuffer* OpenSlotLevel(int slot, int level, bool* gone);
    int FindSlot(char const* fileName) const;
    bool GrowSlots();
    void RemoveLastSlot();
    void DeletePendingSet();
    void DeleteSavedSet();
    // The first separation selected in a selected job, with its page.
    bool FirstSelectedSeparation(CRIPJob** job, CRIPPage** page, CRIPSep** sep) const;
    // The page geometry from the first selected separation's page record
    // (square pixels applied); false when nothing is selected.
    bool TakeRecordGeometry();
    void SetViewedPage(CRIPJob* job, CRIPPage* page);
    void CountProgress(int done, int total);

    // The shown size of one copy and with the seam (level pixels, selection
    // applied) and the cells per copy.
    struct STileGeometry {
        int W = 0, H = 0, W2 = 0, H2 = 0, N = 1, M = 1;
    };
    STileGeometry TileGeometry();
    // What a level switch for the overview or printing changes.
    struct SSavedView {
        int enlargement = 1, reduction = 1, level = 0, switchTo = kNoLevel, awaited = kNoLevel;
        int pageWidth = 0, pageHeight = 0;
        double xResolution = 0, yResolution = 0;
        int selLeft = 0, selTop = 0, selRight = 0, selBottom = 0;
        double exactLeft = 0, exactTop = 0, exactRight = 0, exactBottom = 0;
    };
    SSavedView SaveView() const;
    void RestoreView(SSavedView const& v);
    // Deletes the buffers of a temporary level and makes `set` the view's again.
    void TakeBackBuffers(std::vector<CPageBuffer*>& set, CPageBuffer*& composite);
    // A new display (packed) or data (planar) tile; null when memory runs out.
    virtual CBitMap* NewTileBitMap(bool planar);
    // One pass of every ready slot of a side over a page rectangle.
    bool RenderSide(CBitMap* target, bool side, int const* rect, CBitMap* spectral, CBitMap* dataTile,
                    CBitMap* inkLimit, CBitMap* compare, CColor const* paper, bool* rendered,
                    CPageBuffer** firstBuffer, int* planeIndex, void* tint);
    // The duplex back side composed onto a front tile.
    bool ComposeBackSide(CBitMap* tile, CBitMap* back, CPageBuffer const* backBuffer);
    // Re-opens the current level when it is cached (after its reductions changed).
    void ReopenCachedLevel();
    // Every slot's rendered and source buffer (each once).
    template <class F> void ForEachSlotBuffer(F f);
    void RestartManagersForDotGain();
    void RestartCompositeColours(int what);
    // Calls f(slot, colorant, plane) for every shown colorant of the slots of
    // the side on top, numbering them as the data tiles' planes.
    template <class F> void ForEachShownPlane(F f);
    // The rectangle of a measurement: ordered, clamped, tiles fetched, and in
    // level pixels. 1 ready, 0 outside the page, -1 tiles not ready.
    int MeasureTiles(int* x0, int* y0, int* x1, int* y1, bool data);
    // A colour name the density list may point at for the roam manager's life.
    char const* KeptColorName(int slot, int colorant, char const* name);
    // Copies plane `plane` of the data tiles (null-ended: those of the last
    // MeasureTiles, or the page's own of RenderPageArea) over the rectangle
    // into buffer (width x height bytes).
    void CopyPlane(CBitMap* const* tiles, int plane, int x0, int y0, int x1, int y1, uint8_t* buffer);

    // Input context.
    int m_ConnectionID = 0;
    std::string m_WorkSpace;
    CJobManager* m_JobManager = nullptr;
    std::string m_InputFolder;

    // Slots.
    std::vector<CPageBuffer*> m_Rendered;
    std::vector<CPageBuffer*> m_Sources;
    std::vector<CDownSampleManager*> m_Managers;
    std::vector<std::string> m_SlotFiles;   // the separation file's name (what the manager was started on)
    std::vector<std::string> m_SlotFolders; // its folder
    std::vector<uint8_t> m_SlotSides;       // page side: back (1) or front
    std::vector<uint8_t> m_SlotRefused;     // refused for its size: never shown
    CPageBuffer* m_CompositeLevel = nullptr;
    std::vector<CPageBuffer*> m_Pending;
    CPageBuffer* m_PendingComposite = nullptr;
    bool m_PendingSet = false;
    std::vector<CPageBuffer*> m_Saved;
    CPageBuffer* m_SavedComposite = nullptr;

    // Zoom and levels.
    int m_PrintLevel = kNoLevel;
    double m_PrintXResolution = 0.0;
    double m_PrintYResolution = 0.0;
    int m_SwitchTo = kNoLevel;
    int m_Awaited = kNoLevel;
    bool m_SliceOnlyWaited = false;
    int m_EnlargementFactor = 1;
    int m_ReductionScale = 1;
    int m_ZoomInLevels = 0;
    int m_DirectLevels = 2;
    int m_CurrentLevel = 0;
    int m_DownSampleMode = 1;
    int m_CustomFactor = 0;
    bool m_ExtendedViews = false;
    int m_ViewWidth = 0;
    int m_ViewHeight = 0;
    CDownSampleManager* m_CompositeManager = nullptr;

    // Display state.
    int m_Orientation = 0;
    bool m_ShowNegative = false;
    bool m_TrapBlack = false;
    bool m_TrapColor = false;
    bool m_ViewBlack = false;
    int m_CompositeID = 0;
    int m_CompositeMask = 0;
    int m_StandardObserver = 0;
    std::string m_MonitorProfile;
    int m_RenderIntent = 0;
    int m_ColorMethod = 0;
    int m_InitialColorMethod = 0;
    // The method of 3 to 5 the converters are prepared for (0: none). The
    // View command starts the view with no method and sets the operator's
    // afterwards, so the converters are prepared when it is set.
    int m_ConverterMethod = 0;
    // The shown inks and spectra the converter's channels were last given
    // (SpectralChannelKey), and whether every one found a spectrum.
    std::string m_SpectralChannelKey;
    bool m_SpectralChannelsReady = false;
    unsigned m_SpectraGeneration = 0;
    bool m_SelectionView = false;
    int m_SelLeft = 0, m_SelTop = 0, m_SelRight = 0, m_SelBottom = 0;
    double m_ExactLeft = 0, m_ExactTop = 0, m_ExactRight = 0, m_ExactBottom = 0;
    int m_PageWidth = 0;
    int m_PageHeight = 0;
    double m_XResolution = 0.0;
    double m_YResolution = 0.0;
    bool m_Duplex = false;
    int m_DuplexFlip = 1;
    bool m_SquarePixels = false;
    int m_CylinderSeam = 1;
    bool m_CompareSeparations = false;
    bool m_GamutCheck = false;
    bool m_InkLimits = false;
    int m_InkLimitMax = 0;
    CColor m_InkLimitMaxColor;
    int m_InkLimitMin = 0;
    CColor m_InkLimitMinColor;
    bool m_OpaqueInks = false;
    int m_ShownInkCount = 0;
    bool m_DotGain = false;
    bool m_DotGainEditing = true;
    CDotGainSet m_DotGainWorking;
    CDotGainSet m_DotGainStored;
    CDotGainSet m_DotGainApplied;
    bool m_ToneCurves = false;
    bool m_ToneCurvePreview = true;
    CToneCurveSet m_ToneCurveWorking;
    CToneCurveSet m_ToneCurveStored;
    CToneCurveSet m_ToneCurveApplied;
    CSpectralDataSet m_InkSpectra;
    CSpectralDataSet m_LightSource;
    CSpectralConvert m_SpectralConvert;
    std::unique_ptr<CSpectralConvert> m_CompositeConvert; // the composite manager's (spectral methods)
    CMonitorTransform m_MonitorTransform;
    CColor m_PaperColor;
    CColor m_EffectivePaper;
    float m_DuplexOpacity = 1.0f;
    bool m_BackSideOnTop = false;
    int m_Aperture = 2;

    // Tiles and progress.
    int m_ReadyState = 0;
    int m_TileColumns = 0;
    int m_TileRows = 0;
    int m_TileMultiplier = 2;
    int m_TileWindow = 3;
    int m_NormalTileWindow = 3;
    int m_MaximumTileWindow = 31;
    bool m_TileRangeValid = false;
    bool m_Printing = false;
    int m_KeptFirstColumn = 0, m_KeptLastColumn = 0, m_KeptFirstRow = 0, m_KeptLastRow = 0;
    std::vector<CBitMap*> m_DisplayTiles;
    std::vector<CBitMap*> m_DataTiles;
    int m_StartedGeneration = 0;
    int m_FinishedGeneration = 0;
    unsigned m_SliceDeadline = 0;
    unsigned m_SliceInterval = kSliceInterval;
    int m_SeparationsState = kRoamNeverStarted;
    int m_ResumeState = kRoamRunning;
    int m_CompositeState = kRoamNeverStarted;
    int m_ProgressMin = 0, m_ProgressCur = 0, m_ProgressMax = 0;
    bool m_AreaCoverageChanged = false;
    bool m_AreaCoveragePending = false;

    // Composition.
    std::unique_ptr<CBitMap> m_SpectralScratch, m_InkLimitScratch, m_CompareScratch, m_BackScratch;
    int64_t m_TilesRendered = 0;
    SSavedView m_PrintSaved;
    // Tiles of the last measurement (122 entries each).
    std::vector<CBitMap*> m_MeasureTiles, m_MeasureDataTiles;
    struct SKeptName {
        int slot, colorant;
        std::string name;
    };
    std::deque<SKeptName> m_KeptNames;

    // Screen analysis: what the view resets here (the working area itself
    // comes with the screen analysis).
    int m_AnchorX = -1, m_AnchorY = -1;
    int m_IntegratedSizeCount = 0;
    int m_DragX = 0, m_DragY = 0;
    // Below actual pixels the screen is measured on the page's own pixels:
    // page pixels per level pixel then, and the rectangle of the page last
    // rendered for it or the surface pattern (valid while the key holds: its
    // place, size and the generation that a new level or new tiles move on).
    int m_ScreenScale = 1;
    std::unique_ptr<CBitMap> m_ScreenPageTile;
    std::array<CBitMap*, 2> m_ScreenPageTiles{};
    std::array<int, 5> m_ScreenPageKey{};
    int m_ScreenPageGeneration = 0;

    CDiskGarbageCollectorBase* m_DiskCache;
};
