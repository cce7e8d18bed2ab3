#include "viewmodel/ToolsBase.h"

CToolsBase::CToolsBase() { Reset(); }
CToolsBase::~CToolsBase() = default;

void CToolsBase::Reset() {}
void CToolsBase::SetMeasureUnits(int, int, int) {}
void CToolsBase::SetResolution(double, double, double) {}
void CToolsBase::ShowObject(int, int, int, int, int, int) {}
void CToolsBase::SetHoldMeasurement(bool) {}
void CToolsBase::SetUnits(int) {}
void CToolsBase::ShowScreenAuto(SScreenResult*, bool) {}
void CToolsBase::ShowColor(float*, bool) {}
void CToolsBase::ShowDensity(SDensityResult*, bool) {}
void CToolsBase::ShowBarCodes(bool) {}
void CToolsBase::ShowSurfacePattern(char*, bool) {}
CBarCodeManager* CToolsBase::PrepareBarCodes() { return &m_BarCodes; }
bool CToolsBase::SetSurfacePattern(int, int, int) { return false; }
void CToolsBase::GetFirstRect(int* x0, int* y0, int* x1, int* y1) const
{
    *x0 = m_A[0];
    *y0 = m_A[1];
    *x1 = m_A[2];
    *y1 = m_A[3];
}
void CToolsBase::GetSecondRect(int* x0, int* y0, int* x1, int* y1) const
{
    *x0 = m_B[0];
    *y0 = m_B[1];
    *x1 = m_B[2];
    *y1 = m_B[3];
}
