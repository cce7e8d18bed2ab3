// CRoamManager: construction, the zoom ladder, geometry, orientation,
// selection view and the tile bookkeeping. Page buffers and down-sampling
// are in RoamDownSample.cpp.
#include "viewmodel/RoamManager.h"

#include "foundation/Dialogs.h"
#include "foundation/Memory.h"
#include "foundation/NumberFormat.h"
#include "foundation/Translate.h"
#include "inputs/JobManager.h"
#include "inputs/cache/DownSampleManager.h"
#include "raster/BitMap.h"
#include "raster/Orientation.h"
#include "raster/PageBuffer.h"
#include "inputs/rip/RIPPageBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Indexed by the distance above the 100% level, so entry 0 is 1 and the last index (3, or 5 for
// the extended ladder) must match the cap on enlargements in Initialize.
int const kEnlargeStandard[] = {1, 2, 4, 8};
int const kEnlargeExtended[] = {1, 2, 3, 4, 6, 8};
// Indexed by the distance below the 100% level. The last index, 2 or 3, must equal m_DirectLevels,
// or LevelReduction reads past the end.
int const kDirectStandard[] = {1, 2, 4};
int const kDirectExtended[] = {1, 2, 3, 4};

// Larger than this, a side can no longer be doubled for an enlargement.
constexpr int64_t kLargestSide = 1073741822;

// Signed 64-bit, so that products such as 1024 * kMiB are also computed in 64 bits.
int64_t const kMiB = 1048576;

// An orientation that turns the page by 90 or 270 degrees shows its width
// as height.
bool Turned(int code) { return (code & 2) != 0; }

// Halves move away from zero on both sides: 2.5 gives 3 and -2.5 gives -3.
double RoundHalfAway(double v) { return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }

} // namespace

// The tiles kept around the visible area, from the installed memory: half of
// it less 2 MiB against a ladder of thresholds, 31 tiles from 1 GiB down to 3.
static int TileWindowFromMemory()
{
    // Without virtual memory the purgeable amount is taken whole instead of half the physical
    // memory.
    int64_t const m = UsesVirtualMemory() ? GetPhysicalMemory() / 2 : GetPurgeableMemory();
    int64_t const r = m - 2 * kMiB;
    static int64_t const thresholds[] = {1024 * kMiB, 896 * kMiB, 768 * kMiB, 640 * kMiB, 512 * kMiB,
                                         384 * kMiB,  256 * kMiB, 224 * kMiB, 192 * kMiB, 160 * kMiB,
                                         128 * kMiB,  96 * kMiB,  64 * kMiB,  32 * kMiB};
    // Counted in fifths of a tile: each threshold not reached takes 10, which is two tiles. With
    // 512 MiB installed, r is 254 MiB, seven thresholds lie above it, and 155 - 70 = 85 gives 17
    // tiles.
    int window = 155;
    for (int64_t t : thresholds)
        if (r < t)
            window -= 10;
    return window / 5;
}

CRoamManager::CRoamManager(CDiskGarbageCollectorBase* cache) : m_DiskCache(cache)
{
    m_InkLimitMaxColor.SetRGB(1.0f, 0.0f, 0.0f);
    m_InkLimitMinColor.SetRGB(0.0f, 0.0f, 1.0f);
    m_EffectivePaper = m_PaperColor;
    m_TileWindow = m_NormalTileWindow = TileWindowFromMemory();
    m_MaximumTileWindow = 31;
}

CRoamManager::~CRoamManager()
{
    ClearViewingMarks();
    for (CDownSampleManager* m : m_Managers)
        delete m;
    m_Managers.clear();
    delete m_CompositeManager;
    m_CompositeManager = nullptr;
    for (size_t i = 0; i < m_Rendered.size(); ++i) {
        // A slot may use one buffer both as source and as rendered page. It is then deleted once,
        // through m_Sources, which must have an entry for each one in m_Rendered.
        if (m_Rendered[i] != m_Sources[i])
            delete m_Rendered[i];
        delete m_Sources[i];
    }
    m_Rendered.clear();
    m_Sources.clear();
    delete m_CompositeLevel;
    m_CompositeLevel = nullptr;
    DeletePendingSet();
    DeleteSavedSet();
    FreeAllTiles();
}

// Returns false so that a bool method can report and fail in one statement, as AllocateTileArrays
// does.
bool CRoamManager::MemoryFailure()
{
    CWarningDialog::DisplayWarning(TranslateMessage("Memory exhaustion error"));
    return false;
}

// The non-throwing new gives null when memory runs out, so the caller has to test the result.
CPageBuffer* CRoamManager::NewLevelPageBuffer() { return new (std::nothrow) CRIPPageBuffer; }

void CRoamManager::ResetScreenAnalysis()
{
    // A new generation number marks results tied to the previous screen page as outdated;
    // InvalidateTiles advances the same counter.
    ++m_ScreenPageGeneration;
    m_AnchorX = m_AnchorY = -1;
    m_IntegratedSizeCount = 0;
    m_DragX = m_DragY = 0;
}

// ---- Set-up ---------------------------------------------------------------------------------

void CRoamManager::Initialize(CJobManager* jobs, char const* inputFolder, int downSampleMode, int customFactor,
                              bool extendedViews, int colorMethod, int observer, char const* monitorProfile,
                              int renderIntent, int viewWidth, int viewHeight, int orientation, int connectionID,
                              char const* workspaceFolder)
{
    // Must be set before LayoutTiles below: with no slots loaded, the page size comes from the
    // first selected separation of this job manager.
    m_JobManager = jobs;
    m_InputFolder = inputFolder != nullptr ? inputFolder : "";
    m_DownSampleMode = downSampleMode;
    m_CustomFactor = customFactor;
    m_ExtendedViews = extendedViews;

    m_StandardObserver = observer;
    m_MonitorProfile = monitorProfile != nullptr ? monitorProfile : "";
    m_RenderIntent = renderIntent;

    // A method the converters cannot serve falls back to ink mixing.
    int m = colorMethod;
    if (m >= 3 && m <= 5 && !PrepareConverters(m))
        m = 0;
    m_ColorMethod = m_InitialColorMethod = m;
    m_ViewWidth = viewWidth;
    m_ViewHeight = viewHeight;
    // Stored normalized because SetOrientation compares normalized codes to find out whether
    // anything changes.
    m_Orientation = NormalizeOrientation(orientation);
    m_ConnectionID = connectionID;
    m_WorkSpace = workspaceFolder != nullptr ? workspaceFolder : "";

    LayoutTiles(false, true);

    // Enlargements: as many doublings as the page's sides stand, at most the
    // ladder's. (A page of no size yet gets the whole ladder.)
    int width = 0, height = 0;
    // Asks for the size without enlargement but with the seam doubling and any selection, since
    // these are the sides that get enlarged. If no separation is selected, both sides stay 0 and
    // the loop below runs to the cap.
    GetImageSize(&width, &height, false, true, true);
    int const cap = m_ExtendedViews ? 5 : 3;
    int count = 0;
    int64_t w = width, h = height;
    // Testing before each doubling keeps the result within int: twice kLargestSide is 2147483644.
    // A side of 400000000 goes to 800000000 and then 1600000000, where the loop stops with two
    // enlargement levels.
    if (w <= kLargestSide && h <= kLargestSide) {
        while (count < cap) {
            w *= 2;
            h *= 2;
            ++count;
            if (w > kLargestSide || h > kLargestSide)
                break;
        }
    }
    m_ZoomInLevels = count;
    m_DirectLevels = m_ExtendedViews ? 3 : 2;
    ResetScreenAnalysis();
    // Level 0 is the strongest enlargement and level m_ZoomInLevels is 100%, so the view starts at
    // 100% and both scale factors below are 1 to match.
    m_CurrentLevel = m_ZoomInLevels;
    m_EnlargementFactor = 1;
    m_ReductionScale = 1;
}

// ---- Zoom ladder ----------------------------------------------------------------------------

int CRoamManager::LevelEnlargement(int level) const
{
    // From the 100% level onward nothing is enlarged; negative levels get 1 as well, which keeps
    // the table index in range.
    if (level < 0 || level >= m_ZoomInLevels)
        return 1;
    // The table is read backwards. With three standard enlargements, level 0 takes entry 3, which
    // is 8, and level 2 takes entry 1, which is 2.
    return m_ExtendedViews ? kEnlargeExtended[m_ZoomInLevels - level] : kEnlargeStandard[m_ZoomInLevels - level];
}

int CRoamManager::LevelReduction(int level) const
{
    // Cached levels also return 1 here, so their real factor has to come from LevelPageFactor.
    if (!DirectLevel(level) || level <= m_ZoomInLevels)
        return 1;
    // With three enlargements, standard level 5 gives k = 2 and a reduction of 4.
    int const k = level - m_ZoomInLevels;
    return m_ExtendedViews ? kDirectExtended[k] : kDirectStandard[k];
}

int CRoamManager::LevelPageFactor(int level) const
{
    // A result of 0 means that no factor is known: the level is negative, or it is a cached level
    // and there is no manager, or none with a positive factor for it.
    if (level < 0)
        return 0;
    if (DirectLevel(level))
        return LevelReduction(level);
    // The cached levels' factors are the first manager's, as their zooms are.
    CDownSampleManager* first = m_Managers.empty() ? nullptr : m_Managers[0];
    int const factor = first != nullptr ? first->LevelFactor(level - m_ZoomInLevels) : 0;
    return factor > 0 ? factor : 0;
}

// Covers the enlargements and 100% as well as the direct reductions: levels 0 to 5 with three
// enlargements and two direct levels. Level 6 is then the first one CachedLevel accepts.
bool CRoamManager::DirectLevel(int level) const { return level >= 0 && level <= m_ZoomInLevels + m_DirectLevels; }

bool CRoamManager::CachedLevel(int level) const { return level > m_ZoomInLevels + m_DirectLevels; }

int CRoamManager::ZoomLevelCount() const
{
    CDownSampleManager* first = m_Managers.empty() ? nullptr : m_Managers[0];
    // The managers number their levels from the 100% level, so the enlargements are added on top.
    // Without a manager the count is the enlargements and 100% alone, leaving out the direct
    // reductions.
    return first != nullptr ? m_ZoomInLevels + first->LevelCount() : m_ZoomInLevels + 1;
}

double CRoamManager::LevelZoom(int level) const
{
    if (level < 0)
        return 0.0;
    if (level <= m_ZoomInLevels)
        return 100.0 * LevelEnlargement(level);
    CDownSampleManager* first = m_Managers.empty() ? nullptr : m_Managers[0];
    // The manager's own factor is preferred, even for direct levels. A factor of 8 gives 12.5
    // percent; a return of 0.0 means the zoom is unknown.
    int const factor = first != nullptr ? first->LevelFactor(level - m_ZoomInLevels) : 0;
    if (factor > 0)
        return 100.0 / factor;
    // No table yet: the direct levels still have their scales.
    return DirectLevel(level) ? 100.0 / LevelReduction(level) : 0.0;
}

void CRoamManager::GetLevelInfo(int level, SLevelInfo* info) const
{
    if (info == nullptr)
        return;
    *info = SLevelInfo();
    char number[64] = {};
    if (level <= m_ZoomInLevels) {
        std::snprintf(number, sizeof number, "%d", int(RoundHalfAway(LevelZoom(level))));
    } else {
        double const zoom = LevelZoom(level);
        // Small zooms need the second decimal: a factor of 8 shows 12.5, a factor of 16 shows
        // 6.25.
        if (zoom >= 10.0)
            FormatLocalDecimal1(number, zoom);
        else
            FormatLocalDecimal2(number, zoom);
    }
    // The percent sign is passed as an argument, so snprintf does not take it for a conversion.
    std::snprintf(info->label, sizeof info->label, "%s%s", number, TranslateMessage("%"));

    // These levels are made straight from the page buffer, so they are complete whatever the
    // managers have done.
    if (level <= m_ZoomInLevels + m_DirectLevels) {
        info->complete = true;
        return;
    }
    bool anyManager = false;
    for (CDownSampleManager* m : m_Managers)
        anyManager = anyManager || m != nullptr;
    if (!anyManager)
        return;
    // Starts as complete and is cleared by a shown separation whose status is not 5, while one
    // with status 5 sets partlyComplete. One finished and one unfinished separation give partly
    // complete only; two finished ones set both flags. Hidden separations and slots without a
    // manager do not count.
    info->complete = true;
    for (int i = 0; i < SlotCount(); ++i) {
        CDownSampleManager* m = m_Managers[size_t(i)];
        if (m == nullptr || !SlotHasShownSeparation(i))
            continue;
        if (m->LevelStatus(level - m_ZoomInLevels) == 5)
            info->partlyComplete = true;
        else
            info->complete = false;
    }
}

bool CRoamManager::LevelFromPageBuffer() const
{
    // Once a composite level buffer exists, the cached levels too are served from a page buffer.
    return m_CurrentLevel <= m_ZoomInLevels + m_DirectLevels || m_CompositeLevel != nullptr;
}

bool CRoamManager::DownSampleBusy() const
{
    // Two states count as rest, never started and idle; a value other than these means work is
    // still under way for the separations or the composite.
    auto busy = [](int s) { return s != kRoamNeverStarted && s != kRoamIdle; };
    return busy(m_SeparationsState) || busy(m_CompositeState);
}

// ---- Geometry -------------------------------------------------------------------------------

bool CRoamManager::FirstSelectedSeparation(CRIPJob** job, CRIPPage** page, CRIPSep** sep) const
{
    // The three outputs are written only when true is returned. A separation counts if it and its
    // job are selected; the page's own selection is not consulted.
    if (m_JobManager == nullptr)
        return false;
    for (int j = 0; j < m_JobManager->GetJobCount(); ++j) {
        CRIPJob* jb = m_JobManager->GetJob(j);
        if (!jb->Selected())
            continue;
        for (int p = 0; p < jb->GetPageCount(); ++p) {
            CRIPPage* pg = jb->GetPage(p);
            for (int s = 0; s < pg->GetSepCount(); ++s) {
                CRIPSep* sp = pg->GetSep(s);
                if (sp->Selected()) {
                    *job = jb;
                    *page = pg;
                    *sep = sp;
                    return true;
                }
            }
        }
    }
    return false;
}

// The page geometry from the first selected separation's page record (whose
// sizes the scan stores turned for pages the rotate operation turned by a
// quarter: turned back here to the file's raster).
static bool PageRecordGeometry(CRIPPage const* page, int* width, int* height, double* x, double* y)
{
    *width = page->Width();
    *height = page->Height();
    *x = page->XResolution();
    *y = page->YResolution();
    int const angle = page->OrientationAngle();
    if (page->OrientationFlag() && page->OrientationKind() == 1 && (angle == 90 || angle == 270))
        std::swap(*width, *height);
    return true;
}

bool CRoamManager::TakeRecordGeometry()
{
    CRIPJob* job;
    CRIPPage* page;
    CRIPSep* sep;
    // On failure the stored geometry stays as it was, and the callers leave their outputs
    // untouched.
    if (!FirstSelectedSeparation(&job, &page, &sep))
        return false;
    PageRecordGeometry(page, &m_PageWidth, &m_PageHeight, &m_XResolution, &m_YResolution);
    SquarePixelGeometry();
    return true;
}

void CRoamManager::GetImageSize(int* width, int* height, bool replicated, bool seam, bool selection)
{
    int w = 0, h = 0;
    // Loaded slots with a known page size use the stored geometry. Otherwise it is read again from
    // the page record, which changes members, and no reduction is applied.
    if (SlotCount() > 0 && m_PageWidth != 0 && m_PageHeight != 0) {
        w = m_PageWidth;
        h = m_PageHeight;
        if (Turned(m_Orientation))
            std::swap(w, h);
        int const s = m_ReductionScale;
        if (s > 1) {
            // Rounds up so that a partial last pixel is kept: 1001 pixels reduced by 4 give 251.
            // The sum is done in 64 bits because it could pass the int range.
            w = int((int64_t(w) + s - 1) / s);
            h = int((int64_t(h) + s - 1) / s);
        }
    } else {
        // The outputs are not written on this path, so callers set them to 0 beforehand.
        if (!TakeRecordGeometry())
            return;
        w = m_PageWidth;
        h = m_PageHeight;
        if (Turned(m_Orientation))
            std::swap(w, h);
    }
    if (selection && m_SelectionView) {
        // The bounds are inclusive, hence the + 1. They are stored in the unrotated page's axes,
        // so a turned view exchanges the two sides.
        int sw = m_SelRight - m_SelLeft + 1, sh = m_SelBottom - m_SelTop + 1;
        if (Turned(m_Orientation))
            std::swap(sw, sh);
        w = std::min(w, sw);
        h = std::min(h, sh);
    }
    // Comes after the selection is applied, because the selection is held in pixels that are not
    // enlarged.
    if (replicated && m_EnlargementFactor > 1) {
        w *= m_EnlargementFactor;
        h *= m_EnlargementFactor;
    }
    if (seam) {
        // Mode 2 shows the page twice side by side, mode 3 twice one above the other; other modes
        // leave the size alone.
        if (m_CylinderSeam == 2)
            w *= 2;
        else if (m_CylinderSeam == 3)
            h *= 2;
    }
    *width = w;
    *height = h;
}

void CRoamManager::GetResolution(double* x, double* y, bool replicated)
{
    double rx = 0, ry = 0;
    if (SlotCount() > 0 && m_XResolution != 0 && m_YResolution != 0) {
        rx = m_XResolution;
        ry = m_YResolution;
        if (Turned(m_Orientation))
            std::swap(rx, ry);
        // A reduced page has fewer pixels over the same length, so the resolution falls by the
        // same factor as the size in GetImageSize.
        if (m_ReductionScale > 1) {
            rx /= m_ReductionScale;
            ry /= m_ReductionScale;
        }
    } else {
        // As in GetImageSize, the outputs are left unwritten if no separation is selected.
        if (!TakeRecordGeometry())
            return;
        rx = m_XResolution;
        ry = m_YResolution;
        if (Turned(m_Orientation))
            std::swap(rx, ry);
    }
    if (replicated && m_EnlargementFactor > 1) {
        rx *= m_EnlargementFactor;
        ry *= m_EnlargementFactor;
    }
    *x = rx;
    *y = ry;
}

bool CRoamManager::ResolutionsIntegral()
{
    if (m_SquarePixels)
        return true;
    double x = 0, y = 0;
    GetResolution(&x, &y, true);
    // Equal resolutions give false: the pixels are already square and there is nothing to switch
    // on.
    if (x == y)
        return false;
    double const larger = std::max(x, y), smaller = std::min(x, y);
    // Written as a negation so that a NaN is refused along with zero and negative values.
    if (!(smaller > 0))
        return false;
    // The larger resolution must be a whole multiple of the smaller. 2400 by 1200 gives c = 2 with
    // no remainder and passes; 2540 by 1200 also gives c = 2 but misses by 140 and fails.
    double const c = RoundHalfAway(larger / smaller);
    return c <= 1 || std::fabs(smaller * c - larger) <= c * 1e-6;
}

void CRoamManager::TakePageGeometry(CPageBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    // Overwrites the stored size with the buffer's, so the square-pixel correction has to be
    // applied again afterwards.
    m_PageWidth = buffer->ImageWidth(false);
    m_PageHeight = buffer->ImageHeight(false);
    m_XResolution = buffer->XResolution(false);
    m_YResolution = buffer->YResolution(false);
    SquarePixelGeometry();
}

void CRoamManager::SquarePixelGeometry()
{
    // Equal resolutions end the work here, so calling this again on corrected geometry changes
    // nothing.
    if (!m_SquarePixels || m_XResolution == m_YResolution || !(m_XResolution > 0) || !(m_YResolution > 0))
        return;
    if (m_XResolution > m_YResolution) {
        double const c = RoundHalfAway(m_XResolution / m_YResolution);
        // The finer axis is brought down to the coarser one, rounding up. At 2400 by 1200, a width
        // of 10001 becomes (10001 + 1) / 2 = 5001 and the X resolution becomes 1200.
        m_PageWidth = int((m_PageWidth + c - 1) * (1 / c));
        m_XResolution = m_YResolution;
    } else {
        double const c = RoundHalfAway(m_YResolution / m_XResolution);
        m_PageHeight = int((m_PageHeight + c - 1) * (1 / c));
        m_YResolution = m_XResolution;
    }
}

// ---- View transformations -------------------------------------------------------------------

void CRoamManager::RotateView(int degrees, bool mirror)
{
    // A started quarter turn counts as a whole one, either way round.
    int code = m_Orientation;
    if (degrees > 0)
        RotateOrientation(&code, degrees, mirror);
    else
        RotateOrientationSigned(&code, degrees, mirror);
    // Goes through SetOrientation, so a turn that ends at the same code frees no tiles.
    SetOrientation(code);
}

void CRoamManager::SetOrientation(int code)
{
    code = NormalizeOrientation(code);
    if (code == m_Orientation)
        return;
    ResetScreenAnalysis();
    m_Orientation = code;
    // The kept tiles must be freed explicitly: a quarter turn exchanges columns and rows, their
    // product stays the same, and LayoutTiles would otherwise keep the arrays with the old tiles
    // in them.
    LayoutTiles(true, true);
}

void CRoamManager::SetCylinderSeam(int mode)
{
    if (mode == m_CylinderSeam)
        return;
    // Set before the layout, which reads the mode through GetImageSize.
    m_CylinderSeam = mode;
    LayoutTiles(true, true);
}

void CRoamManager::SetSquarePixels(bool on)
{
    if (on == m_SquarePixels)
        return;
    if (on && !ResolutionsIntegral())
        return;
    if (SlotCount() > 0) {
        double oldX = 0, oldY = 0;
        // The old resolution is read before the switch; its ratio to the new one rescales the
        // selection further down.
        GetResolution(&oldX, &oldY, true);
        m_SquarePixels = on;
        for (int i = 0; i < SlotCount(); ++i) {
            m_Rendered[size_t(i)]->SetPixelAspect(on);
            // A buffer shared by both lists has already been switched and is not switched twice.
            if (m_Sources[size_t(i)] != m_Rendered[size_t(i)])
                m_Sources[size_t(i)]->SetPixelAspect(on);
        }
        if (m_CompositeLevel != nullptr)
            m_CompositeLevel->SetPixelAspect(on);
        // Read only after the buffers are switched, so that size and resolution match the new
        // setting. Slot 0 stands for all slots.
        TakePageGeometry(m_Rendered[0]);
        if (m_SelectionView) {
            double newX = 0, newY = 0;
            GetResolution(&newX, &newY, true);
            // The selection is kept unrotated: scale by the page's axes.
            if (Turned(m_Orientation)) {
                std::swap(oldX, oldY);
                std::swap(newX, newY);
            }
            // If X falls from 2400 to 1200, the factor is 0.5 and a selection edge at 1000 moves
            // to 500.
            if (oldX > 0 && oldY > 0)
                ScaleSelection(newX / oldX, newY / oldY);
        }
    } else {
        // With no slots loaded, the flag is enough: the layout below reads the page record again
        // and applies the correction there.
        m_SquarePixels = on;
    }
    LayoutTiles(true, true);
}

void CRoamManager::SetSelectionView(bool on, double left, double top, double right, double bottom)
{
    // A new rectangle is ignored while the selection view is on; it has to be switched off first.
    if (on == m_SelectionView)
        return;
    if (!on) {
        m_SelectionView = false;
        LayoutTiles(true, true);
        return;
    }
    int W = 0, H = 0;
    // The rectangle arrives in enlarged view pixels, so it is clamped against the enlarged size,
    // without seam doubling or an earlier selection.
    GetImageSize(&W, &H, true, false, false);
    left = std::clamp(left, 0.0, double(std::max(W - 1, 0)));
    top = std::clamp(top, 0.0, double(std::max(H - 1, 0)));
    int const f = m_EnlargementFactor;
    // Brings size and rectangle back to pixels that are not enlarged: at a factor of 4, an edge at
    // 800 becomes 200.
    if (f > 1) {
        W /= f;
        H /= f;
        double const k = 1.0 / f;
        left *= k;
        top *= k;
        right *= k;
        bottom *= k;
    }
    // These are the last pixel indexes, not the sizes, so mirroring maps x to w - x and pixel 0 to
    // the last one.
    double const w = W - 1, h = H - 1;
    double l = left, t = top, r = right, b = bottom;
    bool known = true;
    // Maps the view rectangle back to the unrotated page. Mirroring exchanges opposite edges,
    // which keeps left below right. For code 4 on a 1000 by 500 view, left 100 and right 300
    // become 699 and 899, top 50 and bottom 150 become 349 and 449.
    switch (m_Orientation) {
        case 0: break;
        case 1: l = w - right, r = w - left; break;
        case 2: l = top, t = w - right, r = bottom, b = w - left; break;
        case 3: l = h - bottom, t = w - right, r = h - top, b = w - left; break;
        case 4: l = w - right, t = h - bottom, r = w - left, b = h - top; break;
        case 5: t = h - bottom, b = h - top; break;
        case 6: l = h - bottom, t = left, r = h - top, b = right; break;
        case 7: l = top, t = left, r = bottom, b = right; break;
        default: known = false; break;
    }
    if (known) {
        m_ExactLeft = l;
        m_ExactTop = t;
        m_ExactRight = r;
        m_ExactBottom = b;
    }
    // Scaling by 1 leaves the exact bounds alone and derives the whole-pixel bounds from them.
    ScaleSelection(1, 1);
    // Must precede the layout, which otherwise would still size the tiles for the full page.
    m_SelectionView = true;
    LayoutTiles(true, true);
}

void CRoamManager::ScaleSelection(double sx, double sy)
{
    // The exact bounds are scaled and the whole-pixel ones derived afresh, so rounding errors do
    // not add up over repeated changes of pixel aspect.
    m_ExactLeft *= sx;
    m_ExactRight *= sx;
    m_ExactTop *= sy;
    m_ExactBottom *= sy;
    m_SelLeft = int(RoundHalfAway(m_ExactLeft));
    m_SelTop = int(RoundHalfAway(m_ExactTop));
    m_SelRight = int(RoundHalfAway(m_ExactRight));
    m_SelBottom = int(RoundHalfAway(m_ExactBottom));
    int w = 0, h = 0;
    GetImageSize(&w, &h, false, false, false);
    // GetImageSize answers in view axes; a turned view is exchanged back because the selection is
    // stored in page axes.
    if (Turned(m_Orientation))
        std::swap(w, h);
    // Limits the whole-pixel bounds to the last pixel; the exact bounds keep their values.
    m_SelRight = std::min(m_SelRight, w - 1);
    m_SelBottom = std::min(m_SelBottom, h - 1);
}

void CRoamManager::GetSelectionBounds(int* left, int* top, int* right, int* bottom) const
{
    *left = m_SelLeft;
    *top = m_SelTop;
    *right = m_SelRight;
    *bottom = m_SelBottom;
}

void CRoamManager::GetExactSelection(double* left, double* top, double* right, double* bottom) const
{
    *left = m_ExactLeft;
    *top = m_ExactTop;
    *right = m_ExactRight;
    *bottom = m_ExactBottom;
}

// ---- Tile bookkeeping -----------------------------------------------------------------------

void CRoamManager::LayoutTiles(bool freeKept, bool reallocate)
{
    // Has to come before the new column count is stored, because FreeTiles finds a tile by its row
    // times the old m_TileColumns.
    if (freeKept && m_TileRangeValid) {
        m_TileRangeValid = false;
        FreeTiles(m_KeptFirstColumn, m_KeptFirstRow, m_KeptLastColumn, m_KeptLastRow);
    }
    int W = 0, H = 0, W2 = 0, H2 = 0;
    GetImageSize(&W, &H, false, false, true);
    // The same size with the seam doubling; comparing the two shows which direction is doubled.
    GetImageSize(&W2, &H2, false, true, true);
    int columns = (std::max(W, 0) + kTileSize - 1) / kTileSize;
    int rows = (std::max(H, 0) + kTileSize - 1) / kTileSize;
    // The tile count is doubled, not the pixel width divided anew, so the second copy gets its own
    // whole columns even if the page ends inside a tile.
    if (W2 != W)
        columns *= 2;
    if (H2 != H)
        rows *= 2;
    // The arrays keep their size when the seam is switched.
    int const multiplier = W2 == W && H2 == H ? 2 : 1;
    // The multiplier holds the product steady: 5 by 4 tiles without a seam give 5 * 4 * 2 = 40,
    // and with the width doubled 10 * 4 * 1 = 40.
    int64_t const product = int64_t(columns) * rows * multiplier;
    bool const changed = product != int64_t(m_TileColumns) * m_TileRows * m_TileMultiplier;
    if (reallocate && changed)
        FreeAllTiles();
    m_TileColumns = columns;
    m_TileRows = rows;
    m_TileMultiplier = multiplier;
    // Allocation uses the three members just stored, so it cannot be moved ahead of them.
    if (reallocate && changed)
        AllocateTileArrays();
}

void CRoamManager::FreeTiles(int firstColumn, int firstRow, int lastColumn, int lastRow)
{
    // Both arrays have the same length, so one size serves for the two.
    int64_t const size = int64_t(m_DisplayTiles.size());
    for (int r = std::max(firstRow, 0); r <= lastRow; ++r) {
        // The column limit keeps the index from running over into the next row; the range's last
        // column and row are inclusive.
        for (int c = std::max(firstColumn, 0); c <= lastColumn && c < m_TileColumns; ++c) {
            int64_t const i = c + int64_t(r) * m_TileColumns;
            // Later indexes are larger still, so the whole loop can end. After a failed allocation
            // the size is 0 and nothing is touched.
            if (i >= size)
                return;
            delete m_DisplayTiles[size_t(i)];
            // The array keeps its slot, so the pointer is cleared to prevent a second delete
            // later.
            m_DisplayTiles[size_t(i)] = nullptr;
            delete m_DataTiles[size_t(i)];
            m_DataTiles[size_t(i)] = nullptr;
        }
    }
}

void CRoamManager::FreeAllTiles()
{
    for (CBitMap* t : m_DisplayTiles)
        delete t;
    for (CBitMap* t : m_DataTiles)
        delete t;
    m_DisplayTiles.clear();
    m_DataTiles.clear();
    m_DisplayTiles.shrink_to_fit();
    m_DataTiles.shrink_to_fit();
    // The kept range refers to tiles that no longer exist.
    m_TileRangeValid = false;
}

bool CRoamManager::AllocateTileArrays()
{
    FreeAllTiles();
    // Multiplied in 64 bits, since columns times rows could exceed int.
    size_t const n = size_t(int64_t(m_TileColumns) * m_TileRows * m_TileMultiplier);
    try {
        m_DisplayTiles.assign(n, nullptr);
        m_DataTiles.assign(n, nullptr);
    } catch (std::bad_alloc const&) {
        // The first array may have succeeded before the second failed. Both are emptied so that
        // their lengths still agree.
        m_DisplayTiles.clear();
        m_DataTiles.clear();
        return MemoryFailure();
    }
    return true;
}

void CRoamManager::InvalidateTiles()
{
    // Advanced even when there is no kept range, so screen pages still count as outdated.
    ++m_ScreenPageGeneration;
    if (!m_TileRangeValid)
        return;
    m_TileRangeValid = false;
    // Frees the tiles of the kept range but leaves the arrays allocated for the same layout.
    FreeTiles(m_KeptFirstColumn, m_KeptFirstRow, m_KeptLastColumn, m_KeptLastRow);
}
