// Tag edits of TIFF files in place: the page number and the colour name with
// the job name built from them, the private tags kept, and each edit all or
// nothing under disk faults at every step.
#include "inputs/tiff/TIFFFile.h"
#include "inputs/tiff/TIFFTagEdits.h"
#include "inputs/tiff/TIFFTags.h"

#include "support/FileFaults.h"
#include "support/TiffPages.h"
#include "OpenedForEdit.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using qvtest::COpenedForEdit;
using qvtest::CTiffFolder;
using qvtest::STiffPage;

namespace {

// "<digits>. rest" with another number, as the job manager's rule does.
TIFFJobNameRule Renumber(int page)
{
    // The number is captured by value because the rule outlives this call. A return of false means
    // there is nothing to rename, and that includes a name which already has this number, even
    // though out has been filled by then.
    return [page](char const* name, std::string* out) {
        std::string s = name;
        // In "3. Brochure" the dot and the first non-digit are both at 1, so the name matches. In
        // "3a. Brochure" they are at 2 and 1, so it is left alone.
        size_t dot = s.find(". ");
        if (dot == std::string::npos || dot == 0 || s.find_first_not_of("0123456789") != dot)
            return false;
        *out = std::to_string(page) + s.substr(dot);
        return *out != s;
    };
}

// "... (X)" with another mark.
TIFFJobNameRule Recolour(std::string mark)
{
    return [mark](char const* name, std::string* out) {
        std::string s = name;
        // Searching from the end changes only the last mark: "A (x) (C)" keeps its "(x)". The npos
        // test comes first, so back() is not reached on an empty name. Unlike Renumber, this rule
        // also returns true when the mark stays the same.
        size_t open = s.rfind(" (");
        if (open == std::string::npos || s.back() != ')')
            return false;
        *out = s.substr(0, open) + " (" + mark + ")";
        return true;
    };
}

struct STags {
    bool opened = false;
    std::string jobName, documentName, description;
    // Stays -1 when the tag is absent, which keeps that apart from a stored page number of 0.
    int page = -1;
    std::vector<uint8_t> creo;
};

STags TagsOf(std::string const& path, int jobNameTag = 0)
{
    STags t;
    // The tag setting is not tied to one file, so each call sets it again; otherwise the 65000 of
    // one check would carry over into the next.
    SetTIFFJobNameTag(jobNameTag);
    CTIFFFile file;
    if (!file.Open(path.c_str(), kTIFFRead))
        return t;
    t.opened = true;
    TIFF* tif = file.Handle();
    char const* text = nullptr;
    // The texts are copied into the result while the file is open, since the pointers refer to
    // memory that the open file owns.
    if (GetTIFFJobName(tif, &text, nullptr))
        t.jobName = text;
    if (GetTIFFText(tif, TIFFTAG_DOCUMENTNAME, &text))
        t.documentName = text;
    if (GetTIFFText(tif, TIFFTAG_IMAGEDESCRIPTION, &text))
        t.description = text;
    uint16_t page = 0, pages = 0;
    if (TIFFGetField(tif, TIFFTAG_PAGENUMBER, &page, &pages) == 1)
        t.page = page;
    uint8_t const* bytes = nullptr;
    uint32_t count = 0;
    if (GetTIFFBytes(tif, kTIFFTagCreoData, &bytes, &count))
        t.creo.assign(bytes, bytes + count);
    return t;
}

// The page's rows as the reader gives them (band by band).
std::vector<uint8_t> Pixels(std::string const& path)
{
    CRecordingDialogs dialogs;
    CTIFFPageBuffer page;
    std::vector<uint8_t> all;
    // An empty result stands for a page that did not open, so a test has to check that its first
    // reading is not empty before comparing a later one with it.
    if (!qvtest::OpenTiffPage(page, path))
        return all;
    for (int b = 0; b < page.BandCount(); ++b) {
        std::vector<uint8_t> rows = qvtest::BandRows(page, b, 0);
        all.insert(all.end(), rows.begin(), rows.end());
    }
    return all;
}

// The job name, page number 3, "Cyan" and the ten private bytes are repeated as the old values in
// the fault test below, so they must be changed together.
STiffPage Separation()
{
    STiffPage p;
    p.width = 100;
    p.height = 40;
    p.rowsPerStrip = 16;
    p.compression = COMPRESSION_CCITTFAX4;
    p.jobName = "3. Brochure (C)";
    p.pageNumber = 3;
    p.imageDescription = "Cyan";
    p.creo = {10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
    p.data = qvtest::PatternRows(p, 6);
    return p;
}

TEST(TiffTagEdits, ANewPageNumberRenamesTheJobAndKeepsEverythingElse)
{
    CTiffFolder folder;
    std::string path = folder.Write("sep.tif", Separation());
    std::vector<uint8_t> before = Pixels(path);
    ASSERT_FALSE(before.empty());
    ASSERT_TRUE(RewriteTIFFPageNumber(0, COpenedForEdit(path), 7, Renumber(7)));
    STags t = TagsOf(path);
    EXPECT_EQ(t.jobName, "7. Brochure (C)");
    EXPECT_EQ(t.page, 7);
    EXPECT_EQ(t.description, "Cyan");
    EXPECT_EQ(t.creo, (std::vector<uint8_t>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(Pixels(path), before);

    // A job name shorter than five characters stays; the number is set.
    STiffPage shortName = Separation();
    // Renumber would accept this name and turn it into "9. A", so it is the edit itself that
    // leaves short names alone.
    shortName.jobName = "3. A";
    std::string other = folder.Write("short.tif", shortName);
    ASSERT_TRUE(RewriteTIFFPageNumber(0, COpenedForEdit(other), 9, Renumber(9)));
    EXPECT_EQ(TagsOf(other).jobName, "3. A");
    EXPECT_EQ(TagsOf(other).page, 9);

    // A number the tag cannot hold changes nothing.
    std::string bytes = qvtest::ReadFileBytes(folder.Posix("sep.tif"));
    // The page number is stored in 16 bits, at most 65535. Renumber would happily build a name
    // from 70000 or -1, so the edit must refuse before it writes either tag.
    EXPECT_FALSE(RewriteTIFFPageNumber(0, COpenedForEdit(path), 70000, Renumber(70000)));
    EXPECT_FALSE(RewriteTIFFPageNumber(0, COpenedForEdit(path), -1, Renumber(-1)));
    EXPECT_EQ(qvtest::ReadFileBytes(folder.Posix("sep.tif")), bytes);
}

TEST(TiffTagEdits, TheConfiguredTagIsTheOneRenamed)
{
    CTiffFolder folder;
    STiffPage p = Separation();
    p.customTag = 65000;
    p.customText = "3. Configured (C)";
    std::string path = folder.Write("custom.tif", p);
    ASSERT_TRUE(RewriteTIFFPageNumber(65000, COpenedForEdit(path), 4, Renumber(4)));
    EXPECT_EQ(TagsOf(path, 65000).jobName, "4. Configured (C)");
    // The job name in the default tag must keep its old number: only the configured tag is
    // renamed.
    EXPECT_EQ(TagsOf(path, 0).jobName, "3. Brochure (C)");
}

TEST(TiffTagEdits, AColourNameOfAnyLengthReachesImageDescriptionOfMarkedFiles)
{
    CTiffFolder folder;
    std::string marked = folder.Write("marked.tif", Separation());
    ASSERT_TRUE(RewriteTIFFColorName(0, COpenedForEdit(marked), "Red", Recolour("Red")));
    STags t = TagsOf(marked);
    EXPECT_EQ(t.description, "Red");
    EXPECT_EQ(t.jobName, "3. Brochure (Red)");
    EXPECT_EQ(t.creo.size(), 10u);

    // Without 32781 or 34756 ImageDescription is not the colour's place; a
    // job name from DocumentName is still written.
    STiffPage plain = Separation();
    plain.jobName = qvtest::STiffText();
    plain.creo.clear();
    plain.documentName = "3. Leaflet (C)";
    std::string unmarked = folder.Write("plain.tif", plain);
    ASSERT_TRUE(RewriteTIFFColorName(0, COpenedForEdit(unmarked), "Orange", Recolour("Orange")));
    EXPECT_EQ(TagsOf(unmarked).description, "Cyan");
    EXPECT_EQ(TagsOf(unmarked).documentName, "3. Leaflet (Orange)");

    // Nothing to change: the file is not touched.
    plain.documentName = "Job";
    std::string nothing = folder.Write("nothing.tif", plain);
    std::string bytes = qvtest::ReadFileBytes(folder.Posix("nothing.tif"));
    EXPECT_TRUE(RewriteTIFFColorName(0, COpenedForEdit(nothing), "Gold", Recolour("Gold")));
    EXPECT_EQ(qvtest::ReadFileBytes(folder.Posix("nothing.tif")), bytes);
}

TEST(TiffTagEdits, AFileThatIsNotThereOrNoTIFFIsNotEdited)
{
    CTiffFolder folder;
    EXPECT_FALSE(RewriteTIFFPageNumber(0, COpenedForEdit(folder.HFS("missing.tif")), 5, Renumber(5)));
    EXPECT_FALSE(RewriteTIFFColorName(0, COpenedForEdit(folder.HFS("missing.tif")), "Red", Recolour("Red")));
    qvtest::WriteFileBytes(folder.Posix("text.tif"), "II*\0 not a directory");
    EXPECT_FALSE(RewriteTIFFPageNumber(0, COpenedForEdit(folder.HFS("text.tif")), 5, Renumber(5)));
    EXPECT_EQ(qvtest::ReadFileBytes(folder.Posix("text.tif")), "II*\0 not a directory");
}

TEST(TiffTagEdits, AFaultAtAnyStepLeavesTheOldValuesOrTheNew)
{
    CTiffFolder folder;
    std::string path = folder.Write("sep.tif", Separation());
    std::string original = qvtest::ReadFileBytes(folder.Posix("sep.tif"));
    std::vector<uint8_t> pixels = Pixels(path);
    struct SEdit {
        char const* what;
        std::function<bool()> run;
        std::string newJob;
        int newPage;
        std::string newDescription;
    } const edits[] = {
        {"page number", [&] { return RewriteTIFFPageNumber(0, COpenedForEdit(path), 8, Renumber(8)); }, "8. Brochure (C)", 8,
         "Cyan"},
        {"colour name", [&] { return RewriteTIFFColorName(0, COpenedForEdit(path), "Gold", Recolour("Gold")); },
         "3. Brochure (Gold)", 3, "Gold"},
    };
    for (SEdit const& edit : edits) {
        SCOPED_TRACE(edit.what);
        qvtest::WriteFileBytes(folder.Posix("sep.tif"), original);
        // A first run without faults counts the file calls made under the folder, so the loop
        // below can break each of them in turn. It edits the file, which is why every later run
        // begins by restoring it.
        int steps = CountFileCalls([&] { edit.run(); }, folder.Posix(""));
        // Guards against an empty loop: if the calls were not being counted, the test would pass
        // without trying a single fault.
        ASSERT_GT(steps, 2);
        for (bool crash : {true, false})
            for (int k = 1; k <= steps; ++k) {
                qvtest::WriteFileBytes(folder.Posix("sep.tif"), original);
                bool ok;
                {
                    // The faults end with this block, before the tags and pixels are read back;
                    // otherwise the checks could hit the fault themselves.
                    CFileFaults faults;
                    faults.OnlyUnder(folder.Posix(""));
                    if (crash)
                        faults.CrashAt(k);
                    else
                        faults.FailAt(k);
                    ok = edit.run();
                }
                STags t = TagsOf(path);
                ASSERT_TRUE(t.opened) << (crash ? "crash" : "failure") << " at step " << k;
                // All three values must come from the same side. A new page number with the old
                // job name matches neither isNew nor isOld and fails.
                bool isNew = t.page == edit.newPage && t.jobName == edit.newJob && t.description == edit.newDescription;
                bool isOld = t.page == 3 && t.jobName == "3. Brochure (C)" && t.description == "Cyan";
                EXPECT_TRUE(isOld || isNew) << (crash ? "crash" : "failure") << " at step " << k;
                // This holds one way only: success requires the new values, but a failed run may
                // leave either set, as the fault can strike after the change has taken effect.
                if (ok) {
                    EXPECT_TRUE(isNew) << "reported written at step " << k;
                }
                EXPECT_EQ(t.creo.size(), 10u);
                EXPECT_EQ(Pixels(path), pixels) << k;
            }
    }
}

} // namespace
