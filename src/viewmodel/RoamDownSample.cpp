// CRoamManager: the slots of the viewed separation files, switching between
// zoom levels, and the down-sample managers that build the cached levels in
// slices.
//
// A slot stands for one separation file, found by its file name. It is never
// removed while the roam manager lives: separations no longer viewed are
// hidden in its buffers, and viewing them again shows them without opening
// the file anew. A file whose size differs from the first slot's is refused
// and stays refused, hidden, for as long as the roam manager lives: its
// tiles could not be laid over the others'.
#include "viewmodel/RoamManager.h"
#include "viewmodel/JobWalk.h"

#include "database/InputServices.h"
#include "foundation/Dialogs.h"
#include "foundation/Memory.h"
#include "foundation/Paths.h"
#include "foundation/Strings.h"
#include "foundation/Translate.h"
#include "inputs/JobManager.h"
#include "inputs/cache/DownSampleManager.h"
#include "measure/colour/DisplayColor.h"
#include "raster/PageBuffer.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>

namespace {

// Page buffers opened for renderings with the working sets.
constexpr int kModeWorkingView = 23;

// A negative n is refused before the buffer is touched; the upper bound matters because a
// separation's channel comes from the job list while the channel count comes from the file, and
// the two need not agree.
bool HasColorant(CPageBuffer const* buffer, int n) { return n >= 0 && n < buffer->ChannelCount(); }

// The colorant of a separation in its file.
int Colorant(CRIPSep const* sep) { return std::max(sep->Channel(), 0); }

// The viewed-page record of a job lies in the job record's reserved words:
// viewed flag (54), rotation angle (56), mirrored flag (60), width (64) and
// height (68).
void SetViewedPageRecord(CRIPJob* job, bool viewed, int angle, bool mirrored, int width, int height)
{
    // The record is read whole, changed and written back, so every other field of the job record
    // keeps its value.
    SRIPJobRecord rec = job->ToRecord();
    rec.reserved54 = viewed ? 1 : 0;
    // Clearing changes the flag alone: angle, mirroring and size keep their last values, so a
    // reader must test the flag before it uses them.
    if (viewed) {
        rec.reserved56 = angle;
        rec.reserved60 = mirrored ? 1 : 0;
        rec.reserved64 = width;
        rec.reserved68 = height;
    }
    job->FromRecord(rec);
}

// Opens a level file found current. Until the buffer holds it, another
// instance on the data root may remove it (its clearings and scans take the
// level files nobody holds): then *gone is set and nothing is said, for the
// caller builds the level again. Any other failure is told as the buffer
// told it.
bool OpenLevelFile(CPageBuffer* buffer, std::string const& path, int mode, bool* gone)
{
    bool opened = false;
    std::string said;
    {
        // The catch lives only in this inner block. It has to be gone before DisplayWarning runs
        // below, or that warning would be raised while warnings are still being caught.
        CWarningCatch caught;
        opened = buffer->Open(nullptr, path.c_str(), mode, true, true);
        *gone = !opened && !FileExists(path.c_str());
        if (caught.Count() > 0)
            said = caught.First();
    }
    // A caught warning is passed on even when the file opened; it is dropped only when the file is
    // gone, since the caller then builds the level again.
    if (!said.empty() && !*gone)
        CWarningDialog::DisplayWarning(said.c_str());
    return opened;
}

} // namespace

// ---- Helpers --------------------------------------------------------------------------------

void CRoamManager::ArmSliceTimer()
{
    // Starts or restarts the slices of the separations: the state leaves idle, so the next step
    // does not return at once, and the resume state forgets that an earlier run had closed its
    // small levels. The first timed slice falls due one interval from now.
    m_SeparationsState = kRoamStarted;
    m_ResumeState = kRoamRunning;
    m_SliceInterval = kSliceInterval;
    m_SliceDeadline = GetTicks() + kSliceInterval;
}

// Shares interval and deadline with the separations' slices, so arming one moves the other's
// deadline too. Unlike ArmSliceTimer it leaves m_ResumeState alone; a caller that begins a new run
// sets that itself.
void CRoamManager::ArmCompositeTimer()
{
    m_CompositeState = kRoamStarted;
    m_SliceInterval = kSliceInterval;
    m_SliceDeadline = GetTicks() + kSliceInterval;
}

// Tells a step whether to force work in this slice. An untimed call gets its own flag back and
// leaves the deadline alone; a timed one gets true when forced or when the deadline has passed.
// The signed difference survives the wrap of the tick counter: with a deadline of 0xFFFFFFF0 and
// now at 5 it is 21, so the slice is due.
bool CRoamManager::SliceForce(bool timed, bool force)
{
    if (!timed)
        return force;
    unsigned const now = GetTicks();
    if (!force && int(now - m_SliceDeadline) < 0)
        return false;
    // Counted from now rather than from the old deadline, so a late slice is not followed by a
    // burst of slices catching up.
    m_SliceDeadline = now + m_SliceInterval;
    return true;
}

// Takes the manager's index, which is the view's level less m_ZoomInLevels, not the level itself.
// A factor of zero or less means there is no such level, and then *path is not written. Composites
// pass a null file name.
bool CRoamManager::LevelPath(CDownSampleManager* manager, int index, char const* fileName, std::string* path)
{
    // The factor through the manager's (possibly scripted) table.
    int const factor = manager->LevelFactor(index);
    return factor > 0 && manager->FactorFileName(factor, path, fileName);
}

// Compares the bare file name exactly, case included; the folder takes no part. A slot gets its
// name only after its file has opened, so a slot still being set up is not found under it.
int CRoamManager::FindSlot(char const* fileName) const
{
    if (fileName == nullptr)
        return -1;
    for (size_t i = 0; i < m_SlotFiles.size(); ++i)
        if (m_SlotFiles[i] == fileName)
            return int(i);
    return -1;
}

// A file may carry several colorants, and one shown colorant is enough for its slot to count.
// Slots that fail this test are left out of level counts, slices and builds, which is how closing
// a separation takes its file out of the work without removing the slot.
bool CRoamManager::SlotHasShownSeparation(int slot) const
{
    if (slot < 0 || slot >= SlotCount())
        return false;
    CPageBuffer const* buffer = m_Rendered[size_t(slot)];
    for (int n = 0; n < buffer->ChannelCount(); ++n)
        if (buffer->SeparationShown(n))
            return true;
    return false;
}

// The per-slot arrays run in parallel, one index meaning the same slot in each. The new entry
// holds null pointers, and the caller must set the rendered and source buffers at once, for other
// methods use them without a test.
bool CRoamManager::GrowSlots()
{
    try {
        m_Rendered.push_back(nullptr);
        m_Sources.push_back(nullptr);
        m_Managers.push_back(nullptr);
        m_SlotFiles.emplace_back();
        m_SlotFolders.emplace_back();
        m_SlotSides.push_back(0);
        m_SlotRefused.push_back(0);
    } catch (std::bad_alloc const&) {
        // m_SlotRefused grows last, so after a failure its size is still the old slot count. With
        // 3 slots and a failure while m_SlotFolders grows, the arrays before it hold 4 entries and
        // are cut back to 3. Shrinking allocates nothing, so this cannot fail in turn.
        m_Rendered.resize(m_SlotRefused.size());
        m_Sources.resize(m_SlotRefused.size());
        m_Managers.resize(m_SlotRefused.size());
        m_SlotFiles.resize(m_SlotRefused.size());
        m_SlotFolders.resize(m_SlotRefused.size());
        m_SlotSides.resize(m_SlotRefused.size());
        return false;
    }
    return true;
}

void CRoamManager::RemoveLastSlot()
{
    if (m_Rendered.empty())
        return;
    // While no level is shown for the slot, the rendered buffer is the source itself; without this
    // test it would be deleted twice.
    if (m_Rendered.back() != m_Sources.back())
        delete m_Rendered.back();
    delete m_Sources.back();
    delete m_Managers.back();
    m_Rendered.pop_back();
    m_Sources.pop_back();
    m_Managers.pop_back();
    m_SlotFiles.pop_back();
    m_SlotFolders.pop_back();
    m_SlotSides.pop_back();
    m_SlotRefused.pop_back();
}

void CRoamManager::DeletePendingSet()
{
    for (CPageBuffer* b : m_Pending)
        delete b;
    m_Pending.clear();
    delete m_PendingComposite;
    m_PendingComposite = nullptr;
    // While this flag is set, SetDownSampleLevel refuses to put a second set aside.
    m_PendingSet = false;
}

void CRoamManager::DeleteSavedSet()
{
    for (CPageBuffer* b : m_Saved)
        delete b;
    m_Saved.clear();
    delete m_SavedComposite;
    m_SavedComposite = nullptr;
}

// Brings a newly opened buffer to the settings of the view. A reductionScale of 0 leaves the
// buffer's own scale, and colorMethod is false where a composite draws the method, so that the
// page buffer does not apply it as well.
void CRoamManager::ApplyViewSettings(CPageBuffer* buffer, bool working, bool colorMethod, int reductionScale)
{
    buffer->SetPixelAspect(m_SquarePixels);
    if (reductionScale > 0)
        buffer->SetReductionScale(reductionScale);
    if (colorMethod)
        buffer->SetColorMethod(m_ColorMethod);
    buffer->SetViewNegative(m_ShowNegative);
    buffer->SetTrapBlack(m_TrapBlack);
    buffer->SetTrapColor(m_TrapColor);
    buffer->SetViewBlack(m_ViewBlack);
    // The working curves are taken for a working set and also while the user edits or previews
    // them; otherwise the applied ones. The same rule picks the tone curves below.
    buffer->SetDotGain(m_DotGain, working || m_DotGainEditing ? &m_DotGainWorking : &m_DotGainApplied);
    buffer->SetToneCurves(m_ToneCurves, working || m_ToneCurvePreview ? &m_ToneCurveWorking : &m_ToneCurveApplied);
}

void CRoamManager::CopyColorants(CPageBuffer* to, CPageBuffer const* from, bool shown)
{
    // The two files need not have equally many colorants; those beyond the smaller count are left
    // as they are.
    int const n = std::min(to->ChannelCount(), from->ChannelCount());
    for (int c = 0; c < n; ++c) {
        uint8_t own[3], equivalent[3];
        std::copy_n(from->ColorantRGB(c, false), 3, own);
        std::copy_n(from->ColorantRGB(c, true), 3, equivalent);
        to->SetColorantRGB(c, own, false);
        to->SetColorantRGB(c, equivalent, true);
        to->SetColorName(c, from->ColorName(c));
        to->SetOpaqueInk(c, from->OpaqueInk(c));
        to->SetInkOrder(c, from->InkOrder(c));
        // Without shown, the visibility in the target stays as it was, and only colours, names and
        // ink order are carried over.
        if (shown) {
            if (from->SeparationShown(c))
                to->ShowSeparation(c);
            else
                to->HideSeparation(c);
        }
    }
}

// Opens the slot's cached level file and dresses it like the buffer now on view. The new buffer
// belongs to the caller, who puts it into m_Rendered and tells the manager. Null with *gone false
// is a real failure; null with *gone true means the file vanished and should be built again.
CPageBuffer* CRoamManager::OpenSlotLevel(int slot, int level, bool* gone)
{
    *gone = false;
    CDownSampleManager* manager = m_Managers[size_t(slot)];
    std::string path;
    // Managers count only levels of 100 % and below from zero: with m_ZoomInLevels at 4, level 6
    // of the view is index 2 of the manager.
    if (!LevelPath(manager, level - m_ZoomInLevels, m_SlotFiles[size_t(slot)].c_str(), &path))
        return nullptr;
    CPageBuffer* buffer = NewLevelPageBuffer();
    if (buffer == nullptr) {
        MemoryFailure();
        return nullptr;
    }
    if (!OpenLevelFile(buffer, path, kModeView, gone)) {
        delete buffer;
        return nullptr;
    }
    CPageBuffer* rendered = m_Rendered[size_t(slot)];
    // Without composites (a view started without a method) the level's
    // buffers draw the method themselves.
    ApplyViewSettings(buffer, false, m_InitialColorMethod == 0, 0);
    buffer->SetImageNegate(m_Sources[size_t(slot)]->ImageNegate());
    buffer->SetViewNegative(m_ShowNegative);
    // Colours and visibility come from the buffer still on view, so this must run before the
    // caller deletes or replaces that buffer.
    CopyColorants(buffer, rendered, true);
    return buffer;
}

// ---- Viewing separations --------------------------------------------------------------------

void CRoamManager::SetViewedPage(CRIPJob* job, CRIPPage* page)
{
    SetViewedPageRecord(job, true, page->OrientationAngle(), page->OrientationSubFlag(), page->Width(),
                        page->Height());
}

bool CRoamManager::SyncViewedSeparations()
{
    // Brings the open buffers in line with the selection in the job list. The walk opens or hides
    // separations first; composite key, ink order and composite follow, because they depend on
    // what is viewed by then. m_ReadyState is 1 for the duration and 2 on both ways out.
    ResetScreenAnalysis();
    m_ReadyState = 1;
    bool failed = false;
    qvroam::ForEachSeparation(m_JobManager, false, [&](CRIPJob* job, CRIPPage* page, CRIPSep* sep) {
        // The callback returns nothing that could end the walk, so after a failure the remaining
        // visits do nothing. Separations opened before it stay viewed and marked, and the next
        // sync passes over them.
        if (failed)
            return;
        // A separation still selected on a collapsed page meets neither branch: if it is viewed it
        // stays viewed, if not it is not opened.
        if (sep->Selected() && page->Expanded()) {
            if (sep->Viewing())
                return;
            if (!OpenSeparation(sep, job->JobNumber(), job->Location(), page->BackSide())) {
                failed = true;
                return;
            }
            SetViewedPage(job, page);
            // Set only after the separation has opened, so one that failed is still unmarked and
            // is tried again by the next sync.
            sep->View() = true;
        } else if (!sep->Selected() && sep->Viewing()) {
            CloseSeparation(sep);
            sep->View() = false;
        }
    });
    if (failed) {
        m_ReadyState = 2;
        return false;
    }
    int jobKey = 0, compositeKey = 0;
    uint32_t mask = 0;
    CompositeKey(&jobKey, &compositeKey, &mask);
    // ApplyInkOrder stands first so that it runs even when no tiles are valid. It numbers the
    // separations marked as viewed, which is why it must follow the walk above.
    if (ApplyInkOrder() && m_TileRangeValid)
        InvalidateTiles();
    // A composite that cannot be started or opened does not fail the sync: the page buffers can
    // draw the view without it.
    if (StartCompositeDownSample(jobKey, compositeKey, int(mask)))
        OpenCompositeLevel(m_CurrentLevel, true, false);
    m_ReadyState = 2;
    return true;
}

// Describes what a composite of the current selection would hold. A job key of -1 means none is
// possible, as with selections on two pages. The mask has a bit per selected separation of the
// page, and 0 stands for the whole page: of four separations, the first and third give 1 + 4 = 5,
// while all four give 15, which is turned into 0.
void CRoamManager::CompositeKey(int* jobKey, int* compositeKey, uint32_t* mask)
{
    *jobKey = 0;
    *compositeKey = 0;
    *mask = 0;
    CRIPJob const* firstJob = nullptr;
    CRIPPage const* firstPage = nullptr;
    qvroam::ForEachPage(m_JobManager, true, [&](CRIPJob* job, CRIPPage* page) {
        int const count = page->GetSepCount();
        for (int s = 0; s < count; ++s) {
            if (!page->GetSep(s)->Selected())
                continue;
            // The first selected separation fixes job and page; every later one must agree with it
            // in record and in keys, or the selection has no composite.
            if (firstJob == nullptr) {
                firstJob = job;
                firstPage = page;
                *jobKey = job->JobNumber();
                *compositeKey = page->PageCacheID();
            } else if (job != firstJob || page != firstPage || job->JobNumber() != *jobKey
                       || page->PageCacheID() != *compositeKey) {
                *jobKey = -1;
            }
            // The mask has 32 bits: a separation past them has no composite.
            if (s >= 32)
                *jobKey = -1;
            else
                *mask |= uint32_t(1) << s;
        }
        // Shifting a 32-bit value by 32 is undefined in C++, so a page with that many separations
        // gets its full mask directly.
        uint32_t const all = count >= 32 ? 0xFFFFFFFFu : (uint32_t(1) << count) - 1;
        if (count > 0 && *mask == all)
            *mask = 0;
    });
    // Nothing viewed (or no job list): nothing to compose.
    if (firstJob == nullptr)
        *jobKey = -1;
}

// Has two ways in and one way out. A file that already has a slot is only shown and coloured
// again; a new one gets a source buffer, a manager and, if the current level is already complete
// in the cache, that level's buffer. Both then invalidate the tiles and make sure the current
// level is built.
bool CRoamManager::OpenSeparation(CRIPSep* sep, int jobKey, int location, bool side)
{
    int const colorant = Colorant(sep);
    int slot = FindSlot(sep->FileName());
    if (slot >= 0) {
        if (m_SlotRefused[size_t(slot)] != 0)
            return false;
        // Source and rendered buffer are kept alike because the composite is made from the sources
        // while the view may draw the rendered ones. When they are one buffer, the loop stops
        // after it.
        for (CPageBuffer* b : {m_Rendered[size_t(slot)], m_Sources[size_t(slot)]}) {
            if (!HasColorant(b, colorant))
                continue;
            b->ShowSeparation(colorant);
            ApplySeparationColor(b, colorant, sep->ColorName(), sep->Color());
            if (m_Rendered[size_t(slot)] == m_Sources[size_t(slot)])
                break;
        }
    } else {
        CPageBuffer* source = NewPageBuffer();
        CDownSampleManager* manager = source != nullptr ? NewDownSampleManager(m_DiskCache) : nullptr;
        // Until GrowSlots succeeds no slot owns the two objects, so they are deleted here;
        // deleting a null pointer does nothing.
        if (manager == nullptr || !GrowSlots()) {
            delete source;
            delete manager;
            return MemoryFailure();
        }
        slot = SlotCount() - 1;
        // The source stands in as the rendered buffer until a level replaces it. Equal pointers
        // mean that the slot has no level buffer of its own, and every place that deletes a
        // rendered buffer for a slot must compare them first.
        m_Rendered[size_t(slot)] = m_Sources[size_t(slot)] = source;
        m_Managers[size_t(slot)] = manager;
        m_SlotSides[size_t(slot)] = side ? 1 : 0;

        std::string folder;
        BuildScanPath(location, m_InputFolder, &folder);
        std::string path = folder + sep->FileName();
        // Read before the file is opened: should the file be rewritten after this, its date will
        // differ from the one handed to StartDownSample.
        uint64_t const date = GetModificationDate(path.data());
        // A file that does not open leaves no slot behind: a later sync tries again.
        if (!source->Open(nullptr, path.c_str(), kModeView, true, true) || !HasColorant(source, colorant)) {
            // The slot owns source and manager by now, so removing it deletes both.
            RemoveLastSlot();
            return false;
        }
        // From here on FindSlot knows the file.
        m_SlotFiles[size_t(slot)] = sep->FileName();
        m_SlotFolders[size_t(slot)] = folder;
        // Every slot must have the first one's size; a refused file stays
        // refused and hidden, so that no later sync shows it.
        if (slot > 0
            && (source->ImageWidth(false) != m_Sources[0]->ImageWidth(false)
                || source->ImageHeight(false) != m_Sources[0]->ImageHeight(false))) {
            m_SlotRefused[size_t(slot)] = 1;
            return false;
        }
        // Only direct levels are drawn by reducing the separation file itself. At a cached level 0
        // is passed, which leaves the source's scale alone.
        ApplyViewSettings(source, false, true, DirectLevel(m_CurrentLevel) ? LevelReduction(m_CurrentLevel) : 0);
        source->ShowSeparation(colorant);
        ApplySeparationColor(source, colorant, sep->ColorName(), sep->Color());

        manager->SetDotGain(m_DotGain, &m_DotGainWorking);
        manager->SetViewPageBuffer(source);
        // The managers are given the view's size as it lies on the unturned page. A view of 1200
        // by 800 with m_Orientation at 3 has bit 2 set and is passed as 800 by 1200.
        int vw = m_ViewWidth, vh = m_ViewHeight;
        if ((m_Orientation & 2) != 0)
            std::swap(vw, vh);
        if (!manager->StartDownSample(folder.c_str(), sep->FileName(), date, m_DownSampleMode,
                                      m_DirectLevels + m_CustomFactor + 1, m_ExtendedViews, vw, vh, m_ConnectionID,
                                      jobKey, m_WorkSpace.c_str()))
            return false;

        if (CachedLevel(m_CurrentLevel) && manager->LevelStatus(m_CurrentLevel - m_ZoomInLevels) == kLevelComplete) {
            // A level gone meanwhile is no longer cached: the source shows
            // until it is built again below.
            bool gone = false;
            CPageBuffer* level = OpenSlotLevel(slot, m_CurrentLevel, &gone);
            if (level == nullptr && !gone)
                return false;
            if (level != nullptr) {
                // The manager's view buffer and the slot's entry in m_Rendered are changed
                // together; wherever one is replaced, the other has to follow.
                manager->SetViewPageBuffer(level);
                m_Rendered[size_t(slot)] = level;
            }
        }
    }

    m_AreaCoveragePending = true;
    InvalidateTiles();
    if (m_DiskCache != nullptr)
        m_DiskCache->Purge();

    CDownSampleManager* manager = m_Managers[size_t(slot)];
    // A manager already at work is not given another task. The level is noted in m_SwitchTo
    // instead, and the slice step reports it once levels are finished.
    if (CachedLevel(m_CurrentLevel) && !manager->LevelCached(m_CurrentLevel - m_ZoomInLevels)) {
        if (manager->DownSampleStatus() != kDownSampleIdle)
            m_SwitchTo = m_CurrentLevel;
        else if (!BuildLevelForView(manager, m_CurrentLevel - m_ZoomInLevels))
            return false;
    }
    // An idle manager has nothing to build, so the finished count moves at once. The state becomes
    // idle only if nothing was ever started, for another slot may still be running and its state
    // must not be overwritten.
    if (manager->DownSampleStatus() == kDownSampleIdle) {
        ++m_FinishedGeneration;
        if (m_SeparationsState == kRoamNeverStarted)
            m_SeparationsState = kRoamIdle;
    } else {
        ArmSliceTimer();
    }
    return true;
}

// Hides the colorant but neither frees the slot nor stops its manager. Once nothing of the file is
// shown, the slices pass the slot over, and a build begun for it rests until the file is viewed
// again.
void CRoamManager::CloseSeparation(CRIPSep* sep)
{
    int const slot = FindSlot(sep->FileName());
    if (slot < 0)
        return;
    int const colorant = Colorant(sep);
    for (CPageBuffer* b : {m_Rendered[size_t(slot)], m_Sources[size_t(slot)]})
        if (HasColorant(b, colorant))
            b->HideSeparation(colorant);
    InvalidateTiles();
}

// Touches only the marks in the job list; slots and buffers stay. The next sync therefore takes
// every selected separation on an expanded page as new and goes through OpenSeparation, which
// finds the existing slots.
void CRoamManager::ClearViewingMarks()
{
    qvroam::ForEachPage(m_JobManager, false, [](CRIPJob* job, CRIPPage* page) {
        SetViewedPageRecord(job, false, 0, false, 0, 0);
        for (int s = 0; s < page->GetSepCount(); ++s)
            page->GetSep(s)->View() = false;
    });
}

// ---- Levels ---------------------------------------------------------------------------------

bool CRoamManager::SetDownSampleLevel(int level, bool working, bool keep, bool freeTiles, bool reallocate)
{
    // Works in three stages: decide whether the level is ready, open a complete new set of buffers
    // beside the old one, and only then swap them and change m_CurrentLevel. False leaves the old
    // level current; if that is because the level is still being made, m_Awaited or m_SwitchTo
    // remembers it, and the slice step reports it later so that the caller can ask again. With
    // keep, the old set is put aside instead of deleted.
    int const Z = m_ZoomInLevels;
    if (SlotCount() == 0)
        return false;
    // Levels above 100 % count as 100 % for the selection (enlargement does
    // not change the page buffers' pixels).
    auto selectionZoom = [&](int l) { return l <= Z ? 100.0 : LevelZoom(l); };
    double oldX = 0, oldY = 0;
    // Must be read before the buffers change, since the selection is scaled at the end by new
    // resolution over old.
    if (level == kPrintResolutionLevel)
        GetResolution(&oldX, &oldY, true);
    double const oldZoom = selectionZoom(m_CurrentLevel);

    // Dropped before the level is known to be ready. If the method returns false below, the page
    // buffers draw the view until a composite level is opened again.
    if (!keep) {
        delete m_CompositeLevel;
        m_CompositeLevel = nullptr;
    }
    if (CachedLevel(level)) {
        // Only slots with something shown are counted: done are finished files, cachedOnly are
        // files known to the cache but not complete, and busy are managers at work.
        int counted = 0, done = 0, cachedOnly = 0, busy = 0;
        for (int i = 0; i < SlotCount(); ++i) {
            if (!SlotHasShownSeparation(i))
                continue;
            CDownSampleManager* m = m_Managers[size_t(i)];
            if (m == nullptr)
                return false;
            ++counted;
            bool const cached = m->LevelCached(level - Z);
            if (cached && m->LevelComplete(level - Z))
                ++done;
            else if (cached)
                ++cachedOnly;
            // A manager whose build failed (a full disk) is started again
            // when its level is asked for again.
            if (m->DownSampleStatus() != kDownSampleIdle && m->DownSampleStatus() != kDownSampleFailed)
                ++busy;
        }
        // With three shown slots: 3 done switches at once. 1 done and 2 cached also switches, the
        // two drawing from their separation files meanwhile. 1 done, 1 cached and 1 missing
        // switches only if no manager is busy, after starting the missing one. 3 cached or none
        // ready returns false and waits. With no shown slot 0 equals 0, and the switch goes ahead.
        if (done == counted) {
            m_SwitchTo = m_Awaited = kNoLevel;
        } else if (done > 0 && done + cachedOnly == counted) {
            m_SwitchTo = level;
            m_Awaited = kNoLevel;
        } else if (done > 0 && busy == 0) {
            // Left in m_SwitchTo although the switch happens now, so that the slice step reports
            // the level again and the slots still lacking it can take their new files.
            m_SwitchTo = level;
            m_Awaited = kNoLevel;
            if (!StartLevelDownSample(level))
                return false;
        } else if (cachedOnly == counted) {
            // Every slot has the level in its cache, so this call starts no build; what it does is
            // arm the timer so that the running ones are carried on.
            m_SwitchTo = level;
            m_Awaited = kNoLevel;
            StartLevelDownSample(level);
            return false;
        } else {
            m_Awaited = level;
            // The level is made first, on every core, and the rest after it.
            bool const first = StartFirstLevels(level);
            // StartLevelDownSample passes over managers already making a first level, so it only
            // picks up those that StartFirstLevels could not start.
            if (busy == 0)
                StartLevelDownSample(level);
            else if (first)
                ArmSliceTimer();
            return false;
        }
    } else {
        m_SwitchTo = m_Awaited = kNoLevel;
    }

    int const scale = LevelReduction(level);
    m_ReductionScale = scale;

    std::vector<CPageBuffer*> fresh;
    bool const direct = DirectLevel(level);
    // Between two direct levels the same buffers serve; only the reduction changes, and nothing is
    // opened or deleted.
    if (!keep && direct && DirectLevel(m_CurrentLevel)) {
        for (CPageBuffer* b : m_Rendered)
            b->SetReductionScale(scale);
    } else {
        if (!keep && direct) {
            // Coming back from a cached level, the sources become the rendered buffers again. They
            // were never closed, and the level buffers are deleted further down.
            TakePageGeometry(m_Sources[0]);
            for (CPageBuffer* b : m_Sources)
                b->SetReductionScale(scale);
            fresh = m_Sources;
        } else {
            if (keep && m_PendingSet)
                return false; // the view's set is already put aside
            try {
                // Filled with nulls first, so that dropFresh may delete a set of which only the
                // first few buffers were opened.
                fresh.assign(m_Rendered.size(), nullptr);
            } catch (std::bad_alloc const&) {
                return MemoryFailure();
            }
            auto dropFresh = [&fresh] {
                for (CPageBuffer* b : fresh)
                    delete b;
            };
            // Hidden slots are opened as well: the new set must have an entry for each slot, or
            // the indices would no longer match the other arrays.
            for (int i = 0; i < SlotCount(); ++i) {
                CDownSampleManager* m = m_Managers[size_t(i)];
                CPageBuffer* rendered = m_Rendered[size_t(i)];
                bool usable = false;
                std::string path;
                // Decides between the level's cache file and the separation file itself. A switch
                // that keeps the old set accepts a level that is merely cached; an ordinary one
                // wants it complete. Whatever is not usable is opened from the slot's own folder
                // and reduced.
                if (!direct && m != nullptr) {
                    if (level == kPrintResolutionLevel)
                        usable = m->CacheFileExists(m_PrintXResolution, m_PrintYResolution)
                                 && m->CacheFileName(m_PrintXResolution, m_PrintYResolution,
                                                     m_SlotFiles[size_t(i)].c_str(), &path);
                    else
                        usable = (keep ? m->LevelCached(level - Z) : m->LevelStatus(level - Z) == kLevelComplete)
                                 && LevelPath(m, level - Z, m_SlotFiles[size_t(i)].c_str(), &path);
                }
                // True when the buffer has the pixels of the requested level. Only such a buffer
                // may set the page geometry; one opened from the separation file in place of a
                // missing level has another size.
                bool const atRequested = direct || usable;
                CPageBuffer* b = usable ? NewLevelPageBuffer() : NewPageBuffer();
                if (b == nullptr) {
                    dropFresh();
                    return MemoryFailure();
                }
                fresh[size_t(i)] = b;
                if (!usable)
                    path = m_SlotFolders[size_t(i)] + m_SlotFiles[size_t(i)];
                int const mode = working ? kModeWorkingView : kModeView;
                bool gone = false;
                if (usable ? !OpenLevelFile(b, path, mode, &gone) : !b->Open(nullptr, path.c_str(), mode, true, true)) {
                    dropFresh();
                    if (!gone)
                        return false;
                    // Gone since it was found complete: the level is awaited
                    // as one not built yet, and built again.
                    m_SwitchTo = kNoLevel;
                    m_Awaited = level;
                    bool const print = level == kPrintResolutionLevel;
                    // *gone is set only for a level file, which came from a manager, so m is not
                    // null here. A manager that is not idle is left to its work; the slice step
                    // notices the missing level when its bands are done.
                    if (m->DownSampleStatus() == kDownSampleIdle
                        && (print ? m->DownSampleResolution(m_PrintXResolution, m_PrintYResolution)
                                  : BuildLevelForView(m, level - Z)))
                        ArmSliceTimer();
                    return false;
                }
                if (atRequested)
                    TakePageGeometry(b);
                ApplyViewSettings(b, working, direct || (usable && m_InitialColorMethod == 0), scale);
                b->SetImageNegate(rendered->ImageNegate());
                b->SetViewNegative(m_ShowNegative);
                // When the old set is kept, a slot without a file at the requested level does not
                // take over the shown marks. In every other case the new buffer shows what the old
                // one did.
                CopyColorants(b, rendered, !(keep && !atRequested));
            }
            if (keep) {
                // The old buffers and their composite move to the pending set undeleted, and the
                // managers are not told of the new ones. Clearing fresh afterwards drops only the
                // pointers, which m_Rendered now holds.
                m_Pending.swap(m_Rendered);
                m_Rendered = fresh;
                m_PendingComposite = m_CompositeLevel;
                m_CompositeLevel = nullptr;
                m_PendingSet = true;
                fresh.clear();
            }
        }
        if (!keep) {
            // Reached only after every new buffer has opened, so a failure above leaves the old
            // set whole. Sources are spared because the slots go on using them.
            for (size_t i = 0; i < m_Rendered.size(); ++i)
                if (m_Rendered[i] != m_Sources[i])
                    delete m_Rendered[i];
            m_Rendered = fresh;
            // The buffers the managers were given last may just have been deleted, so each must
            // get its new one before it is used again.
            for (size_t i = 0; i < m_Managers.size(); ++i)
                if (m_Managers[i] != nullptr)
                    m_Managers[i]->SetViewPageBuffer(m_Rendered[i]);
        }
    }

    m_EnlargementFactor = LevelEnlargement(level);
    if (m_SelectionView) {
        if (level == kPrintResolutionLevel) {
            if (oldX > 0 && oldY > 0)
                ScaleSelection(m_PrintXResolution / oldX, m_PrintYResolution / oldY);
        } else if (oldZoom > 0) {
            // Going from 100 % to 25 % gives 0.25. Between two enlarged levels both sides count as
            // 100, the ratio is 1 and the selection stays as it is.
            double const ratio = selectionZoom(level) / oldZoom;
            ScaleSelection(ratio, ratio);
        }
    }
    m_CurrentLevel = level;
    LayoutTiles(freeTiles, reallocate);
    // The result is ignored on purpose of the return value: the page buffers already show the
    // level, with or without its composite.
    OpenCompositeLevel(level, freeTiles, reallocate);
    return true;
}

// True means nothing went wrong, not that a composite is open: it is also returned when there is
// no manager, no composite ID, another colour method, or a level still to be built. In those cases
// m_CompositeLevel is null and the page buffers draw.
bool CRoamManager::OpenCompositeLevel(int level, bool freeTiles, bool reallocate)
{
    CDownSampleManager* cm = m_CompositeManager;
    if (cm == nullptr)
        return true;
    delete m_CompositeLevel;
    m_CompositeLevel = nullptr;
    if (m_CompositeID == 0)
        return true;
    bool open = level == kPrintResolutionLevel;
    int const index = level - m_ZoomInLevels;
    // A manager at work is not disturbed, and the answer is still true: CompositeDownSampleStep
    // looks for the current level when the bands are done and asks for it then if it is missing.
    // The timer is armed only if the request really started something.
    auto buildLevel = [&] {
        if (cm->DownSampleStatus() != kDownSampleIdle)
            return true;
        if (!cm->DownSampleLevel(index))
            return false;
        if (cm->DownSampleStatus() != kDownSampleIdle)
            ArmCompositeTimer();
        return true;
    };
    if (CachedLevel(level)) {
        // While the manager is still working, a cached level may be unfinished, so it must also be
        // complete; once the manager is idle, being cached is enough.
        if (cm->LevelCached(index))
            open = cm->DownSampleStatus() == kDownSampleIdle || cm->LevelStatus(index) == kLevelComplete;
        else if (!buildLevel())
            return false;
    }
    // A composite holds the picture of the method it was made in (packed XYZ
    // or Lab words for methods 4 and 5): under another method the page
    // buffers draw the level.
    if (m_ColorMethod == 0 || m_ColorMethod != m_InitialColorMethod)
        return true;
    if (open) {
        std::string path;
        // A composite belongs to no single separation file, hence the null file name in both
        // calls.
        bool const named = level == kPrintResolutionLevel
                               ? cm->CacheFileName(m_PrintXResolution, m_PrintYResolution, nullptr, &path)
                               : LevelPath(cm, level - m_ZoomInLevels, nullptr, &path);
        CPageBuffer* buffer = NewLevelPageBuffer();
        if (buffer == nullptr)
            return MemoryFailure();
        bool gone = false;
        if (!named || !OpenLevelFile(buffer, path, kModeView, &gone)) {
            delete buffer;
            // Gone meanwhile: the page buffers draw the level until it is
            // built again.
            if (!gone || (CachedLevel(level) && !buildLevel()))
                return false;
            LayoutTiles(freeTiles, reallocate);
            return true;
        }
        TakePageGeometry(buffer);
        buffer->SetPixelAspect(m_SquarePixels);
        buffer->SetViewBlack(m_ViewBlack);
        for (int n = 0; n < buffer->ChannelCount(); ++n)
            buffer->ShowSeparation(n);
        m_CompositeLevel = buffer;
    }
    LayoutTiles(freeTiles, reallocate);
    return true;
}

// ---- The composite --------------------------------------------------------------------------

bool CRoamManager::StartCompositeDownSample(int jobKey, int compositeKey, int mask)
{
    CDownSampleManager* cm = m_CompositeManager;
    if (jobKey < 0) {
        // Separations of several jobs or pages: no composite for this view.
        m_CompositeID = 0;
        m_CompositeMask = 0;
        // The build is stopped before its files are released, and the ID is cleared last, so that
        // nothing of the former composite is carried into a view that can have none.
        if (cm != nullptr) {
            cm->AbortDownSample();
            cm->ReleaseCacheFiles();
            cm->SetCompositeID(0, 0);
        }
        return true;
    }
    if (compositeKey == 0) {
        if (m_JobManager == nullptr)
            return false;
        // A page without a composite gets the next free number, negative while the build is
        // unfinished. With 41 as the highest, the counter becomes 42 and the page gets -42;
        // CompositeDownSampleStep turns it into 42 when the bands are done.
        int const counter = m_JobManager->HighestPageCacheID() + 1;
        m_JobManager->SetHighestPageCacheID(counter);
        compositeKey = -counter;
        SetPageCompositeID(compositeKey);
    } else if (compositeKey == m_CompositeID && mask == m_CompositeMask) {
        // The composite wanted is the one already made or being made; starting again would throw
        // its work away.
        return true;
    }
    // Without a colour method no composite is built. ID and mask are recorded all the same, so
    // that the next call with the same selection ends at the test above.
    if (m_InitialColorMethod == 0) {
        m_CompositeID = compositeKey;
        m_CompositeMask = mask;
        return true;
    }
    if (cm == nullptr) {
        cm = m_CompositeManager = NewDownSampleManager(m_DiskCache);
        if (cm == nullptr)
            return MemoryFailure();
    }
    cm->SetNegative(m_ShowNegative);
    // UpdateSimulatedPaper works out the paper from its spectrum and hands it to the manager,
    // which is why m_CompositeManager has to be set by now. Method 1 uses the paper colour as it
    // stands.
    if (m_InitialColorMethod != 1)
        UpdateSimulatedPaper();
    else
        cm->SetPaperColor(&m_EffectivePaper);
    cm->SetDotGain(m_DotGain, &m_DotGainWorking);
    cm->SetMonitorProfile(m_MonitorProfile.c_str());
    cm->SetRenderIntent(m_RenderIntent);
    cm->SetStandardObserver(m_StandardObserver);
    cm->SetSpectralDataID(m_InkSpectra.ID());
    cm->SetLightSourceID(m_LightSource.ID());

    // The old build has to stop before GiveCompositeConvert below replaces the converter its
    // thread may be mixing with.
    cm->AbortDownSample();
    cm->ReleaseCacheFiles();
    bool const channels = SetupSpectralChannels();
    // The composite's bands are mixed on its own thread: with a converter
    // nothing else mixes with.
    GiveCompositeConvert(NewCompositeConvert());
    cm->SetCompositeID(compositeKey, mask);
    int vw = m_ViewWidth, vh = m_ViewHeight;
    if ((m_Orientation & 2) != 0)
        std::swap(vw, vh);
    if (!cm->StartCompositeDownSample(m_Sources.data(), SlotCount(), m_InitialColorMethod, m_DownSampleMode,
                                      m_DirectLevels + m_CustomFactor + 1, m_ExtendedViews, vw, vh, m_ConnectionID,
                                      jobKey, m_WorkSpace.c_str()))
        return false;
    if (channels)
        ArmCompositeTimer();
    // Recorded only after a successful start. After a failure the page's key still differs from
    // m_CompositeID or the mask from m_CompositeMask, and the next sync tries again.
    m_CompositeID = compositeKey;
    m_CompositeMask = mask;
    return true;
}

// Writes the ID to the pages that have at least one selected separation. The return inside leaves
// the callback for that page, not the walk over the pages.
void CRoamManager::SetPageCompositeID(int id)
{
    qvroam::ForEachPage(m_JobManager, true, [id](CRIPJob*, CRIPPage* page) {
        for (int s = 0; s < page->GetSepCount(); ++s) {
            if (page->GetSep(s)->Selected()) {
                page->SetPageCacheID(id);
                return;
            }
        }
    });
}

// ---- Slices ---------------------------------------------------------------------------------

int CRoamManager::DownSampleSlice(int* switchTo, bool timed, bool force)
{
    // The composite is built from the separations, so its step runs only when they were idle both
    // before and after theirs. The slice in which they become idle still reports their own state,
    // and the composite begins with the next one.
    int const before = m_SeparationsState;
    int const state = SeparationsDownSampleStep(switchTo, timed, force);
    if (before == kRoamIdle && state == kRoamIdle && m_CompositeState != kRoamNeverStarted
        && m_CompositeState != kRoamIdle)
        return CompositeDownSampleStep(timed, force);
    return state;
}

// Keeps the progress of the build that is furthest on. Fractions are compared by cross-multiplying
// in 64 bits: from 0/100, a build at 30 of 60 lines gives 3000 > 0 and is taken; one at 10 of 40
// then gives 10 * 60 = 600 against 30 * 40 = 1200 and is not. A total of zero or less is ignored.
void CRoamManager::CountProgress(int done, int total)
{
    if (total <= 0)
        return;
    // done / total against current / maximum, and against minimum / maximum.
    if (int64_t(done) * m_ProgressMax > int64_t(m_ProgressCur) * total && m_ProgressCur != m_ProgressMax) {
        m_ProgressCur = done;
        m_ProgressMax = total;
    }
    if (int64_t(done) * m_ProgressMax < int64_t(m_ProgressMin) * total && m_ProgressMin != m_ProgressMax) {
        m_ProgressMin = done;
        m_ProgressMax = total;
    }
}

// Carries the separations' builds on by one slice. It gives time to the levels made first, then
// visits the slots, working on bands or finishing those whose bands are done, and derives the new
// state from what it counted. *switchTo gets a level the view should now switch to, or kNoLevel.
int CRoamManager::SeparationsDownSampleStep(int* switchTo, bool timed, bool force)
{
    if (switchTo != nullptr)
        *switchTo = kNoLevel;
    m_SliceOnlyWaited = false;
    if (SlotCount() == 0)
        return m_SeparationsState;
    int const old = m_SeparationsState;
    if (old == kRoamNeverStarted || old == kRoamIdle)
        return old;
    m_ReadyState = 1;
    force = SliceForce(timed, force);

    int const Z = m_ZoomInLevels;
    m_ProgressMin = 0;
    m_ProgressCur = 0;
    m_ProgressMax = 100;
    int running = 0, finished = 0, idle = 0, errors = 0, awaiting = 0, counted = 0;
    bool closed = false;
    // The levels made first, of every manager that makes one, on threads
    // of their own; this thread waits for them a while and reduces nothing.
    std::vector<CDownSampleManager*> first;
    for (int i = 0; i < SlotCount(); ++i) {
        CDownSampleManager* m = m_Managers[size_t(i)];
        if (m != nullptr && SlotHasShownSeparation(i) && m->FirstLevelRunning()
            && m->DownSampleStatus() == kDownSampleRunning)
            first.push_back(m);
    }
    // A level the view waits for is waited for a tick (it is noticed as
    // soon as it is made then); the rest of the ladder is only looked in on.
    // Either way this thread goes back to the operator after the slice.
    bool const awaited = m_Awaited >= 0 || m_SwitchTo >= 0;
    m_SliceOnlyWaited = !first.empty();
    if (!first.empty() && !CDownSampleManager::RunFirstLevels(first, awaited ? kFirstLevelTicks : 0))
        ++errors;
    // While levels are made first every slot is visited, so that each is
    // finished as soon as it is made, and no build does band work (the rest
    // of the ladder waits for the view's first picture); otherwise the visit
    // stops after the first slot that runs.
    int making = 0;
    // Counted anew, because some of these levels may have been completed by the call above.
    for (CDownSampleManager* m : first)
        if (m->FirstLevelRunning() && m->DownSampleStatus() == kDownSampleRunning)
            ++making;
    // Builds whose bands are made on threads of their own (levels of a
    // resolution) are only looked in on: the visit goes on past them.
    int threaded = 0;
    CDownSampleManager* lookedIn = nullptr;
    // The visit goes on while every running build seen so far has its own band thread. With A
    // threaded, B not and C waiting, A gives running 1 and threaded 1, B gives 2 and 1, and C is
    // left for a later slice.
    for (int i = 0; i < SlotCount() && (running == threaded || !first.empty()); ++i) {
        CDownSampleManager* m = m_Managers[size_t(i)];
        if (m == nullptr || !SlotHasShownSeparation(i))
            continue;
        ++counted;
        if (m->FirstLevelRunning() && m->DownSampleStatus() == kDownSampleRunning) {
            ++running;
            CountProgress(m->ProgressLines(), m->ProgressTotal());
            continue;
        }
        switch (m->DownSampleStatus()) {
            case kDownSampleStarted:
            case kDownSampleRunning:
            case kDownSampleSmallClosed:
                ++running;
                // Leaves the switch, not the loop: the slot counts as running, but its bands are
                // put off.
                if (!first.empty())
                    break;
                if (!m->DownSampleBands(force))
                    ++errors;
                if (m->BandsOnThread()) {
                    ++threaded;
                    lookedIn = m;
                }
                if (m->DownSampleStatus() == kDownSampleSmallClosed)
                    closed = true;
                CountProgress(m->ProgressLines(), m->ProgressTotal());
                break;
            case kDownSampleBandsDone: {
                ++finished;
                if (!m->EndDownSample())
                    ++errors;
                if (CachedLevel(m_CurrentLevel)) {
                    // A level gone since it was found cached is built again.
                    bool missing = !m->LevelCached(m_CurrentLevel - Z);
                    // missing first says whether the level is cached and is then set by
                    // OpenSlotLevel if the file vanished. A null buffer with missing false is thus
                    // an error, and with missing true a reason to build again.
                    CPageBuffer* level = missing ? nullptr : OpenSlotLevel(i, m_CurrentLevel, &missing);
                    if (level != nullptr) {
                        m->SetViewPageBuffer(level);
                        // The old buffer goes only now, since OpenSlotLevel copied its colours and
                        // shown marks into the new one. A source is spared because the slot keeps
                        // it.
                        if (m_Rendered[size_t(i)] != m_Sources[size_t(i)])
                            delete m_Rendered[size_t(i)];
                        m_Rendered[size_t(i)] = level;
                        InvalidateTiles();
                    } else if (!missing) {
                        ++errors;
                    } else if (m->DownSampleStatus() == kDownSampleIdle) {
                        ++awaiting;
                        if (!BuildLevelForView(m, m_CurrentLevel - Z))
                            ++errors;
                    }
                }
                m_AreaCoveragePending = true;
                // A plate with the rest of its ladder still to make (after a
                // level made first) is not done: counted idle, the last such
                // plate would have the view say it is idle, the navigator stop
                // asking, and its ladder end short of its levels.
                if (m->DownSampleStatus() == kDownSampleIdle) {
                    ++idle;
                } else if (m->DownSampleStatus() != kDownSampleFailed) {
                    ++running;
                    // While other slots are still making their first level, the timer is not armed
                    // anew for this one.
                    if (making == 0)
                        ++awaiting;
                }
                break;
            }
            case kDownSampleIdle: ++idle; break;
            case kDownSampleFailed: ++errors; break;
            default: break;
        }
    }

    // A slice run by hand waits for a thread's next band rather than spin
    // (one the navigator times goes straight back to the operator).
    if (lookedIn != nullptr && !timed && errors == 0)
        lookedIn->WaitBandThread(1);

    // Levels made first are shown together, once every page has its own.
    if (making > 0 && finished > 0)
        finished = 0;
    int state = old;
    // Errors outrank everything. With nothing running, the loop has visited every slot, so
    // comparing idle with counted is meaningful; with no slot shown both are 0 and the state is
    // idle. Levels finished is therefore reported only while something else still runs.
    if (errors > 0) {
        state = kRoamError;
    } else if (running == 0) {
        if (idle == counted)
            state = kRoamIdle;
    } else if (finished == 0) {
        // Running-closed is told in the slice that sees it; later slices report the resume state
        // set here, until ArmSliceTimer puts it back.
        if (closed) {
            state = kRoamRunningClosed;
            m_ResumeState = kRoamResumeClosed;
        } else {
            state = m_ResumeState;
        }
    } else {
        state = kRoamLevelsFinished;
    }
    m_SeparationsState = state;

    CountStateChange(old, state);
    // Sets m_SeparationsState back to started, so that the next slice does not stop at an idle
    // state. The caller still gets the state worked out above.
    if (awaiting > 0)
        ArmSliceTimer();

    int report = kNoLevel;
    // Nothing is reported here while a print level is pending. Otherwise a level in m_SwitchTo is
    // reported at once, and an awaited one as soon as it is complete somewhere.
    if (m_PrintLevel == kNoLevel && state == kRoamLevelsFinished) {
        if (m_SwitchTo >= 0) {
            report = m_SwitchTo;
        } else if (m_Awaited >= 0) {
            // One shown slot with the level complete is enough to report it; SetDownSampleLevel
            // counts all slots again and decides whether the view can really switch.
            for (int i = 0; i < SlotCount(); ++i) {
                CDownSampleManager* m = m_Managers[size_t(i)];
                if (m != nullptr && SlotHasShownSeparation(i) && m->LevelStatus(m_Awaited - Z) == kLevelComplete) {
                    m_SwitchTo = m_Awaited;
                    m_Awaited = kNoLevel;
                    report = m_SwitchTo;
                    break;
                }
            }
        }
    } else if (state == kRoamIdle) {
        // With all builds at rest this is the last chance to name the level, so it is reported
        // whichever of the two fields holds it, the awaited one first.
        report = m_Awaited >= 0 ? m_Awaited : m_SwitchTo >= 0 ? m_SwitchTo : kNoLevel;
        m_SwitchTo = kNoLevel;
    }
    if (switchTo != nullptr)
        *switchTo = report;
    m_ReadyState = 2;
    return state;
}

// The composite's counterpart of the step above, for a single manager: work on bands, or finish
// the build and open its level if the view is at a cached one. It shares deadline, progress and
// resume state with the separations, which is possible because the two never run in the same
// slice.
int CRoamManager::CompositeDownSampleStep(bool timed, bool force)
{
    CDownSampleManager* cm = m_CompositeManager;
    int const old = m_CompositeState;
    if (cm == nullptr || old == kRoamNeverStarted || old == kRoamIdle)
        return old;
    m_ReadyState = 1;
    force = SliceForce(timed, force);
    int state = old;
    bool running = false, awaiting = false;
    switch (cm->DownSampleStatus()) {
        case kDownSampleStarted:
        case kDownSampleRunning:
        case kDownSampleSmallClosed: {
            running = true;
            bool const ok = cm->DownSampleBands(force);
            // The bands made on the composite's thread: a slice the
            // navigator times goes straight back to the operator; one run by
            // hand waits for the next band rather than spin.
            if (ok && !timed)
                cm->WaitBandThread(1);
            bool const closed = cm->DownSampleStatus() == kDownSampleSmallClosed;
            int const n = cm->ProgressLines(), d = cm->ProgressTotal();
            m_ProgressMin = 0;
            if (n > 0 && d > 0) {
                m_ProgressCur = n;
                m_ProgressMax = d;
            } else {
                m_ProgressCur = 0;
                m_ProgressMax = 100;
            }
            if (!ok) {
                state = kRoamError;
            } else if (closed) {
                state = kRoamRunningClosed;
                m_ResumeState = kRoamResumeClosed;
            } else {
                state = m_ResumeState;
            }
            break;
        }
        case kDownSampleBandsDone: {
            bool ok = cm->EndDownSample();
            // A negative ID marks a composite not yet finished. Now it becomes positive, here and
            // on the page together, so that the next sync finds both equal and does not start
            // again.
            if (m_CompositeID < 0) {
                m_CompositeID = -m_CompositeID;
                SetPageCompositeID(m_CompositeID);
            }
            if (CachedLevel(m_CurrentLevel)) {
                int const index = m_CurrentLevel - m_ZoomInLevels;
                if (cm->LevelCached(index)) {
                    // The call stands before ok so that the level is opened even if ending the
                    // build reported a failure, which still ends up in the state.
                    ok = OpenCompositeLevel(m_CurrentLevel, true, true) && ok;
                    // Gone before it was opened: built again.
                    awaiting = cm->DownSampleStatus() != kDownSampleIdle;
                } else {
                    awaiting = true;
                    ok = cm->DownSampleLevel(index) && ok;
                }
            }
            state = ok ? kRoamIdle : kRoamError;
            break;
        }
        case kDownSampleIdle: state = kRoamIdle; break;
        case kDownSampleFailed: state = kRoamError; break;
        default: break;
    }
    if (!running) {
        m_ProgressMin = 0;
        m_ProgressCur = 0;
        m_ProgressMax = 100;
    }
    m_CompositeState = state;
    CountStateChange(old, state);
    // Overrides the state just stored, so that the build asked for above is carried on by the next
    // slice although this one returns idle or error.
    if (awaiting)
        ArmCompositeTimer();
    m_ReadyState = 2;
    return state;
}

void CRoamManager::RestartDownSample(bool compositeOnly)
{
    if (!compositeOnly) {
        // Hidden slots are restarted too, but only shown ones change the state or arm the timer,
        // since the slices visit no others.
        for (int i = 0; i < SlotCount(); ++i) {
            CDownSampleManager* m = m_Managers[size_t(i)];
            if (m == nullptr)
                continue;
            m->RestartDownSample();
            if (!SlotHasShownSeparation(i))
                continue;
            if (m->DownSampleStatus() == kDownSampleIdle) {
                ++m_FinishedGeneration;
                if (m_SeparationsState == kRoamNeverStarted)
                    m_SeparationsState = kRoamIdle;
            } else {
                ArmSliceTimer();
            }
        }
        m_AreaCoveragePending = true;
    }
    if (CDownSampleManager* cm = m_CompositeManager) {
        // A converter made ready for the settings now, given once no band
        // of the build it replaces is being mixed with the old one.
        std::unique_ptr<CSpectralConvert> convert = NewCompositeConvert();
        cm->RestartDownSample();
        GiveCompositeConvert(std::move(convert));
        if (cm->DownSampleStatus() == kDownSampleIdle) {
            ++m_FinishedGeneration;
            if (m_CompositeState == kRoamNeverStarted)
                m_CompositeState = kRoamIdle;
        } else {
            // ArmCompositeTimer leaves the resume state alone; without this line a new build could
            // report the closed state of the one before.
            m_ResumeState = kRoamRunning;
            ArmCompositeTimer();
        }
    }
}

// Starts the given level on every shown slot that lacks it. The result says whether any manager
// accepted; those that did not are left to StartLevelDownSample.
bool CRoamManager::StartFirstLevels(int level)
{
    if (!CachedLevel(level))
        return false;
    int const index = level - m_ZoomInLevels;
    bool any = false;
    for (int i = 0; i < SlotCount(); ++i) {
        CDownSampleManager* m = m_Managers[size_t(i)];
        if (m == nullptr || !SlotHasShownSeparation(i) || m->LevelCached(index))
            continue;
        // The call comes before any: the other way round, the first success would keep the
        // remaining slots from being started.
        any = m->StartFirstLevel(index) || any;
    }
    return any;
}

bool CRoamManager::BuildLevelForView(CDownSampleManager* manager, int index)
{
    // The quick way is tried first; a manager that does not take it builds the level in the
    // ordinary way, in slices.
    return manager->StartFirstLevel(index) || manager->DownSampleLevel(index);
}

bool CRoamManager::StartLevelDownSample(int level)
{
    int const index = level - m_ZoomInLevels;
    for (int i = 0; i < SlotCount(); ++i) {
        if (!SlotHasShownSeparation(i))
            continue;
        CDownSampleManager* m = m_Managers[size_t(i)];
        if (m == nullptr)
            return false;
        // A level made first is being made already.
        if (m->FirstLevelRunning())
            continue;
        if (!m->LevelCached(index) && !BuildLevelForView(m, index))
            return false;
    }
    // Armed even if no build was started here, because a first level already running also needs
    // slices to be noticed and finished.
    ArmSliceTimer();
    return true;
}

bool CRoamManager::DownSampleDone()
{
    if (SlotCount() == 0)
        return false;
    bool asked = false, busy = false;
    for (int i = 0; i < SlotCount(); ++i) {
        if (!SlotHasShownSeparation(i))
            continue;
        CDownSampleManager* m = m_Managers[size_t(i)];
        if (m == nullptr)
            return false;
        if (m->DownSampleStatus() != kDownSampleIdle) {
            busy = true;
        } else {
            asked = true;
            // Every missing level, in the mode the manager was started in.
            if (!m->RestartDownSample())
                return false;
        }
    }
    if (asked) {
        ArmSliceTimer();
        return false;
    }
    return !busy;
}

bool CRoamManager::LastLevelComplete()
{
    if (SlotCount() == 0)
        return false;
    // Levels are numbered from 0, so with ten of them the last is 9. If that one is direct it is
    // drawn from the separation files and there is nothing to wait for.
    int const last = ZoomLevelCount() - 1;
    if (!CachedLevel(last))
        return true;
    for (int i = 0; i < SlotCount(); ++i) {
        if (!SlotHasShownSeparation(i))
            continue;
        CDownSampleManager* m = m_Managers[size_t(i)];
        if (m == nullptr || m->LevelStatus(last - m_ZoomInLevels) != kLevelComplete)
            return false;
    }
    return true;
}

void CRoamManager::CloseDownSampleManagers() { ReleaseCacheFiles(false); }

// The composite's files are released in either case; the flag only spares those of the
// separations. Each build is aborted first, so that it is not left working on files that have been
// released.
void CRoamManager::ReleaseCacheFiles(bool compositeOnly)
{
    if (!compositeOnly) {
        for (CDownSampleManager* m : m_Managers) {
            if (m != nullptr) {
                m->AbortDownSample();
                m->ReleaseCacheFiles();
            }
        }
    }
    if (m_CompositeManager != nullptr) {
        m_CompositeManager->AbortDownSample();
        m_CompositeManager->ReleaseCacheFiles();
    }
}

// ---- Colours, coverage and inks -------------------------------------------------------------

void CRoamManager::UpdateAreaCoverage()
{
    // Coverage is worked out on demand: new buffers only raise the flag, and it is cleared before
    // the walk, so repeated calls cost nothing until something changes.
    if (!m_AreaCoveragePending)
        return;
    m_AreaCoveragePending = false;
    qvroam::ForEachSeparation(m_JobManager, true, [&](CRIPJob*, CRIPPage*, CRIPSep* sep) {
        int const slot = FindSlot(sep->FileName());
        if (slot < 0)
            return;
        CPageBuffer const* b = m_Rendered[size_t(slot)];
        if (!HasColorant(b, Colorant(sep)))
            return;
        double const coverage = b->AreaCoverage(Colorant(sep));
        // A negative value is not taken over, so the separation keeps the coverage it had. The
        // changed flag is raised only for a real difference.
        if (coverage >= 0 && coverage != sep->AreaCoverage()) {
            sep->SetAreaCoverage(coverage);
            m_AreaCoverageChanged = true;
        }
    });
}

// Gives a colorant its name and its two colours. Both start as the separation's own colour; the
// equivalent one is then replaced by the colour computed from the ink's spectrum under the current
// light and observer, if the set holds a spectrum of that very name. As a side effect the active
// colour of m_InkSpectra changes.
void CRoamManager::ApplySeparationColor(CPageBuffer* buffer, int colorant, char const* colorName,
                                        uint8_t const* rgb)
{
    if (buffer == nullptr || !HasColorant(buffer, colorant))
        return;
    uint8_t own[3] = {rgb[0], rgb[1], rgb[2]};
    std::string const name = colorName != nullptr ? colorName : "";
    buffer->SetColorantRGB(colorant, own, false);
    buffer->SetColorantRGB(colorant, own, true);
    buffer->SetColorName(colorant, name.c_str());
    m_InkSpectra.SetActiveColor(name.c_str());
    int const active = m_InkSpectra.ActiveColor();
    // A name with no spectrum of its own makes the set's fallback entry the
    // active one: a spot colour would be drawn in that entry's colour, which
    // is none of its own. It keeps its own colour, as under every method.
    if (active >= 0
        && CompareStrings(m_InkSpectra.GetSpectralDataData(active)->ColorName(), name.c_str(), true) == 0) {
        CRIPColor const c = SpectralDataToRGB(m_InkSpectra.GetSpectralDataData(active),
                                              m_LightSource.GetSpectralDataData(0), m_StandardObserver,
                                              m_MonitorProfile.c_str(), m_RenderIntent);
        uint8_t const equivalent[3] = {c.red, c.green, c.blue};
        buffer->SetColorantRGB(colorant, equivalent, true);
    }
}

void CRoamManager::ApplySeparationColors(CPageBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    for (int n = 0; n < buffer->ChannelCount(); ++n) {
        // Name and colour are copied out first, because the call below writes the same colorant's
        // name and colour back into the buffer they were read from.
        std::string const name = buffer->ColorName(n);
        uint8_t rgb[3];
        std::copy_n(buffer->ColorantRGB(n, false), 3, rgb);
        ApplySeparationColor(buffer, n, name.c_str(), rgb);
    }
}

bool CRoamManager::SetupSpectralChannels()
{
    // Only methods 3 to 5 mix from ink spectra; for the others there is nothing to set up, and
    // that counts as success.
    if (m_InitialColorMethod < 3 || m_InitialColorMethod > 5)
        return true;
    return AssignSpectralChannels();
}

bool CRoamManager::AssignSpectralChannels()
{
    // The key is stored before the attempt, so a failed assignment is not repeated at every query
    // but only after inks, order or spectra have changed.
    m_SpectralChannelKey = SpectralChannelKey();
    m_SpectralChannelsReady = false;
    return AssignChannels(&m_SpectralConvert, &m_SpectralChannelsReady);
}

// Gives each shown ink a channel of the converter, with -1 for the paper. False means that the
// converter refused something; *ready tells separately whether every shown ink got a channel, so a
// caller needs both.
bool CRoamManager::AssignChannels(CSpectralConvert* convert, bool* ready)
{
    *ready = false;
    int shown = 0;
    for (CPageBuffer* b : m_Rendered)
        for (int n = 0; n < b->ChannelCount(); ++n)
            shown += b->SeparationShown(n) ? 1 : 0;
    if (!convert->SetInkCount(shown) || !convert->SetChannelSpectrum(-1, "Paper", false))
        return false;
    int channel = 0;
    int const layers = m_OpaqueInks ? m_ShownInkCount : 1;
    // With opaque inks the channels follow the ink order: inks of order 2, 0 and 1 in buffers A, B
    // and C get channels 2, 0 and 1. Without them there is one pass, and channels follow the
    // buffers. An ink of order 3 among three layers is never reached, so channel ends one short of
    // shown.
    for (int layer = 0; layer < layers; ++layer) {
        for (CPageBuffer* b : m_Rendered) {
            for (int n = 0; n < b->ChannelCount(); ++n) {
                if (!b->SeparationShown(n) || (m_OpaqueInks && b->InkOrder(n) != layer))
                    continue;
                if (!convert->SetChannelSpectrum(channel++, b->ColorName(n), b->OpaqueInk(n)))
                    return false;
            }
        }
    }
    // A shown ink outside every layer has no plane to mix (the tiles lay
    // down only the inks of their layers).
    *ready = channel == shown;
    return true;
}

std::unique_ptr<CSpectralConvert> CRoamManager::NewCompositeConvert()
{
    int const method = m_InitialColorMethod;
    if (method < 3 || method > 5)
        return nullptr;
    // The nothrow form yields null instead of an exception, which the test below turns into the
    // usual memory message.
    std::unique_ptr<CSpectralConvert> convert(new (std::nothrow) CSpectralConvert);
    if (convert == nullptr) {
        MemoryFailure();
        return nullptr;
    }
    // Set up in the order the view's converter was, from the same settings,
    // so that it mixes every pixel as that one does.
    convert->SetColorMethod(method, m_StandardObserver, m_MonitorProfile.c_str(), m_RenderIntent);
    convert->SetSpectralDataSet(&m_InkSpectra);
    convert->SetLightSource(&m_LightSource);
    bool ready = false;
    AssignChannels(convert.get(), &ready);
    return convert;
}

void CRoamManager::GiveCompositeConvert(std::unique_ptr<CSpectralConvert> convert)
{
    // Under a spectral method the composite mixes with a converter of its
    // own (none when it could not be had: its bands then fail); under the
    // others it mixes with none.
    if (m_InitialColorMethod >= 3 && m_InitialColorMethod <= 5) {
        // The manager gets the new pointer before the assignment below destroys the previous
        // converter, so it does not hold a dead one in between. No band may be in work here, which
        // is why callers abort or restart the build first.
        m_CompositeManager->SetSpectralConvert(convert.get());
        m_CompositeConvert = std::move(convert);
    } else {
        m_CompositeManager->SetSpectralConvert(&m_SpectralConvert);
    }
}

std::string CRoamManager::SpectralChannelKey() const
{
    // Everything AssignSpectralChannels reads: the layering, and per shown
    // ink in buffer order its name, opaque flag and ink order.
    std::string key = std::to_string(m_SpectraGeneration) + (m_OpaqueInks ? "o" : "t")
                      + std::to_string(m_ShownInkCount);
    // Each buffer opens with a bar, even if it shows nothing, and control characters end names and
    // entries so that neighbouring parts cannot run together. Generation 3, opaque, two inks, with
    // Cyan transparent and first, begins 3o2|Cyan, then the separator, then t0.
    for (CPageBuffer const* b : m_Rendered) {
        key += '|';
        for (int n = 0; n < b->ChannelCount(); ++n) {
            if (!b->SeparationShown(n))
                continue;
            key += b->ColorName(n);
            key += '\x1f';
            key += b->OpaqueInk(n) ? 'o' : 't';
            key += std::to_string(b->InkOrder(n));
            key += '\x1e';
        }
    }
    return key;
}

bool CRoamManager::SpectralChannelsReady()
{
    // Compares instead of relying on a notice of change: whoever shows, hides or reorders inks
    // need not tell the converter, since the next query finds another key and assigns the channels
    // again.
    if (SpectralChannelKey() != m_SpectralChannelKey)
        AssignSpectralChannels();
    return m_SpectralChannelsReady;
}

bool CRoamManager::PrepareConverters(int method)
{
    // Cleared first, so that any failure below leaves 0 and SpectralMethodInEffect answers false
    // for methods 3 to 5.
    m_ConverterMethod = 0;
    if (method < 3 || method > 5)
        return false;
    char const* profile = m_MonitorProfile.c_str();
    if (!m_SpectralConvert.SetColorMethod(method, m_StandardObserver, profile, m_RenderIntent))
        return false;
    // Methods 4 and 5 yield XYZ or Lab values, which need this second transform to reach the
    // monitor; method 3 does without it.
    if ((method == 4 || method == 5) && !m_MonitorTransform.SetColorMethod(method, profile, m_RenderIntent))
        return false;
    m_ConverterMethod = method;
    return true;
}

bool CRoamManager::ColorMethodShown()
{
    if (m_ColorMethod == 0)
        return true;
    if (m_InitialColorMethod != 0 && !LevelFromPageBuffer())
        return false;
    return SpectralMethodInEffect();
}

bool CRoamManager::SpectralMethodInEffect()
{
    int const m = m_ColorMethod;
    if (m < 3 || m > 5)
        return true;
    // SpectralChannelsReady stands last because it may assign channels; that work is not done for
    // a converter set up for another method or for a duplex view.
    return m == m_ConverterMethod && !m_Duplex && SpectralChannelsReady();
}

void CRoamManager::UpdateSimulatedPaper()
{
    if (m_InitialColorMethod != 1) {
        CRIPColor const c = SpectralDataToRGB(m_InkSpectra.GetSpectralDataData(0),
                                              m_LightSource.GetSpectralDataData(0), m_StandardObserver,
                                              m_MonitorProfile.c_str(), m_RenderIntent);
        // The paper colour takes fractions, so a red of 230 becomes 230 / 255, about 0.90.
        m_EffectivePaper.SetRGB(c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f);
    }
    if (m_CompositeManager != nullptr)
        m_CompositeManager->SetPaperColor(&m_EffectivePaper);
}

// Numbers the viewed separations in job list order and notes whether any is opaque. Returns true
// if a buffer's order or opacity changed, which tells the caller that its tiles are out of date.
// Flag and count are worked out afresh each time and decide how AssignChannels layers the inks.
bool CRoamManager::ApplyInkOrder()
{
    m_OpaqueInks = false;
    if (m_JobManager == nullptr || m_JobManager->GetJobCount() == 0) {
        m_ShownInkCount = 0;
        return false;
    }
    int order = 0;
    bool changed = false;
    qvroam::ForEachSeparation(m_JobManager, true, [&](CRIPJob*, CRIPPage*, CRIPSep* sep) {
        if (!sep->Selected() || !sep->Viewing())
            return;
        // Numbers have no gaps: of four inks 0 to 3, closing the second moves the third from 2 to
        // 1 and the fourth from 3 to 2. The count goes up even if no slot is found, so it is the
        // number of viewed separations, not of buffers changed.
        int const mine = order++;
        bool const opaque = sep->OpaqueInk();
        m_OpaqueInks = m_OpaqueInks || opaque;
        int const slot = FindSlot(sep->FileName());
        if (slot < 0)
            return;
        int const c = Colorant(sep);
        for (CPageBuffer* b : {m_Rendered[size_t(slot)], m_Sources[size_t(slot)]}) {
            if (!HasColorant(b, c))
                continue;
            if (b->OpaqueInk(c) != opaque) {
                b->SetOpaqueInk(c, opaque);
                changed = true;
            }
            if (b->InkOrder(c) != mine) {
                b->SetInkOrder(c, mine);
                changed = true;
            }
            if (m_Rendered[size_t(slot)] == m_Sources[size_t(slot)])
                break;
        }
    });
    m_ShownInkCount = order;
    return changed;
}

// The generation counters let an observer notice changes without following the states. Leaving the
// started state counts once as started, and entering idle once as finished.
void CRoamManager::CountStateChange(int old, int state)
{
    if (old == kRoamStarted && state != kRoamStarted)
        ++m_StartedGeneration;
    if (old != kRoamIdle && state == kRoamIdle)
        ++m_FinishedGeneration;
    // Has no test of the old state, so every slice that finishes levels counts, even several in a
    // row; each may bring new pixels. A pending print level suppresses it.
    if (m_PrintLevel == kNoLevel && state == kRoamLevelsFinished)
        ++m_FinishedGeneration;
}
