// Placeholder bodies; the real ones follow.
#include "core/Quarryview.h"
#include "viewmodel/RoamManager.h"

bool CQuarryview::CommitSpectralDataSet(bool /*commit*/)
{
    return false;
}

bool CQuarryview::CommitLightSourceSet(bool /*commit*/)
{
    return false;
}

bool CQuarryview::CommitDotGainSet(bool /*commit*/)
{
    return false;
}

bool CQuarryview::CommitToneCurveSet(bool /*commit*/)
{
    return false;
}

void CQuarryview::SelectSpectralDataSet(int /*index*/)
{
    
}

void CQuarryview::SelectLightSourceSet(int /*index*/)
{
    
}

void CQuarryview::SelectDotGainSet(int /*index*/)
{
    
}

void CQuarryview::SelectToneCurveSet(int /*index*/)
{
    
}

void CQuarryview::DeleteSpectralDataSet()
{
    
}

void CQuarryview::DeleteLightSourceSet()
{
    
}

void CQuarryview::DeleteDotGainSet()
{
    
}

void CQuarryview::DeleteToneCurveSet()
{
    
}

void CQuarryview::SelectSpectralDataColor(int /*index*/)
{
    
}

void CQuarryview::SelectDotGainColor(int /*index*/)
{
    
}

void CQuarryview::SelectToneCurveColor(int /*index*/)
{
    
}

void CQuarryview::DeleteSpectralDataColor()
{
    
}

void CQuarryview::DeleteDotGainColor()
{
    
}

void CQuarryview::DeleteToneCurveColor()
{
    
}

void CQuarryview::ToggleSpectralDataWindow()
{
    
}

void CQuarryview::ToggleLightSourceWindow()
{
    
}

void CQuarryview::ToggleDotGainWindow()
{
    
}

void CQuarryview::ToggleToneCurveWindow()
{
    
}

void CQuarryview::ShowSpectralDataView(bool /*visible*/)
{
    
}

void CQuarryview::ShowLightSourceView(bool /*visible*/)
{
    
}

void CQuarryview::ShowDotGainView(bool /*visible*/)
{
    
}

void CQuarryview::ShowToneCurveView(bool /*visible*/)
{
    
}

void CQuarryview::ToggleDotGain()
{
    
}

void CQuarryview::ToggleToneCurve()
{
    
}

void CQuarryview::RestoreJobDataSets()
{
    
}

void CQuarryview::SetSpectralDataValue(int /*sample*/, float /*value*/)
{
    
}

void CQuarryview::SetSpectralDataValid(int /*on*/)
{
    
}

void CQuarryview::SetSpectralDataGainLabel(double /*label*/)
{
    
}

void CQuarryview::SetLightSourceValue(int /*sample*/, float /*value*/)
{
    
}

void CQuarryview::SetDotGainValues(float /*laserDot*/, float /*exposure*/, int /*dotSense*/)
{
    
}

void CQuarryview::SetDotGainValid(int /*on*/)
{
    
}

void CQuarryview::UpdateSpectralDataView(bool /*visible*/)
{
    
}

void CQuarryview::UpdateDotGainView(bool /*visible*/)
{
    
}

void CQuarryview::EditToneCurvePoint(int /*index*/, float /*value*/, bool /*label*/)
{
    
}

void CQuarryview::SetToneCurveUnits(int /*units*/)
{
    
}

void CQuarryview::SetToneCurveInvert(bool /*invert*/)
{
    
}

void CQuarryview::SetToneCurveEnable(bool /*enable*/)
{
    
}

void CQuarryview::SetToneCurveType(int /*type*/)
{
    
}

void CQuarryview::EnterMeasuredToneValue()
{
    
}

bool CQuarryview::ValidateToneCurve()
{
    return false;
}

void CQuarryview::UpdateToneCurveView(bool /*visible*/)
{
    
}

void CQuarryview::ImportSpectralData()
{
    
}

void CQuarryview::ExportSpectralData()
{
    
}

void CQuarryview::ImportDotGainData()
{
    
}

void CQuarryview::ExportDotGainData()
{
    
}

void CQuarryview::ImportColorData()
{
    
}

void CQuarryview::ExportColorData()
{
    
}

void CQuarryview::SelectSpectralDevice(int /*index*/)
{
    
}

void CQuarryview::MeasureReflectiveSpectrum()
{
    
}

void CQuarryview::MeasureEmissiveSpectrum()
{
    
}

void CQuarryview::MeasureDotGain()
{
    
}

void CQuarryview::MeasureLightSource()
{
    
}

bool CQuarryview::HandleDataSetCommand(int /*command*/, double /*value*/, double /*maximum*/, bool /*shiftControl*/)
{
    return false;
}

bool CQuarryview::DensityResults(SDensityResult* /*results*/, int* /*tool*/)
{
    return false;
}

bool& CQuarryview::DataSetStoredInUse(int /*kind*/)
{
    return m_SpectralStoredInUse;
}

int32_t& CQuarryview::DataSetSelected(int /*kind*/)
{
    return m_SpectralSelected;
}

int CQuarryview::DataSetCount(int /*kind*/)
{
    return 0;
}

bool CQuarryview::DataSetSave(int /*kind*/)
{
    return false;
}

void CQuarryview::DataSetAfterConflict(int /*kind*/)
{
    
}

void CQuarryview::DataSetRefreshWindows(int /*kind*/)
{
    
}

void CQuarryview::DataSetRefreshMenu(int /*kind*/, int /*index*/)
{
    
}

void CQuarryview::DataSetReselectMenu(int /*kind*/)
{
    
}

void CQuarryview::DataSetStoreIndex(int /*kind*/, int /*index*/)
{
    
}

void CQuarryview::DataSetRecordOnSelectedJobs(int /*kind*/)
{
    
}

void CQuarryview::DataSetApply(int /*kind*/)
{
    
}

void CQuarryview::DataSetZoomMenu()
{
    
}

void CQuarryview::DataSetRedraw()
{
    
}

void CQuarryview::DataSetLightSourceView(bool /*visible*/)
{
    
}

bool CQuarryview::DataSetCommit(int /*kind*/, bool /*commit*/)
{
    return false;
}

void CQuarryview::DataSetSelect(int /*kind*/, int /*index*/)
{
    
}

void CQuarryview::DataSetDelete(int /*kind*/)
{
    
}

void CQuarryview::DataSetSelectEntry(int /*kind*/, int /*index*/)
{
    
}

void CQuarryview::DataSetDeleteEntry(int /*kind*/)
{
    
}

void CQuarryview::DataSetToggleWindow(int /*kind*/)
{
    
}

void CQuarryview::DataSetShowView(int /*kind*/, bool /*visible*/)
{
    
}

int CQuarryview::DataSetWindowFlag(int /*kind*/)
{
    return 0;
}

bool CQuarryview::DataSetFullResolution(int /*displayState*/)
{
    return false;
}

CSpectralDataSet* CQuarryview::ShownSpectralSet()
{
    return &m_SpectralWorking;
}

CSpectralDataSet* CQuarryview::ShownLightSourceSet()
{
    return &m_SpectralWorking;
}

void CQuarryview::ApplyToneCurveIfEnabled()
{
    
}

void CQuarryview::MeasureSpectrum(bool /*emissive*/)
{
    
}

void CQuarryview::ExportWith(char const* /*defaultName*/, char const* /*failure*/, bool (* /*write*/)(CQuarryview*, char const*))
{
    
}
