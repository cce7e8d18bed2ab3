/*
 * Reads a LEN file as a page buffer in which every band is one line. ReadHeader loads the LFH and
 * the optional blocks, ParseHeader checks them, fills in the page description and sizes the decode
 * buffers, and ReadBandTable turns the line table into offsets and lengths. After that,
 * ReadRawBand fetches a line's stored bytes and DecompressBand turns them into a row of host-order
 * words. The order matters, because ReadBandTable checks lines against the capacity set by
 * ParseHeader, and the line methods accept only lines below m_Entries. m_Work, m_Codes and the
 * inflate stream are shared by all lines, so one object decodes one line at a time.
 */
#include "inputs/len/LENPageBuffer.h"

#include "foundation/Memory.h"
#include "foundation/Translate.h"
#include "foundation/codecs/CodecCommon.h"
#include "foundation/codecs/RunLengthCodec.h"
#include "inputs/len/LENPageBufferWriter.h"

#include <zlib.h>

#include <bit>
#include <climits>
#include <cstring>
#include <new>

namespace {

constexpr char kTablesError[] = "Corrupt LEN file (tables).";
constexpr char kSizeError[] = "Corrupt LEN file (width/height).";
constexpr char kDecodeError[] = "Corrupt Image (Decompress error).";

// Bytes the zlib output of one line may take: its codes never need more.
int64_t CodesCapacity(int width) { return int64_t(width) * 8 + 8192; }

} // namespace

CLENPageBuffer::~CLENPageBuffer()
{
    ReleaseTables();
    FreeMemory(m_Work);
    FreeMemory(m_Codes);
    if (m_Inflate != nullptr) {
        // inflateEnd is called only if inflateInit succeeded; a stream that never got that far is
        // just deleted.
        if (m_InflateReady)
            inflateEnd(m_Inflate);
        delete m_Inflate;
    }
}

void CLENPageBuffer::ReleaseTables()
{
    FreeMemory(m_LineOffsets);
    FreeMemory(m_LineSizes);
    m_LineOffsets = nullptr;
    m_LineSizes = nullptr;
    // With no entries, the range checks in the line methods turn every line away before they touch
    // the null arrays.
    m_Entries = 0;
}

CPageBufferWriter* CLENPageBuffer::NewPageBufferWriter() { return new (std::nothrow) CLENPageBufferWriter; }

CPageBuffer* CLENPageBuffer::NewPageBuffer() { return new (std::nothrow) CLENPageBuffer; }

// Hands CLENFile what it needs to write a copy. The LFH is the one in memory, in host order and
// with the authentication words as ReadAuthenticationChain left them, which may differ from the
// file's.
void CLENPageBuffer::GetHeaderBlocks(SLENHeaderBlocks* blocks) const
{
    blocks->LFH = m_LFH;
    std::memcpy(blocks->SecondBlock, m_SecondBlock, sizeof m_SecondBlock);
    blocks->AuthLength = m_AuthLength;
    std::memcpy(blocks->MD5Block, m_MD5Block, sizeof m_MD5Block);
}

int64_t CLENPageBuffer::LineOffset(int line) const
{
    // -1 stands both for a line outside the table and for one that is not stored.
    if (line < 0 || line >= m_Entries || m_LineSizes[line] == 0)
        return -1;
    return m_LineOffsets[line];
}

// ---- Header -------------------------------------------------------------------------------

bool CLENPageBuffer::ReadHeader()
{
    uint8_t bytes[kLFHSize];
    if (!ReadExact(0, bytes, kLFHSize, "Corrupt Image (LFH error).", "Corrupt Image (LFH error)."))
        return false;
    LoadLFH(bytes, &m_LFH);
    uint32_t tag = m_LFH[kLFHTypeTag];
    // The tag is kept as read, so either order is accepted and it says nothing about the file's
    // byte order. The mark checked next decides that.
    if (tag != kLENTypeTag && tag != kLENTypeTagSwapped)
        return Report("Unknown image type (lsb).");
    uint32_t mark = m_LFH[kLFHByteOrder];
    if (mark != kLENByteOrderMark && mark != kLENByteOrderSwapped)
        return Report("Unknown image type (s123).");
    if (m_LFH[kLFHSecondBlock] != 0 &&
        !ReadExact(m_LFH[kLFHSecondBlock], m_SecondBlock, kLENSecondBlockSize, "Corrupt Image (LFH Offset Seek error).",
                   "Corrupt Image (LFH Offset Read error)."))
        return false;
    return ReadAuthenticationChain();
}

// Walks the chain until it finds the block with the digest, then brings the LFH words into line
// with the result. A chain without such a block is no error: it is treated as if the file had no
// authentication at all.
bool CLENPageBuffer::ReadAuthenticationChain()
{
    bool found = false;
    int64_t position = m_LFH[kLFHAuthOffset];
    if (position != 0) {
        bool const swapped = LENSwapped(m_LFH);
        // Every block takes at least its length word, so a walk past the
        // file's end stops at the first read there.
        for (uint32_t k = 0; k < m_LFH[kLFHAuthCount]; ++k) {
            uint8_t word[4];
            if (!ReadExact(position, word, 4, "Corrupt Image (Auth Length Seek error).",
                           "Corrupt Image (Auth Length Read error)."))
                return false;
            uint32_t length;
            std::memcpy(&length, word, 4);
            length = ConvertLENWord(length, swapped);
            if (length == kLENMD5BlockSize) {
                if (!ReadExact(position + 4, m_MD5Block, kLENMD5BlockSize, "Corrupt Image (Auth Block Read error).",
                               "Corrupt Image (Auth Block Read error)."))
                    return false;
                // Four bytes are compared, so the zero after "MD5" must match too.
                if (std::memcmp(m_MD5Block, "MD5", 4) == 0) {
                    found = true;
                    break;
                }
            }
            // The length does not count its own word: a block of 100 bytes at 5000 puts the next
            // one at 5104. The sum is 64-bit, so a huge length cannot wrap back into the file.
            position += int64_t(length) + 4;
        }
    }
    if (found) {
        // A writer copies just the one block that was found, so the count becomes 1 however long
        // the chain was.
        m_LFH[kLFHAuthCount] = 1;
        m_AuthLength = kLENMD5BlockSize;
    } else {
        // CLENFile forms and stores a digest only while this word is not 0, so clearing it makes
        // copies go without one.
        m_LFH[kLFHAuthOffset] = 0;
        m_LFH[kLFHAuthCount] = 0;
        m_AuthLength = 0;
        // A block of the right length but without the "MD5" start may have been read into the
        // buffer.
        std::memset(m_MD5Block, 0, sizeof m_MD5Block);
    }
    return true;
}

bool CLENPageBuffer::ParseHeader(bool)
{
    m_Version = 20;
    m_WaterMarkRip = false;
    m_JobNumber = 1;
    m_PageNumber = 1;
    m_CtCopies = 0;
    if (!SetHeaderString(m_DevName, TranslateMessage("LEN Device")) ||
        !SetHeaderString(m_JobName, TranslateMessage("noname")) || !SetHeaderString(m_PageSide, "") ||
        !SetHeaderString(m_PageSetup, ""))
        return MemoryFailure();

    // Dots per mm times 25.4 gives dots per inch: 24 dots per mm is 609.6 dpi. The line pitch is
    // mm per line, so the next call divides instead.
    LENResolution(25.4 * double(LENFloat(m_LFH[kLFHDotsPerMM])), &m_XResolution, &m_XResFrac);
    LENResolution(25.4 / double(LENFloat(m_LFH[kLFHLinePitch])), &m_YResolution, &m_YResFrac);

    m_RasterDepth = 1;
    m_ChannelCount = 1;
    m_ColorantFamily = kFamilyCMYK;
    m_InterleavingStyle = 1;
    m_ImageNegate = false;
    int32_t height = int32_t(m_LFH[kLFHHeight]);
    int32_t width = int32_t(m_LFH[kLFHWidth]);
    // Header words of 2^31 or more turn negative in the casts above and are refused here as well.
    if (height < 0 || width < 0 || width > kLENMaxWidth)
        return Report(kSizeError);
    m_ImageHeight = height;
    m_ImageWidth = width;

    // The line table, one word a line, lies in the file after the LFH: the
    // height cannot ask for more than the file holds.
    int64_t table = m_LFH[kLFHLineTable];
    int64_t size = SourceSize();
    // The table's start is compared with the file size before the subtraction. A table at 10000 in
    // a file of 14000 bytes has room for 1000 lines at most, and a greater height is refused
    // before anything is allocated for it.
    if (table < kLENDataOffset || size < 0 || table > size || (size - table) / 4 < height)
        return Report(kTablesError);

    // A width of 0 is sized as 1 pixel, so the work area is never computed from an empty line.
    int64_t aligned = AlignedCodecWidth(width > 0 ? width : 1, 32);
    int64_t workBytes = (aligned + 4) * 4;
    int64_t codes = CodesCapacity(width);
    FreeMemory(m_Work);
    FreeMemory(m_Codes);
    m_Work = static_cast<int32_t*>(AllocateMemory(unsigned(workBytes)));
    m_Codes = static_cast<uint8_t*>(AllocateMemory(unsigned(codes)));
    // This is the limit for a line's stored bytes in ReadBandTable as well as for its inflated
    // codes in DecompressBand.
    m_CodesCapacity = int(codes);
    if (m_Work == nullptr || m_Codes == nullptr)
        return MemoryFailure();

    // A second block must follow the table directly: with the table at 10000 and 1000 lines, only
    // 14000 is accepted.
    if (m_LFH[kLFHSecondBlock] != 0 && int64_t(m_LFH[kLFHSecondBlock]) - table != 4 * int64_t(height))
        return Report(kTablesError);

    m_BandHeight = 1;
    // Rows are decoded into host-order words, so this follows the host and not the file's byte
    // order.
    m_HighByteFirst = std::endian::native == std::endian::big;
    uint32_t compression = m_LFH[kLFHCompression];
    if (!LENCompressionKnown(compression))
        return Report("Unknown LEN compression format.");
    m_CompType = LENCompType(compression);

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

bool CLENPageBuffer::ReadBandTable(bool)
{
    ReleaseTables();
    int const height = m_ImageHeight;
    if (height <= 0)
        return true;
    m_LineOffsets = static_cast<int64_t*>(AllocateMemory(unsigned(height) * 8u));
    m_LineSizes = static_cast<uint32_t*>(AllocateMemory(unsigned(height) * 4u));
    // Tested before either array is used: for heights above 268435455 the sizes asked for cannot
    // be relied on, and both arrays are released.
    if (uint64_t(height) * 8 > uint64_t(INT_MAX) || m_LineOffsets == nullptr || m_LineSizes == nullptr) {
        ReleaseTables();
        return MemoryFailure();
    }
    int64_t const table = m_LFH[kLFHLineTable];
    // m_LineSizes first holds the raw table words. The loop below replaces each with a length, so
    // no second buffer is needed.
    if (!ReadExact(table, m_LineSizes, size_t(height) * 4, "Corrupt Image (LFH Seek error).",
                   "Corrupt Image (LFH Read error).")) {
        ReleaseTables();
        return false;
    }
    ConvertLENWords(m_LineSizes, height, LENSwapped(m_LFH));
    // From the last line up: a stored line runs to the next stored line
    // below it, the last one to the table. Offsets must rise down the page
    // and stay inside the line data; a line can be no longer than its codes.
    int64_t end = table;
    for (int i = height - 1; i >= 0; --i) {
        uint32_t entry = m_LineSizes[i];
        if (entry == kLENNoLine) {
            m_LineSizes[i] = 0;
            m_LineOffsets[i] = 0;
            continue;
        }
        // Equal offsets are refused too, so a stored line has at least one byte and length 0 is
        // free to mean "not stored".
        if (int64_t(entry) < kLENDataOffset || int64_t(entry) >= end || end - int64_t(entry) > m_CodesCapacity) {
            ReleaseTables();
            return Report(kTablesError);
        }
        m_LineSizes[i] = uint32_t(end - int64_t(entry));
        m_LineOffsets[i] = entry;
        // Only stored lines move the end; a line that is not stored leaves it for the next one
        // above.
        end = entry;
    }
    // Set last, so the line methods see entries only once the whole table has passed.
    m_Entries = height;
    return true;
}

// ---- Lines ----------------------------------------------------------------------------------

int CLENPageBuffer::BandSize(int line)
{
    if (line < 0 || line >= m_Entries)
        return 0;
    return int(m_LineSizes[line]);
}

// A line that is not stored has no codes, so it must not go to DecompressBand, which refuses a
// size of 0.
bool CLENPageBuffer::BandCompressed(int line) { return BandSize(line) != 0; }

bool CLENPageBuffer::ReadRawBand(int line, void* dest, unsigned size)
{
    // A caller may ask for less than the whole line, but not for bytes that belong to the next
    // one.
    if (line < 0 || line >= m_Entries || size > m_LineSizes[line])
        return ReadFailure("File read error.");
    return ReadBandBytes(m_LineOffsets[line], dest, size);
}

// Decodes codes in the file's byte order, or in the opposite one with otherOrder. With exact,
// codes that do not describe the width precisely are refused before dest is touched, so the caller
// can try another reading on the same row.
bool CLENPageBuffer::DecodeCodes(uint32_t* dest, uint8_t const* codes, int length, bool otherOrder, bool exact)
{
    bool const bigEndian = LENFileBigEndian(m_LFH) != otherOrder;
    if (exact && !LENCodesExact(codes, length, m_ImageWidth, LENWordCodes(m_LFH[kLFHCompression]), bigEndian))
        return false;
    bool swapPairs = false;
    uint32_t flags = LENCodeFlags(m_LFH[kLFHCompression], bigEndian, &swapPairs);
    if (!swapPairs)
        return DecodeRunLengthLine(dest, m_ImageWidth, 1, 32, codes, length, m_Work, flags);
    // Low byte first on a big-endian host: the codes in high-first form.
    if (length > m_CodesCapacity)
        return false;
    // The caller's source is const and may not be changed, so the exchange is done in m_Codes.
    // Inflated codes are already there.
    if (codes != m_Codes)
        std::memmove(m_Codes, codes, size_t(length));
    SwapLENCodePairs(m_Codes, length);
    bool ok = DecodeRunLengthLine(dest, m_ImageWidth, 1, 32, m_Codes, length, m_Work, flags);
    // Exchanged back, because DecompressBand may pass the same m_Codes in again for its next
    // attempt.
    SwapLENCodePairs(m_Codes, length);
    return ok;
}

// Turns one line's stored bytes into a row, through inflate first if the compression has zlib. The
// line number serves only for the range check; the data comes entirely from src.
bool CLENPageBuffer::DecompressBand(void* dest, int, int lines, void const* src, int srcSize, bool, int line)
{
    if (m_Work == nullptr || m_Codes == nullptr || lines != 1 || src == nullptr || srcSize <= 0 || line < 0 ||
        line >= m_Entries)
        return ReadFailure(kDecodeError);
    uint32_t const compression = m_LFH[kLFHCompression];
    auto const* codes = static_cast<uint8_t const*>(src);
    int length = srcSize;
    if (LENZlib(compression)) {
        if (m_Inflate == nullptr) {
            m_Inflate = new (std::nothrow) z_stream{};
            if (m_Inflate == nullptr)
                return MemoryFailure();
        }
        // The stream is set up once and then only reset, which keeps zlib's state allocated from
        // line to line.
        if (!m_InflateReady) {
            if (inflateInit(m_Inflate) != Z_OK)
                return MemoryFailure();
            m_InflateReady = true;
        } else if (inflateReset(m_Inflate) != Z_OK) {
            return ReadFailure(kDecodeError);
        }
        m_Inflate->next_in = const_cast<Bytef*>(codes);
        m_Inflate->avail_in = uInt(srcSize);
        m_Inflate->next_out = m_Codes;
        // Codes that need more than this leave the stream unfinished, so the check below rejects
        // them and nothing is written past m_Codes.
        m_Inflate->avail_out = uInt(m_CodesCapacity);
        // One whole stream and nothing after it.
        if (inflate(m_Inflate, Z_FINISH) != Z_STREAM_END || m_Inflate->avail_in != 0)
            return ReadFailure(kDecodeError);
        codes = m_Codes;
        length = m_CodesCapacity - int(m_Inflate->avail_out);
    }
    auto* row = static_cast<uint32_t*>(dest);
    bool decoded = false;
    // Byte codes have no byte order, so one attempt without the exact test is enough.
    if (!LENWordCodes(compression)) {
        decoded = DecodeCodes(row, codes, length, false, false);
    } else if (DecodeCodes(row, codes, length, false, true)) {
        // Codes that fit the width exactly in the file's order, else exactly
        // in the other order, else as the decoder takes them in the file's.
        decoded = true;
    } else if (DecodeCodes(row, codes, length, true, true)) {
        // Counts the lines that fitted only when read against the byte order the header claims.
        ++m_OtherOrderLines;
        decoded = true;
    } else {
        decoded = DecodeCodes(row, codes, length, false, false);
    }
    if (!decoded)
        return ReadFailure(kDecodeError);
    // The decoder gives the bits past the width the colour after the last
    // run; rows keep them clear.
    if (int rest = m_ImageWidth % 32; rest != 0)
        row[m_ImageWidth / 32] &= ~(0xFFFFFFFFu >> rest);
    return true;
}
