// The program end to end on a virtual X display: quarryview started on a
// fresh data root, driven by quarryview-remote through a TIFF job rendered
// by Ghostscript and a PGB job built here, its screen read back with
// screen-grab, and ended by SIGTERM.
//
// Every check compares the screen with numbers taken from the fixtures
// themselves: the squares' side and spacing from plates.ps, the cells and
// their offset from the PGB pages' layout; the fit view's scale from the
// squares it shows. A failing step is named, and the screen and the
// program's standard error at that moment are kept in the build folder
// (e2e-failed-<step>.png, e2e-failed-<step>-stderr.txt). The pictures of the
// three views are kept there too (e2e-tiff-fit.png, e2e-tiff-100.png,
// e2e-pgb-100.png), and the timings in e2e-timings.txt.
#include "e2e/Processes.h"
#include "e2e/ScreenMarks.h"
#include "support/PGBBytes.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include "qv_test_paths.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Sanitizer builds run several times slower: every limit stretches.
double Slowness()
{
    char const* s = std::getenv("QV_E2E_SLOWNESS");
    if (s && std::atof(s) >= 1.0)
        return std::atof(s);
#if defined(__SANITIZE_ADDRESS__)
    return 4.0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return 4.0;
#else
    return 1.0;
#endif
#else
    return 1.0;
#endif
}

std::chrono::milliseconds Limit(std::chrono::milliseconds base)
{
    return std::chrono::milliseconds(long(double(base.count()) * Slowness()));
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// ---- The TIFF plates: numbers read from plates.ps ----------------------------------------

struct SPlates {
    int dpi = 0, pageW = 0, pageH = 0, side = 0, gap = 0, margin = 0;
    // Lower-left corners of the cyan squares in PostScript order (y up),
    // and of the yellow and black squares.
    struct Point {
        int x, y;
    };
    std::vector<Point> cyan;
    Point yellow{}, black{};
    int PairW() const { return 2 * side + gap; }
    // The screen's y of a square (top edge, y down) at scale 1.
    int Top(Point p) const { return pageH - p.y - side; }
};

bool ReadPlates(std::string const& path, SPlates* p, std::string* error)
{
    std::string const text = e2e::ReadFile(path);
    std::map<std::string, int> v;
    std::regex const def(R"(^/(\w+) (\d+) def\s*$)");
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_match(line, m, def))
            v[m[1]] = std::stoi(m[2]);
    }
    for (char const* key : {"Dpi", "PageW", "PageH", "Side", "Gap", "Margin"})
        if (!v.count(key)) {
            *error = path + " does not define /" + key;
            return false;
        }
    p->dpi = v["Dpi"];
    p->pageW = v["PageW"];
    p->pageH = v["PageH"];
    p->side = v["Side"];
    p->gap = v["Gap"];
    p->margin = v["Margin"];
    // Where the page program puts them (the same arithmetic, written out).
    int const right = p->pageW - p->margin - p->PairW();
    int const top = p->pageH - p->margin - p->side;
    int const cx = (p->pageW - p->PairW()) / 2, cy = (p->pageH - p->side) / 2;
    p->cyan = {{p->margin, p->margin}, {right, p->margin}, {p->margin, top}, {right, top}, {cx, cy}};
    p->yellow = {cx, cy - p->side - p->gap};
    p->black = {cx + p->side + p->gap, cy - p->side - p->gap};
    return true;
}

// ---- The PGB job -------------------------------------------------------------------------

// Four 1-bit separations at 600 dpi; cyan and magenta are checkerboards of
// kCell pixels, magenta's moved by (kOffsetX, kOffsetY) against cyan's. The
// offsets differ from each other and from half a cell, so that swapped inks
// (which would show the opposite offset) or a shifted plate show.
constexpr int kPGBWidth = 2480, kPGBHeight = 3496, kPGBDpi = 600;
constexpr int kCell = 48, kOffsetX = 12, kOffsetY = 20;

struct SPGBSeparation {
    char const* colour;
    char const* rgb; // the ink as sRGB, 0 to 1
    char letter;
    qvtest::RasterKind kind;
    int offsetX, offsetY;
};
constexpr SPGBSeparation kPGBSeparations[] = {
    {"Cyan", "0 1 1", 'C', qvtest::RasterKind::Checkerboard, 0, 0},
    {"Magenta", "1 0 1", 'M', qvtest::RasterKind::Checkerboard, kOffsetX, kOffsetY},
    {"Yellow", "1 1 0", 'Y', qvtest::RasterKind::Blank, 0, 0},
    {"Black", "0 0 0", 'K', qvtest::RasterKind::Blank, 0, 0},
};

std::vector<std::string> WritePGBJob(fs::path const& folder)
{
    std::vector<std::string> names;
    for (size_t i = 0; i < std::size(kPGBSeparations); ++i) {
        SPGBSeparation const& s = kPGBSeparations[i];
        qvtest::SPGBPageLayout layout;
        layout.width = kPGBWidth;
        layout.height = kPGBHeight;
        layout.bandHeight = 128;
        // Rows are built leftmost pixel first in each byte, which is the
        // stored order of 32-bit words most significant byte first.
        layout.highByteFirst = true;
        layout.kind = s.kind;
        layout.cell = kCell;
        layout.offsetX = s.offsetX;
        layout.offsetY = s.offsetY;
        qvtest::SPGBKeys keys = qvtest::PGBLayoutKeys(layout);
        std::string const job = std::string("(1. E2E Checker (") + s.letter + "))";
        keys.Set("/JobNumber", "9").Set("/PageNumber", "1").Set("/JobName", job).Set("/JobNameUTF8", job);
        keys.Set("/ColorName", std::string("(") + s.colour + ")");
        keys.Set("/Colorants", "[ " + qvtest::PGBChannel(0, s.colour, s.rgb) + " ]");
        keys.Set("/XResolution", std::to_string(kPGBDpi)).Set("/YResolution", std::to_string(kPGBDpi));
        char name[32];
        std::snprintf(name, sizeof name, "%08X.PGB", unsigned(0x90 + i));
        std::ofstream out(folder / name, std::ios::binary);
        std::string const bytes = qvtest::BuildPGBPage(layout, keys).bytes;
        out.write(bytes.data(), std::streamsize(bytes.size()));
        if (!out)
            return {};
        names.push_back(name);
    }
    return names;
}

// The checkerboards the test measures on screen, checked against the rule
// written out: pixel (x, y) is inked when the squares counted from the
// moved origin, floor((x - dx) / cell) + floor((y - dy) / cell), are even.
TEST(PGBFixture, TheCheckerboardLiesWhereTheLayoutSays)
{
    qvtest::SPGBPageLayout layout;
    layout.width = 70;
    layout.height = 40;
    layout.bandHeight = 16;
    layout.kind = qvtest::RasterKind::Checkerboard;
    layout.cell = 6;
    layout.offsetX = 2;
    layout.offsetY = 5;
    layout.compress = false;
    qvtest::SPGBPage const page = qvtest::BuildPGBPage(layout);
    ASSERT_EQ(page.rows.size(), 3u);
    auto const square = [](int v) { return int(std::floor(double(v) / 6.0)); };
    for (int y = 0; y < layout.height; ++y)
        for (int x = 0; x < layout.width; ++x) {
            std::vector<uint8_t> const& band = page.rows[size_t(y / 16)];
            uint8_t const byte = band[size_t(y % 16) * size_t(page.rowBytes) + size_t(x / 8)];
            bool const inked = (byte >> (7 - x % 8)) & 1;
            ASSERT_EQ(inked, (square(x - 2) + square(y - 5)) % 2 == 0) << x << "," << y;
        }
}

// ---- The checks of a picture -------------------------------------------------------------

struct SPair {
    e2e::SBlob cyan, magenta;
};

// Cyan squares each with the nearest magenta square to its right on the
// same line.
std::vector<SPair> Pairs(std::vector<e2e::SBlob> const& cyan, std::vector<e2e::SBlob> const& magenta)
{
    std::vector<SPair> pairs;
    for (e2e::SBlob const& c : cyan) {
        e2e::SBlob const* best = nullptr;
        for (e2e::SBlob const& m : magenta)
            if (m.left > c.right && std::abs(m.top - c.top) <= 2 && (!best || m.left < best->left))
                best = &m;
        if (best)
            pairs.push_back({c, *best});
    }
    return pairs;
}

// A square's side at a reduction that does not divide it: nearest-neighbour
// sampling may take one row or column more or less, and the scale measured
// from the squares' places is itself a fraction off.
constexpr double kSideTolerance = 1.5;

bool Near(double measured, double expected, double tolerance = 1.0)
{
    return std::abs(measured - expected) <= tolerance + 1e-9;
}

std::string Describe(e2e::SBlob const& b)
{
    std::ostringstream s;
    s << b.Width() << "x" << b.Height() << " at (" << b.left << "," << b.top << ")";
    return s.str();
}

// The whole page at one scale s < 1: all five pairs, every side and spacing
// the page's at s within 1 pixel, the pairs where the page puts them, and
// the yellow and black squares below the centre pair. Empty when it holds.
std::string CheckFit(QImage const& shot, SPlates const& p, double* scale)
{
    std::vector<e2e::SBlob> const cyan = e2e::LargestSquares(e2e::FindBlobs(shot, e2e::Ink::Cyan));
    std::vector<e2e::SBlob> const magenta = e2e::LargestSquares(e2e::FindBlobs(shot, e2e::Ink::Magenta));
    std::vector<SPair> pairs = Pairs(cyan, magenta);
    if (pairs.size() != p.cyan.size())
        return "fit view: " + std::to_string(pairs.size()) + " cyan-and-magenta pairs of the largest size (" +
               std::to_string(cyan.size()) + " cyan, " + std::to_string(magenta.size()) + " magenta squares), want " +
               std::to_string(p.cyan.size());
    // Order both by position (top to bottom, then left to right) to match
    // them with the page's.
    auto const byPlace = [](auto const& a, auto const& b) { return std::pair(a.first, a.second) < std::pair(b.first, b.second); };
    std::vector<std::pair<std::pair<int, int>, size_t>> screen, page;
    for (size_t i = 0; i < pairs.size(); ++i)
        screen.push_back({{pairs[i].cyan.top / 8, pairs[i].cyan.left}, i});
    for (size_t i = 0; i < p.cyan.size(); ++i)
        page.push_back({{p.Top(p.cyan[i]), p.cyan[i].x}, i});
    std::sort(screen.begin(), screen.end(), [&](auto const& a, auto const& b) { return byPlace(a.first, b.first); });
    std::sort(page.begin(), page.end(), [&](auto const& a, auto const& b) { return byPlace(a.first, b.first); });
    // The scale from the two farthest corners (top left and bottom right).
    SPair const& first = pairs[screen.front().second];
    SPair const& last = pairs[screen.back().second];
    SPlates::Point const pf = p.cyan[page.front().second], pl = p.cyan[page.back().second];
    double const sx = double(last.cyan.left - first.cyan.left) / double(pl.x - pf.x);
    double const sy = double(last.cyan.top - first.cyan.top) / double(p.Top(pl) - p.Top(pf));
    double const s = (sx + sy) / 2;
    *scale = s;
    std::ostringstream why;
    if (!(s > 0 && s < 1))
        why << "fit view: scale " << s << " is not below 1; ";
    for (size_t k = 0; k < pairs.size(); ++k) {
        SPair const& pr = pairs[screen[k].second];
        SPlates::Point const pt = p.cyan[page[k].second];
        double const side = p.side * s, gap = p.gap * s;
        for (e2e::SBlob const* b : {&pr.cyan, &pr.magenta})
            if (!Near(b->Width(), side, kSideTolerance) || !Near(b->Height(), side, kSideTolerance))
                why << "square " << Describe(*b) << " is not " << side << " a side; ";
        if (!Near(pr.magenta.left - pr.cyan.right - 1, gap))
            why << "the spacing of the pair at (" << pr.cyan.left << "," << pr.cyan.top << ") is "
                << pr.magenta.left - pr.cyan.right - 1 << ", not " << gap << "; ";
        if (!Near(pr.magenta.top, pr.cyan.top))
            why << "the magenta square of the pair at (" << pr.cyan.left << "," << pr.cyan.top << ") is at "
                << pr.magenta.top << "; ";
        double const ex = first.cyan.left + (pt.x - pf.x) * s, ey = first.cyan.top + (p.Top(pt) - p.Top(pf)) * s;
        if (!Near(pr.cyan.left, ex, 2) || !Near(pr.cyan.top, ey, 2))
            why << "pair at (" << pr.cyan.left << "," << pr.cyan.top << ") should be at (" << ex << "," << ey << "); ";
    }
    // The other two plates, below the centre pair.
    std::vector<e2e::SBlob> const yellow = e2e::LargestSquares(e2e::FindBlobs(shot, e2e::Ink::Yellow));
    std::vector<e2e::SBlob> const black = e2e::LargestSquares(e2e::FindBlobs(shot, e2e::Ink::Black));
    for (auto const& [ink, found, at] :
         {std::tuple{"yellow", &yellow, p.yellow}, std::tuple{"black", &black, p.black}}) {
        double const ex = first.cyan.left + (at.x - pf.x) * s, ey = first.cyan.top + (p.Top(at) - p.Top(pf)) * s;
        bool seen = false;
        for (e2e::SBlob const& b : *found)
            seen = seen || (Near(b.left, ex, 2) && Near(b.top, ey, 2) && Near(b.Width(), p.side * s, kSideTolerance) &&
                            Near(b.Height(), p.side * s, kSideTolerance));
        if (!seen)
            why << "no " << ink << " square of side " << p.side * s << " at (" << ex << "," << ey << ") ("
                << found->size() << " " << ink << " squares of the largest size); ";
    }
    return why.str();
}

// At 1:1 some whole pair shows the page's own side and spacing.
std::string CheckActualSize(QImage const& shot, SPlates const& p)
{
    std::vector<e2e::SBlob> const cyan = e2e::LargestSquares(e2e::FindBlobs(shot, e2e::Ink::Cyan));
    std::vector<e2e::SBlob> const magenta = e2e::LargestSquares(e2e::FindBlobs(shot, e2e::Ink::Magenta));
    std::vector<SPair> const pairs = Pairs(cyan, magenta);
    std::ostringstream why;
    for (SPair const& pr : pairs) {
        if (Near(pr.cyan.Width(), p.side) && Near(pr.cyan.Height(), p.side) && Near(pr.magenta.Width(), p.side) &&
            Near(pr.magenta.Height(), p.side) && Near(pr.magenta.left - pr.cyan.right - 1, p.gap) &&
            Near(pr.magenta.top, pr.cyan.top))
            return "";
        why << "pair " << Describe(pr.cyan) << " + " << Describe(pr.magenta) << "; ";
    }
    return "1:1 view: no whole pair with squares of " + std::to_string(p.side) + " pixels " +
           std::to_string(p.gap) + " apart (" + std::to_string(cyan.size()) + " cyan, " +
           std::to_string(magenta.size()) + " magenta squares of the largest size; " + why.str() + ")";
}

// At 1:1 both checkerboards show cells of the built side, along rows and
// columns, and magenta's lies the built offset from cyan's.
std::string CheckCheckerboards(QImage const& shot)
{
    std::ostringstream why;
    for (e2e::Ink ink : {e2e::Ink::Cyan, e2e::Ink::Magenta})
        for (bool horizontal : {true, false}) {
            e2e::SRuns const r = e2e::CommonRun(shot, ink, horizontal, 8);
            if (!Near(r.length, kCell) || r.count < 20)
                why << e2e::InkName(ink) << (horizontal ? " rows" : " columns") << ": the most common run is "
                    << r.length << " pixels (" << r.count << " times), want " << kCell << "; ";
        }
    if (!why.str().empty())
        return "1:1 checkerboards: " + why.str();
    for (auto const& [horizontal, offset] : {std::pair{true, kOffsetX}, std::pair{false, kOffsetY}}) {
        int const phase = e2e::CommonPhase(shot, e2e::Ink::Cyan, e2e::Ink::Magenta, horizontal, kCell);
        int const d = std::min(std::abs(phase - offset), kCell - std::abs(phase - offset));
        if (phase < 0 || d > 1)
            why << (horizontal ? "across" : "down") << ": magenta's cells start " << phase
                << " pixels after cyan's (modulo the cell), want " << offset << "; ";
    }
    return why.str().empty() ? "" : "1:1 checkerboards: " + why.str();
}

// ---- The checks on drawn pictures ----------------------------------------------------------
// Pictures drawn here as the program would show the page, right and with the
// faults the checks exist for, so that each check is seen to fail on its
// fault and not only to pass on the program.

QRgb const kCyan = qRgb(0, 255, 255), kMagenta = qRgb(255, 0, 255), kYellow = qRgb(255, 255, 0),
           kBlack = qRgb(0, 0, 0), kWhite = qRgb(255, 255, 255), kGrey = qRgb(239, 239, 239);

void FillRect(QImage& image, double x, double y, double w, double h, QRgb colour)
{
    int const x0 = int(std::lround(x)), y0 = int(std::lround(y));
    int const x1 = int(std::lround(x + w)), y1 = int(std::lround(y + h));
    for (int yy = std::max(0, y0); yy < std::min(image.height(), y1); ++yy)
        for (int xx = std::max(0, x0); xx < std::min(image.width(), x1); ++xx)
            image.setPixel(xx, yy, colour);
}

struct SDrawing {
    double sx = 0.3, sy = 0.3;
    QRgb left = kCyan, right = kMagenta; // the colours of a pair's squares
    double rightShift = 0;               // the right square moved this far
    bool yellow = true, black = true;
};

// The page at (40, 30) at the drawing's scale, with a navigator's copy at a
// tenth of it beside.
QImage DrawPlates(SPlates const& p, SDrawing const& d)
{
    QImage image(1000, 800, QImage::Format_RGB32);
    image.fill(kGrey);
    for (auto const& [ox, oy, f] : {std::tuple{40.0, 30.0, 1.0}, std::tuple{800.0, 30.0, 0.1}}) {
        double const sx = d.sx * f, sy = d.sy * f;
        FillRect(image, ox, oy, p.pageW * sx, p.pageH * sy, kWhite);
        for (SPlates::Point const& c : p.cyan) {
            FillRect(image, ox + c.x * sx, oy + p.Top(c) * sy, p.side * sx, p.side * sy, d.left);
            FillRect(image, ox + (c.x + p.side + p.gap) * sx + d.rightShift, oy + p.Top(c) * sy, p.side * sx,
                     p.side * sy, d.right);
        }
        if (d.yellow)
            FillRect(image, ox + p.yellow.x * sx, oy + p.Top(p.yellow) * sy, p.side * sx, p.side * sy, kYellow);
        if (d.black)
            FillRect(image, ox + p.black.x * sx, oy + p.Top(p.black) * sy, p.side * sx, p.side * sy, kBlack);
    }
    return image;
}

SPlates PlatesOfTheSource()
{
    SPlates p;
    std::string error;
    EXPECT_TRUE(ReadPlates(std::string(QV_E2E_SOURCE) + "/plates.ps", &p, &error)) << error;
    return p;
}

TEST(ScreenChecks, TheFitCheckTakesTheWholePageAtOneScaleAndNothingElse)
{
    SPlates const p = PlatesOfTheSource();
    struct Case {
        char const* what;
        SDrawing drawing;
        bool passes;
    } const cases[] = {
        {"the page at 0.3", {}, true},
        {"the page at 0.37", {0.37, 0.37}, true},
        {"inks swapped", {0.3, 0.3, kMagenta, kCyan}, false},
        {"magenta missing", {0.3, 0.3, kCyan, kWhite}, false},
        {"magenta 3 pixels off", {0.3, 0.3, kCyan, kMagenta, 3}, false},
        {"taller than wide", {0.3, 0.33}, false},
        {"yellow missing", {0.3, 0.3, kCyan, kMagenta, 0, false}, false},
        {"black missing", {0.3, 0.3, kCyan, kMagenta, 0, true, false}, false},
        {"at 1:1, not fitted", {1.0, 1.0}, false},
    };
    for (Case const& c : cases) {
        double scale = 0;
        std::string const why = CheckFit(DrawPlates(p, c.drawing), p, &scale);
        EXPECT_EQ(why.empty(), c.passes) << c.what << ": " << why;
        if (c.passes) {
            EXPECT_NEAR(scale, c.drawing.sx, 0.002) << c.what;
        }
    }
}

TEST(ScreenChecks, TheActualSizeCheckWantsThePagesOwnSide)
{
    SPlates const p = PlatesOfTheSource();
    struct Case {
        char const* what;
        SDrawing drawing;
        bool passes;
    } const cases[] = {
        {"1:1", {1.0, 1.0}, true},
        {"the zoom did not change", {0.3, 0.3}, false},
        {"one step off", {0.9, 0.9}, false},
        {"inks swapped", {1.0, 1.0, kMagenta, kCyan}, false},
        {"magenta 3 pixels off", {1.0, 1.0, kCyan, kMagenta, 3}, false},
    };
    for (Case const& c : cases)
        EXPECT_EQ(CheckActualSize(DrawPlates(p, c.drawing), p).empty(), c.passes) << c.what;
}

// Two checkerboards as the composite shows them: cyan where only cyan is
// set, magenta where only magenta, blue where both.
QImage DrawCheckerboards(int cell, int cyanX, int cyanY, int magentaX, int magentaY)
{
    QImage image(900, 700, QImage::Format_RGB32);
    image.fill(kGrey);
    auto const inked = [cell](int x, int y, int dx, int dy) {
        auto const square = [cell](int v) { return int(std::floor(double(v) / cell)); };
        return (square(x - dx) + square(y - dy)) % 2 == 0;
    };
    for (int y = 20; y < 680; ++y)
        for (int x = 30; x < 870; ++x) {
            bool const c = inked(x, y, cyanX, cyanY), m = inked(x, y, magentaX, magentaY);
            image.setPixel(x, y, qRgb(c ? 0 : 255, m ? 0 : 255, 255));
        }
    return image;
}

TEST(ScreenChecks, TheCheckerboardCheckWantsTheCellAndTheOffset)
{
    struct Case {
        char const* what;
        int cell, cx, cy, mx, my;
        bool passes;
    } const cases[] = {
        {"as built", kCell, 0, 0, kOffsetX, kOffsetY, true},
        {"as built, scrolled", kCell, 17, 5, 17 + kOffsetX, 5 + kOffsetY, true},
        {"inks swapped", kCell, kOffsetX, kOffsetY, 0, 0, false},
        {"magenta not offset", kCell, 0, 0, 0, 0, false},
        {"offset across only", kCell, 0, 0, kOffsetX, 0, false},
        {"half size", kCell / 2, 0, 0, kOffsetX / 2, kOffsetY / 2, false},
    };
    for (Case const& c : cases)
        EXPECT_EQ(CheckCheckerboards(DrawCheckerboards(c.cell, c.cx, c.cy, c.mx, c.my)).empty(), c.passes) << c.what;
}

// ---- The run -----------------------------------------------------------------------------

std::string const kOut = QV_E2E_OUT;
std::string const kPassword = "e2e-Adm1n-pw-5c93e7";

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        char const* display = std::getenv("DISPLAY");
        if (!display || !*display)
            FAIL() << "needs an X display: run it through ctest (label xvfb), which starts one with xvfb-run";
        m_Root = fs::path(::testing::TempDir()) / ("qv-e2e-" + std::to_string(getpid()));
        fs::remove_all(m_Root);
        for (char const* d : {"home", "data", "config", "run", "in/tiff", "in/pgb", "scratch", "gs"})
            fs::create_directories(m_Root / d);
        fs::permissions(m_Root / "run", fs::perms::owner_all, fs::perm_options::replace);
        m_Home = m_Root / "quarryview-home"; // made by the program
        m_Socket = (m_Root / "run/quarryview/remote.sock").string();
        m_Env = {
            {"QUARRYVIEW_HOME", m_Home.string()},
            {"QUARRYVIEW_INITIAL_ADMIN_PASSWORD", kPassword},
            {"XDG_RUNTIME_DIR", (m_Root / "run").string()},
            {"HOME", (m_Root / "home").string()},
            {"XDG_DATA_HOME", (m_Root / "data").string()},
            {"XDG_CONFIG_HOME", (m_Root / "config").string()},
            {"XDG_CACHE_HOME", (m_Root / "home/.cache").string()},
            {"QT_QPA_PLATFORM", "xcb"},
            {"WAYLAND_DISPLAY", std::nullopt},
            {"QUARRYVIEW_RESOURCES", std::nullopt},
            {"QUARRYVIEW_ROOT_VOLUME", std::nullopt},
            {"QUARRYVIEW_VOLUMES", std::nullopt},
            {"QUARRYVIEW_SHARED_GROUP", std::nullopt},
        };
        // Sanitizer builds: Qt's and fontconfig's own leaks are known, and
        // only those are set aside.
        char const* lsan = std::getenv("LSAN_OPTIONS");
        m_Env["LSAN_OPTIONS"] = std::string(lsan && *lsan ? std::string(lsan) + ":" : "") +
                                "suppressions=" + QV_SOURCE_DIR + "/tests/lsan-qt.supp";
        m_Stderr = (m_Root / "quarryview-stderr.txt").string();
        m_Timings.open(kOut + "/e2e-timings.txt", std::ios::trunc);
        // Evidence of an earlier run's failure would mislead.
        for (fs::directory_entry const& e : fs::directory_iterator(kOut))
            if (e.path().filename().string().starts_with("e2e-failed-"))
                fs::remove(e.path());
    }

    void TearDown() override
    {
        m_Second.KillGroup();
        m_Program.KillGroup();
        if (!HasFailure())
            fs::remove_all(m_Root);
    }

    // Runs one step; on its first failure keeps the screen and the
    // program's standard error under the step's name. False when the step
    // failed (the later steps are not run then).
    static int FailedParts()
    {
        ::testing::TestResult const* r = ::testing::UnitTest::GetInstance()->current_test_info()->result();
        int n = 0;
        for (int i = 0; i < r->total_part_count(); ++i)
            n += r->GetTestPartResult(i).failed() ? 1 : 0;
        return n;
    }

    // Runs one step; when it fails, keeps the screen and the program's
    // standard error under the step's name. False when the step failed.
    bool Step(std::string const& name, std::function<void()> const& body)
    {
        int const before = FailedParts();
        {
            ::testing::ScopedTrace trace(__FILE__, __LINE__, "step " + name);
            body();
        }
        if (FailedParts() == before)
            return true;
        std::string tag = name.substr(0, name.find(':'));
        std::replace(tag.begin(), tag.end(), ' ', '-');
        std::string const png = kOut + "/e2e-failed-" + tag + ".png";
        std::string const err = kOut + "/e2e-failed-" + tag + "-stderr.txt";
        Grab(png);
        std::error_code ec;
        fs::copy_file(m_Stderr, err, fs::copy_options::overwrite_existing, ec);
        ADD_FAILURE() << "step " << name << " failed; screen: " << png << ", the program's standard error: " << err
                      << "\n--- standard error (first 4000 bytes) ---\n"
                      << e2e::ReadFile(m_Stderr).substr(0, 4000);
        return false;
    }

    bool Grab(std::string const& png)
    {
        e2e::SRun const r = e2e::Run({QV_SCREEN_GRAB, png}, {}, (m_Root / "scratch").string(), Limit(20s));
        if (r.exitCode != 0)
            ADD_FAILURE() << "screen-grab " << png << ": " << r.output;
        return r.exitCode == 0;
    }

    // One remote command under a time limit: its result code, or a failure
    // that says the program did not answer (a modal dialog would hold it).
    int Remote(std::vector<std::string> const& args)
    {
        std::vector<std::string> argv = {QV_REMOTE, "--socket", m_Socket};
        argv.insert(argv.end(), args.begin(), args.end());
        e2e::SRun const r = e2e::Run(argv, m_Env, (m_Root / "scratch").string(), Limit(30s));
        std::string line;
        for (std::string const& a : args)
            line += " " + a;
        if (r.timedOut)
            ADD_FAILURE() << "quarryview-remote" << line << ": no answer within the time limit (a modal dialog?)";
        m_Log << "quarryview-remote" << line << " -> " << r.exitCode << ": " << r.output;
        return r.exitCode;
    }

    void ExpectRemote(std::vector<std::string> const& args)
    {
        std::string line;
        for (std::string const& a : args)
            line += " " + a;
        EXPECT_EQ(Remote(args), 0) << "quarryview-remote" << line << "\n" << m_Log.str();
    }

    // Grabs the screen until `check` passes or the time is up; the picture
    // that passed is kept as `keep`. The time from `from` to that grab.
    std::optional<double> WaitForPicture(std::string const& keep, Clock::time_point from,
                                         std::function<std::string(QImage const&)> const& check)
    {
        std::string const png = (m_Root / "scratch/grab.png").string();
        std::string why = "no picture taken";
        auto const end = Clock::now() + Limit(60s);
        do {
            if (!Grab(png))
                return std::nullopt;
            auto const taken = Clock::now();
            QImage const shot(QString::fromStdString(png));
            if (shot.isNull()) {
                why = "screen-grab wrote no readable picture";
                continue;
            }
            why = check(shot);
            if (why.empty()) {
                fs::copy_file(png, kOut + "/" + keep, fs::copy_options::overwrite_existing);
                return Seconds(taken - from);
            }
            if (!m_Program.Running()) {
                why += " (the program ended, " + m_Program.HowItEnded() + ")";
                break;
            }
            std::this_thread::sleep_for(200ms);
        } while (Clock::now() < end);
        ADD_FAILURE() << why;
        return std::nullopt;
    }

    void Timing(std::string const& what, double seconds)
    {
        char line[160];
        std::snprintf(line, sizeof line, "%-40s %.2f s\n", what.c_str(), seconds);
        std::fputs(line, stdout);
        m_Timings << line << std::flush;
    }

    void ViewJob(std::vector<std::string> const& files)
    {
        ExpectRemote({"init"});
        for (std::string const& f : files)
            ExpectRemote({"add1", "--select", f});
        ExpectRemote({"cmmt"});
    }

    fs::path m_Root, m_Home;
    std::string m_Socket, m_Stderr;
    e2e::EnvChanges m_Env;
    e2e::CChild m_Program, m_Second;
    std::ostringstream m_Log;
    std::ofstream m_Timings;
};

bool IsOwnSocket(std::string const& path, mode_t* mode)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode))
        return false;
    *mode = st.st_mode & 07777;
    return st.st_uid == geteuid();
}

TEST_F(EndToEnd, TheOperatorsRoadFromStartToQuit)
{
    // Fixtures: the TIFF plates by Ghostscript, the PGB job built here.
    SPlates plates;
    std::string error;
    ASSERT_TRUE(ReadPlates(std::string(QV_E2E_SOURCE) + "/plates.ps", &plates, &error)) << error;
    std::vector<std::string> tiffFiles;
    {
        e2e::SRun const gs = e2e::Run({QV_GHOSTSCRIPT, "-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "-sDEVICE=tiffsep1",
                                       "-r" + std::to_string(plates.dpi),
                                       "-sOutputFile=" + (m_Root / "gs/plates.tif").string(),
                                       std::string(QV_E2E_SOURCE) + "/plates.ps"},
                                      {}, (m_Root / "scratch").string(), Limit(60s));
        ASSERT_EQ(gs.exitCode, 0) << gs.output;
        // Named by job and colour letter, as the client filter takes them.
        for (auto const& [colour, letter] :
             {std::pair{"Cyan", "C"}, std::pair{"Magenta", "M"}, std::pair{"Yellow", "Y"}, std::pair{"Black", "K"}}) {
            fs::path const from = m_Root / "gs" / (std::string("plates(") + colour + ").tif");
            ASSERT_TRUE(fs::exists(from)) << "Ghostscript wrote no " << colour << " plate";
            std::string const name = std::string("E2E_Plates_") + letter + ".tif";
            fs::rename(from, m_Root / "in/tiff" / name);
            tiffFiles.push_back(name);
        }
    }
    std::vector<std::string> const pgbFiles = WritePGBJob(m_Root / "in/pgb");
    ASSERT_EQ(pgbFiles.size(), std::size(kPGBSeparations));

    Clock::time_point started;
    bool ok = Step("1 start: the socket, no dialog", [&] {
        started = Clock::now();
        ASSERT_TRUE(m_Program.Start({QV_PROGRAM}, m_Env, (m_Root / "quarryview-stdout.txt").string(), m_Stderr,
                                    &error))
            << error;
        mode_t mode = 0;
        auto const end = started + Limit(30s);
        while (!IsOwnSocket(m_Socket, &mode) && Clock::now() < end && m_Program.Running())
            std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(m_Program.Running()) << "quarryview ended at start, " << m_Program.HowItEnded();
        ASSERT_TRUE(IsOwnSocket(m_Socket, &mode)) << "no socket of this user at " << m_Socket;
        Timing("start to socket ready", Seconds(Clock::now() - started));
        EXPECT_EQ(mode, 0600) << std::oct << mode;
        EXPECT_EQ(Remote({"aliv"}), 0);
        // The socket is served from before the session: the version is taken
        // at once, and a session opens once the session's splash has closed
        // (busy, 8, until then). Only when the administrator is logged in:
        // no logon dialog, no warning holds the program.
        ExpectRemote({"vers"});
        int session = 8;
        auto const ready = Clock::now() + Limit(30s);
        while ((session = Remote({"scrt"})) == 8 && Clock::now() < ready)
            std::this_thread::sleep_for(50ms);
        EXPECT_EQ(session, 0) << m_Log.str();
        Timing("start to session", Seconds(Clock::now() - started));
    });

    if (!ok)
        return; // nothing to drive
    Step("2 second instance: the first keeps its socket", [&] {
        ASSERT_TRUE(m_Second.Start({QV_PROGRAM}, m_Env, (m_Root / "second-stdout.txt").string(),
                                   (m_Root / "second-stderr.txt").string(), &error))
            << error;
        auto const end = Clock::now() + Limit(3s);
        while (Clock::now() < end) {
            EXPECT_EQ(Remote({"aliv"}), 0) << "while the second instance runs";
            std::this_thread::sleep_for(250ms);
        }
        m_Second.KillGroup();
        EXPECT_EQ(Remote({"aliv"}), 0) << "after the second instance was killed";
        mode_t mode = 0;
        EXPECT_TRUE(IsOwnSocket(m_Socket, &mode)) << "the socket went with the second instance";
    });

    bool const tiff = Step("3 TIFF job at fit: the remote commands", [&] {
        ExpectRemote({"vers"});
        ExpectRemote({"scrt"});
        // Every option change is validated against the workspace's free
        // space, and the default reserve (10,000 MB) is more than some test
        // machines have: a reserve this one has comes first.
        ExpectRemote({"optn", "workspacesize", "256"});
        ExpectRemote({"optn", "defaultview", "2"});
        ExpectRemote({"crea", "tiff", "--default", "--in", (m_Root / "in/tiff").string(), "--filter",
                      "%j_%~{_}c.tif[f]"});
        ViewJob(tiffFiles);
    });

    if (tiff)
        Step("4 TIFF job at fit: the whole page at one scale", [&] {
        Clock::time_point const view = Clock::now();
        ExpectRemote({"view"});
        double scale = 0;
        std::optional<double> const t = WaitForPicture("e2e-tiff-fit.png", view, [&](QImage const& shot) {
            return CheckFit(shot, plates, &scale);
        });
        if (t) {
            Timing("view to page drawn at fit (cold)", *t);
            std::printf("fit scale %.4f\n", scale);
        }
    });

    if (tiff)
        Step("5 TIFF job at 1:1", [&] {
        ExpectRemote({"optn", "defaultview", "1"});
        ViewJob(tiffFiles);
        Clock::time_point const view = Clock::now();
        ExpectRemote({"view"});
        std::optional<double> const t = WaitForPicture(
            "e2e-tiff-100.png", view, [&](QImage const& shot) { return CheckActualSize(shot, plates); });
        if (t)
            Timing("view to page drawn at 1:1", *t);
    });

    Step("6 PGB job at 1:1", [&] {
        ExpectRemote({"delt"});
        ExpectRemote({"crea", "rip", "--default", "--in", (m_Root / "in/pgb").string()});
        ViewJob(pgbFiles);
        Clock::time_point const view = Clock::now();
        ExpectRemote({"view"});
        std::optional<double> const t =
            WaitForPicture("e2e-pgb-100.png", view, [](QImage const& shot) { return CheckCheckerboards(shot); });
        if (t)
            Timing("view to PGB page drawn at 1:1", *t);
    });

    Step("7 end: quit, SIGTERM, nothing left behind", [&] {
        ASSERT_TRUE(m_Program.Running()) << "quarryview ended before the quit, " << m_Program.HowItEnded();
        ExpectRemote({"quit"});
        Clock::time_point const term = Clock::now();
        m_Program.Signal(SIGTERM);
        // 10 s; a sanitizer build's leak check at the exit takes longer.
        std::optional<int> const status = m_Program.Wait(Limit(10s));
        ASSERT_TRUE(status.has_value()) << "quarryview did not end within " << Seconds(Limit(10s))
                                        << " s of SIGTERM";
        EXPECT_EQ(*status, 0) << "quarryview " << m_Program.HowItEnded();
        std::printf("SIGTERM to exit: %.2f s\n", Seconds(Clock::now() - term));
        struct stat st {};
        EXPECT_NE(lstat(m_Socket.c_str(), &st), 0) << "the socket file is still there";
        // No temporary left in the data root, and the password nowhere in
        // it (the users file holds only its hash).
        bool usersFile = false;
        for (fs::directory_entry const& e : fs::recursive_directory_iterator(m_Home)) {
            std::string const name = e.path().filename().string();
            EXPECT_FALSE(name.ends_with(".new") || name.ends_with(".tmp") || name.find("~qv") != std::string::npos)
                << "temporary left: " << e.path();
            if (!e.is_regular_file())
                continue;
            std::string const bytes = e2e::ReadFile(e.path().string());
            EXPECT_EQ(bytes.find(kPassword), std::string::npos) << "the password stands in " << e.path();
            usersFile = usersFile || e.path().string().find("QVUsers") != std::string::npos;
        }
        EXPECT_TRUE(usersFile) << "no users file under " << m_Home;
    });
}

} // namespace
