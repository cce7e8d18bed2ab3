// RAS (EWF) page-buffer files: a main header (RFH), a chain of header blocks,
// a small colour thumbnail and, per channel, a "view": a 32-byte view
// header, a table of band ends and the channel's bit-run coded bands.
//
//     RFH      0                   484 bytes
//     ext      RFH 448 (u16)       RFH 450 (u16) bytes, opaque
//     thumb    RFH 452             RFH 456 x RFH 458 pixels, 3 bytes each
//                                  (blue, green, red), bottom row first
//     NPHI     RFH 460             116 bytes
//     NRFP     NPHI 108            128 bytes
//     CInfo    NPHI 8              NPHI 4 records of 72 bytes
//     RFC      NRFP 124            NRFP 44 records of 84 bytes
//     CImage   NPHI 112            NPHI 2 entries of 8: view size, offset
//     views    CImage entries
//
// Every number is little-endian. The blocks are kept as their file bytes
// and read and written through the field accessors below, so fields that
// are not interpreted are copied exactly.
//
// A view: the view header (see kView*), n u32 entries (entry i: the offset
// from the view header of the 0xBE byte that ends full band i), then the
// bands from the top of the page; a last band of fewer lines has no end
// byte and runs to the end of the view. n = lines / band height: 0 for a
// channel shorter than one band (older writers wrote 1 then, with the end
// of the view as its end; readers take both).
#pragma once

#include <cstdint>
#include <string>

constexpr int kRFHSize = 484;
constexpr int kNPHISize = 116;
constexpr int kNRFPSize = 128;
constexpr int kCInfoSize = 72;
constexpr int kRFCSize = 84;
constexpr int kCImageSize = 8;
constexpr int kViewHeaderSize = 32;
constexpr uint8_t kRASBandEnd = 0xBE;
constexpr int kRASMaxChannels = 1024;

namespace RFH {
constexpr int kSignature = 0;     // "COMPOSE02" or "COMPOSE03" and a zero byte
constexpr int kVersion1 = 12;     // u16, 0
constexpr int kVersion2 = 14;     // u16, 4
constexpr int kPlatformByte = 16; // 0
constexpr int kXResolution = 24;  // u32 dpi
constexpr int kYResolution = 28;
constexpr int kNegate = 32;
constexpr int kWidth = 60;
constexpr int kHeight = 64;
constexpr int kLineLength = 68;   // bits
constexpr int kJobNumber = 76;
constexpr int kPageNumber = 80;
constexpr int kJobName = 84;
constexpr int kJobNameSize = 256;
constexpr int kRasterType = 340;  // 6
constexpr int kColorName = 344;
constexpr int kColorNameSize = 34;
constexpr int kCompression = 378; // u16, 3
constexpr int kDeviceName = 380;
constexpr int kDeviceNameSize = 32;
constexpr int kPlatform = 412;    // 2
constexpr int kExtensionOffset = 448; // u16
constexpr int kExtensionSize = 450;   // u16
constexpr int kThumbnailOffset = 452;
constexpr int kThumbnailWidth = 456;  // u16
constexpr int kThumbnailHeight = 458; // u16
constexpr int kNPHIOffset = 460;
} // namespace RFH

namespace NPHI {
constexpr int kBitsPerSample = 0; // u16
constexpr int kChannels = 2;      // u16
constexpr int kCInfoCount = 4;
constexpr int kCInfoOffset = 8;
constexpr int kColorSpace = 44;
constexpr int kColorSpaceSize = 64;
constexpr int kNRFPOffset = 108;
constexpr int kCImageOffset = 112;
} // namespace NPHI

namespace NRFP {
constexpr int kRFCCount = 44;
constexpr int kRFCOffset = 124;
} // namespace NRFP

namespace CInfo {
constexpr int kName = 0;
constexpr int kNameSize = 64;
constexpr int kChannel = 64;
constexpr int kColor = 68; // red bits 0-7, green 8-15, blue 16-23
} // namespace CInfo

namespace View {
constexpr int kKind = 0;          // 21
constexpr int kFlags = 1;         // bit 7 view mode, bits 0-1 coding dimension (1: refused)
constexpr int kBitsPerSample = 3;
constexpr int kBytesPerLine = 4;
constexpr int kHeaderSize = 8;    // 0
constexpr int kEntries = 12;      // s16 n
constexpr int kBandHeight = 14;   // s16
constexpr int kLines = 16;
constexpr int kCheck = 31;
} // namespace View

inline uint16_t GetLE16(uint8_t const* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t GetLE32(uint8_t const* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void PutLE16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void PutLE32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// The text of a field: its bytes up to the first zero, or all of them.
std::string RASFieldText(uint8_t const* field, int width);
// Stores text zero-filled in a field of width bytes; false, nothing
// changed, when it has width bytes or more (no room for its terminator).
bool SetRASFieldText(uint8_t* field, int width, char const* text);

// Whether the RFH carries one of the two signatures; which.
bool RASSignatureKnown(uint8_t const* rfh);
bool RASSignatureIs(uint8_t const* rfh, char const* signature);

// The size of the thumbnail preview of a width x height page (the larger
// side at most 256, the width a multiple of 4 where it can be).
void RASPreviewSize(int width, int height, int* previewWidth, int* previewHeight);

// n of a view of this many lines and band height (0 below one band).
inline int RASViewEntries(int64_t lines, int64_t bandHeight) { return bandHeight > 0 ? int(lines / bandHeight) : 0; }

// Fills a view header (check byte included).
void MakeRASViewHeader(uint8_t* header, int depth, uint32_t bytesPerLine, int entries, int bandHeight,
                       uint32_t lines);
