#include "GallerySamples.h"

#include "database/DotGain.h"
#include "database/ToneCurve.h"
#include "inputs/RIPJob.h"
#include "support/JobFixtures.h"
#include "measure/spectral/SpectralData.h"
#include "raster/BitMap.h"
#include "shell/DataSetViewHooks.h"
#include "viewmodel/RoamBase.h"
#include "views/MagnView.h"
#include "views/NavgView.h"

#include <QWidget>

#include <array>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <string>
#include <vector>

namespace {

struct SInk {
    char const* name;
    uint8_t r, g, b;
};
constexpr SInk kInks[] = {{"Cyan", 0, 160, 227}, {"Magenta", 229, 0, 126}, {"Yellow", 255, 237, 0}, {"Black", 30, 30, 30}};

// The job fixtures' page and job, with the four process inks and their files.
CRIPPage SamplePage(int number, int width, int height)
{
    CRIPPage page = qvtest::MakePage(number, int(std::size(kInks)), width, height);
    for (size_t k = 0; k < std::size(kInks); ++k) {
        SInk const& ink = kInks[k];
        CRIPSep* sep = page.GetSep(int(k));
        sep->SetColorName(ink.name);
        sep->SetColor(ink.r, ink.g, ink.b);
        std::string const file = "P" + std::to_string(number) + ink.name + ".tif";
        sep->SetFileName(file.c_str());
    }
    return page;
}

CRIPJob SampleJob(int number, char const* name, int pages, int width, int height)
{
    std::vector<CRIPPage> made;
    for (int p = 1; p <= pages; ++p)
        made.push_back(SamplePage(p, width, height));
    return qvtest::MakeJob(number, name, 0, made);
}

} // namespace

CJobManager* GallerySampleJobs()
{
    static CGalleryJobManager* const jobs = [] {
        auto* made = new CGalleryJobManager;
        CRIPJob brochure = SampleJob(1041, "Spring brochure", 3, 19843, 28063);
        brochure.Select();
        brochure.GetPage(0)->Expand();
        brochure.GetPage(0)->GetSep(0)->Select();
        brochure.GetPage(0)->GetSep(3)->Select();
        brochure.GetPage(1)->Expand();
        CRIPJob cards = SampleJob(1042, "Business cards", 2, 8031, 5197);
        cards.Select();
        CRIPJob poster = SampleJob(1043, "Poster A1", 1, 56126, 79370);
        for (CRIPJob const& job : {brochure, cards, poster})
            made->InsertJob(made->GetJobCount(), job);
        return made;
    }();
    return jobs;
}

namespace {

// Every control enabled and the window shown, as the core asks when a set is
// open and editable.
std::array<unsigned char, 16> AllOn()
{
    std::array<unsigned char, 16> flags;
    flags.fill(1);
    return flags;
}

} // namespace

void FillSampleDotGain(QWidget* window)
{
    static CDotGainSet set;
    set.SetName("Press 2 coated");
    CDotGainData ink;
    float const dots[] = {0.42f, 0.47f, 0.39f, 0.55f};
    for (int i = 0; i < 4; ++i) {
        ink.SetColorName(kInks[i].name);
        ink.SetLaserDot(dots[i]);
        ink.SetExposure(0.3f + 0.1f * float(i));
        ink.SetDotSense(i % 2 == 0);
        ink.SetEnableColor(true);
        set.InsertColor(i + 1, ink);
    }
    set.SetActiveColor(1);
    datasetviews::UpdateDotGain(window, AllOn().data(), &set);
}

void FillSampleToneCurve(QWidget* window)
{
    static CToneCurveSet set;
    set.SetName("Newsprint midtones");
    CToneCurveData& curve = set.GetCurve(0);
    curve.SetColorName("Cyan");
    float const points[][2] = {{0, 0}, {25, 31}, {50, 62}, {75, 86}, {100, 100}};
    while (curve.NumberPoints() > 0)
        curve.RemovePoint(0);
    for (int i = 0; i < 5; ++i)
        curve.InsertPoint(i, points[i][0], points[i][1]);
    curve.SetEnableColor(true);
    set.SetActiveCurve(0);
    datasetviews::UpdateToneCurve(window, AllOn().data(), &set);
}

void FillSampleSpectralData(QWidget* window)
{
    static CSpectralDataSet set;
    set.SetName("Coated inks");
    CSpectralDataData* cyan = set.GetSpectralDataData(0);
    cyan->SetColorName("Process cyan");
    // A cyan's reflectance: high in the blues, low in the reds.
    for (int i = 0; i < datasetviews::kSpectralSamples; ++i)
        cyan->SetSpectralValue(i, 0.04 + 0.8 * std::exp(-std::pow((i - 9) / 8.0, 2)));
    cyan->SetGainLabel(5);
    cyan->SetGainValue(2.5);
    cyan->SetEnableColor(true);
    // Packed red in the low byte, the gamut light's state in the top one.
    datasetviews::UpdateSpectralData(window, AllOn().data(), &set, (2 << 24) | 0xE3A000, nullptr, -1);
}

void FillSampleLightSource(QWidget* window)
{
    static CSpectralDataSet set;
    set.SetName("Viewing booth");
    CSpectralDataData* light = set.GetSpectralDataData(0);
    light->SetColorName("Daylight 5000 K");
    light->SetEmissive(true);
    // A daylight's relative power: rising through the blues, level after.
    for (int i = 0; i < datasetviews::kSpectralSamples; ++i)
        light->SetSpectralValue(i, 1.0 - 0.6 * std::exp(-i / 6.0));
    light->SetEnableColor(true);
    datasetviews::UpdateLightSource(window, AllOn().data(), &set, nullptr, -1);
}

namespace {

// The sample page at (x, y) of a page width x height, as 0x00RRGGBB: a wash
// from cyan to magenta down a yellow ramp, with a black registration cross
// at the centre.
uint32_t SamplePagePixel(int x, int y, int width, int height)
{
    int const cx = width / 2, cy = height / 2;
    int const dx = x - cx, dy = y - cy;
    bool const cross = (std::abs(dx) <= 0 && std::abs(dy) < height / 6) || (std::abs(dy) <= 0 && std::abs(dx) < width / 6);
    int const r2 = dx * dx + dy * dy, ring = std::min(width, height) / 8;
    bool const circle = std::abs(r2 - ring * ring) <= ring;
    if (cross || circle)
        return 0x101010;
    uint32_t const r = uint32_t(255 * x / std::max(1, width - 1));
    uint32_t const g = uint32_t(255 - 200 * y / std::max(1, height - 1));
    uint32_t const b = uint32_t(255 - 155 * x / std::max(1, width - 1));
    return r << 16 | g << 8 | b;
}

// The window's first view of the class (the views carry no meta-object of
// their own, so findChild cannot tell them apart).
template <class T>
T* FindView(QWidget* window)
{
    for (QWidget* w : window->findChildren<QWidget*>())
        if (auto* view = dynamic_cast<T*>(w))
            return view;
    return nullptr;
}

bool SampleBitmap(CBitMap& bitmap, int width, int height, int left, int top, int pageWidth, int pageHeight)
{
    if (!bitmap.Allocate(width, height, 4))
        return false;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap.Words()[y * width + x] = SamplePagePixel(left + x, top + y, pageWidth, pageHeight);
    return true;
}

} // namespace

void FillSampleNavigator(QWidget* window)
{
    auto* navg = FindView<CNavgView>(window);
    if (navg == nullptr)
        return;
    int width = 0, height = 0;
    navg->UIGetFrameSize(width, height);
    width = std::max(width, 16);
    height = std::max(height, 16);
    CBitMap page;
    if (!SampleBitmap(page, width, height, 0, 0, width, height))
        return;
    navg->UISetImageSize(width, height);
    navg->UIFocusDraw(true);
    SRect whole{0, 0, width, height};
    navg->UIDrawNavg(page, whole, whole);
    // The page view's frame: a third of the page, left of the centre.
    int const l = width / 6, t = height / 4, r = l + width / 3, b = t + height / 3;
    navg->UISrcMode();
    navg->UIPenPat(true);
    navg->UIPenRed();
    navg->UIMoveTo(l, t);
    navg->UILineTo(r, t);
    navg->UILineTo(r, b);
    navg->UILineTo(l, b);
    navg->UILineTo(l, t);
    navg->UIFocusDraw(false);
}

void FillSampleMagnifier(QWidget* window)
{
    auto* magn = FindView<CMagnView>(window);
    if (magn == nullptr)
        return;
    int width = 0, height = 0;
    magn->UIGetLimits(width, height);
    // 24 pixels round the cross of a 400 x 300 page, to fill the frame.
    constexpr int kSide = 24, kPageWidth = 400, kPageHeight = 300;
    CBitMap area;
    if (!SampleBitmap(area, kSide, kSide, kPageWidth / 2 - kSide / 2, kPageHeight / 2 - kSide / 2, kPageWidth,
                      kPageHeight))
        return;
    magn->UIFocusDraw(true);
    magn->UIEraseMagn();
    magn->UIDrawMagn(area, 1, nullptr);
    magn->UIPenRed();
    magn->UIPenWidth(2);
    magn->UIMoveTo(width / 4, height / 3);
    magn->UILineTo(3 * width / 4, 2 * height / 3);
    magn->UIFocusDraw(false);
}
