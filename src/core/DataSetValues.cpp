// Single values of the entry being edited in the spectral, light-source and
// dot-gain windows, and the state records that tell those windows what to
// show and which controls to offer.
#include "core/Quarryview.h"

#include "database/Options.h"
#include "database/Status.h"
#include "measure/colour/DisplayColor.h"
#include "measure/device/Scanner.h"
#include "measure/spectral/SpectralDataManager.h"
#include "viewmodel/RoamManager.h"

#include <cstdint>

namespace {

// Samples are 0..35; the first unset one turns the colour off.
bool SampleIndexValid(int sample)
{
    return sample >= 0 && sample < CSpectralDataData::NumberSpectralDataData();
}

void DisableWhenUnset(CSpectralDataData* entry)
{
    for (int i = 0; i < CSpectralDataData::NumberSpectralDataData(); ++i) {
        if (entry->SpectralValue(i) == -1.0) {
            entry->SetEnableColor(false);
            return;
        }
    }
}

// Red in bits 0-7, green 8-15, blue 16-23, the status byte 24-31.
int PackDisplayColor(CRIPColor const& c)
{
    uint32_t const word = uint32_t(c.red) | (uint32_t(c.green) << 8) | (uint32_t(c.blue) << 16) |
                          (uint32_t(c.gamut) << 24);
    return static_cast<int>(word);
}

} // namespace

void CQuarryview::SetSpectralDataValue(int sample, float value)
{
    int const active = m_SpectralWorking.ActiveColor();
    if (!SampleIndexValid(sample) || active < 0)
        return;
    CSpectralDataData* entry = m_SpectralWorking.GetSpectralDataData(active);
    entry->SetSpectralValue(sample, static_cast<double>(value));
    DisableWhenUnset(entry);
    UpdateSpectralDataView(m_StatusManager->SpectralDataWindow == 1);
    if (entry->EnableColor())
        DataSetApply(kKindSpectral);
}

void CQuarryview::SetLightSourceValue(int sample, float value)
{
    int const active = m_LightSourceWorking.ActiveColor() < 0 ? 0 : m_LightSourceWorking.ActiveColor();
    if (!SampleIndexValid(sample))
        return;
    CSpectralDataData* entry = m_LightSourceWorking.GetSpectralDataData(active);
    entry->SetSpectralValue(sample, static_cast<double>(value));
    DisableWhenUnset(entry);
    DataSetLightSourceView(m_StatusManager->LightSourceWindow == 1);
    UpdateSpectralDataView(m_StatusManager->SpectralDataWindow == 1);
    if (entry->EnableColor())
        DataSetApply(kKindLightSource);
}

void CQuarryview::SetSpectralDataValid(int on)
{
    int const active = m_SpectralWorking.ActiveColor();
    if (active < 0)
        return;
    m_SpectralWorking.GetSpectralDataData(active)->SetEnableColor(on != 0);
    UpdateSpectralDataView(m_StatusManager->SpectralDataWindow == 1);
    DataSetApply(kKindSpectral);
    DataSetZoomMenu();
}

void CQuarryview::SetSpectralDataGainLabel(double label)
{
    int const active = m_SpectralWorking.ActiveColor();
    if (active < 0)
        return;
    CSpectralDataData* entry = m_SpectralWorking.GetSpectralDataData(active);
    // A measured gain belongs to the label it was measured at.
    if (label != entry->GainLabel())
        entry->SetGainValue(0.0);
    entry->SetGainLabel(label);
    if (label <= 0.0)
        entry->SetGainValue(0.0);
    UpdateSpectralDataView(m_StatusManager->SpectralDataWindow == 1);
}

void CQuarryview::SetDotGainValues(float laserDot, float exposure, int dotSense)
{
    int const active = m_DotGainWorking.ActiveColor();
    if (active < 0)
        return;
    CDotGainData& entry = m_DotGainWorking.GetColor(active);
    if (laserDot < 0.0f)
        laserDot = entry.LaserDot();
    if (exposure < 0.0f)
        exposure = entry.Exposure();
    // A negative sense keeps the current one (the sliders pass -1 for what
    // they do not change).
    bool const sense = dotSense < 0 ? entry.DotSense() : dotSense != 0;
    if (laserDot == entry.LaserDot() && exposure == entry.Exposure() && sense == entry.DotSense())
        return;
    entry.SetLaserDot(laserDot);
    entry.SetExposure(exposure);
    entry.SetDotSense(sense);
    if (m_PageOnView && m_RoamManager) {
        m_RoamManager->SetDotGain(m_StatusManager->DotGain == 1, &m_DotGainWorking);
        DataSetRedraw();
    }
    UpdateDotGainView(m_StatusManager->DotGainWindow == 1);
}

void CQuarryview::SetDotGainValid(int on)
{
    int const active = m_DotGainWorking.ActiveColor();
    if (active < 0)
        return;
    m_DotGainWorking.GetColor(active).SetEnableColor(on != 0);
    UpdateDotGainView(m_StatusManager->DotGainWindow == 1);
    DataSetApply(kKindDotGain);
    DataSetZoomMenu();
}

int CQuarryview::SpectralDisplayColor(CSpectralDataData const* color)
{
    if (!color->ValuesInRange())
        return PackDisplayColor(CRIPColor{255, 255, 255, 2});
    // An emissive colour is seen as it is, under the monitor's own white.
    CSpectralDataData const* light = nullptr;
    if (color->Emissive()) {
        if (CSpectralDataSet* first = m_LightSourceManager->GetSpectralDataSet(0))
            light = first->GetSpectralDataData(0);
    } else {
        light = ShownLightSourceSet()->GetSpectralDataData(0);
    }
    if (light == nullptr)
        return PackDisplayColor(CRIPColor{255, 255, 255, 2});
    return PackDisplayColor(SpectralDataToRGB(color, light, static_cast<int>(m_OptionsManager->StandardObserver()),
                                              m_OptionsManager->MonitorProfile(),
                                              static_cast<int>(m_OptionsManager->RenderIntent())));
}

void CQuarryview::UpdateSpectralDataView(bool visible)
{
    CSpectralDataSet* shown = ShownSpectralSet();
    bool const editing = !m_SpectralStoredInUse;
    int const count = m_SpectralDataManager->NumberSpectralDataSets();
    int const active = shown->ActiveColor();
    int const colors = shown->NumberColors();
    CSpectralDataData const* color = shown->GetSpectralDataData(active < 0 ? 0 : active);
    CScanner* device = m_ScannerManager->GetScanner(m_SpectralDevice);

    unsigned char state[kSpectralViewStateSize] = {};
    state[0] = visible;
    state[1] = editing;
    state[2] = !m_PageOnView;
    state[3] = m_SpectralSelected > 0 && m_SpectralSelected < count - 1;
    state[4] = active > 1 && active < colors - 1;
    state[5] = editing && active >= 0 && color->ValuesInRange();
    state[7] = editing && device != nullptr && device->Valid();
    state[6] = state[7] && active > 0 && color->EnableColor();
    state[8] = state[6] && color->GainLabel() > 0.0;
    state[10] = state[11] = state[12] = state[13] = state[1];
    UIUpdateSpectralDataView(state, shown, SpectralDisplayColor(color), m_ScannerManager, m_SpectralDevice);
}

void CQuarryview::UpdateDotGainView(bool visible)
{
    CDotGainSet* shown = ShownDotGainSet();
    bool const editing = !m_DotGainStoredInUse;
    int const count = m_DotGainManager->NumberDotGains();
    int const active = shown->ActiveColor();

    unsigned char state[kDotGainViewStateSize] = {};
    state[0] = visible;
    state[1] = state[2] = state[3] = editing;
    // Dot gain acts on 1-bit separations only (as tone curves on 8-bit ones).
    state[4] = DataSetFullResolution(m_StatusManager->DotGain) && SelectedSeparationsAre(1, 0);
    state[5] = m_DotGainSelected > 0 && m_DotGainSelected < count - 1;
    state[6] = active > 0 && active < shown->NumberColors() - 1;
    state[7] = editing;
    state[8] = editing;
    UIUpdateDotGainView(state, shown);
}
