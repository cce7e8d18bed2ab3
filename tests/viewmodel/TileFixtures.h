// A roam manager over one page of separation files for the tests of tile
// composition, display settings and measurements.
#pragma once

#include "viewmodel/RoamFixtures.h"

#include "support/TestRoamManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qvtest {

// A page whose three inks encode the pixel's position: cyan the low byte of
// x, magenta the low byte of y, yellow which 256-pixel cell it lies in. No
// two pixels of a 1024 x 1024 page share all three.
inline uint8_t CellPixel(int x, int y, int c)
{
    if (c == 0)
        return uint8_t(x & 0xFF);
    if (c == 1)
        return uint8_t(y & 0xFF);
    return uint8_t(((x >> 8) * 4 + (y >> 8)) * 15);
}

struct STileView {
    CTestJobManager jobs;
    std::unique_ptr<CTestRoamManager> owned;
    CTestRoamManager& roam;
    int width, height;

    // A page of `inks` separations of one file "A.pgb" (cyan, magenta,
    // yellow, then again), pixels CellPixel unless given.
    STileView(int w, int h, int inks = 3, std::function<uint8_t(int, int, int)> pixel = CellPixel,
              std::unique_ptr<CTestRoamManager> manager = nullptr)
        : owned(manager ? std::move(manager) : std::make_unique<CTestRoamManager>()), roam(*owned), width(w),
          height(h)
    {
        qvtest::SRoamPage page;
        page.width = w;
        page.height = h;
        for (int c = 0; c < inks; ++c)
            page.seps.push_back(qvtest::SRoamSep{"A.pgb", true, c});
        CRIPJob* job = qvtest::AddRoamJob(jobs, 7, {page});
        uint8_t const colours[3][3] = {{0, 255, 255}, {255, 0, 255}, {255, 255, 0}};
        for (int c = 0; c < inks; ++c)
            job->GetPage(0)->GetSep(c)->SetColor(colours[c % 3][0], colours[c % 3][1], colours[c % 3][2]);
        qvtest::SRoamTestPage p;
        p.width = w;
        p.height = h;
        p.channels = inks;
        p.bandHeight = 64;
        p.pixel = pixel;
        roam.pages["A.pgb"] = p;
    }
    void Open(int orientation = 0, int colorMethod = 0)
    {
        roam.Initialize(&jobs, "In:", 4, 0, false, colorMethod, 0, "", 0, 800, 600, orientation, 3, "Work:");
        ASSERT_TRUE(roam.SyncViewedSeparations());
    }
    CRIPSep* Sep(int s, int page = 0) { return jobs.GetJob(0)->GetPage(page)->GetSep(s); }
};

} // namespace qvtest
