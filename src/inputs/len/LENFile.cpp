/*
 * Writes a one-bit raster as an LFH, the coded lines and then the tables that describe them.
 * Create opens the file and allocates the per-line arrays, WriteHeader puts a first LFH at offset
 * 0 and keeps a copy that later steps patch, and WriteLine appends a line and records its place
 * and size. WriteTables turns those records into the line table, puts the other blocks after it
 * and rewrites the LFH with the final offsets. Calls must come in that order: m_HeaderWritten and
 * m_NextLine make WriteLine refuse a line that comes too early, out of turn or twice.
 */
#include "inputs/len/LENFile.h"

#include "foundation/Memory.h"
#include "foundation/codecs/RunLengthCodec.h"

#include <zlib.h>

#include <climits>
#include <cstring>
#include <new>

CLENFile::~CLENFile()
{
    FreeBlocks();
    if (m_Deflate != nullptr) {
        // deflateEnd belongs only to a stream that deflateInit has set up; one whose init failed
        // is just deleted.
        if (m_DeflateReady)
            deflateEnd(m_Deflate);
        delete m_Deflate;
    }
}

void CLENFile::FreeBlocks()
{
    FreeMemory(m_Row);
    FreeMemory(m_Sizes);
    FreeMemory(m_Offsets);
    FreeMemory(m_Coded);
    FreeMemory(m_Zlib);
    // Create calls this again before it allocates, and WriteHeader takes a null m_Row to mean
    // there are no buffers, so no old pointer may stay behind.
    m_Row = nullptr;
    m_Sizes = nullptr;
    m_Offsets = nullptr;
    m_Coded = nullptr;
    m_Zlib = nullptr;
}

bool CLENFile::Create(char const* path, int width, int height, int depth, int)
{
    if (FileIsOpen() || depth != 1 || width <= 0 || height < 0 || width > kLENMaxWidth)
        return false;
    int rowBytes = RunLengthEncodeWorkSize(width, 1, 32);
    // CLENPageBuffer refuses lines longer than this same width * 8 + 8192, so the limit here must
    // not outgrow the reader's. A width of 2400 gives 27392 bytes.
    int64_t coded = int64_t(width) * 8 + 8192;
    // Heights above 268435455 stop here, which keeps the unsigned array sizes below from wrapping.
    if (rowBytes < 0 || uint64_t(height) * 8 > uint64_t(INT_MAX))
        return false;
    if (!CreateFile(path))
        return false;
    FreeBlocks();
    m_Row = static_cast<uint8_t*>(AllocateMemory(unsigned(rowBytes)));
    // The spare entry keeps the request above zero bytes when the height is 0.
    m_Sizes = static_cast<uint32_t*>(AllocateMemory(unsigned(height) * 4u + 4u));
    m_Offsets = static_cast<int64_t*>(AllocateMemory(unsigned(height) * 8u + 8u));
    m_Coded = static_cast<uint8_t*>(AllocateMemory(unsigned(coded + 1)));
    m_Zlib = static_cast<uint8_t*>(AllocateMemory(unsigned(coded + 1)));
    if (m_Row == nullptr || m_Sizes == nullptr || m_Offsets == nullptr || m_Coded == nullptr || m_Zlib == nullptr) {
        FreeBlocks();
        CloseFile(true);
        return false;
    }
    // Size 0 means "not stored" to WriteTables, so rows that are never written still get a valid
    // table entry.
    std::memset(m_Sizes, 0, size_t(height) * 4);
    std::memset(m_Offsets, 0, size_t(height) * 8);
    m_CodedCapacity = int(coded);
    m_Width = width;
    m_Height = height;
    m_NextLine = 0;
    m_HeaderWritten = false;
    m_MD5.Reset();
    return true;
}

bool CLENFile::WriteHeader(SLENHeaderBlocks const& blocks)
{
    if (!FileIsOpen() || m_Row == nullptr || !LENCompressionKnown(blocks.LFH[kLFHCompression]))
        return false;
    m_Blocks = blocks;
    m_Blocks.LFH[kLFHWidth] = uint32_t(m_Width);
    m_Blocks.LFH[kLFHHeight] = uint32_t(m_Height);
    uint8_t bytes[kLFHSize];
    StoreLFH(m_Blocks.LFH, bytes);
    if (!WriteAt(0, bytes, kLFHSize))
        return false;
    m_HeaderWritten = true;
    return true;
}

// Compresses one line into m_Zlib with a single call. Z_FINISH returns Z_STREAM_END only when the
// whole stream fitted into m_CodedCapacity, so a full buffer counts as a failure and never as a
// shortened line.
bool CLENFile::Deflate(uint8_t const* codes, int length, int* written)
{
    if (m_Deflate == nullptr) {
        m_Deflate = new (std::nothrow) z_stream{};
        if (m_Deflate == nullptr)
            return false;
    }
    // One stream per line, as compress2 at level 9 makes it.
    if (!m_DeflateReady) {
        if (deflateInit(m_Deflate, 9) != Z_OK)
            return false;
        m_DeflateReady = true;
    } else if (deflateReset(m_Deflate) != Z_OK) {
        return false;
    }
    m_Deflate->next_in = const_cast<Bytef*>(codes);
    m_Deflate->avail_in = uInt(length);
    m_Deflate->next_out = m_Zlib;
    m_Deflate->avail_out = uInt(m_CodedCapacity);
    if (deflate(m_Deflate, Z_FINISH) != Z_STREAM_END)
        return false;
    *written = m_CodedCapacity - int(m_Deflate->avail_out);
    return true;
}

bool CLENFile::WriteLine(int line, uint32_t const* row)
{
    if (!m_HeaderWritten || !FileIsOpen() || row == nullptr || line != m_NextLine || line >= m_Height)
        return false;
    SLFH const& lfh = m_Blocks.LFH;
    int64_t offset = line == 0 ? End() : m_Offsets[line - 1] + m_Sizes[line - 1];
    if (lfh[kLFHAuthOffset] != 0) {
        // The digest must take its bytes from m_Row before EncodeRunLengthLine below uses the same
        // buffer as its work area.
        LENDigestLine(row, m_Width, m_Row);
        m_MD5.Update(m_Row, size_t(m_Width + 7) / 8);
    }
    uint32_t const compression = lfh[kLFHCompression];
    bool swapPairs = false;
    uint32_t flags = LENCodeFlags(compression, LENFileBigEndian(lfh), &swapPairs);
    int n = EncodeRunLengthLine(row, m_Width, 1, 32, m_Coded, m_CodedCapacity, m_Row, nullptr, flags);
    if (n < 0)
        return false;
    uint8_t const* bytes = m_Coded;
    if (n > 0) {
        if (swapPairs)
            SwapLENCodePairs(m_Coded, n);
        if (LENZlib(compression)) {
            // The length goes in by value, so n can also receive the compressed size.
            if (!Deflate(m_Coded, n, &n))
                return false;
            bytes = m_Zlib;
        }
        // Checked before the write, with the full height, so that the table and the blocks still
        // fit after this line.
        if (!LENOffsetsFit(offset + n, m_Height) || !WriteAt(offset, bytes, n))
            return false;
    }
    m_Offsets[line] = offset;
    m_Sizes[line] = uint32_t(n);
    ++m_NextLine;
    return true;
}

bool CLENFile::WriteTables(bool flush)
{
    if (!m_HeaderWritten || !FileIsOpen())
        return false;
    SLFH& lfh = m_Blocks.LFH;
    bool const swapped = LENSwapped(lfh);
    int64_t position = End();
    if (m_NextLine > 0)
        position = m_Offsets[m_NextLine - 1] + m_Sizes[m_NextLine - 1];
    if (!LENOffsetsFit(position, m_Height))
        return false;

    // The table, a block of words at a time.
    lfh[kLFHLineTable] = uint32_t(position);
    uint8_t block[4096];
    int fill = 0;
    for (int i = 0; i < m_Height; ++i) {
        uint32_t entry = m_Sizes[i] != 0 ? uint32_t(m_Offsets[i]) : kLENNoLine;
        StoreLENWord(entry, swapped, block + fill);
        fill += 4;
        // 4096 bytes hold 1024 entries. A height of 1500 gives one full write here and one of 1904
        // bytes after the loop.
        if (fill == int(sizeof block)) {
            if (!WriteAt(position, block, fill))
                return false;
            position += fill;
            fill = 0;
        }
    }
    if (fill > 0 && !WriteAt(position, block, fill))
        return false;
    position += fill;

    if (lfh[kLFHSecondBlock] != 0) {
        // The source's offset serves only as a sign that the block exists; its place in this file
        // replaces it.
        lfh[kLFHSecondBlock] = uint32_t(position);
        if (!WriteAt(position, m_Blocks.SecondBlock, kLENSecondBlockSize))
            return false;
        position += kLENSecondBlockSize;
    }
    if (lfh[kLFHAuthOffset] != 0) {
        if (position > int64_t(0xFFFFFFFFu))
            return false;
        m_MD5.Final();
        // Only the digest bytes of the copied block change; the 200 bytes before them stay as the
        // source had them.
        std::memcpy(m_Blocks.MD5Block + kLENDigestOffset, m_MD5.Digest(), CMD5::kDigestSize);
        uint8_t auth[kLENAuthBlockSize];
        StoreLENWord(kLENMD5BlockSize, swapped, auth);
        std::memcpy(auth + 4, m_Blocks.MD5Block, kLENMD5BlockSize);
        lfh[kLFHAuthOffset] = uint32_t(position);
        if (!WriteAt(position, auth, kLENAuthBlockSize))
            return false;
    }
    uint8_t bytes[kLFHSize];
    StoreLFH(lfh, bytes);
    // The LFH goes out last, when the offsets it holds point at blocks already written.
    if (!WriteAt(0, bytes, kLFHSize))
        return false;
    return !flush || Flush();
}

bool CLENFile::Close(bool abandon)
{
    if (!FileIsOpen())
        return true;
    if (abandon)
        return CloseFile(true);
    bool tables = WriteTables(true);
    // The file is closed even when the tables failed, but then as abandoned.
    bool closed = CloseFile(!tables);
    return tables && closed;
}
