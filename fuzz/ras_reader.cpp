// RAS (EWF) files: the main header, the block chain, the thumbnail, every channel's view header and
// table, and the bit-run bands, from arbitrary bytes read through memory, then the first bands of
// every channel through band access.
#include "RasterFileFuzz.h"
#include "inputs/ras/RASPageBuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzRasterFilePage<CRASPageBuffer>(data, size);
}
