// Run-length line decoder on hostile streams. Input: width (2 bytes,
// little-endian), form byte (bit 0: word form, bit 1: host order, bit 2:
// byte-order rows), 1 spare byte, then the stream. A row that decodes must
// code and decode again to the same pixels.
#include "foundation/codecs/RunLengthCodec.h"

#include "foundation/codecs/ChangingElements.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const int width = (data[0] | (data[1] << 8)) % 8192 + 1;
    uint32_t flags = (data[2] & 1) ? kRunLengthWordForm : kRunLengthByteForm;
    flags |= (data[2] & 2) ? kRunLengthHostOrder : kRunLengthHighByteFirst;
    if (data[2] & 4)
        flags |= kCodecByteOrder;
    const uint8_t* stream = data + 4;
    const int length = int(size - 4);
    const size_t words = size_t((width + 31) / 32);
    std::vector<uint32_t> row(words), again(words);
    std::vector<int32_t> work(size_t(RunLengthEncodeWorkSize(width, 1, 32)) / 4);
    if (!DecodeRunLengthLine(row.data(), width, 1, 32, stream, length, work.data(), flags))
        return 0;
    std::vector<uint8_t> out(size_t(width) * 4 + 8);
    const int m = EncodeRunLengthLine(row.data(), width, 1, 32, out.data(), int(out.size()), work.data(), nullptr, flags);
    if (m < 0)
        abort();
    std::fill(again.begin(), again.end(), 0u);
    if (m > 0 && !DecodeRunLengthLine(again.data(), width, 1, 32, out.data(), m, work.data(), flags))
        abort();
    // Compare pixels only: the pad bits' colour follows the last run.
    std::vector<int32_t> a(work.size()), b(work.size());
    if (flags & kCodecByteOrder) {
        FindChangesByteOrder(a.data(), row.data(), int(words), width);
        FindChangesByteOrder(b.data(), again.data(), int(words), width);
    } else {
        FindChangesWordOrder(a.data(), row.data(), int(words), width);
        FindChangesWordOrder(b.data(), again.data(), int(words), width);
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i])
            abort();
        if (a[i] == width)
            break;
    }
    return 0;
}
