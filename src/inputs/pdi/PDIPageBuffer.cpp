/*
 * Presents a PDI file as a one-bit, one-channel page whose bands are single raster lines.
 * ReadHeader loads the header into m_Header and checks signature, length and version; ParseHeader
 * turns the number fields into page size and resolution; ReadBandTable derives the line lengths
 * that BandSize and ReadRawBand use. They must run in that order, since each works from what the
 * one before stored.
 */
#include "inputs/pdi/PDIPageBuffer.h"

#include "foundation/Format.h"
#include "foundation/Translate.h"
#include "inputs/pdi/PDIPageBufferWriter.h"

#include <cmath>
#include <cstring>
#include <new>

CPageBufferWriter* CPDIPageBuffer::NewPageBufferWriter() { return new (std::nothrow) CPDIPageBufferWriter; }

CPageBuffer* CPDIPageBuffer::NewPageBuffer() { return new (std::nothrow) CPDIPageBuffer; }

void CPDIPageBuffer::GetHeaderBlock(uint8_t* header) const { std::memcpy(header, m_Header, kPDIHeaderSize); }

// Also returns true for a number that does not fit 32 bits, with *inRange false and *value left as
// it was, so callers must test inRange before using the value. A missing terminator or bad syntax
// is reported here and returns false.
bool CPDIPageBuffer::HeaderNumber(int offset, int width, char const* name, int* value, bool* inRange)
{
    char message[96] = "Corrupt Image.";
    *inRange = true;
    switch (ReadPDINumber(m_Header, offset, width, value)) {
    case kPDINumberRead: return true;
    case kPDINumberRange: *inRange = false; return true;
    case kPDINumberNoEnd: FormatString(message, sizeof message, "Corrupt Image (scan error: %s).", name); break;
    case kPDINumberSyntax: FormatString(message, sizeof message, "Corrupt Image (parse error: %s).", name); break;
    }
    return Report(message);
}

bool CPDIPageBuffer::ReadHeader()
{
    if (!ReadExact(0, m_Header, kPDIHeaderSize, "Corrupt Image (LFH error).", "Corrupt Image (LFH error)."))
        return false;
    // The signature with its terminator, as one text.
    if (std::memcmp(m_Header + PDIHeader::kSignature, kPDISignature, PDIHeader::kSignatureSize + 1) != 0)
        return Report("Unknown image type (signature).");
    int length = 0;
    bool inRange = true;
    if (!HeaderNumber(PDIHeader::kHeaderLength, PDIHeader::kHeaderLengthSize, "header length", &length, &inRange))
        return false;
    if (!inRange || length != kPDIHeaderSize)
        return Report("Corrupt Image (header length error).");
    // The version's terminator is checked with its text, so "3.001" is refused.
    if (m_Header[PDIHeader::kVersion + 4] != 0 || std::memcmp(m_Header + PDIHeader::kVersion, "3.00", 4) != 0)
        return Report("Unknown image type (ver).");
    return true;
}

bool CPDIPageBuffer::ParseHeader(bool)
{
    m_Version = 20;
    m_WaterMarkRip = false;
    m_JobNumber = 1;
    m_PageNumber = 1;
    m_CtCopies = 0;
    if (!SetHeaderString(m_DevName, TranslateMessage("PDI Device")) ||
        !SetHeaderString(m_JobName, TranslateMessage("noname")) || !SetHeaderString(m_PageSide, "") ||
        !SetHeaderString(m_PageSetup, ""))
        return MemoryFailure();

    // Positive numbers of their fields, each with its three messages.
    struct SField {
        int offset;
        int width;
        char const* name;
        int* value;
    };
    int xdpmm = 0, ydpmm = 0, lineLength = 0, lastMark = 0;
    auto read = [&](SField const& f) {
        bool inRange = true;
        if (!HeaderNumber(f.offset, f.width, f.name, f.value, &inRange))
            return false;
        if (inRange && *f.value > 0)
            return true;
        char message[96];
        FormatString(message, sizeof message, "Corrupt Image (%s error).", f.name);
        return Report(message);
    };
    if (!read({PDIHeader::kXDotsPerMM, PDIHeader::kDotsPerMMSize, "xdpmm", &xdpmm}) ||
        !read({PDIHeader::kYDotsPerMM, PDIHeader::kDotsPerMMSize, "ydpmm", &ydpmm}))
        return false;
    // Tenths of a dot per inch.
    long long x10 = std::llround(25.4 * xdpmm * 10.0);
    long long y10 = std::llround(25.4 * ydpmm * 10.0);
    // The rounded tenths split into whole and fraction: 47 dots per mm are 1193.8 dpi, so x10 is
    // 11938, m_XResolution 1193 and m_XResFrac 0.8.
    m_XResolution = int(x10 / 10);
    m_XResFrac = double(x10 - 10LL * m_XResolution) * 0.1;
    m_YResolution = int(y10 / 10);
    m_YResFrac = double(y10 - 10LL * m_YResolution) * 0.1;

    m_RasterDepth = 1;
    m_ChannelCount = 1;
    m_ColorantFamily = kFamilyCMYK;
    m_InterleavingStyle = 1;
    m_ImageNegate = false;
    if (!read({PDIHeader::kLineLength, PDIHeader::kLineLengthSize, "line length", &lineLength}) ||
        !read({PDIHeader::kLastMark, PDIHeader::kLastMarkSize, "last mark", &lastMark}))
        return false;
    // The header gives bytes, not pixels, so the width is a multiple of 8: a page 1001 pixels wide
    // takes 126 bytes a line and reads back as 1008.
    long long width = 8LL * lineLength;
    if (width > 0x7FFFFFFFLL)
        return Report("Corrupt PDI file (width/height).");
    m_ImageHeight = lastMark;
    m_ImageWidth = int(width);

    m_BandHeight = 1;
    m_HighByteFirst = true;
    m_CompType = 27;
    if (!CreateColorEntries())
        return false;
    static uint8_t const black[3] = {0, 0, 0};
    if (!ColorEntry(0)->SetColorName("Black"))
        return MemoryFailure();
    SetColorantRGB(0, black, false);
    SetColorantRGB(0, black, true);
    if (!BuildPGBHeader())
        return MemoryFailure();
    return true;
}

bool CPDIPageBuffer::ReadBandTable(bool)
{
    // The width is 8 times the header's line length, so this gives that length back; 126 bytes
    // then round up to 128.
    m_LineLength = int((int64_t(m_ImageWidth) + 7) / 8);
    m_RoundedLength = (m_LineLength + 3) & ~3;
    return true;
}

int CPDIPageBuffer::BandSize(int line)
{
    if (line < 0 || line >= m_ImageHeight)
        return 0;
    return m_RoundedLength;
}

bool CPDIPageBuffer::ReadRawBand(int line, void* dest, unsigned)
{
    // m_RoundedLength is 0 until ReadBandTable has run, so an earlier read fails here.
    if (line < 0 || line >= m_ImageHeight || m_RoundedLength <= 0)
        return ReadFailure("File read error.");
    auto* bytes = static_cast<uint8_t*>(dest);
    // dest must hold BandSize bytes. With 126 bytes a line the last two are padding, which the
    // file does not store.
    std::memset(bytes + m_LineLength, 0, size_t(m_RoundedLength - m_LineLength));
    return ReadBandBytes(kPDIHeaderSize + int64_t(line) * m_LineLength, bytes, size_t(m_LineLength));
}
