// A composite's levels made on a thread of their own: the caller's slices
// only look in (no band of the composite is rendered or reduced by them, and
// the caller's page buffers are never read), every file is byte for byte
// what the slices make when they reduce the composite themselves, for the
// colour methods and the ways a composite is made; view settings changed
// while the thread runs give the new settings' files; a disk that fills is
// told once and leaves no file cut.
#include "inputs/cache/DownSampleManager.h"

#include "inputs/rip/RIPDownSampleManager.h"
#include "inputs/rip/RIPPageBuffer.h"
#include "measure/colour/SpectralConvert.h"
#include "measure/spectral/LightSources.h"
#include "measure/spectral/SpectralData.h"
#include "platform/FileCalls.h"
#include "platform/Volumes.h"
#include "platform/RecordingDialogs.h"

#include "support/BandThreads.h"
#include "support/FilesTestSupport.h"
#include "support/PGBBytes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using qvtest::CScratchFolder;

namespace {

using SFiles = std::map<std::string, std::string>;

SFiles FilesUnder(std::string const& posix)
{
    SFiles files;
    if (!fs::exists(posix))
        return files;
    for (auto const& e : fs::recursive_directory_iterator(posix))
        if (e.is_regular_file())
            files[fs::relative(e.path(), posix).string()] = qvtest::ReadWholeFile(e.path().string());
    return files;
}

// The names and bytes of two sets of files, told apart where they differ.
void ExpectSameFiles(SFiles const& got, SFiles const& want, std::string const& what)
{
    EXPECT_EQ(got.size(), want.size()) << what;
    for (auto const& [path, bytes] : want) {
        auto const at = got.find(path);
        if (at == got.end())
            ADD_FAILURE() << what << ": " << path << " not made";
        else
            EXPECT_TRUE(at->second == bytes) << what << ": " << path << " differs";
    }
}

// Slices as the view's do (the small level closed after each, as the view
// asks) until nothing is left or a slice fails, each after the thread's
// next band.
bool RunBuild(CDownSampleManager& m, int* slices = nullptr)
{
    for (int guard = 0; guard < 50000000; ++guard) {
        const int s = m.DownSampleStatus();
        if (s == kDownSampleIdle)
            return true;
        if (s == kDownSampleFailed)
            return false;
        if (slices != nullptr)
            ++*slices;
        if (!(s == kDownSampleBandsDone ? m.EndDownSample() : m.DownSampleBands(true)))
            return false;
        m.WaitBandThread(1);
    }
    return false;
}

using qvtest::SOnThread;
using qvtest::SPaused;

// Writes counted from 1; from the k-th on each fails with ENOSPC (0: none).
struct SFillingDisk {
    std::atomic<int> writes{0};
    int fullFrom = 0;
    static int Hook(void* context, SFileCall const& call)
    {
        auto* disk = static_cast<SFillingDisk*>(context);
        if (call.kind != kFileCallWrite)
            return 0;
        const int n = ++disk->writes;
        return disk->fullFrom > 0 && n >= disk->fullFrom ? ENOSPC : 0;
    }
};

struct SDiskHook {
    explicit SDiskHook(SFillingDisk* disk) { PlatformSetFileFaultHook(&SFillingDisk::Hook, disk); }
    ~SDiskHook() { PlatformSetFileFaultHook(nullptr, nullptr); }
};

// How the pages are set before a build, and how the build is asked for.
struct SSetting {
    char const* what;
    int method = 1;
    std::function<void(std::vector<std::unique_ptr<CRIPPageBuffer>>&)> pages{};
    bool negative = false;
    // 0: every level; a factor: that level alone after the ladder's
    // deepest chain is cached (its build then reads a level file); -1 a
    // level of a resolution.
    int only = 0;
};

class CompositeLevelsOnThread : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.Valid());
        fs::create_directories(scratch.Posix("In"));
        struct SSource {
            char const* file;
            char const* name;
            char const* rgb;
            qvtest::RasterKind kind;
            uint32_t seed;
        } const sources[] = {{"Cyan.PGB", "Cyan", "0 1 1", qvtest::RasterKind::AMHalftone, 1},
                             {"Magenta.PGB", "Magenta", "1 0 1", qvtest::RasterKind::AMHalftone, 3},
                             {"Black.PGB", "Black", "0 0 0", qvtest::RasterKind::FM, 5}};
        for (SSource const& s : sources) {
            qvtest::SPGBPageLayout l;
            l.width = 4400;
            l.height = 3000;
            l.bandHeight = 64;
            l.kind = s.kind;
            l.seed = s.seed;
            qvtest::SPGBKeys keys = qvtest::PGBLayoutKeys(l);
            keys.Set("/XResolution", "2400").Set("/YResolution", "2400");
            keys.Set("/Colorants", "[ " + qvtest::PGBChannel(0, s.name, s.rgb) + " ]");
            qvtest::WriteWholeFile(scratch.Posix(std::string("In/") + s.file), qvtest::BuildPGBPage(l, keys).bytes);
        }
        paper.SetRGB(1.0f, 0.97f, 0.9f);
        MakeConverter();
    }

    void OpenPages()
    {
        pages.clear();
        for (char const* name : {"Cyan.PGB", "Magenta.PGB", "Black.PGB"}) {
            auto page = std::make_unique<CRIPPageBuffer>();
            ASSERT_TRUE(page->Open(nullptr, scratch.HFS(std::string("In:") + name).c_str(), kModeView, true, true));
            page->ShowSeparation(0);
            // The view's own settings, which the composite switches off for itself.
            page->SetViewBlack(true);
            page->SetReductionScale(4);
            pages.push_back(std::move(page));
        }
    }

    void MakeConverter()
    {
        CSpectralDataSet inks;
        int at = 0;
        auto colour = [&](char const* name, double base) {
            CSpectralDataData c;
            c.SetColorName(name);
            c.SetEnableColor(true);
            for (int i = 0; i < kSpectralSamples; ++i)
                c.SetSpectralValue(i, base + 0.02 * std::sin(i * 0.3 + base * 10));
            inks.InsertSpectralDataData(at++, &c);
        };
        colour("Paper", 0.88);
        colour("Default", 0.5);
        colour("Cyan", 0.3);
        colour("Magenta", 0.2);
        colour("Black", 0.05);
        CSpectralDataData light;
        light.SetColorName("Light");
        light.SetEnableColor(true);
        light.SetEmissive(true);
        for (int i = 0; i < kSpectralSamples; ++i)
            light.SetSpectralValue(i, BuiltInLightSource(kLightSourceD65)->spectrum[i]);
        lights.InsertSpectralDataData(0, &light);
        spectra = inks;
    }

    // The converter as the view makes it ready for a method and the shown inks.
    bool PrepareConverter(int method)
    {
        converter = std::make_unique<CSpectralConvert>();
        converter->SetColorMethod(method, 0, "", 0);
        converter->SetSpectralDataSet(&spectra);
        converter->SetLightSource(&lights);
        int shown = 0;
        for (auto& p : pages)
            shown += p->SeparationShown(0) ? 1 : 0;
        if (!converter->SetInkCount(shown) || !converter->SetChannelSpectrum(-1, "Paper", false))
            return false;
        int channel = 0;
        for (auto& p : pages)
            if (p->SeparationShown(0) && !converter->SetChannelSpectrum(channel++, p->ColorName(0), p->OpaqueInk(0)))
                return false;
        return true;
    }

    std::vector<CPageBuffer*> Buffers()
    {
        std::vector<CPageBuffer*> b;
        for (auto& p : pages)
            b.push_back(p.get());
        return b;
    }

    std::string Work(std::string const& name) const { return scratch.HFS(name + ":"); }

    // A manager set up and started as the view starts its composite.
    bool Start(CRIPDownSampleManager& m, SSetting const& s, std::string const& work)
    {
        m.SetPaperColor(&paper);
        m.SetNegative(s.negative);
        m.SetCompositeID(7, 3);
        m.SetSpectralDataID(1);
        m.SetLightSourceID(4);
        if (s.method >= 3)
            m.SetSpectralConvert(converter.get());
        auto buffers = Buffers();
        return m.StartCompositeDownSample(buffers.data(), int(buffers.size()), s.method, 4, 0, true, 0, 0, 3, 12,
                                          Work(work).c_str());
    }

    // The files of a build of the setting into a workspace of its own.
    SFiles Build(SSetting const& s, std::string const& work, bool onThread)
    {
        SOnThread mode(onThread);
        OpenPages();
        if (s.pages)
            s.pages(pages);
        if (s.method >= 3) {
            EXPECT_TRUE(PrepareConverter(s.method));
        }
        CRIPDownSampleManager m(nullptr);
        EXPECT_TRUE(Start(m, s, work)) << s.what;
        EXPECT_TRUE(RunBuild(m)) << s.what;
        if (s.only > 0) {
            // The level gone, and asked for alone: it is made from the
            // level above it on its chain, whose file stands.
            std::string hfs, posix;
            EXPECT_TRUE(m.FactorFileName(s.only, &hfs));
            EXPECT_TRUE(PlatformHFSToPOSIX(hfs.c_str(), &posix));
            EXPECT_TRUE(fs::remove(posix)) << posix;
            int index = -1;
            for (int i = 0; i < m.LevelCount(); ++i)
                if (m.LevelFactor(i) == s.only)
                    index = i;
            EXPECT_GE(index, 0);
            EXPECT_TRUE(m.DownSampleLevel(index));
            EXPECT_TRUE(RunBuild(m)) << s.what;
        } else if (s.only < 0) {
            EXPECT_TRUE(m.DownSampleResolution(300.0, 200.0));
            EXPECT_TRUE(RunBuild(m)) << s.what;
        }
        return FilesUnder(scratch.Posix(work));
    }

    CScratchFolder scratch;
    CRecordingDialogs dialogs;
    std::vector<std::unique_ptr<CRIPPageBuffer>> pages;
    CColor paper;
    CSpectralDataSet spectra, lights;
    std::unique_ptr<CSpectralConvert> converter;
};

void Opaque(std::vector<std::unique_ptr<CRIPPageBuffer>>& p)
{
    // Cyan opaque and printed last, over the others.
    p[0]->SetOpaqueInk(0, true);
    p[2]->SetInkOrder(0, 0);
    p[1]->SetInkOrder(0, 1);
    p[0]->SetInkOrder(0, 2);
}

void BlackHidden(std::vector<std::unique_ptr<CRIPPageBuffer>>& p) { p[2]->HideSeparation(0); }

void Recoloured(std::vector<std::unique_ptr<CRIPPageBuffer>>& p)
{
    uint8_t const red[3] = {230, 20, 40}, blue[3] = {10, 40, 200};
    p[1]->SetColorantRGB(0, red, false);
    p[1]->SetColorantRGB(0, blue, true);
}

void DotGain(std::vector<std::unique_ptr<CRIPPageBuffer>>& p)
{
    CDotGainSet set;
    set.GetColor(0).SetEnableColor(true);
    set.GetColor(0).SetLaserDot(1.5f);
    set.GetColor(0).SetExposure(0.75f);
    set.GetColor(0).SetDotSense(true);
    for (auto& page : p)
        page->SetDotGain(true, &set);
}

} // namespace

TEST_F(CompositeLevelsOnThread, TheSlicesReduceNothingAndReadNoneOfTheCallersPages)
{
    SFiles const reference = Build({"plain"}, "Reference", false);
    ASSERT_GE(reference.size(), 8u);

    OpenPages();
    CRIPDownSampleManager m(nullptr);
    {
        SPaused paused;
        ASSERT_TRUE(Start(m, {"plain"}, "Thread"));
        // However many slices the view runs, none of them makes a band:
        // the thread has not been let make one.
        for (int i = 0; i < 40; ++i) {
            ASSERT_TRUE(m.DownSampleBands(true));
            EXPECT_EQ(m.DownSampleStatus(), kDownSampleRunning);
        }
        EXPECT_EQ(m.ProgressLines(), 0);
        EXPECT_TRUE(m.BandsOnThread());
    }
    ASSERT_TRUE(RunBuild(m));
    EXPECT_FALSE(m.BandsOnThread());
    // The caller's pages were never read: the thread read pages of its own.
    for (auto& p : pages) {
        EXPECT_EQ(p->BandState().LoadedBand, -1);
        EXPECT_TRUE(p->ViewBlack());
        EXPECT_EQ(p->ReductionScale(), 4);
    }
    ExpectSameFiles(FilesUnder(scratch.Posix("Thread")), reference, "on the thread");
    EXPECT_TRUE(dialogs.Texts().empty());
}

TEST_F(CompositeLevelsOnThread, EveryFileIsTheOneTheSlicesMake)
{
    SSetting const settings[] = {
        {"method 1", 1},
        {"method 2", 2},
        {"method 4 (XYZ)", 4},
        {"method 5 (Lab)", 5},
        {"an opaque ink printed first", 1, Opaque},
        {"an opaque ink, method 4", 4, Opaque},
        {"a separation hidden", 1, BlackHidden},
        {"colours of the operator's", 2, Recoloured},
        {"dot gain on the pages", 1, DotGain},
        {"negative", 1, nullptr, true},
        {"one level from a level file", 1, nullptr, false, 16},
        {"one level from a level file, method 5", 5, nullptr, false, 16},
        {"a level of a resolution", 4, nullptr, false, -1},
    };
    int n = 0;
    for (SSetting const& s : settings) {
        SCOPED_TRACE(s.what);
        const std::string tag = std::to_string(n++);
        SFiles const slices = Build(s, "Slices" + tag, false);
        SFiles const thread = Build(s, "Thread" + tag, true);
        // 5, 6, 7, 8, 10, 12, 14 and the small level 16; and a resolution's.
        ASSERT_EQ(slices.size(), s.only >= 0 ? 8u : 9u);
        ExpectSameFiles(thread, slices, s.what);
    }
    // The settings make files of their own (the table compares something).
    EXPECT_FALSE(FilesUnder(scratch.Posix("Slices0")) == FilesUnder(scratch.Posix("Slices1")));
    EXPECT_TRUE(dialogs.Texts().empty());
}

TEST_F(CompositeLevelsOnThread, ASettingChangedWhileTheThreadRunsGivesTheNewSettingsFiles)
{
    struct SChange {
        char const* what;
        std::function<void(std::vector<std::unique_ptr<CRIPPageBuffer>>&, CRIPDownSampleManager&)> change;
        SSetting after;
    } const changes[] = {
        {"a separation hidden", [](auto& p, auto&) { BlackHidden(p); }, {"hidden", 1, BlackHidden}},
        {"a colour", [](auto& p, auto&) { Recoloured(p); }, {"recoloured", 1, Recoloured}},
        {"ink order", [](auto& p, auto&) { Opaque(p); }, {"opaque", 1, Opaque}},
        {"dot gain", [](auto& p, auto&) { DotGain(p); }, {"dot gain", 1, DotGain}},
        {"negative", [](auto&, auto& m) { m.SetNegative(true); }, {"negative", 1, nullptr, true}},
    };
    int n = 0;
    for (SChange const& c : changes) {
        SCOPED_TRACE(c.what);
        const std::string tag = std::to_string(n++);
        SFiles const want = Build(c.after, "After" + tag, false);
        SFiles const before = Build({"before"}, "Before" + tag, false);

        OpenPages();
        CRIPDownSampleManager m(nullptr);
        {
            SPaused paused;
            ASSERT_TRUE(Start(m, {"before"}, "Changed" + tag));
            ASSERT_TRUE(m.DownSampleBands(true));
            ASSERT_TRUE(m.BandsOnThread());
            c.change(pages, m);
        }
        ASSERT_TRUE(RunBuild(m));
        SFiles const got = FilesUnder(scratch.Posix("Changed" + tag));
        ExpectSameFiles(got, want, c.what);
        // None of the old setting's files stands.
        for (auto const& [path, bytes] : before) {
            auto const at = got.find(path);
            EXPECT_TRUE(at == got.end() || at->second != bytes) << path << " of the old setting";
        }
    }
    EXPECT_TRUE(dialogs.Texts().empty());
}

TEST_F(CompositeLevelsOnThread, AFullDiskIsToldOnceAndLeavesNoFileCut)
{
    // A clean build, its writes counted up to its last band and to its end.
    SFillingDisk counted;
    SFiles clean;
    int bandWrites = 0;
    {
        SDiskHook hook(&counted);
        OpenPages();
        CRIPDownSampleManager m(nullptr);
        ASSERT_TRUE(Start(m, {"plain"}, "Clean"));
        while (m.DownSampleStatus() != kDownSampleBandsDone) {
            ASSERT_TRUE(m.DownSampleBands(true));
            ASSERT_NE(m.DownSampleStatus(), kDownSampleIdle);
            m.WaitBandThread(1);
        }
        bandWrites = counted.writes.load();
        ASSERT_TRUE(m.EndDownSample());
        clean = FilesUnder(scratch.Posix("Clean"));
    }
    const int writes = counted.writes.load();
    ASSERT_GT(bandWrites, 20);
    ASSERT_GT(writes, bandWrites);
    ASSERT_TRUE(dialogs.Texts().empty());

    // The disk full from a write of a level's header (the start), of the
    // bands the thread writes, and of the finishing.
    for (int from : {1, bandWrites / 3, bandWrites * 2 / 3, bandWrites, writes - 1}) {
        SCOPED_TRACE("the disk full from write " + std::to_string(from) + " of " + std::to_string(writes));
        const bool finishing = from > bandWrites;
        const std::string work = "Work" + std::to_string(from);
        dialogs.Clear();
        OpenPages();
        CRIPDownSampleManager m(nullptr);
        {
            SFillingDisk disk;
            disk.fullFrom = from;
            SDiskHook hook(&disk);
            EXPECT_FALSE(Start(m, {"plain"}, work) && RunBuild(m));
        }
        EXPECT_FALSE(m.BandsOnThread());
        int told = 0;
        for (std::string const& text : dialogs.Texts()) {
            EXPECT_NE(text.find("The Disk is full:"), std::string::npos) << text;
            EXPECT_NE(text.find(".PGB"), std::string::npos) << text;
            ++told;
        }
        EXPECT_EQ(told, 1);
        for (auto const& [path, bytes] : FilesUnder(scratch.Posix(work))) {
            EXPECT_EQ(path.find(".building"), std::string::npos) << path << " left aside";
            auto const at = clean.find(path);
            if (at == clean.end())
                ADD_FAILURE() << path << " stands at a name no clean build leaves";
            else
                EXPECT_TRUE(at->second == bytes) << path << " stands at its name but is not whole";
        }
        // Room again: the build asked again makes every file; with nothing
        // finished before, the clean build's (levels finished before the
        // disk filled are what later ones start from, as a build does).
        dialogs.Clear();
        ASSERT_TRUE(m.RestartDownSample());
        ASSERT_TRUE(RunBuild(m));
        SFiles const again = FilesUnder(scratch.Posix(work));
        if (finishing) {
            EXPECT_EQ(again.size(), clean.size());
        } else {
            ExpectSameFiles(again, clean, "asked again");
        }
        EXPECT_TRUE(dialogs.Texts().empty());
    }
}

TEST_F(CompositeLevelsOnThread, ASeparationsLevelOfAResolutionIsMadeOnItsThreadAsTheSlicesMakeIt)
{
    struct SPage {
        char const* what;
        int depth, channels;
        bool dotGain;
    } const kinds[] = {
        {"1 bit", 1, 1, false},
        {"1 bit with dot gain", 1, 1, true},
        {"8 bits", 8, 1, false},
        {"two channels, a band series each", 1, 2, false},
    };
    CDotGainSet set;
    set.GetColor(0).SetEnableColor(true);
    set.GetColor(0).SetLaserDot(1.5f);
    set.GetColor(0).SetExposure(0.75f);
    set.GetColor(0).SetDotSense(true);
    int n = 0;
    for (SPage const& k : kinds) {
        SCOPED_TRACE(k.what);
        const std::string file = "Sep" + std::to_string(n++) + ".PGB";
        qvtest::SPGBPageLayout l;
        l.width = 3100;
        l.height = 2300;
        l.bandHeight = 64;
        l.depth = k.depth;
        l.packingUnit = k.depth == 1 ? 32 : 4;
        l.channels = k.channels;
        l.style = k.channels > 1 ? 4 : 1;
        l.seed = uint32_t(n);
        qvtest::SPGBKeys keys = qvtest::PGBLayoutKeys(l);
        keys.Set("/XResolution", "2400").Set("/YResolution", "2400");
        qvtest::WriteWholeFile(scratch.Posix("In/" + file), qvtest::BuildPGBPage(l, keys).bytes);

        auto build = [&](std::string const& work, bool onThread, bool paused) {
            SOnThread mode(onThread);
            CRIPDownSampleManager m(nullptr);
            m.SetDotGain(k.dotGain, &set);
            EXPECT_TRUE(m.StartDownSample(scratch.HFS("In:").c_str(), file.c_str(), 0, 4, 0, true, 0, 0, 3, 12,
                                          Work(work).c_str()));
            EXPECT_TRUE(RunBuild(m));
            EXPECT_TRUE(m.DownSampleResolution(300.0, 200.0));
            if (paused) {
                SPaused hold;
                for (int i = 0; i < 20; ++i)
                    EXPECT_TRUE(m.DownSampleBands(true));
                EXPECT_TRUE(m.BandsOnThread());
                EXPECT_EQ(m.ProgressLines(), 0);
                EXPECT_EQ(m.DownSampleStatus(), kDownSampleRunning);
            }
            EXPECT_TRUE(RunBuild(m));
            EXPECT_FALSE(m.BandsOnThread());
            std::string path;
            EXPECT_TRUE(m.CacheFileName(300.0, 200.0, nullptr, &path));
            EXPECT_TRUE(m.CacheFileExists(300.0, 200.0)) << path;
            return FilesUnder(scratch.Posix(work));
        };
        SFiles const slices = build("SepSlices" + std::to_string(n), false, false);
        SFiles const thread = build("SepThread" + std::to_string(n), true, true);
        // 5, 6, 7, the small level 8 and the resolution's.
        ASSERT_EQ(slices.size(), 5u);
        ExpectSameFiles(thread, slices, k.what);
    }
    EXPECT_TRUE(dialogs.Texts().empty());
}
