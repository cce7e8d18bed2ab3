// The render's workers read a TIFF page through handles of their own, opened
// again by path. A RIP that sends the page again while it is open puts a new
// file under the same name, often of the same size: the workers must not
// read that one as the page the reader opened.
#include "inputs/tiff/TIFFPageBuffer.h"

#include "support/TiffPages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace qvtest;

STiffPage Plate()
{
    STiffPage p;
    p.width = 800;
    p.height = 90;
    p.photometric = PHOTOMETRIC_MINISWHITE;
    p.compression = COMPRESSION_CCITTFAX4;
    p.rowsPerStrip = 3;
    p.data = PatternRows(p, 17, 30, 70);
    return p;
}

TEST(TiffWorkerHandles, AFileOfTheSameSizePutUnderThePageNameIsNotReadByTheWorkers)
{
    CTiffFolder folder;
    std::string const path = folder.Write("plate.tif", Plate());
    ASSERT_FALSE(path.empty());
    CTIFFPageBuffer page;
    ASSERT_TRUE(OpenTiffPage(page, path));
    ASSERT_TRUE(page.ReadsOnWorkers());

    // The same bytes but one, under the page's name by a rename: same size,
    // another file.
    std::string posix = fs::path(folder.Posix("plate.tif")).string();
    std::vector<char> bytes;
    {
        std::ifstream in(posix, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_GT(bytes.size(), 64u);
    bytes[bytes.size() / 2] ^= 0x5A;
    std::string const fresh = posix + ".new";
    {
        std::ofstream out(fresh, std::ios::binary);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    ASSERT_EQ(std::rename(fresh.c_str(), posix.c_str()), 0);
    ASSERT_EQ(fs::file_size(posix), bytes.size());

    EXPECT_FALSE(page.PrepareWorkerDecoding(2));
    // With no worker handle, a worker's read says so and the reader's own
    // handle, still on the page it opened, is the one that reads.
    int const band = 0, size = page.BandSize(0);
    ASSERT_GT(size, 0);
    std::vector<uint8_t> room(static_cast<size_t>(size), 0);
    EXPECT_FALSE(page.ReadRawBandsQuietly(&band, &size, 1, room.data()));
    EXPECT_TRUE(page.ReadRawBand(0, room.data(), unsigned(size)));

    // A page left as it was gets its workers.
    std::string const kept = folder.Write("kept.tif", Plate());
    CTIFFPageBuffer other;
    ASSERT_TRUE(OpenTiffPage(other, kept));
    EXPECT_TRUE(other.PrepareWorkerDecoding(2));
}

} // namespace
