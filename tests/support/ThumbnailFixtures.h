// Small PGB pages and an input for the thumbnail and idle down-sampling
// tests: a test-kind input whose page buffers are PGB files, one-channel 8-bit
// pages of chosen rows, and the job manager and data folder around them.
//
//     qvtest::CThumbnailInput in(0x301);            // user space 0x301
//     in.WritePage("P1S1.qvt", 128, 128, [](int x, int) { return x < 64 ? 255 : 0; });
//     CRIPJob job = qvtest::MakeJob(43, "Job", kScanPathInput, {qvtest::MakePage(1, 1, 128, 128)});
#pragma once

#include "database/DataBase.h"
#include "inputs/JobManager.h"
#include "inputs/rip/RIPDownSampleManager.h"
#include "inputs/rip/RIPPageBuffer.h"
#include "support/FilesTestSupport.h"
#include "support/JobFixtures.h"
#include "support/PGBBytes.h"
#include "support/TestKind.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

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
                               int xResolution = 300, int yResolution = 300, std::string const& coverage = "12.5")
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

// An input of the test kind on a scratch folder, a data folder's user space
// and a job manager on them.
class CThumbnailInput {
public:
    explicit CThumbnailInput(int userID, int connectionID = 3)
    {
        db.SetUserSpace(userID);
        input.SetID(connectionID);
        input.SetImagePath(folder.HFS().c_str());
        jobs.SetContext(&db, &input, nullptr, nullptr, nullptr, 0);
    }
    // Writes a file into the input folder (or a POSIX path when absolute).
    void WriteFile(std::string const& name, std::string const& bytes)
    {
        std::string const path = name[0] == '/' ? name : folder.Posix(name);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr) << path;
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    void WritePage(std::string const& name, int width, int height, std::function<uint8_t(int, int)> const& value,
                   int xResolution = 300, int yResolution = 300)
    {
        WriteFile(name, PGBGreyPage(width, height, value, xResolution, yResolution));
    }

    CScratchFolder folder;
    CDataBase db;
    CTestConnection input;
    CPGBTestJobManager jobs;
};

} // namespace qvtest
