#include "core/Quarryview.h"

int CQuarryview::MaxInkLimit() const
{
    return 0;
}

int CQuarryview::MinInkLimit() const
{
    return 0;
}

CColor* CQuarryview::MaxInkLimitColor() const
{
    return nullptr;
}

CColor* CQuarryview::MinInkLimitColor() const
{
    return nullptr;
}

void CQuarryview::SetMaxInkLimit(int)
{
}

void CQuarryview::SetMinInkLimit(int)
{
}

void CQuarryview::SetMaxInkLimitColor(CColor*)
{
}

void CQuarryview::SetMinInkLimitColor(CColor*)
{
}

void CQuarryview::ToggleColorManagement()
{
}

void CQuarryview::SelectCropSelection(int)
{
}

void CQuarryview::EndPrinting()
{
}

bool CQuarryview::ToneCurveEditBlocked() const
{
    return false;
}
