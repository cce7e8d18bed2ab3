// CRoamManager: measurements of the page on view (mean colour, density of
// every shown separation, barcodes, surface pattern) over the tiles of the
// current level, and the composite restart after the viewed inks changed.
//
// Every measurement reads level pixels: the rectangle (view pixels) is
// clamped to the page, its tiles fetched, and then divided by the
// enlargement factor, as the tile origins are.
#include "viewmodel/RoamManager.h"

#include "inputs/JobManager.h"
#include "inputs/cache/DownSampleManager.h"
#include "measure/barcode/BarCodeManager.h"
#include "raster/BitMap.h"
#include "raster/PageBuffer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

// The tile lists of one GetAreaTiles call: 121 tiles and the null after them.
constexpr size_t kTileListSize = 122;

// Mean of 8-bit samples as a percentage of 255: a sum of 510 over 4 pixels gives 510 * 100 / (4 *
// 255) = 50. An area without pixels gives 0 instead of a division by zero.
float Percent(uint64_t sum, int64_t pixels)
{
    return pixels > 0 ? float(double(sum) * 100.0 / (double(pixels) * 255.0)) : 0.0f;
}

} // namespace

// Calls f(slot, colorant, plane) for the shown separations until f returns false, which ends the
// walk over all slots. The plane number runs on across slots and counts shown separations only:
// with two shown in slot 0 and one in slot 1, the last is plane 2. The measurements use it as the
// plane index into the data tiles, so this order has to match the order of the planes there.
template <class F> void CRoamManager::ForEachShownPlane(F f)
{
    int plane = 0;
    for (int i = 0; i < SlotCount(); ++i) {
        // In duplex view only the slots of the side on top take part, and skipped slots use up no
        // plane numbers.
        if (m_Duplex && (m_SlotSides[size_t(i)] != 0) != m_BackSideOnTop)
            continue;
        CPageBuffer const* b = m_Rendered[size_t(i)];
        for (int k = 0; k < b->ChannelCount(); ++k)
            if (b->SeparationShown(k) && !f(i, k, plane++))
                return;
    }
}

// Gives a name pointer that result lists can hold after the page buffer's own string is gone. The
// pointer leads into m_KeptNames, so that container must not move its strings when it grows.
char const* CRoamManager::KeptColorName(int slot, int colorant, char const* name)
{
    std::string const text = name != nullptr ? name : "";
    for (auto it = m_KeptNames.rbegin(); it != m_KeptNames.rend(); ++it) {
        if (it->slot == slot && it->colorant == colorant) {
            if (it->name == text)
                return it->name.c_str();
            // Only the newest entry of a colorant counts: after a change from A to B and back to
            // A, a third entry is added.
            break;
        }
    }
    // A renamed colorant gets a new string: lists filled before keep theirs.
    m_KeptNames.push_back(SKeptName{slot, colorant, text});
    return m_KeptNames.back().name.c_str();
}

// Returns 1 with the tile lists filled and the corners turned into level pixels, 0 when ClipRect
// leaves nothing to measure, and -1 when GetAreaTiles does not answer 2. Callers must use the
// changed corners with the tiles; at an enlargement of 4, columns 10 to 21 become 2 to 5, both
// included.
int CRoamManager::MeasureTiles(int* x0, int* y0, int* x1, int* y1, bool data)
{
    if (!ClipRect(x0, y0, x1, y1))
        return 0;
    // Both lists are reset to nulls on each call, since the readers stop at the first null and
    // would otherwise run into tiles of an earlier measurement.
    m_MeasureTiles.assign(kTileListSize, nullptr);
    m_MeasureDataTiles.assign(kTileListSize, nullptr);
    int done = 0;
    if (GetAreaTiles(*x0, *y0, *x1, *y1, m_MeasureTiles.data(), data ? m_MeasureDataTiles.data() : nullptr, &done)
        != 2)
        return -1;
    int const f = m_EnlargementFactor;
    if (f > 1) {
        *x0 /= f;
        *y0 /= f;
        *x1 /= f;
        *y1 /= f;
    }
    return 1;
}

// Builds the square of m_Aperture level pixels around a view pixel, in view pixels with inclusive
// corners. An even aperture reaches one pixel further to the left and top: with aperture 4,
// enlargement 2 and x = 10, the columns are 6 to 12, which MeasureTiles divides to 3 to 6, four
// level pixels. At the page's edge the square is cut, not shifted.
bool CRoamManager::GetApertureRect(int x, int y, int* left, int* top, int* right, int* bottom)
{
    int W = 0, H = 0;
    GetImageSize(&W, &H, true, true, true);
    if (x < 0 || y < 0 || x >= W || y >= H)
        return false;
    int a = m_Aperture, half = 0;
    if (a <= 0)
        a = 1;
    else
        half = a / 2;
    int const f = std::max(m_EnlargementFactor, 1);
    *left = std::max(x - half * f, 0);
    *top = std::max(y - half * f, 0);
    *right = std::min(x + (a - half - 1) * f, W - 1);
    *bottom = std::min(y + (a - half - 1) * f, H - 1);
    return true;
}

// Gives the mean of each RGB channel in percent. A rectangle with nothing on the page counts as a
// success and reads 100 in all three, while missing tiles make it fail with rgb untouched.
bool CRoamManager::MeasureColor(int x0, int y0, int x1, int y1, float* rgb)
{
    if (rgb == nullptr)
        return false;
    int const state = MeasureTiles(&x0, &y0, &x1, &y1, false);
    if (state == 0) {
        rgb[0] = rgb[1] = rgb[2] = 100.0f;
        return true;
    }
    if (state < 0)
        return false;
    uint64_t sums[3] = {0, 0, 0};
    for (CBitMap* tile : m_MeasureTiles) {
        if (tile == nullptr)
            break;
        SumRGB(tile, x0, y0, x1, y1, sums);
    }
    // The corners are level pixels by now and inclusive, hence the + 1; the cast makes the product
    // 64 bits wide.
    int64_t const pixels = int64_t(x1 - x0 + 1) * (y1 - y0 + 1);
    for (int k = 0; k < 3; ++k)
        rgb[k] = Percent(sums[k], pixels);
    return true;
}

// A point off the page reads 100 in each channel, the same answer MeasureColor gives for an empty
// rectangle.
bool CRoamManager::MeasureColorAt(int x, int y, float* rgb)
{
    int l = 0, t = 0, r = 0, b = 0;
    if (!GetApertureRect(x, y, &l, &t, &r, &b)) {
        if (rgb == nullptr)
            return false;
        rgb[0] = rgb[1] = rgb[2] = 100.0f;
        return true;
    }
    return MeasureColor(l, t, r, b, rgb);
}

// Entry n belongs to plane n, because both are counted by ForEachShownPlane; MeasureDensity relies
// on this when it pairs sums with results. Separations beyond kDensityResults are left out, and
// the entries after the last one are reset so that no names of an earlier measurement remain.
void CRoamManager::PrepareDensityResults(SDensityResult* results)
{
    if (results == nullptr)
        return;
    int n = 0;
    ForEachShownPlane([&](int slot, int colorant, int) {
        if (n >= kDensityResults)
            return false;
        results[n].colorName = KeptColorName(slot, colorant, m_Rendered[size_t(slot)]->ColorName(colorant));
        results[n].coverage = 0.0f;
        ++n;
        return true;
    });
    for (; n < kDensityResults; ++n)
        results[n] = SDensityResult();
}

bool CRoamManager::MeasureDensity(int x0, int y0, int x1, int y1, SDensityResult* results)
{
    if (results == nullptr)
        return false;
    int const state = MeasureTiles(&x0, &y0, &x1, &y1, true);
    if (state < 0)
        return false;
    // Done only after the tiles are known to be there, so a failed measurement leaves the caller's
    // list as it was. With nothing on the page, the names are still delivered with a coverage of
    // 0.
    PrepareDensityResults(results);
    if (state == 0)
        return true;
    uint64_t sums[kDensityResults] = {};
    int const planes = std::clamp(m_ShownInkCount, 0, kDensityResults);
    for (CBitMap* tile : m_MeasureDataTiles) {
        if (tile == nullptr)
            break;
        SumPlanes(tile, x0, y0, x1, y1, planes, sums);
    }
    int64_t const pixels = int64_t(x1 - x0 + 1) * (y1 - y0 + 1);
    // A null name marks an unused entry; KeptColorName never returns null, so a nameless
    // separation still gets its coverage.
    for (int i = 0; i < kDensityResults; ++i)
        if (results[i].colorName != nullptr)
            results[i].coverage = Percent(sums[i], pixels);
    return true;
}

bool CRoamManager::MeasureDensityAt(int x, int y, SDensityResult* results)
{
    int l = 0, t = 0, r = 0, b = 0;
    if (!GetApertureRect(x, y, &l, &t, &r, &b)) {
        PrepareDensityResults(results);
        return results != nullptr;
    }
    return MeasureDensity(l, t, r, b, results);
}

// Gathers one plane from a null-terminated tile list into a buffer whose rows follow each other
// without padding. The callers fill the buffer beforehand, which decides how pixels that no tile
// covers are read.
void CRoamManager::CopyPlane(CBitMap* const* tiles, int plane, int x0, int y0, int x1, int y1, uint8_t* buffer)
{
    int const width = x1 - x0 + 1;
    for (; *tiles != nullptr; ++tiles)
        SampleBytes(*tiles, plane, x0, y0, x1, y1, buffer, width);
}

// Decodes each shown separation as an image of its own, then commits the finds of all of them in
// one step, whose result is returned.
bool CRoamManager::MeasureBarCodes(int x0, int y0, int x1, int y1, CBarCodeManager* barCodes, bool keepSelection)
{
    if (barCodes == nullptr || MeasureTiles(&x0, &y0, &x1, &y1, true) != 1)
        return false;
    // The middle row is counted from the top of the buffer, not of the level: rows 10 to 20 give
    // 15 - 10 = 5.
    int const middle = (y0 + y1) / 2 - y0;
    int const width = x1 - x0 + 1, height = y1 - y0 + 1;
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size_t(width) * size_t(height)]);
    if (!buffer)
        return false;
    double xResolution = 0, yResolution = 0;
    GetResolution(&xResolution, &yResolution, false);
    ForEachShownPlane([&](int, int, int plane) {
        std::memset(buffer.get(), 0, size_t(width) * size_t(height));
        CopyPlane(m_MeasureDataTiles.data(), plane, x0, y0, x1, y1, buffer.get());
        barCodes->DecodeImage(buffer.get(), width, height, middle, xResolution);
        return true;
    });
    buffer.reset();
    return barCodes->CommitBarCodes(keepSelection);
}

// Bytes needed for the pattern text with its terminator, or 0 for a size that cannot be written. A
// row of up to 8 pixels takes 2 hex digits, a wider one 4. For 8 by 8 at scale 1 this is 4 + 16 +
// 7 + 1 + 1 = 29.
size_t CRoamManager::SurfacePatternTextSize(int width, int height, int scale)
{
    if (width < 1 || width > 16 || height < 1 || scale < 1)
        return 0;
    size_t const digits = width > 8 ? 4 : 2;
    size_t const rows = size_t(height) * size_t(scale);
    size_t const groups = size_t(scale);
    // "<FF ", the rows with a space between them, ">" and the terminator.
    return 4 + rows * groups * digits + (rows - 1) + 1 + 1;
}

// Writes the first shown separation that has both zero and non-zero pixels as hex text; the
// rectangle must cover exactly width * scale by height * scale level pixels. On failure text is
// not written.
bool CRoamManager::MeasureSurfacePattern(int x0, int y0, int x1, int y1, int width, int height, int scale,
                                         char* text, size_t capacity)
{
    size_t const needed = SurfacePatternTextSize(width, height, scale);
    if (text == nullptr || needed == 0 || needed > capacity)
        return false;
    int const f = std::max(m_EnlargementFactor, 1);
    int64_t const areaWidth = int64_t(width) * scale, areaHeight = int64_t(height) * scale;
    if (x1 / f - x0 / f + 1 != areaWidth || y1 / f - y0 / f + 1 != areaHeight)
        return false;
    // Below actual pixels a level's pixel is the mean of several of the
    // page's, no bit of a pattern: the pattern is the page's own pixels from
    // where the rectangle starts.
    int const factor = SlotCount() > 0 ? LevelPageFactor(m_CurrentLevel) : 1;
    if (factor != 1 ? !PagePixelsReadable(factor) || !ClipRect(&x0, &y0, &x1, &y1)
                    : MeasureTiles(&x0, &y0, &x1, &y1, true) != 1)
        return false;
    // Clamped at the page's edge: no longer the pattern's size.
    if (x1 - x0 + 1 != areaWidth || y1 - y0 + 1 != areaHeight)
        return false;
    CBitMap* const* tiles = m_MeasureDataTiles.data();
    // Only the start is scaled to page pixels; the size stays the pattern's. With factor 4, a
    // start at 100 and an area 16 wide, the columns are 400 to 415.
    if (factor != 1) {
        x0 *= factor;
        y0 *= factor;
        x1 = x0 + int(areaWidth) - 1;
        y1 = y0 + int(areaHeight) - 1;
        if (!RenderPageArea(x0, y0, int(areaWidth), int(areaHeight)))
            return false;
        tiles = m_ScreenPageTiles.data();
    }
    size_t const pixels = size_t(areaWidth) * size_t(areaHeight);
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[pixels]);
    if (!buffer)
        return false;
    static char const kHex[] = "0123456789ABCDEF";
    int const digits = width > 8 ? 4 : 2;
    std::string out;
    bool found = false;
    ForEachShownPlane([&](int, int, int plane) {
        // Pixels that no tile covers stay 0xFF and so become 0 bits.
        std::memset(buffer.get(), 0xFF, pixels);
        CopyPlane(tiles, plane, x0, y0, x1, y1, buffer.get());
        out.assign("<FF ");
        size_t zeros = 0;
        for (int64_t y = 0; y < areaHeight; ++y) {
            uint8_t const* row = buffer.get() + size_t(y) * size_t(areaWidth);
            for (int g = 0; g < scale; ++g) {
                unsigned value = 0;
                for (int p = 0; p < width; ++p) {
                    bool const empty = row[g * width + p] == 0;
                    // A zero sample becomes a 1 bit, with the leftmost pixel in the highest place.
                    value = value << 1 | (empty ? 1u : 0u);
                    zeros += empty ? 1 : 0;
                }
                // Pads the row on the right to whole digits: five pixels giving 10110 are shifted
                // by 8 - 5 = 3 to 10110000, written as B0.
                value <<= digits * 4 - width;
                for (int d = digits - 1; d >= 0; --d)
                    out.push_back(kHex[(value >> (4 * d)) & 0xF]);
            }
            if (y + 1 < areaHeight)
                out.push_back(' ');
        }
        out.push_back('>');
        // The first separation that is not uniform wins.
        found = zeros != 0 && zeros != pixels;
        return !found;
    });
    if (!found)
        return false;
    // The text has the length SurfacePatternTextSize counted, which was checked against the
    // capacity, so the copy with its terminator fits.
    std::memcpy(text, out.c_str(), out.size() + 1);
    return true;
}

// Drops the composite level and its cached files, then has the composite made again under the key
// of the inks now viewed. With no ink shown, the key and mask are 0.
void CRoamManager::RestartComposite()
{
    int jobKey = 0, compositeKey = 0;
    uint32_t mask = 0;
    CompositeKey(&jobKey, &compositeKey, &mask);
    bool const nothingViewed = m_ShownInkCount == 0;
    if (nothingViewed) {
        jobKey = 0;
        compositeKey = 0;
        mask = 0;
    }
    delete m_CompositeLevel;
    m_CompositeLevel = nullptr;
    CDownSampleManager* cm = m_CompositeManager;
    if (cm != nullptr) {
        // The running reduction is stopped before its cache files are released, so that it does
        // not go on working with them.
        cm->AbortDownSample();
        cm->ReleaseCacheFiles();
    }
    // A negative job key, or spectral channels that cannot be set up, leaves the composite
    // stopped. The new ID is set before the restart, so the reduction runs under it.
    if (jobKey >= 0 && SetupSpectralChannels()) {
        if (cm != nullptr)
            cm->SetCompositeID(compositeKey, int(mask));
        m_CompositeID = compositeKey;
        m_CompositeMask = int(mask);
        RestartDownSample(true);
    }
    ReopenCachedLevel();
}
