// Barcode fixtures for the tests and benchmarks of the barcode reader.
//
// A symbol is first made as a module pattern (rows of dark/light modules), by
// the zint command line (ZintPattern: zint --dump, run with a fixed argument
// vector, no shell) or by the small encoders below, and then rendered by
// RasteriseBarcode as an 8-bit image the way a RIP's separation shows a
// printed symbol: N pixels per module (any real N, so edges fall inside
// pixels and come out grey), a bar-width gain, a white margin, paper 0 and
// ink 255.
//
// The benchmarks have no test-support library: they include
// "support/BarcodeRaster.cpp" directly.
#pragma once

#include <string>
#include <vector>

namespace qvtest {

// Rows of modules, 1 = dark. All rows are `width` modules long.
struct BarcodePattern {
    int width = 0;
    std::vector<std::vector<unsigned char>> rows;

    bool Empty() const { return width == 0 || rows.empty(); }
    // The first row as a "1011..." string.
    std::string Bits() const;
};

// True when a zint executable is on PATH.
bool ZintAvailable();

// Encodes data as zint symbology `symbology` (its --barcode number) and
// returns the module pattern of zint's --dump output. extraArgs are passed
// as they stand (e.g. "--vers=1", "--esc"). False, with a reason in message,
// when zint is missing or refuses the data.
bool ZintPattern(int symbology, std::string const& data, BarcodePattern* out,
    std::vector<std::string> const& extraArgs = {}, std::string* message = nullptr);

// zint symbology numbers used by the tests.
enum {
    kZintStandard25 = 7,   // zint's "Industrial 2 of 5": wide bars of 3 modules, narrow spaces
    kZintInterleaved25 = 3,
    kZintCode39 = 8,
    kZintEAN = 13,
    kZintGS1_128 = 16,
    kZintCodabar = 18,
    kZintCode128 = 20,
    kZintUPCA = 34,
    kZintUPCE = 37,
    kZintMSI = 47,
    kZintPharmacode = 51,
    kZintPZN = 52,
    kZintISBN = 69,
    kZintDataMatrix = 71,
    kZintITF14 = 89,
    kZintHIBC128 = 98,
    kZintHIBC39 = 99,
    kZintCode32 = 129,
};

// One-row patterns.
BarcodePattern PatternFromBits(std::string const& bits);
// Run widths in modules, the first run dark.
BarcodePattern PatternFromRuns(std::vector<int> const& runs);
// Joins one-row patterns side by side.
BarcodePattern ConcatPatterns(std::vector<BarcodePattern> const& parts);

// Encoders that need no zint (for benchmarks on machines without it, and for
// symbols longer than zint makes). Digits only; false on anything else.
// EAN-13 of 12 digits (the check digit is added) or 13 digits (taken as is).
bool EncodeEAN13(std::string const& digits, BarcodePattern* out);
// Interleaved 2 of 5 of an even number of digits, wide elements `wide` modules.
bool EncodeInterleaved25(std::string const& digits, BarcodePattern* out, int wide = 3);

struct RasterOptions {
    double pixelsPerModule = 3.0;
    // Pixels added to the width of every dark run, half on each edge (negative
    // thins the bars); light runs lose as much.
    double gain = 0.0;
    // Sub-pixel shift of the symbol to the right.
    double offset = 0.0;
    // White margins in pixels; the top and bottom may be fractional, which
    // leaves a grey line at the top and bottom edge of the bars.
    int marginLeft = 24;
    int marginRight = 24;
    double marginTop = 6.0;
    double marginBottom = 6.0;
    // Lines per pattern row (a linear symbol has one row).
    double moduleHeight = 40.0;
    // Draw the symbol left-right mirrored (read right to left).
    bool mirror = false;
    // Apply the gain on both axes, as ink spreads on a plate: the dark area
    // grows (or, for a negative gain, shrinks) by gain / 2 on every edge it
    // shares with paper, the symbol's outer edges included. Pixels get the
    // exact share of their area that is dark. Off, the gain widens dark runs
    // along the line only (a linear symbol's bars).
    bool gainBothAxes = false;
};

struct BarcodeImage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;

    unsigned char* Line(int y) { return pixels.data() + static_cast<std::size_t>(y) * width; }
    unsigned char const* Data() const { return pixels.data(); }
    int MiddleLine() const { return height / 2; }
};

// A white image (paper 0) of that size.
BarcodeImage BlankImage(int width, int height);
// Inks the pixels [x0, x1) x [y0, y1) fully, clipped at the image.
void FillInk(BarcodeImage* image, int x0, int y0, int x1, int y1);

// Renders the pattern on a white image just large enough for the symbol and
// its margins.
BarcodeImage RasteriseBarcode(BarcodePattern const& pattern, RasterOptions const& options);
// Width and height that RasteriseBarcode would give.
void RasterSize(BarcodePattern const& pattern, RasterOptions const& options, int* width, int* height);
// Renders the pattern into an existing image with its top-left margin corner
// at (x, y); ink adds to what is there, clipped at the image.
void DrawBarcode(BarcodeImage* image, int x, int y, BarcodePattern const& pattern, RasterOptions const& options);

} // namespace qvtest
