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
#include "support/FilesTestSupport.h"
#include "support/JobFixtures.h"
#include "support/PGBTestKind.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

namespace qvtest {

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
