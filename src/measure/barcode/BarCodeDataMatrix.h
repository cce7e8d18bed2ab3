// DataMatrix ECC200, upright, with its solid finder edges on the left and at
// the bottom. Only symbols with one data region are read (10 x 10 to
// 26 x 26, 8 x 18 and 12 x 26): the module rows are read straight across.
//
// Two ways of finding it. The fast one reads the same merged rows of runs as
// the linear symbologies: every module row of the symbol must be one row of
// CBarCodeRaw (two or more identical image lines) and a blank row must lie
// above it inside the rectangle. When that finds nothing that decodes (small
// modules, grey lines between module rows, uneven ink spread), the symbol is
// looked for in the image itself by its finder and its timing edges and each
// module sampled at its centre (DecodeSampled), which reads modules of 2.5
// pixels or more under ink from 0.5 px thinner to 0.9 px thicker than drawn
// (of 2 pixels under 0.4 px either way), also when no line of the image
// gives a row of runs (the barcode manager then tries this reader alone).
//
// The codewords are placed by the ECC200 module placement, corrected with
// their Reed-Solomon error-correction codewords (up to half as many
// codeword errors as there are error-correction codewords), and decoded in
// the ASCII, C40, Text, X12, EDIFACT and Base 256 modes. A symbol that cannot
// be corrected gives no result.
//
// The result: type kBarCodeDataMatrix, chars/charCount the decoded values
// (0 to 255, kBarCodeFNC1 for FNC1, kDataMatrixDEL for DEL), the text layout
// holding the non-negative values as UTF-8. Output that would not fit chars
// or the text fails the decode.
#pragma once

#include "measure/barcode/BarCode.h"

constexpr int kDataMatrixDEL = -10;

class CBarCodeDataMatrix : public CBarCode {
public:
    explicit CBarCodeDataMatrix(CBarCodeRaw* raw);

    bool Decode(double resolution, CUIBarCode* result) override;
    // The module count of the top timing edge is its run count.
    int BarWidth(int innerElements) override { return innerElements; }
    // Reads the module grid of the data area.
    bool CheckGuards() override;
    // Places, corrects and decodes the codewords.
    bool DecodeSymbol(CUIBarCode* result) override;

    bool FindSymbol();
    // The symbol found in the image that the rows were read from, by its
    // finder and timing edges, every module sampled at its centre. False
    // when no symbol decodes there.
    bool DecodeSampled(CUIBarCode* result);
    // Looks a mapping matrix size up; sets the data and error-correction
    // codeword counts and the block count. False for no ECC200 size.
    bool LookUpSize(int rows, int columns);
    bool ReadCodewords();
    // Reed-Solomon correction of the codewords read, in place. False when
    // the errors exceed what the error-correction codewords can repair.
    bool CorrectErrors();
    bool DecodeCodewords();

    int GetMappingRows() const { return mappingRows; }
    int GetMappingColumns() const { return mappingColumns; }
    int GetDataCodewords() const { return dataCodewords; }
    CBKWArray<int> const& GetCodewords() const { return codewords; }
    // Test access: the codewords to decode (replacing what was read) and the
    // result they go into.
    bool SetCodewords(int const* values, int count, int dataCount);
    void SetResult(CUIBarCode* target) { result = target; }

    // Reed-Solomon over GF(256) with the ECC200 polynomial 0x12D: the
    // error-correction codewords of data (generator roots a^1 .. a^eccCount);
    // used by the tests to build and damage symbols.
    static void ComputeErrorCorrection(int const* data, int dataCount, int eccCount, int* ecc);
    // Corrects one block of n codewords of which the last eccCount are
    // error correction; false when it cannot be corrected.
    static bool CorrectBlock(int* block, int n, int eccCount);

    // Decoding modes, as the mode routines return them (0 fails).
    enum { kFail = 0, kASCII = 1, kC40 = 2, kText = 3, kEDIFACT = 4, kBase256 = 5, kX12 = 6, kPadding = 7 };

private:
    // Tries the symbol whose bottom finder's lower edge is the ink run
    // [left, right) of image line `line`.
    bool SampleSymbol(unsigned char const* pixels, int width, int height, int left, int right, int line,
        CUIBarCode* result);
    void ResetState();
    int Module(int row, int column);
    int ReadShape(int const (&shape)[8][2]);
    int Utah(int row, int column);
    int Corner(int which); // 1 to 4
    int Corner1() { return Corner(1); }
    int Corner2() { return Corner(2); }
    int Corner3() { return Corner(3); }
    int Corner4() { return Corner(4); }
    bool Emit(int value);

    int DecodeASCII(int c);
    int DecodeC40(int c) { return DecodeC40Pair(c, kC40); }
    int DecodeText(int c) { return DecodeC40Pair(c, kText); }
    int DecodeX12(int c) { return DecodeC40Pair(c, kX12); }
    int DecodeC40Pair(int c, int mode);
    bool EmitC40Value(int value, int mode);
    int DecodeEDIFACT(int c);
    int DecodeBase256(int c, int position);
    int DecodePadding() { return kPadding; }

    int topRow = 0;
    int lastRow = 0;
    int mappingRows = 0;
    int mappingColumns = 0;
    bool upperShift = false;
    int pairFirst = 0;
    bool pairHeld = false;
    bool textUpperShift = false;
    int edifactBits = 0;      // EDIFACT bits not yet read as values
    int edifactBitCount = 0;
    int dataCodewords = 0;
    int eccCodewords = 0;
    int blockCount = 1;
    int base256Length = 0;
    int base256High = 0; // first of a two-byte length, 0 when none pending
    bool base256InData = false;
    int shiftSet = 0;
    CBKWArray<int> modules;
    CBKWArray<unsigned char> taken;
    CBKWArray<int> codewords;
    CUIBarCode* result = nullptr;
};
