// The print sweep of the barcode reader: one zint symbol of every symbology
// the reader knows, each rendered at the module sizes and bar gains that
// plates print (2 to 8 pixels a module, bars from 0.5 px thinner to 0.9 px
// wider than drawn), interleaved 2 of 5 and Codabar at both wide-to-narrow
// ratios. The cells are rendered on demand from the zint module patterns;
// no image is stored.
//
// Used by the sweep tests (which cells must read, no phantom results, the
// comparison with zxing-cpp) and by the manager benchmark (time per image).
// The benchmarks have no test-support library: they include
// "support/BarcodeSweep.cpp" after "support/BarcodeRaster.cpp".
#pragma once

#include "support/BarcodeRaster.h"

#include <map>
#include <string>
#include <vector>

namespace qvtest {

constexpr double kSweepModuleSizes[] = {2.0, 2.3, 2.6, 3.0, 3.5, 4.4, 6.0, 8.0};
constexpr double kSweepGains[] = {-0.5, -0.4, -0.2, 0.0, 0.3, 0.6, 0.9};
constexpr int kSweepModuleSizeCount = sizeof kSweepModuleSizes / sizeof kSweepModuleSizes[0];
constexpr int kSweepGainCount = sizeof kSweepGains / sizeof kSweepGains[0];
constexpr int kSweepCellCount = kSweepModuleSizeCount * kSweepGainCount;

struct SweepSymbol {
    std::string name; // "ITF-14 3:1"
    // The result type that must read in the cells its table marks, and its
    // content (as SweepResultContent gives it).
    int type = 0;
    // Every result type the symbol may read as, with its content: the
    // primary type, and the others that read the same symbol by design
    // (UPC-A is an EAN-13 too, ITF-14 an interleaved 2 of 5).
    std::map<int, std::string> expected;
    BarcodePattern pattern;
    bool matrix = false;
    // zxing-cpp's name of the format ("ITF"), empty when it has none, and
    // the text it reads from the symbol.
    std::string zxingFormat;
    std::string zxingText;
};

// The sweep's symbol of that name ("EAN-13"), made by zint once; null, with
// the reason in *why, when zint is missing or cannot make it.
SweepSymbol const* FindSweepSymbol(std::string const& name, std::string* why = nullptr);
// zxing-cpp's name of the format of the sweep's symbol of that name, empty
// when it has none (known without zint).
std::string SweepZXingFormat(std::string const& name);
// Every symbol of the sweep that zint makes; those it cannot are named in
// *skipped.
std::vector<SweepSymbol const*> SweepSymbols(std::string* skipped = nullptr);

// The cell (module size index, gain index) of a symbol: the pattern rendered
// with its quiet zones, a sub-pixel offset that changes from cell to cell
// and, for a matrix symbol, square modules with the gain on both axes.
BarcodeImage RenderSweepCell(SweepSymbol const& symbol, int sizeIndex, int gainIndex);
// A matrix symbol as the sweep renders it: square modules of
// pixelsPerModule, the gain on both axes, a quiet zone of two modules, the
// symbol shifted right by xOffset and down by yOffset (fractions of a pixel).
BarcodeImage RenderMatrixCell(BarcodePattern const& pattern, double pixelsPerModule, double gain, double xOffset,
    double yOffset);

// A one-row pattern of narrow and wide elements with every run of `from`
// modules made `to` modules long (zint prints interleaved 2 of 5 at 3:1,
// Codabar at 2:1).
BarcodePattern ChangeWideRatio(BarcodePattern const& pattern, int from, int to);

} // namespace qvtest
