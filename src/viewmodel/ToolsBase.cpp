/*
 * Turns measurements into palette texts and remembers enough state to redisplay or suppress them.
 * Object and manual screen measurements pass through ShowObject, which updates the two stored
 * rectangles before it formats anything; the hold and unit setters replay those rectangles through
 * it. The area results are converted in place in the caller's buffer, then compared with the last
 * values shown, and reach the view only if they differ or the call is forced. Units and resolution
 * have to be set before a measurement arrives, as each conversion reads them at that moment.
 */
#include "viewmodel/ToolsBase.h"

#include "foundation/NumberFormat.h"
#include "foundation/Translate.h"
#include "foundation/Units.h"
#include "viewmodel/RoamManager.h"

#include <cmath>
#include <cstring>

namespace {

// The value is 1/2.54, so multiplying lines per inch by it gives lines per centimetre: 150 becomes
// about 59.06.
constexpr double kCentimetresPerInch = 0.39370078740157477;
// The minus sign offsets view coordinates growing downwards: a line with dx 1 and dy -1 reads as
// about 45 degrees, not -45.
constexpr double kDegreesPerRadian = -57.29582790879778; // 180 / 3.14159, counter-clockwise positive

// Unit text and line-unit text of the object and screen unit codes.
char const* UnitText(int units)
{
    switch (units) {
    case UM_Inches: return "in";
    case UM_Centimeters: return "cm";
    case UM_Pixels: return "px";
    case UM_Millimeters: return "mm";
    case UM_Points: return "pt";
    default: return "";
    }
}

char const* LineUnitText(int units)
{
    switch (units) {
    case UM_Inches: return "lpi";
    case UM_Centimeters: return "lpcm";
    case UM_Millimeters: return "lpmm";
    default: return "";
    }
}

bool Usable(double v) { return std::isfinite(v) && v > 0.0; }

// Copies the translation of an English unit text into a buffer the palette
// may write to; an empty text stays empty.
void Translated(char* out, size_t size, char const* text)
{
    out[0] = 0;
    if (text[0] == 0)
        return;
    std::strncpy(out, TranslateMessage(text), size - 1);
    // strncpy writes no terminator when the translation fills all size - 1 characters.
    out[size - 1] = 0;
}

// Halves away from zero, in single precision as the values arrive: 2.55 x 50 %
// is 127.5 there and shows as 128.
float Levels(float percent) { return std::round(2.55f * percent); }
// Rounds to one decimal: 33.333 becomes 333 tenths and then 33.3.
float Tenths(float percent) { return std::round(10.0f * percent) * 0.1f; }

constexpr size_t kTextSize = 64;

// Entries of a result list that name a separation.
template <class Entry> int Named(Entry const* list, int size)
{
    // The callers use this count as the length of a leading run when they compare lists, so named
    // entries have to come first.
    int count = 0;
    for (int i = 0; i < size; ++i)
        if (list[i].colorName != nullptr)
            ++count;
    return count;
}

} // namespace

CToolsBase::CToolsBase() { Reset(); }

CToolsBase::~CToolsBase() = default;

void CToolsBase::Reset()
{
    m_FollowA = true;
    m_FollowB = false;
    // With the shown counts at zero, the next list that names a separation differs in count and is
    // shown, so the remembered entries of m_LastScreen need no clearing.
    m_ScreenShown = 0;
    m_DensityShown = 0;
    m_LastColor[0] = m_LastColor[1] = m_LastColor[2] = 255.0f;
    for (SLastDensity& d : m_LastDensity)
        d = SLastDensity();
    m_ObjectUnits = 0;
    m_ScreenUnits = 0;
    m_ColorUnits = 5;
    m_Enlargement = 1.0;
    m_XResolution = 72.0;
    m_YResolution = 72.0;
}

void CToolsBase::SetMeasureUnits(int objectUnits, int screenUnits, int colorUnits)
{
    m_ObjectUnits = objectUnits;
    m_ScreenUnits = screenUnits;
    m_ColorUnits = colorUnits;
}

void CToolsBase::SetResolution(double xResolution, double yResolution, double enlargement)
{
    m_XResolution = xResolution;
    m_YResolution = yResolution;
    m_Enlargement = enlargement;
}

void CToolsBase::ShowObject(int x0, int y0, int x1, int y1, int tool, int kind)
{
    m_Tool = tool;
    int const r[4] = {x0, y0, x1, y1};
    // A new rectangle replaces both stored ones only while the first is following. If the second
    // follows instead, it falls to the branch below and moves m_B alone, leaving m_A as the held
    // reference.
    if (kind == kKindReset || kind == kKindHold || (kind == kKindNew && m_FollowA)) {
        std::memcpy(m_A, r, sizeof r);
        std::memcpy(m_B, r, sizeof r);
        // A hold redisplay leaves the follow flags alone because SetHoldMeasurement has just set
        // them.
        if (kind == kKindReset || kind == kKindNew) {
            m_FollowA = true;
            m_FollowB = false;
        }
    } else if (kind != kKindUnitsFirst && kind != kKindUnitsSecond) {
        if (m_FollowA)
            std::memcpy(m_A, r, sizeof r);
        if (m_FollowB)
            std::memcpy(m_B, r, sizeof r);
    }
    // The rectangle is stored before this check, so a later redisplay has the current one even if
    // the palette was hidden meanwhile. The other kinds are passed on regardless of visibility.
    if (kind == kKindWorking && !Showing())
        return;
    if (tool != kToolObject1D && tool != kToolObject2D && tool != kToolScreenManual)
        return;

    int units = tool == kToolScreenManual ? m_ScreenUnits : m_ObjectUnits;
    double px = PixelsPerUnit(UM_Type(units), m_XResolution);
    double py = PixelsPerUnit(UM_Type(units), m_YResolution);
    // A resolution the page view never should hand over reads in pixels
    // rather than dividing by it.
    if (!Usable(px) || !Usable(py)) {
        // The unit code changes together with the divisors so that the label matches the numbers.
        // For the manual screen tool, pixels have no line unit and the label stays empty.
        units = UM_Pixels;
        px = py = 1.0;
    }
    // Each axis is divided by its own resolution before lengths and angles are taken, which keeps
    // them right for unequal resolutions: 144 pixels across at 144 per inch and 72 down at 72 per
    // inch are 1 inch each, with a diagonal of 1.4142.
    double const dx = x1 / px - x0 / px;
    double const dy = y1 / py - y0 / py;

    char first[kTextSize], second[kTextSize], unit[kTextSize];
    if (tool == kToolObject1D) {
        FormatLocalDecimal4(first, std::sqrt(dx * dx + dy * dy));
        FormatLocalDecimal4(second, std::atan2(dy, dx) * kDegreesPerRadian);
        Translated(unit, sizeof unit, UnitText(units));
        UIShowObject1D(first, second, unit, kind, units);
    } else if (tool == kToolObject2D) {
        FormatLocalDecimal4(first, std::fabs(dx));
        FormatLocalDecimal4(second, std::fabs(dy));
        Translated(unit, sizeof unit, UnitText(units));
        UIShowObject2D(first, second, unit, kind, units);
    } else {
        // The line spans one screen period: its length gives lines per unit.
        double const m = std::sqrt(dx * dx + dy * dy);
        // A period of 0.01 inch gives 100 lines per inch; a line of no length shows 0 instead of
        // dividing by zero.
        FormatLocalDecimal2(first, m == 0.0 ? 0.0 : 1.0 / m);
        FormatLocalDecimal2(second, std::atan2(dy, dx) * kDegreesPerRadian);
        Translated(unit, sizeof unit, LineUnitText(units));
        UIShowScreenManual(first, second, unit, kind);
    }
}

void CToolsBase::SetHoldMeasurement(bool hold)
{
    if (hold) {
        // Saved first because the hold redisplay below overwrites both stored rectangles with
        // zeros. The working call then puts the saved one into m_A, the only one following, and
        // m_B stays zero.
        int const second[4] = {m_B[0], m_B[1], m_B[2], m_B[3]};
        m_FollowA = true;
        m_FollowB = false;
        ShowObject(0, 0, 0, 0, m_Tool, kKindHold);
        ShowObject(second[0], second[1], second[2], second[3], m_Tool, kKindWorking);
    } else {
        m_FollowA = false;
        m_FollowB = true;
        // Copies the first rectangle into the second as well, so both start equal; later working
        // measurements move only m_B.
        ShowObject(m_A[0], m_A[1], m_A[2], m_A[3], m_Tool, kKindHold);
    }
}

void CToolsBase::SetUnits(int units)
{
    m_ObjectUnits = units;
    // The two unit kinds store nothing in ShowObject, so the rectangles and follow flags survive
    // the redisplay. Nothing appears unless the current tool is one of the three that ShowObject
    // formats.
    int const second[4] = {m_B[0], m_B[1], m_B[2], m_B[3]};
    ShowObject(m_A[0], m_A[1], m_A[2], m_A[3], m_Tool, kKindUnitsFirst);
    ShowObject(second[0], second[1], second[2], second[3], m_Tool, kKindUnitsSecond);
}

void CToolsBase::ShowScreenAuto(SScreenResult* results, bool force)
{
    double factor = 1.0;
    if (m_ScreenUnits == UM_Centimeters)
        factor = kCentimetresPerInch;
    else if (m_ScreenUnits == UM_Millimeters)
        factor = kCentimetresPerInch * 0.1;
    // Overwrites the caller's rulings even if nothing is shown afterwards, so each call needs
    // freshly measured values in lines per inch; passing the same buffer twice would scale it
    // twice.
    for (int i = 0; i < kListSize; ++i)
        results[i].ruling = float(results[i].ruling * factor);

    if (!force) {
        if (!Showing())
            return;
        int const count = Named(results, kListSize);
        bool same = count == m_ScreenShown;
        // Compares converted rulings, so a change of screen unit alone makes a nonzero ruling
        // differ and brings the list up again.
        for (int i = 0; same && i < count; ++i)
            same = results[i].ruling == m_LastScreen[i].ruling && results[i].angle == m_LastScreen[i].angle;
        if (same)
            return;
        m_ScreenShown = count;
    }
    char unit[kTextSize];
    Translated(unit, sizeof unit, LineUnitText(m_ScreenUnits));
    UIShowScreenAuto(results, unit);
    for (int i = 0; i < kListSize; ++i)
        m_LastScreen[i] = results[i];
}

void CToolsBase::ShowColor(float* values, bool force)
{
    char swatch[3];
    // The swatch is taken before the values are converted, as it needs percentages. It is clamped
    // to a byte: 50 % gives 128, and 120 % gives 306, stored as 255, while the value shown as a
    // level stays 306.
    for (int i = 0; i < 3; ++i) {
        float const level = Levels(values[i]);
        swatch[i] = char(static_cast<unsigned char>(level <= 0.0f ? 0 : level >= 255.0f ? 255 : int(level)));
    }
    char const* unitText = "";
    if (m_ColorUnits == UM_ReadOut5) {
        unitText = "%";
        for (int i = 0; i < 3; ++i)
            values[i] = Tenths(values[i]);
    } else if (m_ColorUnits == UM_ReadOut6) {
        for (int i = 0; i < 3; ++i)
            values[i] = Levels(values[i]);
    }
    if (!force) {
        if (!Showing())
            return;
        // Exact comparison works because values in these two units are already rounded: in
        // percent, 40.01 and 40.02 both became the same 40.0 and cause no redraw.
        if (values[0] == m_LastColor[0] && values[1] == m_LastColor[1] && values[2] == m_LastColor[2])
            return;
    }
    char unit[kTextSize];
    Translated(unit, sizeof unit, unitText);
    UIShowColor(values, swatch, unit, m_ColorUnits == UM_ReadOut6);
    for (int i = 0; i < 3; ++i)
        m_LastColor[i] = values[i];
}

void CToolsBase::ShowDensity(SDensityResult* results, bool force)
{
    char const* unitText = "";
    if (m_ColorUnits == UM_ReadOut5) {
        unitText = "%";
        for (int i = 0; i < kListSize; ++i)
            results[i].coverage = Tenths(results[i].coverage);
    } else if (m_ColorUnits == UM_ReadOut6) {
        for (int i = 0; i < kListSize; ++i)
            results[i].coverage = Levels(results[i].coverage);
    }
    if (!force) {
        if (!Showing())
            return;
        int const count = Named(results, kListSize);
        bool same = count == m_DensityShown;
        // Names are compared by address, not by text, so the same name at another address counts
        // as a change. The stored pointer is never read through here.
        for (int i = 0; same && i < count; ++i)
            same = results[i].colorName == m_LastDensity[i].colorName
                   && results[i].coverage == m_LastDensity[i].coverage;
        if (same)
            return;
        m_DensityShown = count;
    }
    char unit[kTextSize];
    Translated(unit, sizeof unit, unitText);
    UIShowDensity(results, unit, m_ColorUnits == UM_ReadOut6);
    for (int i = 0; i < kListSize; ++i) {
        m_LastDensity[i].colorName = results[i].colorName;
        m_LastDensity[i].coverage = results[i].coverage;
    }
}

void CToolsBase::ShowBarCodes(bool force)
{
    if (!force && !Showing())
        return;
    // A forced call empties the manager before the view is told, so it clears the display; an
    // unforced one leaves the decoded codes in place.
    if (force)
        m_BarCodes.ClearBarCodes();
    UIShowBarCodes();
}

void CToolsBase::ShowSurfacePattern(char* text, bool force)
{
    if (!force && !Showing())
        return;
    UIShowSurfacePattern(text);
}

CBarCodeManager* CToolsBase::PrepareBarCodes()
{
    // Pixels per inch of the level's data.
    double const a = m_XResolution / (Usable(m_Enlargement) ? m_Enlargement : 1.0);
    Translated(m_BarCodeUnit, sizeof m_BarCodeUnit, UnitText(m_ObjectUnits));
    // The manager receives the unit and scale as they are now, so this has to run again after a
    // change of object units or resolution.
    m_BarCodes.SetUnit(m_BarCodeUnit, PixelsPerUnit(UM_Type(m_ObjectUnits), a));
    return &m_BarCodes;
}

bool CToolsBase::SetSurfacePattern(int width, int height, int scale)
{
    // The page view sizes the pattern's text from these: one group holds 16 bits.
    if (width < 1 || width > kMaxPatternSide || height < 1 || height > kMaxPatternSide || scale < 1)
        return false;
    m_SPWidth = width;
    m_SPHeight = height;
    m_SPScale = scale;
    return true;
}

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
