#include "core/Quarryview.h"

void CQuarryview::UpdateView(int, int, int)
{
}

void CQuarryview::MirrorFlip()
{
}

void CQuarryview::RotateRight()
{
}

void CQuarryview::RotateLeft()
{
}

void CQuarryview::ToggleTrapBlack()
{
}

void CQuarryview::ToggleTrapColor()
{
}

void CQuarryview::ToggleViewBlack()
{
}

void CQuarryview::ToggleInkLimits()
{
}

void CQuarryview::ToggleCompareSeparations()
{
}

void CQuarryview::ToggleGamutCheck()
{
}

void CQuarryview::ToggleDuplexView()
{
}

void CQuarryview::ToggleSquarePixels()
{
}

void CQuarryview::ToggleShowNegative()
{
}

void CQuarryview::ToggleSelectionWindow()
{
}

void CQuarryview::ToggleMagnifierWindow()
{
}

void CQuarryview::ToggleSeparationsWindow()
{
}

void CQuarryview::ToggleRulers()
{
}

void CQuarryview::ToggleControlBox()
{
}

void CQuarryview::ToggleNavigatorWindow()
{
}

void CQuarryview::ToggleThumbnails()
{
}

void CQuarryview::ToggleGridLines()
{
}

void CQuarryview::ToggleSpectralTestWindow()
{
}

void CQuarryview::SetGridSize(float)
{
}

void CQuarryview::SetDuplexFlip(int)
{
}

void CQuarryview::SetDuplexOpacity(float)
{
}

void CQuarryview::SetColorDensityAperture(int)
{
}

void CQuarryview::SetHandSpeed1()
{
}

void CQuarryview::SetHandSpeed2()
{
}

void CQuarryview::SetHandSpeed3()
{
}

void CQuarryview::ToggleDuplexSide()
{
}

void CQuarryview::SetPaperColor(CColor*)
{
}

void CQuarryview::SelectPaperColor(int)
{
}

void CQuarryview::SelectPaperColorFromSubset(int)
{
}

void CQuarryview::ApplyPaperColor()
{
}

void CQuarryview::TogglePageSide(int, int)
{
}

void CQuarryview::TogglePageSides(bool)
{
}

void CQuarryview::RefreshInkOrder()
{
}

void CQuarryview::ToggleOpaqueInk(int, int, int)
{
}

void CQuarryview::SetSeparationColor(int, int, int, int)
{
}

void CQuarryview::SetSeparationColorFromMenu(int, int, int, int)
{
}

void CQuarryview::ApplySpectralDataSet()
{
}

void CQuarryview::ApplyLightSourceSet()
{
}

void CQuarryview::ApplyToneCurve()
{
}

void CQuarryview::ApplyDotGain()
{
}

void CQuarryview::UpdateTrafficLights()
{
}

void CQuarryview::GoToSelection(int)
{
}

void CQuarryview::ToggleHoverSampling()
{
}

void CQuarryview::SelectSelectionTool()
{
}

void CQuarryview::DeleteViewSelection()
{
}

void CQuarryview::ToolsViewCommand()
{
}

void CQuarryview::SetSelectionBounds(int, int, int, int, double, double)
{
}

void CQuarryview::SetUnitsText(unsigned)
{
}

float CQuarryview::GridSize() const
{
    return 0;
}

CColor* CQuarryview::PaperColor() const
{
    return nullptr;
}

float CQuarryview::DuplexOpacity() const
{
    return 0;
}

int CQuarryview::ColorDensityAperture() const
{
    return 0;
}

int CQuarryview::BestFitLevel()
{
    return 0;
}

bool CQuarryview::GetColorName(char**, int)
{
    return false;
}

bool CQuarryview::GetColorSubsetName(char**, int)
{
    return false;
}

void CQuarryview::ToggleViewSetting(int32_t*, int, int)
{
}

void CQuarryview::SelectToolStoring(int, bool)
{
}

void CQuarryview::SelectMeasurementTool(int)
{
}

void CQuarryview::SaveStatus()
{
}

CConnection* CQuarryview::CurrentConnection() const
{
    return nullptr;
}

CRIPJob* CQuarryview::CurrentJob() const
{
    return nullptr;
}

void CQuarryview::MarkSelectedJobsStale(bool, int)
{
}

void CQuarryview::ShowNotesError(char const*)
{
}

bool CQuarryview::SaveEditedJobNotes()
{
    return false;
}

void CQuarryview::ShowStatusLine(char const*)
{
}
