// The roam manager's benchmark page: a 2400 dpi A4 page (19,843 x 28,063)
// of four 1-bit AM separations (CMYK, four angles) in the in-memory page
// buffer, method-7 bands of 256 lines, 3 x 3 dot gain, opened in a view of
// 1920 x 1200 at 1:1. To stay small the page stores 16 distinct band rows
// per separation and repeats them down the page (each band is still read
// and decoded). The smallest level, factor 32, is a cached level file.
//
// A benchmark that includes this also includes support/TestPageBuffer.cpp
// once (benchmarks do not link the tests' support library).
#pragma once

#include "database/Color.h"
#include "database/DotGain.h"
#include "raster/PageBuffer.h"
#include "support/RasterFixtures.h"
#include "support/TestPageBuffer.h"
#include "support/TestRoamManager.h"
#include "viewmodel/RoamFixtures.h"
#include "viewmodel/RoamManager.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace qvbench {

constexpr int kWidth = 19843;
constexpr int kHeight = 28063;
constexpr int kBandRows = 256;
constexpr int kSeparations = 4;
constexpr int kDistinctBands = 16;
constexpr int kViewWidth = 1920, kViewHeight = 1200;
constexpr double kAngles[kSeparations] = {15.0, 75.0, 0.0, 45.0};

struct SPage {
    qvtest::STestPageHeader header;
    int bands = 0;
    std::vector<qvtest::STestBand> stored; // separation x kDistinctBands
};

inline SPage& ThePage()
{
    static SPage page = [] {
        SPage p;
        p.header.width = kWidth;
        p.header.height = kHeight;
        p.header.channels = kSeparations;
        p.header.style = 4;
        p.header.bandHeight = kBandRows;
        p.header.family = kFamilyCMYK;
        p.header.colorNames = {"Cyan", "Magenta", "Yellow", "Black"};
        p.header.inkRGB = {{0, 160, 230}, {230, 0, 140}, {255, 230, 0}, {30, 30, 30}};
        int const rowBytes = int(qvtest::RasterWordsPerRow(kWidth) * 4);
        p.bands = (kHeight + kBandRows - 1) / kBandRows;
        std::vector<uint8_t> band(size_t(rowBytes) * kBandRows);
        for (int s = 0; s < kSeparations; ++s) {
            auto plan = qvtest::MakeRasterPlan(qvtest::RasterKind::AMHalftone, kWidth, kHeight, uint32_t(s + 1));
            plan.angleDegrees = kAngles[s] + 1.41421356;
            for (int b = 0; b < kDistinctBands; ++b) {
                std::fill(band.begin(), band.end(), 0);
                qvtest::GenerateRasterRows(plan, b * kBandRows, kBandRows, reinterpret_cast<uint32_t*>(band.data()),
                                           size_t(rowBytes / 4));
                qvtest::STestBand coded;
                coded.compressed = true;
                coded.stored = qvtest::CTestPageBuffer::CompressBand(band, rowBytes, false);
                p.stored.push_back(std::move(coded));
            }
        }
        return p;
    }();
    return page;
}

// The page buffer over the distinct bands (lent, one page buffer at a time).
class CBenchPage : public qvtest::CTestPageBuffer {
public:
    CBenchPage() : CTestPageBuffer(ThePage().header) { Bands().swap(ThePage().stored); }
    ~CBenchPage() override { Bands().swap(ThePage().stored); }
    int BandSize(int index) override { return CTestPageBuffer::BandSize(Distinct(index)); }
    bool ReadRawBand(int index, void* dest, unsigned size) override
    {
        return CTestPageBuffer::ReadRawBand(Distinct(index), dest, size);
    }
    bool BandCompressed(int index) override { return CTestPageBuffer::BandCompressed(Distinct(index)); }
    bool ReadBandTable(bool) override { return true; }

private:
    static int Distinct(int index)
    {
        int const bands = ThePage().bands;
        return (index / bands) * kDistinctBands + (index % bands) % kDistinctBands;
    }
};

class CBenchRoam : public qvtest::CTestRoamManager {
public:
    CPageBuffer* NewPageBuffer() override { return new CBenchPage; }
};

// The page's job and its roam manager, opened at 1:1 with the monitor
// profile named; beforeSync gives the view what it must hold before the
// separations are opened (spectral data, say).
struct SBench {
    CTestJobManager jobs;
    CBenchRoam roam;

    explicit SBench(char const* monitorProfile = "", std::function<void(CRoamManager&)> const& beforeSync = {})
    {
        qvtest::SRoamPage page;
        page.width = kWidth;
        page.height = kHeight;
        page.xResolution = page.yResolution = 2400;
        for (int s = 0; s < kSeparations; ++s)
            page.seps.push_back(qvtest::SRoamSep{"Page.pgb", true, s});
        CRIPJob* job = qvtest::AddRoamJob(jobs, 7, {page});
        char const* names[] = {"Cyan", "Magenta", "Yellow", "Black"};
        uint8_t const rgb[4][3] = {{0, 160, 230}, {230, 0, 140}, {255, 230, 0}, {30, 30, 30}};
        for (int s = 0; s < kSeparations; ++s) {
            job->GetPage(0)->GetSep(s)->SetColorName(names[s]);
            job->GetPage(0)->GetSep(s)->SetColor(rgb[s][0], rgb[s][1], rgb[s][2]);
        }
        // The smallest level: a cached level file of factor 32 (8-bit).
        roam.script = [](qvtest::CScriptedDownSampleManager& m) {
            m.factors = {1, 2, 4, 8, 16, 32};
            m.startStatus = kDownSampleIdle;
            for (int i = 3; i < 6; ++i)
                m.SetLevel(i, true, true, kLevelComplete);
        };
        roam.levelPage.width = (kWidth + 31) / 32;
        roam.levelPage.height = (kHeight + 31) / 32;
        roam.levelPage.channels = kSeparations;
        roam.levelPage.bandHeight = 64;
        roam.levelPage.pixel = [](int x, int y, int c) { return uint8_t((x * 3 + y * 5 + c * 40) & 0xFF); };
        roam.Initialize(&jobs, "In:", 4, 0, false, 0, 0, monitorProfile, 0, kViewWidth, kViewHeight, 0, 1, "Work:");
        if (beforeSync)
            beforeSync(roam);
        if (!roam.SyncViewedSeparations())
            std::fprintf(stderr, "sync failed\n");
        CDotGainSet set;
        set.GetColor(0).SetEnableColor(true);
        set.GetColor(0).SetLaserDot(0.5f);
        roam.SetDotGain(true, &set);
    }
};

} // namespace qvbench
