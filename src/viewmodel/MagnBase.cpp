#include "viewmodel/MagnBase.h"

CMagnBase::CMagnBase() = default;
CMagnBase::~CMagnBase() = default;

void CMagnBase::Draw(CBitMap*, int, int, int, SMeasure*, SGuideList*, int, SGuideList*, int, SRoamSelections*, int,
                     int)
{
}
void CMagnBase::Clear() {}
void CMagnBase::CellRect(SRect*, int, int, int, int, int, int, SRect*) {}
void CMagnBase::FrameCell(SRect*, int, int) {}
void CMagnBase::VerticalMark(int, int, int, int, int, int) {}
void CMagnBase::HorizontalMark(int, int, int, int, int, int) {}
