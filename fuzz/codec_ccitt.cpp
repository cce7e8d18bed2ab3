// CCITT T.6 band decoder on hostile streams. Input: width (2 bytes,
// little-endian), rows (1 byte), flags byte (bit 0: EOFB required, bit 1:
// byte-order rows), then the stream. A band that decodes must code and decode
// again to the same rows.
#include "foundation/codecs/CCITTCodec.h"

#include "foundation/codecs/ChangingElements.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const int width = (data[0] | (data[1] << 8)) % 4096 + 1;
    const int rows = data[2] % 64 + 1;
    uint32_t flags = (data[3] & 1) ? kCCITTEOFB : 0;
    if (data[3] & 2)
        flags |= kCodecByteOrder;
    const uint8_t* stream = data + 4;
    const int length = int(size - 4);
    const size_t words = size_t((width + 31) / 32) * size_t(rows);
    std::vector<uint32_t> band(words), again(words);
    std::vector<uint8_t> work(size_t(CCITTEncodeWorkSize(width, rows, 32)));
    if (!DecodeCCITTBand(band.data(), width, rows, 32, stream, length, work.data(), flags))
        return 0;
    std::vector<uint8_t> out(words * 32 + 64);
    const int m = EncodeCCITTBand(band.data(), width, rows, 32, out.data(), int(out.size()), work.data(), nullptr,
                                  flags | kCCITTTwoDimensional);
    if (m < 0 || !DecodeCCITTBand(again.data(), width, rows, 32, out.data(), m, work.data(), flags))
        abort();
    // Decoded rows are filled whole, pad bits included, from the same lists.
    if (again != band)
        abort();
    return 0;
}
