// Screen ruling and angle by two-dimensional FFT: the records the roam
// manager's screen measurement fills and keeps, and the process-wide pieces
// behind it (transform plans, wisdom, the transform cost table).
//
// The roam manager's part (CRoamManager::MeasureScreenAuto and its helpers)
// lives in ScreenAnalysis.cpp; this header holds what needs no roam manager.
//
// Plans are made once per transform size for the whole process and kept until
// exit: destroying them with each roam manager would cost about half of the
// next first analysis, and fftw_cleanup would leave every other plan
// undefined. FFTW's planner is not thread-safe; everything here runs on the
// main thread.
#pragma once

#include <cstdint>

// One entry of the caller's screen result list (32 entries).
struct SScreenResult {
    char const* colorName = nullptr; // null ends the list
    float ruling = 0.0f;             // lines per inch; 0: no result
    float angle = 0.0f;              // degrees; 0 when no result
};

// The ruling of a result the view's level cannot carry: its pixels are
// averages of several page pixels, under which a screen's period falls and
// aliases into a plausible, false ruling. No number is given; the operator
// is told to view the page's own pixels.
constexpr float kScreenNeedsActualPixels = -1.0f;

// The estimate of one separation at one square size.
struct SScreenEstimate {
    char const* colorName = nullptr;
    float ruling = 0.0f;
    float angle = 0.0f; // 0 to 90
    uint8_t measure = 0;    // this size is to be computed
    uint8_t checkpoint = 0; // after this size the statistics run again
    uint8_t valid = 0;      // an estimate was made at this size
    uint8_t final = 0;      // the statistics gave a result with this size the largest
    float quality = 0.0f;   // 0 to 1
    int32_t peakColumn = 0; // after the row-0 exchange
    int32_t peakRow = 0;
    int32_t transformWidth = 0;
    int32_t transformHeight = 0;
    float lowRuling = 0.0f, highRuling = 0.0f; // range when the peak moves by 1 - quality bins
    float lowAngle = 0.0f, highAngle = 0.0f;
    float finalRuling = 0.0f;
    float finalAngle = 0.0f;
    // The spectrum showed a screen at this size: the peak stood clear of its
    // surroundings (and so did its partner at 90 degrees where there is
    // one), at a period a plate can carry. Line art peaks on ridges and
    // rings, never alone.
    uint8_t screen = 0;
};

constexpr int kScreenResults = 32;
constexpr int kScreenMaxSize = 1024;
constexpr int kScreenSliceTicks = 6;
// Mean coverage (of 255) a square needs to be analysed.
constexpr int kScreenMinCoverage = 12;
constexpr int kScreenMaxCoverage = 243;
// Fewer survivors than this give no result; this many start the size skipping.
constexpr int kScreenMinSurvivors = 16;
constexpr int kScreenSkipSurvivors = 32;
// Estimates at least this good narrow the skip box: a poorer peak can lie
// further from the screen than its range says and steer the skipping off it.
constexpr float kScreenNarrowQuality = 0.9f;
// Up to this side every size is computed; above it a separation's next size
// is at least 1 / kScreenSizeStride larger than the last one computed
// (unless the skip rule chose it), which bounds the work of one drag to
// about as many transforms as a few of the largest size.
constexpr int kScreenDenseSizes = 128;
constexpr int kScreenSizeStride = 8;
// The stride waits until the separation has made this many estimates: where
// the drag starts outside the ink, its squares take it in only at large
// sizes, and a stride from there would leave too few for the consensus.
constexpr int kScreenDenseEstimates = 32;
// A screen's peak stands at least this much (power) above every bin of the
// ring around it; a dot screen's partner at 90 degrees, where it holds at
// least kScreenPartnerShare of the peak's power, must too.
constexpr double kScreenClearRatio = 8.0;
constexpr int kScreenClearRing = 3;
constexpr double kScreenPartnerShare = 1.0 / 16.0;
// Screen periods (pixels) a plate can carry: below 3 pixels a cell holds no
// tone; a cell above 48 pixels holds far more tones than a plate tells
// apart (25 lpi at 1200 dpi, 50 at 2400): such a period is a pattern of
// the artwork, not a screen.
constexpr double kScreenMinPeriod = 3.0;
constexpr double kScreenMaxPeriod = 48.0;
// Fewer periods across the square leave the peak too near the mean for its
// surroundings to tell anything.
constexpr double kScreenMinPeriods = 4.0;
// A wisdom file larger than this is not read.
constexpr long long kScreenMaxWisdomBytes = 1 << 20;

namespace qvscreen {

// Value taken to hundredths, as the estimates store rulings and angles.
double Hundredths(double v);
// Ruling (lines per inch) and angle (degrees) of the spectrum position
// (column, row) of an n x n transform at the resolutions given.
void RulingAndAngle(double column, double row, double resX, double resY, int n, double* ruling, double* angle);

// Power of bin (row, col) of an n x n in-place real-to-complex spectrum
// (rows of n / 2 + 1 complex bins); any signed indices, by the symmetry of
// a real signal's spectrum.
double SpectrumPower(double const* spectrum, int n, int row, int col);
// How far (power ratio) the bin (row, col) stands above the strongest bin at
// Chebyshev distance `ring` from it, leaving out the bins near the mean
// (within 2 of (0, 0)); infinity when nothing is left to compare.
double PeakClearance(double const* spectrum, int n, int row, int col, int ring);
// Whether the peak at (row, col) of the spectrum shows a screen (above).
bool ShowsScreen(double const* spectrum, int n, int row, int col);

// The plan of an n x n in-place real-to-complex transform, made on `buffer`
// (an fftw_malloc block of at least n x 2 (n/2 + 1) doubles) when none is
// cached; null when FFTW refuses. Main thread only.
void* ScreenPlan(int n, double* buffer);
// Transforms executed through ScreenExecute since the process started.
long long ScreenTransformsExecuted();
// Executes the cached plan of size n in place on buffer.
void ScreenExecute(void* plan, double* buffer);

// Reads "Wisdom.data" once per process: from the data root, else from the
// resources' "Data:" folder. Every failure is silent. Returns whether wisdom
// was imported (by this or an earlier call).
bool LoadScreenWisdom();
// Reads wisdom from one file (the path is HFS-style); false when absent,
// empty, larger than kScreenMaxWisdomBytes, unreadable or rejected.
bool ImportScreenWisdomFile(char const* path);

// The transform cost table: 1025 entries indexed by the square side. Read
// once from "TransformCost.txt" of the resources' "Data:" folder; when that
// is missing or malformed, an estimate from the prime factors of the size.
int const* ScreenTransformCosts();
// Replaces the table (1025 entries, kept by the caller); null restores it.
void SetScreenTransformCosts(int const* table);
// The estimate used when no measured table is at hand.
int EstimatedTransformCost(int n);
// Parses a cost table text ("size cost" per line, '#' comments); false when
// a size is missing or out of range.
bool ParseTransformCosts(char const* text, int* table);

} // namespace qvscreen
