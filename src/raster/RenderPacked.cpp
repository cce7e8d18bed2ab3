// Reduced views of 1-bit rasters straight from the stored words.
//
// A reduced view reads every source line once and keeps a small fraction of
// it. Expanding each pixel to a byte first and reducing the bytes costs a
// byte store and a byte add per source pixel; here each line is shifted to
// the region's first pixel once and its cells are counted with popcounts (or,
// with dot gain, filtered and summed by the reduction engine's dot-gain
// reducers), into sums that give the same bytes the byte path gives:
//  - the sum of a cell is 255 x its set pixels (or the sum of its dot-gain
//    values), over the whole cell however much of it the image holds;
//  - equal power-of-two factors round as the engine's 8-bit row averages do,
//    (sum + area / 2 - 1) / area; every other factor truncates, sum / area.
//
// The bands of the region are independent pieces of work: each is read on
// the caller's thread (the readers' files are theirs) and decoded there or,
// for readers whose decoder is free of shared state (or who give each worker
// a decoder of its own), read and decoded on a worker, and counted on a
// worker into the destination rows it completes. Without dot gain, a reader
// whose codec works in runs hands lines over as spans of set pixels, counted
// without a row of bits ever being filled. A row that a band border
// cuts, and with dot gain the lines within the window's reach of a border,
// are finished on the caller's thread after the workers are done, from the
// sums and the border lines the bands hand over; integer sums make the
// result the same for any number of workers and any order of the bands.
//
// Bands read for a reduced view go through the render's own few buffers and
// are not kept: a view reads each band once, and the band cache would hold
// the whole decoded page for nothing. Bands that are cached already are
// copied from the cache rather than read again.
#include "foundation/ByteOrder.h"
#include "foundation/Memory.h"
#include "raster/PageBuffer.h"
#include "reduction/BitFields.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

namespace {

std::atomic<int> gRenderWorkers{0};

constexpr int kBandSpareBytes = 256;
constexpr int64_t kBlockBytes = 4ll * 1024 * 1024; // reduced rows of one separation held at a time

inline uint32_t Load32(uint8_t const* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline uint32_t Swap32(uint32_t v) { return __builtin_bswap32(v); }

int PopCount64(uint64_t v) { return __builtin_popcountll(v); }

// Region geometry shared by every line: the region's first stored word and
// its bit offset, its width, and which stored words a dot-gain window may read.
struct SLineGeometry {
    int first = 0;      // stored word of the region's first pixel
    int last = 0;       // stored word of its last pixel
    int shift = 0;      // bit offset of the first pixel in its word
    int width = 0;      // region pixels
    int dataWords = 0;  // ceil(width / 32)
    int lineWords = 0;  // margin, data, trailing word and one guard
    bool left = false;  // the word before `first` may be read
    bool right = false; // the word after `last` may be read
    bool swapped = false;
};

// One stored line as words of region pixels in host order: word 0 holds the
// 32 pixels left of the region, words 1..dataWords the region, then the
// pixels right of it; words a window may not read are blank. With count,
// only the region's own pixels are kept (the cells never see the others).
void ShiftLine(SLineGeometry const& g, uint8_t const* line, uint32_t* out, bool count)
{
    auto stored = [&](int j) -> uint32_t {
        bool readable = j >= g.first && j <= g.last;
        if (!count)
            readable = readable || (g.left && j == g.first - 1) || (g.right && j == g.last + 1);
        if (!readable)
            return 0;
        const uint32_t v = Load32(line + int64_t(j) * 4);
        return g.swapped ? Swap32(v) : v;
    };
    const int a = g.shift;
    // Word k of the output starts at region pixel 32 (k - 1): stored word first + k - 1, a bits in.
    uint32_t prev = stored(g.first - 1);
    for (int k = 0; k + 1 < g.lineWords; ++k) {
        const uint32_t next = stored(g.first + k);
        out[k] = a == 0 ? prev : (prev << a) | (next >> (32 - a));
        prev = next;
    }
    out[g.lineWords - 1] = 0;
    if (count) {
        // Nothing right of the region's last pixel: the trailing word and the
        // bits of the last data word past the width.
        out[0] = 0;
        const int rem = g.width & 31;
        if (rem != 0)
            out[g.dataWords] &= ~(0xFFFFFFFFu >> rem);
        for (int k = g.dataWords + 1; k < g.lineWords; ++k)
            out[k] = 0;
    }
}

// Adds the set pixels of each cell of fx pixels of a shifted line's region
// (d from its first data word, zero past the width and one word beyond) to sums.
template <int K> void CountFields(uint32_t const* d, int words, uint32_t* sums)
{
    constexpr int perWord = 32 / K;
    constexpr uint32_t mask = K == 32 ? 0xFFFFFFFFu : (1u << K) - 1;
    for (int w = 0; w < words; ++w) {
        const uint32_t v = d[w];
        if (v == 0)
            continue;
        const uint32_t c = qvreduce::FieldCounts<K>(v);
        uint32_t* s = sums + w * perWord;
        for (int f = 0; f < perWord; ++f)
            s[f] += (c >> (32 - K * (f + 1))) & mask;
    }
}

// Inlined into each caller, so that the popcnt caller's copy gets the
// instruction rather than the library routine.
template <bool Pop> __attribute__((always_inline)) inline void CountCellsAny(uint32_t const* d, int width, int fx,
                                                                            uint32_t* sums)
{
    const int cells = (width + fx - 1) / fx;
    if (fx <= 32) {
        // One window of two words per cell; the last cell stops at the width.
        const int whole = width / fx;
        int64_t p = 0;
        for (int c = 0; c < whole; ++c, p += fx) {
            const int64_t i = p >> 5;
            const uint64_t v = ((uint64_t(d[i]) << 32) | d[i + 1]) << (p & 31);
            sums[c] += uint32_t(Pop ? __builtin_popcountll(v >> (64 - fx)) : PopCount64(v >> (64 - fx)));
        }
        if (whole < cells) {
            const int take = width - whole * fx;
            const int64_t i = p >> 5;
            const uint64_t v = ((uint64_t(d[i]) << 32) | d[i + 1]) << (p & 31);
            sums[whole] += uint32_t(Pop ? __builtin_popcountll(v >> (64 - take)) : PopCount64(v >> (64 - take)));
        }
        return;
    }
    int64_t p = 0;
    for (int c = 0; c < cells; ++c, p += fx) {
        int64_t q = p, left = std::min<int64_t>(fx, width - p);
        uint32_t n = 0;
        while (left > 0) {
            const int64_t i = q >> 5;
            const int b = int(q & 31);
            const int take = int(std::min<int64_t>(left, 32));
            const uint64_t v = ((uint64_t(d[i]) << 32) | d[i + 1]) << b;
            const uint64_t bits = v >> (64 - take);
            n += Pop ? uint32_t(__builtin_popcountll(bits)) : uint32_t(PopCount64(bits));
            q += take;
            left -= take;
        }
        sums[c] += n;
    }
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("popcnt"))) void CountCellsPopcnt(uint32_t const* d, int width, int fx, uint32_t* sums)
{
    CountCellsAny<true>(d, width, fx, sums);
}
bool HasPopcnt()
{
    static const bool has = __builtin_cpu_supports("popcnt");
    return has;
}
#endif

void CountCells(uint32_t const* d, int width, int fx, uint32_t* sums)
{
    const int words = (width + 31) >> 5;
    switch (fx) {
    case 2: CountFields<2>(d, words, sums); return;
    case 4: CountFields<4>(d, words, sums); return;
    case 8: CountFields<8>(d, words, sums); return;
    case 16: CountFields<16>(d, words, sums); return;
    case 32: CountFields<32>(d, words, sums); return;
    default: break;
    }
    // The words are shifted to the region's first pixel, which starts a cell,
    // so the cells of other factors straddle words: read two at a time.
    // (A line's last cell reads the zero word that follows it.)
#if defined(__x86_64__) || defined(__i386__)
    if (HasPopcnt()) {
        CountCellsPopcnt(d, width, fx, sums);
        return;
    }
#endif
    CountCellsAny<false>(d, width, fx, sums);
}

// Adds the set pixels of a line given as spans ([first, end) pixel pairs in
// order, n of them) to the cells of fx pixels of the region of width pixels
// from pixel x0: spans are walked against the cells' borders, so a line
// costs its spans and the cells they cover.
void CountSpans(uint32_t const* pairs, int n, int x0, int width, int fx, uint32_t* sums)
{
    const int64_t end = int64_t(x0) + width;
    int64_t cellEnd = int64_t(x0) + fx;
    const int64_t far = 8 * int64_t(fx);
    int c = 0;
    for (int i = 0; i < n; ++i) {
        int64_t a = std::max<int64_t>(pairs[2 * i], x0);
        const int64_t b = std::min<int64_t>(pairs[2 * i + 1], end);
        if (a >= end)
            break;
        if (b <= a)
            continue;
        // The cell of the span's start: stepped to when near, divided for when far.
        if (a - cellEnd >= far) {
            c = int((a - x0) / fx);
            cellEnd = int64_t(x0) + int64_t(c + 1) * fx;
        }
        while (a >= cellEnd) {
            ++c;
            cellEnd += fx;
        }
        while (b > cellEnd) {
            sums[c] += uint32_t(cellEnd - a);
            a = cellEnd;
            ++c;
            cellEnd += fx;
        }
        sums[c] += uint32_t(b - a);
    }
}

// Dot-gain values of a line summed by cells of fx pixels.
void SumFilteredCells(uint32_t const* const* lines, CDotGainLUT const& table, int width, int fx, uint8_t* bytes,
                      uint32_t* sums)
{
    if (CDownSampleData::ReduceDotGainLine(fx, lines, table, reinterpret_cast<int32_t*>(sums), width))
        return;
    if (table.radius == 1)
        CDownSampleData::FilterLine3x3(lines, table, bytes, width);
    else
        CDownSampleData::FilterLine5x5(lines, table, bytes, width);
    for (int x = 0, c = 0; x < width; x += fx, ++c) {
        const int n = std::min(fx, width - x);
        uint32_t s = 0;
        for (int i = 0; i < n; ++i)
            s += bytes[x + i];
        sums[c] += s;
    }
}

// How sums become bytes: the byte path's roundings (see the top of the file).
struct SNormalise {
    int64_t area = 1;
    bool round = false;   // equal power-of-two factors
    bool counts = false;  // sums are pixel counts (255 each), else values
    std::vector<uint8_t> table; // by count, when the area is small enough
    void SetUp(int fx, int fy, bool pixelCounts)
    {
        area = int64_t(fx) * fy;
        round = fx == fy && (fx == 2 || fx == 4 || fx == 8 || fx == 16 || fx == 32);
        counts = pixelCounts;
        table.clear();
        if (counts && area <= 65536) {
            table.resize(size_t(area) + 1);
            for (int64_t c = 0; c <= area; ++c)
                table[size_t(c)] = Byte(c * 255);
        }
    }
    uint8_t Byte(int64_t sum) const { return uint8_t(round ? (sum + area / 2 - 1) / area : sum / area); }
    void Row(uint32_t const* sums, uint8_t* out, int n) const
    {
        if (!table.empty()) {
            for (int j = 0; j < n; ++j)
                out[j] = table[sums[j]];
            return;
        }
        for (int j = 0; j < n; ++j)
            out[j] = Byte(counts ? int64_t(sums[j]) * 255 : int64_t(sums[j]));
    }
};

// One separation's part of the work.
struct SSepPlan {
    int separation = 0;
    int plane = 0; // plane of the separation within a style-3 band
    CDotGainLUT const* table = nullptr;
    int radius = 0;
    SNormalise norm;
    uint8_t* rows = nullptr; // the block's reduced rows (its line buffer)
};

// A run of bands (of one separation band) in flight: their stored bytes
// and their lines, one band buffer after another.
struct SSlot {
    struct SPart {
        int index = -1;
        int lines = 0;
        int64_t rawOffset = 0;
        int rawSize = 0;
        bool decode = false; // a worker decodes it from raw
        bool read = false;   // a worker reads its raw bytes
        bool spans = false;  // its lines may be spans, from entry spanLine of the slot's spans on
        int spanLine = 0;
    };
    std::vector<uint8_t> raw;
    std::vector<uint8_t> band;
    std::vector<SPart> parts;
    SBandSpans spans; // of the parts' lines in order; kept with its room for the slot's next bands
    int task = -1;
    int firstBand = 0;
};

// What the work on one band leaves for the caller's thread.
struct SPartial {
    int sep; // index into the plans
    int row; // destination row within the block
    std::vector<uint32_t> sums;
};
struct SBorderLine {
    int sep;
    int line;
    std::vector<uint32_t> words; // shifted window line
};
struct STaskResult {
    std::vector<SPartial> partials;
    std::vector<std::pair<int, int>> deferred; // (plan, image line): lines a border cuts the window of
    std::vector<SBorderLine> borders;
    bool failed = false;
};

struct STask {
    int firstBand, lastBand; // a run of bands: short bands are read and counted together
    int sepBand;             // separation band of style 4, else 0
};

// The slots of the last render, for the next: a view renders its plates one
// after another, and each render would otherwise take its slots' memory
// fresh (a page fault for every page of it, on every worker) and give it
// back at its end. Slots of more than kStashBytes in all are not kept.
constexpr size_t kStashBytes = 48u << 20;

size_t SlotBytes(SSlot const& slot)
{
    size_t n = slot.raw.capacity() + slot.band.capacity() + slot.parts.capacity() * sizeof(SSlot::SPart);
    n += (slot.spans.pairs.capacity() + slot.spans.first.capacity() + slot.spans.count.capacity()) * 4;
    return n;
}

struct SSlotStash {
    std::mutex lock;
    std::vector<SSlot> slots;
};

SSlotStash& Stash()
{
    static SSlotStash stash;
    return stash;
}

// Takes the stashed slots for a render and stashes them again after it.
class CStashedSlots {
public:
    CStashedSlots()
    {
        SSlotStash& s = Stash();
        std::lock_guard<std::mutex> lock(s.lock);
        slots.swap(s.slots);
    }
    ~CStashedSlots()
    {
        size_t bytes = 0;
        for (SSlot const& slot : slots)
            bytes += SlotBytes(slot);

        if (bytes > kStashBytes)
            return;
        SSlotStash& s = Stash();
        std::lock_guard<std::mutex> lock(s.lock);
        if (s.slots.empty())
            s.slots.swap(slots);
    }
    CStashedSlots(CStashedSlots const&) = delete;
    CStashedSlots& operator=(CStashedSlots const&) = delete;
    std::vector<SSlot> slots;
};

// Per worker: shifted lines and sums.
struct SWorkerScratch {
    std::vector<uint32_t> lines; // shifted window lines of a band, or one counting line
    std::vector<uint32_t> sums;
    std::vector<uint8_t> bytes;
};

} // namespace

bool CPageBuffer::DecompressBandQuietly(void*, int, int, void const*, int, bool, int) { return false; }

bool CPageBuffer::PrepareWorkerDecoding(int) { return true; }

bool CPageBuffer::DecompressBandSpansQuietly(void*, int, int, void const*, int, int, SBandSpans*) { return false; }

bool CPageBuffer::ReadRawBandsQuietly(int const*, int const*, int, void*) { return false; }

void CPageBuffer::SetRenderWorkers(int count) { gRenderWorkers.store(std::max(0, count)); }

int CPageBuffer::RenderWorkers()
{
    const int n = gRenderWorkers.load();
    if (n > 0)
        return n;
    // The processors this process may run on (a process pinned to some
    // gets no more workers than they are); every processor without the call.
    unsigned hw = std::thread::hardware_concurrency();
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        hw = unsigned(CPU_COUNT(&set));
#endif
    return hw == 0 ? 1 : int(std::min(hw, 64u));
}

bool CPageBuffer::PackedRenderApplies(bool reduce, CBitMap const* conversionPlanes) const
{
    if (!reduce || m_RasterDepth != 1 || m_ColorMethod != 0 || conversionPlanes != nullptr)
        return false;
    if (m_InterleavingStyle != 1 && m_InterleavingStyle != 3 && m_InterleavingStyle != 4)
        return false;
    const int fx = ViewFactor(m_XAspectFactor), fy = ViewFactor(m_YAspectFactor);
    // Sums of a cell must stay within 32 bits.
    return fx >= 1 && fy >= 1 && int64_t(fx) * fy * 255 <= INT32_MAX && m_PackingUnit > 0;
}

bool CPageBuffer::RenderPackedRows(int sx0, int sy0, int sx1, int sy1, bool dotGain, int inkOrder,
                                   bool (*emit)(void*, int, bool), void* context)
{
    const int fx = ViewFactor(m_XAspectFactor), fy = ViewFactor(m_YAspectFactor);
    const int style = m_InterleavingStyle;
    const int width = sx1 - sx0 + 1;
    const int newWidth = (width + fx - 1) / fx;
    const int newHeight = (sy1 - sy0 + 1 + fy - 1) / fy;
    const int unit = m_PackingUnit;
    const int64_t rowBytes64 = ((int64_t(m_ImageWidth) + unit - 1) / unit * unit) / 8;
    const int64_t bandBytes64 = rowBytes64 * m_BandHeight;
    const int64_t bufferBytes64 = bandBytes64 * (style == 3 ? m_ChannelCount : 1);
    if (bufferBytes64 + kBandSpareBytes > INT_MAX || rowBytes64 <= 0)
        return false;
    const int rowBytes = int(rowBytes64);

    SLineGeometry g;
    g.first = sx0 >> 5;
    g.last = sx1 >> 5;
    g.shift = sx0 & 31;
    g.width = width;
    g.dataWords = (width + 31) >> 5;
    g.lineWords = g.dataWords + 3;
    g.left = sx0 > 31;
    g.right = sx1 < ((m_ImageWidth - 1) & ~31);
    g.swapped = m_HighByteFirst == HostIsLittleEndian();

    // The separations that take part.
    std::vector<SSepPlan> plans;
    for (int s = 0; s < m_ChannelCount; ++s) {
        if (!TakesPart(s, inkOrder))
            continue;
        SSepPlan p;
        p.separation = s;
        p.plane = style == 3 ? s : 0;
        if (dotGain) {
            CDotGainTable* t = DotGainTable(s);
            if (t != nullptr && (t->WindowRadius() == 1 || (t->WindowRadius() == 2 && t->table5x5 != nullptr))) {
                p.table = t;
                p.radius = t->WindowRadius();
            }
        }
        p.norm.SetUp(fx, fy, p.table == nullptr);
        plans.push_back(std::move(p));
    }

    // Blocks of whole destination rows: the line buffers hold one block.
    const int bandRows = std::max(1, (m_BandHeight + fy - 1) / fy);
    int blockRows = int(std::clamp<int64_t>(kBlockBytes / std::max(1, newWidth), 1, newHeight));
    blockRows = std::min(newHeight, std::max(blockRows, 4 * bandRows));
    if (int64_t(blockRows) * newWidth > INT_MAX - 64)
        blockRows = std::max(1, (INT_MAX - 64) / newWidth);
    if (!EnsureSeparationBuffers(blockRows * newWidth, newWidth + 32))
        return false;

    const int workers = RenderWorkers();
    // Bands read and counted together: short bands (a few lines per strip in
    // some files) would leave most rows cut by borders.
    const int runBands = std::max(1, std::min(4096, (std::max(2 * fy, 128) + m_BandHeight - 1) / m_BandHeight));
    // A view without dot gain only counts set pixels: a reader that can give
    // them as spans does, on one worker as on many (the count from spans
    // is the count from bits).
    bool windows = false;
    for (SSepPlan const& p : plans)
        windows = windows || p.radius > 0;
    const bool wantSpans = !windows && style != 3 && DecodesSpans();
    const bool workerDecode
        = (workers > 1 || wantSpans) && DecodesOnWorkers() && PrepareWorkerDecoding(std::max(1, workers));
    const bool spanDecode = wantSpans && workerDecode;
    const bool workerRead = workerDecode && ReadsOnWorkers();
    // Lines whose words start with the region's first pixel in host order are
    // counted in place by the kernels that stop at the width on their own
    // (the word-field kernels count whole words); words lie 4-byte aligned.
    const bool fieldKernel = fx == 2 || fx == 4 || fx == 8 || fx == 16 || fx == 32;
    const bool direct = g.shift == 0 && !g.swapped && !fieldKernel && rowBytes % 4 == 0;
    const int bandCount = (m_ImageHeight + m_BandHeight - 1) / m_BandHeight;

    auto bandLines = [&](int band) { return std::min(m_BandHeight, m_ImageHeight - band * m_BandHeight); };

    // Reads (and unless a worker does it, decodes) a run of bands into a
    // slot, on the caller's thread: the reader's own messages report failures.
    const int channelsPerBand = style == 3 ? m_ChannelCount : 1;
    auto fill = [&](int firstBand, int lastBand, int sepBand, SSlot& slot, bool allowWorkerDecode) -> bool {
        const size_t count = size_t(lastBand - firstBand + 1);
        slot.firstBand = firstBand;
        slot.parts.assign(count, SSlot::SPart());
        slot.band.resize(size_t(bufferBytes64) * count + kBandSpareBytes);
        slot.raw.clear();
        for (size_t k = 0; k < count; ++k) {
            const int band = firstBand + int(k);
            const int index = BandIndex(band, sepBand);
            if (index < 0)
                return false;
            SSlot::SPart& part = slot.parts[k];
            part.index = index;
            part.lines = bandLines(band);
            uint8_t* out = slot.band.data() + size_t(bufferBytes64) * k;
            const size_t room = slot.band.size() - size_t(bufferBytes64) * k; // to the end, spare included
            const int64_t need = rowBytes64 * part.lines * channelsPerBand;
            SBandCacheEntry const* entry = m_BandCache.Entries != nullptr ? &m_BandCache.Entries[index] : nullptr;
            if (entry != nullptr && entry->DecodedSize > 0 && entry->DecodedData != nullptr) {
                // Decoded already: a copy, so that the workers never hold the
                // cache's memory (the reclaimer may free it meanwhile).
                const size_t n = size_t(std::min<int64_t>(need, entry->DecodedSize));
                std::memcpy(out, entry->DecodedData, n);
                std::memset(out + n, 0, size_t(need) - n);
                continue;
            }
            const int size = BandSize(index);
            if (size <= 0) {
                const bool paper = BandCompressed(index);
                std::memset(out, paper && m_InvertView ? 0xFF : 0x00, size_t(need));
                continue;
            }
            const bool compressed = BandCompressed(index);
            std::vector<uint8_t> direct;
            uint8_t* dest = nullptr;
            if (compressed) {
                part.rawOffset = int64_t(slot.raw.size());
                slot.raw.resize(slot.raw.size() + size_t(size));
                dest = slot.raw.data() + part.rawOffset;
            } else if (size_t(size) <= room) {
                dest = out;
            } else {
                direct.resize(size_t(size));
                dest = direct.data();
            }
            const bool cachedRaw = entry != nullptr && entry->RawSize == size && entry->RawData != nullptr;
            if (compressed && allowWorkerDecode && workerRead && !cachedRaw) {
                part.read = true;
                part.rawSize = size;
                part.decode = true;
                continue;
            }
            if (cachedRaw)
                std::memcpy(dest, entry->RawData, size_t(size));
            else if (!ReadRawBand(index, dest, unsigned(size)))
                return false;
            if (!compressed) {
                // Stored as it is: at least the band's bytes.
                if (!direct.empty())
                    std::memcpy(out, direct.data(), size_t(need));
                else if (size < need)
                    std::memset(out + size, 0, size_t(need - size));
                continue;
            }
            part.rawSize = size;
            if (allowWorkerDecode) {
                part.decode = true;
                continue;
            }
            if (!DecompressBand(out, int(rowBytes64 * 8), part.lines * channelsPerBand, slot.raw.data() + part.rawOffset,
                                size, m_HighByteFirst, index))
                return false;
        }
        return true;
    };
    // Decodes on a worker what fill left to the workers.
    auto decodeParts = [&](SSlot& slot) -> bool {
        slot.spans.Clear();
        // The bands left to the worker to read, a run of them at a time.
        std::vector<int> indexes, sizes;
        for (size_t k = 0; k < slot.parts.size();) {
            if (!slot.parts[k].read) {
                ++k;
                continue;
            }
            const size_t from = k;
            indexes.clear();
            sizes.clear();
            for (; k < slot.parts.size() && slot.parts[k].read; ++k) {
                indexes.push_back(slot.parts[k].index);
                sizes.push_back(slot.parts[k].rawSize);
            }
            if (!ReadRawBandsQuietly(indexes.data(), sizes.data(), int(indexes.size()),
                                     slot.raw.data() + slot.parts[from].rawOffset))
                return false;
        }
        for (size_t k = 0; k < slot.parts.size(); ++k) {
            SSlot::SPart& part = slot.parts[k];
            if (!part.decode)
                continue;
            void* out = slot.band.data() + size_t(bufferBytes64) * k;
            if (spanDecode) {
                part.spanLine = int(slot.spans.first.size());
                part.spans = DecompressBandSpansQuietly(out, int(rowBytes64 * 8), part.lines * channelsPerBand,
                                                        slot.raw.data() + part.rawOffset, part.rawSize, part.index,
                                                        &slot.spans);
                if (!part.spans)
                    return false;
            } else if (!DecompressBandQuietly(out, int(rowBytes64 * 8), part.lines * channelsPerBand,
                                              slot.raw.data() + part.rawOffset, part.rawSize, m_HighByteFirst,
                                              part.index)) {
                return false;
            }
        }
        return true;
    };

    std::vector<SWorkerScratch> workerScratch(size_t(std::max(1, workers)));
    int blockTop = 0; // first destination row of the block
    std::vector<STask> tasks;
    std::vector<STaskResult> results;

    // Counts one band of a block: every line of the band part into the rows
    // it completes, the rest handed over.
    auto work = [&](STask const& task, SSlot& slot, SWorkerScratch& ws, STaskResult& out, int lineTop,
                    int lineBottom) {
        const int t = task.firstBand * m_BandHeight;
        const int bb = std::min(m_ImageHeight, (task.lastBand + 1) * m_BandHeight) - 1;
        const int top = std::max(lineTop, t), bottom = std::min(lineBottom, bb);
        ws.sums.resize(size_t(newWidth) + 64);
        ws.bytes.resize(size_t(width) + 64);
        for (int pi = 0; pi < int(plans.size()); ++pi) {
            SSepPlan const& p = plans[size_t(pi)];
            if (style == 4 && p.separation != task.sepBand)
                continue;
            auto lineAt = [&](int line) {
                const int k = line / m_BandHeight - slot.firstBand;
                const int within = line - (slot.firstBand + k) * m_BandHeight;
                return slot.band.data() + int64_t(k) * bufferBytes64
                    + (int64_t(p.plane) * slot.parts[size_t(k)].lines + within) * rowBytes;
            };
            const int r = p.radius;
            // Window lines of the band that the part's windows reach.
            const int wTop = std::max(t, top - r), wBottom = std::min(bb, bottom + r);
            const size_t lw = size_t(g.lineWords);
            if (r > 0) {
                ws.lines.resize(size_t(wBottom - wTop + 1) * lw);
                for (int l = wTop; l <= wBottom; ++l)
                    ShiftLine(g, lineAt(l), ws.lines.data() + size_t(l - wTop) * lw, false);
                // Lines near the band's borders for the lines of other bands.
                for (int l = t; l <= bb; ++l)
                    if (l < t + 2 * r || l > bb - 2 * r) {
                        SBorderLine b{pi, l, std::vector<uint32_t>(lw)};
                        ShiftLine(g, lineAt(l), b.words.data(), false);
                        out.borders.push_back(std::move(b));
                    }
            } else {
                ws.lines.resize(lw);
            }
            std::vector<uint32_t> blank;
            if (r > 0)
                blank.assign(lw, 0);
            const int firstRow = (top - sy0) / fy, lastRow = (bottom - sy0) / fy;
            for (int row = firstRow; row <= lastRow; ++row) {
                const int rowTop = sy0 + row * fy, rowBottom = std::min(sy1, rowTop + fy - 1);
                bool complete = rowTop >= top && rowBottom <= bottom;
                std::fill_n(ws.sums.data(), size_t(newWidth) + 64, 0u);
                for (int l = std::max(rowTop, top); l <= std::min(rowBottom, bottom); ++l) {
                    if (r == 0) {
                        if (spanDecode) {
                            const int k = l / m_BandHeight - slot.firstBand;
                            const int within = l - (slot.firstBand + k) * m_BandHeight;
                            SSlot::SPart const& pt = slot.parts[size_t(k)];
                            SBandSpans const& sp = slot.spans;
                            const size_t e = size_t(pt.spanLine + within);
                            if (pt.spans && e < sp.first.size() && sp.first[e] >= 0) {
                                CountSpans(sp.pairs.data() + 2 * size_t(sp.first[e]), sp.count[e], sx0, width, fx,
                                           ws.sums.data());
                                continue;
                            }
                        }
                        if (direct) {
                            // Host-order words from the region's first pixel: counted where they lie.
                            CountCells(reinterpret_cast<uint32_t const*>(lineAt(l)) + g.first, width, fx,
                                       ws.sums.data());
                            continue;
                        }
                        ShiftLine(g, lineAt(l), ws.lines.data(), true);
                        CountCells(ws.lines.data() + 1, width, fx, ws.sums.data());
                        continue;
                    }
                    // A window that reaches into another band waits for its lines.
                    bool reaches = false;
                    for (int k = -r; k <= r; ++k) {
                        const int ll = l + k;
                        if (ll >= 0 && ll < m_ImageHeight && (ll < t || ll > bb))
                            reaches = true;
                    }
                    if (reaches) {
                        out.deferred.push_back({pi, l});
                        complete = false;
                        continue;
                    }
                    uint32_t const* win[5];
                    for (int k = -r; k <= r; ++k) {
                        const int ll = l + k;
                        win[k + r] = ll < 0 || ll >= m_ImageHeight ? blank.data()
                                                                   : ws.lines.data() + size_t(ll - wTop) * lw;
                    }
                    SumFilteredCells(win, *p.table, width, fx, ws.bytes.data(), ws.sums.data());
                }
                if (complete) {
                    p.norm.Row(ws.sums.data(), p.rows + int64_t(row - blockTop) * newWidth, newWidth);
                } else {
                    SPartial part{pi, row - blockTop, std::vector<uint32_t>(ws.sums.begin(), ws.sums.begin() + newWidth)};
                    out.partials.push_back(std::move(part));
                }
            }
        }
    };

    CStashedSlots stashed;
    std::vector<SSlot>& slots = stashed.slots;
    for (int blockFirst = 0; blockFirst < newHeight; blockFirst += blockRows) {
        blockTop = blockFirst;
        const int rows = std::min(blockRows, newHeight - blockFirst);
        const int lineTop = sy0 + blockFirst * fy;
        const int lineBottom = std::min(sy1, sy0 + (blockFirst + rows) * fy - 1);
        for (SSepPlan& p : plans)
            p.rows = m_ColorEntries[p.separation]->LineBuffer;
        tasks.clear();
        const int lastBandOfBlock = std::min(bandCount - 1, lineBottom / m_BandHeight);
        for (int band = lineTop / m_BandHeight; band <= lastBandOfBlock; band += runBands) {
            const int last = std::min(lastBandOfBlock, band + runBands - 1);
            if (style == 4) {
                for (SSepPlan const& p : plans)
                    tasks.push_back({band, last, p.separation});
            } else if (!plans.empty()) {
                tasks.push_back({band, last, 0});
            }
        }
        results.assign(tasks.size(), STaskResult());

        bool failed = false;
        int failedTask = -1;
        if (workers <= 1 || tasks.size() <= 1) {
            if (slots.empty())
                slots.resize(1);
            for (size_t i = 0; i < tasks.size() && !failed; ++i) {
                if (!fill(tasks[i].firstBand, tasks[i].lastBand, tasks[i].sepBand, slots[0], spanDecode)) {
                    failed = true;
                    break;
                }
                if (spanDecode && !decodeParts(slots[0])) {
                    failedTask = int(i);
                    break;
                }
                work(tasks[i], slots[0], workerScratch[0], results[i], lineTop, lineBottom);
            }
        } else {
            // The caller's thread reads bands ahead into free slots; workers
            // decode and count them.
            const int count = std::min<int>(workers, int(tasks.size()));
            slots.resize(size_t(count) + 2);
            std::mutex m;
            std::condition_variable readyCv, freeCv;
            std::deque<int> ready, freeSlots;
            for (int i = 0; i < int(slots.size()); ++i)
                freeSlots.push_back(i);
            bool done = false;
            std::atomic<bool> stop{false};
            std::vector<std::thread> threads;
            threads.reserve(size_t(count));
            for (int w = 0; w < count; ++w)
                threads.emplace_back([&, w] {
                    SWorkerScratch& ws = workerScratch[size_t(w)];
                    for (;;) {
                        int si = -1;
                        {
                            std::unique_lock<std::mutex> lock(m);
                            readyCv.wait(lock, [&] { return !ready.empty() || done; });
                            if (ready.empty())
                                return;
                            si = ready.front();
                            ready.pop_front();
                        }
                        SSlot& slot = slots[size_t(si)];
                        STaskResult& res = results[size_t(slot.task)];
                        bool ok = !stop.load();
                        try {
                            if (ok)
                                ok = decodeParts(slot);
                            if (ok)
                                work(tasks[size_t(slot.task)], slot, ws, res, lineTop, lineBottom);
                        } catch (std::bad_alloc const&) {
                            ok = false; // the caller's thread tries the band again and fails quietly
                        }
                        if (!ok) {
                            res.failed = true;
                            stop.store(true);
                        }
                        {
                            std::lock_guard<std::mutex> lock(m);
                            freeSlots.push_back(si);
                        }
                        freeCv.notify_one();
                    }
                });
            for (size_t i = 0; i < tasks.size() && !stop.load(); ++i) {
                int si = -1;
                {
                    std::unique_lock<std::mutex> lock(m);
                    freeCv.wait(lock, [&] { return !freeSlots.empty(); });
                    si = freeSlots.front();
                    freeSlots.pop_front();
                }
                SSlot& slot = slots[size_t(si)];
                slot.task = int(i);
                if (!fill(tasks[i].firstBand, tasks[i].lastBand, tasks[i].sepBand, slot, workerDecode)) {
                    failed = true;
                    stop.store(true);
                    std::lock_guard<std::mutex> lock(m);
                    freeSlots.push_back(si);
                    break;
                }
                {
                    std::lock_guard<std::mutex> lock(m);
                    ready.push_back(si);
                }
                readyCv.notify_one();
            }
            {
                std::lock_guard<std::mutex> lock(m);
                done = true;
            }
            readyCv.notify_all();
            for (std::thread& th : threads)
                th.join();
            for (size_t i = 0; i < results.size(); ++i)
                if (results[i].failed && failedTask < 0)
                    failedTask = int(i);
        }
        if (failedTask >= 0) {
            // Decode it again here, where the reader may say why it failed.
            SSlot again;
            STask const& t = tasks[size_t(failedTask)];
            fill(t.firstBand, t.lastBand, t.sepBand, again, false);
            return false;
        }
        if (failed)
            return false;

        // Rows cut by band borders, and lines whose window a border cuts.
        std::map<std::pair<int, int>, std::vector<uint32_t>> open; // (plan, row) -> sums
        std::map<std::pair<int, int>, std::vector<uint32_t>> lines; // (plan, line) -> window line
        std::vector<std::pair<int, int>> deferred;
        for (STaskResult& res : results) {
            for (SPartial& part : res.partials) {
                auto [it, fresh] = open.try_emplace({part.sep, part.row});
                if (fresh)
                    it->second = std::move(part.sums);
                else
                    for (int j = 0; j < newWidth; ++j)
                        it->second[size_t(j)] += part.sums[size_t(j)];
            }
            for (SBorderLine& b : res.borders)
                lines[{b.sep, b.line}] = std::move(b.words);
            deferred.insert(deferred.end(), res.deferred.begin(), res.deferred.end());
            res = STaskResult();
        }
        if (!deferred.empty()) {
            SWorkerScratch& ws = workerScratch[0];
            ws.bytes.resize(size_t(width) + 64);
            std::vector<uint32_t> blank(size_t(g.lineWords), 0);
            SSlot slot;
            for (auto [pi, l] : deferred) {
                SSepPlan const& p = plans[size_t(pi)];
                uint32_t const* win[5];
                for (int k = -p.radius; k <= p.radius; ++k) {
                    const int ll = l + k;
                    if (ll < 0 || ll >= m_ImageHeight) {
                        win[k + p.radius] = blank.data();
                        continue;
                    }
                    auto it = lines.find({pi, ll});
                    if (it == lines.end()) {
                        // A line of a band outside the block (above or below the region).
                        const int band = ll / m_BandHeight;
                        if (!fill(band, band, style == 4 ? p.separation : 0, slot, false))
                            return false;
                        uint8_t const* base = slot.band.data() + int64_t(p.plane) * rowBytes64 * slot.parts[0].lines;
                        std::vector<uint32_t> words(size_t(g.lineWords));
                        ShiftLine(g, base + int64_t(ll - band * m_BandHeight) * rowBytes, words.data(), false);
                        it = lines.emplace(std::pair{pi, ll}, std::move(words)).first;
                    }
                    win[k + p.radius] = it->second.data();
                }
                const int row = (l - sy0) / fy - blockTop;
                auto [it, fresh] = open.try_emplace({pi, row});
                if (fresh)
                    it->second.assign(size_t(newWidth) + 64, 0);
                else
                    it->second.resize(size_t(newWidth) + 64, 0);
                SumFilteredCells(win, *p.table, width, fx, ws.bytes.data(), it->second.data());
            }
        }
        for (auto& [key, sums] : open) {
            SSepPlan const& p = plans[size_t(key.first)];
            p.norm.Row(sums.data(), p.rows + int64_t(key.second) * newWidth, newWidth);
        }

        m_RenderWidth = newWidth;
        m_RenderLines = rows;
        if (!emit(context, blockFirst, blockFirst + rows >= newHeight))
            return false;
    }
    return true;
}
