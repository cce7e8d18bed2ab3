// Fuzzes the DataMatrix decoder two ways: the input's bytes as data
// codewords (every mode, Reed-Solomon off the path), and as a small 8-bit
// image through the barcode manager's full decode with every decoder and
// interpreter.
#include "measure/barcode/BarCodeDataMatrix.h"
#include "measure/barcode/BarCodeManager.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 2)
        return 0;
    if (data[0] & 1) {
        std::vector<int> codewords(data + 1, data + size);
        CBarCodeRaw raw;
        CBarCodeDataMatrix decoder(&raw);
        CUIBarCode result;
        decoder.SetResult(&result);
        int count = static_cast<int>(codewords.size());
        if (decoder.SetCodewords(codewords.data(), count, count))
            decoder.DecodeCodewords();
        // Correction of the same bytes as one block with a few check codewords.
        if (count > 4 && count <= 255)
            CBarCodeDataMatrix::CorrectBlock(codewords.data(), count, 1 + data[0] % (count / 2));
        return 0;
    }
    // An image of width data[1] % 64 + 1 with the rest as pixels; extreme
    // pixel values are common so that clean runs appear.
    int width = data[1] % 64 + 1;
    int height = static_cast<int>((size - 2) / static_cast<size_t>(width));
    if (height < 1)
        return 0;
    std::vector<unsigned char> image(data + 2, data + 2 + static_cast<size_t>(width) * height);
    for (auto& p : image)
        p = p < 64 ? 0 : p > 191 ? 255 : p;
    CBarCodeManager manager;
    manager.DecodeImage(image.data(), width, height, height / 2, 600);
    manager.CommitBarCodes(false);
    return 0;
}
