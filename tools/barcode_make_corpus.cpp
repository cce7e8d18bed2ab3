// Writes seeds of the barcode fuzzers that take the reader's print-like
// paths: symbols drawn by the test rasteriser with fractional modules and
// bar gain. Built with the project as tool_barcode_make_corpus; run from the
// source tree:
//   build/tools/tool_barcode_make_corpus fuzz/corpus
//
//   barcode_datamatrix/sampled   a 10 x 10 DataMatrix at 2.2 px a module,
//                                ink spread 0.3 px both ways: found by its
//                                finder and sampled at module centres
//   barcode_linear/itf_3to1      interleaved 2 of 5 with wide elements of
//                                3 modules and 0.5 px of bar gain
//   barcode_linear/codabar_gain  Codabar thinned by a third of a module
//
// Each seed starts with its fuzzer's header (see fuzz/barcode_*.cpp).
#include "ToolOptions.h"
#include "support/BarcodeRaster.cpp"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

void Write(std::string const& dir, std::string const& name, std::vector<unsigned char> const& seed)
{
    std::filesystem::create_directories(dir);
    FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
    if (f == nullptr)
        return;
    std::fwrite(seed.data(), 1, seed.size(), f);
    std::fclose(f);
}

// The DataMatrix fuzzer's image mode: an even first byte, the width less one,
// then the pixels (values of 64 to 191 pass as they are).
std::vector<unsigned char> MatrixSeed(qvtest::BarcodeImage const& image)
{
    std::vector<unsigned char> seed = {0, static_cast<unsigned char>(image.width - 1)};
    seed.insert(seed.end(), image.pixels.begin(), image.pixels.end());
    return seed;
}

// The linear fuzzer: two bytes of line width, then the pixels. Pixels map
// back through its levels: below 96 paper, above 160 ink, grey between.
std::vector<unsigned char> LinearSeed(qvtest::BarcodeImage const& image)
{
    std::vector<unsigned char> seed = {static_cast<unsigned char>((image.width - 1) >> 8),
        static_cast<unsigned char>((image.width - 1) & 0xFF)};
    for (unsigned char p : image.pixels)
        seed.push_back(p == 0 ? 0 : p == 255 ? 255 : static_cast<unsigned char>(96 + p / 4));
    return seed;
}

} // namespace

int main(int argc, char** argv)
{
    if (int status = ToolOptions(argc, argv,
            "usage: tool_barcode_make_corpus [corpus-folder]\n"
            "Writes the seeds of the barcode fuzzers under the folder (fuzz/corpus when none is given).\n",
            0, 1);
        status >= 0)
        return status;
    std::string const root = argc > 1 ? argv[1] : "fuzz/corpus";

    // "123456" as zint makes it: one hexadecimal row of modules per line.
    char const* const kMatrix[] = {"AA8", "CB4", "C10", "C74", "C20", "83C", "EC0", "F64", "9D0", "FFC"};
    qvtest::BarcodePattern matrix;
    matrix.width = 10;
    for (char const* row : kMatrix) {
        std::vector<unsigned char> modules;
        for (int i = 0; i < 10; ++i) {
            char c = row[i / 4];
            int nibble = c <= '9' ? c - '0' : c - 'A' + 10;
            modules.push_back(static_cast<unsigned char>((nibble >> (3 - i % 4)) & 1));
        }
        matrix.rows.push_back(modules);
    }
    qvtest::RasterOptions m;
    m.pixelsPerModule = 2.2;
    m.moduleHeight = 2.2;
    m.gain = 0.3;
    m.gainBothAxes = true;
    m.offset = 0.4;
    m.marginLeft = m.marginRight = 4;
    m.marginTop = 3.3;
    m.marginBottom = 3;
    Write(root + "/barcode_datamatrix", "sampled", MatrixSeed(qvtest::RasteriseBarcode(matrix, m)));

    qvtest::RasterOptions l;
    l.pixelsPerModule = 2.6;
    l.gain = 0.5;
    l.offset = 0.3;
    l.marginTop = 0.5;
    l.marginBottom = 0.5;
    l.moduleHeight = 3;
    qvtest::BarcodePattern itf;
    qvtest::EncodeInterleaved25("12345670", &itf, 3);
    Write(root + "/barcode_linear", "itf_3to1", LinearSeed(qvtest::RasteriseBarcode(itf, l)));

    // Codabar "A12B": seven narrow or wide elements a character, bar first,
    // and a narrow gap between characters.
    std::vector<int> runs;
    for (char const* pattern : {"nnwwnwn", "nnnnwwn", "nnnwnnw", "nwnwnnw"}) {
        if (!runs.empty())
            runs.push_back(1);
        for (char const* e = pattern; *e; ++e)
            runs.push_back(*e == 'w' ? 2 : 1);
    }
    qvtest::BarcodePattern codabar = qvtest::PatternFromRuns(runs);
    l.gain = -0.87;
    Write(root + "/barcode_linear", "codabar_gain", LinearSeed(qvtest::RasteriseBarcode(codabar, l)));
    return 0;
}
