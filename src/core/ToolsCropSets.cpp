#include "core/Quarryview.h"

void CQuarryview::StoreCropSelection()
{
}

void CQuarryview::SelectHandTool()
{
}

void CQuarryview::SelectZoomInTool()
{
}

void CQuarryview::SelectZoomOutTool()
{
}

void CQuarryview::SelectZoomAreaTool()
{
}

void CQuarryview::SelectMeasurementTools()
{
}

void CQuarryview::SelectObjectMeasurementTool1D()
{
}

void CQuarryview::SelectObjectMeasurementTool2D()
{
}

void CQuarryview::SelectScreenMeasurementTool()
{
}

void CQuarryview::SelectScreenMeasurementToolAuto()
{
}

void CQuarryview::SelectColorMeasurementTool()
{
}

void CQuarryview::SelectDensityMeasurementTool()
{
}

void CQuarryview::SelectBarcodeMeasurementTool()
{
}

void CQuarryview::SelectSurfacePatternTool()
{
}

void CQuarryview::CloseMeasurementTools()
{
}

void CQuarryview::SetCylinderSeam(int)
{
}

void CQuarryview::ViewSelection()
{
}

void CQuarryview::SetZoomLevel(int)
{
}

void CQuarryview::ZoomBestFit()
{
}

void CQuarryview::ZoomActualPixels()
{
}

void CQuarryview::ZoomIn()
{
}

void CQuarryview::ZoomOut()
{
}

void CQuarryview::SelectCropSelectionSet(int)
{
}

void CQuarryview::DeleteCropSelectionSet()
{
}

bool CQuarryview::RunToolCommand(int, int)
{
    return false;
}

void SelectionChangedCallback(void*, bool, bool, bool)
{
}
