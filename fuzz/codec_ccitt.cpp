// CCITT T.6 band decoder on hostile streams. Input: width (2 bytes,
// little-endian), rows (1 byte), flags byte (bit 0: EOFB required, bit 1:
// byte-order rows), then the stream. A band that decodes must code and decode
// again to the same rows. The decoder of rows as changing elements hands on
// only lists whose changes keep within the row and never go back, and where
// the band decoder takes the stream too its rows are the band's. Wherever
// the row decoder takes the stream, libtiff reads it as a one-strip Group 4
// TIFF without complaint and to the same pixels: the callers decode a strip
// ours refuses with libtiff, so the two may differ only by a refusal.
#include "foundation/codecs/CCITTCodec.h"

#include "foundation/codecs/ChangingElements.h"
#include "../tools/codec_tiff_memory.h"

#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

struct SRows {
    int width = 0, rows = 0;
    std::vector<uint32_t> words; // the rows filled from the lists, word order
};

bool CheckedRow(void* context, int row, const int32_t* list, int entries)
{
    SRows& r = *static_cast<SRows*>(context);
    if (row < 0 || row >= r.rows || entries < 1)
        abort();
    for (int i = 1; i < entries; ++i)
        if (list[i] < list[i - 1] || list[i] > r.width)
            abort();
    const size_t stride = size_t((r.width + 31) / 32);
    if (!FillRowWordOrder(list, r.words.data() + size_t(row) * stride, r.width))
        abort();
    return true;
}

int gLibtiffComplaints = 0;

void CountComplaint(const char*, const char*, va_list) { ++gLibtiffComplaints; }

// The rows libtiff decodes from the stream as the one strip of a Group 4
// file, packed MSB first; false when it fails or complains.
bool LibtiffRows(const uint8_t* stream, int length, int width, int rows, std::vector<uint8_t>* out)
{
    qvtiff::MemoryFile file;
    if (!qvtiff::WriteRawPage(file, {std::vector<uint8_t>(stream, stream + length)}, width, rows, rows,
                              COMPRESSION_CCITTFAX4))
        abort(); // writing a stored strip cannot fail
    TIFFSetErrorHandler(&CountComplaint);
    TIFF* t = qvtiff::Open(file, "r");
    if (t == nullptr)
        abort();
    TIFFSetWarningHandler(&CountComplaint);
    gLibtiffComplaints = 0;
    const size_t stride = (size_t(width) + 7) / 8;
    out->assign(stride * size_t(rows), 0);
    const tmsize_t n = TIFFReadEncodedStrip(t, 0, out->data(), tmsize_t(out->size()));
    TIFFClose(t);
    TIFFSetWarningHandler(nullptr);
    return n == tmsize_t(out->size()) && gLibtiffComplaints == 0;
}

} // namespace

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
    SRows listed;
    listed.width = width;
    listed.rows = rows;
    listed.words.assign(words, 0);
    std::vector<uint8_t> rowWork(size_t(CCITTDecodeWorkSize(width)) + 4);
    const bool asRows = DecodeCCITTRows(width, rows, stream, length, rowWork.data(), &CheckedRow, &listed);
    if (asRows) {
        std::vector<uint8_t> theirs;
        if (!LibtiffRows(stream, length, width, rows, &theirs))
            abort();
        const size_t stride = (size_t(width) + 7) / 8;
        std::vector<uint8_t> ours(theirs.size());
        for (int r = 0; r < rows; ++r)
            for (size_t b = 0; b < stride; ++b)
                ours[size_t(r) * stride + b] =
                    uint8_t(listed.words[size_t(r) * size_t((width + 31) / 32) + b / 4] >> (24 - 8 * (b % 4)));
        // Pixels only: the bits after the width are ours to colour.
        const uint8_t last = width % 8 ? uint8_t(0xFF << (8 - width % 8)) : 0xFF;
        for (int r = 0; r < rows; ++r) {
            ours[size_t(r) * stride + stride - 1] &= last;
            theirs[size_t(r) * stride + stride - 1] &= last;
        }
        if (ours != theirs)
            abort();
    }
    if (!DecodeCCITTBand(band.data(), width, rows, 32, stream, length, work.data(), flags))
        return 0;
    // What the band decoder takes without an EOFB the row decoder takes too.
    if (!(flags & kCCITTEOFB) && !(flags & kCodecByteOrder) && (!asRows || listed.words != band))
        abort();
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
