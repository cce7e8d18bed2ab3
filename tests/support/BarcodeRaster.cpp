/*
 * Makes barcode module patterns and draws them as grey pixels, where 0 is paper and 255 full ink.
 * A pattern comes either from zint, run as a child process whose hex dump is parsed, or from bit
 * strings and run lists, the route the two built-in encoders take. Drawing places the dark runs at
 * fractional pixel positions, sums how much of each pixel they cover and adds that to what the
 * image already holds. RasteriseBarcode sizes a fresh image from the pattern and options first,
 * while DrawBarcode works on an existing one and clips to it.
 */
#include "support/BarcodeRaster.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; through it the spawned zint inherits the
// environment of the test process.
extern char** environ;

namespace qvtest {

// Reads the first row only, which is enough for a linear symbol; a pattern without rows gives an
// empty string.
std::string BarcodePattern::Bits() const
{
    std::string s;
    if (!rows.empty())
        for (unsigned char m : rows[0])
            s += m ? '1' : '0';
    return s;
}

namespace {

std::string FindOnPath(char const* name)
{
    char const* path = std::getenv("PATH");
    std::string all = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // The bound includes all.size(), so the piece after a trailing colon is still visited; the
    // step to end + 1 then ends the loop. Empty pieces are skipped, not taken as the current
    // directory.
    while (start <= all.size()) {
        std::size_t end = all.find(':', start);
        if (end == std::string::npos)
            end = all.size();
        std::string dir = all.substr(start, end - start);
        if (!dir.empty()) {
            std::string candidate = dir + "/" + name;
            if (access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        start = end + 1;
    }
    return std::string();
}

// Parses zint's --dump: one line of hex digits per row, four modules per
// digit, most significant first, padded with light modules at the end.
bool ParseDump(std::string const& text, BarcodePattern* out)
{
    out->rows.clear();
    out->width = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::vector<unsigned char> row;
        for (std::size_t i = pos; i < end; ++i) {
            char c = text[i];
            int v;
            if (c >= '0' && c <= '9')
                v = c - '0';
            else if (c >= 'A' && c <= 'F')
                v = c - 'A' + 10;
            else if (c >= 'a' && c <= 'f')
                v = c - 'a' + 10;
            else if (c == ' ' || c == '\r')
                continue;
            else
                return false;
            // The high bit comes first: the digits A3 become the modules 1010 0011.
            for (int b = 3; b >= 0; --b)
                row.push_back(static_cast<unsigned char>((v >> b) & 1));
        }
        if (!row.empty())
            out->rows.push_back(row);
        pos = end + 1;
    }
    // Every symbol ends with a dark module in some row (a linear symbol ends
    // with a bar, a matrix symbol has a solid bottom row), so the padding is
    // what follows the last dark module of all rows.
    int width = 0;
    // Takes the rightmost dark module over the whole symbol, not per row. Rows A8 (10101000) and
    // E0 (11100000) end at 5 and 3 modules, so both are cut to 5 and the second keeps two light
    // modules.
    for (auto const& row : out->rows)
        for (int i = static_cast<int>(row.size()) - 1; i >= 0; --i)
            if (row[i]) {
                width = std::max(width, i + 1);
                break;
            }
    for (auto& row : out->rows)
        row.resize(width, 0);
    out->width = width;
    return !out->Empty();
}

} // namespace

bool ZintAvailable()
{
    return !FindOnPath("zint").empty();
}

// Runs zint with its dump sent to a temporary file, then parses that file into *out. Failures
// return false with the reason in *message when the caller gave one; *message is left alone on
// success.
bool ZintPattern(int symbology, std::string const& data, BarcodePattern* out,
    std::vector<std::string> const& extraArgs, std::string* message)
{
    auto fail = [&](std::string const& why) {
        if (message != nullptr)
            *message = why;
        return false;
    };
    std::string zint = FindOnPath("zint");
    if (zint.empty())
        return fail("zint is not installed");

    char const* tmp = std::getenv("TMPDIR");
    std::string pathTemplate = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/qvzint-XXXXXX";
    // mkstemp replaces the X's in place, so the name needs a writable, null-terminated buffer.
    std::vector<char> path(pathTemplate.begin(), pathTemplate.end());
    path.push_back(0);
    int fd = mkstemp(path.data());
    if (fd < 0)
        return fail("cannot create a temporary file");
    // The call was needed just to reserve a unique name; the child opens the file by path itself.
    close(fd);

    std::vector<std::string> args = {"zint", "--barcode=" + std::to_string(symbology), "--data=" + data, "--dump"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    // These pointers refer to the strings inside args, so args must not grow or change from here
    // until the child has been spawned.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With standard output going to a file, the parent can wait for the exit first and read
    // afterwards; a pipe could fill up and block the child.
    posix_spawn_file_actions_addopen(&actions, 1, path.data(), O_WRONLY | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, zint.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // status is filled in only when the spawn worked, and a failed wait is folded into rc so that
    // one test below covers both.
    if (rc == 0 && waitpid(pid, &status, 0) < 0)
        rc = -1;

    std::string text;
    if (FILE* f = std::fopen(path.data(), "rb")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            text.append(buf, n);
        std::fclose(f);
    }
    // Removed before the results are judged, so the failure returns below leave no temporary file
    // behind.
    unlink(path.data());
    if (rc != 0)
        return fail("zint could not be started");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return fail("zint refused \"" + data + "\" (exit " + std::to_string(WEXITSTATUS(status)) + ")");
    if (!ParseDump(text, out))
        return fail("zint gave no module pattern");
    return true;
}

// Makes a one-row pattern; a character other than '1' counts as light.
BarcodePattern PatternFromBits(std::string const& bits)
{
    BarcodePattern p;
    std::vector<unsigned char> row;
    for (char c : bits)
        row.push_back(c == '1' ? 1 : 0);
    p.width = static_cast<int>(row.size());
    p.rows.push_back(row);
    return p;
}

// Runs alternate dark and light, starting with dark: {2, 1, 3} gives 110111. A zero or negative
// run adds no modules but still takes its turn, so the colours after it keep their places.
BarcodePattern PatternFromRuns(std::vector<int> const& runs)
{
    std::string bits;
    for (std::size_t i = 0; i < runs.size(); ++i)
        bits.append(static_cast<std::size_t>(std::max(runs[i], 0)), i % 2 == 0 ? '1' : '0');
    return PatternFromBits(bits);
}

// Joins the parts side by side through their first rows, so further rows of a matrix pattern are
// dropped. Light gaps between symbols have to be passed as parts of their own.
BarcodePattern ConcatPatterns(std::vector<BarcodePattern> const& parts)
{
    std::string bits;
    for (auto const& p : parts)
        bits += p.Bits();
    return PatternFromBits(bits);
}

// Builds the 95 modules of an EAN-13 symbol: 3 for the guard, 42 for six digits, 5 for the centre,
// 42 and 3 again. Twelve digits get a check digit added; a thirteenth is encoded as given, without
// being checked, so a symbol with a wrong check digit can be made. Other input returns false and
// leaves *out alone.
bool EncodeEAN13(std::string const& digits, BarcodePattern* out)
{
    static char const* const kA[10] = {"0001101", "0011001", "0010011", "0111101", "0100011",
        "0110001", "0101111", "0111011", "0110111", "0001011"};
    static char const* const kB[10] = {"0100111", "0110011", "0011011", "0100001", "0011101",
        "0111001", "0000101", "0010001", "0001001", "0010111"};
    static char const* const kParity[10] = {"AAAAAA", "AABABB", "AABBAB", "AABBBA", "ABAABB",
        "ABBAAB", "ABBBAA", "ABABAB", "ABABBA", "ABBABA"};
    if ((digits.size() != 12 && digits.size() != 13)
        || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    std::string d = digits;
    if (d.size() == 12) {
        // Weights run 1, 3, 1, 3 from the left. For 123456789012 the sum is 92, so the check digit
        // is (10 - 2) % 10 = 8; the outer remainder turns 10 into 0 when the sum ends in 0.
        int s = 0;
        for (int i = 0; i < 12; ++i)
            s += (d[i] - '0') * (i % 2 == 0 ? 1 : 3);
        d += static_cast<char>('0' + (10 - s % 10) % 10);
    }
    std::string bits = "101";
    // The first digit has no bars of its own: it is carried by the choice between the A and B sets
    // for the next six. A leading 1 selects AABABB.
    char const* parity = kParity[d[0] - '0'];
    for (int i = 1; i <= 6; ++i)
        bits += parity[i - 1] == 'A' ? kA[d[i] - '0'] : kB[d[i] - '0'];
    bits += "01010";
    for (int i = 7; i <= 12; ++i) {
        std::string r = kA[d[i] - '0'];
        // The right-hand codes are the A codes with dark and light swapped, so no third table is
        // needed.
        for (char& c : r)
            c = c == '0' ? '1' : '0';
        bits += r;
    }
    bits += "101";
    *out = PatternFromBits(bits);
    return true;
}

// Encodes digits in pairs, the first in the bars and the second in the spaces between them, which
// is why an odd count is refused. Wide elements are wide modules across and narrow ones 1. No
// check digit is added.
bool EncodeInterleaved25(std::string const& digits, BarcodePattern* out, int wide)
{
    static char const* const kNW[10] = {"nnwwn", "wnnnw", "nwnnw", "wwnnn", "nnwnw",
        "wnwnn", "nwwnn", "nnnww", "wnnwn", "nwnwn"};
    if (digits.empty() || digits.size() % 2 != 0 || wide < 2
        || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    std::vector<int> runs = {1, 1, 1, 1};
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        char const* bars = kNW[digits[i] - '0'];
        char const* spaces = kNW[digits[i + 1] - '0'];
        // With wide = 3, the pair 12 interleaves wnnnw and nwnnw into the runs 3 1 1 3 1 1 1 1 3
        // 3, 18 modules in all.
        for (int k = 0; k < 5; ++k) {
            runs.push_back(bars[k] == 'w' ? wide : 1);
            runs.push_back(spaces[k] == 'w' ? wide : 1);
        }
    }
    // The four start runs and ten runs per pair make an even count, so this wide stop element
    // falls on a bar.
    runs.push_back(wide);
    runs.push_back(1);
    runs.push_back(1);
    *out = PatternFromRuns(runs);
    return true;
}

BarcodeImage BlankImage(int width, int height)
{
    BarcodeImage image;
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<std::size_t>(width) * height, 0);
    return image;
}

// Fills the half-open rectangle from (x0, y0) up to but not including (x1, y1), clipped to the
// image; an empty or inverted one draws nothing.
void FillInk(BarcodeImage* image, int x0, int y0, int x1, int y1)
{
    for (int y = std::max(y0, 0); y < std::min(y1, image->height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, image->width); ++x)
            image->Line(y)[x] = 255;
}

void RasterSize(BarcodePattern const& pattern, RasterOptions const& o, int* width, int* height)
{
    *width = o.marginLeft + static_cast<int>(std::ceil(pattern.width * o.pixelsPerModule + std::fabs(o.offset)))
        + o.marginRight;
    *height = static_cast<int>(std::ceil(o.marginTop + pattern.rows.size() * o.moduleHeight + o.marginBottom));
}

BarcodeImage RasteriseBarcode(BarcodePattern const& pattern, RasterOptions const& options)
{
    BarcodeImage image;
    RasterSize(pattern, options, &image.width, &image.height);
    image.pixels.assign(static_cast<std::size_t>(image.width) * image.height, 0);
    DrawBarcode(&image, 0, 0, pattern, options);
    return image;
}

namespace {

struct Span {
    double a, b;
};

// Sorts the spans and joins those that touch or overlap.
void MergeSpans(std::vector<Span>* spans)
{
    // The order by left edge means a span can only touch the last one kept. Compaction happens in
    // place: out never passes the span being read, so nothing unread is overwritten. {0,2}, {2,3},
    // {5,6} become {0,3}, {5,6}.
    std::sort(spans->begin(), spans->end(), [](Span const& l, Span const& r) { return l.a < r.a; });
    std::size_t out = 0;
    for (Span const& s : *spans) {
        if (s.b <= s.a)
            continue;
        if (out > 0 && s.a <= (*spans)[out - 1].b)
            (*spans)[out - 1].b = std::max((*spans)[out - 1].b, s.b);
        else
            (*spans)[out++] = s;
    }
    spans->resize(out);
}

// The symbol drawn with the gain on both axes. The dark area of the symbol is
// the union of its dark modules; a positive gain dilates it by gain / 2 (the
// union of the modules grown by that much), a negative one erodes it (the
// paper, outside the symbol included, grown by that much). Along any line
// the dark area is a set of spans that changes only where a grown module
// row begins or ends, so each image line is split there and every piece is
// integrated exactly.
void DrawArea(BarcodeImage* image, int x, int y, BarcodePattern const& pattern, RasterOptions const& o)
{
    int const w = image->width;
    int const rowCount = static_cast<int>(pattern.rows.size());
    int const columns = pattern.width;
    double const left = x + o.marginLeft + o.offset;
    double const top = y + o.marginTop;
    double const ppm = o.pixelsPerModule;
    double const mh = o.moduleHeight;
    double const half = o.gain / 2; // negative: the paper grows
    double const grow = std::fabs(half);
    double const right = left + columns * ppm;
    double const bottom = top + rowCount * mh;

    // Works on a copy, since mirroring reverses the rows and the caller's pattern is const.
    std::vector<std::vector<unsigned char>> rows = pattern.rows;
    if (o.mirror)
        for (auto& row : rows)
            std::reverse(row.begin(), row.end());

    // The dark spans along the line at height v.
    std::vector<Span> spans;
    // Refills the shared spans with the dark stretches at height v, sorted and without overlap.
    // The integration below relies on that, as an overlap would be counted twice.
    auto crossSection = [&](double v) {
        spans.clear();
        bool dilate = half >= 0;
        if (!dilate && (v < top + grow || v >= bottom - grow))
            return; // eroded away near the symbol's top and bottom edges
        for (int r = 0; r < rowCount; ++r) {
            // A row reaches grow beyond both of its edges, so near a boundary two neighbouring
            // rows contribute spans at the same height.
            double r0 = top + r * mh - grow, r1 = top + (r + 1) * mh + grow;
            if (v < r0 || v >= r1)
                continue;
            std::vector<unsigned char> const& row = rows[static_cast<std::size_t>(r)];
            // Dilation grows the dark runs, erosion the light ones.
            unsigned char const grown = dilate ? 1 : 0;
            for (int a = 0; a < columns;) {
                if (row[static_cast<std::size_t>(a)] != grown) {
                    ++a;
                    continue;
                }
                int b = a;
                while (b < columns && row[static_cast<std::size_t>(b)] == grown)
                    ++b;
                spans.push_back({left + a * ppm - grow, left + b * ppm + grow});
                a = b;
            }
        }
        if (dilate) {
            MergeSpans(&spans);
            return;
        }
        // Eroded: the dark area is what the grown paper leaves inside the
        // symbol, whose outer edges move in as well.
        MergeSpans(&spans);
        // Takes the complement of the light spans. For a row 101 at 3 pixels per module, left 0
        // and gain -0.4, the light span is 2.8 to 6.2 and the dark pieces left are 0.2 to 2.8 and
        // 6.2 to 8.8.
        std::vector<Span> dark;
        double from = left + grow;
        for (Span const& s : spans) {
            if (s.a > from)
                dark.push_back({from, std::min(s.a, right - grow)});
            from = std::max(from, s.b);
        }
        if (from < right - grow)
            dark.push_back({from, right - grow});
        spans.clear();
        // Clamping to the right edge can leave a piece empty or inverted, so those are dropped
        // here.
        for (Span const& s : dark)
            if (s.b > s.a)
                spans.push_back(s);
    };

    std::vector<double> breaks;
    // Collects the heights where a grown row starts or stops. Between two neighbouring ones the
    // cross-section stays the same.
    for (int r = 0; r <= rowCount; ++r) {
        breaks.push_back(top + r * mh - grow);
        breaks.push_back(top + r * mh + grow);
    }
    std::sort(breaks.begin(), breaks.end());

    std::vector<double> cover(static_cast<std::size_t>(w));
    // Widened by grow to take in the ink a positive gain adds above and below; with a negative
    // gain the extra lines simply get no spans.
    int l0 = std::max(0, static_cast<int>(std::floor(top - grow)));
    int l1 = std::min(image->height, static_cast<int>(std::ceil(bottom + grow)));
    for (int l = l0; l < l1; ++l) {
        std::fill(cover.begin(), cover.end(), 0.0);
        std::vector<double> cuts = {static_cast<double>(l)};
        for (double b : breaks)
            if (b > l && b < l + 1)
                cuts.push_back(b);
        cuts.push_back(l + 1.0);
        for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
            double weight = cuts[k + 1] - cuts[k];
            if (weight <= 0)
                continue;
            // The midpoint keeps clear of the cuts themselves, so it stands for its whole piece.
            crossSection((cuts[k] + cuts[k + 1]) / 2);
            for (Span const& s : spans) {
                int p0 = std::max(0, static_cast<int>(std::floor(s.a)));
                int p1 = std::min(w, static_cast<int>(std::ceil(s.b)));
                for (int p = p0; p < p1; ++p) {
                    double part = std::min<double>(p + 1, s.b) - std::max<double>(p, s.a);
                    if (part > 0)
                        cover[static_cast<std::size_t>(p)] += part * weight;
                }
            }
        }
        unsigned char* line = image->Line(l);
        for (int p = 0; p < w; ++p) {
            double c = cover[static_cast<std::size_t>(p)];
            if (c <= 0)
                continue;
            // Ink adds to what is already there and saturates at 255, so an earlier symbol is not
            // erased.
            double v = line[p] + 255.0 * std::min(1.0, c);
            line[p] = static_cast<unsigned char>(std::lround(std::min(255.0, v)));
        }
    }
}

} // namespace

// Without gainBothAxes the gain changes bar widths only and row heights stay exact; otherwise
// DrawArea does the whole job. Margins count from (x, y).
void DrawBarcode(BarcodeImage* image, int x, int y, BarcodePattern const& pattern, RasterOptions const& o)
{
    if (o.gainBothAxes) {
        DrawArea(image, x, y, pattern, o);
        return;
    }
    int const w = image->width;
    std::vector<double> cover(static_cast<std::size_t>(w));
    double const left = x + o.marginLeft + o.offset;
    double const ppm = o.pixelsPerModule;
    for (std::size_t r = 0; r < pattern.rows.size(); ++r) {
        std::vector<unsigned char> row = pattern.rows[r];
        if (o.mirror)
            std::reverse(row.begin(), row.end());
        // Horizontal coverage of this pattern row, each pixel in [0, 1].
        std::fill(cover.begin(), cover.end(), 0.0);
        int n = static_cast<int>(row.size());
        for (int a = 0; a < n;) {
            if (!row[a]) {
                ++a;
                continue;
            }
            int b = a;
            while (b < n && row[b])
                ++b;
            // Each side moves by half the gain. At 2.7 pixels per module with gain 0.4, offset 0.3
            // and no margin, a single first module spans 0.1 to 3.2, so pixel 3 is covered by 0.2
            // and gets 51. A negative gain can invert a thin run, which then adds nothing.
            double x0 = left + a * ppm - o.gain / 2;
            double x1 = left + b * ppm + o.gain / 2;
            int p0 = std::max(0, static_cast<int>(std::floor(x0)));
            int p1 = std::min(w, static_cast<int>(std::ceil(x1)));
            for (int p = p0; p < p1; ++p) {
                double part = std::min<double>(p + 1, x1) - std::max<double>(p, x0);
                if (part > 0)
                    cover[p] += part;
            }
            a = b;
        }
        // Vertical extent of the row, fractional at its edges.
        double y0 = y + o.marginTop + r * o.moduleHeight;
        double y1 = y0 + o.moduleHeight;
        int l0 = std::max(0, static_cast<int>(std::floor(y0)));
        int l1 = std::min(image->height, static_cast<int>(std::ceil(y1)));
        for (int l = l0; l < l1; ++l) {
            double vpart = std::min<double>(l + 1, y1) - std::max<double>(l, y0);
            if (vpart <= 0)
                continue;
            unsigned char* line = image->Line(l);
            for (int p = 0; p < w; ++p) {
                if (cover[p] <= 0)
                    continue;
                // Grown runs on either side of a narrow space can together cover a pixel by more
                // than 1, hence the cap before the vertical share is applied.
                double v = line[p] + 255.0 * std::min(1.0, cover[p]) * vpart;
                line[p] = static_cast<unsigned char>(std::lround(std::min(255.0, v)));
            }
        }
    }
}

} // namespace qvtest
