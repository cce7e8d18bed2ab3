/*
 * Small helpers that work directly on the bytes of RAS headers: text fields of fixed width, the
 * signature tests, the preview size and the view header. They keep no state and cannot check
 * buffer lengths, so the caller must pass whole headers or fields.
 */
#include "inputs/ras/RASFormat.h"

#include "foundation/codecs/RASCodec.h"

#include <cstring>

std::string RASFieldText(uint8_t const* field, int width)
{
    auto const* p = reinterpret_cast<char const*>(field);
    // The search stops at the field's width, because a full field has no terminator.
    void const* zero = std::memchr(p, 0, size_t(width));
    size_t n = zero != nullptr ? size_t(static_cast<char const*>(zero) - p) : size_t(width);
    return std::string(p, n);
}

bool SetRASFieldText(uint8_t* field, int width, char const* text)
{
    size_t n = text != nullptr ? std::strlen(text) : 0;
    if (n >= size_t(width))
        return false;
    std::memset(field, 0, size_t(width));
    if (n > 0)
        std::memcpy(field, text, n);
    return true;
}

bool RASSignatureIs(uint8_t const* rfh, char const* signature)
{
    // Nine characters and the terminator, case counting.
    return std::memcmp(rfh + RFH::kSignature, signature, 10) == 0;
}

bool RASSignatureKnown(uint8_t const* rfh) { return RASSignatureIs(rfh, "COMPOSE02") || RASSignatureIs(rfh, "COMPOSE03"); }

void RASPreviewSize(int width, int height, int* previewWidth, int* previewHeight)
{
    auto sizes = [&](int g, int* pw, int* ph) {
        *pw = int((int64_t(width) + g - 1) / g);
        *ph = int((int64_t(height) + g - 1) / g);
    };
    int first = int((int64_t(width) + 255) / 256);
    int other = int((int64_t(height) + 255) / 256);
    if (other > first)
        first = other;
    // An empty page would otherwise give a factor of 0 and a division by it.
    if (first < 1)
        first = 1;
    // A 1000 x 1000 page starts at factor 4 with width 250, not a multiple of 4, and goes on to
    // factor 5 and 200 x 200. A 5 x 5 page is too small to search and becomes 8 x 5.
    int g = first, pw = 0, ph = 0;
    sizes(g, &pw, &ph);
    if (pw % 4 != 0) {
        // A larger factor may give a width of whole words while the preview
        // is still large; otherwise the first size with its width rounded up.
        while (pw % 4 != 0 && (pw > 127 || ph > 127)) {
            ++g;
            sizes(g, &pw, &ph);
        }
        if (pw % 4 != 0 || pw == 0 || ph == 0) {
            sizes(first, &pw, &ph);
            pw = (pw + 3) & ~3;
        }
    }
    *previewWidth = pw;
    *previewHeight = ph;
}

void MakeRASViewHeader(uint8_t* header, int depth, uint32_t bytesPerLine, int entries, int bandHeight,
                       uint32_t lines)
{
    std::memset(header, 0, kViewHeaderSize);
    header[View::kKind] = 21;
    header[View::kFlags] = 0x82;
    header[View::kBitsPerSample] = uint8_t(depth);
    PutLE32(header + View::kBytesPerLine, bytesPerLine);
    PutLE32(header + View::kHeaderSize, 0);
    PutLE16(header + View::kEntries, uint32_t(entries));
    PutLE16(header + View::kBandHeight, uint32_t(bandHeight));
    PutLE32(header + View::kLines, lines);
    // Computed last, from the finished header; a field changed afterwards needs a new check byte.
    header[View::kCheck] = RASHeaderChecksum(header);
}
