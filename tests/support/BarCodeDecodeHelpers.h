// Helpers of the barcode reader's tests: zint symbols (skipping the test
// when zint is missing) read by one decoder.
#pragma once

#include "measure/barcode/BarCode.h"
#include "support/BarCodeContent.h"
#include "support/BarcodeRaster.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qvtest {

// Reads the image with one decoder of type T; the result in *result.
template <class T>
bool DecodeImageWith(BarcodeImage const& image, CUIBarCode* result, double resolution = 600)
{
    CBarCodeRaw raw;
    if (!raw.Read(image.Data(), image.width, image.height, image.MiddleLine()))
        return false;
    T decoder(&raw);
    return decoder.Decode(resolution, result);
}

template <class T>
bool DecodePatternWith(BarcodePattern const& pattern, RasterOptions const& options, CUIBarCode* result)
{
    return DecodeImageWith<T>(RasteriseBarcode(pattern, options), result);
}

// Print-like options of a linear symbol: a fractional module, grey edges and
// a little bar gain.
inline RasterOptions LinearOptions(double pixelsPerModule = 2.7, double gain = 0.4)
{
    RasterOptions o;
    o.pixelsPerModule = pixelsPerModule;
    o.gain = gain;
    o.offset = 0.3;
    return o;
}

// Options of a matrix symbol: whole lines per module row (every module row
// becomes one row of runs), fractional module width.
inline RasterOptions MatrixOptions(double pixelsPerModule = 4.3, double gain = 0.3)
{
    RasterOptions o;
    o.pixelsPerModule = pixelsPerModule;
    o.gain = gain;
    o.offset = 0.4;
    o.moduleHeight = 4;
    o.marginTop = 8;
    o.marginBottom = 8;
    return o;
}

} // namespace qvtest

// Makes the zint pattern or skips the test.
#define QV_ZINT_PATTERN(symbology, data, pattern, ...)                                               \
    do {                                                                                             \
        if (!::qvtest::ZintAvailable())                                                              \
            GTEST_SKIP() << "zint is not installed; the symbol fixtures need it";                    \
        std::string zintWhy_;                                                                        \
        ASSERT_TRUE(::qvtest::ZintPattern(symbology, data, pattern, {__VA_ARGS__}, &zintWhy_)) << zintWhy_; \
    } while (0)
