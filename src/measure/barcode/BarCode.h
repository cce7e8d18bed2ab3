// Bar analysis shared by every barcode decoder.
//
// CBarCodeRaw turns an 8-bit image (one byte per pixel, 0 and 255 the two pure
// levels, grey values the share of an edge pixel taken by the 255 level) into
// rows of run widths in 1/255 pixel, alternating between the two levels, once
// in reading order and once reversed. Identical consecutive lines are merged
// into one row first, so a tall rectangle over a barcode costs one line per
// distinct line content.
//
// CBarCode is the abstract base of the symbology decoders. A decoder looks at
// a window of a row: element 0 and element elementCount - 1 are the quiet
// zones, elements 1 .. elementCount - 2 the inner elements; odd elements are
// bars, even elements spaces. The base places the window (tolerating up to
// two stray runs at each edge), estimates the module width, fits the bar-width
// gain (how much wider bars print than spaces), and calls the subclass's
// CheckGuards and DecodeSymbol in both reading directions. It tries the rows
// from the one that stands for the most image lines down, so bars below a
// blank margin are still found.
//
// Symbologies whose elements are only narrow or wide (the 2 of 5 family,
// Codabar) may count modules by narrow/wide classification instead
// (ClassifyNarrowWide): bars and spaces are each split into their narrow and
// wide class against the symbol's own widths, so a bar gain and any
// wide-to-narrow ratio from 2:1 to 3:1 read alike; element counts then come
// out as 1 or the symbology's wide module count, and the guard checks and
// pattern codes stay those of the module reading.
//
// After a successful Decode, GetSymbolExtent tells where the symbol lies in
// the image, so the manager can tell one symbol read by two decoders.
//
// A subclass supplies:
//   GetNBars / GetNWidth   inner element and module count of a fixed-length
//                          symbol (0 for a variable-length one);
//   BarWidth(n)            for a variable-length symbology, the module count
//                          of n inner elements (0: unknown, estimate the module
//                          from the smallest run; negative: impossible count);
//   CheckGuards            the guard patterns, usually from IsModules;
//   DecodeSymbol           reads the characters (ReadPattern) into the result
//                          and sets its type.
// Decoders that do not read rows of runs (a 2-D symbology) replace Decode and
// walk the rows themselves with SetRow.
#pragma once

#include "measure/barcode/BarCodeResult.h"

// One row of runs.
struct SBarCodeRow {
    int* widths = nullptr;          // run widths in 1/255 pixel, owned
    int lineCount = 0;              // identical image lines the row stands for
    int runCount = 0;
    int smallestRun = 2147483647;   // smallest run, first and last included
    int firstLine = 0;              // the image line of the row's first line
    unsigned char firstLevel = 0;   // 0 or 255: the level of widths[0]
};

// Where a decoded symbol lies in the image: pixels from the left edge of the
// image line, image lines from the top (bottom exclusive).
struct SBarCodeExtent {
    double left = 0;
    double right = 0;
    int top = 0;
    int bottom = 0;
};

class CBarCodeRaw {
public:
    CBarCodeRaw() = default;
    ~CBarCodeRaw() { FreeRows(); }
    CBarCodeRaw(CBarCodeRaw const&) = delete;
    CBarCodeRaw& operator=(CBarCodeRaw const&) = delete;

    // Builds the rows from height lines of width bytes. Runs of two or more
    // identical lines become rows; when there are none, or a grouped line
    // cannot be read, the image line `line` (the middle of the rectangle) is
    // read alone. False when nothing could be read or memory ran out (no
    // rows then, though GetImage still gives a valid image).
    bool Read(unsigned char const* image, int width, int height, int line);
    void FreeRows();

    int GetRowCount() const { return rowCount; }
    int GetSignificantIndex() const { return significantIndex; }
    // The image given to the last Read, also when its lines gave no rows
    // (not owned: valid while the caller's image is, which is the length of
    // one decode); null before, or when the image itself was refused. Readers that sample the image itself (a matrix symbol whose
    // module rows do not make rows of runs) use it.
    unsigned char const* GetImage(int* width, int* height) const
    {
        *width = sourceWidth;
        *height = sourceHeight;
        return source;
    }
    // The rows in the current direction, in image order.
    SBarCodeRow const* GetRows() const { return reversed == 1 ? reversedRows : rows; }
    // Toggles the direction of GetRows.
    CBarCodeRaw* ReverseBars()
    {
        reversed = reversed == 1 ? 0 : 1;
        return this;
    }
    bool IsReversed() const { return reversed == 1; }
    // The index of the rank-th row when the rows are ordered by decreasing
    // lineCount (image order among equals); -1 out of range.
    int GetRowByRank(int rank) const;

private:
    // Reads one line into runs using scratch (width + 1 ints); false when the
    // line cannot be read or memory runs out.
    static bool ReadLine(unsigned char const* pixels, int width, int* scratch, SBarCodeRow* row);
    bool AllocateRows(int count);
    bool ReadFallbackLine(unsigned char const* image, int width, int height, int line, int* scratch);
    bool BuildReversedRows();
    bool BuildRankOrder();

    int rowCount = 0;
    int significantIndex = 0;
    unsigned char reversed = 0;
    SBarCodeRow* rows = nullptr;
    SBarCodeRow* reversedRows = nullptr;
    int* rankOrder = nullptr;
    unsigned char const* source = nullptr;
    int sourceWidth = 0;
    int sourceHeight = 0;
};

class CBarCode {
public:
    explicit CBarCode(CBarCodeRaw* raw);
    virtual ~CBarCode() = default;
    CBarCode(CBarCode const&) = delete;
    CBarCode& operator=(CBarCode const&) = delete;

    // Finds the symbol on the rows and fills result; false when no row holds it.
    virtual bool Decode(double resolution, CUIBarCode* result);
    virtual int GetNBars() { return 0; }
    virtual int GetNWidth() { return 0; }
    virtual int BarWidth(int /*innerElements*/) { return 0; }
    virtual bool CheckGuards() = 0;
    virtual bool DecodeSymbol(CUIBarCode* result) = 0;

    void SetRow(int newRow) { row = newRow; }
    int GetRow() const { return row; }
    int GetRowCount() const { return raw->GetRowCount(); }
    int GetNumBars() const { return raw->GetRows()[row].runCount; }
    // Width of element i of the window; callers stay inside the window.
    int GetBar(int i) const { return raw->GetRows()[row].widths[i + elementOffset]; }
    int GetSmallestBarWidth() const { return raw->GetRows()[row].smallestRun; }
    // Module count of element i with the current module width and gain.
    int GetModules(int i) const { return ModulesOf(i, GetBar(i)); }
    // Module count of element i after taking width off it.
    int GetModulesLess(int i, int width) const { return ModulesOf(i, GetBar(i) - width); }
    // True when element i lies in the window and has exactly that module count.
    bool IsModules(int i, int modules) const;
    // The pattern code of one character: the module string of count elements
    // (start, start + step, ...) as a binary number, the first element's
    // modules as 1s, first module most significant; -1 when an element has no
    // module or more than maxModules, or the modules do not add up to
    // totalModules, or the character runs past the window.
    int ReadPattern(int start, int step, int count, int maxModules, int totalModules) const;

    // Measures the window of the current row with extra stray runs: module
    // count, total width, module width and bar-width gain. False when the row
    // does not fit the window or the module width would be below one pixel.
    bool MeasureModules(CUIBarCode* result, int extra);
    void FitBarWidthGain(CUIBarCode* result);
    // Measures the window and decodes it forward, then reversed.
    bool TryDecode(CUIBarCode* result, int extra);

    // Where the symbol of the last successful Decode lies; false when
    // nothing was decoded.
    virtual bool GetSymbolExtent(SBarCodeExtent* extent) const;

    // Smallest module width a window may measure, in 1/255 pixel.
    static constexpr int kMinModuleWidth = 255;

protected:
    // Places the window on the current row in every allowed way (no stray
    // runs, then up to two at each edge) until one decodes.
    bool DecodeRow(CUIBarCode* result);
    int ModulesOf(int i, int width) const;

    // Narrow/wide classification of the window's inner elements. Bars and
    // spaces are split apart into a narrow and a wide class (spaces only
    // narrow when spacesVary is false, the wide space then being as much
    // wider as the wide bar); both classes must be tight around their means
    // and the wide-to-narrow ratio of a module, which bar gain does not
    // change, between 1.7 and 3.4. On success the inner elements count 1 or
    // wideModules modules until the next window is measured; false leaves
    // the module reading in force.
    bool ClassifyNarrowWide(int wideModules, bool spacesVary);
    void EndNarrowWide() { narrowWide = false; }
    // A guard check by classification, and by the module reading when the
    // elements do not split into narrow and wide or the guards do not
    // match so.
    template <class Guards>
    bool CheckGuardsNarrowWide(int wide, bool spacesVary, Guards const& guards)
    {
        if (ClassifyNarrowWide(wide, spacesVary) && guards())
            return true;
        EndNarrowWide();
        return guards();
    }
    // The wide-to-narrow ratio the classification measured.
    double NarrowWideRatio() const { return narrowWideRatio; }
    // Puts into the result the geometry of a symbol read by classification:
    // wide elements count the whole number of modules nearest the measured
    // ratio, the module width and gain fitted as for any symbol.
    void FitNarrowWideGeometry(CUIBarCode* result);
    // Whether element i of the window is paper.
    bool IsPaper(int i) const;
    // The symbol's place in image order, from the window of the current
    // row in the current direction.
    void RecordWindowExtent();

    // The gain fit with the module counts of modulesOf(i, gain).
    template <class Modules>
    void FitWith(CUIBarCode* result, Modules const& modulesOf);

    int elementCount = 0;
    int elementOffset = 0;
    int moduleCount = 0;
    int totalWidth = 0;
    int moduleWidth = 0;
    int barWidthGain = 0;
    double resolution = 0;
    int row = 0;
    CBarCodeRaw* raw = nullptr;

    bool narrowWide = false;
    int wideModules = 2;
    int barThreshold = 0;
    int spaceThreshold = 0;
    double narrowWideRatio = 0;
    bool haveExtent = false;
    SBarCodeExtent extent;
};
