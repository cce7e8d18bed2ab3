// XML exchange of data sets (spectral data with light sources in one file,
// dot gain, colours) and the measuring-device operations that fill spectral
// and light-source sets.
#include "core/Quarryview.h"

#include "database/ColorLibrary.h"
#include "database/Status.h"
#include "foundation/Dialogs.h"
#include "foundation/Strings.h"
#include "foundation/Translate.h"
#include "foundation/XML.h"
#include "measure/device/Scanner.h"
#include "measure/spectral/SpectralDataManager.h"

#include <cstring>

namespace {

constexpr int kPathBufferSize = 512;

// What the file dialogs are asked for.
enum ExchangeKind_Type { kExchangeSpectral = 0, kExchangeDotGain = 1, kExchangeColor = 2 };

void StartPath(char (&path)[kPathBufferSize], char const* defaultName)
{
    std::memset(path, 0, sizeof path);
    std::strncpy(path, defaultName, kPathBufferSize - 1);
}

// The exchange files are XML files: a name without ".xml" (as typed, case
// counts) gets the suffix; one that cannot take it is refused.
bool AddXMLSuffix(char (&path)[kPathBufferSize])
{
    path[kPathBufferSize - 1] = '\0';
    if (FindText(path, ".xml", false) >= 0)
        return true;
    size_t const length = std::strlen(path);
    if (length + 4 >= kPathBufferSize)
        return false;
    std::memcpy(path + length, ".xml", 5);
    return true;
}

void Warn(char const* text)
{
    CWarningDialog::DisplayWarning(TranslateMessage(text));
}

double SpectrumSum(CSpectralDataData const& entry)
{
    double sum = 0.0;
    for (int i = 0; i < CSpectralDataData::NumberSpectralDataData(); ++i)
        sum += entry.SpectralValue(i);
    return sum;
}

} // namespace

// ---- Export ----------------------------------------------------------------------------------------

bool CQuarryview::ChooseExportPath(char* path, char const* defaultName, int)
{
    char buffer[kPathBufferSize];
    StartPath(buffer, defaultName);
    if (!UIChooseExportFile(buffer, kPathBufferSize)) // the hooks take the buffer's size
        return false;
    if (!AddXMLSuffix(buffer))
        buffer[0] = '\0';
    std::memcpy(path, buffer, kPathBufferSize);
    return true;
}

void CQuarryview::ExportSpectralData()
{
    char path[kPathBufferSize];
    if (!ChooseExportPath(path, "Spectral Data", kExchangeSpectral))
        return;
    CXMLFile file;
    CXMLTag* root = path[0] ? file.AddTag("Root") : nullptr;
    if (root == nullptr || !m_LightSourceManager->ExportXML(root, "LightSource") ||
        !m_SpectralDataManager->ExportXML(root, "SpectralData") || !file.WriteFile(path))
        Warn("Error exporting spectral data.");
}

void CQuarryview::ExportDotGainData()
{
    char path[kPathBufferSize];
    if (!ChooseExportPath(path, "Dot Gain Data", kExchangeDotGain))
        return;
    if (!path[0] || !m_DotGainManager->ExportXML(path))
        Warn("Error exporting dot gain data.");
}

void CQuarryview::ExportColorData()
{
    char path[kPathBufferSize];
    if (!ChooseExportPath(path, "Color Data", kExchangeColor))
        return;
    if (!path[0] || !m_ColorManager->ExportXML(path))
        Warn("Error exporting color data.");
}

// ---- Import ----------------------------------------------------------------------------------------

bool CQuarryview::ChooseImportPath(char* path, char const* defaultName, int)
{
    char buffer[kPathBufferSize];
    StartPath(buffer, defaultName);
    if (!UIChooseImportFile(buffer, kPathBufferSize))
        return false;
    buffer[kPathBufferSize - 1] = '\0';
    std::memcpy(path, buffer, kPathBufferSize);
    return true;
}

void CQuarryview::ImportSpectralData()
{
    char path[kPathBufferSize];
    if (!ChooseImportPath(path, "Spectral Data", kExchangeSpectral))
        return;
    bool ok = false;
    {
        CXMLFile file;
        if (file.ReadFile(path)) {
            CXMLTag* root = file.FindTag(nullptr, "Root");
            ok = root != nullptr && m_LightSourceManager->ImportXML(root, "LightSource") &&
                 m_SpectralDataManager->ImportXML(root, "SpectralData");
        }
    }
    // A save refused by another workstation's change reloaded a list.
    DataSetClampSelection(kKindLightSource);
    DataSetClampSelection(kKindSpectral);
    if (!ok) {
        Warn("Error importing spectral data.");
        return;
    }
    UIUpdateLightSourceSetMenu(m_LightSourceManager, m_LightSourceSelected);
    UIUpdateSpectralDataSetMenu(m_SpectralDataManager, m_SpectralSelected);
    UpdateSpectralDataView(m_StatusManager->SpectralDataWindow == 1);
}

void CQuarryview::ImportDotGainData()
{
    char path[kPathBufferSize];
    if (!ChooseImportPath(path, "Dot Gain Data", kExchangeDotGain))
        return;
    bool const ok = m_DotGainManager->ImportXML(path);
    DataSetClampSelection(kKindDotGain);
    if (!ok) {
        Warn("Error importing dot gain data.");
        return;
    }
    UIUpdateDotGainSetMenu(m_DotGainManager, m_DotGainSelected);
    UpdateDotGainView(m_StatusManager->DotGainWindow == 1);
}

void CQuarryview::ImportColorData()
{
    char path[kPathBufferSize];
    if (!ChooseImportPath(path, "Color Data", kExchangeColor))
        return;
    if (!m_ColorManager->ImportXML(path))
        Warn("Error importing color data.");
}

// ---- Measuring devices -------------------------------------------------------------------------------

void CQuarryview::SelectSpectralDevice(int index)
{
    if (index == m_SpectralDevice)
        return;
    m_ScannerManager->SelectScanner(&m_SpectralDevice, index);
    UpdateSpectralDataView(m_StatusManager->SpectralDataWindow == 1);
}

// Writes a measured colour into the shown spectral set: the working copy
// while editing, else the stored set, which is saved at once.
void CQuarryview::StoreMeasuredSpectral(int kind, int index, CSpectralDataData const& entry)
{
    bool const editing = !DataSetStoredInUse(kind);
    CSpectralDataSet& working = kind == kKindSpectral ? m_SpectralWorking : m_LightSourceWorking;
    if (editing) {
        working.SetSpectralDataData(index, &entry);
        return;
    }
    CSpectralDataManager* manager = kind == kKindSpectral ? m_SpectralDataManager : m_LightSourceManager;
    CSpectralDataSet* stored = manager->GetSpectralDataSet(DataSetSelected(kind));
    if (stored == nullptr)
        return;
    // Through a copy, so the manager sees new contents and names them anew.
    CSpectralDataSet copy = *stored;
    copy.SetSpectralDataData(index, &entry);
    if (manager->ReplaceSpectralDataSet(DataSetSelected(kind), &copy))
        DataSetSave(kind);
}

void CQuarryview::MeasureSpectrum(bool emissive)
{
    CScanner* device = m_ScannerManager->GetScanner(m_SpectralDevice);
    if (device == nullptr || !(emissive ? device->ScanView() : device->ScanColor()))
        return;
    CSpectralDataSet* shown = ShownSpectralSet();
    int const active = shown->ActiveColor();
    if (active < 0)
        return;
    CSpectralDataData entry = *shown->GetSpectralDataData(active);
    if (!device->GetScanResult(&entry))
        return;
    entry.SetEmissive(emissive);
    entry.SetEnableColor(true);
    StoreMeasuredSpectral(kKindSpectral, active, entry);
    UpdateSpectralDataView(m_StatusManager->SpectralDataWindow == 1);
}

void CQuarryview::MeasureReflectiveSpectrum() { MeasureSpectrum(false); }
void CQuarryview::MeasureEmissiveSpectrum() { MeasureSpectrum(true); }

void CQuarryview::MeasureDotGain()
{
    CScanner* device = m_ScannerManager->GetScanner(m_SpectralDevice);
    if (device == nullptr || !device->ScanDotGain())
        return;
    CSpectralDataSet* shown = ShownSpectralSet();
    int const active = shown->ActiveColor();
    if (active < 0)
        return;
    CSpectralDataData solid = *shown->GetSpectralDataData(active);
    CSpectralDataData const paper = *shown->GetSpectralDataData(0);
    CSpectralDataData tint;
    if (!device->GetScanResult(&tint))
        return;
    double const p = SpectrumSum(paper);
    double const s = SpectrumSum(solid);
    double const m = SpectrumSum(tint);
    // The tint's apparent dot area over the whole spectrum, in percent.
    solid.SetGainValue(p == s ? 0.0 : 100.0 * (p - m) / (p - s));
    StoreMeasuredSpectral(kKindSpectral, active, solid);
    UpdateSpectralDataView(m_StatusManager->SpectralDataWindow == 1);
}

void CQuarryview::MeasureLightSource()
{
    CScanner* device = m_ScannerManager->GetScanner(m_LightSourceDevice);
    if (device == nullptr)
        return;
    // Set 0 is the monitor's white: measured as emitted light.
    if (!(m_LightSourceSelected == 0 ? device->ScanView() : device->ScanLight()))
        return;
    CSpectralDataSet* shown = ShownLightSourceSet();
    int const active = shown->ActiveColor() < 0 ? 0 : shown->ActiveColor();
    CSpectralDataData entry = *shown->GetSpectralDataData(active);
    if (!device->GetScanResult(&entry))
        return;
    StoreMeasuredSpectral(kKindLightSource, active, entry);
    DataSetLightSourceView(m_StatusManager->LightSourceWindow == 1);
    UpdateSpectralDataView(m_StatusManager->SpectralDataWindow == 1);
}
