/*
 * Turns the pointer's page position into one line of text and hands it to the view. SetUnits and
 * SetResolution only store their values; the next ShowPosition converts with them, so a change
 * alone leaves the shown text as it was.
 */
#include "viewmodel/PositionBase.h"

#include "foundation/NumberFormat.h"
#include "foundation/Translate.h"
#include "foundation/Units.h"

#include <cmath>
#include <string>

namespace {

// Zero, negative, infinite and NaN factors all fail here, so ShowPosition does not divide by them.
bool Usable(double v) { return std::isfinite(v) && v > 0.0; }

} // namespace

CPositionBase::CPositionBase() = default;

CPositionBase::~CPositionBase() = default;

void CPositionBase::SetUnits(int units) { m_Units = units; }

void CPositionBase::SetResolution(double xResolution, double yResolution)
{
    m_XResolution = xResolution;
    m_YResolution = yResolution;
}

void CPositionBase::Clear() { UISetText(""); }

void CPositionBase::ShowPosition(int x, int y)
{
    if (!UIVisible() || !UIActive())
        return;
    UM_Type units = UM_Type(m_Units);
    double const fx = PixelsPerUnit(units, m_XResolution);
    double const fy = PixelsPerUnit(units, m_YResolution);
    // A resolution that cannot be divided by reads in pixels.
    if (units != UM_Pixels && (!Usable(fx) || !Usable(fy)))
        units = UM_Pixels;

    char xText[64], yText[64];
    if (units == UM_Pixels) {
        FormatLocalInteger(xText, x);
        FormatLocalInteger(yText, y);
    } else {
        // With fx at 72, x = 144 gives 2, formatted as a decimal.
        FormatLocalDecimal2(xText, x / fx);
        FormatLocalDecimal2(yText, y / fy);
    }
    std::string text = "[ ";
    text += xText;
    text += "; ";
    text += yText;
    text += " ] ";
    char const* name = UnitLabel(units);
    if (name[0] != 0)
        text += TranslateMessage(name);
    UISetText(text.c_str());
}
