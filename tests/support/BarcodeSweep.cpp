/*
 * Turns a table of sweep symbols into module patterns through zint, then renders them as test
 * images. FindSweepSymbol looks a name up in the table, makes its pattern, changes the wide
 * elements where the table asks for it and keeps the result in a static cache. SweepSymbols walks
 * the table through that cache and collects pointers into it. RenderSweepCell takes such a symbol
 * with a size and a gain index, and sends matrix symbols to RenderMatrixCell.
 */
#include "support/BarcodeSweep.h"

#include "measure/barcode/BarCodeResult.h"

#include <cmath>
#include <mutex>

namespace qvtest {

namespace {

// One table row, filled by position, so a new or moved field shifts the initialisers of every row.
struct SweepDefinition {
    char const* name;
    int zintType;
    char const* data;
    std::vector<std::string> zintArgs;
    // Zero leaves the pattern as zint made it.
    int wideFrom; // change the wide elements of zint's pattern: from, to
    int wideTo;
    std::map<int, std::string> expected; // the first entry's type must read
    // Held apart from expected because std::map sorts by type number and loses the order written
    // in the table.
    int type;
    bool matrix;
    // Both zxing strings are copied into std::string, so a symbol without a counterpart has ""
    // here, not null.
    char const* zxingFormat;
    char const* zxingText;
};

// Builds the whole table anew on each call, so callers copy what they keep. Names must be unique,
// since lookups stop at the first match.
std::vector<SweepDefinition> Definitions()
{
    // The data often lacks the check digit that the expected text shows. For ITF-14, 1234567890123
    // weighted 3, 1, 3... sums to 109, so the check digit is 1: the ITF-14 result ends in it,
    // while the interleaved 2 of 5 result is the 13 digits without it.
    return {
        {"EAN-13", kZintEAN, "590123412345", {}, 0, 0, {{kBarCodeEAN13, "5901234123457"}}, kBarCodeEAN13, false,
            "EAN13", "5901234123457"},
        {"UPC-A", kZintUPCA, "01234567890", {}, 0, 0,
            {{kBarCodeUPCA, "0012345678905"}, {kBarCodeEAN13, "0012345678905"}}, kBarCodeUPCA, false, "UPCA",
            "012345678905"},
        {"EAN-8", kZintEAN, "1234567", {}, 0, 0, {{kBarCodeEAN8, "12345670"}}, kBarCodeEAN8, false, "EAN8",
            "12345670"},
        {"UPC-E", kZintUPCE, "0123456", {}, 0, 0, {{kBarCodeUPCE, "01234565"}}, kBarCodeUPCE, false, "UPCE",
            "01234565"},
        {"ITF-14 3:1", kZintITF14, "1234567890123", {}, 0, 0,
            {{kBarCodeITF14, "12345678901231"}, {kBarCodeInt25, "1234567890123"}}, kBarCodeITF14, false, "ITF",
            "12345678901231"},
        {"ITF-14 2:1", kZintITF14, "1234567890123", {}, 3, 2,
            {{kBarCodeITF14, "12345678901231"}, {kBarCodeInt25, "1234567890123"}}, kBarCodeITF14, false, "ITF",
            "12345678901231"},
        // Seven digits and their check digit 0.
        {"Interleaved 2 of 5 3:1", kZintInterleaved25, "1234567", {"--vers=1"}, 0, 0,
            {{kBarCodeInt25, "1234567"}}, kBarCodeInt25, false, "ITF", "12345670"},
        {"Interleaved 2 of 5 2:1", kZintInterleaved25, "1234567", {"--vers=1"}, 3, 2,
            {{kBarCodeInt25, "1234567"}}, kBarCodeInt25, false, "ITF", "12345670"},
        // The sixteenth digit is no check digit: all sixteen are the text.
        {"ITF-16 3:1", kZintInterleaved25, "0123456789012345", {}, 0, 0,
            {{kBarCodeITF16, "0123456789012345"}, {kBarCodeInt25, "0123456789012345"}}, kBarCodeITF16, false, "ITF",
            "0123456789012345"},
        {"ITF-16 2:1", kZintInterleaved25, "0123456789012345", {}, 3, 2,
            {{kBarCodeITF16, "0123456789012345"}, {kBarCodeInt25, "0123456789012345"}}, kBarCodeITF16, false, "ITF",
            "0123456789012345"},
        // Eight digits, the last no check digit: it stays in the text.
        {"Standard 2 of 5", kZintStandard25, "12345678", {}, 0, 0, {{kBarCodeStd25, "12345678"}}, kBarCodeStd25,
            false, "", ""},
        {"Code 128", kZintCode128, "Lot 42/abc-9999", {}, 0, 0, {{kBarCode128, "Lot 42/abc-9999"}}, kBarCode128,
            false, "Code128", "Lot 42/abc-9999"},
        {"Code 39", kZintCode39, "CODE39-42", {}, 0, 0, {{kBarCode39, "CODE39-42"}}, kBarCode39, false, "Code39",
            "CODE39-42"},
        {"Codabar 2:1", kZintCodabar, "A1234567890B", {}, 0, 0, {{kBarCodeCodabar, "A1234567890B"}}, kBarCodeCodabar,
            false, "Codabar", "A1234567890B"},
        {"Codabar 3:1", kZintCodabar, "A1234567890B", {}, 2, 3, {{kBarCodeCodabar, "A1234567890B"}}, kBarCodeCodabar,
            false, "Codabar", "A1234567890B"},
        // 1234 and its mod-10 check digit 4.
        {"MSI", kZintMSI, "1234", {"--vers=1"}, 0, 0, {{kBarCodeMSI, "1234"}}, kBarCodeMSI, false, "", ""},
        {"Pharmacode", kZintPharmacode, "1234", {}, 0, 0, {{kBarCodePharmacode, "1234"}}, kBarCodePharmacode, false, "",
            ""},
        {"DataMatrix 12x12", kZintDataMatrix, "Lot-42", {}, 0, 0, {{kBarCodeDataMatrix, "Lot-42"}}, kBarCodeDataMatrix,
            true, "DataMatrix", "Lot-42"},
        {"DataMatrix 22x22", kZintDataMatrix, "QV sweep 0123456789 ABCDEFGHIJ", {"--vers=7"}, 0, 0,
            {{kBarCodeDataMatrix, "QV sweep 0123456789 ABCDEFGHIJ"}}, kBarCodeDataMatrix, true, "DataMatrix",
            "QV sweep 0123456789 ABCDEFGHIJ"},
    };
}

} // namespace

// Rebuilds the first row run by run, dark and light alike. Only runs of exactly `from` modules
// change: with 3 to 2, 1110100011 becomes 11010011, and the single modules and the run of two
// stay.
BarcodePattern ChangeWideRatio(BarcodePattern const& pattern, int from, int to)
{
    std::string const bits = pattern.Bits();
    std::string out;
    for (std::size_t i = 0; i < bits.size();) {
        std::size_t j = i;
        while (j < bits.size() && bits[j] == bits[i])
            ++j;
        std::size_t run = j - i;
        out.append(run == static_cast<std::size_t>(from) ? static_cast<std::size_t>(to) : run, bits[i]);
        i = j;
    }
    return PatternFromBits(out);
}

SweepSymbol const* FindSweepSymbol(std::string const& name, std::string* why)
{
    // Made once per name: each costs a run of zint.
    static std::mutex lock;
    // Entries are never erased and map nodes don't move, so the pointers handed out stay valid as
    // more symbols are added.
    static std::map<std::string, SweepSymbol> made;
    static std::map<std::string, std::string> refused;
    // Held while zint runs too, so two threads asking for the same name cannot both make it.
    std::lock_guard<std::mutex> guard(lock);
    auto found = made.find(name);
    if (found != made.end())
        return &found->second;
    std::string reason;
    if (refused.count(name) != 0) {
        reason = refused[name];
    } else if (!ZintAvailable()) {
        // Not stored in refused, so a later call looks for zint again.
        reason = "zint is not installed";
    } else {
        for (SweepDefinition const& d : Definitions()) {
            if (name != d.name)
                continue;
            SweepSymbol s;
            // Leaves the loop with zint's reason, which is then stored below as a refusal.
            if (!ZintPattern(d.zintType, d.data, &s.pattern, d.zintArgs, &reason))
                break;
            if (d.wideFrom != 0)
                s.pattern = ChangeWideRatio(s.pattern, d.wideFrom, d.wideTo);
            s.name = d.name;
            s.type = d.type;
            s.expected = d.expected;
            s.matrix = d.matrix;
            s.zxingFormat = d.zxingFormat;
            s.zxingText = d.zxingText;
            return &made.emplace(name, std::move(s)).first->second;
        }
        if (reason.empty())
            reason = "no such symbol in the sweep";
        // Repeated requests for this name get the same answer without another zint run.
        refused[name] = reason;
    }
    if (why != nullptr)
        *why = name + ": " + reason;
    return nullptr;
}

std::string SweepZXingFormat(std::string const& name)
{
    for (SweepDefinition const& d : Definitions())
        if (name == d.name)
            return d.zxingFormat;
    return std::string();
}

// The pointers belong to the cache and follow the table's order. *skipped is overwritten, with one
// "name: reason" line per missing symbol, and is empty when all were made.
std::vector<SweepSymbol const*> SweepSymbols(std::string* skipped)
{
    std::vector<SweepSymbol const*> symbols;
    std::string left;
    for (SweepDefinition const& d : Definitions()) {
        std::string why;
        if (SweepSymbol const* s = FindSweepSymbol(d.name, &why))
            symbols.push_back(s);
        else
            left += why + "\n";
    }
    if (skipped != nullptr)
        *skipped = left;
    return symbols;
}

BarcodeImage RenderMatrixCell(BarcodePattern const& pattern, double ppm, double gain, double xOffset, double yOffset)
{
    // Square modules, a quiet zone of two modules, ink spread both ways.
    RasterOptions o;
    o.pixelsPerModule = ppm;
    o.gain = gain;
    o.offset = xOffset;
    // A pattern row is as tall as a module is wide; the default of 40 lines would stretch the
    // symbol.
    o.moduleHeight = ppm;
    o.gainBothAxes = true;
    // Rounded up with two pixels to spare, room for the shift and the ink gain: at 2.3 pixels a
    // module, 4.6 becomes 5, plus 2 is 7.
    o.marginLeft = o.marginRight = static_cast<int>(std::ceil(2 * ppm)) + 2;
    // The downward shift goes into the top margin, which may be fractional; the left margin is
    // whole, so the shift to the right needs offset.
    o.marginTop = std::ceil(2 * ppm) + 2 + yOffset;
    o.marginBottom = std::ceil(2 * ppm) + 2;
    return RasteriseBarcode(pattern, o);
}

// The indices are not checked: they must lie below kSweepModuleSizeCount and kSweepGainCount.
BarcodeImage RenderSweepCell(SweepSymbol const& symbol, int sizeIndex, int gainIndex)
{
    double const ppm = kSweepModuleSizes[sizeIndex];
    // Numbers the cells 0 to 55. Size 3 with gain 4 is cell 25, shifted right by 0.38 (9.38 less
    // its whole part) and, for a matrix symbol, down by 0.54.
    int const cell = sizeIndex * kSweepGainCount + gainIndex;
    // Edges fall anywhere inside a pixel: a different fraction in every cell.
    double const offset = std::fmod(0.13 + 0.37 * cell, 1.0);
    if (symbol.matrix)
        return RenderMatrixCell(
            symbol.pattern, ppm, kSweepGains[gainIndex], offset, std::fmod(0.29 + 0.41 * cell, 1.0));
    RasterOptions o;
    o.pixelsPerModule = ppm;
    o.gain = kSweepGains[gainIndex];
    o.offset = offset;
    // Quiet zones of ten modules; bars 40 lines tall with a grey top and
    // bottom line, as a real edge gives.
    o.marginLeft = o.marginRight = static_cast<int>(std::ceil(10 * ppm)) + 2;
    o.marginTop = 5.5;
    o.marginBottom = 5.5;
    o.moduleHeight = 40;
    return RasteriseBarcode(symbol.pattern, o);
}

} // namespace qvtest
