// The test kind with PGB files as its page buffers and levels under its own
// folder name, and one-channel 8-bit PGB pages of chosen values; without
// GoogleTest, so that benchmarks use them too.
#pragma once

#include "inputs/JobManager.h"
#include "inputs/rip/RIPDownSampleManager.h"
#include "inputs/rip/RIPPageBuffer.h"
#include "support/PGBBytes.h"
#include "support/TestKind.h"

#include <functional>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace qvtest {

// Levels of the test kind live under its own folder name.
class CTestKindDownSampleManager : public CRIPDownSampleManager {
public:
    using CRIPDownSampleManager::CRIPDownSampleManager;
    char const* ConnectionName() override { return kTestConnectionName; }
};

// The test kind with PGB files as its page buffers.
class CPGBTestJobManager : public CTestJobManager {
public:
    using CTestJobManager::CTestJobManager;
    CPageBuffer* NewPageBuffer() override { return new (std::nothrow) CRIPPageBuffer; }
    CDownSampleManager* NewDownSampleManager() override
    {
        return failNewDownSampleManager ? nullptr : new (std::nothrow) CTestKindDownSampleManager(DiskCache());
    }
    bool failNewDownSampleManager = false;
};

// An 8-bit page of one channel (values from value(x, y)) as a PGB file.
inline std::string PGBGreyPage(int width, int height, std::function<uint8_t(int, int)> const& value,
                               int xResolution = 300, int yResolution = 300, std::string const& coverage = "12.5",
                               std::vector<std::pair<std::string, std::string>> const& extraKeys = {})
{
    SPGBPageLayout layout;
    layout.width = width;
    layout.height = height;
    layout.bandHeight = height;
    layout.depth = 8;
    layout.packingUnit = 4;
    SPGBKeys keys = PGBLayoutKeys(layout);
    keys.Set("/XResolution", std::to_string(xResolution)).Set("/YResolution", std::to_string(yResolution));
    keys.Set("/Colorants", "[ " + PGBChannel(0, "Black", "0 0 0", coverage) + " ]");
    for (auto const& extra : extraKeys)
        keys.Set(extra.first, extra.second);
    int const rowBytes = PGBLayoutRowBytes(layout);
    SPGBFixture f;
    f.header = keys.Text() + PGBEndMarker();
    f.wideOffsets = PGBLayoutWideOffsets(layout);
    SPGBFixtureBand band;
    band.bytes.assign(size_t(rowBytes) * size_t(height), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            band.bytes[size_t(y) * size_t(rowBytes) + size_t(x)] = value(x, y);
    f.bands.push_back(band);
    return f.Build();
}

} // namespace qvtest
