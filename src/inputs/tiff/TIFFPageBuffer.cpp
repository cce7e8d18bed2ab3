#include "inputs/tiff/TIFFPageBuffer.h"

#include "foundation/Dialogs.h"
#include "foundation/Memory.h"
#include "foundation/codecs/CCITTCodec.h"
#include "foundation/codecs/ChangingElements.h"
#include "foundation/Strings.h"
#include "foundation/Translate.h"
#include "inputs/ImageMissing.h"
#include "inputs/tiff/TIFFConnection.h"
#include "inputs/tiff/TIFFFile.h"
#include "inputs/tiff/TIFFPageBufferWriter.h"
#include "inputs/tiff/TIFFTags.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

namespace {

constexpr int kTextLimit = 128;        // DevName and JobName hold fewer characters
constexpr int kBlankCopyLimit = 16384; // stored bytes of the blank band kept at most
constexpr int kTileCountBytes = 4;     // a tile's byte count in front of its bytes
constexpr int64_t kExpansionSlack = 4096; // decoded bytes allowed beyond a codec's ratio

// A tag text cut to fewer than 128 bytes: at its last line break that does
// it, else at its last colon or semicolon that does, else at 127 bytes (on a
// character boundary).
std::string ShortenTagText(char const* text)
{
    int n = StringLength(text);
    if (n < kTextLimit)
        return text;
    for (int i = n - 1; i >= 0 && n >= kTextLimit; --i)
        if (text[i] == '\r' || text[i] == '\n')
            n = i;
    for (int i = n - 1; i >= 0 && n >= kTextLimit; --i)
        if (text[i] == ':' || text[i] == ';')
            n = i;
    if (n >= kTextLimit)
        n = CharacterBoundaryLength(text, kTextLimit - 1);
    return std::string(text, size_t(n));
}

// Resolution in dots per inch from a tag value, rounded to a tenth; 72 when
// the file has none, or none that makes sense.
double DotsPerInch(bool present, float value, int unit)
{
    double dpi = double(value);
    if (unit == RESUNIT_CENTIMETER)
        dpi *= 2.54;
    dpi = std::round(dpi * 10.0) / 10.0;
    if (!present || !(dpi > 0.0) || dpi >= 1e7)
        return 72.0;
    return dpi;
}

// How many bytes one stored byte of a codec's data can decode to at most,
// for the codecs libtiff refuses a strip of too few bytes with: PackBits (two
// bytes repeat one up to 128 times), LZW (a code of at least 9 bits gives a
// string no longer than its table, under 8192 bytes even in libtiff's old
// style) and Deflate (at most 1032 to 1). 0 for the
// others: the fax codecs take rows cut short (libtiff pads them), and one
// bit can be a whole row of a two-dimensional code.
int64_t LargestExpansion(int compType)
{
    switch (compType) {
    case 13: return 64;
    case 8: return 8192 * 8 / 9 + 1;
    case 17:
    case 18: return 1032;
    default: return 0;
    }
}

int CompTypeOf(int compression)
{
    switch (compression) {
    case COMPRESSION_NONE: return 1;
    case COMPRESSION_CCITTRLE: return 5;
    case COMPRESSION_CCITTFAX3: return 6;
    case COMPRESSION_CCITTFAX4: return 7;
    case COMPRESSION_LZW: return 8;
    case COMPRESSION_OJPEG: return 9;
    case COMPRESSION_JPEG: return 10;
    case COMPRESSION_NEXT: return 11;
    case COMPRESSION_CCITTRLEW: return 12;
    case COMPRESSION_PACKBITS: return 13;
    case COMPRESSION_THUNDERSCAN: return 14;
    case COMPRESSION_PIXARFILM: return 15;
    case COMPRESSION_PIXARLOG: return 16;
    case COMPRESSION_DEFLATE: return 17;
    case COMPRESSION_ADOBE_DEFLATE: return 18;
    case COMPRESSION_DCS: return 19;
    case COMPRESSION_JBIG: return 20;
    case COMPRESSION_SGILOG: return 21;
    case COMPRESSION_SGILOG24: return 22;
    default: return 0;
    }
}

uint8_t* NewBlock(int64_t n)
{
    if (n <= 0 || n > int64_t(INT_MAX))
        return nullptr;
    return static_cast<uint8_t*>(AllocateMemory(unsigned(n)));
}

// Whether every 32-bit word of n bytes (a multiple of 4) is 0; eight at a time.
bool AllZero(uint8_t const* p, int64_t n)
{
    uint32_t const* w = reinterpret_cast<uint32_t const*>(p);
    int64_t words = n / 4;
    int64_t i = 0;
    for (; i + 8 <= words; i += 8)
        if ((w[i] | w[i + 1] | w[i + 2] | w[i + 3] | w[i + 4] | w[i + 5] | w[i + 6] | w[i + 7]) != 0)
            return false;
    uint32_t any = 0;
    for (; i < words; ++i)
        any |= w[i];
    return any == 0;
}

} // namespace

CTIFFPageBuffer::CTIFFPageBuffer() = default;

CTIFFPageBuffer::~CTIFFPageBuffer()
{
    ReleaseBuffers();
    CloseFile();
}

void CTIFFPageBuffer::ReleaseBuffers()
{
    FreeMemory(m_BandStates);
    FreeMemory(m_BandSizes);
    FreeMemory(m_BlankCopy);
    FreeMemory(m_TileBuffer);
    FreeMemory(m_ExpansionBuffer);
    m_BandStates = nullptr;
    m_BandSizes = nullptr;
    m_BlankCopy = nullptr;
    m_TileBuffer = nullptr;
    m_ExpansionBuffer = nullptr;
    m_BandCount = 0;
    m_BlankSize = -1;
}

TIFF* CTIFFPageBuffer::TIFFDescriptor() const { return m_File != nullptr ? m_File->Handle() : nullptr; }

bool CTIFFPageBuffer::Report(char const* message) { return ReportError(TranslateMessage(message)); }

bool CTIFFPageBuffer::ReadFailure(char const* message)
{
    if (ModeFlags() == kModeDownSample)
        return false;
    return Report(message);
}

int CTIFFPageBuffer::BlankState(int index) const
{
    return index >= 0 && index < m_BandCount ? m_BandStates[index] : kBandUnknown;
}

// ---- Opening and closing ---------------------------------------------------------------------------

bool CTIFFPageBuffer::OpenFile(CConnection* connection, char const* path)
{
    auto* input = dynamic_cast<CTIFFConnection*>(connection);
    SetTIFFJobNameTag(input != nullptr ? input->JobNameTag() : 0);
    CloseFile();
    m_File.reset(new (std::nothrow) CTIFFFile);
    if (m_File == nullptr || !m_File->Open(path, kTIFFRead)) {
        m_File.reset();
        return ReportImageMissing(path, true);
    }
    m_FileSize = m_File->FileSize();
    m_Path = path;
    m_JobNameTag = input != nullptr ? input->JobNameTag() : 0;
    return true;
}

bool CTIFFPageBuffer::CloseFile()
{
    m_AheadBytes = 0;
    m_Ahead.clear();
    m_Ahead.shrink_to_fit();
    {
        std::lock_guard<std::mutex> lock(m_DecoderLock);
        for (auto& d : m_Decoders)
            d->Close();
        m_Decoders.clear();
        m_FreeDecoders.clear();
    }
    if (m_File != nullptr)
        m_File->Close();
    m_File.reset();
    return true;
}

bool CTIFFPageBuffer::DecodesOnWorkers() const
{
    return m_File != nullptr && m_Decode && !m_Tiled && !m_Palette && m_BandCount > 0;
}

bool CTIFFPageBuffer::PrepareWorkerDecoding(int workers)
{
    std::lock_guard<std::mutex> lock(m_DecoderLock);
    SetTIFFJobNameTag(m_JobNameTag);
    while (int(m_Decoders.size()) < workers) {
        auto file = std::unique_ptr<CTIFFFile>(new (std::nothrow) CTIFFFile);
        // The same file as the reader's, not another one put under its
        // name since, and of the size the reader checked its counts against.
        if (file == nullptr || !file->Open(m_Path.c_str(), kTIFFRead) || m_File == nullptr ||
            !file->SameFileAs(*m_File) || file->FileSize() != m_FileSize) {
            if (file != nullptr)
                file->Close();
            break;
        }
        m_FreeDecoders.push_back(file.get());
        m_Decoders.push_back(std::move(file));
    }
    return !m_Decoders.empty();
}

// A worker's own libtiff handle, none when every one is in use.
CTIFFFile* CTIFFPageBuffer::TakeDecoder()
{
    std::lock_guard<std::mutex> lock(m_DecoderLock);
    if (m_FreeDecoders.empty())
        return nullptr;
    CTIFFFile* const file = m_FreeDecoders.back();
    m_FreeDecoders.pop_back();
    return file;
}

void CTIFFPageBuffer::GiveBackDecoder(CTIFFFile* file)
{
    std::lock_guard<std::mutex> lock(m_DecoderLock);
    m_FreeDecoders.push_back(file);
}

bool CTIFFPageBuffer::DecompressBandQuietly(void* dest, int, int lines, void const* src, int srcSize, bool, int index)
{
    return DecodeOnWorker(dest, lines, src, srcSize, index, nullptr);
}

bool CTIFFPageBuffer::ReadRawBandsQuietly(int const* indexes, int const* sizes, int count, void* dest)
{
    if (!ReadsOnWorkers() || count < 1)
        return false;
    CTIFFFile* const file = TakeDecoder();
    if (file == nullptr)
        return false;
    TIFF* tif = file->Handle();
    auto* out = static_cast<uint8_t*>(dest);
    bool ok = true;
    int64_t start = 0, bytes = 0; // the stretch of the file still to read
    for (int i = 0; i < count && ok; ++i) {
        int const index = indexes[i];
        int err = 0;
        uint64_t const offset = index >= 0 && index < m_BandCount
            ? TIFFGetStrileOffsetWithErr(tif, uint32_t(index), &err) : 0;
        // As ReadBandTable checked them: the band's size is its strip's stored bytes, in the file.
        ok = index >= 0 && index < m_BandCount && err == 0 && sizes[i] > 0 && sizes[i] == m_BandSizes[index]
            && offset <= uint64_t(m_FileSize) && uint64_t(sizes[i]) <= uint64_t(m_FileSize) - offset;
        if (!ok)
            break;
        if (bytes > 0 && int64_t(offset) != start + bytes) {
            ok = file->ReadRows(start, out, 1, bytes, bytes);
            out += bytes;
            bytes = 0;
        }
        if (bytes == 0)
            start = int64_t(offset);
        bytes += sizes[i];
    }
    if (ok && bytes > 0)
        ok = file->ReadRows(start, out, 1, bytes, bytes);
    GiveBackDecoder(file);
    return ok;
}

bool CTIFFPageBuffer::DecodesSpans() const
{
    // CCITT RLE, Group 3, Group 4 and RLE/W: libtiff's fax codec, which fills rows from runs.
    return DecodesOnWorkers() && m_RasterDepth == 1 && m_InterleavingStyle != 2
        && (m_CompType == 5 || m_CompType == 6 || m_CompType == 7 || m_CompType == 12);
}

bool CTIFFPageBuffer::DecompressBandSpansQuietly(void* dest, int, int lines, void const* src, int srcSize, int index,
                                                 SBandSpans* spans)
{
    if (spans == nullptr || !DecodesSpans())
        return false;
    return DecodeOnWorker(dest, lines, src, srcSize, index, spans);
}

namespace {

// libtiff's fax fill routine: a row's bytes, its runs (white, black, white
// and so on) and their end, and the row's width.
using FaxFill = void (*)(unsigned char*, uint32_t*, uint32_t*, uint32_t);

struct SSpanSink {
    SBandSpans* spans = nullptr;
    FaxFill rows = nullptr; // libtiff's own, for lines kept as bits
    uint32_t limit = 0;     // most spans a line keeps
    int64_t rowBytes = 0;   // a row's bytes as libtiff lays them out
};

// The sink of the decode running on this thread: the routine has no other
// way to reach it, and each worker decodes through a handle of its own.
thread_local SSpanSink* tSpanSink = nullptr;

void FillSpans(unsigned char* buf, uint32_t* runs, uint32_t* erun, uint32_t lastx)
{
    SSpanSink& sink = *tSpanSink;
    SBandSpans& s = *sink.spans;
    if (uint64_t(erun - runs + 1) / 2 > sink.limit) {
        // The codec leaves the bits past the width in the row's last byte as it finds them.
        buf[sink.rowBytes - 1] = 0;
        sink.rows(buf, runs, erun, lastx);
        s.first.push_back(-1);
        s.count.push_back(0);
        return;
    }
    // The runs are cut to the width, and an odd count closed, in place as
    // libtiff's routine does: the decoder reads them back as the next
    // line's reference.
    if ((erun - runs) & 1)
        *erun++ = 0;
    size_t const at = s.pairs.size();
    // Room for every black run, written through a pointer, the rest cut off after.
    s.pairs.resize(at + size_t(erun - runs));
    uint32_t* out = s.pairs.data() + at;
    uint32_t x = 0;
    for (; runs < erun; runs += 2) {
        uint32_t run = runs[0];
        if (x + run > lastx || run > lastx)
            run = runs[0] = lastx - x;
        x += run;
        run = runs[1];
        if (x + run > lastx || run > lastx)
            run = runs[1] = lastx - x;
        out[0] = x;
        out[1] = x + run;
        out += run != 0 ? 2 : 0;
        x += run;
    }
    size_t const used = size_t(out - (s.pairs.data() + at));
    s.pairs.resize(at + used);
    s.first.push_back(int32_t(at / 2));
    s.count.push_back(int32_t(used / 2));
}

// Our own T.6 decoder's rows as spans: it hands each row over as its
// changes, so a row kept as spans is never filled at all; a row too busy
// for spans is filled as stored (bits past the width clear).
struct SOwnSpanSink {
    SBandSpans* spans = nullptr;
    uint8_t* rows = nullptr;
    int64_t stride = 0;  // a row's padded bytes
    int width = 0;
    uint32_t limit = 0;  // most spans a line keeps
    std::vector<uint32_t>* spare = nullptr; // an aligned row, for rows that are not
};

bool OwnSpanRow(void* context, int row, int32_t const* list, int entries)
{
    SOwnSpanSink& k = *static_cast<SOwnSpanSink*>(context);
    SBandSpans& s = *k.spans;
    if (uint32_t(entries / 2) > k.limit) {
        uint8_t* to = k.rows + int64_t(row) * k.stride;
        const bool aligned = reinterpret_cast<uintptr_t>(to) % alignof(uint32_t) == 0;
        uint32_t* words = aligned ? reinterpret_cast<uint32_t*>(to) : k.spare->data();
        if (!FillRowByteOrder(list, words, k.width))
            return false;
        if (!aligned)
            std::memcpy(to, words, size_t(k.stride));
        const int64_t used = (int64_t(k.width) + 7) / 8;
        if (k.width % 8 != 0)
            to[used - 1] &= uint8_t(0xFF << (8 - k.width % 8));
        std::memset(to + used, 0, size_t(k.stride - used));
        s.first.push_back(-1);
        s.count.push_back(0);
        return true;
    }
    const size_t at = s.pairs.size();
    for (int i = 1; i < entries; i += 2) {
        const uint32_t a = uint32_t(list[i]), e = uint32_t(list[i + 1]);
        if (e > a) {
            s.pairs.push_back(a);
            s.pairs.push_back(e);
        }
    }
    s.first.push_back(int32_t(at / 2));
    s.count.push_back(int32_t((s.pairs.size() - at) / 2));
    return true;
}

} // namespace

bool CTIFFPageBuffer::DecodeSpansOwnT6(void* dest, int lines, void const* src, int srcSize, SBandSpans* spans)
{
    int64_t const stride = m_ScanlineBytes + m_RowPadding;
    // Sized by the strip: a header's width may say far more than its bytes hold.
    int const work = CCITTDecodeWorkSize(m_ImageWidth, srcSize);
    if (stride < (int64_t(m_ImageWidth) + 31) / 32 * 4 || work <= 0)
        return false;
    thread_local std::vector<int32_t> tWork;
    thread_local std::vector<uint32_t> tSpare;
    tWork.resize(size_t(work) / sizeof(int32_t) + 1);
    tSpare.resize(size_t(stride) / 4 + 1);
    SOwnSpanSink sink;
    sink.spans = spans;
    sink.rows = static_cast<uint8_t*>(dest);
    sink.stride = stride;
    sink.width = m_ImageWidth;
    sink.limit = uint32_t(std::max<int64_t>(8, stride / 2));
    sink.spare = &tSpare;
    size_t const pairs = spans->pairs.size(), entries = spans->first.size();
    if (DecodeCCITTRows(m_ImageWidth, lines, static_cast<uint8_t const*>(src), srcSize, tWork.data(), &OwnSpanRow,
                        &sink))
        return true;
    // Not a stream it reads whole: what it added goes, libtiff decodes.
    spans->pairs.resize(pairs);
    spans->first.resize(entries);
    spans->count.resize(entries);
    return false;
}

bool CTIFFPageBuffer::DecodeOnWorker(void* dest, int lines, void const* src, int srcSize, int index,
                                     SBandSpans* spans)
{
    if (index < 0 || index >= m_BandCount || lines < 1 || lines > m_BandHeight || srcSize <= 0)
        return false;
    // Group 4 strips in the usual bit order go through our own decoder,
    // which gives the runs without a row to fill; any stream it does not
    // read whole is left to libtiff (so its pixels and failures are libtiff's).
    if (spans != nullptr && m_CompType == 7 && !m_ReverseBits && m_RasterDepth == 1 && m_InterleavingStyle != 2
        && DecodeSpansOwnT6(dest, lines, src, srcSize, spans))
        return true;
    CTIFFFile* const file = TakeDecoder();
    if (file == nullptr)
        return false;
    auto* rows = static_cast<uint8_t*>(dest);
    // With spans, only the lines kept as bits are laid out in rows.
    if (spans == nullptr)
        ClearLastBytes(rows, lines, m_ScanlineBytes);
    TIFF* tif = file->Handle();
    SSpanSink sink;
    bool ok = true;
    size_t const base = spans != nullptr ? spans->first.size() : 0;
    if (spans != nullptr) {
        sink.spans = spans;
        // Spans of 8 bytes each: a line keeps at most four times its bits' room.
        sink.limit = uint32_t(std::max<int64_t>(8, (m_ScanlineBytes + m_RowPadding) / 2));
        sink.rowBytes = m_ScanlineBytes;
        ok = TIFFGetField(tif, TIFFTAG_FAXFILLFUNC, &sink.rows) == 1 && sink.rows != nullptr
            && TIFFSetField(tif, TIFFTAG_FAXFILLFUNC, &FillSpans) == 1;
        tSpanSink = &sink;
    }
    // The raw bytes are the render's own: libtiff may reverse their bits in place.
    ok = ok
        && TIFFReadFromUserBuffer(tif, uint32_t(index), const_cast<void*>(src), tmsize_t(srcSize), rows,
                                  tmsize_t(int64_t(lines) * m_ScanlineBytes))
            == 1;
    if (spans != nullptr) {
        tSpanSink = nullptr;
        if (sink.rows != nullptr)
            TIFFSetField(tif, TIFFTAG_FAXFILLFUNC, sink.rows);
        // libtiff takes a strip that ends early (with a warning): the
        // lines it does not hold are blank here.
        while (ok && spans->first.size() < base + size_t(lines)) {
            spans->first.push_back(int32_t(spans->pairs.size() / 2));
            spans->count.push_back(0);
        }
        ok = ok && spans->first.size() == base + size_t(lines);
    }
    GiveBackDecoder(file);
    if (!ok || m_RowPadding == 0)
        return ok;
    if (spans == nullptr) {
        PadRows(rows, lines);
        return true;
    }
    // The lines kept as bits to their padded places, the last first (a
    // line's padded place overlaps the next line's unpadded one).
    int64_t const stride = m_ScanlineBytes + m_RowPadding;
    for (int r = lines - 1; r >= 0; --r) {
        if (spans->first[base + size_t(r)] >= 0)
            continue;
        uint8_t* to = rows + r * stride;
        if (r > 0)
            std::memmove(to, rows + r * m_ScanlineBytes, size_t(m_ScanlineBytes));
        std::memset(to + m_ScanlineBytes, 0, size_t(m_RowPadding));
    }
    return true;
}

CPageBufferWriter* CTIFFPageBuffer::NewPageBufferWriter() { return new (std::nothrow) CTIFFPageBufferWriter; }

CPageBuffer* CTIFFPageBuffer::NewPageBuffer() { return new (std::nothrow) CTIFFPageBuffer; }

// ---- The directory ------------------------------------------------------------------------------------

bool CTIFFPageBuffer::ParseHeader(bool)
{
    TIFF* tif = TIFFDescriptor();
    if (tif == nullptr)
        return Report("Image doesn't exist!");
    m_Version = 20;
    m_WaterMarkRip = false;
    m_Decode = false;
    m_Tiled = TIFFIsTiled(tif) != 0;
    m_Palette = false;

    // Device and job name.
    char const* text = nullptr;
    uint32_t const deviceTags[] = {TIFFTAG_SOFTWARE, TIFFTAG_MODEL, TIFFTAG_MAKE, TIFFTAG_HOSTCOMPUTER,
                                   TIFFTAG_ARTIST};
    std::string device;
    for (uint32_t tag : deviceTags)
        if (GetTIFFText(tif, tag, &text)) {
            device = ShortenTagText(text);
            break;
        }
    if (device.empty())
        device = TranslateMessage("TIFF Device");
    std::string job;
    if (GetTIFFJobName(tif, &text, nullptr))
        job = ShortenTagText(text);
    if (job.empty())
        job = TranslateMessage("noname");
    m_JobNumber = 0;
    m_PageNumber = 1;
    m_CtCopies = 0;
    if (!SetHeaderString(m_DevName, device.c_str()) || !SetHeaderString(m_JobName, job.c_str()) ||
        !SetHeaderString(m_PageSide, "") || !SetHeaderString(m_PageSetup, ""))
        return Report("Memory exhaustion error");
    uint16_t page = 0, pages = 0;
    if (TIFFGetField(tif, TIFFTAG_PAGENUMBER, &page, &pages) == 1)
        m_PageNumber = page;

    // Resolution, kept to a tenth of a dot per inch.
    uint16_t unit = 0;
    if (TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit) != 1)
        return Report("Corrupt Image (ResolutionUnit error).");
    float xres = 0, yres = 0;
    bool hasX = TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres) == 1;
    bool hasY = TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres) == 1;
    double x = DotsPerInch(hasX, xres, unit);
    double y = DotsPerInch(hasY, yres, unit);
    m_XResolution = int(std::floor(x));
    m_XResFrac = x - m_XResolution;
    m_YResolution = int(std::floor(y));
    m_YResFrac = y - m_YResolution;

    // Samples.
    uint16_t samples = 0;
    if (TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples) != 1)
        return Report("Corrupt Image (SamplesPerPixel error).");
    uint16_t extraCount = 0;
    uint16_t* extraKinds = nullptr;
    if (TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraKinds) != 1)
        return Report("Corrupt Image (ExtraSamples error).");
    m_ChannelCount = samples;
    // libtiff counts channels beyond the colour model's as extra samples;
    // the colorants go by what the file says (a six-ink file names all six).
    uint64_t stored = 0;
    if (!m_File->StoredEntryCount(TIFFTAG_EXTRASAMPLES, &stored))
        stored = 0;
    int extra = stored <= extraCount ? int(stored) : extraCount;
    uint16_t photometric = 0;
    if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) != 1)
        photometric = samples == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB;
    uint16_t planar = 0;
    if (TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar) != 1)
        return Report("Corrupt Image (PlanarConfig error).");

    switch (photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
        if (m_ChannelCount < 1)
            return Report("Gray Images with no channel not supported.");
        m_ColorantFamily = kFamilyGray;
        break;
    case PHOTOMETRIC_RGB:
        if (m_ChannelCount < 3)
            return Report("RGB Images with missing channels not supported.");
        m_ColorantFamily = kFamilyRGB;
        break;
    case PHOTOMETRIC_PALETTE: {
        if (m_ChannelCount != 1)
            return Report("Palette Images with multiple channels not supported.");
        if (TIFFGetField(tif, TIFFTAG_COLORMAP, &m_ColorMap[0], &m_ColorMap[1], &m_ColorMap[2]) != 1)
            return Report("Palette Image has no ColorMap.");
        m_ColorantFamily = kFamilyRGB;
        m_Palette = true;
        break;
    }
    case PHOTOMETRIC_MASK: return Report("Transparency Mask Images not supported.");
    case PHOTOMETRIC_SEPARATED:
        if (m_ChannelCount < 1)
            return Report("CMYK Images with no channels not supported.");
        m_ColorantFamily = kFamilyCMYK;
        break;
    case PHOTOMETRIC_YCBCR: return Report("YCBCR Images not supported.");
    case PHOTOMETRIC_CIELAB: return Report("CIELAB Images not supported.");
    case PHOTOMETRIC_ITULAB: return Report("ITULAB Images not supported.");
    case PHOTOMETRIC_LOGL: return Report("LOGL Images not supported.");
    case PHOTOMETRIC_LOGLUV: return Report("LOGLUV Images not supported.");
    default: return Report("Unknown Image format (not supported).");
    }

    uint16_t bits = 0;
    if (TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits) != 1)
        return Report("Corrupt Image (BitsPerSample error).");
    if (!m_Palette && bits != 1 && bits != 8)
        return Report("Bit Depth 2, 4 and 16 Images not supported.");
    // Indexes of other sizes neither fill whole bytes nor fit the map's rows.
    if (m_Palette && bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16)
        return Report("Palette Image Bit Depth not supported.");
    m_RasterDepth = bits;
    if (m_Palette) {
        uint32_t entries = 1u << bits;
        m_PaletteShift = 0;
        for (uint32_t i = 0; i < entries && m_PaletteShift == 0; ++i)
            if (m_ColorMap[0][i] > 255 || m_ColorMap[1][i] > 255 || m_ColorMap[2][i] > 255)
                m_PaletteShift = 8;
    }

    m_InterleavingStyle = 1;
    if (m_ChannelCount > 1) {
        if (planar == PLANARCONFIG_CONTIG) {
            if (bits != 8)
                return Report("Interleaved Bit Depth 1, 2, 4 and 16 Images not supported.");
            m_InterleavingStyle = 2;
        } else if (planar == PLANARCONFIG_SEPARATE) {
            m_InterleavingStyle = 4;
        }
    }
    m_ImageNegate = photometric == PHOTOMETRIC_MINISBLACK;

    uint32_t width = 0, length = 0;
    if (TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) != 1 || width == 0 || width > uint32_t(INT_MAX))
        return Report("Corrupt Image (ImageWidth error).");
    if (TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &length) != 1 || length == 0 || length > uint32_t(INT_MAX))
        return Report("Corrupt Image (ImageLength error).");
    m_ImageWidth = int(width);
    m_ImageHeight = int(length);

    int64_t bandHeight = 0;
    if (m_Tiled) {
        uint32_t tileWidth = 0, tileLength = 0;
        if (TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth) != 1 || tileWidth == 0 ||
            tileWidth > uint32_t(INT_MAX) || (tileWidth % 8 != 0 && tileWidth != width))
            return Report("Corrupt Image (TileWidth error).");
        if (TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileLength) != 1 || tileLength == 0 ||
            tileLength > uint32_t(INT_MAX))
            return Report("Corrupt Image (TileLength error).");
        m_TileWidth = int(tileWidth);
        m_TileLength = int(tileLength);
        m_TilesAcross = int((int64_t(width) + tileWidth - 1) / tileWidth);
        m_TileRowBytes = TIFFTileRowSize64(tif);
        m_TileBytes = TIFFTileSize64(tif);
        bandHeight = tileLength;
    } else {
        uint32_t rows = 0;
        if (TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows) != 1)
            return Report("Corrupt Image (RowsPerStrip error).");
        bandHeight = rows;
    }
    if (bandHeight < 1 || bandHeight >= m_ImageHeight)
        bandHeight = m_ImageHeight;
    m_BandHeight = int(bandHeight);
    m_HighByteFirst = true;

    uint16_t compression = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    m_Decode = compression != COMPRESSION_NONE;
    m_CompType = CompTypeOf(compression);
    uint16_t fillOrder = FILLORDER_MSB2LSB;
    TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fillOrder);
    // libtiff reverses bits of data it decodes; stored bytes used as they
    // are must be reversed here.
    m_ReverseBits = fillOrder == FILLORDER_LSB2MSB;
    m_ScanlineBytes = TIFFScanlineSize64(tif);
    if (m_ScanlineBytes <= 0)
        return Report("Corrupt Image (ImageWidth error).");

    // The decoding buffers are made with the first band (PrepareDecoding):
    // a page only listed or measured never needs them.
    FreeMemory(m_TileBuffer);
    FreeMemory(m_ExpansionBuffer);
    m_TileBuffer = nullptr;
    m_ExpansionBuffer = nullptr;
    if (m_Palette) {
        m_PaletteBits = m_RasterDepth;
        m_RasterDepth = 8;
        m_ChannelCount = 3;
        m_InterleavingStyle = 2;
    }

    int64_t perRow = m_InterleavingStyle == 2 ? m_ChannelCount : 1;
    int64_t padded = (int64_t(m_ImageWidth) * m_RasterDepth * perRow + 31) / 32 * 4;
    m_RowPadding = int(padded - m_ScanlineBytes);
    if (m_Palette)
        m_RowPadding = 0; // palette rows are built whole
    if (m_RowPadding < 0)
        return Report("Corrupt Image (BitsPerSample error).");

    bool colorants = SetupColorants(extra);
    // The synthetic header is the one the level files and writers edit: its
    // whole text is meaningful (a length of 0 would leave them nothing).
    if (BuildPGBHeader() && m_HeaderText != nullptr)
        m_HeaderLength = int(std::strlen(m_HeaderText));
    return colorants;
}

// ---- Band table ---------------------------------------------------------------------------------------

uint32_t CTIFFPageBuffer::FirstStrile(int index) const
{
    return m_Tiled ? uint32_t(index) * uint32_t(m_TilesAcross) : uint32_t(index);
}

bool CTIFFPageBuffer::ReadBandTable(bool)
{
    TIFF* tif = TIFFDescriptor();
    if (tif == nullptr)
        return Report("Image doesn't exist!");
    FreeMemory(m_BandStates);
    FreeMemory(m_BandSizes);
    m_BandStates = nullptr;
    m_BandSizes = nullptr;
    m_BandCount = 0;
    int64_t rows = (int64_t(m_ImageHeight) + m_BandHeight - 1) / m_BandHeight;
    int64_t bands = m_InterleavingStyle == 4 ? rows * m_ChannelCount : rows;
    char const* countError = m_Tiled ? "Corrupt Image (TileByteCounts error)." : "Corrupt Image (StripByteCounts error).";
    int64_t striles = bands * StrilesInBand();
    uint32_t fileStriles = m_Tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    // A file holds at least a 16-bit offset and count for each of several
    // striles: a count it cannot hold is corrupt, before anything is made for it.
    if (striles != int64_t(fileStriles) || striles > m_FileSize / 4 + 2)
        return Report(countError);
    m_BandStates = NewBlock(bands);
    m_BandSizes = reinterpret_cast<int32_t*>(NewBlock(bands * 4));
    if (m_BandStates == nullptr || m_BandSizes == nullptr)
        return Report("Memory exhaustion error");
    std::memset(m_BandStates, kBandUnknown, size_t(bands));
    m_BandCount = int(bands);

    // Every stored strip or tile must lie in the file, and a band's bytes fit
    // the band cache, before anything reads them. A compressed one must be
    // able to hold what it decodes to: a header whose width or rows per strip
    // say far more than its data holds is told here, before a band of that
    // size is made, rendered and refused by the codec.
    int64_t rowBytes = m_ScanlineBytes;
    int64_t const expansion = m_Decode ? LargestExpansion(m_CompType) : 0;
    auto holds = [expansion](uint64_t count, int64_t decoded) {
        return expansion == 0 || count == 0 || int64_t(count) * expansion + kExpansionSlack >= decoded;
    };
    for (int b = 0; b < m_BandCount; ++b) {
        int64_t lines = m_BandHeight;
        int64_t bandRow = m_InterleavingStyle == 4 ? b % rows : b;
        if (bandRow == rows - 1)
            lines = m_ImageHeight - bandRow * m_BandHeight;
        int64_t size = 0;
        for (int t = 0; t < StrilesInBand(); ++t) {
            uint32_t strile = FirstStrile(b) + uint32_t(t);
            int err = 0;
            uint64_t count = TIFFGetStrileByteCountWithErr(tif, strile, &err);
            uint64_t offset = TIFFGetStrileOffsetWithErr(tif, strile, &err);
            if (err != 0 || count > uint64_t(m_FileSize) || (count != 0 && offset > uint64_t(m_FileSize) - count)
                || !holds(count, m_Tiled ? m_TileBytes : lines * rowBytes))
                return Report(countError);
            size += int64_t(count) + (m_Tiled ? kTileCountBytes : 0);
        }
        // An uncompressed strip is read straight into padded rows: it must hold them.
        if (!m_Tiled && !m_Decode && !m_Palette && size != 0) {
            if (size < lines * rowBytes)
                return Report(countError);
            size = lines * (rowBytes + m_RowPadding);
        }
        if (size > int64_t(INT_MAX) - kBandSpare)
            return Report(countError);
        m_BandSizes[b] = int32_t(size);
    }
    return true;
}

// ---- Bands ---------------------------------------------------------------------------------------------

int CTIFFPageBuffer::BandSize(int index)
{
    if (index < 0 || index >= m_BandCount || m_BandStates[index] == 0)
        return 0;
    return m_BandSizes[index];
}

bool CTIFFPageBuffer::ReadStripAhead(int index, uint8_t* out, unsigned size)
{
    // Strips of a few lines each are read many at a time: one read of the
    // file for each stretch of kReadAhead bytes rather than one for each.
    int err = 0;
    uint64_t const offset = TIFFGetStrileOffsetWithErr(TIFFDescriptor(), uint32_t(index), &err);
    if (err != 0 || size > unsigned(kReadAhead) || int64_t(offset) < 0 || int64_t(offset) + size > m_FileSize)
        return false;
    int64_t const at = int64_t(offset);
    if (at < m_AheadStart || at + size > m_AheadStart + m_AheadBytes) {
        int64_t const n = std::min<int64_t>(kReadAhead, m_FileSize - at);
        m_Ahead.resize(size_t(kReadAhead));
        // Reading on from the last block: the system reads ahead of us, a
        // few blocks beyond this one, while this one's strips decode.
        bool const onward = m_AheadBytes > 0 && at > m_AheadStart && at <= m_AheadStart + m_AheadBytes;
        m_AheadBytes = 0;
        if (!m_File->ReadRows(at, m_Ahead.data(), 1, n, n))
            return false;
        if (at + n < m_FileSize) {
            if (onward)
                m_File->WillRead(at + n + 3 * int64_t(kReadAhead), kReadAhead);
            else
                m_File->WillRead(at + n, 4 * int64_t(kReadAhead));
        }
        m_AheadStart = at;
        m_AheadBytes = n;
    }
    std::memcpy(out, m_Ahead.data() + (at - m_AheadStart), size);
    return true;
}

bool CTIFFPageBuffer::BandCompressed(int index)
{
    return BandSize(index) != 0 && (m_Decode || m_Tiled || m_Palette);
}

bool CTIFFPageBuffer::ReadRawBand(int index, void* dest, unsigned size)
{
    TIFF* tif = TIFFDescriptor();
    if (tif == nullptr || index < 0 || index >= m_BandCount || int64_t(size) != m_BandSizes[index])
        return ReadFailure("File read error.");
    auto* out = static_cast<uint8_t*>(dest);
    if (!m_Tiled && !m_Decode && !m_Palette) {
        // Rows straight into their padded places.
        int64_t stride = m_ScanlineBytes + m_RowPadding;
        int lines = int(int64_t(size) / stride);
        int err = 0;
        uint64_t offset = TIFFGetStrileOffsetWithErr(tif, uint32_t(index), &err);
        if (err != 0 || !m_File->ReadRows(int64_t(offset), out, lines, m_ScanlineBytes, stride))
            return ReadFailure("File read error.");
        for (int r = 0; r < lines && m_RowPadding > 0; ++r)
            std::memset(out + r * stride + m_ScanlineBytes, 0, size_t(m_RowPadding));
        if (m_ReverseBits)
            for (int r = 0; r < lines; ++r)
                TIFFReverseBits(out + r * stride, m_ScanlineBytes);
    } else if (m_Tiled) {
        uint8_t* at = out;
        for (int t = 0; t < m_TilesAcross; ++t) {
            uint32_t tile = FirstStrile(index) + uint32_t(t);
            uint32_t count = uint32_t(TIFFGetStrileByteCount(tif, tile));
            std::memcpy(at, &count, kTileCountBytes);
            at += kTileCountBytes;
            if (count != 0 && TIFFReadRawTile(tif, tile, at, tmsize_t(count)) != tmsize_t(count))
                return ReadFailure("File read error.");
            if (m_ReverseBits && !m_Decode)
                TIFFReverseBits(at, tmsize_t(count));
            at += count;
        }
    } else {
        if (!ReadStripAhead(index, out, size)
            && TIFFReadRawStrip(tif, uint32_t(index), out, tmsize_t(size)) != tmsize_t(size))
            return ReadFailure("File read error.");
        if (m_ReverseBits && !m_Decode)
            TIFFReverseBits(out, tmsize_t(size));
    }
    if (m_BandStates[index] == kBandUnknown && m_BlankSize >= 0 && int64_t(size) == m_BlankSize)
        m_BandStates[index] = std::memcmp(out, m_BlankCopy, size) == 0 ? 0 : 1;
    return true;
}

bool CTIFFPageBuffer::DecodeStrile(uint32_t strile, uint8_t const* in, int64_t inSize, uint8_t* out, int64_t outSize)
{
    TIFF* tif = TIFFDescriptor();
    // libtiff reverses the bits of the bytes in place and back when the
    // file's bit order asks for it; they are this page buffer's own bytes.
    if (tif == nullptr || inSize <= 0 ||
        TIFFReadFromUserBuffer(tif, strile, const_cast<uint8_t*>(in), tmsize_t(inSize), out, tmsize_t(outSize)) != 1)
        return ReadFailure("Corrupt Image (Decompress error).");
    return true;
}

void CTIFFPageBuffer::ClearLastBytes(uint8_t* rows, int lines, int64_t stride)
{
    // Bilevel codecs leave the bits past the width in a row's last byte as
    // they find them.
    if (m_Palette)
        return;
    for (int r = 0; r < lines; ++r)
        rows[(r + 1) * stride - 1] = 0;
}

bool CTIFFPageBuffer::LayOutTiles(uint8_t* rows, int lines, uint8_t const* src, int64_t srcSize, int index)
{
    int64_t at = 0;
    for (int t = 0; t < m_TilesAcross; ++t) {
        uint32_t count = 0;
        if (srcSize - at < kTileCountBytes)
            return ReadFailure("Corrupt Image (BandSize error).");
        std::memcpy(&count, src + at, kTileCountBytes);
        at += kTileCountBytes;
        if (int64_t(count) > srcSize - at)
            return ReadFailure("Corrupt Image (BandSize error).");
        uint8_t const* tile = src + at;
        at += count;
        int64_t left = m_ScanlineBytes - int64_t(t) * m_TileRowBytes;
        int64_t part = left < m_TileRowBytes ? left : m_TileRowBytes;
        if (m_Decode) {
            if (count == 0) {
                // Nothing stored: the tile is blank.
                for (int r = 0; r < lines; ++r)
                    std::memset(rows + r * m_ScanlineBytes + t * m_TileRowBytes, 0, size_t(part));
                continue;
            }
            ClearLastBytes(m_TileBuffer, lines, m_TileRowBytes);
            if (!DecodeStrile(FirstStrile(index) + uint32_t(t), tile, count, m_TileBuffer, m_TileBytes))
                return false;
            tile = m_TileBuffer;
        } else if (int64_t(count) < int64_t(lines) * m_TileRowBytes) {
            return ReadFailure("Corrupt Image (BandSize error).");
        }
        for (int r = 0; r < lines; ++r)
            std::memcpy(rows + r * m_ScanlineBytes + t * m_TileRowBytes, tile + r * m_TileRowBytes, size_t(part));
    }
    return true;
}

void CTIFFPageBuffer::ExpandPalette(uint8_t* dest, uint8_t const* rows, int lines, bool swapped)
{
    int64_t outRow = (int64_t(m_ImageWidth) * 3 + 3) / 4 * 4;
    int pad = int(outRow - int64_t(m_ImageWidth) * 3);
    uint16_t const* red = m_ColorMap[0];
    uint16_t const* green = m_ColorMap[1];
    uint16_t const* blue = m_ColorMap[2];
    unsigned shift = m_PaletteShift;
    int64_t stride = m_PaletteBits > 8 ? m_ScanlineBytes / 2 * 2 : m_ScanlineBytes;
    for (int r = 0; r < lines; ++r) {
        uint8_t const* in = rows + r * stride;
        uint8_t* out = dest + r * outRow;
        if (m_PaletteBits > 8) {
            for (int x = 0; x < m_ImageWidth; ++x) {
                uint16_t v;
                std::memcpy(&v, in + 2 * x, 2);
                if (swapped)
                    v = uint16_t(v >> 8 | v << 8);
                out[0] = uint8_t(red[v] >> shift);
                out[1] = uint8_t(green[v] >> shift);
                out[2] = uint8_t(blue[v] >> shift);
                out += 3;
            }
        } else {
            uint8_t const* index = m_Unpacker.UnpackRow(in);
            for (int x = 0; x < m_ImageWidth; ++x) {
                uint8_t v = index[x];
                out[0] = uint8_t(red[v] >> shift);
                out[1] = uint8_t(green[v] >> shift);
                out[2] = uint8_t(blue[v] >> shift);
                out += 3;
            }
        }
        for (int k = 0; k < pad; ++k)
            out[k] = 0;
    }
}

void CTIFFPageBuffer::PadRows(uint8_t* rows, int lines)
{
    int64_t stride = m_ScanlineBytes + m_RowPadding;
    for (int r = lines - 1; r >= 0; --r) {
        uint8_t* to = rows + r * stride;
        if (r > 0)
            std::memmove(to, rows + r * m_ScanlineBytes, size_t(m_ScanlineBytes));
        std::memset(to + m_ScanlineBytes, 0, size_t(m_RowPadding));
    }
}

void CTIFFPageBuffer::NoteBlank(uint8_t const* rows, int lines, void const* raw, int rawSize, int index)
{
    if (m_BandStates[index] != kBandUnknown)
        return;
    if (!AllZero(rows, int64_t(lines) * (m_ScanlineBytes + m_RowPadding))) {
        m_BandStates[index] = 1;
        return;
    }
    m_BandStates[index] = 0;
    if (m_BlankSize < 0 && rawSize <= kBlankCopyLimit) {
        m_BlankCopy = NewBlock(rawSize);
        if (m_BlankCopy != nullptr) {
            std::memcpy(m_BlankCopy, raw, size_t(rawSize));
            m_BlankSize = rawSize;
        }
    }
}

bool CTIFFPageBuffer::PrepareDecoding()
{
    if (m_Tiled && m_Decode && m_TileBuffer == nullptr) {
        m_TileBuffer = NewBlock(m_TileBytes);
        if (m_TileBuffer == nullptr)
            return Report("Failed to allocate Tiled expansion buffer.");
    }
    if (m_Palette && m_ExpansionBuffer == nullptr) {
        if (m_PaletteBits <= 15 && !m_Unpacker.Setup(m_ImageWidth, m_PaletteBits, true))
            return Report("Failed to allocate Palette expansion table.");
        // Index rows are laid out here (decoded strips, rows of tiles) before
        // they become colours.
        m_ExpansionBuffer = NewBlock(m_ScanlineBytes * m_BandHeight + kBandSpare);
        if (m_ExpansionBuffer == nullptr)
            return Report("Failed to allocate Palette expansion buffer.");
    }
    return true;
}

bool CTIFFPageBuffer::DecompressBand(void* dest, int, int lines, void const* src, int srcSize, bool, int index)
{
    // The colour map and the codec live with the open file.
    if (TIFFDescriptor() == nullptr)
        return ReadFailure("File read error.");
    if (!PrepareDecoding())
        return false;
    if (index < 0 || index >= m_BandCount || lines < 1 || lines > m_BandHeight || srcSize < 0)
        return ReadFailure("Corrupt Image (BandSize error).");
    auto* out = static_cast<uint8_t*>(dest);
    auto const* raw = static_cast<uint8_t const*>(src);
    // Rows at the scanline size: in the expansion buffer for a palette, else in place.
    uint8_t* rows = m_Palette ? m_ExpansionBuffer : out;
    int64_t rowsBytes = int64_t(lines) * m_ScanlineBytes;
    if (m_Tiled) {
        if (!LayOutTiles(rows, lines, raw, srcSize, index))
            return false;
    } else if (m_Decode) {
        ClearLastBytes(rows, lines, m_ScanlineBytes);
        if (!DecodeStrile(uint32_t(index), raw, srcSize, rows, rowsBytes))
            return false;
    } else if (m_Palette) {
        // Stored index rows are used where they are.
        if (srcSize < rowsBytes)
            return ReadFailure("Corrupt Image (BandSize error).");
        rows = const_cast<uint8_t*>(raw);
    } else {
        return ReadFailure("Corrupt Image (BandSize error).");
    }

    if (m_Palette) {
        // Decoded 16-bit indexes are in host order, stored ones in the file's.
        bool swapped = !m_Decode && TIFFIsByteSwapped(TIFFDescriptor()) != 0;
        ExpandPalette(out, rows, lines, swapped);
        return true;
    }
    if (m_RowPadding != 0)
        PadRows(out, lines);
    NoteBlank(out, lines, raw, srcSize, index);
    return true;
}
