// Fuzz target for the linear barcode reader: any image must read or fail
// cleanly, every decoder must stay inside its rows and its result fields, and
// the GS1 interpreters must survive whatever working characters come out (or
// come straight from the input).
//
// Input: two bytes of line width (1 to 1024), then the pixels. Bytes below 96
// become paper, above 160 ink, the rest the grey of an edge pixel, so that
// the fuzzer reaches the run and window logic instead of failing every line.
#include "measure/barcode/BarCode.h"
#include "measure/barcode/BarCode128.h"
#include "measure/barcode/BarCode25.h"
#include "measure/barcode/BarCodeCodabar.h"
#include "measure/barcode/BarCodeEAN.h"
#include "measure/barcode/BarCodeGS1.h"
#include "measure/barcode/BarCodePharmacode.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

void CheckResult(CUIBarCode const& r)
{
    // Whatever the layout, the text field is terminated inside its 252 bytes.
    if (std::memchr(r.GetText(), 0, kBarCodeTextSize) == nullptr)
        std::abort();
    if (r.charCount < 0 || r.charCount > kBarCodeMaxChars)
        std::abort();
}

void Interpret(CUIBarCode const& source)
{
    CUIBarCode data, text;
    CBarCodeGS1DataInterpreter dataInterpreter;
    CBarCodeGS1Interpreter textInterpreter;
    if (dataInterpreter.Interpret(source, &data) && data.type != kBarCodeGS1Data)
        std::abort();
    if (textInterpreter.Interpret(source, &text)
        && (text.GetTextLength() < 0 || text.GetTextLength() >= kBarCodeTextSize))
        std::abort();
    CheckResult(text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* bytes, size_t size)
{
    if (size < 3)
        return 0;
    int width = 1 + ((bytes[0] << 8 | bytes[1]) % 1024);
    bytes += 2;
    size -= 2;
    int height = static_cast<int>(size / static_cast<size_t>(width));

    // The input also serves as working characters for the interpreters.
    CUIBarCode chars;
    for (size_t i = 0; i < size && chars.charCount < kBarCodeMaxChars; ++i)
        chars.chars[chars.charCount++] = bytes[i] == 0xFF ? kBarCodeFNC1 : bytes[i];
    Interpret(chars);

    if (height < 1)
        return 0;
    std::vector<unsigned char> image(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < image.size(); ++i) {
        uint8_t b = bytes[i];
        image[i] = b < 96 ? 0 : b > 160 ? 255 : static_cast<unsigned char>((b - 96) * 4);
    }
    CBarCodeRaw raw;
    if (!raw.Read(image.data(), width, height, height / 2))
        return 0;
    std::unique_ptr<CBarCode> decoders[] = {
        std::make_unique<CBarCodeUPCA>(&raw), std::make_unique<CBarCodeJAN>(&raw),
        std::make_unique<CBarCodeISBN>(&raw), std::make_unique<CBarCodeEAN13>(&raw),
        std::make_unique<CBarCodeITF16>(&raw), std::make_unique<CBarCodeITF14>(&raw),
        std::make_unique<CBarCodeInt25>(&raw), std::make_unique<CBarCodeCD128>(&raw),
        std::make_unique<CBarCodeStd25>(&raw), std::make_unique<CBarCodeUPCE6>(&raw),
        std::make_unique<CBarCodeEAN08>(&raw), std::make_unique<CBarCodeCodabar>(&raw),
        std::make_unique<CBarCodePharmacode>(&raw),
    };
    for (auto& decoder : decoders) {
        CUIBarCode result;
        bool ok = decoder->Decode(300, &result);
        if (ok != result.valid || raw.IsReversed())
            std::abort();
        CheckResult(result);
        if (ok)
            Interpret(result);
    }
    return 0;
}
