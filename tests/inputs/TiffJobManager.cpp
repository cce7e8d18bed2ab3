// The TIFF kind's job manager and what it makes: the tag edits with the
// input's job-name tag and the job-name rules, the kind's page buffers, scan,
// access and down-sample managers, and reduction levels of TIFF files, which
// are rebuilt when the file is newer than they are.
#include "inputs/cache/LevelFiles.h"
#include "inputs/tiff/TIFFAccessManager.h"
#include "inputs/tiff/TIFFConnection.h"
#include "inputs/tiff/TIFFDownSampleManager.h"
#include "inputs/tiff/TIFFFile.h"
#include "inputs/tiff/TIFFJobManager.h"
#include "inputs/tiff/TIFFPageBuffer.h"
#include "inputs/tiff/TIFFScanManager.h"
#include "inputs/tiff/TIFFTags.h"

#include "inputs/ScanManager.h"
#include "platform/RecordingDialogs.h"
#include "support/TiffPages.h"
#include "OpenedForEdit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace fs = std::filesystem;
using qvtest::CTiffFolder;
using qvtest::STiffPage;

namespace {

// Both sides of the tests use this number: the fixture writes its custom text under it, the input
// is told to use it, and TagsOf reads it back.
constexpr uint32_t kConfiguredTag = 65000;

// What a file holds after an edit. A tag that is absent, or a file that doesn't open, leaves the
// default: an empty string, or -1 for the page.
struct STags {
    std::string configured, creoName, description;
    int page = -1;
};

// Opens the file afresh, so the tests compare what an edit stored on disk and not what a job
// manager remembers.
STags TagsOf(std::string const& path)
{
    STags t;
    CTIFFFile file;
    // 65000 is not one of the tags libtiff knows by itself, so the number is set before the file
    // is opened and the tag is asked for.
    SetTIFFJobNameTag(kConfiguredTag);
    if (!file.Open(path.c_str(), kTIFFRead))
        return t;
    TIFF* tif = file.Handle();
    // One pointer serves the three reads. Each text is copied into a string at once, so the result
    // holds nothing that belongs to the open file.
    char const* text = nullptr;
    if (GetTIFFText(tif, kConfiguredTag, &text))
        t.configured = text;
    if (GetTIFFText(tif, kTIFFTagJobName, &text))
        t.creoName = text;
    if (GetTIFFText(tif, TIFFTAG_IMAGEDESCRIPTION, &text))
        t.description = text;
    // PageNumber holds two values, the page and the total, and libtiff fills both, so both need a
    // variable although just the page is kept.
    uint16_t page = 0, pages = 0;
    if (TIFFGetField(tif, TIFFTAG_PAGENUMBER, &page, &pages) == 1)
        t.page = page;
    return t;
}

// Both name tags carry the form "page. name (colour)" but with different names, so a test can tell
// which of the two an edit changed.
STiffPage Separation()
{
    STiffPage p;
    p.width = 100;
    p.height = 40;
    p.rowsPerStrip = 16;
    p.compression = COMPRESSION_PACKBITS;
    p.jobName = "3. Brochure (C)";
    p.customTag = kConfiguredTag;
    p.customText = "3. Configured (C)";
    p.pageNumber = 3;
    p.imageDescription = "Cyan";
    // The rows are made last because PatternRows takes the page description, here 100 by 40
    // pixels, as its argument.
    p.data = qvtest::PatternRows(p, 4);
    return p;
}

// The edits run one after another on the same file, so each expectation includes what the earlier
// ones left: page 3 becomes 12, then the name and colour change, then page 5 goes to the other
// name tag.
TEST(TiffJobManager, EditsRenameTheJobInTheInputsTagByTheJobNameRules)
{
    CTiffFolder folder;
    std::string path = folder.Write("sep.tif", Separation());
    CTIFFConnection input;
    input.SetJobNameTag(int(kConfiguredTag));
    CTIFFJobManager jobs(nullptr);

    ASSERT_TRUE(jobs.ChangePageNumber(&input, qvtest::COpenedForEdit(path), 12));
    STags t = TagsOf(path);
    // Just the leading number changes; the name and the colour in brackets stay. Tag 32781 keeps
    // its old 3 because the input names another tag.
    EXPECT_EQ(t.configured, "12. Configured (C)");
    EXPECT_EQ(t.creoName, "3. Brochure (C)");
    EXPECT_EQ(t.page, 12);

    // A colour of four letters reaches ImageDescription too (the file keeps
    // its colour there: it has tag 32781).
    ASSERT_TRUE(jobs.ChangeJobColorName(&input, qvtest::COpenedForEdit(path), "Leaflet", "Gold"));
    t = TagsOf(path);
    EXPECT_EQ(t.configured, "12. Leaflet (Gold)");
    EXPECT_EQ(t.creoName, "3. Brochure (C)");
    EXPECT_EQ(t.description, "Gold");
    // A process colour is shortened to its letter in the name, Magenta to M, where Gold above was
    // written out.
    ASSERT_TRUE(jobs.ChangeJobColorName(&input, qvtest::COpenedForEdit(path), "Leaflet", "Magenta"));
    EXPECT_EQ(TagsOf(path).configured, "12. Leaflet (M)");

    // Without an input (or with no tag configured) the name is 32781's.
    ASSERT_TRUE(jobs.ChangePageNumber(nullptr, qvtest::COpenedForEdit(path), 5));
    t = TagsOf(path);
    EXPECT_EQ(t.creoName, "5. Brochure (C)");
    // The configured tag still says 12 while PageNumber now says 5: an edit without an input
    // leaves that tag alone.
    EXPECT_EQ(t.configured, "12. Leaflet (M)");
    EXPECT_EQ(t.page, 5);

    // A file that can't be opened makes both kinds of edit return false.
    EXPECT_FALSE(jobs.ChangePageNumber(&input, qvtest::COpenedForEdit(folder.HFS("missing.tif")), 2));
    EXPECT_FALSE(jobs.ChangeJobColorName(&input, qvtest::COpenedForEdit(folder.HFS("missing.tif")), "Leaflet", "Orange"));
}

TEST(TiffJobManager, TheKindsObjectsAreMadeByItsFactories)
{
    CTIFFConnection input;
    // The factories hand back plain pointers, which the test takes into unique_ptr so that they
    // are deleted.
    std::unique_ptr<CJobManager> jobs(input.NewJobManager(nullptr));
    // ASSERT rather than EXPECT, because the next lines call through the pointer.
    ASSERT_NE(dynamic_cast<CTIFFJobManager*>(jobs.get()), nullptr);
    EXPECT_STREQ(jobs->ConnectionName(), "QVTIFF");
    std::unique_ptr<CPageBuffer> page(jobs->NewPageBuffer());
    EXPECT_NE(dynamic_cast<CTIFFPageBuffer*>(page.get()), nullptr);
    std::vector<std::unique_ptr<CScanManager>> scans = jobs->NewScanManagers(3);
    ASSERT_EQ(scans.size(), 3u);
    for (auto const& scan : scans) {
        ASSERT_NE(dynamic_cast<CTIFFScanManager*>(scan.get()), nullptr);
        std::unique_ptr<CPageBuffer> read(scan->NewPageBuffer());
        EXPECT_NE(dynamic_cast<CTIFFPageBuffer*>(read.get()), nullptr);
    }
    std::unique_ptr<CDownSampleManager> levels(jobs->NewDownSampleManager());
    ASSERT_NE(dynamic_cast<CTIFFDownSampleManager*>(levels.get()), nullptr);
    EXPECT_STREQ(levels->ConnectionName(), "QVTIFF");
    // The file's date counts for this kind's levels; the down-sample test below shows the effect.
    EXPECT_TRUE(levels->CheckCacheDate());
    EXPECT_FALSE(levels->ExtensionMakesUnique());

    std::unique_ptr<CAccessManager> access(input.NewAccessManager(nullptr));
    auto* tiffAccess = dynamic_cast<CTIFFAccessManager*>(access.get());
    ASSERT_NE(tiffAccess, nullptr);
    EXPECT_STREQ(tiffAccess->InputName(), "QVTIFF");
    EXPECT_STREQ(tiffAccess->GetDBFilename(false), "QVTIFF:QVPageSetups");
}

// Drives a started build to its end by asking for the status and doing one step of bands at a
// time. Done bands still need EndDownSample, whose result becomes the result here; a failed status
// or a failed step gives false.
bool RunBuild(CDownSampleManager& m)
{
    // The limit turns a build that never reaches an end state into a failed test instead of a
    // hang.
    for (int guard = 0; guard < 100000; ++guard) {
        int s = m.DownSampleStatus();
        if (s == kDownSampleBandsDone)
            return m.EndDownSample();
        // Idle after a successful start means there is nothing left to build, which counts as
        // success.
        if (s == kDownSampleIdle)
            return true;
        if (s == kDownSampleFailed || !m.DownSampleBands(false))
            return false;
    }
    return false;
}

TEST(TiffDownSample, LevelsOfATIFFFileAreNamedAfterItAndRebuiltWhenItIsNewer)
{
    CTiffFolder folder;
    fs::create_directories(folder.Posix("Work"));
    STiffPage p;
    p.width = 2100;
    p.height = 1100;
    p.rowsPerStrip = 64;
    p.compression = COMPRESSION_LZW;
    p.data = qvtest::PatternRows(p, 9);
    ASSERT_FALSE(folder.Write("page1.tif", p).empty());
    std::string posix = folder.Posix("page1.tif");
    // The date is set two hours back, which leaves room to move it forward later and still stay in
    // the past.
    fs::last_write_time(posix, fs::file_time_type::clock::now() - std::chrono::hours(2));
    std::string in = folder.HFS(""), work = folder.HFS("Work:");

    CRecordingDialogs dialogs;
    CTIFFDownSampleManager m(nullptr);
    ASSERT_TRUE(m.StartDownSample(in.c_str(), "page1.tif", 0, 4, 0, false, 0, 0, 3, 12, work.c_str()))
        << (dialogs.Texts().empty() ? "" : dialogs.Texts()[0]);
    ASSERT_TRUE(RunBuild(m));
    std::string level;
    ASSERT_TRUE(m.FactorFileName(8, &level));
    EXPECT_NE(level.find("QVTIFF"), std::string::npos) << level;
    // Named after the file, and after its place (the low 32 bits of the place's hash).
    char tag[16];
    std::snprintf(tag, sizeof tag, "~%08X", unsigned(uint64_t(SourcePlace(in + "page1.tif")) & 0xFFFFFFFFu));
    // 19 characters are the 6 of ":page1", the 9 of the tilde with eight hex digits, and the 4 of
    // ".PGB".
    EXPECT_EQ(level.substr(level.size() - 19), std::string(":page1") + tag + ".PGB") << level;
    EXPECT_TRUE(m.LevelFileCurrent(8));

    // The same file dated later: its levels no longer serve and are rebuilt.
    fs::last_write_time(posix, fs::last_write_time(posix) + std::chrono::minutes(10));
    // The file is now dated 1 hour 50 minutes ago, still before the level was written, so the
    // check can't rest on comparing the file's date with the time of the build.
    EXPECT_FALSE(m.LevelFileCurrent(8));
    ASSERT_TRUE(m.StartDownSample(in.c_str(), "page1.tif", 0, 4, 0, false, 0, 0, 3, 12, work.c_str()));
    // Started, not idle: the second start with the same arguments has found work to do.
    EXPECT_EQ(m.DownSampleStatus(), kDownSampleStarted);
    ASSERT_TRUE(RunBuild(m));
    EXPECT_TRUE(m.LevelFileCurrent(8));
    EXPECT_TRUE(dialogs.Texts().empty());
}

} // namespace
