// LZW band decoder on hostile streams. Input: width in bits (2 bytes,
// little-endian), rows (1 byte, 0 for a single row of whole bytes), 1 spare
// byte, then the stream. A band that decodes must code and decode again
// unchanged.
#include "foundation/codecs/LZWCodec.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const int width = (data[0] | (data[1] << 8)) % 8192 + 1;
    const int rows = data[2] % 65;
    const uint8_t* stream = data + 4;
    const int length = int(size - 4);
    const size_t bytes = rows == 0 ? size_t(width + 7) / 8 : size_t((width + 31) / 32) * 4 * size_t(rows);
    std::vector<uint8_t> band(bytes), again(bytes);
    if (!DecompressLZW(band.data(), width, rows, 32, stream, length))
        return 0;
    std::vector<uint8_t> out(bytes * 2 + 64);
    const int m = CompressLZW(band.data(), width, rows, 32, out.data(), int(out.size()), nullptr, nullptr, 0);
    if (m < 0 || !DecompressLZW(again.data(), width, rows, 32, out.data(), m) || again != band)
        abort();
    return 0;
}
