// Helpers shared by the barcode reader tests: run every linear decoder on an
// image, as the barcode manager does, and describe each result as one string.
#pragma once

#include "measure/barcode/BarCode.h"
#include "measure/barcode/BarCode128.h"
#include "measure/barcode/BarCode25.h"
#include "measure/barcode/BarCodeEAN.h"
#include "support/BarCodeContent.h"
#include "support/BarcodeRaster.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qvtest {

struct DecodedSymbol {
    int type = 0;
    std::string content;
    int checkRead = -1;
    int checkComputed = -1;
    double gain = 0;
    double meanModule = 0;
    int magnification = 0;
};

// Every linear decoder of this reader, in the manager's order.
inline std::vector<std::unique_ptr<CBarCode>> MakeLinearDecoders(CBarCodeRaw* raw)
{
    std::vector<std::unique_ptr<CBarCode>> d;
    d.emplace_back(new CBarCodeUPCA(raw));
    d.emplace_back(new CBarCodeJAN(raw));
    d.emplace_back(new CBarCodeISBN(raw));
    d.emplace_back(new CBarCodeEAN13(raw));
    d.emplace_back(new CBarCodeITF16(raw));
    d.emplace_back(new CBarCodeITF14(raw));
    d.emplace_back(new CBarCodeInt25(raw));
    d.emplace_back(new CBarCodeCD128(raw));
    d.emplace_back(new CBarCodeStd25(raw));
    d.emplace_back(new CBarCodeUPCE6(raw));
    d.emplace_back(new CBarCodeEAN08(raw));
    return d;
}

// Runs every linear decoder on the image; the results by type.
inline std::map<int, DecodedSymbol> DecodeAll(unsigned char const* image, int width, int height, int line,
    double resolution = 600)
{
    std::map<int, DecodedSymbol> found;
    CBarCodeRaw raw;
    if (!raw.Read(image, width, height, line))
        return found;
    for (auto& decoder : MakeLinearDecoders(&raw)) {
        CUIBarCode result;
        if (!decoder->Decode(resolution, &result))
            continue;
        DecodedSymbol s;
        s.type = result.type;
        s.content = ResultContent(result);
        s.checkRead = result.checkRead;
        s.checkComputed = result.checkComputed;
        s.gain = result.gain;
        s.meanModule = result.meanModule;
        s.magnification = result.magnification;
        found[result.type] = s;
    }
    return found;
}

// Reads the image and runs one decoder on it.
template <class Decoder>
bool DecodeWith(BarcodeImage const& image, CUIBarCode* result, double resolution = 600)
{
    CBarCodeRaw raw;
    if (!raw.Read(image.Data(), image.width, image.height, image.MiddleLine()))
        return false;
    Decoder decoder(&raw);
    return decoder.Decode(resolution, result);
}

// The EAN-13 symbol most tests use, made without zint, and what it reads as.
constexpr char kSampleEAN13[] = "5901234123457";
inline BarcodePattern SampleEAN13()
{
    BarcodePattern pattern;
    EncodeEAN13("590123412345", &pattern);
    return pattern;
}

inline std::map<int, DecodedSymbol> DecodeAll(BarcodeImage const& image, double resolution = 600)
{
    return DecodeAll(image.Data(), image.width, image.height, image.MiddleLine(), resolution);
}

inline std::string TypesOf(std::map<int, DecodedSymbol> const& found)
{
    std::string s;
    for (auto const& [type, symbol] : found)
        s += std::string(GetBarCodeTypeName(type)) + "=" + symbol.content + " ";
    return s;
}

} // namespace qvtest
