// The program's first view of a press sheet, as a whole: the job opened,
// the view set up, the fit picture made and composed, through the managers
// the program calls (a TIFF roam manager over the input's folder, its
// down-sample managers writing the levels into a workspace, the fit level
// asked for as the View command asks, the slices run as the navigator runs
// them, the level switched to when reported, every tile of the fit picture
// composed), beside a plain pipeline to the same picture size in the same
// run: libtiff decodes each plate (TIFFReadEncodedStrip) and a popcount box
// reduction by the level's factor makes its plane, the plates split into
// row ranges over as many threads as the process may use, the reference
// built -march=native.
//
// The sheets are made here (none is stored): the brochure page
// bench/pages/cmyk-job.ps (photographs, tints and ramps, text, rules)
// imposed on the sheet by bench/pages/press-sheet.ps with crop marks and a
// colour bar, separated by Ghostscript (tiffsep1, 2400 dpi) and rewritten as
// G4 with strips of 256 lines (tiffcp -c g4 -r 256), kept in
// build-release/bench/pages/ (or the folder QV_FIRST_VIEW_SHEET_DIR names).
// A4 (one page), B2 (500 x 700 mm, 2 x 2 pages);
// B1 (700 x 1000 mm, 3 x 3) when QV_FIRST_VIEW_B1 is set.
//
// Each way runs in a child process of its own, cold (the plates dropped
// from the page cache with posix_fadvise, the workspace emptied), its wall
// time from the start to the composed picture and its peak resident memory
// its own. QV_FIRST_VIEW_ROUNDS sets the rounds (default 3), QV_FIRST_VIEW_SHEETS
// the sheets ("A4,B2"). Run it under
// taskset -c 0,1 for two cores. QV_FIRST_VIEW_REST (with QV_FIRST_VIEW_PHASES)
// goes on after the picture until the ladder ends and tells when the levels
// one and two zoom steps either side of the fit stand on every plate.
//
// Each sheet is timed in three ways (QV_FIRST_VIEW_WAYS keeps those it
// names, "plain,dotgain,composite"): the plates as separations; with dot
// gain on (the set's default colour, laser dot QV_FIRST_VIEW_LASER_DOT,
// default 1.0: its 3 x 3 table), beside the same plain pipeline with the
// same dot-gain table applied to every pixel's neighbourhood before the box
// reduction (libtiff's rows, the table built as the page model builds it,
// words of blank paper in all the window's rows taken at once); and as a
// composite (colour method 1, the plates mixed by the program), beside the
// plain pipeline, whose picture is the same mix of the plates.
#include "database/DotGain.h"
#include "inputs/cache/DownSampleManager.h"
#include "inputs/tiff/TIFFJobManager.h"
#include "platform/Volumes.h"
#include "raster/BitMap.h"
#include "raster/DotGainTable.h"
#include "viewmodel/RoamManagers.h"

#include <tiffio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kPlates = 4;
constexpr char const* kInks[kPlates] = {"Cyan", "Magenta", "Yellow", "Black"};
constexpr uint8_t kInkRGB[kPlates][3] = {{0, 160, 230}, {230, 0, 140}, {255, 230, 0}, {30, 30, 30}};
// The page view of the main window as it first opens on a 1600 x 1200
// screen (QV_FIRST_VIEW_VIEW=WxH sets another).
int kViewWidth = 864, kViewHeight = 623;

// The ways a sheet is shown.
enum EWay { kPlain = 0, kDotGain = 1, kComposite = 2 };
constexpr char const* kWayNames[3] = {"plain", "dotgain", "composite"};

// The dot-gain set both ways use: the default colour on, its laser dot.
CDotGainSet DotGainSet()
{
    CDotGainSet set;
    set.GetColor(0).SetEnableColor(true);
    char const* dot = std::getenv("QV_FIRST_VIEW_LASER_DOT");
    set.GetColor(0).SetLaserDot(dot != nullptr && *dot != 0 ? float(std::atof(dot)) : 1.0f);
    return set;
}

struct SSheet {
    char const* name;
    int widthPoints, heightPoints, columns, rows;
};

struct SPlates {
    std::string folder;
    std::string files[kPlates];
    int width = 0, height = 0;
};

bool Run(std::string const& cmd) { return std::system(cmd.c_str()) == 0; }

bool MakeSheet(SSheet const& s, SPlates* p)
{
    const std::string pages = QV_BENCH_PAGES_SOURCE;
    // QV_FIRST_VIEW_SHEET_DIR keeps the sheets elsewhere (they are large), for every build to reuse.
    char const* dir = std::getenv("QV_FIRST_VIEW_SHEET_DIR");
    p->folder = std::string(dir != nullptr && *dir != 0 ? dir : QV_BENCH_PAGES_CACHE) + "/sheet-" + s.name;
    for (int i = 0; i < kPlates; ++i)
        p->files[i] = p->folder + "/Sheet_" + std::string(1, kInks[i][0]) + ".tif";
    if (!fs::exists(p->files[kPlates - 1])) {
        const std::string tmp = p->folder + ".tmp" + std::to_string(getpid());
        fs::create_directories(tmp);
        std::fprintf(stderr, "Separating the %s sheet with Ghostscript (tiffsep1, 2400 dpi)\n", s.name);
        if (!Run("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=tiffsep1 -sCompression=g4 -r2400 -dDEVICEWIDTHPOINTS=" +
                 std::to_string(s.widthPoints) + " -dDEVICEHEIGHTPOINTS=" + std::to_string(s.heightPoints) +
                 " -dFIXEDMEDIA -dSheetColumns=" + std::to_string(s.columns) + " -dSheetRows=" +
                 std::to_string(s.rows) + " -sSheetPage=" + pages + "/cmyk-job.ps --permit-file-read=" + pages +
                 "/ -sOutputFile='" + tmp + "/sheet.tif' " + pages + "/press-sheet.ps"))
            return false;
        for (int i = 0; i < kPlates; ++i)
            if (!Run("tiffcp -c g4 -r 256 '" + tmp + "/sheet(" + kInks[i] + ").tif' '" + tmp + "/Sheet_" +
                     std::string(1, kInks[i][0]) + ".tif'"))
                return false;
        for (int i = 0; i < kPlates; ++i)
            fs::remove(tmp + "/sheet(" + std::string(kInks[i]) + ").tif");
        fs::remove_all(p->folder);
        fs::rename(tmp, p->folder);
    }
    TIFF* t = TIFFOpen(p->files[0].c_str(), "r");
    if (t == nullptr)
        return false;
    uint32_t w = 0, h = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    TIFFClose(t);
    p->width = int(w);
    p->height = int(h);
    return true;
}

std::string HFS(std::string const& posix, bool folder)
{
    std::string hfs;
    return PlatformPOSIXToHFS(posix, folder, &hfs) ? hfs : std::string();
}

// ---- Ours: the program's path ------------------------------------------------------------------

// The best-fit level as the core picks it: from the coarsest level toward
// the finest while the page still fits the view.
int BestFit(CRoamManager& roam)
{
    int w = 0, h = 0;
    roam.GetImageSize(&w, &h, true, true, true);
    const double current = roam.LevelZoom(roam.DownSampleLevel());
    int best = roam.ZoomLevelCount() - 1;
    for (int level = roam.ZoomLevelCount() - 1; level >= 0; --level) {
        const double scale = roam.LevelZoom(level) / current;
        if (w * scale > kViewWidth || h * scale > kViewHeight)
            break;
        best = level;
    }
    return best;
}

// With a composite, *composite is the time until its own levels are made
// (the program makes them once the plates' ladders are done, on its thread).
bool Ours(SPlates const& p, std::string const& work, EWay way, int* factor, int* pictureWidth, int* pictureHeight,
          double* composite = nullptr)
{
    CTIFFJobManager jobs(nullptr);
    CRIPJob job;
    job.SetJobNumber(1);
    job.SetLocation(kScanPathInput);
    job.Select();
    CRIPPage page;
    page.SetWidth(p.width);
    page.SetHeight(p.height);
    page.SetXResolution(2400);
    page.SetYResolution(2400);
    page.Expand();
    for (int s = 0; s < kPlates; ++s) {
        CRIPSep sep;
        sep.SetFileName(fs::path(p.files[s]).filename().c_str());
        sep.SetChannel(0);
        sep.SetColorName(kInks[s]);
        sep.SetColor(kInkRGB[s][0], kInkRGB[s][1], kInkRGB[s][2]);
        sep.Select();
        page.InsertSep(s, sep);
    }
    job.InsertPage(0, page);
    jobs.InsertJob(0, job);
    // QV_FIRST_VIEW_PHASES: the time to the end of each phase, on stderr.
    static bool const phases = std::getenv("QV_FIRST_VIEW_PHASES") != nullptr;
    const auto t0 = std::chrono::steady_clock::now();
    auto phase = [&](char const* what) {
        if (!phases)
            return;
        // The process's peak resident memory so far, from the kernel's count.
        long peak = 0;
        if (FILE* f = std::fopen("/proc/self/status", "r")) {
            char line[256];
            while (std::fgets(line, sizeof line, f) != nullptr)
                if (std::strncmp(line, "VmHWM:", 6) == 0)
                    peak = std::atol(line + 6);
            std::fclose(f);
        }
        std::fprintf(stderr, "  %-28s %7.3f s  peak %6.1f MiB\n", what,
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), double(peak) / 1024);
    };
    CTIFFRoamManager roam(nullptr);
    // The options' defaults: levels under 192 dpi, the extended zoom ladder
    // (and with it the ladders of 3, 5 and 7).
    roam.Initialize(&jobs, HFS(p.folder, true).c_str(), 3, 0, true, way == kComposite ? 1 : 0, 0, "", 0, kViewWidth,
                    kViewHeight, 0, 1, HFS(work, true).c_str());
    if (way == kDotGain) {
        const CDotGainSet set = DotGainSet();
        roam.SetDotGain(true, &set);
    }
    if (!roam.SyncViewedSeparations())
        return false;
    phase("plates opened");
    const int fit = BestFit(roam);
    int shown = roam.SetDownSampleLevel(fit, false, false, true, true) ? fit : -1;
    phase("fit level asked for");
    int slices = 0;
    for (int guard = 0; shown < 0 && guard < 10000000; ++guard) {
        int level = kNoLevel;
        const int state = roam.DownSampleSlice(&level, true, false);
        ++slices;
        if (state == kRoamError)
            return false;
        if (level >= 0 && roam.SetDownSampleLevel(level, false, false, true, true))
            shown = level;
    }
    if (shown != fit)
        return false;
    if (phases)
        std::fprintf(stderr, "  %d slices\n", slices);
    phase("fit level shown");
    int w = 0, h = 0;
    roam.GetImageSize(&w, &h, true, true, true);
    CBitMap* tiles[122];
    int done = 0, result = 3;
    while (result == 3 || result == 1)
        result = roam.GetAreaTiles(0, 0, w - 1, h - 1, tiles, nullptr, &done);
    phase("picture composed");
    // QV_FIRST_VIEW_REST: the rest of the ladder made as the view's slices
    // make it, with the time at which the levels a Zoom In or Zoom Out (one
    // or two steps) would show stand on every plate, and the ladder's end.
    static bool const rest = std::getenv("QV_FIRST_VIEW_REST") != nullptr;
    if (rest && way != kComposite) {
        const int Z = roam.ZoomInLevels();
        auto standing = [&](int level) {
            if (level - Z < 0 || level >= roam.ZoomLevelCount())
                return true;
            for (int i = 0; i < roam.SlotCount(); ++i)
                if (!roam.SlotManager(i)->LevelComplete(level - Z))
                    return false;
            return true;
        };
        int const near[] = {fit - 1, fit + 1, fit - 2, fit + 2};
        bool told[4] = {};
        for (int guard = 0; guard < 10000000 && roam.SeparationsState() != kRoamIdle; ++guard) {
            int level = kNoLevel;
            if (roam.DownSampleSlice(&level, true, false) == kRoamError)
                return false;
            // The program's thread waits for the levels' threads between its
            // slices (its timer's period), as the view's navigator does.
            if (roam.SliceOnlyWaited()) {
                std::vector<CDownSampleManager*> all;
                for (int i = 0; i < roam.SlotCount(); ++i)
                    all.push_back(roam.SlotManager(i));
                CDownSampleManager::RunFirstLevels(all, 1);
            }
            for (int k = 0; k < 4; ++k)
                if (!told[k] && standing(near[k])) {
                    told[k] = true;
                    char what[64];
                    std::snprintf(what, sizeof what, "level %+d from the fit stands", near[k] - fit);
                    phase(what);
                }
        }
        phase("the ladder ends");
    }
    if (way == kComposite && composite != nullptr) {
        // The picture's time is the program's; the composite's comes after.
        *composite = -std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        for (int guard = 0; guard < 10000000; ++guard) {
            const int c = roam.CompositeState();
            if (roam.SeparationsState() == kRoamIdle && c == kRoamIdle)
                break;
            int level = kNoLevel;
            if (roam.DownSampleSlice(&level, true, false) == kRoamError)
                return false;
        }
        phase("composite made");
        *composite += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    *factor = int(100.0 / roam.LevelZoom(fit) + 0.5);
    *pictureWidth = w;
    *pictureHeight = h;
    return result == 2;
}

// ---- The plain pipeline ------------------------------------------------------------------------

// Adds a line's set pixels, 255 each, to the sums of its cells of k pixels.
void AddLine(uint8_t const* line, int width, int k, uint32_t* sums)
{
    const int cells = (width + k - 1) / k;
    for (int c = 0; c < cells; ++c) {
        const int x0 = c * k, n = std::min(k, width - x0);
        uint32_t count = 0;
        for (int x = x0; x < x0 + n;) {
            uint64_t v;
            std::memcpy(&v, line + (x >> 3), 8);
            v = __builtin_bswap64(v) << (x & 7);
            const int take = std::min(x0 + n - x, 56);
            count += uint32_t(__builtin_popcountll(v >> (64 - take)));
            x += take;
        }
        sums[c] += count * 255;
    }
}

// The dot-gain table of a plate, as the page model builds it for the set.
struct SGain {
    CDotGainTable table;
    int radius = 0;
};

bool BuildGain(SGain* g)
{
    CDotGainSet set = DotGainSet();
    CDotGainData const& d = set.GetColor(0);
    if (!g->table.Build(d.LaserDot(), d.Exposure(), d.DotSense(), false))
        return false;
    g->radius = g->table.WindowRadius();
    return g->radius == 1 || g->radius == 2;
}

// The bit of pixel x of a stored (most significant bit first) row; paper
// (0) outside the row.
inline unsigned Bit(uint8_t const* row, int x, int width)
{
    if (row == nullptr || x < 0 || x >= width)
        return 0;
    return (row[x >> 3] >> (7 - (x & 7))) & 1u;
}

// Adds the dot-gain values of a row's pixels, each from its neighbourhood
// in rows[0 .. 2 radius] (null: paper), to the sums of their cells.
void AddGainedLine(uint8_t const* const* rows, SGain const& g, int width, int const* cellOf, uint32_t* sums)
{
    const int n = 2 * g.radius + 1;
    const int rowBytes = (width + 7) / 8;
    uint8_t const* t3 = g.table.table3x3;
    uint8_t const* t5 = g.table.table5x5;
    const uint8_t blank = g.radius == 1 ? t3[0] : t5[0];
    bool have = false; // code holds pixel x - 1's neighbourhood
    unsigned code = 0;
    for (int x = 0; x < width;) {
        // A byte of blank paper in every row, with its neighbours: one value.
        const int b = x >> 3;
        if ((x & 7) == 0 && x + 8 <= width) {
            bool clear = true;
            for (int r = 0; r < n && clear; ++r)
                if (rows[r] != nullptr)
                    clear = rows[r][b] == 0 && (b == 0 || (rows[r][b - 1] & 3) == 0)
                            && (b + 1 >= rowBytes || (rows[r][b + 1] & 0xC0) == 0);
            if (clear) {
                for (int i = 0; i < 8; ++i)
                    sums[cellOf[x + i]] += blank;
                x += 8;
                have = false;
                continue;
            }
        }
        if (g.radius == 1) {
            // The 3 x 3 code slides one pixel: each row's group takes the next pixel.
            if (have) {
                code = ((code << 1) & 0x1B6u) | (Bit(rows[0], x + 1, width) << 6) | (Bit(rows[1], x + 1, width) << 3)
                       | Bit(rows[2], x + 1, width);
            } else {
                code = 0;
                for (int r = 0; r < 3; ++r)
                    for (int dx = -1; dx <= 1; ++dx)
                        code = (code << 1) | Bit(rows[r], x + dx, width);
                have = true;
            }
            sums[cellOf[x]] += t3[code];
        } else {
            code = 0;
            for (int r = 0; r < 5; ++r)
                for (int dx = -2; dx <= 2; ++dx) {
                    if ((r == 0 || r == 4) && (dx == -2 || dx == 2))
                        continue;
                    code = (code << 1) | Bit(rows[r], x + dx, width);
                }
            sums[cellOf[x]] += t5[code];
        }
        ++x;
    }
}

bool Reference(SPlates const& p, int k, int threads, std::vector<uint32_t>* pixels, SGain const* gain = nullptr)
{
    const int dw = (p.width + k - 1) / k, dh = (p.height + k - 1) / k;
    std::vector<std::vector<uint8_t>> planes(kPlates, std::vector<uint8_t>(size_t(dw) * dh));
    const int parts = std::max(1, (threads + kPlates - 1) / kPlates * 4);
    std::atomic<bool> ok{true};
    std::atomic<int> next{0};
    std::vector<int> cellOf(size_t(p.width) + 8);
    for (int x = 0; x < p.width; ++x)
        cellOf[size_t(x)] = x / k;
    auto run = [&] {
        std::vector<uint32_t> sums(size_t(dw) + 8);
        if (gain != nullptr) {
            // Rows decoded as they come, the window's rows kept.
            const int R = gain->radius;
            for (int job; (job = next.fetch_add(1)) < kPlates * parts;) {
                const int plate = job % kPlates, part = job / kPlates;
                const int r0 = dh * part / parts, r1 = dh * (part + 1) / parts;
                TIFF* t = TIFFOpen(p.files[plate].c_str(), "r");
                if (t == nullptr) {
                    ok = false;
                    return;
                }
                uint32_t rps = 0;
                TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &rps);
                const tmsize_t stripBytes = TIFFStripSize(t);
                const int rowBytes = (p.width + 7) / 8;
                std::vector<uint8_t> strip(size_t(stripBytes) + 16);
                std::vector<std::vector<uint8_t>> window(size_t(2 * R + 1), std::vector<uint8_t>(size_t(rowBytes)));
                int held = -1;
                auto fetch = [&](int y, uint8_t* to) {
                    const int s = y / int(rps);
                    if (s != held) {
                        if (TIFFReadEncodedStrip(t, uint32_t(s), strip.data(), stripBytes) < 0)
                            return false;
                        held = s;
                    }
                    std::memcpy(to, strip.data() + size_t(y - s * int(rps)) * rowBytes, size_t(rowBytes));
                    return true;
                };
                // window[i] holds row y - R + i once y is reached.
                const int first = std::max(0, r0 * k - R);
                int fetched = first; // the next row to decode
                std::vector<int> rowOf(window.size(), -1);
                for (int r = r0; r < r1 && ok; ++r) {
                    std::fill(sums.begin(), sums.end(), 0u);
                    for (int y = r * k; y < std::min(p.height, r * k + k) && ok; ++y) {
                        uint8_t const* rows[5] = {};
                        for (int d = -R; d <= R; ++d) {
                            const int yy = y + d;
                            if (yy < 0 || yy >= p.height)
                                continue;
                            const size_t slot = size_t(yy % int(window.size()));
                            while (fetched <= yy && ok) {
                                const size_t into = size_t(fetched % int(window.size()));
                                ok = fetch(fetched, window[into].data());
                                rowOf[into] = fetched++;
                            }
                            rows[d + R] = rowOf[slot] == yy ? window[slot].data() : nullptr;
                        }
                        AddGainedLine(rows, *gain, p.width, cellOf.data(), sums.data());
                    }
                    uint8_t* o = planes[size_t(plate)].data() + size_t(r) * dw;
                    for (int j = 0; j < dw; ++j)
                        o[j] = uint8_t(sums[size_t(j)] / uint32_t(k * k));
                }
                TIFFClose(t);
            }
            return;
        }
        for (int job; (job = next.fetch_add(1)) < kPlates * parts;) {
            const int plate = job % kPlates, part = job / kPlates;
            const int r0 = dh * part / parts, r1 = dh * (part + 1) / parts;
            TIFF* t = TIFFOpen(p.files[plate].c_str(), "r");
            if (t == nullptr) {
                ok = false;
                return;
            }
            uint32_t rps = 0;
            TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &rps);
            const tmsize_t stripBytes = TIFFStripSize(t);
            const int rowBytes = (p.width + 7) / 8;
            std::vector<uint8_t> strip(size_t(stripBytes) + 16);
            int held = -1;
            for (int r = r0; r < r1; ++r) {
                std::fill(sums.begin(), sums.end(), 0u);
                for (int y = r * k; y < std::min(p.height, r * k + k); ++y) {
                    const int s = y / int(rps);
                    if (s != held) {
                        if (TIFFReadEncodedStrip(t, uint32_t(s), strip.data(), stripBytes) < 0) {
                            ok = false;
                            TIFFClose(t);
                            return;
                        }
                        held = s;
                    }
                    AddLine(strip.data() + size_t(y - s * int(rps)) * rowBytes, p.width, k, sums.data());
                }
                uint8_t* o = planes[size_t(plate)].data() + size_t(r) * dw;
                for (int j = 0; j < dw; ++j)
                    o[j] = uint8_t(sums[size_t(j)] / uint32_t(k * k));
            }
            TIFFClose(t);
        }
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(run);
    run();
    for (std::thread& t : pool)
        t.join();
    if (!ok)
        return false;
    // The ink mix to display pixels.
    pixels->assign(size_t(dw) * dh, 0);
    for (size_t i = 0; i < pixels->size(); ++i) {
        int field[3] = {0, 0, 0};
        for (int plate = 0; plate < kPlates; ++plate)
            for (int j = 0; j < 3; ++j)
                field[j] += (255 - kInkRGB[plate][j]) * planes[size_t(plate)][i] / 255;
        (*pixels)[i] = uint32_t(255 - std::min(field[0], 255)) << 16 | uint32_t(255 - std::min(field[1], 255)) << 8 |
                       uint32_t(255 - std::min(field[2], 255));
    }
    return true;
}

// ---- Cold runs in child processes --------------------------------------------------------------

struct SSample {
    double seconds = -1;
    long peakKiB = 0;
    int factor = 0, width = 0, height = 0;
    double composite = -1; // ours, a composite: from the picture to the composite's own levels made
};

void Evict(SPlates const& p)
{
    for (std::string const& f : p.files) {
        const int fd = open(f.c_str(), O_RDONLY);
        if (fd >= 0) {
            fdatasync(fd);
            posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            close(fd);
        }
    }
}

SSample InChild(SPlates const& p, bool ours, EWay way, int factor, std::string const& work)
{
    std::error_code ec;
    fs::remove_all(work, ec);
    fs::create_directories(work);
    Evict(p);
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        SSample s;
        const auto t0 = std::chrono::steady_clock::now();
        bool ok;
        if (ours) {
            ok = Ours(p, work, way, &s.factor, &s.width, &s.height, &s.composite);
        } else {
            std::vector<uint32_t> pixels;
            SGain gain;
            ok = (way != kDotGain || BuildGain(&gain))
                 && Reference(p, factor, CDownSampleManager::UsableCores(), &pixels, way == kDotGain ? &gain : nullptr);
            s.factor = factor;
        }
        s.seconds = ok ? std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() : -1;
        // A composite's own levels come after the picture: their time is not the picture's.
        if (ok && s.composite >= 0)
            s.seconds -= s.composite;
        ssize_t n = write(fds[1], &s, sizeof s);
        (void)n;
        _exit(0);
    }
    close(fds[1]);
    SSample s;
    if (read(fds[0], &s, sizeof s) != ssize_t(sizeof s))
        s.seconds = -1;
    close(fds[0]);
    int status = 0;
    rusage use{};
    wait4(pid, &status, 0, &use);
    s.peakKiB = use.ru_maxrss;
    return s;
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main()
{
    int rounds = 3;
    if (char const* v = std::getenv("QV_FIRST_VIEW_VIEW"))
        std::sscanf(v, "%dx%d", &kViewWidth, &kViewHeight);
    if (char const* r = std::getenv("QV_FIRST_VIEW_ROUNDS"))
        rounds = std::max(1, std::atoi(r));
    std::vector<SSheet> sheets = {{"A4", 595, 842, 1, 1}, {"B2", 1417, 1984, 2, 2}};
    if (std::getenv("QV_FIRST_VIEW_B1") != nullptr)
        sheets.push_back({"B1", 1984, 2835, 3, 3});
    // QV_FIRST_VIEW_SHEETS keeps the sheets it names ("A4", "B2,B1").
    if (char const* only = std::getenv("QV_FIRST_VIEW_SHEETS"))
        std::erase_if(sheets, [only](SSheet const& s) { return std::strstr(only, s.name) == nullptr; });
    const std::string work = (fs::temp_directory_path() / ("qv-first-view-" + std::to_string(getpid()))).string();
    std::printf("first fit view of a four-plate press sheet (tiffsep1 G4, 2400 dpi, strips of 256), view %d x %d, "
                "%d cores, cold, %d rounds\n",
                kViewWidth, kViewHeight, CDownSampleManager::UsableCores(), rounds);
    std::vector<EWay> ways;
    char const* named = std::getenv("QV_FIRST_VIEW_WAYS");
    for (EWay w : {kPlain, kDotGain, kComposite})
        if (named == nullptr || std::strstr(named, kWayNames[w]) != nullptr)
            ways.push_back(w);
    std::printf("%-4s %-9s %-18s %-10s | %8s %8s | %8s %8s | %7s | %9s %9s\n", "", "way", "plates", "picture",
                "ours min", "median", "ref min", "median", "ratio", "ours MiB", "ref MiB");
    for (SSheet const& s : sheets) {
        SPlates p;
        if (!MakeSheet(s, &p)) {
            std::fprintf(stderr, "the %s sheet could not be made\n", s.name);
            return 1;
        }
        if (std::getenv("QV_FIRST_VIEW_IN_PROCESS") != nullptr) {
            // One run of the program's way in this process, for a profiler
            // that does not follow children (heaptrack).
            std::error_code ec;
            fs::remove_all(work, ec);
            fs::create_directories(work);
            Evict(p);
            SSample one;
            const auto t0 = std::chrono::steady_clock::now();
            const bool ok = Ours(p, work, ways.empty() ? kPlain : ways[0], &one.factor, &one.width, &one.height);
            std::printf("%s: %s in %.2f s\n", s.name, ok ? "shown" : "failed",
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
            fs::remove_all(work, ec);
            continue;
        }
        for (EWay way : ways) {
        std::vector<double> ours, ref, composed;
        long oursPeak = 0, refPeak = 0;
        SSample shape;
        for (int round = 0; round < rounds; ++round) {
            for (int k = 0; k < 2; ++k) {
                const bool mine = (k + round) % 2 == 0;
                if (!mine && shape.factor == 0)
                    shape = InChild(p, true, way, 0, work);
                SSample r = InChild(p, mine, way, shape.factor, work);
                if (r.seconds < 0) {
                    std::fprintf(stderr, "%s %s: the %s way failed\n", s.name, kWayNames[way],
                                 mine ? "program's" : "reference");
                    return 1;
                }
                (mine ? ours : ref).push_back(r.seconds);
                if (mine && r.composite >= 0)
                    composed.push_back(r.composite);
                (mine ? oursPeak : refPeak) = std::max(mine ? oursPeak : refPeak, r.peakKiB);
                if (mine)
                    shape = r;
            }
        }
        char plates[32], picture[32];
        std::snprintf(plates, sizeof plates, "%d x %d", p.width, p.height);
        std::snprintf(picture, sizeof picture, "%d x %d /%d", shape.width, shape.height, shape.factor);
        std::printf("%-4s %-9s %-18s %-10s | %8.2f %8.2f | %8.2f %8.2f | %7.2f | %9.1f %9.1f\n", s.name,
                    kWayNames[way], plates, picture, *std::min_element(ours.begin(), ours.end()), Median(ours),
                    *std::min_element(ref.begin(), ref.end()), Median(ref), Median(ref) / Median(ours),
                    double(oursPeak) / 1024, double(refPeak) / 1024);
        if (!composed.empty())
            std::printf("%-4s %-9s the composite's own levels made after the picture in a median %.2f s more\n",
                        "", "", Median(composed));
        std::fflush(stdout);
        }
    }
    std::error_code ec;
    fs::remove_all(work, ec);
    std::printf("ratio = reference median / ours median (at least 1: ours no later)\n");
    return 0;
}
