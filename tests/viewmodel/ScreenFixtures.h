// Screened pages for the screen measurement's tests and benchmark: one job
// of one page whose separations are in-memory pages of the test roam
// manager, 8-bit samples of 0 or 255 from a 1-bit screen.
#pragma once

#include "viewmodel/RoamFixtures.h"

#include "support/RasterFixtures.h"
#include "support/TestRoamManager.h"

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qvtest {

// A 1-bit picture as a pixel function (255 where inked).
using ScreenPixel = std::function<uint8_t(int x, int y)>;

// A 1-bit picture as its samples (0 or 255), width x height row by row.
using ScreenPlane = std::shared_ptr<std::vector<uint8_t> const>;

// A picture's samples, each pixel asked for once.
inline ScreenPlane PlaneOf(ScreenPixel const& px, int width, int height)
{
    auto plane = std::make_shared<std::vector<uint8_t>>(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            (*plane)[size_t(y) * size_t(width) + size_t(x)] = px(x, y);
    return plane;
}

// The AM screen of a plan as a pixel function.
inline ScreenPixel AMScreen(RasterPlan const& plan)
{
    auto rows = std::make_shared<std::vector<uint32_t>>(GenerateRasterPage(plan));
    size_t const words = RasterWordsPerRow(plan.width);
    return [rows, words](int x, int y) -> uint8_t {
        uint32_t const w = (*rows)[size_t(y) * words + size_t(x) / 32];
        return (w >> (31 - (x & 31))) & 1u ? 255 : 0;
    };
}

inline ScreenPixel Flat(uint8_t v)
{
    return [v](int, int) { return v; };
}

struct SScreenView {
    CTestJobManager jobs;
    std::unique_ptr<CTestRoamManager> owned = std::make_unique<CTestRoamManager>();
    CTestRoamManager& roam = *owned;

    // One page of one separation per picture, all width x height at dpi.
    SScreenView(std::vector<ScreenPixel> const& seps, int width, int height, int dpi)
        : SScreenView(PlanesOf(seps, width, height), width, height, dpi)
    {
    }
    SScreenView(std::vector<ScreenPlane> const& seps, int width, int height, int dpi)
    {
        std::vector<std::string> files;
        for (size_t i = 0; i < seps.size(); ++i)
            files.push_back("S" + std::to_string(i) + ".pgb");
        SRoamPage page = RoamPageOf(files, width, height);
        page.xResolution = dpi;
        page.yResolution = dpi;
        AddRoamJob(jobs, 7, {page});
        for (size_t i = 0; i < seps.size(); ++i) {
            roam.AddPage(files[i], width, height, dpi, dpi);
            roam.pages[files[i]].planes = {seps[i]};
            roam.pages[files[i]].bandHeight = 64;
        }
    }
    static std::vector<ScreenPlane> PlanesOf(std::vector<ScreenPixel> const& seps, int width, int height)
    {
        std::vector<ScreenPlane> planes;
        for (ScreenPixel const& px : seps)
            planes.push_back(PlaneOf(px, width, height));
        return planes;
    }
    // Opens the separations at 100 % (or the level given).
    bool Open(int levelsBelowFull = 0)
    {
        roam.Initialize(&jobs, "In:", 1, 0, false, 0, 0, "", 0, 800, 600, 0, 3, "Work:");
        if (!roam.SyncViewedSeparations())
            return false;
        return roam.SetDownSampleLevel(roam.ZoomInLevels() + levelsBelowFull, false, false, true, true);
    }
    // Measures until status 2 or 0; the number of calls in *calls.
    bool MeasureAll(int x0, int y0, int x1, int y1, SScreenResult* results, int* status, int* calls = nullptr)
    {
        int n = 0;
        bool ok = true;
        do {
            ok = roam.MeasureScreenAuto(x0, y0, x1, y1, results, status);
            ++n;
        } while (ok && *status == 1 && n < 100000);
        if (calls != nullptr)
            *calls = n;
        return ok;
    }
};

// Smaller circular difference of two angles, modulo the period.
inline double AngleDifference(double a, double b, double period)
{
    double d = std::fmod(std::fabs(a - b), period);
    return std::min(d, period - d);
}

// The counter-clockwise angle (rows running down) of a screen generated at
// plan angle a: the generator turns its cell clockwise on the page.
inline double CounterClockwise(double planAngle) { return std::fmod(360.0 - planAngle, 90.0); }

} // namespace qvtest
