// CPageBuffer: the raster of one page (or separation) of one input file.
//
// Abstract: one reader per input kind (with the inputs) opens the file, reads
// and parses its header, builds its band table and reads and decodes stored
// bands through the operations below. The base holds what the readers fill
// in (header fields, colour entries), the band cache and band-access state,
// the view settings and, later, the state of region rendering. Page views,
// inputs, down-sampling, page operations and thumbnails all work on page
// buffers through this interface, on the caller's thread.
//
// The class is spread over several files: PageBuffer.cpp (construction,
// accessors, geometry, errors, opening), BandAccess.cpp (band layout, the
// band cache, line buffers), ColorEntries.cpp (colour entries, view settings
// and the tables built from them), Render.cpp (region rendering), LineKernels.cpp
// (band lines into separation rows, dot-gain filters), ReduceRows.cpp (rendered
// rows and bitmaps to the view scale), InkLimits.cpp (the two checking views).
#pragma once

#include "database/DotGain.h"
#include "database/ToneCurve.h"
#include "raster/BandCache.h"
#include "raster/ColorEntry.h"
#include "raster/DotGainTable.h"
#include "raster/RGBColorMix.h"
#include "reduction/DownSampleData.h"

#include <cstdint>
#include <vector>

class CBitMap;
class CColor;
class CConnection; // an input; opaque to the page buffer, handed to the reader
class CPageBufferWriter;

// ModeFlags: how a page buffer is used (callers pass whole values to Open).
constexpr int kModeNoCaching = 4;     // bands go through shared buffers, nothing is kept
constexpr int kModeLargeFile = 8;     // the readers open their file for large files
constexpr int kModeRefuseBlank = 0x77; // all these bits: an empty band marked compressed fails Open
constexpr int kModeDownSample = 39;   // down-sampling; also: the readers stay silent on seek and read failures
constexpr int kModeView = 19;

// Colorant families.
enum { kFamilyGray = 0, kFamilyRGB = 1, kFamilyCMYK = 2, kFamilyLab = 3, kFamilyXYZ = 4, kFamilyOther = 5 };

// Where a band lives in memory and its geometry (the band last laid out).
struct SBandState {
    int LoadedBand = -1;       // band last delivered by GetBand; -1 none
    int LoadedSeparation = -1;
    int LoadedEntry = -1;      // its band-table entry
    int LineWidth = 0;         // pixels per row
    int BandLines = 0;         // rows in the current band
    int RowBytes = 0;          // bytes per stored row, padding included
    int BandBytes = 0;         // BandLines x RowBytes
    int RowWords = 0;
    int BandWords = 0;
    int BufferBytes = 0;       // one decoded band (all channels for style 3)
    uint8_t* DecodeBuffer = nullptr; // shared buffer for bands that are not kept
    int DecodeCapacity = 0;
    bool BlankIsZero = true;   // the blank buffer holds zeros (false: 0xFF)
    int BlankBytes = 0;
    uint8_t* BlankBuffer = nullptr;
    int BlankCapacity = 0;
    int ReadSize = 0;
    uint8_t* ReadBuffer = nullptr; // shared buffer for stored bytes that are not kept
    int ReadCapacity = 0;

    SBandState() = default;
    ~SBandState();
    SBandState(SBandState const&) = delete;
    SBandState& operator=(SBandState const&) = delete;
};

// BandSource values besides an entry index.
constexpr int kBandInDecodeBuffer = -1;
constexpr int kBandBlank = -2;
constexpr int kBandBlankCompressed = -3;

// Carried by the caller through the calls of one render: the paper's
// absorbance per channel (0..255) when it starts, then the largest value any
// accumulator field may hold so far.
struct SPaperTint {
    unsigned red = 0;
    unsigned green = 0;
    unsigned blue = 0;
};

// Where a neighbour line of the rendered band part lies, for the dot-gain
// filters; positions 0 and 1 are the lines two and one above the part, 3 and 4
// one and two below it (2 is the part itself).
constexpr int kLineBeyondImage = 0;
constexpr int kLineInBand = 1;
constexpr int kLineInOtherBand = 2;

// Working memory of region rendering that lives with the page buffer and
// only grows, so that steady viewing allocates nothing: the shifted window
// lines of the dot-gain filters, a blank row, and the reducer of rendered rows
// with the geometry it is set up for.
struct SRenderScratch {
    uint32_t* FilterRows = nullptr;
    int FilterCapacity = 0; // bytes
    uint8_t* BlankRow = nullptr;
    int BlankCapacity = 0;
    CDownSampleData Reducer;
    int ReducerWidth = 0; // 0: not set up
    int ReducerXFactor = 0;
    int ReducerYFactor = 0;
    int ReducerLines = 0;

    SRenderScratch() = default;
    ~SRenderScratch();
    SRenderScratch(SRenderScratch const&) = delete;
    SRenderScratch& operator=(SRenderScratch const&) = delete;
};

constexpr int kFileNameSize = 259; // path bytes, terminator included
// The set pixels of a band's lines as spans, for a reduced view that only
// counts them: a codec that works in runs (the fax codecs) hands them over
// instead of filling rows of bits, which costs it more than it spends on
// the runs. A line whose spans would take several times the room of its
// bits (a fine pattern) is in the decoded rows instead, as if by
// DecompressBandQuietly.
struct SBandSpans {
    std::vector<uint32_t> pairs; // [first, end) pixel pairs of set pixels, line after line, in order
    std::vector<int32_t> first;  // per line: its first pair, or -1: the line is in the decoded rows
    std::vector<int32_t> count;  // per line: its pairs
    void Clear()
    {
        pairs.clear();
        first.clear();
        count.clear();
    }
};

constexpr int kBandSpare = 256;    // decoded blocks and shared buffers are this much larger

class CPageBuffer : public CRGBColorMix {
public:
    CPageBuffer();
    virtual ~CPageBuffer();
    CPageBuffer(CPageBuffer const&) = delete;
    CPageBuffer& operator=(CPageBuffer const&) = delete;

    // ---- What every reader implements -------------------------------------
    // Opens the image file for reading (honouring kModeLargeFile); false when
    // it cannot, after the reader's own message.
    virtual bool OpenFile(CConnection* connection, char const* path) = 0;
    virtual bool CloseFile() = 0;
    // A new writer / an unopened page buffer of the same kind; null when memory runs out.
    virtual CPageBufferWriter* NewPageBufferWriter() = 0;
    virtual CPageBuffer* NewPageBuffer() = 0;
    // Whether names derived from the image path keep its extension.
    virtual bool ExtensionMakesUnique() { return false; }
    // Stored size of a band-table entry; 0 for an empty band.
    virtual int BandSize(int index) = 0;
    // Reads the stored bytes of an entry (size is its BandSize).
    virtual bool ReadRawBand(int index, void* dest, unsigned size) = 0;
    // Whether the entry passes through DecompressBand; for an empty entry,
    // true marks a blank band that stays blank in a negative view.
    virtual bool BandCompressed(int index) = 0;
    // Decodes into lines rows of bitsPerLine bits; dest has room for the
    // band's buffer plus kBandSpare bytes.
    virtual bool DecompressBand(void* dest, int bitsPerLine, int lines, void const* src, int srcSize,
                                bool highByteFirst, int index) = 0;
    // A decoder that may run on a worker thread while the reader's other
    // operations run on the caller's: it touches no state the reader shares
    // and reports nothing (the caller decodes again with DecompressBand to
    // report a failure). Readers without one decode on the caller's thread.
    virtual bool DecodesOnWorkers() const { return false; }
    // Called on the caller's thread before up to `workers` threads decode
    // with DecompressBandQuietly at once: a reader whose decoder needs state
    // of its own per thread makes it here. False: decode on the caller's
    // thread after all.
    virtual bool PrepareWorkerDecoding(int workers);
    virtual bool DecompressBandQuietly(void* dest, int bitsPerLine, int lines, void const* src, int srcSize,
                                       bool highByteFirst, int index);
    // Whether ReadRawBandsQuietly may read on the workers (it needs
    // PrepareWorkerDecoding): each worker then reads its own bands, rather
    // than the caller's thread reading every band for all of them.
    virtual bool ReadsOnWorkers() const { return false; }
    // The stored bytes of count bands (as ReadRawBand gives them, BandSize
    // bytes each) back to back into dest, on a worker: no state the reader
    // shares is touched, nothing is reported (the caller's thread reads
    // again with ReadRawBand to report a failure).
    virtual bool ReadRawBandsQuietly(int const* indexes, int const* sizes, int count, void* dest);
    // Whether DecompressBandSpansQuietly may give spans (1-bit readers
    // whose codec works in runs; it needs PrepareWorkerDecoding).
    virtual bool DecodesSpans() const { return false; }
    // DecompressBandQuietly that hands over the set pixels of lines as
    // spans (an entry for each of the lines is added to spans' entries);
    // the other lines are in dest as DecompressBandQuietly puts them.
    virtual bool DecompressBandSpansQuietly(void* dest, int bitsPerLine, int lines, void const* src, int srcSize,
                                            int index, SBandSpans* spans);
    virtual bool ReadHeader() = 0;
    // Fills the header fields and the colour entries (CreateColorEntries).
    virtual bool ParseHeader(bool full) = 0;
    // Builds what BandSize, ReadRawBand and BandCompressed need.
    virtual bool ReadBandTable(bool full) = 0;

    // ---- Opening -----------------------------------------------------------
    // Records the mode and path, has the reader open the file and read its
    // header, and as asked parses and checks it (parse), builds the band table
    // and finishes opening (bandTable). A page buffer opens once.
    bool Open(CConnection* connection, char const* path, int mode, bool parse, bool bandTable);
    // Parses the header and checks that band access can handle the format.
    bool CheckFormat();
    bool ReadBandTableChecked();
    bool Opened() const { return m_Opened; }

    // ---- Header --------------------------------------------------------------
    char const* DevName() const { return m_DevName; }
    int JobNumber() const { return m_JobNumber; }
    char const* JobName() const { return m_JobName; }
    char const* JobNameUTF8() const { return m_JobNameUTF8; }
    int PageNumber() const { return m_PageNumber; }
    char const* PageSide() const { return m_PageSide; }
    char const* PageSetup() const { return m_PageSetup; }
    int CtCopies() const { return m_CtCopies; }
    int CompType() const { return m_CompType; }
    int SeparationCount() const { return m_SeparationCount; }
    int Version() const { return m_Version; }
    bool WaterMarkRip() const { return m_WaterMarkRip; }
    int InterleavingStyle() const { return m_InterleavingStyle; }
    int ColorantFamily() const { return m_ColorantFamily; }
    bool ImageNegate() const { return m_ImageNegate; }
    bool HighByteFirst() const { return m_HighByteFirst; }
    int PackingUnit() const { return m_PackingUnit; }
    int RasterDepth() const { return m_RasterDepth; }
    int ChannelCount() const { return m_ChannelCount; }
    int BandHeight() const { return m_BandHeight; }
    char const* FileName() const { return m_FileName; }
    char const* PGBHeader(int& length) const
    {
        length = m_HeaderLength;
        return m_HeaderText;
    }
    int ModeFlags() const { return m_ModeFlags; }
    void DownSampleMode(bool on) { m_ModeFlags = on ? kModeDownSample : kModeView; }
    bool RoamMark() const { return m_RoamMark; }
    void SetRoamMark(bool on) { m_RoamMark = on; }
    int ColorMethod() const { return m_ColorMethod; }
    void SetColorMethod(int method) { m_ColorMethod = method; }

    // ---- Geometry --------------------------------------------------------------
    int ReductionScale() const { return m_ReductionScale; }
    void SetReductionScale(int scale) { m_ReductionScale = scale; }
    // With reduced, divided by the reduction scale (rounded up for sizes).
    int ImageWidth(bool reduced) const;
    int ImageHeight(bool reduced) const;
    double XResolution(bool reduced) const;
    double YResolution(bool reduced) const;
    // Reduces the axis of the higher resolution by the whole ratio of the two
    // (when they are in one), so that pixels show square; false: no correction.
    void SetPixelAspect(bool on);
    bool PixelAspect() const { return m_XAspectFactor != 1 || m_YAspectFactor != 1; }
    int XAspectFactor() const { return m_XAspectFactor; }
    int YAspectFactor() const { return m_YAspectFactor; }
    // Band count and band-table entries of the checked header (0 before).
    int BandCount() const;
    int BandTableEntries() const;

    // Shows the message with the file name (when both fit 512 bytes) as a
    // warning; returns the warning's result (false once shown). While a page
    // is on view only the file's first report is shown (PageReports.h).
    bool ReportError(char const* message);
    // Replaces the header text with a PGB header that describes this page
    // (its geometry, names and colour entries), for pages read from files of
    // other kinds; the header length stays. False when memory runs out.
    bool BuildPGBHeader();

    // 256 entries of 8 bytes: byte k of entry v is 0xFF when bit 7 - k of v is set.
    static uint8_t const (*BitExpandTable())[8];

    // ---- Band access (BandAccess.cpp) ------------------------------------------
    void SetBandLayout(int band, int separation);
    // Makes the band's data available (BandPointer); false on a read, decode
    // or allocation failure, or a band outside the page.
    bool GetBand(int band, int separation);
    uint8_t* BandPointer(int offset);
    // Loads band b and fills the separations' line buffers as needed: swap
    // brings 1-bit words to host order, copy always fills the line buffers.
    bool ReadBand(int band, bool swap, bool copy);
    // Where separation s's rows of the band last read are (same flags as ReadBand).
    uint8_t* BandData(int separation, bool swap, bool copy);
    int RawBandSize(int band, int separation);
    // Loads (keeps) / frees the stored bytes of a band without decoding them.
    bool LoadRawBand(int band, int separation);
    void DropRawBand(int band, int separation);
    // Allocates the cache table and every shared buffer in advance.
    bool PrepareBandAccess();
    // Grows every entry's line buffer to size bytes (0: the band's), side rows
    // and reducer row for width pixels.
    bool EnsureSeparationBuffers(int size, int width);
    void SplitPixels4(int channel);
    void SplitPixels3(int channel);
    void SplitPixels(int channel);

    int BandSource() const { return m_BandSource; }
    SBandCache const& BandCache() const { return m_BandCache; }
    SBandState const& BandState() const { return m_BandState; }

    // ---- Colour entries and view settings (ColorEntries.cpp) -----------------
    bool CreateColorEntries();
    CRIPColorEntry* ColorEntry(int n) const { return m_ColorEntries[n]; }
    void ShowSeparation(int n);
    // Also marks every cached band idle for ever and forgets the loaded band.
    void HideSeparation(int n);
    bool SeparationShown(int n) const;
    void SetColorantRGB(int n, uint8_t const* rgb, bool equivalent);
    uint8_t const* ColorantRGB(int n, bool equivalent) const;
    char const* ColorName(int n) const;
    bool SetColorName(int n, char const* name);
    bool SetOpaqueInk(int n, bool on);
    bool OpaqueInk(int n) const;
    bool SetInkOrder(int n, int order);
    int InkOrder(int n) const;
    void SetAreaCoverage(int n, double coverage);
    double AreaCoverage(int n) const;

    void SetViewNegative(bool negative);
    bool NegativeView() const { return m_InvertView != m_ImageNegate; }
    bool InvertView() const { return m_InvertView; }
    void SetImageNegate(bool negate);
    bool TrapBlack() const { return m_TrapBlack; }
    bool TrapColor() const { return m_TrapColor; }
    bool ViewBlack() const { return m_ViewBlack; }
    void SetTrapBlack(bool on);
    void SetTrapColor(bool on);
    void SetViewBlack(bool on);
    bool MixTablesStale() const { return m_MixTablesStale; }
    bool DotGainEnabled() const { return m_DotGainEnabled; }
    CDotGainSet const& DotGainSet() const { return m_DotGainSet; }
    void SetDotGain(bool on, CDotGainSet const* set);
    // Gives every separation the dot-gain table of its colour's set entry;
    // nothing to do when the set and the page's polarity are those of the
    // last build. False when a table cannot be built.
    bool BuildDotGainTables(CDotGainSet* set);
    // Null: no dot gain for separation s; else its (possibly shared) table.
    CDotGainTable* DotGainTable(int separation);
    bool ToneCurvesEnabled() const { return m_ToneCurvesEnabled; }
    CToneCurveSet const& ToneCurveSet() const { return m_ToneCurveSet; }
    void SetToneCurves(bool on, CToneCurveSet const* set);
    void BuildToneTable(CRIPColorEntry* entry);
    // Fills the entry's equivalent (true) or ink (false) mixing table.
    void BuildMixTable(CRIPColorEntry* entry, int component, bool equivalent);

    // ---- Region rendering (Render.cpp) -------------------------------------------
    // Renders the region x0..x1, y0..y1 (inclusive, in pixels of the view
    // scale: ReductionScale times the aspect factors) of every separation that
    // takes part (shown, and of ink order inkOrder unless that is -1) into the
    // packed accumulator rgbMap, and as asked into conversion planes (source
    // size under a colour method), separation planes (from *planeIndex on),
    // an ink-limit map and a compare map. The first call of a render
    // (firstCall) sizes the bitmaps and lays the paper down; later calls for
    // other page buffers of the page add to them; EndRender finishes. False,
    // with *paperTint unchanged, for a region outside the image, empty or
    // inverted, a closed page, an interleaving it cannot read, and any buffer,
    // table or band that cannot be had (what was rendered stays).
    bool RenderArea(CBitMap* rgbMap, CBitMap* conversionPlanes, int x0, int y0, int x1, int y1, SPaperTint* paperTint,
                    bool firstCall, CColor const* paperColor, int inkOrder, CBitMap* separationPlanes, int planeCount,
                    int* planeIndex, CBitMap* inkLimitMap, int minInkLimit, CBitMap* compareMap);
    // Sizes the bitmaps and fills the accumulator with the paper.
    bool BeginRender(CBitMap* rgbMap, CBitMap* conversionPlanes, int x0, int y0, int x1, int y1, SPaperTint* paperTint,
                     CColor const* paperColor, CBitMap* separationPlanes, int planeCount, CBitMap* inkLimitMap,
                     CBitMap* compareMap);
    bool AllocateRenderBitmaps(CBitMap* rgbMap, CBitMap* conversionPlanes, int x0, int y0, int x1, int y1,
                               CBitMap* separationPlanes, int planeCount, CBitMap* inkLimitMap, CBitMap* compareMap);
    // The accumulator into display pixels 0x00RRGGBB.
    void EndRender(CBitMap* rgbMap, SPaperTint const* paperTint);
    // Adds the band part's rows of the separations that take part to the
    // accumulator from row destRow on, starting from the bounds given;
    // returns the bounds afterwards.
    SPaperTint MixSeparations(CBitMap* rgbMap, int destRow, SPaperTint bounds, int inkOrder);
    // Copies the band part's rows into planes from *planeIndex on (one plane
    // per separation, at most 32 and at most the bitmap's planes); advances it.
    void CopySeparations(CBitMap* planes, int destRow, int* planeIndex, int inkOrder, bool forConversion);
    void ApplyToneCurves(int inkOrder);
    // Shown, and of that ink order unless it is -1.
    bool TakesPart(int separation, int inkOrder) const;
    // Size of the band part in the line buffers.
    int RenderWidth() const { return m_RenderWidth; }
    int RenderLines() const { return m_RenderLines; }

    // Worker threads of one reduced render of 1-bit rows (RenderPacked.cpp):
    // 0, the processor count; 1 renders on the caller's thread alone.
    static void SetRenderWorkers(int count);
    static int RenderWorkers();

    // ---- Line kernels (LineKernels.cpp) --------------------------------------------
    // Each writes RenderLines rows of RenderWidth bytes into the separation's
    // line buffer from the current band's lines that start at byte src of the
    // band; 1-bit lines start in the word at src, bitOffset bits in. The
    // Swapped forms read words stored in the other byte order.
    void ExpandBits(int separation, int src, int bitOffset);
    void ExpandBitsSwapped(int separation, int src, int bitOffset);
    // Each pixel through the separation's dot-gain table by its 3 x 3 or 5 x 5
    // neighbourhood; lines outside the band part come from the band (state 1)
    // or the side rows; words beyond the region's own count only where
    // available. False when the table or working memory is missing.
    bool DotGainLines3x3(int separation, int src, int bitOffset, int const* lineStates, bool leftAvailable,
                         bool rightAvailable);
    bool DotGainLines3x3Swapped(int separation, int src, int bitOffset, int const* lineStates, bool leftAvailable,
                                bool rightAvailable);
    bool DotGainLines5x5(int separation, int src, int bitOffset, int const* lineStates, bool leftAvailable,
                         bool rightAvailable);
    bool DotGainLines5x5Swapped(int separation, int src, int bitOffset, int const* lineStates, bool leftAvailable,
                                bool rightAvailable);
    void CopyLines(int separation, int src);
    // One channel of pixel-interleaved lines; src is its first sample.
    void ExtractChannel4(int separation, int src);
    void ExtractChannel3(int separation, int src);
    void ExtractChannel(int separation, int src);
    // Side row `position` blank, or the neighbour line at src of the current
    // band: the word before the region's when left is available, the region's
    // words, and the word after them when right is available (else blank).
    void FillSideRow(int separation, int position);
    void CopySideRow(int separation, int src, int bitOffset, bool leftAvailable, bool rightAvailable, int position);
    // The raster word that stands for pixels outside the image.
    uint32_t BlankWord() const;

    // ---- Reduction of rendered rows and bitmaps (ReduceRows.cpp) ------------------
    // The band part's rows (image lines firstLine..lastLine) of the separations
    // that take part, reduced in place to the view scale; RenderWidth and
    // RenderLines become the reduced size. A row that continues into the next
    // band keeps its sums in the separation's ReduceTemp. False, the rows
    // unchanged, when the reducer cannot be set up.
    bool ReduceBandRows(int firstLine, int lastLine, bool lastBand, int inkOrder);
    // A packed RGB bitmap reduced by the view scale; false when a step fails
    // (the bitmap may then be left planar).
    bool ReduceBitMap(CBitMap* bitmap);

    // ---- Ink-limit and separation-compare views (InkLimits.cpp) --------------------
    void AccumulateInkLimits(CBitMap* inkLimitMap, int destRow, int minInkLimit, int inkOrder);
    void ShowInkLimits(CBitMap* rgbMap, CBitMap* inkLimitMap, int maxInkLimit, CColor const* maxColor,
                       CColor const* minColor);
    void AccumulateCompare(CBitMap* compareMap, int destRow, bool firstCall, int inkOrder);
    void ShowSeparationCompare(CBitMap* rgbMap, CBitMap* compareMap);

    // ---- Duplex show-through on display pixels 0x00RRGGBB (DuplexInk.cpp) ----
    // Each channel times factor, rounded (Inverted: its complement to 255).
    static void ScaleInk(unsigned* pixels, int count, float factor);
    static void ScaleInkInverted(unsigned* pixels, int count, float factor);
    // first's channels less second's (Inverted: less its complements), at least 0.
    static void SubtractInk(int* first, unsigned* second, int count);
    static void SubtractInkInverted(int* first, unsigned* second, int count);

protected:
    // Replaces an owned header string (array new); false when memory runs out.
    static bool SetHeaderString(char*& field, char const* text);
    // Deletes the colour entries, so that CreateColorEntries makes them anew
    // (a reader whose header changes the channel count).
    void ReleaseColorEntries();

    // Band access steps.
    bool AllocateBandCache(int count);
    bool LoadStoredBand(int index);
    void DropStoredBand(int index);
    bool EnsureBandBuffer(bool blank, bool paper);
    bool EnsureReadBuffer();
    int FindReusableBand(int size);
    // The band's rows of a separation into its line buffer, words brought to
    // host order when swap is set.
    void CopySeparationWords(int separation, uint8_t const* band, bool swap);
    // The entry of band b, separation s; -1 outside the page.
    int BandIndex(int band, int separation) const;
    // Reports a stored band the page cannot use (silent for down-sampling).
    bool ReportBandSizeError();

    // ---- Fields the readers fill ---------------------------------------------
    int m_Version = 0;
    int m_CompType = 0;
    bool m_HighByteFirst = false;
    bool m_WaterMarkRip = false;
    char* m_DevName = nullptr;
    int m_JobNumber = -1;
    char* m_JobName = nullptr;
    char* m_JobNameUTF8 = nullptr;
    int m_PageNumber = -1;
    char* m_PageSide = nullptr;
    char* m_PageSetup = nullptr;
    int m_CtCopies = 0;
    int m_XResolution = 0;
    int m_YResolution = 0;
    double m_XResFrac = 0.0;
    double m_YResFrac = 0.0;
    int m_InterleavingStyle = 0;
    int m_ColorantFamily = kFamilyOther;
    int m_RasterDepth = 0;
    int m_ChannelCount = 0;
    int m_SeparationCount = -1;
    int m_ImageWidth = 0;
    int m_ImageHeight = 0;
    int m_PackingUnit = 0;
    int m_BandHeight = 0;
    bool m_ImageNegate = false;
    CRIPColorEntry** m_ColorEntries = nullptr; // CreateColorEntries makes ChannelCount of them
    char* m_HeaderText = nullptr;
    int m_HeaderLength = 0;
    int m_ModeFlags = 3;
    bool m_Opened = false;
    char m_FileName[kFileNameSize] = {};

    // ---- Band access -----------------------------------------------------------
    int m_BandSource = kBandInDecodeBuffer;
    SBandCache m_BandCache;
    SBandState m_BandState;
    int m_RenderWidth = 0;
    int m_RenderLines = 0;
    int m_LayoutBand = -1;
    int m_LayoutSeparation = -1;

    // ---- View settings -----------------------------------------------------
    CDotGainSet m_BuiltDotGainSet;
    bool m_BuiltDotGainNegative = false; // the polarity the tables were built for
    CDotGainTable m_DefaultDotGainTable;
    bool m_InvertView = false;
    bool m_TrapBlack = false;
    bool m_TrapColor = false;
    bool m_ViewBlack = false;
    bool m_DotGainEnabled = false;
    CDotGainSet m_DotGainSet;
    bool m_ToneCurvesEnabled = false;
    CToneCurveSet m_ToneCurveSet;
    bool m_BuiltInvertView = false;
    bool m_BuiltTrapBlack = false;
    bool m_BuiltTrapColor = false;
    bool m_BuiltViewBlack = false;
    bool m_MixTablesStale = true;
    bool m_RoamMark = false;
    int m_ReductionScale = 1;
    int m_XAspectFactor = 1;
    int m_YAspectFactor = 1;
    int m_ColorMethod = 0;

    // ---- Region rendering ----------------------------------------------------------
    SRenderScratch m_RenderScratch;

private:
    // The dot-gain tables no longer match the entries' names: the next build builds.
    void ForgetDotGainTables();
    // Region rendering steps.
    bool RenderBand(int band, int top, int bottom, int x0, int x1, bool dotGain, int inkOrder);
    bool FetchSideRows(int separation, int top, int bottom, int x0, int radius, int const* lineStates, bool left,
                       bool right);
    template <class Order, int Radius>
    bool FilterLines(int separation, int src, int bitOffset, int const* lineStates, bool left, bool right);
    template <class Order> void ExpandLines(int separation, int src, int bitOffset);
    bool SetUpRowReducer(int fx, int fy);
    // Reduced views of 1-bit rows straight from the stored words, without a
    // byte per source pixel: fills the line buffers with the reduced rows of
    // the separations that take part, a block of rows at a time, and calls
    // emit(destRow, last) for each block (RenderPacked.cpp).
    bool RenderPackedRows(int sx0, int sy0, int sx1, int sy1, bool dotGain, int inkOrder,
                          bool (*emit)(void* context, int destRow, bool last), void* context);
    bool PackedRenderApplies(bool reduce, CBitMap const* conversionPlanes) const;
    // ReductionScale times an aspect factor; 0 when that is below 1 or past an int.
    int ViewFactor(int aspect) const;

    int m_ColorEntryCount = 0;    // entries CreateColorEntries made (what the destructor frees)
    bool m_OpenCalled = false;    // Open has been called once
    bool m_FormatChecked = false; // the header passed CheckFormat: band geometry fits
};
