// Writes the two screen files of the dot-gain plot into a folder (the
// resources' Data folder ships them): "AM.scn", a 16 x 16 cell of one round
// dot that grows from the cell's centre, and "FM.scn", a 64 x 64 cell turned
// on in a dispersed (ordered-dither) order.
//
// Format: no header; the x order then the y order of the cell's pixels in the
// order they turn on, each N x N unsigned 16-bit little-endian values.
#include "ToolOptions.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

char const kUsage[] =
    "usage: tool_screen_files <folder>\n"
    "Writes AM.scn (16 x 16 round dot) and FM.scn (64 x 64 dispersed order) into the folder.\n";

struct SPixel {
    int x, y;
};

// Round dot: the pixel nearest the cell's centre first (spot function
// 1 - (x^2 + y^2) / 2 over the cell mapped to -1..1), ties row by row.
std::vector<SPixel> RoundDotOrder(int n)
{
    std::vector<SPixel> pixels;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            pixels.push_back({x, y});
    auto spot = [n](SPixel const& p) {
        double const u = (2.0 * p.x + 1.0) / n - 1.0;
        double const v = (2.0 * p.y + 1.0) / n - 1.0;
        return 1.0 - (u * u + v * v) / 2.0;
    };
    std::stable_sort(pixels.begin(), pixels.end(),
                     [&](SPixel const& a, SPixel const& b) { return spot(a) > spot(b); });
    return pixels;
}

// Dispersed: the Bayer threshold of each pixel (the bits of x ^ y and y
// interleaved, lowest bits first), lowest threshold first; n is a power of two.
std::vector<SPixel> DispersedOrder(int n)
{
    int bits = 0;
    while ((1 << bits) < n)
        ++bits;
    std::vector<SPixel> pixels(size_t(n) * size_t(n));
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            unsigned const a = unsigned(x ^ y), b = unsigned(y);
            unsigned t = 0;
            // The coordinates' lowest bits weigh most: neighbours turn on far apart in time.
            for (int i = 0; i < bits; ++i)
                t = (t << 2) | (((a >> i) & 1u) << 1) | ((b >> i) & 1u);
            pixels[t] = {x, y};
        }
    }
    return pixels;
}

bool WriteScreen(std::string const& path, std::vector<SPixel> const& order)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(order.size() * 4);
    for (int axis = 0; axis < 2; ++axis) {
        for (SPixel const& p : order) {
            int const v = axis == 0 ? p.x : p.y;
            bytes.push_back(uint8_t(v & 0xFF));
            bytes.push_back(uint8_t((v >> 8) & 0xFF));
        }
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    bool const ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (int status = ToolOptions(argc, argv, kUsage, 1, 1); status >= 0)
        return status;
    std::string const folder = argv[1];
    if (!WriteScreen(folder + "/AM.scn", RoundDotOrder(16)) || !WriteScreen(folder + "/FM.scn", DispersedOrder(64)))
        return 1;
    return 0;
}
