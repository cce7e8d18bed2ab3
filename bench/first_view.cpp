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
// taskset -c 0,1 for two cores.
#include "inputs/cache/DownSampleManager.h"
#include "inputs/tiff/TIFFJobManager.h"
#include "platform/Volumes.h"
#include "raster/BitMap.h"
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

bool Ours(SPlates const& p, std::string const& work, int* factor, int* pictureWidth, int* pictureHeight)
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
    roam.Initialize(&jobs, HFS(p.folder, true).c_str(), 3, 0, true, 0, 0, "", 0, kViewWidth, kViewHeight, 0, 1,
                    HFS(work, true).c_str());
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

bool Reference(SPlates const& p, int k, int threads, std::vector<uint32_t>* pixels)
{
    const int dw = (p.width + k - 1) / k, dh = (p.height + k - 1) / k;
    std::vector<std::vector<uint8_t>> planes(kPlates, std::vector<uint8_t>(size_t(dw) * dh));
    const int parts = std::max(1, (threads + kPlates - 1) / kPlates * 4);
    std::atomic<bool> ok{true};
    std::atomic<int> next{0};
    auto run = [&] {
        std::vector<uint32_t> sums(size_t(dw) + 8);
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

SSample InChild(SPlates const& p, bool ours, int factor, std::string const& work)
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
            ok = Ours(p, work, &s.factor, &s.width, &s.height);
        } else {
            std::vector<uint32_t> pixels;
            ok = Reference(p, factor, CDownSampleManager::UsableCores(), &pixels);
            s.factor = factor;
        }
        s.seconds = ok ? std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() : -1;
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
    std::printf("%-4s %-18s %-10s | %8s %8s | %8s %8s | %7s | %9s %9s\n", "", "plates", "picture", "ours min",
                "median", "ref min", "median", "ratio", "ours MiB", "ref MiB");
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
            const bool ok = Ours(p, work, &one.factor, &one.width, &one.height);
            std::printf("%s: %s in %.2f s\n", s.name, ok ? "shown" : "failed",
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
            fs::remove_all(work, ec);
            continue;
        }
        std::vector<double> ours, ref;
        long oursPeak = 0, refPeak = 0;
        SSample shape;
        for (int round = 0; round < rounds; ++round) {
            for (int k = 0; k < 2; ++k) {
                const bool mine = (k + round) % 2 == 0;
                if (!mine && shape.factor == 0)
                    shape = InChild(p, true, 0, work);
                SSample r = InChild(p, mine, shape.factor, work);
                if (r.seconds < 0) {
                    std::fprintf(stderr, "%s: the %s way failed\n", s.name, mine ? "program's" : "reference");
                    return 1;
                }
                (mine ? ours : ref).push_back(r.seconds);
                (mine ? oursPeak : refPeak) = std::max(mine ? oursPeak : refPeak, r.peakKiB);
                if (mine)
                    shape = r;
            }
        }
        char plates[32], picture[32];
        std::snprintf(plates, sizeof plates, "%d x %d", p.width, p.height);
        std::snprintf(picture, sizeof picture, "%d x %d /%d", shape.width, shape.height, shape.factor);
        std::printf("%-4s %-18s %-10s | %8.2f %8.2f | %8.2f %8.2f | %7.2f | %9.1f %9.1f\n", s.name, plates, picture,
                    *std::min_element(ours.begin(), ours.end()), Median(ours),
                    *std::min_element(ref.begin(), ref.end()), Median(ref), Median(ref) / Median(ours),
                    double(oursPeak) / 1024, double(refPeak) / 1024);
        std::fflush(stdout);
    }
    std::error_code ec;
    fs::remove_all(work, ec);
    std::printf("ratio = reference median / ours median (at least 1: ours no later)\n");
    return 0;
}
