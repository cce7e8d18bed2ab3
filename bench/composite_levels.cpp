// The time the program's thread spends in a composite's slices while its
// ladder is made: a TIFF press sheet's four plates (a folder of *_C, *_M,
// *_Y and *_B TIFF files, QV_COMPOSITE_SHEET, default
// /tmp/qv-sheets-modes/sheet-A4) as a composite of colour method 1, every
// level the options' default mode makes (levels under 192 dpi, the extended
// ladders), the slices run as the view runs them (the small level closed
// after each, a millisecond between them), each slice's call timed on the
// program's thread. Two ways: the slices reducing the composite themselves,
// and the composite on its thread with the slices looking in. Both write
// the same files (the tests hold them to it); the workspace is emptied
// before each round. QV_COMPOSITE_ROUNDS sets the rounds (default 3).
#include "inputs/cache/DownSampleManager.h"
#include "inputs/tiff/TIFFDownSampleManager.h"
#include "platform/Volumes.h"
#include "raster/PageBuffer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct SRound {
    double inSlices = 0; // the program's thread inside the slices, seconds
    double wall = 0;     // from the start to the files finished
    int slices = 0;
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

bool Round(std::vector<CPageBuffer*>& pages, std::string const& work, bool onThread, SRound* r)
{
    fs::remove_all(work);
    fs::create_directories(work);
    std::string hfs;
    if (!PlatformPOSIXToHFS(work, true, &hfs))
        return false;
    CDownSampleManager::SetBandsOnThread(onThread);
    CTIFFDownSampleManager m(nullptr);
    CColor paper;
    paper.SetRGB(1.0f, 1.0f, 1.0f);
    m.SetPaperColor(&paper);
    m.SetCompositeID(1, 0);
    using clock = std::chrono::steady_clock;
    const auto t0 = clock::now();
    double inside = 0;
    auto timed = [&](auto const& call) {
        const auto a = clock::now();
        const bool ok = call();
        inside += std::chrono::duration<double>(clock::now() - a).count();
        ++r->slices;
        return ok;
    };
    if (!timed([&] {
            return m.StartCompositeDownSample(pages.data(), int(pages.size()), 1, 3, 0, true, 864, 623, 1, 1,
                                              hfs.c_str());
        }))
        return false;
    for (;;) {
        const int s = m.DownSampleStatus();
        if (s == kDownSampleIdle)
            break;
        if (s == kDownSampleFailed)
            return false;
        if (!timed([&] { return s == kDownSampleBandsDone ? m.EndDownSample() : m.DownSampleBands(true); }))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    r->inSlices = inside;
    r->wall = std::chrono::duration<double>(clock::now() - t0).count();
    return true;
}

} // namespace

int main()
{
    char const* sheet = std::getenv("QV_COMPOSITE_SHEET");
    const std::string folder = sheet != nullptr ? sheet : "/tmp/qv-sheets-modes/sheet-A4";
    const int rounds = std::getenv("QV_COMPOSITE_ROUNDS") != nullptr ? std::atoi(std::getenv("QV_COMPOSITE_ROUNDS")) : 3;
    static char const* const kPlates[4][2] = {{"C", "Cyan"}, {"M", "Magenta"}, {"Y", "Yellow"}, {"B", "Black"}};
    static uint8_t const kRGB[4][3] = {{0, 160, 230}, {230, 0, 140}, {255, 230, 0}, {30, 30, 30}};
    CTIFFDownSampleManager maker(nullptr);
    std::vector<std::unique_ptr<CPageBuffer>> owned;
    std::vector<CPageBuffer*> pages;
    for (int p = 0; p < 4; ++p) {
        std::string file;
        for (auto const& e : fs::directory_iterator(folder))
            if (e.path().stem().string().size() > 2
                && e.path().stem().string().substr(e.path().stem().string().size() - 2) == std::string("_") + kPlates[p][0])
                file = e.path().string();
        std::string hfs;
        std::unique_ptr<CPageBuffer> page(maker.NewPageBuffer());
        if (file.empty() || !PlatformPOSIXToHFS(file, false, &hfs)
            || !page->Open(nullptr, hfs.c_str(), kModeView, true, true)) {
            std::fprintf(stderr, "no plate %s in %s\n", kPlates[p][0], folder.c_str());
            return 1;
        }
        page->ShowSeparation(0);
        page->SetColorName(0, kPlates[p][1]);
        page->SetColorantRGB(0, kRGB[p], false);
        page->SetColorantRGB(0, kRGB[p], true);
        page->SetInkOrder(0, p);
        pages.push_back(page.get());
        owned.push_back(std::move(page));
    }
    const std::string work = (fs::temp_directory_path() / "qv-composite-levels-bench").string();
    std::printf("%s: %d x %d, %d rounds\n", folder.c_str(), pages[0]->ImageWidth(false), pages[0]->ImageHeight(false),
                rounds);
    for (bool onThread : {false, true}) {
        std::vector<double> inside, wall, slices;
        for (int i = 0; i < rounds; ++i) {
            SRound r;
            if (!Round(pages, work, onThread, &r)) {
                std::fprintf(stderr, "the build failed\n");
                return 1;
            }
            inside.push_back(r.inSlices);
            wall.push_back(r.wall);
            slices.push_back(r.slices);
        }
        std::printf("%-22s program's thread in the slices %7.3f s (median), all made after %7.3f s, %5.0f slices\n",
                    onThread ? "composite on a thread" : "slices reduce", Median(inside), Median(wall),
                    Median(slices));
    }
    fs::remove_all(work);
    return 0;
}
