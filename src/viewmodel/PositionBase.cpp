#include "viewmodel/PositionBase.h"

CPositionBase::CPositionBase() = default;
CPositionBase::~CPositionBase() = default;

void CPositionBase::SetUnits(int units) { m_Units = units; }
void CPositionBase::SetResolution(double xResolution, double yResolution)
{
    m_XResolution = xResolution;
    m_YResolution = yResolution;
}
void CPositionBase::Clear() { UISetText(""); }
void CPositionBase::ShowPosition(int, int) {}
