/*
 * Reads an EWF page buffer: the header blocks are loaded into memory, translated into the page
 * buffer's general fields, and the view tables of the channels are turned into one list of band
 * offsets and sizes. ReadHeader must come first, since the other steps work from its blocks.
 * ParseHeader follows and sets the band height, channel count and interleaving that ReadBandTable
 * lays its list out with. After that, BandSize, ReadRawBand and DecompressBand serve a band by its
 * index in the list.
 */
#include "inputs/ras/RASPageBuffer.h"

#include "foundation/Memory.h"
#include "foundation/Translate.h"
#include "foundation/codecs/RASCodec.h"
#include "inputs/ras/RASPageBufferWriter.h"

#include <bit>
#include <climits>
#include <cstring>
#include <new>

namespace {

constexpr char kViewTables[] = "Invalid View Tables in EWF file.";
constexpr char kCorrupt[] = "Corrupt EWF file.";

// Blocks the memory allocator can hand out.
constexpr uint64_t kLargestBlock = uint64_t(INT_MAX) - 256;

// A value too large for an int becomes 0 instead of turning negative.
int ToInt(uint32_t v) { return v > uint32_t(INT_MAX) ? 0 : int(v); }

} // namespace

// ---- Counted blocks ------------------------------------------------------------------------------

CRASBytes::~CRASBytes() { Release(); }

void CRASBytes::Release()
{
    FreeMemory(m_Data);
    m_Data = nullptr;
    m_Size = 0;
}

// The old block is given up first, so it is gone even when the new one cannot be had. A size of 0
// succeeds and leaves the pointer null, which callers must allow for. The limit is tested before
// the size is narrowed to unsigned.
bool CRASBytes::Allocate(uint64_t n)
{
    Release();
    if (n == 0)
        return true;
    if (n > kLargestBlock)
        return false;
    m_Data = static_cast<uint8_t*>(AllocateMemory(unsigned(n)));
    if (m_Data == nullptr)
        return false;
    m_Size = n;
    return true;
}

// ---- Page buffer ------------------------------------------------------------------------------------

CRASPageBuffer::~CRASPageBuffer() { ReleaseTables(); }

// With the entry count back at 0, each lookup by index refuses its argument instead of touching
// the freed tables.
void CRASPageBuffer::ReleaseTables()
{
    FreeMemory(m_BandOffsets);
    FreeMemory(m_BandSizes);
    m_BandOffsets = nullptr;
    m_BandSizes = nullptr;
    m_Entries = 0;
}

CPageBufferWriter* CRASPageBuffer::NewPageBufferWriter() { return new (std::nothrow) CRASPageBufferWriter; }

CPageBuffer* CRASPageBuffer::NewPageBuffer() { return new (std::nothrow) CRASPageBuffer; }

// Read from the header block on each call, so it means nothing until ReadHeader has filled that
// block.
int CRASPageBuffer::Channels() const { return GetLE16(m_NPHI + NPHI::kChannels); }

int CRASPageBuffer::ThumbnailWidth() const { return GetLE16(m_RFH + RFH::kThumbnailWidth); }

int CRASPageBuffer::ThumbnailHeight() const { return GetLE16(m_RFH + RFH::kThumbnailHeight); }

int64_t CRASPageBuffer::StoredOffset(int index) const
{
    return index >= 0 && index < m_Entries ? m_BandOffsets[index] : -1;
}

uint32_t CRASPageBuffer::StoredSize(int index) const { return index >= 0 && index < m_Entries ? m_BandSizes[index] : 0; }

// The caller states how many CInfo and RFC records it expects, and gets nothing unless both counts
// agree with the headers.
bool CRASPageBuffer::GetHeaderBlocks(SRASHeaderBlocks* blocks, int cinfoCount, int rfcCount) const
{
    if (uint32_t(cinfoCount) != GetLE32(m_NPHI + NPHI::kCInfoCount) ||
        uint32_t(rfcCount) != GetLE32(m_NRFP + NRFP::kRFCCount))
        return false;
    std::memcpy(blocks->RFH, m_RFH, kRFHSize);
    std::memcpy(blocks->NPHI, m_NPHI, kNPHISize);
    std::memcpy(blocks->NRFP, m_NRFP, kNRFPSize);
    // The vectors may throw when memory runs out; that is turned into the false result used for
    // the other failures.
    try {
        blocks->CInfo.assign(m_CInfo.Data(), m_CInfo.Data() + m_CInfo.Size());
        blocks->RFC.assign(m_RFC.Data(), m_RFC.Data() + m_RFC.Size());
    } catch (std::bad_alloc const&) {
        return false;
    }
    // Unlike the blocks above, the extension and thumbnail are not copied: the pointers belong to
    // this page buffer and last only as long as its blocks do.
    blocks->Extension = m_Extension.Data();
    blocks->ExtensionSize = int(m_Extension.Size());
    blocks->Thumbnail = m_Thumbnail.Data();
    blocks->ThumbnailSize = int64_t(m_Thumbnail.Size());
    return true;
}

// ---- Header blocks ----------------------------------------------------------------------------------

bool CRASPageBuffer::ReadHeader()
{
    if (!ReadExact(0, m_RFH, kRFHSize, "Corrupt Image (RFH Read error).", "Corrupt Image (RFH Read error)."))
        return false;
    if (!RASSignatureKnown(m_RFH))
        return Report("Unknown image type.");
    if (GetLE16(m_RFH + RFH::kVersion1) != 0 || GetLE16(m_RFH + RFH::kVersion2) != 4)
        return Report("Incompatible EWF version.");
    if (m_RFH[RFH::kPlatformByte] != 0 || GetLE32(m_RFH + RFH::kPlatform) != 2)
        return Report("Incompatible EWF platform.");
    if (GetLE32(m_RFH + RFH::kRasterType) != 6)
        return Report("Incompatible EWF raster.");

    // Every block must lie in the file before it is allocated.
    uint64_t thumbnail = uint64_t(ThumbnailWidth()) * 3 * uint64_t(ThumbnailHeight());
    int64_t thumbnailAt = GetLE32(m_RFH + RFH::kThumbnailOffset);
    // A thumbnail with a zero side is taken as absent and its offset is not looked at. One of 200
    // x 250 pixels needs 150000 bytes.
    if (thumbnail > 0) {
        if (!CheckRange(thumbnailAt, thumbnail, "Corrupt Image (Thumbnail Seek error).",
                        "Corrupt Image (Thumbnail Read error)."))
            return false;
        if (!m_Thumbnail.Allocate(thumbnail))
            return MemoryFailure();
        if (!ReadExact(thumbnailAt, m_Thumbnail.Data(), size_t(thumbnail), "Corrupt Image (Thumbnail Seek error).",
                       "Corrupt Image (Thumbnail Read error)."))
            return false;
    }

    if (!ReadExact(GetLE32(m_RFH + RFH::kNPHIOffset), m_NPHI, kNPHISize, "Corrupt Image (NPHI Read error).",
                   "Corrupt Image (NPHI Read error)."))
        return false;
    // The two counts must agree because this one number sizes both the CInfo and the CImage block
    // below.
    uint32_t channels = GetLE16(m_NPHI + NPHI::kChannels);
    if (channels != GetLE32(m_NPHI + NPHI::kCInfoCount))
        return Report("Incompatible NumChannels/NumOfColorantInfo.");
    // Each channel's colour entry costs some 20 KB before any band is read.
    if (channels == 0 || channels > uint32_t(kRASMaxChannels))
        return Report("Corrupt Image (ChannelCount error).");

    if (!ReadExact(GetLE32(m_NPHI + NPHI::kNRFPOffset), m_NRFP, kNRFPSize, "Corrupt Image (NRFP Seek error).",
                   "Corrupt Image (NRFP Read error)."))
        return false;

    // One block to load: where it is kept, its place and length in the file, and the messages for
    // a failed seek and a failed read.
    struct SBlock {
        CRASBytes* block;
        int64_t at;
        uint64_t bytes;
        char const* seek;
        char const* read;
    };
    // Kept in 64 bits so that the count times 84 cannot wrap round to a small length that would
    // pass the range check.
    uint64_t rfcCount = GetLE32(m_NRFP + NRFP::kRFCCount);
    SBlock const blocks[] = {
        {&m_CInfo, GetLE32(m_NPHI + NPHI::kCInfoOffset), uint64_t(channels) * kCInfoSize,
         "Corrupt Image (CInfo Seek error).", "Corrupt Image (CInfo Read error)."},
        {&m_RFC, GetLE32(m_NRFP + NRFP::kRFCOffset), rfcCount * kRFCSize, "Corrupt Image (RFC Seek error).",
         "Corrupt Image (RFC Read error)."},
        {&m_CImage, GetLE32(m_NPHI + NPHI::kCImageOffset), uint64_t(channels) * kCImageSize,
         "Corrupt Image (CImage Seek error).", "Corrupt Image (CImage Read error)."},
        {&m_Extension, GetLE16(m_RFH + RFH::kExtensionOffset), GetLE16(m_RFH + RFH::kExtensionSize),
         "Corrupt Image (RFH Seek error).", "Corrupt Image (RFH Read error)."},
    };
    for (SBlock const& b : blocks) {
        // Released even when the file has no such block, so that bytes from an earlier read do not
        // remain.
        b.block->Release();
        if (b.bytes == 0)
            continue;
        if (!CheckRange(b.at, b.bytes, b.seek, b.read))
            return false;
        if (!b.block->Allocate(b.bytes))
            return MemoryFailure();
        if (!ReadExact(b.at, b.block->Data(), size_t(b.bytes), b.seek, b.read))
            return false;
    }
    return true;
}

bool CRASPageBuffer::ReadViewHeader(int channel, uint8_t* header, int64_t* size, int64_t* offset, bool check)
{
    // The channel's whole 8-byte entry must lie inside the CImage block.
    if (channel < 0 || uint64_t(channel + 1) * kCImageSize > m_CImage.Size())
        return Report("Corrupt Image (Header Seek error).");
    uint8_t const* entry = m_CImage.Data() + int64_t(channel) * kCImageSize;
    *size = GetLE32(entry);
    *offset = GetLE32(entry + 4);
    if (!CheckRange(*offset, 0, "Corrupt Image (Header Seek error).", "Corrupt Image (Header Seek error)."))
        return false;
    // A view is at least its own 32-byte header.
    if (*size <= 31)
        return Report("Corrupt Image (Header Size error).");
    if (!ReadExact(*offset, header, kViewHeaderSize, "Corrupt Image (Header Read error).",
                   "Corrupt Image (Header Read error)."))
        return false;
    if (!RASHeaderChecksumValid(header))
        return Report("Invalid checksum in EWF file.");
    uint8_t flags = header[View::kFlags];
    if ((flags & 3) == 1)
        return Report("Unsupported EWF format file (1D).");
    if ((flags & 0x80) == 0)
        return Report("Unsupported EWF format file (None View Mode).");
    // Both are signed 16-bit fields: a stored value of 0x8000 or more turns negative here and is
    // refused further down.
    int entries = int16_t(GetLE16(header + View::kEntries));
    int bandHeight = int16_t(GetLE16(header + View::kBandHeight));
    int32_t lines = int32_t(GetLE32(header + View::kLines));
    // ParseHeader calls with check off because it takes the page's band height from this very
    // header. ReadBandTable calls with it on, which holds every channel it reads to that height.
    if (check && bandHeight != m_BandHeight)
        return Report("Unsupported EWF format file (Variable Band Size).");
    if (GetLE32(header + View::kHeaderSize) != 0)
        return Report("Unsupported EWF format file (NoneHeaderSize).");
    // Sizes the table and the bands are laid out with.
    if (bandHeight <= 0 || entries < 0 || lines < 0 || int32_t(GetLE32(header + View::kBytesPerLine)) < 0)
        return Report(kCorrupt);
    // n is lines / band height; a channel shorter than a band may also
    // carry the one entry older writers gave it.
    int full = RASViewEntries(lines, bandHeight);
    // With 1000 lines in bands of 256, n must be 3; with 200 lines, both 0 and 1 pass.
    if (check && entries != full && !(full == 0 && entries == 1))
        return Report(kViewTables);
    // The size must cover the header and the table, so 3 entries need at least 44 bytes.
    if (*size < int64_t(entries) * 4 + kViewHeaderSize)
        return Report("Corrupt Image (View Size error).");
    if (!CheckRange(*offset, uint64_t(*size), "Corrupt Image (View Size error).", "Corrupt Image (View Size error)."))
        return false;
    return true;
}

bool CRASPageBuffer::ParseHeader(bool)
{
    m_Version = 20;
    m_WaterMarkRip = false;
    std::string device = RASFieldText(m_RFH + RFH::kDeviceName, RFH::kDeviceNameSize);
    std::string job = RASFieldText(m_RFH + RFH::kJobName, RFH::kJobNameSize);
    // An empty device or job name is replaced by a translated default.
    if (!SetHeaderString(m_DevName, device.empty() ? TranslateMessage("RAS Device") : device.c_str()) ||
        !SetHeaderString(m_JobName, job.empty() ? TranslateMessage("noname") : job.c_str()) ||
        !SetHeaderString(m_PageSide, "") || !SetHeaderString(m_PageSetup, ""))
        return MemoryFailure();
    m_JobNumber = int(GetLE32(m_RFH + RFH::kJobNumber));
    m_PageNumber = int(GetLE32(m_RFH + RFH::kPageNumber));
    m_CtCopies = 0;
    m_XResolution = ToInt(GetLE32(m_RFH + RFH::kXResolution));
    m_YResolution = ToInt(GetLE32(m_RFH + RFH::kYResolution));
    m_XResFrac = 0.0;
    m_YResFrac = 0.0;

    std::string space = RASFieldText(m_NPHI + NPHI::kColorSpace, NPHI::kColorSpaceSize);
    // The name must match exactly, case included; anything else counts as another family.
    m_ColorantFamily = space == "DeviceCMYK"  ? kFamilyCMYK
                       : space == "DeviceRGB" ? kFamilyRGB
                       : space == "DeviceGray" ? kFamilyGray
                                               : kFamilyOther;
    m_RasterDepth = GetLE16(m_NPHI + NPHI::kBitsPerSample);
    m_ChannelCount = Channels();
    if (m_RasterDepth != 1 && m_RasterDepth != 8)
        return Report("Only 1 & 8 Bit Depth Images are supported.");
    // Style 4 is what makes ReadBandTable go through the view of each channel; with style 1 it
    // reads only the first.
    m_InterleavingStyle = m_ChannelCount == 1 ? 1 : 4;
    m_ImageNegate = GetLE32(m_RFH + RFH::kNegate) != 0;
    m_ImageWidth = int32_t(GetLE32(m_RFH + RFH::kWidth));
    m_ImageHeight = int32_t(GetLE32(m_RFH + RFH::kHeight));

    uint8_t view[kViewHeaderSize];
    int64_t size = 0, offset = 0;
    if (!ReadViewHeader(0, view, &size, &offset, false))
        return false;
    // Positive by now, as ReadViewHeader refuses a band height of 0 or less.
    m_BandHeight = int16_t(GetLE16(view + View::kBandHeight));
    // Taken from the machine, not from the file, because bands are decoded into 32-bit words in
    // memory.
    m_HighByteFirst = std::endian::native == std::endian::big;
    if (GetLE16(m_RFH + RFH::kCompression) != 3)
        return Report("Can't read uncompressed EWF files.");
    m_CompType = 4;

    if (!CreateColorEntries())
        return false;
    int const records = int(m_CInfo.Size() / kCInfoSize);
    // A channel finds its record by the channel number stored in it, not by its position. The
    // first match counts, and a channel without a record becomes Black with colour 0, 0, 0.
    for (int i = 0; i < m_ChannelCount; ++i) {
        std::string name = "Black";
        uint8_t rgb[3] = {0, 0, 0};
        for (int r = 0; r < records; ++r) {
            uint8_t const* record = m_CInfo.Data() + int64_t(r) * kCInfoSize;
            if (GetLE32(record + CInfo::kChannel) != uint32_t(i))
                continue;
            name = RASFieldText(record + CInfo::kName, CInfo::kNameSize);
            // Red is in the lowest byte: 0x00FF8000 gives red 0, green 128 and blue 255.
            uint32_t color = GetLE32(record + CInfo::kColor);
            rgb[0] = uint8_t(color);
            rgb[1] = uint8_t(color >> 8);
            rgb[2] = uint8_t(color >> 16);
            break;
        }
        if (!ColorEntry(i)->SetColorName(name.c_str()))
            return MemoryFailure();
        SetColorantRGB(i, rgb, false);
        SetColorantRGB(i, rgb, true);
    }
    if (!BuildPGBHeader())
        return MemoryFailure();
    return true;
}

// ---- Band tables ------------------------------------------------------------------------------------

bool CRASPageBuffer::ReadBandTable(bool)
{
    // Drops the tables of an earlier call, which would otherwise leak, and leaves no entries if
    // this call fails.
    ReleaseTables();
    int const channels = Channels();
    if (m_BandHeight <= 0 || m_ImageHeight <= 0 || channels != m_ChannelCount || channels <= 0)
        return Report(kCorrupt);
    // Rounded up to take in a short last band: 1000 lines in bands of 256 make 4 bands, and with 4
    // channels the list has 16 entries.
    int64_t const perChannel = (int64_t(m_ImageHeight) + m_BandHeight - 1) / m_BandHeight;
    int64_t const entries = m_InterleavingStyle == 4 ? perChannel * channels : perChannel;

    // Every channel's view and table are checked before the tables are
    // sized: a channel holds at most its table's bands and one short band.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            // The offsets take 8 bytes each and the sizes 4, so this one test covers both blocks.
            if (uint64_t(entries) * 8 > kLargestBlock)
                return MemoryFailure();
            m_BandOffsets = static_cast<int64_t*>(AllocateMemory(unsigned(entries) * 8u));
            m_BandSizes = static_cast<uint32_t*>(AllocateMemory(unsigned(entries) * 4u));
            if (m_BandOffsets == nullptr || m_BandSizes == nullptr) {
                ReleaseTables();
                return MemoryFailure();
            }
            // These values mark a band with no place in the file; BandSize and ReadRawBand test
            // for them.
            for (int64_t i = 0; i < entries; ++i) {
                m_BandOffsets[i] = -1;
                m_BandSizes[i] = 0xFFFFFFFFu;
            }
        }
        int const views = m_InterleavingStyle == 4 ? channels : 1;
        for (int j = 0; j < views; ++j) {
            uint8_t view[kViewHeaderSize];
            int64_t viewSize = 0, viewOffset = 0;
            if (!ReadViewHeader(j, view, &viewSize, &viewOffset, true)) {
                ReleaseTables();
                return false;
            }
            int const n = int16_t(GetLE16(view + View::kEntries));
            int64_t const lines = int32_t(GetLE32(view + View::kLines));
            int64_t const full = lines / m_BandHeight;
            // A table of n ends describes n full bands and at most one short one after them. An
            // image of 4 bands therefore needs n of at least 3. A view shorter than one band can
            // serve only a single band, even if it carries the one entry of older writers.
            if (perChannel > int64_t(n) + 1 || (full == 0 && perChannel > 1)) {
                ReleaseTables();
                return Report(kViewTables);
            }
            if (pass == 0)
                continue;
            CRASBytes tableBytes;
            if (!tableBytes.Allocate(uint64_t(n) * 4)) {
                ReleaseTables();
                return MemoryFailure();
            }
            uint8_t const* table = tableBytes.Data();
            // With n = 0 the allocation succeeds without a block, so there is nothing to read
            // into.
            if (n > 0 && !ReadExact(viewOffset + kViewHeaderSize, tableBytes.Data(), size_t(n) * 4,
                                    "Corrupt Image (View Read error).", "Corrupt Image (View Read error).")) {
                ReleaseTables();
                return false;
            }
            // Band b: from the byte before its codes to its end byte (full
            // bands) or the view's end (a short last band).
            int64_t start = kViewHeaderSize + 4 * int64_t(n);
            for (int64_t b = 0; b < perChannel; ++b) {
                // With n = 3 the codes start at 44. If entry 0 is 143, band 0 is taken from 43 for
                // 100 bytes: the last table byte, then the codes from 44 to 142. Band 1 then
                // starts at 143, the end byte of band 0. So each band is listed with one leading
                // byte that is not its own, and without its own end byte.
                int64_t end = b < full && b < n ? int64_t(GetLE32(table + 4 * b)) : viewSize;
                bool inView = b < full && b < n ? end < viewSize : true;
                // Ends must rise from band to band and stay inside the view; otherwise a size
                // would come out negative or reach beyond the view.
                if (end < start || (b > 0 && end == start && b < full) || !inView) {
                    ReleaseTables();
                    return Report(kViewTables);
                }
                int64_t at = b == 0 ? start - 1 : start;
                int64_t bytes = b == 0 ? end - start + 1 : end - start;
                // BandSize hands the size on as an int, so it must fit one.
                if (bytes > int64_t(INT_MAX) - 512) {
                    ReleaseTables();
                    return Report(kCorrupt);
                }
                // The list runs channel by channel: with 4 bands a channel, band 1 of channel 2
                // has index 9.
                int64_t index = int64_t(j) * perChannel + b;
                m_BandOffsets[index] = viewOffset + at;
                m_BandSizes[index] = uint32_t(bytes);
                start = end;
            }
        }
    }
    // Set only when the whole list is filled, so a table that failed half way is not served.
    m_Entries = int(entries);
    return true;
}

// Gives 0 both for a band that is not there and for one that holds only paper, so 0 does not mean
// an error.
int CRASPageBuffer::BandSize(int index)
{
    if (index < 0 || index >= m_Entries || m_BandSizes[index] == 0xFFFFFFFFu)
        return 0;
    int64_t size = m_BandSizes[index];
    // Codes of a band of paper: one repeat byte per 64 lines.
    if (size - 1 <= (int64_t(m_BandHeight) + 63) / 64)
        return 0;
    return int(size);
}

bool CRASPageBuffer::ReadRawBand(int index, void* dest, unsigned size)
{
    // Asking for fewer bytes than the band has is allowed, asking for more is not. The test uses
    // the stored size, so a band that BandSize reports as 0 can still be read.
    if (index < 0 || index >= m_Entries || m_BandOffsets[index] < 0 || size > m_BandSizes[index])
        return ReadFailure("File read error.");
    return ReadBandBytes(m_BandOffsets[index], dest, size);
}

// Takes the bytes as ReadRawBand delivers them and steps over the leading byte, so 100 bytes read
// give the decoder 99 bytes of codes. The destination is filled as 32-bit words and must be
// aligned for them.
bool CRASPageBuffer::DecompressBand(void* dest, int bitsPerLine, int lines, void const* src, int srcSize, bool, int)
{
    if (src == nullptr || srcSize < 1 ||
        !DecompressRASBand(static_cast<uint32_t*>(dest), bitsPerLine, lines, static_cast<uint8_t const*>(src) + 1,
                           srcSize - 1))
        return ReadFailure("Corrupt Image (Decompress error).");
    return true;
}
