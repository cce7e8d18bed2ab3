#include "GallerySamples.h"

#include "database/DotGain.h"
#include "database/ToneCurve.h"
#include "inputs/RIPJob.h"
#include "measure/spectral/SpectralData.h"
#include "shell/DataSetViewHooks.h"

#include <array>
#include <cmath>

#include <string>

namespace {

struct SInk {
    char const* name;
    uint8_t r, g, b;
};
constexpr SInk kInks[] = {{"Cyan", 0, 160, 227}, {"Magenta", 229, 0, 126}, {"Yellow", 255, 237, 0}, {"Black", 30, 30, 30}};

CRIPPage SamplePage(int number, int width, int height)
{
    CRIPPage page;
    page.SetPageNumber(number);
    page.SetWidth(width);
    page.SetHeight(height);
    page.SetBandHeight(32);
    page.SetRasterDepth(1);
    page.SetInterleaving(1);
    page.SetChannelsPerFile(1);
    page.SetXResolution(2400.0);
    page.SetYResolution(2400.0);
    for (SInk const& ink : kInks) {
        CRIPSep sep;
        sep.SetColorName(ink.name);
        sep.SetColor(ink.r, ink.g, ink.b);
        std::string file = "P" + std::to_string(number) + ink.name + ".tif";
        sep.SetFileName(file.c_str());
        page.InsertSep(page.GetSepCount(), sep);
    }
    return page;
}

CRIPJob SampleJob(int number, char const* name, int pages, int width, int height)
{
    CRIPJob job;
    job.SetJobNumber(number);
    job.SetJobName(name);
    job.SetLocation(0);
    for (int p = 1; p <= pages; ++p)
        job.InsertPage(job.GetPageCount(), SamplePage(p, width, height));
    return job;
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
