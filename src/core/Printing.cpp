#include "core/Quarryview.h"

void CQuarryview::PreparePrintData(double, double)
{
}

void CQuarryview::PreparePrintDataToFit(int, int)
{
}

void CQuarryview::Print()
{
}

void CQuarryview::UpdateZoomLevelMenu()
{
}

void CQuarryview::DownsampleAllRemaining()
{
}

void CQuarryview::InvalidateThumbnails()
{
}

void CQuarryview::SetDocumentTitle(bool)
{
}
