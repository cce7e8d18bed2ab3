/*
 * Turns the merged run rows of an upright ECC200 symbol into text. Decode has FindSymbol fix the
 * symbol's rows and size, CheckGuards fills the modules array from run widths, and DecodeSymbol
 * then places, corrects and decodes the codewords; if that route fails, DecodeSampled gets its
 * turn. The steps share member state, so the order matters: LookUpSize must have set the codeword
 * and block counts, and the mapping size must match the modules array, before codewords are read.
 * Each mode routine returns the mode for the next codeword, with kFail ending the decode.
 */
#include "measure/barcode/BarCodeDataMatrix.h"

#include "foundation/Memory.h"

namespace {

// ---------------------------------------------------------------------------
// GF(256) with the ECC200 field polynomial x^8 + x^5 + x^3 + x^2 + 1.

struct SGaloisField {
    int exp[512] = {};
    int log[256] = {};
    SGaloisField()
    {
        // Walks the powers of the generator 2: exp[i] is 2^i and log is its inverse. Doubling 128
        // gives 256, which the polynomial reduces to 45. log[0] keeps its initial 0 and has no
        // meaning, so Mul and Div test for zero operands first.
        int x = 1;
        for (int i = 0; i < 255; ++i) {
            exp[i] = x;
            log[x] = i;
            x <<= 1;
            if (x & 0x100)
                x ^= 0x12D;
        }
        // The table repeats after 255 entries so that Mul and Div can index with a sum of logs and
        // need no modulo: Mul reaches at most 254 + 254 = 508, Div at most 254 + 255 = 509.
        for (int i = 255; i < 512; ++i)
            exp[i] = exp[i - 255];
    }
    int Mul(int a, int b) const { return a == 0 || b == 0 ? 0 : exp[log[a] + log[b]]; }
    // b must not be 0, since log[0] is not a real logarithm. Adding 255 keeps the index positive
    // when b has the larger log.
    int Div(int a, int b) const { return a == 0 ? 0 : exp[log[a] + 255 - log[b]]; }
    // Accepts negative exponents, which the error search uses for inverses. C++ keeps the sign in
    // %, hence the second reduction: Pow(-1) reads exp[254].
    int Pow(int i) const { return exp[((i % 255) + 255) % 255]; }
};

SGaloisField const& GF()
{
    static SGaloisField const field;
    return field;
}

// Largest error-correction block of the sizes read (26 x 26: 28 codewords;
// the larger sizes split theirs into blocks of at most 68).
constexpr int kMaxEccPerBlock = 68;
constexpr int kMaxBlockLength = 255;

// Evaluates the block as a polynomial (first codeword the highest power) at x.
int EvaluateBlock(int const* block, int n, int x)
{
    SGaloisField const& gf = GF();
    // Horner's rule; ^ is addition in this field. A valid block gives 0 at each generator root:
    // {5, 10} at x = 2 gives 5 * 2 ^ 10 = 0.
    int y = 0;
    for (int i = 0; i < n; ++i)
        y = gf.Mul(y, x) ^ block[i];
    return y;
}

// ---------------------------------------------------------------------------
// Symbol sizes: mapping matrix rows and columns, data codewords, blocks.

struct SDataMatrixSize {
    int rows;
    int columns;
    int data;
    int blocks;
};

// Sizes count the mapping matrix without finder and timing modules, so the 8 x 8 entry is the 10 x
// 10 symbol.
SDataMatrixSize const kSquareSizes[] = {
    {8, 8, 3, 1}, {10, 10, 5, 1}, {12, 12, 8, 1}, {14, 14, 12, 1}, {16, 16, 18, 1}, {18, 18, 22, 1},
    {20, 20, 30, 1}, {22, 22, 36, 1}, {24, 24, 44, 1}, {28, 28, 62, 1}, {32, 32, 86, 1},
    {36, 36, 114, 1}, {40, 40, 144, 1}, {44, 44, 174, 1}, {48, 48, 204, 2}, {56, 56, 280, 2},
    {64, 64, 368, 4}, {72, 72, 456, 4}, {80, 80, 576, 4}, {88, 88, 696, 4}, {96, 96, 816, 6},
    {108, 108, 1050, 6}, {120, 120, 1304, 8}, {132, 132, 1558, 10},
};

SDataMatrixSize const kRectangularSizes[] = {
    {6, 16, 5, 1}, {6, 28, 10, 1}, {10, 24, 16, 1}, {10, 32, 22, 1}, {14, 32, 32, 1}, {14, 44, 49, 1},
};

// C40, Text and X12 value tables. Markers: -1 to -3 shift sets, -4 FNC1,
// -5 upper shift, kDataMatrixDEL; 0 is not allowed.
enum { kShift1 = -1, kShift2 = -2, kShift3 = -3, kFNC1Value = -4, kUpperShift = -5 };

// Gives the character for a value in the basic set (0) or in shift set 1 to 3, or a negative
// marker, or 0 for a value that must fail the decode. Text differs from C40 only in swapping the
// letter cases between set 0 and set 3; X12 has set 0 alone and its own meanings for values 0 to
// 2.
int C40Entry(int mode, int set, int value)
{
    if (value < 0 || value > 39)
        return 0;
    if (mode == CBarCodeDataMatrix::kX12) {
        if (set != 0)
            return 0;
        if (value == 0)
            return 13;
        if (value == 1)
            return '*';
        if (value == 2)
            return '>';
    } else if (set == 0 && value <= 2) {
        // Values 0, 1 and 2 become kShift1, kShift2 and kShift3, so negating the marker gives the
        // set number.
        return -1 - value;
    }
    bool text = mode == CBarCodeDataMatrix::kText;
    switch (set) {
    case 0:
        if (value == 3)
            return ' ';
        if (value <= 13)
            return '0' + value - 4;
        return (text ? 'a' : 'A') + value - 14;
    case 1:
        return 0; // control characters are not read
    case 2:
        if (value <= 14)
            return '!' + value;
        if (value <= 21)
            return ':' + value - 15;
        if (value <= 26)
            return '[' + value - 22;
        if (value == 27)
            return kFNC1Value;
        if (value == 30)
            return kUpperShift;
        return 0;
    default:
        if (value == 0)
            return '`';
        if (value <= 26)
            return (text ? 'A' : 'a') + value - 1;
        if (value <= 30)
            return '{' + value - 27;
        if (value == 31)
            return kDataMatrixDEL;
        return 0;
    }
}

} // namespace

CBarCodeDataMatrix::CBarCodeDataMatrix(CBarCodeRaw* rawData)
    : CBarCode(rawData)
{
    ResetState();
}

// Clears what the mode routines carry from one codeword to the next. A decode that failed halfway
// can leave half a pair or a pending shift behind, which would corrupt the next symbol.
void CBarCodeDataMatrix::ResetState()
{
    upperShift = false;
    pairFirst = 0;
    pairHeld = false;
    shiftSet = 0;
    textUpperShift = false;
    edifactBits = 0;
    edifactBitCount = 0;
    base256Length = 0;
    base256High = 0;
    base256InData = false;
}

// ---------------------------------------------------------------------------
// Finding the symbol and reading its grid

bool CBarCodeDataMatrix::LookUpSize(int rows, int columns)
{
    SDataMatrixSize const* table = rows == columns ? kSquareSizes : kRectangularSizes;
    int count = rows == columns ? static_cast<int>(sizeof kSquareSizes / sizeof kSquareSizes[0])
                                : static_cast<int>(sizeof kRectangularSizes / sizeof kRectangularSizes[0]);
    for (int i = 0; i < count; ++i)
        if (table[i].rows == rows && table[i].columns == columns) {
            dataCodewords = table[i].data;
            // The mapping matrix holds one codeword per eight modules, and what is not data is
            // error correction. 8 x 8 gives 8 - 3 = 5; 14 x 14 gives 196 / 8 = 24, rounded down,
            // less 12 = 12. The members keep their old values when no size matches.
            eccCodewords = rows * columns / 8 - table[i].data;
            blockCount = table[i].blocks;
            return true;
        }
    return false;
}

bool CBarCodeDataMatrix::FindSymbol()
{
    SBarCodeRow const* rows = raw->GetRows();
    int count = raw->GetRowCount();
    // Searches upward for the solid bottom edge, a row with just margin, ink and margin. Starting
    // at count - 2 means there is a row below it, and the first candidate that passes all tests
    // wins.
    for (int a = count - 2; a >= 1; --a) {
        SBarCodeRow const& bottom = rows[a];
        if (bottom.runCount != 3)
            continue;
        int f = bottom.widths[0];
        int g = bottom.widths[2];
        // The solid left edge keeps the left margin the same up to the top.
        int b = a - 1;
        while (b > 0 && rows[b].widths[0] == f)
            --b;
        // The walk must end at a blank row, with at least two symbol rows between it and the
        // bottom edge, because rows[b + 1] and rows[b + 2] are both read below.
        if (rows[b].runCount != 1 || b >= a - 2)
            continue;
        SBarCodeRow const& top = rows[b + 1];
        if (top.runCount % 2 == 0)
            continue;
        // The top edge alternates single modules and ends in a light one that merges with the
        // margin. A 10 x 10 symbol therefore shows 11 runs, margins included, and 11 - 3 = 8 is
        // the mapping width.
        int c = top.runCount - 3;
        int m = top.widths[top.runCount - 1];
        SBarCodeRow const& second = rows[b + 2];
        int o = second.widths[second.runCount - 1];
        // The row under the top edge ends in a dark timing module, so its right margin equals that
        // of the bottom edge, while the top row's is wider by one light module.
        if (!(g < m && o == g))
            continue;
        bool edge = true;
        for (int r = b + 3; r <= a - 1 && edge; ++r) {
            int last = rows[r].widths[rows[r].runCount - 1];
            // Rows with a light timing module end at least as wide as the top row, and wider when
            // light data modules adjoin it. The rows between them end in a dark module and must
            // match the margin exactly.
            edge = (r - (b + 1)) % 2 == 0 ? last >= m : last == o;
        }
        if (!edge || !LookUpSize(a - 1 - (b + 1), c))
            continue;
        topRow = b + 1;
        lastRow = a - 1;
        mappingRows = lastRow - topRow;
        mappingColumns = c;
        SetRow(topRow);
        return true;
    }
    return false;
}

bool CBarCodeDataMatrix::Decode(double res, CUIBarCode* target)
{
    resolution = res;
    target->valid = false;
    haveExtent = false;
    if (FindSymbol()) {
        // The top timing edge gives the module width: its runs are one module
        // each, the last light one merging into the margin.
        elementCount = 0;
        moduleCount = 0;
        elementOffset = 0;
        if (TryDecode(target, 0)) {
            SBarCodeRow const* rows = raw->GetRows();
            SBarCodeRow const& finder = rows[lastRow + 1];
            long long line = 0;
            for (int k = 0; k < finder.runCount; ++k)
                line += finder.widths[k];
            // Run widths are divided by 255 for the horizontal extent, whereas the vertical extent
            // uses image line numbers directly. The extent is set only on this route here.
            extent.left = finder.widths[0] / 255.0;
            extent.right = static_cast<double>(line - finder.widths[finder.runCount - 1]) / 255.0;
            extent.top = rows[topRow].firstLine;
            extent.bottom = finder.firstLine + finder.lineCount;
            haveExtent = true;
            return true;
        }
    }
    target->valid = DecodeSampled(target);
    return target->valid;
}

bool CBarCodeDataMatrix::CheckGuards()
{
    // The grid is read in image order only: a mirrored symbol is none.
    if (raw->IsReversed())
        return false;
    int const columns = mappingColumns;
    if (!modules.SetSize(mappingRows * columns, false))
        return false;
    SetRow(topRow);
    // The last run of the top row is the right margin plus one light module. It is taken off the
    // last run of rows with a light timing module, which leaves only the light data modules,
    // possibly none.
    int e = GetBar(GetNumBars() - 1);
    bool ok = true;
    for (int i = topRow + 1; i <= lastRow && ok; ++i) {
        SetRow(i);
        int runs = GetNumBars();
        bool darkTiming = (i - topRow) % 2 == 1;
        // With a dark timing module the last run is pure margin and is skipped; otherwise it may
        // still hold data modules and is read.
        int lastRead = darkTiming ? runs - 2 : runs - 1;
        int* out = modules.GetArray() + (i - topRow - 1) * columns;
        int column = 0;
        for (int j = 1; j <= lastRead && ok; ++j) {
            // Example for 8 columns in a dark-timing row: runs of 3, 4 and 3 modules between the
            // margins give 3 - 1 = 2, 4 and 3 - 1 = 2, together 8. In an all-dark row the single
            // run of 10 loses both finder and timing module and also gives 8.
            int count = !darkTiming && j == runs - 1 ? GetModulesLess(j, e) : GetModules(j);
            if (j == 1)
                --count; // the left finder module
            if (darkTiming && j == runs - 2)
                --count; // the right timing module
            // Checked before writing, so a misread width cannot run into the next row of the
            // array.
            if (count < 0 || column + count > columns) {
                ok = false;
                break;
            }
            // Run 0 is the light margin, so odd runs are dark and are stored as 1.
            for (int k = 0; k < count; ++k)
                out[column++] = j % 2;
        }
        ok = ok && column == columns;
    }
    // Leaves the top row selected after success and failure alike, as FindSymbol did.
    SetRow(topRow);
    return ok;
}

// ---------------------------------------------------------------------------
// Module placement

int CBarCodeDataMatrix::Module(int r, int c)
{
    // Shapes that cross the top or left edge continue at the opposite edge with a shift that
    // depends on the size. With 10 rows, (-1, 3) becomes (9, 1). The row goes first because its
    // shift can make the column negative: in 10 x 10, (-1, 1) becomes (9, -1) and then (7, 9).
    if (r < 0) {
        r += mappingRows;
        c += 4 - ((mappingRows + 4) % 8);
    }
    if (c < 0) {
        c += mappingColumns;
        r += 4 - ((mappingColumns + 4) % 8);
    }
    if (r < 0 || r >= mappingRows || c < 0 || c >= mappingColumns)
        return 0;
    int index = r * mappingColumns + c;
    // Marks the module as used so that the sweeps in ReadCodewords do not start another codeword
    // on it.
    taken[index] = 1;
    return modules[index];
}

int CBarCodeDataMatrix::ReadShape(int const (&shape)[8][2])
{
    // The first module listed is the most significant bit: dark modules in second and last place
    // give 64 + 1 = 65.
    int v = 0;
    for (auto const& m : shape)
        v = (v << 1) | Module(m[0], m[1]);
    return v;
}

int CBarCodeDataMatrix::Utah(int r, int c)
{
    // (r, c) is the lower right module of the shape and its least significant bit. Two modules lie
    // in the top row and three in each of the two below.
    int const shape[8][2] = {{r - 2, c - 2}, {r - 2, c - 1}, {r - 1, c - 2}, {r - 1, c - 1}, {r - 1, c}, {r, c - 2},
        {r, c - 1}, {r, c}};
    return ReadShape(shape);
}

// The four corner shapes of the placement, first module most significant.
int CBarCodeDataMatrix::Corner(int which)
{
    int const R = mappingRows, C = mappingColumns;
    int const shapes[4][8][2] = {
        {{R - 1, 0}, {R - 1, 1}, {R - 1, 2}, {0, C - 2}, {0, C - 1}, {1, C - 1}, {2, C - 1}, {3, C - 1}},
        {{R - 3, 0}, {R - 2, 0}, {R - 1, 0}, {0, C - 4}, {0, C - 3}, {0, C - 2}, {0, C - 1}, {1, C - 1}},
        {{R - 3, 0}, {R - 2, 0}, {R - 1, 0}, {0, C - 2}, {0, C - 1}, {1, C - 1}, {2, C - 1}, {3, C - 1}},
        {{R - 1, 0}, {R - 1, C - 1}, {0, C - 3}, {0, C - 2}, {0, C - 1}, {1, C - 3}, {1, C - 2}, {1, C - 1}},
    };
    return ReadShape(shapes[which - 1]);
}

// Visits the codewords in their encoded order along diagonals, testing for the corner shapes
// before each pair of sweeps. For 8 x 8 the anchors are (4,0), (2,2), (0,4), (1,7), (3,5), (5,3),
// (7,1) and (6,6): eight codewords that use all 64 modules. Changing the order of the tests or the
// steps would reorder the codewords.
bool CBarCodeDataMatrix::ReadCodewords()
{
    int const R = mappingRows, C = mappingColumns;
    codewords.RemoveAll();
    if (!taken.SetSize(R * C, false))
        return false;
    // The marks of an earlier symbol must go, or its modules would be skipped here.
    FillMemory(taken.GetArray(), R * C, 0);
    auto add = [this](int v) { return codewords.Add(v) >= 0; };
    int r = 4, c = 0;
    do {
        if (r == R && c == 0 && !add(Corner1()))
            return false;
        if (r == R - 2 && c == 0 && C % 4 != 0 && !add(Corner2()))
            return false;
        if (r == R - 2 && c == 0 && C % 8 == 4 && !add(Corner3()))
            return false;
        if (r == R + 4 && c == 2 && C % 8 == 0 && !add(Corner4()))
            return false;
        // Sweep up and to the right.
        do {
            // Diagonals run outside the matrix, so the range tests must come before the index into
            // taken. Only the anchor module is tested, which is enough to skip places a corner
            // shape has used.
            if (r < R && c >= 0 && !taken[r * C + c] && !add(Utah(r, c)))
                return false;
            r -= 2;
            c += 2;
        } while (r >= 0 && c < C);
        r += 1;
        c += 3;
        // Sweep down and to the left.
        do {
            if (r >= 0 && c < C && !taken[r * C + c] && !add(Utah(r, c)))
                return false;
            r += 2;
            c -= 2;
        } while (r < R && c >= 0);
        r += 3;
        c += 1;
    } while (r < R || c < C);
    return true;
}

// ---------------------------------------------------------------------------
// Reed-Solomon

void CBarCodeDataMatrix::ComputeErrorCorrection(int const* data, int dataCount, int eccCount, int* ecc)
{
    SGaloisField const& gf = GF();
    // Generator (x - a^1)(x - a^2)...(x - a^eccCount), highest power first.
    int generator[kMaxEccPerBlock + 1] = {1};
    for (int i = 1; i <= eccCount; ++i) {
        int root = gf.Pow(i);
        // Runs downward so that generator[j - 1] is still the coefficient from before this factor.
        for (int j = i; j >= 1; --j)
            generator[j] = generator[j] ^ gf.Mul(generator[j - 1], root);
    }
    for (int i = 0; i < eccCount; ++i)
        ecc[i] = 0;
    // A shift register: each data codeword is added to the leading remainder term, and the result
    // cancels it while the rest moves up one place.
    for (int i = 0; i < dataCount; ++i) {
        int factor = data[i] ^ ecc[0];
        for (int j = 0; j < eccCount - 1; ++j)
            ecc[j] = ecc[j + 1] ^ gf.Mul(factor, generator[j + 1]);
        ecc[eccCount - 1] = gf.Mul(factor, generator[eccCount]);
    }
}

// Works in place, and a false return may leave the block partly changed. CorrectErrors therefore
// passes a copy and writes back only after success.
bool CBarCodeDataMatrix::CorrectBlock(int* block, int n, int eccCount)
{
    if (n <= 0 || n > kMaxBlockLength || eccCount <= 0 || eccCount > kMaxEccPerBlock || eccCount >= n)
        return false;
    SGaloisField const& gf = GF();
    int syndromes[kMaxEccPerBlock];
    bool clean = true;
    // Syndromes are the values of the block at the generator roots. All zero means the block is
    // already a valid codeword sequence.
    for (int i = 0; i < eccCount; ++i) {
        syndromes[i] = EvaluateBlock(block, n, gf.Pow(i + 1));
        clean = clean && syndromes[i] == 0;
    }
    if (clean)
        return true;

    // Berlekamp-Massey: the error locator.
    int locator[kMaxEccPerBlock + 1] = {1};
    // previous is the locator from before the last growth in degree, lastDiscrepancy its
    // discrepancy and shift the steps since. For one error and two syndromes, the first step sets
    // locator[1] to S1 and the second turns it into S2 / S1, the locator of the faulty position.
    int previous[kMaxEccPerBlock + 1] = {1};
    int degree = 0, shift = 1, lastDiscrepancy = 1;
    for (int k = 0; k < eccCount; ++k) {
        int d = syndromes[k];
        for (int i = 1; i <= degree; ++i)
            d ^= gf.Mul(locator[i], syndromes[k - i]);
        if (d == 0) {
            ++shift;
            continue;
        }
        int scale = gf.Div(d, lastDiscrepancy);
        // The degree grows only here, so the old locator is saved before it is overwritten.
        if (2 * degree <= k) {
            int saved[kMaxEccPerBlock + 1];
            for (int i = 0; i <= eccCount; ++i)
                saved[i] = locator[i];
            for (int i = 0; i + shift <= eccCount; ++i)
                locator[i + shift] ^= gf.Mul(scale, previous[i]);
            degree = k + 1 - degree;
            for (int i = 0; i <= eccCount; ++i)
                previous[i] = saved[i];
            lastDiscrepancy = d;
            shift = 1;
        } else {
            for (int i = 0; i + shift <= eccCount; ++i)
                locator[i + shift] ^= gf.Mul(scale, previous[i]);
            ++shift;
        }
    }
    // Each error costs two error-correction codewords, one for its place and one for its value.
    // With 5 of them, two errors can be repaired.
    if (degree == 0 || 2 * degree > eccCount)
        return false;

    // Error evaluator: syndromes times locator, modulo x^eccCount.
    int evaluator[kMaxEccPerBlock] = {};
    for (int i = 0; i < eccCount; ++i)
        for (int j = 0; j <= i && j <= degree; ++j)
            evaluator[i] ^= gf.Mul(locator[j], syndromes[i - j]);

    // Chien search and Forney: position p has the locator X = a^(n - 1 - p).
    int found = 0;
    for (int p = 0; p < n; ++p) {
        // The first codeword is the highest power, so position 0 stands for a^(n - 1) and the last
        // for a^0. The position is in error when the locator is zero at the inverse.
        int xInverse = gf.Pow(-(n - 1 - p));
        int value = 0;
        for (int i = degree; i >= 0; --i)
            value = gf.Mul(value, xInverse) ^ locator[i];
        if (value != 0)
            continue;
        int numerator = 0;
        for (int i = eccCount - 1; i >= 0; --i)
            numerator = gf.Mul(numerator, xInverse) ^ evaluator[i];
        // The formal derivative keeps the odd powers.
        int denominator = 0;
        // Starts at the highest odd index and steps in squares of xInverse. Degree 3 gives
        // locator[3] * x^2 + locator[1]; degree 2 leaves locator[1] alone.
        for (int i = degree - (degree % 2 == 0 ? 1 : 0); i >= 1; i -= 2)
            denominator = gf.Mul(denominator, gf.Mul(xInverse, xInverse)) ^ locator[i];
        if (denominator == 0)
            return false;
        block[p] ^= gf.Div(numerator, denominator);
        ++found;
    }
    // Fewer roots than the degree means the locator points outside the block or has repeated
    // roots, so the error pattern is beyond repair.
    if (found != degree)
        return false;
    // Checks that the repaired block really is valid before accepting it.
    for (int i = 0; i < eccCount; ++i)
        if (EvaluateBlock(block, n, gf.Pow(i + 1)) != 0)
            return false;
    return true;
}

bool CBarCodeDataMatrix::CorrectErrors()
{
    int total = dataCodewords + eccCodewords;
    if (codewords.GetCount() < total || blockCount <= 0 || eccCodewords % blockCount != 0)
        return false;
    int const eccPerBlock = eccCodewords / blockCount;
    int* all = codewords.GetArray();
    int block[kMaxBlockLength];
    // Blocks are interleaved codeword by codeword.
    for (int b = 0; b < blockCount; ++b) {
        int n = 0;
        // Block b takes every blockCount-th codeword from b on. For 48 x 48 with two blocks, block
        // 0 gets data codewords 0, 2, 4 and so on, 102 in all, then 42 of the 84 error-correction
        // codewords.
        for (int i = b; i < dataCodewords; i += blockCount)
            block[n++] = all[i];
        int dataInBlock = n;
        for (int i = b; i < eccCodewords; i += blockCount)
            block[n++] = all[dataCodewords + i];
        if (!CorrectBlock(block, n, eccPerBlock))
            return false;
        // Only data codewords are written back, since the later steps read no others.
        for (int k = 0, i = b; k < dataInBlock; ++k, i += blockCount)
            all[i] = block[k];
    }
    return true;
}

// ---------------------------------------------------------------------------
// Decoding the data codewords

bool CBarCodeDataMatrix::Emit(int value)
{
    if (result->charCount >= kBarCodeMaxChars)
        return false;
    result->chars[result->charCount++] = value;
    return true;
}

int CBarCodeDataMatrix::DecodeASCII(int c)
{
    // Codeword 66 is 65, "A". After an upper shift (235) the same codeword gives 66 + 127 = 193,
    // and the shift is used up.
    if (c >= 1 && c <= 128) {
        int v = upperShift ? c + 127 : c - 1;
        upperShift = false;
        return Emit(v) ? kASCII : kFail;
    }
    if (c >= 130 && c <= 229) {
        // Two digits in one codeword: 142 - 130 = 12 emits "1" and "2".
        int pair = c - 130;
        return Emit('0' + pair / 10) && Emit('0' + pair % 10) ? kASCII : kFail;
    }
    switch (c) {
    case 129:
        // Padding mode lasts to the end of the data: DecodePadding returns kPadding again, so
        // nothing more is emitted.
        return kPadding;
    case 230:
        return kC40;
    case 231:
        return kBase256;
    case 232:
        return Emit(kBarCodeFNC1) ? kASCII : kFail;
    case 235:
        upperShift = true;
        return kASCII;
    case 233:
    case 234:
    case 236:
    case 237:
    case 241:
        return kASCII;
    case 238:
        return kX12;
    case 239:
        return kText;
    case 240:
        return kEDIFACT;
    default:
        return kFail;
    }
}

bool CBarCodeDataMatrix::EmitC40Value(int value, int mode)
{
    int entry = C40Entry(mode, shiftSet, value);
    // A shift covers one value only, so it is cleared as soon as it has been used for the lookup.
    shiftSet = 0;
    if (entry == 0)
        return false;
    if (entry >= kShift3 && entry <= kShift1) {
        shiftSet = -entry;
        return true;
    }
    if (entry == kFNC1Value)
        return Emit(kBarCodeFNC1);
    if (entry == kUpperShift) {
        textUpperShift = true;
        return true;
    }
    // The upper shift waits through a set shift, which returns earlier, and then applies to the
    // character that follows.
    if (textUpperShift) {
        textUpperShift = false;
        // DEL is 127: shifted up it is 255.
        return Emit((entry == kDataMatrixDEL ? 127 : entry) + 128);
    }
    return Emit(entry);
}

int CBarCodeDataMatrix::DecodeC40Pair(int c, int mode)
{
    if (!pairHeld) {
        // The unlatch counts only where a pair would start; as a second codeword 254 is ordinary
        // data.
        if (c == 254)
            return kASCII;
        pairFirst = c * 256;
        pairHeld = true;
        return mode;
    }
    pairHeld = false;
    // Two codewords hold three values as 1600 * a + 40 * b + c + 1. 89 and 233 give 22784 + 233 -
    // 1 = 23016, which splits into 14, 15 and 16, "ABC" in C40. A first value of 40 is rejected by
    // C40Entry.
    int v = pairFirst + c - 1;
    if (v < 0)
        return kFail;
    int const values[3] = {v / 1600, (v % 1600) / 40, v % 40};
    for (int value : values)
        if (!EmitC40Value(value, mode))
            return kFail;
    return mode;
}

int CBarCodeDataMatrix::DecodeEDIFACT(int c)
{
    // Values are packed six bits each across the codewords; the unlatch value
    // ends the mode, and the rest of its codeword is padding, so ASCII goes
    // on with the next codeword even inside a triple.
    edifactBits = (edifactBits << 8) | c;
    edifactBitCount += 8;
    while (edifactBitCount >= 6) {
        edifactBitCount -= 6;
        int v = (edifactBits >> edifactBitCount) & 0x3F;
        // Six-bit values below 32 stand for 64 to 95, the others for themselves. Codeword 4 gives
        // the value 1, "A", and leaves two bits for the next one. 95 is the unlatch, value 31.
        if ((v & 32) == 0)
            v += 64;
        if (v == 95) {
            edifactBits = 0;
            edifactBitCount = 0;
            return kASCII;
        }
        if (!Emit(v))
            return kFail;
    }
    // Drops the bits already read, so the accumulator stays small however long the run is.
    edifactBits &= (1 << edifactBitCount) - 1;
    return kEDIFACT;
}

int CBarCodeDataMatrix::DecodeBase256(int c, int position)
{
    // Undoes the position-dependent masking, with positions counted from 1. At index 2 the mask is
    // 447 % 255 + 1 = 193, so codeword 2 gives 2 - 193 + 256 = 65.
    int v = c - (((149 * (position + 1)) % 255) + 1);
    if (v < 0)
        v += 256;
    if (!base256InData) {
        if (base256High != 0) {
            base256Length = base256High + v;
            base256High = 0;
        } else if (v == 0) {
            // Length 0 means that the bytes run to the end of the data codewords.
            base256Length = dataCodewords - position - 1;
        } else if (v <= 249) {
            base256Length = v;
        } else {
            // Lengths of 250 and more take two codewords: 250 followed by 50 gives 250 + 50 = 300.
            // base256High is never 0 while the second one is awaited.
            base256High = (v - 249) * 250;
            return kBase256;
        }
        base256InData = true;
        if (base256Length <= 0) {
            base256InData = false;
            return kASCII;
        }
        return kBase256;
    }
    if (!Emit(v))
        return kFail;
    if (--base256Length == 0) {
        base256InData = false;
        return kASCII;
    }
    return kBase256;
}

bool CBarCodeDataMatrix::DecodeCodewords()
{
    if (codewords.GetCount() < dataCodewords || result == nullptr)
        return false;
    result->charCount = 0;
    int mode = kASCII;
    for (int p = 0; p < dataCodewords; ++p) {
        int c = codewords[p];
        // Counts the current codeword too, so 1 means the last data codeword.
        int remaining = dataCodewords - p;
        switch (mode) {
        case kASCII:
            mode = DecodeASCII(c);
            break;
        case kC40:
        case kText:
        case kX12:
            // A single codeword left at the end of the data is ASCII without
            // an unlatch, as encoders write it.
            if (!pairHeld && remaining == 1 && c != 254)
                mode = DecodeASCII(c);
            else
                mode = mode == kC40 ? DecodeC40(c) : mode == kText ? DecodeText(c) : DecodeX12(c);
            break;
        case kEDIFACT:
            // So are one or two codewords left where a triple would start.
            mode = edifactBitCount == 0 && remaining <= 2 ? DecodeASCII(c) : DecodeEDIFACT(c);
            break;
        case kBase256:
            mode = DecodeBase256(c, p);
            break;
        default:
            mode = DecodePadding();
            break;
        }
        if (mode == kFail)
            return false;
    }
    return result->SetTextFromChars(result->chars, result->charCount);
}

// Sets only the data count; the error-correction and block counts and the mode state stay as they
// were.
bool CBarCodeDataMatrix::SetCodewords(int const* values, int count, int dataCount)
{
    dataCodewords = dataCount;
    return codewords.Copy(values, count);
}

bool CBarCodeDataMatrix::DecodeSymbol(CUIBarCode* target)
{
    result = target;
    if (!ReadCodewords() || !CorrectErrors())
        return false;
    // Must come before DecodeCodewords, which does not clear the mode state itself.
    ResetState();
    if (!DecodeCodewords())
        return false;
    target->checkRead = target->checkComputed = -1;
    target->type = kBarCodeDataMatrix;
    return true;
}
