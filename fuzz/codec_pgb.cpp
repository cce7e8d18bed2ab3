// Row-XOR zero-run band decoder on hostile streams. Input: width (2 bytes,
// little-endian), rows (1 byte), byte-order flag (1 byte), then the stream.
// A stream that decodes must survive encoding and decoding again unchanged.
#include "foundation/codecs/PGBCodec.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const int width = (data[0] | (data[1] << 8)) % 4096 + 1;
    const int rows = data[2] % 64 + 1;
    const bool highFirst = data[3] & 1;
    const uint8_t* stream = data + 4;
    const int length = int(size - 4);
    const size_t words = size_t((width + 31) / 32) * size_t(rows);
    std::vector<uint32_t> band(words);
    const int n = DecompressPGBBand(band.data(), width, rows, stream, length, highFirst);
    if (n < 0)
        return 0;
    if (size_t(n) != words * 4)
        abort();
    std::vector<uint8_t> out(words * 8 + 16);
    const int m = CompressPGBBand(band.data(), width, rows, out.data(), int(out.size()), highFirst);
    if (m == 0)
        return 0; // all zero
    std::vector<uint32_t> again(words);
    if (m < 0 || DecompressPGBBand(again.data(), width, rows, out.data(), m, highFirst) != n || again != band)
        abort();
    return 0;
}
