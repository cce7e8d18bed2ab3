// The Ghostscript plates of tools/screen-plates as the screen tests and the
// benchmark read them: rendered once into a build folder by
// tools/screen_plates, each separation a 1-bit TIFF read into 0 / 255 samples.
#pragma once

#include <tiffio.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace qvtest {

struct SSeparation {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels; // 0 or 255
};

inline bool ReadSeparation(std::string const& path, SSeparation* sep)
{
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (tif == nullptr)
        return false;
    uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    sep->width = int(w);
    sep->height = int(h);
    sep->pixels.assign(size_t(w) * h, 0);
    std::vector<uint8_t> line(size_t(TIFFScanlineSize(tif)));
    bool ok = true;
    for (uint32_t y = 0; y < h && ok; ++y) {
        ok = TIFFReadScanline(tif, line.data(), y, 0) >= 0;
        for (uint32_t x = 0; x < w; ++x)
            sep->pixels[size_t(y) * w + x] = (line[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
    }
    TIFFClose(tif);
    return ok;
}

inline bool PlateFileExists(std::string const& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Renders the plates into dir unless the report of base (dir/<plate>-<dpi>)
// is there already; true when it is there afterwards.
inline bool RenderPlates(char const* tool, char const* source, std::string const& dir, std::string const& base)
{
    if (PlateFileExists(base + ".txt"))
        return true;
    std::string const cmd =
        std::string("\"") + tool + "\" \"" + source + "\" \"" + dir + "\" >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0 && PlateFileExists(base + ".txt");
}

} // namespace qvtest
