/*
 * Turns a raster by quarter turns with an optional mirror, streaming source bands in and output
 * bands out through the caller's callbacks. Rotate checks its arguments and clears old state, and
 * Run derives both layouts, sizes the buffers and picks a path: BandPath for 0 and 180 degrees,
 * CutPhase and then AssemblePhase for 90 and 270. Both paths build an output line at WorkingLine()
 * and pass it to FinishLine, which mirrors it, zeroes its pad, stores it and writes the band when
 * full. They share the output buffer, its current line and the line and band counters, so lines
 * must be finished strictly in output order. A false from any step travels back to Rotate, which
 * drops the tiles and buffers.
 */
#include "operations/BKWRotate.h"

#include "foundation/Memory.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

constexpr int64_t kMiB = 1024 * 1024;
// Stored bytes of source bands loaded at a time by the half-turn path (a
// larger band on its own is a group of one).
constexpr int64_t kBandGroupBytes = 8 * kMiB;
// Physical memory the tile cache leaves to everything else.
constexpr int64_t kSystemShare = 128 * kMiB;
// Free budget left when the limit is taken from the allocator's budget.
constexpr int64_t kBudgetShare = 64 * kMiB;

bool ValidPacking(int packing) { return packing == 4 || packing == 8 || packing == 32 || packing == 64; }

// Bytes the tile cache may hold: the installed memory less what the rest of
// the machine needs, never more than the allocator can still hand out, and
// never negative.
int64_t InitialMemoryLimit()
{
    const int64_t forced = ForcedRotateMemoryLimit();
    if (forced >= 0)
        return forced;
    // With 512 MiB installed and a free budget of 100 MiB, the candidates are 384 and 36 MiB, and
    // the cache gets 36 MiB.
    const int64_t limit = std::min(CMemoryUtils::PhysicalMemory() - kSystemShare,
                                   CMemoryUtils::PhysicalMemoryFree() - kBudgetShare);
    return std::max<int64_t>(limit, 0);
}

} // namespace

CBKWRotate::CBKWRotate() = default;

CBKWRotate::~CBKWRotate()
{
    ReleaseBuffers();
    m_Cache.End();
}

bool CBKWRotate::MakeLayout(int width, int height, bool highByteFirst, int depth, int packingUnit, int bandHeight,
                            SRasterLayout* layout)
{
    if (width <= 0 || height <= 0 || bandHeight <= 0 || !ValidPacking(packingUnit) || (depth != 1 && depth != 8))
        return false;
    // Computed in 64 bits because a width near INT_MAX would overflow when rounded up. Width 100
    // with a unit of 32 becomes 128: 16 bytes at depth 1, 128 bytes at depth 8, where the unit
    // counts pixels.
    const int64_t rounded = (int64_t(width) + packingUnit - 1) / packingUnit * packingUnit;
    // Width 9 with a unit of 4 rounds to 12 pixels, and 12 / 8 gives 1 byte, one bit short, so it
    // is refused below; width 13 rounds to 16 and passes.
    const int64_t bytesInLine = depth == 1 ? rounded / 8 : rounded;
    // A packing unit of 4 bits can round a 1-bit line down to fewer bytes
    // than its pixels need.
    if (depth == 1 && bytesInLine * 8 < width)
        return false;
    const int64_t bytesInBand = bytesInLine * bandHeight;
    if (bytesInBand > INT_MAX - 4096)
        return false;
    // The layout is written only after the checks have passed, so a false return leaves the
    // caller's struct as it was.
    layout->width = width;
    layout->height = height;
    layout->highByteFirst = highByteFirst;
    layout->depth = depth;
    layout->packingUnit = packingUnit;
    layout->channels = 1;
    layout->lineWidth = width;
    layout->bandHeight = bandHeight;
    // Rounded up: 100 lines in bands of 32 make 4 bands, the last with 100 - 96 = 4 lines. The
    // reading loops derive the short last band from this count.
    layout->bandCount = int((int64_t(height) + bandHeight - 1) / bandHeight);
    layout->bytesInLine = int(bytesInLine);
    layout->bytesInBand = int(bytesInBand);
    return true;
}

void CBKWRotate::ReleaseBuffers()
{
    FreeMemory(m_OutputBuffer);
    m_OutputBuffer = nullptr;
    FreeMemory(m_WorkLine);
    // WorkingLine() chooses by this pointer, so a stale value would send the next rotation's lines
    // to freed memory.
    m_WorkLine = nullptr;
    m_Line = CLine();
    m_LinesInBand = 0;
    m_BandsWritten = 0;
}

bool CBKWRotate::Rotate(SRotateImage const& image, SRotateCallbacks const& callbacks, int rotation, bool mirror,
                        char const* spillPath)
{
    // Refused arguments return before anything is reset, so the previous statistics survive. The
    // band size, load and release callbacks are demanded even for quarter turns, which don't call
    // them; the optional ones are tested where they are used.
    if (callbacks.GetBand == nullptr || callbacks.WriteBand == nullptr || callbacks.BandSize == nullptr ||
        callbacks.LoadBand == nullptr || callbacks.ReleaseBand == nullptr)
        return false;
    if (image.channels != 1 || (rotation != 0 && rotation != 90 && rotation != 180 && rotation != 270))
        return false;
    // Whatever a previous rotation left goes first.
    ReleaseBuffers();
    m_Cache.End();
    // Statistics are cleared at the start and not on exit, so the caller can still read them after
    // the rotation returns.
    m_Cache.ResetStatistics();
    m_Callbacks = callbacks;
    if (Run(image, rotation, mirror, spillPath))
        return true;
    // A failed or stopped rotation keeps nothing, its spill file included.
    m_Cache.End();
    ReleaseBuffers();
    return false;
}

bool CBKWRotate::Run(SRotateImage const& image, int rotation, bool mirror, char const* spillPath)
{
    m_Rotation = rotation;
    m_Mirror = mirror;
    const bool quarter = rotation == 90 || rotation == 270;
    if (!MakeLayout(image.width, image.height, image.highByteFirst, image.depth, image.packingUnit,
                    image.bandHeight, &m_Source))
        return false;
    // A quarter turn swaps the sides: a 1000 x 600 source gives a 600 x 1000 output. Depth, byte
    // order and packing carry over, while the band height is the output's own.
    if (!MakeLayout(quarter ? image.height : image.width, quarter ? image.width : image.height,
                    image.highByteFirst, image.depth, image.packingUnit, image.outBandHeight, &m_Output))
        return false;
    m_StreamLayout = image.highByteFirst;

    if (quarter) {
        const int side = image.depth == 1 ? kTileSide1 : kTileSide8;
        const int across = (image.width + side - 1) / side, down = (image.height + side - 1) / side;
        // Begin runs only for quarter turns, while End is called after either path, so End must
        // accept a cache that was not begun.
        if (!m_Cache.Begin(image.depth, across, down, rotation == 270, spillPath, InitialMemoryLimit()))
            return false;
    }

    const int width = m_Output.width, bytesInLine = m_Output.bytesInLine;
    m_OutputBuffer = static_cast<uint8_t*>(AllocateMemory(unsigned(m_Output.bytesInBand)));
    if (m_OutputBuffer == nullptr)
        return false;
    m_Line = CLine(m_OutputBuffer, bytesInLine);
    if (image.depth == 1) {
        m_WorkBytes = (bytesInLine + 3) & ~3;
        // The mirror covers just the words holding pixels, which can be fewer than the line has.
        // Width 20 with a unit of 64 has 8 bytes in its line but mirrors 4, with a pad of 12;
        // mirroring all 8 would move the pixels into the second word.
        m_MirrorBytes = (width + 31) / 32 * 4;
        // The outer remainder turns 32 into 0 when the width already fills its last word.
        m_Pad = (32 - width % 32) % 32;
        // Word operations would run past the end of such a line in the band buffer, so it is built
        // in a separate whole-word buffer. Width 100 with a unit of 8 has 13 bytes, built in 16.
        if (bytesInLine % 4 != 0) {
            m_WorkLine = static_cast<uint8_t*>(AllocateMemory(unsigned(m_WorkBytes)));
            if (m_WorkLine == nullptr)
                return false;
        }
    } else {
        m_WorkBytes = bytesInLine;
        m_MirrorBytes = width;
        m_Pad = 0;
    }

    // Opened after the buffers are allocated, so running out of memory there fails before the
    // caller has started an output.
    if (m_Callbacks.OpenOutput != nullptr && !m_Callbacks.OpenOutput(m_Callbacks.user, m_Output))
        return false;
    // Cutting must finish before assembly starts, because each row of output tiles takes a tile
    // from every tile row of the source.
    if (quarter ? !(CutPhase() && AssemblePhase()) : !BandPath())
        return false;
    if (m_Callbacks.OutputDone != nullptr && !m_Callbacks.OutputDone(m_Callbacks.user))
        return false;
    // End can still fail, so Rotate may return false after OutputDone has been called.
    if (!m_Cache.End())
        return false;
    ReleaseBuffers();
    return true;
}

// ---- Output lines ------------------------------------------------------------

void CBKWRotate::MirrorLine(uint8_t* bytes, bool tilePath)
{
    CLine line(bytes, m_MirrorBytes);
    if (m_Output.depth == 8) {
        line.ReverseBytes();
        return;
    }
    // The quarter-turn kernels have already reversed the pixels within every
    // word; what is left is the order of the words (and the pad).
    if (!tilePath) {
        // A plain reversal would put the unused pixels in front: width 40 fills two words with 24
        // unused, which would become the first 24 pixels. The shifted form takes the pad to close
        // that gap.
        if (m_Pad == 0) {
            line.ReverseWordBits();
            line.ReverseWords();
        } else if (m_StreamLayout) {
            // Reversing the bits within each stream byte gives, read as a little-endian word, the
            // word's pixels reversed in native order. The shift across words needs that order, and
            // the final swap brings the stream order back.
            line.ReverseByteBits();
            line.ReverseWordsShifted(m_Pad);
            line.SwapWordBytes();
        } else {
            line.ReverseWordBits();
            line.ReverseWordsShifted(m_Pad);
        }
    } else if (m_Pad == 0) {
        line.ReverseWords();
    } else {
        // For the stream layout with a pad, AssemblePhase picks the kernel that delivers native
        // words, so they are shifted as they are and only then swapped to stream order.
        line.ReverseWordsShifted(m_Pad);
        if (m_StreamLayout)
            line.SwapWordBytes();
    }
}

void CBKWRotate::ClearPad(uint8_t* line)
{
    const int width = m_Output.width;
    if (m_Output.depth == 8) {
        std::memset(line + width, 0, size_t(m_WorkBytes - width));
        return;
    }
    if (m_StreamLayout) {
        int from = width / 8;
        // Width 13 leaves 5 pixels in byte 1: the mask 0xFF << 3 keeps its top five bits, and
        // zeroing goes on from byte 2.
        if (width % 8 != 0)
            line[from++] &= uint8_t(0xFF << (8 - width % 8));
        std::memset(line + from, 0, size_t(m_WorkBytes - from));
        return;
    }
    int from = width / 32 * 4;
    // Width 40 keeps the top 8 bits of the second word. Without the test, a width of 32 would
    // touch a word that may lie beyond the line.
    if (width % 32 != 0) {
        uint32_t w;
        std::memcpy(&w, line + from, 4);
        w &= ~(0xFFFFFFFFu >> (width % 32));
        std::memcpy(line + from, &w, 4);
        from += 4;
    }
    std::memset(line + from, 0, size_t(m_WorkBytes - from));
}

bool CBKWRotate::FinishLine(bool mirrorLine, bool tilePath)
{
    uint8_t* work = WorkingLine();
    if (mirrorLine)
        MirrorLine(work, tilePath);
    // Cleared after the mirror, so whatever the mirror or a tile left beyond the width is zeroed
    // whichever path built the line.
    ClearPad(work);
    // A native tail word holds its first pixels in its last byte, which the shorter copy would cut
    // off: of 16 built bytes only 13 may be stored. The tail group is therefore swapped back
    // first.
    if (work != m_Line.Bytes()) {
        if (!m_StreamLayout)
            SwapTailGroup(work, m_Output.bytesInLine);
        std::memcpy(m_Line.Bytes(), work, size_t(m_Output.bytesInLine));
    }
    m_Line.Advance(m_Output.bytesInLine);
    if (++m_LinesInBand == m_Output.bandHeight)
        return FlushBand();
    return true;
}

bool CBKWRotate::FlushBand()
{
    // When the height is a multiple of the band height, FinishLine has already written the last
    // band, and the closing call from the path finds nothing to write.
    if (m_LinesInBand == 0)
        return true;
    const bool written = m_Callbacks.WriteBand(m_Callbacks.user, m_BandsWritten, m_OutputBuffer,
                                               m_Output.lineWidth, m_LinesInBand, m_Output.depth,
                                               m_Output.packingUnit);
    ++m_BandsWritten;
    m_LinesInBand = 0;
    m_Line.ResetLine(reinterpret_cast<unsigned int*>(m_OutputBuffer));
    return written;
}

// ---- 0 and 180 degrees ---------------------------------------------------------

bool CBKWRotate::BandPath()
{
    void* const user = m_Callbacks.user;
    const int n = m_Source.bandCount;
    const bool upward = m_Rotation == 180;
    // A half turn is a vertical flip plus a line mirror, so a requested mirror cancels the latter:
    // lines are mirrored for 0 with mirror and for 180 without.
    const bool mirrorLines = (m_Rotation == 0) == m_Mirror;
    const int bytesInLine = m_Source.bytesInLine;
    const bool wholeWords = WorkingLine() == m_Line.Bytes();
    // Band at processing step k.
    auto bandAt = [&](int k) { return upward ? n - 1 - k : k; };

    // Bands loaded and not yet released: steps [next, next + waiting).
    int next = 0, waiting = 0;
    // The band being processed counts as waiting until its release, so a failure in the middle of
    // it releases it too.
    auto fail = [&] {
        for (int k = next; k < next + waiting; ++k)
            m_Callbacks.ReleaseBand(user, bandAt(k));
        return false;
    };

    for (int k = 0; k < n; ++k) {
        if (waiting == 0) {
            int count = 0;
            int64_t sum = 0;
            // The sum is tested before a band is added, so a group has at least one band and may
            // overshoot: bands of 3 MiB give groups of three, 9 MiB.
            while (k + count < n && sum <= kBandGroupBytes) {
                const int size = m_Callbacks.BandSize(user, bandAt(k + count));
                if (size < 0)
                    return false;
                sum += size;
                ++count;
            }
            // Loaded in ascending band order.
            next = k;
            for (int i = 0; i < count; ++i) {
                // For 180 degrees with 10 bands, a first group of three has steps 2, 1, 0, which
                // are bands 7, 8, 9.
                const int step = upward ? k + count - 1 - i : k + i;
                if (!m_Callbacks.LoadBand(user, bandAt(step))) {
                    // Released by hand because waiting is still 0 here and fail() would release
                    // nothing.
                    for (int j = 0; j < i; ++j)
                        m_Callbacks.ReleaseBand(user, bandAt(upward ? k + count - 1 - j : k + j));
                    return false;
                }
            }
            waiting = count;
            // Called once the last group is loaded but before its bands are fetched, so GetBand
            // must be able to serve them from their loaded bytes.
            if (k + count == n && m_Callbacks.SourceDone != nullptr && !m_Callbacks.SourceDone(user))
                return fail();
        }
        if (m_Callbacks.Progress != nullptr && !m_Callbacks.Progress(user, k, n))
            return fail();
        const int band = bandAt(k);
        bool blank = false;
        auto const* data = static_cast<uint8_t const*>(m_Callbacks.GetBand(user, band, &blank));
        if (data == nullptr && !blank)
            return fail();
        const int lines = band == n - 1 ? m_Source.height - (n - 1) * m_Source.bandHeight : m_Source.bandHeight;
        for (int i = 0; i < lines; ++i) {
            uint8_t* work = WorkingLine();
            if (blank) {
                std::memset(work, 0, size_t(m_WorkBytes));
            } else {
                const int line = upward ? lines - 1 - i : i;
                std::memcpy(work, data + int64_t(line) * bytesInLine, size_t(bytesInLine));
                if (!wholeWords) {
                    std::memset(work + bytesInLine, 0, size_t(m_WorkBytes - bytesInLine));
                    if (!m_StreamLayout)
                        SwapTailGroup(work, bytesInLine);
                }
            }
            if (!FinishLine(mirrorLines, false))
                return fail();
        }
        m_Callbacks.ReleaseBand(user, band);
        // Moved on right after the release, so that a later failure doesn't release this band a
        // second time.
        ++next;
        --waiting;
    }
    return FlushBand();
}

// ---- 90 and 270 degrees --------------------------------------------------------

bool CBKWRotate::CutPhase()
{
    void* const user = m_Callbacks.user;
    const int depth = m_Source.depth;
    const int side = depth == 1 ? kTileSide1 : kTileSide8;
    const int tileLine = depth == 1 ? kTileLineBytes1 : kTileLineBytes8;
    const int across = (m_Source.width + side - 1) / side;
    const int down = (m_Source.height + side - 1) / side;
    const int n = m_Source.bandCount;
    const int total = n + m_Output.bandCount;
    const int bytesInLine = m_Source.bytesInLine;
    const int lastBytes = bytesInLine - (across - 1) * tileLine; // of the last tile column
    // Tile lines hold whole words: a native line's tail goes into its word.
    const bool nativeTail = depth == 1 && !m_StreamLayout && bytesInLine % 4 != 0;

    bool rowHasData = false;
    int y = 0;
    for (int j = 0; j < n; ++j) {
        if (m_Callbacks.Progress != nullptr && !m_Callbacks.Progress(user, j, total))
            return false;
        if (!m_Cache.RelieveMemory())
            return false;
        bool blank = false;
        auto const* data = static_cast<uint8_t const*>(m_Callbacks.GetBand(user, j, &blank));
        if (data == nullptr && !blank)
            return false;
        // The last band is already in hand here, and no further GetBand follows to invalidate it.
        if (j == n - 1 && m_Callbacks.SourceDone != nullptr && !m_Callbacks.SourceDone(user))
            return false;
        const int lines = j == n - 1 ? m_Source.height - (n - 1) * m_Source.bandHeight : m_Source.bandHeight;
        // y runs on across bands, since tile rows and bands need not line up; a tile row can start
        // in one band and end in a later one.
        for (int i = 0; i < lines; ++i, ++y) {
            const int row = y / side, at = y % side;
            if (at == 0) {
                for (int c = 0; c < across; ++c)
                    if (!m_Cache.GiveBuffer(m_Cache.Tile(row, c), row == down - 1 || c == across - 1))
                        return false;
                rowHasData = false;
            }
            uint8_t const* line = blank ? nullptr : data + int64_t(i) * bytesInLine;
            for (int c = 0; c < across; ++c) {
                uint8_t* dst = static_cast<uint8_t*>(m_Cache.Tile(row, c)->data) + at * tileLine;
                const int count = c == across - 1 ? lastBytes : tileLine;
                if (line != nullptr)
                    std::memcpy(dst, line + c * tileLine, size_t(count));
                else
                    std::memset(dst, 0, size_t(count));
            }
            if (line != nullptr) {
                // The tail is swapped in the tile because the source band must not be changed.
                if (nativeTail)
                    SwapTailGroup(static_cast<uint8_t*>(m_Cache.Tile(row, across - 1)->data) + at * tileLine,
                                  lastBytes);
                rowHasData = true;
            }
            if (at == side - 1 || y == m_Source.height - 1)
                m_Cache.SettleRow(row, rowHasData);
        }
    }
    return true;
}

bool CBKWRotate::AssemblePhase()
{
    void* const user = m_Callbacks.user;
    const int depth = m_Source.depth;
    const int side = depth == 1 ? kTileSide1 : kTileSide8;
    const int tileLine = depth == 1 ? kTileLineBytes1 : kTileLineBytes8;
    const int across = (m_Source.width + side - 1) / side; // = output tile rows
    const int down = (m_Source.height + side - 1) / side;  // = output tiles across
    const int total = m_Source.bandCount + m_Output.bandCount;
    const bool clockwise = m_Rotation == 90;
    // The tiles are transposed, sending (x, y) to (y, x), which is already 90 degrees with mirror.
    // Plain 90 still needs its lines mirrored; 270 takes the rows in reverse order and needs a
    // mirror only when one was asked for.
    const bool lineMirror = clockwise != m_Mirror;
    const int partialLines = m_Output.height - (across - 1) * side;

    void (*kernel)(CTile*, CTile*) = TransposeBytes;
    if (depth == 1) {
        if (!lineMirror)
            kernel = m_StreamLayout ? TransposeStream : TransposeNative;
        else if (!m_StreamLayout)
            kernel = TransposeNativeReversed;
        else
            kernel = m_Pad == 0 ? TransposeStreamReversed : TransposeStreamToNativeReversed;
    }

    for (int k = 0; k < across; ++k) {
        if (m_Callbacks.Progress != nullptr &&
            !m_Callbacks.Progress(user, m_Source.bandCount + m_BandsWritten, total))
            return false;
        if (!m_Cache.RelieveMemory())
            return false;
        const int column = clockwise ? k : across - 1 - k;
        for (int l = 0; l < down; ++l) {
            CRMTile* tile = m_Cache.Tile(l, column);
            if (!m_Cache.BringBack(tile))
                return false;
            // A tile of one value looks the same after transposing, so it skips the kernel and is
            // filled in below.
            if (tile->state == kTileRaw)
                kernel(tile, m_Cache.Scratch());
        }
        // The output's partial tile row is its last for 90 degrees, its first for 270.
        const int lines = (clockwise ? k == across - 1 : k == 0) ? partialLines : side;
        for (int i = 0; i < lines; ++i) {
            // For 270 degrees the tile's lines are taken backwards, starting at the last line that
            // holds pixels, so a partial tile's unused lines are skipped.
            const int at = clockwise ? i : lines - 1 - i;
            uint8_t* work = WorkingLine();
            for (int l = 0; l < down; ++l) {
                const int count = std::min(tileLine, m_WorkBytes - l * tileLine);
                if (count <= 0)
                    break;
                CRMTile const* tile = m_Cache.Tile(l, column);
                uint8_t* dst = work + l * tileLine;
                // A solid tile can put ones beyond the width; ClearPad removes them when the line
                // is finished.
                if (tile->state == kTileRaw)
                    std::memcpy(dst, static_cast<uint8_t const*>(tile->data) + at * tileLine, size_t(count));
                else
                    std::memset(dst, tile->state == kTileSolid ? 0xFF : 0, size_t(count));
            }
            if (!FinishLine(lineMirror, true))
                return false;
        }
        m_Cache.ReleaseColumn(column);
    }
    return FlushBand();
}
