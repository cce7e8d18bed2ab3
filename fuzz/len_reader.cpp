// LEN files: the LFH in either byte order, the second block, the authentication chain, the line table
// and the lines (run codes with and without zlib), from arbitrary bytes read through memory, then the
// first bands of every channel through band access.
#include "RasterFileFuzz.h"
#include "inputs/len/LENPageBuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzRasterFilePage<CLENPageBuffer>(data, size);
}
