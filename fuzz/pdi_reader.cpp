// PDI files: the text header's fields and the raw lines, from arbitrary bytes read through memory,
// then the first bands of every channel through band access.
#include "RasterFileFuzz.h"
#include "inputs/pdi/PDIPageBuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzRasterFilePage<CPDIPageBuffer>(data, size);
}
