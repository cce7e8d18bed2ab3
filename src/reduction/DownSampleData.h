// CDownSampleData: the line reducer.
//
// Turns the lines of a 1-bit or 8-bit source raster, delivered band by band,
// into the 8-bit lines of a destination raster of another size: by one equal
// factor on both axes, by an integer factor per axis (or an enlargement), or
// by any ratio of the two sizes, optionally through a dot-gain table first so
// that the result shows the printed dots rather than the bare pixels. It can
// keep a running total of the coverage it writes.
//
// Calling order: construct; SetParameters; optionally CountBits(true);
// optionally, for a 1-bit source with dot gain, SetupDotGain; CompleteSetup;
// for rows cut out of a taller image with dot gain, SetDotGainMargins; then
// band by band DownSample with the position accessors (see DownSample).
#pragma once

#include "reduction/DotGainLUT.h"

#include <cstdint>
#include <vector>

// The row kernels use the processor's vector instructions where it has them
// (AVX2); false keeps them to the portable code, for tests and benchmarks.
// Returns whether the vector kernels exist on this processor.
bool SetReductionVectorKernels(bool on);
// The widest row-kernel tier this processor runs: "AVX-512 with vector
// popcount", "AVX2" or "portable".
char const* ReductionKernelTier();
// The AVX-512 kernels alone: false keeps the row kernels to AVX2 (or less),
// for tests and benchmarks. Returns whether they exist on this processor.
bool SetReductionWideVectorKernels(bool on);

// The lines of a 1-bit source band that a codec working in runs handed
// over as spans of set pixels instead of bits: line i of the band (counted
// from the band's first line) is spans when first[i] is 0 or more, count[i]
// pixel pairs [start, end) from pairs + 2 * first[i], in order, apart and
// within the line's width; a line whose first[i] is negative is in the
// band's rows as usual. Counting a span costs the cells it covers, not its
// pixels, and no row of bits need be filled for it.
struct SDownSampleSpans {
    uint32_t const* pairs = nullptr;
    int32_t const* first = nullptr;
    int32_t const* count = nullptr;
};

// One band of raster lines, for the source or the destination.
struct SDownSampleBand {
    int32_t width = 0;      // pixels per line
    int32_t bandLines = 0;  // lines held by this band
    int32_t totalLines = 0; // lines of the whole image
    int32_t depth = 0;      // 1 or 8 for a source; a destination is 8
    int32_t rowBytes = 0;   // bytes from one line to the next
    uint8_t* data = nullptr;
    // A source's lines given as spans (see TakesSpans), or none.
    SDownSampleSpans const* spans = nullptr;
};

// One element of the run table of a general ratio (see BuildRunTable).
struct SRunEntry {
    int32_t lead;
    int32_t whole;
    int32_t tail;
};

// Shared bit tables, built once (thread-safely) by the first construction.
extern const uint8_t ByteBitCount[256];
extern uint8_t BitCountTable[65536];
extern uint8_t BitExpandTable[256][8];
// Builds the two tables above unless they are built already (the first
// reducer does it too).
void BuildSharedBitTables();

class CDownSampleData {
public:
    CDownSampleData();
    ~CDownSampleData();
    CDownSampleData(CDownSampleData const&) = delete;
    CDownSampleData& operator=(CDownSampleData const&) = delete;

    // Sizes must be positive and the source depth 1 or 8; anything else, an
    // allocation failure or a geometry whose sums cannot be held gives false.
    bool SetParameters(int mode, int srcWidth, int srcHeight, int srcDepth, int dstWidth, int dstHeight,
                       int dstDepth);
    // Reduces each axis by the given factor (1 or more) instead of the ones
    // SetParameters derived from the sizes, which for a short last cell may be
    // another; the destination must hold ceil(source / factor) on each axis.
    // Between SetParameters and CompleteSetup; false (nothing changed) otherwise.
    bool SetFactors(int xFactor, int yFactor);
    // Dot gain on a 1-bit source: paper is the byte standing for the area outside
    // the image (0x00 or 0xFF), unit the packing unit of a source line in bits.
    bool SetupDotGain(char paper, int srcWidth, int unit);
    // Dot gain over rows cut out of a taller image, reduced as the whole
    // image's would be: the first `above` source lines given are the image's
    // lines just above the rows (taken into the window before their first
    // line, not reduced), and the `below` lines given after their last are
    // the image's lines just below them (the window sees them in place of
    // paper). Each at most the window's radius; after SetupDotGain, before
    // the first DownSample. False otherwise, nothing changed.
    bool SetDotGainMargins(int above, int below);
    void CompleteSetup();

    void CountBits(bool on) { countBits = on; }
    // Whether a source band may give lines as spans (after CompleteSetup): a
    // 1-bit source without dot gain reduced by integer factors. The result is
    // the one the lines' bits would give.
    bool TakesSpans() const;
    // The set pixels of the source lines given as spans so far (since SetParameters).
    int64_t SpanPixels() const { return spanPixels; }
    // With on, the cells of an integer factor that the image's right and
    // bottom edges cut short are averaged over the pixels they hold, not over
    // a whole cell: a full last column reads as full, and nothing outside
    // the image (a line's padding, rows below the last) counts either way.
    // Off (the default), such cells are divided by the whole cell's weight.
    void AverageEdgeCells(bool on) { edgeCells = on; }
    int64_t BitCount() const { return bitTotal; }

    void ResetSrcData() { srcLine = 0; }
    void ResetDstData() { dstLine = 0; }
    bool ExhaustedSrcData() const { return srcLine == -1; }
    bool ExhaustedDstData() const { return dstLine == -1; }
    int DstLines() const { return dstLine; }
    void SetLine(int n)
    {
        rowLine = n;
        imageLine = 0;
    }
    void SetTemp(int* row, int bytes);

    // Reduces as many source lines of src into destination lines of dst as both
    // allow. The source position becomes -1 when src is used up, the destination
    // position -1 when dst is full. table must be given exactly when dot gain
    // was set up. A call that breaks the contract (no set-up, positions not
    // reset, missing or mismatched table, bands of another width or depth than
    // the set-up's, lines shorter than a line's pixels) returns false, touches
    // no destination line and leaves both positions at -1, so a caller's band
    // loop still ends; a call that keeps it returns true.
    bool DownSample(SDownSampleBand* src, SDownSampleBand* dst, CDotGainLUT const* table);

    // ---- Set-up results, for the callers and the tests ----
    int Mode() const { return mode; }
    int XFactor() const { return xFactor; }
    int YFactor() const { return yFactor; }
    int RunUnit() const { return runUnit; }
    SRunEntry const* RunTable() const { return runTable; }
    bool Wide() const { return wide; }
    int FlushMask() const { return flushMask; }
    int WorkDepth() const { return workDepth; }
    int SampleScale() const { return sampleScale; }
    int CellArea() const { return cellArea; }
    int64_t CellArea64() const { return cellArea64; }
    int YStep() const { return yStep; }
    int YCell() const { return yCell; }

    static int GreatestCommonDivisor(int a, int b);
    // Fills one entry per pixel of the shorter axis; returns the run weight.
    static int BuildRunTable(SRunEntry* table, int a, int b);

    // ---- Row window and the line operations of the drivers ----
    void PushRow(void const* line, int bytes, int radius);
    // A line taken into the window without counting as one of the source's.
    void PrimeRow(void const* line, int bytes, int radius);
    void FilterRow3x3(uint8_t* out, int n) const;
    void FilterRow5x5(uint8_t* out, int n) const;
    // The same filters over any three (five) lines of host-order words, each
    // given from a margin word that holds the pixels left of the line and
    // followed by at least one word past its n pixels; lines[0] is the top one.
    static void FilterLine3x3(uint32_t const* const* lines, CDotGainLUT const& table, uint8_t* out, int n);
    static void FilterLine5x5(uint32_t const* const* lines, CDotGainLUT const& table, uint8_t* out, int n);
    static void Average2x2(uint8_t const* src, uint8_t* dst, int width, int stride);
    static void Average4x4(uint8_t const* src, uint8_t* dst, int width, int stride);
    static int64_t SumBytes(uint8_t const* bytes, int n);
    static void ClearRow(int32_t* row, int bytes);
    uint8_t const* DotGainRow() const { return dotGainRow; }
    void SetDotGainTable(CDotGainLUT const* table) { dotGainTable = table; }

    // ---- Dot-gain reducers: add the dot-gain values of each cell of f pixels of
    // the window's centre line to sums[0 .. ceil(n / f) - 1] ----
    void ReduceDotGain3x3By2(int32_t* sums, int n) const;
    void ReduceDotGain3x3By4(int32_t* sums, int n) const;
    void ReduceDotGain3x3By8(int32_t* sums, int n) const;
    void ReduceDotGain3x3By16(int32_t* sums, int n) const;
    void ReduceDotGain3x3By32(int32_t* sums, int n) const;
    void ReduceDotGain5x5By2(int32_t* sums, int n) const;
    void ReduceDotGain5x5By4(int32_t* sums, int n) const;
    void ReduceDotGain5x5By8(int32_t* sums, int n) const;
    void ReduceDotGain5x5By16(int32_t* sums, int n) const;
    void ReduceDotGain5x5By32(int32_t* sums, int n) const;
    // The same reducers over any three (five) window lines, as FilterLine3x3
    // takes them, for the power-of-two factors 2 to 32; false for another factor.
    static bool ReduceDotGainLine(int factor, uint32_t const* const* lines, CDotGainLUT const& table, int32_t* sums,
                                  int n);

    // ---- Integer-factor line kernels (add; never clear) ----
    static void CountLine2(uint32_t const* src, uint8_t* dst, int srcWidth);
    static void CountLine3(uint32_t const* src, uint8_t* dst, int srcWidth);
    static void CountLine4(uint32_t const* src, uint8_t* dst, int srcWidth);
    static void CountLine5(uint32_t const* src, uint8_t* dst, int srcWidth);
    static void CountLine7(uint32_t const* src, uint8_t* dst, int srcWidth);
    static void CountLine8(uint32_t const* src, uint8_t* dst, int srcWidth);
    static void CountLineAcc(int factor, uint32_t const* src, int32_t* acc, int srcWidth);
    // The set pixels of a line given as n spans, added to the first `cells`
    // cells of `factor` pixels (any factor of 1 or more), as CountLineAcc
    // (into acc) or the CountLine kernels (into bytes, factors up to 8) add
    // its bits; returns how many it added.
    static int64_t CountSpans(int factor, uint32_t const* pairs, int n, int32_t* acc, int cells);
    static int64_t CountSpans(int factor, uint32_t const* pairs, int n, uint8_t* dst, int cells);
    static void SumLine(int factor, uint8_t const* src, int32_t* acc, int srcWidth);
    static void StepLine1(uint32_t const* src, int32_t* acc, int srcWidth, int dstWidth, int factor, int weight);
    static void StepLine8(uint8_t const* src, int32_t* acc, int srcWidth, int dstWidth, int factor, int weight);
    // A whole destination row of a power-of-two equal factor on a 1-bit source
    // (factors with HasRowKernel): the k lines from src, rowBytes apart, are
    // counted and scaled straight into dst[0 .. ceil(srcWidth / k) - 1], with
    // the values the count tables give.
    static bool HasRowKernel(int factor);
    static void CountRows(int factor, uint8_t const* src, int64_t rowBytes, uint8_t* dst, int srcWidth);
    void RunLine1(uint32_t const* src, int32_t* acc, int srcWidth, int dstWidth, int weight) const;
    void RunLine8(uint8_t const* src, int32_t* acc, int srcWidth, int dstWidth, int weight) const;

    // ---- Row normalisers ----
    static void MapCounts(int factor, uint8_t* dst, int width);
    static void MapCounts16(uint8_t* dst, int32_t const* acc, int width);
    static void MapCounts32(uint8_t* dst, int32_t const* acc, int width);
    static void ShiftSums(int factor, uint8_t* dst, int32_t const* acc, int width);
    static void DivideSums(int factor, uint8_t* dst, int32_t const* acc, int width);
    static void ScaleByArea(uint8_t* dst, int32_t const* acc, int width, int cellArea);
    static void DivideByArea(uint8_t* dst, int32_t const* acc, int width, int cellArea);
    static void ScaleByArea64(uint8_t* dst, int64_t const* acc, int width, int64_t cellArea);
    static void DivideByArea64(uint8_t* dst, int64_t const* acc, int width, int64_t cellArea);
    static void AddWide(int64_t* acc64, int32_t const* acc, int width);
    static void MulAddWide(int64_t* acc64, int32_t const* acc, int width, int weight);

    // The count tables of the equal factors: entry i scales a count of i set bits
    // of a full cell to 0..255 (T16 also serves factor 32, by count / 4).
    static uint8_t const* CountTable(int factor);

private:
    void ReleaseBlocks();
    bool BandsKeepContract(SDownSampleBand const* src, SDownSampleBand const* dst, CDotGainLUT const* table) const;
    void DownSampleEqual(SDownSampleBand* src, SDownSampleBand* dst);
    void DownSampleSeparate(SDownSampleBand* src, SDownSampleBand* dst);
    void DownSampleGeneral(SDownSampleBand* src, SDownSampleBand* dst);
    bool PreRoll(SDownSampleBand* src);
    void AdvanceSrc(SDownSampleBand* src);
    void FinishDstRow(SDownSampleBand* dst);
    void PushSource(SDownSampleBand* src);
    uint8_t* SrcPtr(SDownSampleBand* src) const { return src->data + int64_t(srcLine) * src->rowBytes; }
    // The current source line's spans, or null when it is in the rows.
    uint32_t const* SrcSpans(SDownSampleBand const* src, int* n) const
    {
        if (src->spans == nullptr || src->spans->first[srcLine] < 0)
            return nullptr;
        *n = src->spans->count[srcLine];
        return src->spans->pairs + 2 * int64_t(src->spans->first[srcLine]);
    }
    uint8_t* DstPtr(SDownSampleBand* dst) const { return dst->data + int64_t(dstLine) * dst->rowBytes; }
    void ReduceDotGainBits(int factor, int32_t* sums) const;
    void AccumulateSeparate(SDownSampleBand const* src, uint8_t const* line, int weight);
    void AddGeneralLine(uint8_t const* line, int weight);
    void FinishGeneralRow(uint8_t* out);
    void NormaliseByArea(uint8_t* out);
    // Edge cells (see AverageEdgeCells): the sums of the cells from `first`
    // on, kept before a row is normalised, and the cells rewritten after it.
    int FirstEdgeCell(int rows, int factor) const;
    void KeepEdgeSums(uint8_t const* out, int first, bool inBytes);
    void PutEdgeCells(uint8_t* out, int first, int rows, int factor, bool truncate) const;
    // The last cell of a row made straight from k whole source lines.
    void PutLastCellFromLines(uint8_t const* lines, int64_t rowBytes, int k, uint8_t* out) const;

    int mode = 0;
    int xFactor = 0, yFactor = 0;
    bool dotGain = false;
    int srcWidth = 0, srcHeight = 0, srcDepth = 0;
    int dstWidth = 0, dstHeight = 0, dstDepth = 0;
    int runUnit = 0;
    int imageLine = 0;
    int yStep = 0, yCell = 0;
    SRunEntry* runTable = nullptr;
    int rowLine = 0;
    int srcLine = -1;
    int dstLine = -1;
    bool wide = false;
    int flushMask = 0;
    int accBytes = 0;
    int workDepth = 0;
    int sampleScale = 0;
    uint8_t* dotGainRow = nullptr;
    int32_t* acc = nullptr;
    bool ownsAcc = false;
    int64_t* acc64 = nullptr;
    int cellArea = 0;
    int64_t cellArea64 = 0;
    int rowsFed = 0;
    int ringWords = 0;
    int ringLineBytes = 0; // bytes of a source line copied into a window line
    uint32_t* ring = nullptr;
    uint32_t* ringLines[5] = {};
    uint8_t paper = 0;
    int marginAbove = 0; // lines above still to take into the window
    int marginBelow = 0; // lines below the source's last that stand for paper
    bool linePushed = false; // the general enlargement pushes each source line once
    CDotGainLUT const* dotGainTable = nullptr;
    bool countBits = false;
    int64_t bitTotal = 0;
    bool edgeCells = false;
    std::vector<int64_t> edgeSums;
    // The counts of a cell scaled to 0..255, for cells of up to this weight.
    static constexpr int kAreaTableLimit = 65536;
    std::vector<uint8_t> areaTable;
    int64_t spanPixels = 0;
};
