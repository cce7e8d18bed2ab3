// Fuzz target for the resource-file parser of the settings store: any input
// must be refused or read without reading out of bounds, and costs memory in
// proportion to its size (the fuzzer's memory limit catches the rest); a map
// that is read must be writable again, and what is written reads back as the
// same file.
#include "platform/ResourceFile.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::vector<uint8_t> rebuilt;
    long count = ResFileParseImage(data, size, &rebuilt);
    if (count < 0)
        return 0;
    std::vector<uint8_t> again;
    if (ResFileParseImage(rebuilt.data(), rebuilt.size(), &again) != count || again != rebuilt)
        std::abort();
    return 0;
}
