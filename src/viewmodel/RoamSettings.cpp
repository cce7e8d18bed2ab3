// CRoamManager: the operator's display settings. Each setter stores its
// value, passes it to the page buffers that render with it, restarts the
// reductions that depend on it, and drops the kept tiles so that the next
// drawing renders them anew. An equal value changes nothing.
#include "viewmodel/RoamManager.h"
#include "viewmodel/JobWalk.h"

#include "inputs/JobManager.h"
#include "inputs/cache/DownSampleManager.h"
#include "raster/PageBuffer.h"

#include <algorithm>
#include <string>

// Calls f once per buffer of a slot: the rendered and the source buffer may be the same object,
// and f must not run twice on it. m_Sources has to be at least as long as m_Rendered.
template <class F> void CRoamManager::ForEachSlotBuffer(F f)
{
    for (size_t i = 0; i < m_Rendered.size(); ++i) {
        f(m_Rendered[i]);
        if (m_Sources[i] != m_Rendered[i])
            f(m_Sources[i]);
    }
}

// Sets the current level again when it is a cached one, so that callers which dropped the
// composite or changed its inputs get the level set up anew. For other levels it does nothing.
void CRoamManager::ReopenCachedLevel()
{
    if (CachedLevel(m_CurrentLevel))
        SetDownSampleLevel(m_CurrentLevel, false, false, true, true);
}

void CRoamManager::SetTrapBlack(bool on)
{
    if (on == m_TrapBlack)
        return;
    m_TrapBlack = on;
    ForEachSlotBuffer([on](CPageBuffer* b) { b->SetTrapBlack(on); });
    InvalidateTiles();
}

void CRoamManager::SetTrapColor(bool on)
{
    if (on == m_TrapColor)
        return;
    m_TrapColor = on;
    ForEachSlotBuffer([on](CPageBuffer* b) { b->SetTrapColor(on); });
    InvalidateTiles();
}

void CRoamManager::SetViewBlack(bool on)
{
    if (on == m_ViewBlack)
        return;
    m_ViewBlack = on;
    ForEachSlotBuffer([on](CPageBuffer* b) { b->SetViewBlack(on); });
    // The composite level is a separate buffer that ForEachSlotBuffer does not reach, so it is
    // told here.
    if (m_CompositeLevel != nullptr)
        m_CompositeLevel->SetViewBlack(on);
    InvalidateTiles();
}

// No buffer needs telling: the flag is read when slots are chosen, for measurements too, where
// ForEachShownPlane then leaves out the side that is not on top.
void CRoamManager::SetDuplex(bool on)
{
    if (on == m_Duplex)
        return;
    m_Duplex = on;
    InvalidateTiles();
}

void CRoamManager::SetDuplexFlip(int flip)
{
    if (flip == m_DuplexFlip)
        return;
    m_DuplexFlip = flip;
    InvalidateTiles();
}

void CRoamManager::SetCompareSeparations(bool on)
{
    if (on == m_CompareSeparations)
        return;
    m_CompareSeparations = on;
    InvalidateTiles();
}

void CRoamManager::SetGamutCheck(bool on)
{
    if (on == m_GamutCheck)
        return;
    m_GamutCheck = on;
    InvalidateTiles();
}

void CRoamManager::SetDuplexOpacity(float opacity)
{
    if (opacity == m_DuplexOpacity)
        return;
    m_DuplexOpacity = opacity;
    InvalidateTiles();
}

// Has no test for an equal value, since each call changes the side. The measurements follow the
// same flag while duplex is on.
void CRoamManager::ToggleDuplexSide()
{
    m_BackSideOnTop = !m_BackSideOnTop;
    InvalidateTiles();
}

void CRoamManager::SetInkLimits(bool on, int maxPercent, CColor const& maxColor, int minPercent,
                                CColor const& minColor)
{
    // While the check is off and stays off, the limits passed are not stored; they take effect
    // with the call that turns it on.
    if (on == m_InkLimits
        && (!on
            || (maxPercent == m_InkLimitMax && minPercent == m_InkLimitMin && !(maxColor != m_InkLimitMaxColor)
                && !(minColor != m_InkLimitMinColor))))
        return;
    m_InkLimits = on;
    m_InkLimitMax = maxPercent;
    m_InkLimitMaxColor = maxColor;
    m_InkLimitMin = minPercent;
    m_InkLimitMinColor = minColor;
    InvalidateTiles();
}

// Changes the working set during a preview and the applied set otherwise. A null set keeps the
// curves and switches only their use.
void CRoamManager::SetToneCurve(bool on, CToneCurveSet const* set)
{
    CToneCurveSet& target = m_ToneCurvePreview ? m_ToneCurveWorking : m_ToneCurveApplied;
    if (on == m_ToneCurves && (set == nullptr || *set == target))
        return;
    m_ToneCurves = on;
    if (set != nullptr)
        target = *set;
    // The buffers are given the address of the manager's own set, not of the caller's, which may
    // be gone after the call.
    ForEachSlotBuffer([&](CPageBuffer* b) { b->SetToneCurves(on, &target); });
    InvalidateTiles();
}

void CRoamManager::SetColorMethod(int method)
{
    if (method == m_ColorMethod)
        return;
    m_ColorMethod = method;
    // The View command sets the operator's method after Initialize: the
    // converters are prepared now. While composites of the initial method
    // are being made with them, they stay as they are (another method then
    // shows the page buffers' own mixing).
    if (method >= 3 && method <= 5 && method != m_ConverterMethod
        && (m_InitialColorMethod == 0 || method == m_InitialColorMethod))
        PrepareConverters(method);
    // The source buffers follow every change of method. The rendered ones do so only if the view
    // began with method 0, as the next lines explain.
    for (CPageBuffer* b : m_Sources)
        b->SetColorMethod(method);
    // Reduced levels are drawn by their own buffers when there are no
    // composites to draw them.
    if (m_InitialColorMethod == 0)
        for (CPageBuffer* b : m_Rendered)
            b->SetColorMethod(method);
    // Method 0 drops the composite level, and ReopenCachedLevel then sets the current level up
    // without the old one.
    if (method == 0) {
        delete m_CompositeLevel;
        m_CompositeLevel = nullptr;
    }
    ReopenCachedLevel();
    InvalidateTiles();
}

void CRoamManager::SetShowNegative(bool on)
{
    if (on == m_ShowNegative)
        return;
    m_ShowNegative = on;
    ForEachSlotBuffer([on](CPageBuffer* b) { b->SetViewNegative(on); });
    // The composite's pixels are made for one polarity, so its files are dropped and the reduction
    // starts again after the new value is set. The composite level goes before the reopening, so
    // that the old picture is not shown on.
    if (CDownSampleManager* cm = m_CompositeManager) {
        cm->AbortDownSample();
        cm->ReleaseCacheFiles();
        cm->SetNegative(on);
        RestartDownSample(true);
        delete m_CompositeLevel;
        m_CompositeLevel = nullptr;
        ReopenCachedLevel();
    }
    InvalidateTiles();
}

// The composite after a change of ink spectra (0), light source (1) or
// paper (2): rebuilt from scratch with the new colours.
void CRoamManager::RestartCompositeColours(int what)
{
    CDownSampleManager* cm = m_CompositeManager;
    if (cm == nullptr)
        return;
    cm->AbortDownSample();
    cm->ReleaseCacheFiles();
    // Brings m_EffectivePaper up to date before its address is passed on. With initial method 1 it
    // stays as it is, for instance the plain colour that SetPaperColor stored.
    if (m_InitialColorMethod != 1)
        UpdateSimulatedPaper();
    cm->SetPaperColor(&m_EffectivePaper);
    // Only the inputs that changed get a new ID. A change of paper needs no step of its own,
    // because the paper colour is set above in every case.
    if (what == 0) {
        SetupSpectralChannels();
        cm->SetSpectralDataID(m_InkSpectra.ID());
    } else if (what == 1) {
        cm->SetLightSourceID(m_LightSource.ID());
    }
    RestartDownSample(true);
    delete m_CompositeLevel;
    m_CompositeLevel = nullptr;
    ReopenCachedLevel();
}

// The new set is stored first, because the converter is given the member's address and
// RestartCompositeColours reads its ID. The separation colours are derived again before the
// composite restarts. A null or equal set changes nothing.
void CRoamManager::SetSpectralDataSet(CSpectralDataSet* set)
{
    if (set == nullptr || *set == m_InkSpectra)
        return;
    m_InkSpectra = *set;
    m_SpectralConvert.SetSpectralDataSet(&m_InkSpectra);
    // The converter's channels pointed into its old copy of the set.
    ++m_SpectraGeneration;
    for (CPageBuffer* b : m_Sources)
        ApplySeparationColors(b);
    RestartCompositeColours(0);
    InvalidateTiles();
}

// Same order as for the ink spectra, but the ink set stays the same, so neither the spectra
// generation nor the spectral channels are renewed here.
void CRoamManager::SetLightSource(CSpectralDataSet const* set)
{
    if (set == nullptr || *set == m_LightSource)
        return;
    m_LightSource = *set;
    m_SpectralConvert.SetLightSource(&m_LightSource);
    for (CPageBuffer* b : m_Sources)
        ApplySeparationColors(b);
    RestartCompositeColours(1);
    InvalidateTiles();
}

void CRoamManager::SetPaperColor(CColor* color)
{
    if (color == nullptr || *color == m_PaperColor)
        return;
    m_PaperColor = *color;
    // Set here as well because RestartCompositeColours returns early without a composite manager,
    // and the tiles still need the new paper.
    m_EffectivePaper = *color;
    RestartCompositeColours(2);
    InvalidateTiles();
}

// Hands out m_DotGainWorking, so it is meant for the time of editing, when that set is the current
// one. Every manager is stopped and given the new curves before the single restart at the end;
// slots without a manager are passed over.
void CRoamManager::RestartManagersForDotGain()
{
    for (CDownSampleManager* m : m_Managers) {
        if (m == nullptr)
            continue;
        m->AbortDownSample();
        m->ReleaseCacheFiles();
        m->SetDotGain(m_DotGain, &m_DotGainWorking);
    }
    if (CDownSampleManager* cm = m_CompositeManager) {
        cm->AbortDownSample();
        cm->ReleaseCacheFiles();
        cm->SetDotGain(m_DotGain, &m_DotGainWorking);
    }
    RestartDownSample(false);
}

void CRoamManager::SetDotGain(bool on, CDotGainSet const* set)
{
    CDotGainSet& target = m_DotGainEditing ? m_DotGainWorking : m_DotGainApplied;
    // Compared before the target is overwritten, as afterwards the sets would be equal. A null set
    // leaves the curves alone and changes only the switch.
    bool const changed = on != m_DotGain || (set != nullptr && *set != target);
    m_DotGain = on;
    if (set != nullptr)
        target = *set;
    if (!changed)
        return;
    ForEachSlotBuffer([&](CPageBuffer* b) { b->SetDotGain(on, &target); });
    // Only while editing are the reductions made again with the new curves. Otherwise the page
    // buffers get the set and the cached files stay.
    if (m_DotGainEditing) {
        RestartManagersForDotGain();
        delete m_CompositeLevel;
        m_CompositeLevel = nullptr;
    }
    ReopenCachedLevel();
    InvalidateTiles();
}

// Editing starts on a copy of the applied set. The reductions restart only if that copy differs
// from the stored set in content or ID, so opening the editor on unchanged curves costs nothing.
// Ending makes the working set both applied and stored, without a restart.
void CRoamManager::SetDotGainEditing(bool on)
{
    if (on) {
        if (m_DotGainEditing)
            return;
        m_DotGainEditing = true;
        m_DotGainWorking = m_DotGainApplied;
        if (m_DotGainWorking != m_DotGainStored || m_DotGainWorking.ID() != m_DotGainStored.ID())
            RestartManagersForDotGain();
        return;
    }
    m_DotGainEditing = false;
    m_DotGainApplied = m_DotGainWorking;
    m_DotGainStored = m_DotGainApplied;
}

// Works like dot gain editing, with a working copy that becomes applied and stored when the
// preview ends, but no reduction restarts at the start.
void CRoamManager::SetToneCurvePreview(bool on)
{
    if (!on) {
        m_ToneCurvePreview = false;
        m_ToneCurveApplied = m_ToneCurveWorking;
        m_ToneCurveStored = m_ToneCurveApplied;
        return;
    }
    if (m_ToneCurvePreview)
        return;
    m_ToneCurvePreview = true;
    m_ToneCurveWorking = m_ToneCurveApplied;
    if (m_ToneCurveWorking != m_ToneCurveStored) {
        // Tone curves apply when tiles render: the reductions stand, and
        // each shown slot counts as freshly finished.
        for (int i = 0; i < SlotCount(); ++i) {
            if (!SlotHasShownSeparation(i))
                continue;
            CDownSampleManager* m = m_Managers[size_t(i)];
            if (m != nullptr && m->DownSampleStatus() == kDownSampleIdle) {
                // Raised once per idle slot with a shown separation, so two such slots add 2. A
                // state of never started becomes idle, as the levels are already there.
                ++m_FinishedGeneration;
                if (m_SeparationsState == kRoamNeverStarted)
                    m_SeparationsState = kRoamIdle;
            }
        }
        m_AreaCoveragePending = true;
    }
}

// Passes changed separation colours on to the buffers of their slots and tells whether any buffer
// took one. The change mark is cleared even when the separation is not selected or viewed, so each
// change is handled once.
bool CRoamManager::UpdateSeparationColors()
{
    bool changed = false;
    qvroam::ForEachSeparation(m_JobManager, true, [&](CRIPJob*, CRIPPage*, CRIPSep* sep) {
        if (!sep->ColorChanged())
            return;
        sep->SetColorChanged(false);
        if (!sep->Selected() || !sep->Viewing())
            return;
        int const slot = FindSlot(sep->FileName());
        if (slot < 0)
            return;
        // A negative channel is taken as colorant 0.
        int const c = std::max(sep->Channel(), 0);
        for (CPageBuffer* b : {m_Rendered[size_t(slot)], m_Sources[size_t(slot)]}) {
            if (c >= b->ChannelCount())
                continue;
            b->SetColorantRGB(c, sep->Color(), false);
            changed = true;
            // When both pointers lead to the same buffer, the colour is set once and the second
            // turn is left out.
            if (m_Rendered[size_t(slot)] == m_Sources[size_t(slot)])
                break;
        }
    });
    if (changed)
        InvalidateTiles();
    return changed;
}

// The sides are stored whether or not duplex is on, so a later SetDuplex finds them current. The
// result is true only if a side changed while duplex is on, the one case where tiles are dropped.
bool CRoamManager::UpdatePageSides()
{
    // The side of a slot's buffers is kept with the slot.
    bool changed = false;
    qvroam::ForEachSeparation(m_JobManager, true, [&](CRIPJob*, CRIPPage* page, CRIPSep* sep) {
        if (!sep->Selected() || !sep->Viewing())
            return;
        int const slot = FindSlot(sep->FileName());
        if (slot < 0)
            return;
        uint8_t const side = page->BackSide() ? 1 : 0;
        if (m_SlotSides[size_t(slot)] != side) {
            m_SlotSides[size_t(slot)] = side;
            changed = true;
        }
    });
    if (changed && m_Duplex) {
        InvalidateTiles();
        return true;
    }
    return false;
}

// A composite is restarted even if ApplyInkOrder reports no change, since RestartComposite also
// takes up the inks now viewed. The result tells only whether the order changed.
bool CRoamManager::UpdateInkOrder()
{
    bool const changed = ApplyInkOrder();
    if (m_CompositeManager != nullptr)
        RestartComposite();
    if (!changed)
        return false;
    InvalidateTiles();
    return true;
}

// Without opaque inks the order is left alone and no composite is restarted.
bool CRoamManager::RefreshInkOrder()
{
    if (!m_OpaqueInks)
        return false;
    return UpdateInkOrder();
}
