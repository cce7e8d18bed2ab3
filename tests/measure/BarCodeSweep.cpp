// The print sweep: every symbology made by zint and rendered at module sizes
// from 2 to 8 pixels with bar gains from -0.5 to +0.9 px (see
// support/BarcodeSweep.h), read by the barcode manager as the page view
// hands it a rectangle. Each symbology has a table of the cells that must
// read; no cell may give a wrong content or a result of another type (no
// phantom Pharmacode beside a UPC-E or a DataMatrix), and blank or ruled
// rectangles give nothing. Where zxing-cpp is installed, the reader must
// read at least as many cells of every symbology as zxing-cpp does.
#include "measure/barcode/BarCodeManager.h"
#include "support/BarCodeContent.h"
#include "support/BarcodeSweep.h"

#include <gtest/gtest.h>

#ifdef QV_HAVE_ZXING
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>
#endif

#include <cctype>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace qvtest;

namespace {

// What one cell gave: 'X' the symbol read right, '.' no result of its type,
// '!' a wrong content or a result of a type the symbol is not, 'P' the
// symbol read right beside such a result.
struct CellOutcome {
    char mark = '.';
    std::string detail;
};

CellOutcome ReadCell(SweepSymbol const& symbol, BarcodeImage const& image)
{
    CBarCodeManager manager;
    manager.DecodeImage(image.Data(), image.width, image.height, image.MiddleLine(), 600);
    CellOutcome out;
    bool primary = false;
    for (int i = 0; i < manager.GetPendingCount(); ++i) {
        CUIBarCode const& r = *manager.GetPendingResult(i);
        std::string content = ResultContent(r);
        auto it = symbol.expected.find(r.type);
        if (it == symbol.expected.end() || it->second != content) {
            out.mark = '!';
            out.detail += std::string(GetBarCodeTypeName(r.type)) + " \"" + content + "\" ";
            continue;
        }
        primary = primary || r.type == symbol.type;
    }
    if (primary)
        out.mark = out.mark == '!' ? 'P' : 'X';
    return out;
}

// The grid of a symbol: one string of gain cells per module size.
std::vector<std::string> ReadGrid(SweepSymbol const& symbol, std::string* problems)
{
    std::vector<std::string> grid;
    for (int s = 0; s < kSweepModuleSizeCount; ++s) {
        std::string row;
        for (int g = 0; g < kSweepGainCount; ++g) {
            CellOutcome c = ReadCell(symbol, RenderSweepCell(symbol, s, g));
            row += c.mark;
            if (!c.detail.empty() && problems != nullptr)
                *problems += "  " + std::to_string(kSweepModuleSizes[s]) + " px, gain "
                    + std::to_string(kSweepGains[g]) + ": " + c.detail + "\n";
        }
        grid.push_back(row);
    }
    return grid;
}

std::string FormatGrid(std::vector<std::string> const& grid)
{
    std::string s = "   px   gain -0.5 -0.4 -0.2  0  +0.3 +0.6 +0.9\n";
    for (int i = 0; i < kSweepModuleSizeCount; ++i) {
        char head[32];
        std::snprintf(head, sizeof head, "  %4.1f  ", kSweepModuleSizes[i]);
        s += head;
        for (char c : grid[static_cast<std::size_t>(i)])
            s += std::string("    ") + c;
        s += "\n";
    }
    return s;
}

#ifdef QV_HAVE_ZXING
// Whether zxing-cpp reads the cell as the symbol.
bool ZXingReads(SweepSymbol const& symbol, BarcodeImage const& image)
{
    // zxing-cpp takes dark as low values; the separation's ink is 255.
    std::vector<unsigned char> pixels = image.pixels;
    for (auto& p : pixels)
        p = static_cast<unsigned char>(255 - p);
    ZXing::ImageView view(pixels.data(), image.width, image.height, ZXing::ImageFormat::Lum);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormatFromString(symbol.zxingFormat));
    hints.setTryHarder(true);
    hints.setTryRotate(false);
    hints.setReturnCodabarStartEnd(true);
    for (auto const& r : ZXing::ReadBarcodes(view, hints))
        if (r.isValid() && r.text() == symbol.zxingText)
            return true;
    return false;
}

std::vector<std::string> ZXingGrid(SweepSymbol const& symbol)
{
    std::vector<std::string> grid;
    for (int s = 0; s < kSweepModuleSizeCount; ++s) {
        std::string row;
        for (int g = 0; g < kSweepGainCount; ++g)
            row += ZXingReads(symbol, RenderSweepCell(symbol, s, g)) ? 'X' : '.';
        grid.push_back(row);
    }
    return grid;
}
#endif

// Which cells of a symbol must read: one string per module size (2.0, 2.3,
// 2.6, 3.0, 3.5, 4.4, 6 and 8 px), one mark per bar gain (-0.5, -0.4, -0.2,
// 0, +0.3, +0.6, +0.9 px): 'X' must read, '.' may give nothing. No cell may
// give a wrong result.
struct SweepTable {
    char const* symbol;
    char const* cells[kSweepModuleSizeCount];
};

#define QV_EVERY_CELL {"XXXXXXX", "XXXXXXX", "XXXXXXX", "XXXXXXX", "XXXXXXX", "XXXXXXX", "XXXXXXX", "XXXXXXX"}

std::vector<SweepTable> const& Tables()
{
    static std::vector<SweepTable> const tables = {
        {"EAN-13", QV_EVERY_CELL},
        {"UPC-A", QV_EVERY_CELL},
        {"EAN-8", QV_EVERY_CELL},
        // No phantom Pharmacode beside it in any cell.
        {"UPC-E", QV_EVERY_CELL},
        // Wide elements of 3 and of 2 modules.
        {"ITF-14 3:1", QV_EVERY_CELL},
        {"ITF-14 2:1", QV_EVERY_CELL},
        {"Interleaved 2 of 5 3:1", QV_EVERY_CELL},
        {"Interleaved 2 of 5 2:1", QV_EVERY_CELL},
        {"ITF-16 3:1", QV_EVERY_CELL},
        {"ITF-16 2:1", QV_EVERY_CELL},
        // Eight digits without a check digit: all eight read.
        {"Standard 2 of 5", QV_EVERY_CELL},
        {"Code 128", QV_EVERY_CELL},
        {"Code 39", QV_EVERY_CELL},
        // A third of a module of gain and more, either way.
        {"Codabar 2:1", QV_EVERY_CELL},
        {"Codabar 3:1", QV_EVERY_CELL},
        {"MSI", QV_EVERY_CELL},
        // Its narrow bars take their module from the narrowest run: at
        // 2 px with +0.9 px they are as wide as its spaces.
        {"Pharmacode", {"XXXXXX.", "XXXXXX.", "XXXXXXX", "XXXXXXX", "XXXXXXX", "XXXXXXX", "XXXXXXX", "XXXXXXX"}},
        // Modules from 2 px, rows of two and three lines with grey lines
        // between them; no phantom Pharmacode from a module row.
        {"DataMatrix 12x12", QV_EVERY_CELL},
        {"DataMatrix 22x22", QV_EVERY_CELL},
    };
    return tables;
}

#undef QV_EVERY_CELL

std::string TestName(std::string name)
{
    std::string out;
    for (char c : name)
        out += c == ':' ? 't' : std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return out;
}

class Sweep : public ::testing::TestWithParam<SweepTable> {
protected:
    void SetUp() override
    {
        if (!ZintAvailable())
            GTEST_SKIP() << "zint is not installed; the sweep's symbols need it";
        std::string why;
        symbol = FindSweepSymbol(GetParam().symbol, &why);
        ASSERT_NE(symbol, nullptr) << why;
    }
    SweepSymbol const* symbol = nullptr;
};

TEST_P(Sweep, CellsOfItsTableReadAndNoneReadsWrong)
{
    std::string problems;
    std::vector<std::string> grid = ReadGrid(*symbol, &problems);
    std::string missed;
    for (int s = 0; s < kSweepModuleSizeCount; ++s)
        for (int g = 0; g < kSweepGainCount; ++g) {
            char mark = grid[static_cast<std::size_t>(s)][static_cast<std::size_t>(g)];
            if (GetParam().cells[s][g] == 'X' && mark != 'X' && mark != 'P')
                missed += " " + std::to_string(kSweepModuleSizes[s]).substr(0, 3) + " px/"
                    + std::to_string(kSweepGains[g]).substr(0, 4);
        }
    EXPECT_TRUE(missed.empty()) << symbol->name << " not read at" << missed << "\n" << FormatGrid(grid);
    EXPECT_TRUE(problems.empty()) << symbol->name << " read wrong:\n" << problems << FormatGrid(grid);
}

#ifdef QV_HAVE_ZXING
// The symbologies that zxing-cpp reads too.
std::vector<SweepTable> ZXingTables()
{
    std::vector<SweepTable> tables;
    for (SweepTable const& t : Tables())
        if (!SweepZXingFormat(t.symbol).empty())
            tables.push_back(t);
    return tables;
}

class SweepZXing : public Sweep {};

TEST_P(SweepZXing, ReadsAtLeastAsManyCellsAsZXing)
{
    int ours = 0, theirs = 0;
    for (int s = 0; s < kSweepModuleSizeCount; ++s)
        for (int g = 0; g < kSweepGainCount; ++g) {
            BarcodeImage image = RenderSweepCell(*symbol, s, g);
            ours += ReadCell(*symbol, image).mark == 'X' ? 1 : 0;
            theirs += ZXingReads(*symbol, image) ? 1 : 0;
        }
    std::printf("%s: %d of %d cells read, zxing-cpp %d\n", symbol->name.c_str(), ours, kSweepCellCount, theirs);
    EXPECT_GE(ours, theirs) << symbol->name << "\n" << FormatGrid(ReadGrid(*symbol, nullptr)) << "zxing-cpp:\n"
                            << FormatGrid(ZXingGrid(*symbol));
}

INSTANTIATE_TEST_SUITE_P(Zint, SweepZXing, ::testing::ValuesIn(ZXingTables()),
    [](auto const& info) { return TestName(info.param.symbol); });
#endif

INSTANTIATE_TEST_SUITE_P(Zint, Sweep, ::testing::ValuesIn(Tables()),
    [](auto const& info) { return TestName(info.param.symbol); });

// DataMatrix symbols of every single-region size at modules from 2.5 px,
// across the sweep's gains and edges at several places inside the pixels:
// each reads through the manager as itself and as nothing else (no
// Pharmacode or interleaved 2 of 5 spelt by a run of modules). Thick ink
// at 2.5 px leaves faint grey lines that give no rows of runs at all; thin
// ink leaves module rows that look like short Pharmacodes.
TEST(BarCodeSweep, DataMatrixOfEverySizeReadsFromTwoAndAHalfPixels)
{
    if (!ZintAvailable())
        GTEST_SKIP() << "zint is not installed; the symbols need it";
    struct Symbol {
        char const* data;
        char const* size; // zint's --vers, or none
        int rows;
    } const symbols[] = {
        {"Lot", nullptr, 10},
        {"0FDub", nullptr, 12},
        {"MFY.Hl0v", nullptr, 14},
        {"FlwmRIvZ09tX", nullptr, 16},
        {".iYWJD67-N3S5mLjPm/", nullptr, 18},
        {"1ePkpoAvzHdV2Y 4f-fF", nullptr, 20},
        // Its module rows spell an interleaved 2 of 5 "09".
        {"3PTxMVv6HAzHgCTSFyel8FZOUG4", nullptr, 22},
        {"GJqFIv92HmfxSVs0puogCzhzY1te6nr-", "--vers=8", 24},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123", "--vers=9", 26},
        {"Hello", "--vers=25", 8},
        {"Hello12345", "--vers=27", 12},
    };
    double const offsets[][2] = {{0.0, 0.25}, {0.5, 0.75}, {0.75, 0.0}};
    std::string missed, wrong;
    for (Symbol const& sym : symbols) {
        BarcodePattern pattern;
        std::vector<std::string> args;
        if (sym.size != nullptr)
            args.push_back(sym.size);
        std::string why;
        ASSERT_TRUE(ZintPattern(kZintDataMatrix, sym.data, &pattern, args, &why)) << why;
        ASSERT_EQ(static_cast<int>(pattern.rows.size()), sym.rows) << sym.data;
        for (double ppm : {2.5, 2.6, 2.8})
            for (double gain : kSweepGains)
                for (auto const& at : offsets) {
                    BarcodeImage image = RenderMatrixCell(pattern, ppm, gain, at[0], at[1]);
                    CBarCodeManager manager;
                    manager.DecodeImage(image.Data(), image.width, image.height, image.MiddleLine(), 600);
                    std::string const cell = std::string(sym.data) + " at " + std::to_string(ppm).substr(0, 3)
                        + " px, gain " + std::to_string(gain).substr(0, 4) + ", offset "
                        + std::to_string(at[0]).substr(0, 4) + "/" + std::to_string(at[1]).substr(0, 4);
                    bool read = false;
                    for (int i = 0; i < manager.GetPendingCount(); ++i) {
                        CUIBarCode const& r = *manager.GetPendingResult(i);
                        if (r.type == kBarCodeDataMatrix && ResultContent(r) == sym.data)
                            read = true;
                        else
                            wrong += "  " + cell + ": " + GetBarCodeTypeName(r.type) + " \"" + ResultContent(r) + "\"\n";
                    }
                    if (!read)
                        missed += "  " + cell + "\n";
                }
    }
    EXPECT_TRUE(missed.empty()) << "not read:\n" << missed;
    EXPECT_TRUE(wrong.empty()) << "read as something else too:\n" << wrong;
}

// A white image with ink drawn into it.
struct Canvas {
    BarcodeImage image;
    Canvas(int width, int height) : image(BlankImage(width, height)) {}
    void Fill(int x0, int y0, int x1, int y1) { FillInk(&image, x0, y0, x1, y1); }
};

TEST(BarCodeSweep, BlankAndRuledRectanglesGiveNothing)
{
    std::vector<std::pair<char const*, Canvas>> cases;
    cases.emplace_back("blank", Canvas(300, 120));
    {
        // A frame: a square outline two pixels wide.
        Canvas c(120, 120);
        c.Fill(10, 10, 110, 12);
        c.Fill(10, 108, 110, 110);
        c.Fill(10, 10, 12, 110);
        c.Fill(108, 10, 110, 110);
        cases.emplace_back("frame", c);
    }
    {
        // Vertical rules of one width at one pitch, like bars of one module.
        Canvas c(300, 60);
        for (int x = 20; x + 3 < 280; x += 6)
            c.Fill(x, 5, x + 3, 55);
        cases.emplace_back("vertical rules", c);
    }
    {
        // Horizontal rules, and a grid of both, like a ruled table.
        Canvas rules(200, 200), grid(200, 200);
        for (int y = 10; y + 2 < 190; y += 7) {
            rules.Fill(10, y, 190, y + 2);
            grid.Fill(10, y, 190, y + 2);
        }
        for (int x = 10; x + 2 < 190; x += 7)
            grid.Fill(x, 10, x + 2, 190);
        cases.emplace_back("horizontal rules", rules);
        cases.emplace_back("grid", grid);
    }
    {
        // A solid square: a finder on every side.
        Canvas c(100, 100);
        c.Fill(20, 20, 80, 80);
        cases.emplace_back("solid square", c);
    }
    for (auto const& [name, canvas] : cases) {
        CBarCodeManager manager;
        BarcodeImage const& image = canvas.image;
        manager.DecodeImage(image.Data(), image.width, image.height, image.MiddleLine(), 600);
        std::string found;
        for (int i = 0; i < manager.GetPendingCount(); ++i)
            found += std::string(GetBarCodeTypeName(manager.GetPendingResult(i)->type)) + " ";
        EXPECT_EQ(manager.GetPendingCount(), 0) << name << ": " << found;
    }
}

} // namespace
