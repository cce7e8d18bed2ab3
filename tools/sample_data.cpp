// sample_data: writes the sample the program starts on while a data root
// holds no settings (scripts/run, quarryview --sample).
//
//     sample_data <folder>
//
// <folder>/home/   an empty data root for the sample run
// <folder>/TIFF/   one job of four 1-bit separations (C, M, Y, K), a TIFF
//                  file each, for the TIFF input
// <folder>/PGB/    a RIP's page-buffer folder with one held job of four
//                  1-bit separations, its own job, page and colour keys
// Both jobs are the page of sample_page.h: A6 at 300 dpi, artwork screened
// at 65 lpi. An existing sample is left as it is.
#include "ToolOptions.h"
#include "sample_page.h"
#include "support/PGBBytes.h"
#include "support/TiffFixture.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

char const kUsage[] = "usage: sample_data <folder>\n"
                      "  writes home/, TIFF/ and PGB/ of the program's sample into <folder>\n";

constexpr uint32_t kWidth = sample_page::kWidth;
constexpr uint32_t kHeight = sample_page::kHeight;
// The screened separations, rows of a whole number of 32-bit words.
using Plates = std::array<std::vector<uint8_t>, sample_page::kInks>;

// In the page's ink order.
struct SSeparation {
    char letter;
    char const* colour;
    char const* rgb; // the ink's sRGB, 0..1 each
};
constexpr SSeparation kSeparations[] = {
    {'C', "Cyan", "0 1 1"}, {'M', "Magenta", "1 0 1"}, {'Y', "Yellow", "1 1 0"}, {'K', "Black", "0 0 0"}};

bool WriteFile(fs::path const& path, std::string const& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

bool WriteTiffJob(fs::path const& folder, Plates const& plates,
                  size_t rowBytes)
{
    for (size_t i = 0; i < std::size(kSeparations); ++i) {
        SSeparation const& s = kSeparations[i];
        qvtest::STiffPage page;
        page.width = kWidth;
        page.height = kHeight;
        page.xResolution = page.yResolution = 300.0f;
        page.rowsPerStrip = 64;
        page.compression = COMPRESSION_CCITTFAX4;
        page.jobName = std::string("Sample Tiff (") + s.letter + ")";
        page.data.assign(qvtest::TiffPlaneBytes(page), 0);
        for (uint32_t row = 0; row < kHeight; ++row)
            std::memcpy(qvtest::TiffRow(page, 0, row), plates[i].data() + row * rowBytes, qvtest::TiffScanline(page));
        fs::path const file = folder / (std::string("Sample_Tiff_") + s.letter + ".tif");
        if (!qvtest::WriteTiff(file.string(), page))
            return false;
    }
    return true;
}

bool WritePGBJob(fs::path const& folder, Plates const& plates,
                 size_t rowBytes)
{
    for (char const* sub : {"BKWHold", "BKWApproved", "BKWRejected", "MediaSavingDir", "BKWBackup"})
        fs::create_directories(folder / sub);
    if (!WriteFile(folder / "CNTL", "") || !WriteFile(folder / "BKWHold.txt", ""))
        return false;
    for (size_t i = 0; i < std::size(kSeparations); ++i) {
        SSeparation const& s = kSeparations[i];
        qvtest::SPGBPageLayout layout;
        layout.width = int(kWidth);
        layout.height = int(kHeight);
        layout.bandHeight = 64;
        layout.rows = [&plates, rowBytes, i](int, int first, int lines, uint8_t* rows, size_t bytes) {
            for (int r = 0; r < lines; ++r)
                std::memcpy(rows + size_t(r) * bytes, plates[i].data() + size_t(first + r) * rowBytes,
                            std::min(bytes, rowBytes));
        };
        // Rows as 32-bit words, high byte first: the leftmost pixel is then
        // the first bit of the file's bytes too.
        layout.highByteFirst = true;
        qvtest::SPGBKeys keys = qvtest::PGBLayoutKeys(layout);
        std::string const name = std::string("(1. Sample RIP (") + s.letter + "))";
        keys.Set("/JobNumber", "7").Set("/PageNumber", "1").Set("/JobName", name).Set("/JobNameUTF8", name);
        keys.Set("/ColorName", std::string("(") + s.colour + ")");
        // The separation's name is its colorant's.
        keys.Set("/Colorants", "[ " + qvtest::PGBChannel(0, s.colour, s.rgb) + " ]");
        keys.Set("/XResolution", "300").Set("/YResolution", "300");
        char file[32];
        std::snprintf(file, sizeof file, "BKWHold/%08X.PGB", unsigned(0x70 + i));
        if (!WriteFile(folder / file, qvtest::BuildPGBPage(layout, keys).bytes))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (int status = ToolOptions(argc, argv, kUsage, 1, 1); status >= 0)
        return status;
    fs::path const root = argv[1];
    std::error_code ec;
    if (fs::exists(root / "TIFF") && fs::exists(root / "PGB") && fs::exists(root / "home"))
        return 0;
    fs::create_directories(root / "home", ec);
    fs::create_directories(root / "TIFF", ec);
    fs::create_directories(root / "PGB", ec);
    if (ec) {
        std::fprintf(stderr, "sample_data: %s: %s\n", root.c_str(), ec.message().c_str());
        return 1;
    }
    // Rows padded to 32 bits: the page buffer's packing, and wide enough for a TIFF scanline.
    size_t const rowBytes = (kWidth + 31) / 32 * 4;
    auto const plates = sample_page::ScreenedSeparations(rowBytes);
    if (!WriteTiffJob(root / "TIFF", plates, rowBytes) || !WritePGBJob(root / "PGB", plates, rowBytes)) {
        std::fprintf(stderr, "sample_data: the sample could not be written into %s\n", root.c_str());
        return 1;
    }
    return 0;
}
