/*
 * Reads two screen cells from files, calibrates each against a laser-spot model and plots the
 * resulting curves. SetDotGainSet calibrates just the screens loaded by then, so LoadScreens has
 * to come first. Draw shows a curve for a loaded screen while there is an active colour.
 */
#include "viewmodel/GainBase.h"

#include "foundation/FileIO.h"
#include "foundation/Paths.h"
#include "reduction/LaserDotModel.h"

#include <cmath>
#include <cstdint>
#include <new>
#include <string>

namespace {

constexpr int kPlotMax = 199;

// Frees both order arrays and returns the screen to the not-loaded state. The pointers must be
// null or owned by the screen, which is why the constructor nulls them.
void ClearScreen(SCurve* screen)
{
    delete[] screen->orderX;
    delete[] screen->orderY;
    screen->orderX = nullptr;
    screen->orderY = nullptr;
    screen->loaded = 0;
    screen->width = 0;
    screen->height = 0;
}

// Turns a value into a row, 1 at the top and 0 at the bottom, cutting off fractions: 0.25 gives
// 199 - 49 = 150.
int PlotY(float v)
{
    return kPlotMax - static_cast<int>(static_cast<float>(kPlotMax) * v);
}

} // namespace

CGainBase::CGainBase()
{
    for (SCurve* s : {&m_AM, &m_FM}) {
        s->loaded = 0;
        s->width = 0;
        s->height = 0;
        s->orderX = nullptr;
        s->orderY = nullptr;
    }
}

CGainBase::~CGainBase()
{
    ClearScreen(&m_AM);
    ClearScreen(&m_FM);
}

void CGainBase::LoadScreens()
{
    LoadScreen(&m_AM, "AM.scn");
    LoadScreen(&m_FM, "FM.scn");
}

void CGainBase::LoadScreen(SCurve* screen, char const* name)
{
    if (screen->loaded)
        return;
    char const* folder = GetApplicationFolder(2);
    if (folder == nullptr)
        return;
    // The name is appended directly, so the folder string has to end with its separator.
    LoadScreenFile(screen, (std::string(folder) + name).c_str());
}

void CGainBase::LoadScreenFile(SCurve* screen, char const* path)
{
    if (screen->loaded)
        return;
    CFileIO file;
    if (!file.Open(path, kFileRead))
        return;
    std::string p(path);
    long long const size = GetFileSize(p.data(), false);
    if (size <= 0)
        return;
    // The size alone gives the cell; a cell above the largest one allocates
    // nothing (the size is the file's to choose, not the memory's).
    long long const n = static_cast<long long>(std::sqrt(0.25 * static_cast<double>(size)));
    // The root was truncated, so multiplying back rejects sizes that are not exactly 4 x n x n:
    // 65536 bytes give n = 128 and pass, 65540 bytes also give 128 and fail.
    if (n < 1 || n > kMaxScreenCell || 4 * n * n != size)
        return;
    int const cell = static_cast<int>(n);
    unsigned const steps = static_cast<unsigned>(cell * cell);

    ClearScreen(screen);
    uint16_t* x = new (std::nothrow) uint16_t[steps];
    uint16_t* y = new (std::nothrow) uint16_t[steps];
    // Both pointers are stored before the test, so that ClearScreen frees the one that succeeded
    // when the other allocation failed.
    screen->orderX = x;
    screen->orderY = y;
    if (x == nullptr || y == nullptr) {
        ClearScreen(screen);
        return;
    }
    screen->width = cell;
    screen->height = cell;
    unsigned const bytes = steps * 2u;
    if (file.Read(x, bytes) != static_cast<int>(bytes) || file.Read(y, bytes) != static_cast<int>(bytes)) {
        ClearScreen(screen);
        return;
    }
    for (unsigned k = 0; k < steps; ++k) {
        for (uint16_t* v : {&x[k], &y[k]}) {
            // Puts the value together from its bytes, low byte first, in place, so the result does
            // not depend on the machine's byte order: 0x34, 0x12 becomes 0x1234.
            auto const* b = reinterpret_cast<unsigned char const*>(v);
            *v = static_cast<uint16_t>(b[0] | (b[1] << 8));
            if (*v >= cell) {
                ClearScreen(screen);
                return;
            }
        }
    }
    file.Close();
    // Set last, so a screen counts as loaded only after each value has passed the range check.
    screen->loaded = 1;
}

void CGainBase::SetDotGainSet(CDotGainSet* set)
{
    if (set == nullptr) {
        UIRefreshView();
        return;
    }
    int const c = set->ActiveColor();
    // With the same colour and an equal set the existing curves still hold, and the calibration is
    // skipped.
    if (c == m_ActiveColor && !(*set != m_Set)) {
        UIRefreshView();
        return;
    }
    m_ActiveColor = c;
    m_Set = *set;
    if (c != -1 && m_Set.GetColor(c).EnableColor()) {
        CDotGainData const& entry = m_Set.GetColor(c);
        // Maps the entry's value 0..1 to a spot of 0.5..1: 0.4 gives 0.7.
        double const spot = 0.5 + 0.5 * static_cast<double>(entry.LaserDot());
        for (SCurve* screen : {&m_AM, &m_FM}) {
            if (!screen->loaded)
                continue;
            CLaserDotModel model;
            model.SetLaserDot(spot, 1.0 - static_cast<double>(entry.Exposure()), entry.DotSense());
            screen->calibration.Calibrate(&model, screen->width, screen->height, screen->orderX, screen->orderY,
                                          entry.DotSense());
        }
    } else {
        // No colour or a disabled one: -1 makes Draw leave out both curves.
        m_ActiveColor = -1;
    }
    UIRefreshView();
}

void CGainBase::Draw(int left, int top, int right, int bottom)
{
    UIFocusDraw(true);
    UIEraseRect(left, top, right, bottom);
    UIPenBlack();
    UIMoveTo(0, 0);
    UILineTo(0, kPlotMax);
    UILineTo(kPlotMax, kPlotMax);
    UIMoveTo(0, kPlotMax);
    UILineTo(kPlotMax, 0);
    if (m_ActiveColor != -1) {
        if (m_FM.loaded) {
            UIPenRed();
            DrawCalibration(m_FM.calibration.CalibrationCurve(), m_FM.calibration.CalibrationSize());
        }
        if (m_AM.loaded) {
            UIPenBlue();
            DrawCalibration(m_AM.calibration.CalibrationCurve(), m_AM.calibration.CalibrationSize());
        }
    }
    UIFocusDraw(false);
}

void CGainBase::DrawCalibration(float const* curve, int size)
{
    // A screen whose curve could not be computed has none to draw.
    if (curve == nullptr || size <= 0)
        return;
    UIMoveTo(0, kPlotMax);
    // A long curve is sampled once per plot column: with size 1024, column 100 takes entry 514. A
    // shorter one has its entries spread over the width. Both loops read entry size itself, so the
    // curve needs size + 1 entries.
    if (size > 2 * kPlotMax) {
        for (int x = 0; x <= kPlotMax; ++x) {
            int const k = static_cast<int>(static_cast<long long>(size) * x / kPlotMax);
            UILineTo(x, PlotY(curve[k]));
        }
    } else {
        for (int i = 0; i <= size; ++i)
            UILineTo(i * kPlotMax / size, PlotY(curve[i]));
    }
}
