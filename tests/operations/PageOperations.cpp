// Merge, clean, crop and knock-out run on test-kind page files through the
// operation framework: outputs read back and compared with per-pixel
// references, the inputs each operation refuses, and what a failed run
// leaves behind (no temporary file, sources unchanged).
#include "operations/PageOperations.h"

#include "database/Status.h"
#include "platform/RecordingDialogs.h"
#include "support/FileFaults.h"
#include "support/FilesTestSupport.h"
#include "support/FolderTree.h"
#include "support/OperationFakes.h"
#include "support/OperationFixtures.h"
#include "operations/OperationReferences.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

using namespace qvtest;

namespace {

// Runs the managers on test-kind pages, whose writers can be told to fail. Put writes a source,
// Add records it with a ".tmp" beside it, and Result or TempExists looks at that ".tmp" after the
// run. The dialogs keep the texts shown and the helper keeps the progress, both for the length of
// one test.
class PageOperations : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Folder.Valid());
        // The writer script is shared by the whole program, not held by the fixture. It is cleared
        // before and after each test, so a failure scripted in one cannot reach the writers of
        // another.
        TestWriterScript() = STestWriterScript();
    }
    void TearDown() override { TestWriterScript() = STestWriterScript(); }

    // Source and result share the name up to the last dot, so "S0.qvt" gives "S0.tmp".
    std::string Temp(std::string const& name) const { return name.substr(0, name.rfind('.')) + ".tmp"; }

    // The raster supplies the pixels and their storage; base supplies what a raster does not hold,
    // such as polarity, family, band height and version.
    void Put(std::string const& name, SRaster const& r, STestPageFile const& base = STestPageFile())
    {
        WriteRasterFile(m_Folder.Posix(name), r, base);
    }

    // Adds a separation with the operation's defaults, changed by edit.
    bool Add(COperationManager& op, std::string const& name,
             std::function<void(SOperationDetails&)> const& edit = nullptr, int ordinal = 0)
    {
        SOperationDetails d;
        // The defaults come first because they fill the whole record; paths and names are set over
        // them, and edit has the last word.
        op.GetOperationDetails(&d);
        d.sepOrdinal = ordinal;
        CopyStringField(d.sourcePath, m_Folder.HFS(name).c_str(), kOperationPathSize);
        CopyStringField(d.tempPath, m_Folder.HFS(Temp(name)).c_str(), kOperationPathSize);
        CopyStringField(d.sepName, name.c_str(), kOperationNameSize);
        CopyStringField(d.colorName, "Black", kOperationColorNameSize);
        if (edit)
            edit(d);
        // The operation takes over the page buffer, also when it refuses the separation, so the
        // test has nothing to delete.
        return op.AddSeparation(new CTestKindPageBuffer, d);
    }

    // Joins the dialog texts recorded so far, one to a line, for use as the message of a failed
    // assertion.
    std::string Shown() const
    {
        std::string all;
        for (std::string const& t : m_Dialogs.Texts())
            all += t + "\n";
        return all;
    }

    SRaster Result(std::string const& name) { return ReadRasterFile(m_Folder.HFS(Temp(name))); }
    bool TempExists(std::string const& name) { return std::filesystem::exists(m_Folder.Posix(Temp(name))); }

    CScratchFolder m_Folder;
    CRecordingDialogs m_Dialogs;
    CScriptedCoreHelper m_Helper;
};

// The other fields keep their defaults, bands of 32 lines among them; tests that need other bands
// change the returned value.
STestPageFile Negated(bool negate, int family = 5)
{
    STestPageFile f;
    f.negate = negate;
    f.family = family;
    return f;
}

// ---- Merge -----------------------------------------------------------------------------

TEST_F(PageOperations, MergeCombinesByEachInputsPolarityIntoTheFirstAtBothDepths)
{
    // Odd widths (pad bits merged too), 8-bit lines of 36 bytes, and a short
    // last band (70 lines in bands of 32).
    struct Case {
        int width, depth, packing;
    } const cases[] = {{33, 1, 32}, {1000, 1, 32}, {31, 1, 32}, {35, 8, 4}};
    for (Case const& c : cases) {
        for (bool imageType : {false, true}) {
            // Only the middle input is negative, so every merge combines one input by each of the
            // two rules.
            bool const negate[3] = {false, true, false};
            SRaster in[3];
            for (int k = 0; k < 3; ++k) {
                in[k] = SRaster(c.width, 70, c.depth, c.packing, true);
                in[k].Fill(unsigned(c.width + 10 * k));
                Put("S" + std::to_string(k) + ".qvt", in[k], Negated(negate[k]));
            }
            CStatusManager status;
            // The choice must be in the status before the separations are added, because their
            // records copy it at that moment.
            status.ImageType(imageType);
            CMergeManager op;
            op.SetStatusManager(&status);
            ASSERT_TRUE(op.InitOperation(nullptr));
            for (int k = 0; k < 3; ++k)
                ASSERT_TRUE(Add(op, "S" + std::to_string(k) + ".qvt", nullptr, k)) << Shown() << c.width;
            status.ImageType(!imageType); // the record keeps the operator's choice
            ASSERT_TRUE(op.RunOperation(&m_Helper));
            // The run stores the record's choice back into the status, which undoes the flip made
            // just before it.
            EXPECT_EQ(status.ImageType(), imageType);

            // The first input is the starting value and the others are folded in by their order.
            // The order counts, because one of them is combined by OR and the other by AND.
            SRaster want = in[0];
            for (int k = 1; k < 3; ++k) {
                // A set bit is ink when polarity and imageType differ. With imageType false, input
                // 1 (negative) is merged by OR and input 2 (positive) by AND; with imageType true
                // it is the other way round. The first input's polarity is not asked.
                bool const setIsInk = negate[k] != imageType;
                for (int y = 0; y < want.height; ++y)
                    for (int64_t x = 0; x < want.LinePixels(); ++x) {
                        // Eight-bit samples use the larger or smaller value where one-bit pixels
                        // use OR or AND: 200 and 90 give 200 when high values are ink, otherwise
                        // 90.
                        int const a = want.Get(x, y), b = in[k].Get(x, y);
                        want.Set(x, y, c.depth == 1 ? (setIsInk ? (a | b) : (a & b))
                                                    : (setIsInk ? std::max(a, b) : std::min(a, b)));
                    }
            }
            SRaster got = Result("S0.qvt");
            EXPECT_EQ(got.width, c.width);
            EXPECT_EQ(got.height, 70);
            EXPECT_EQ(got.bytes, want.bytes) << c.width << " depth " << c.depth << " imageType " << imageType;
            // The merge writes one page, in the first input's place; the other inputs must not get
            // even an empty temporary file.
            EXPECT_FALSE(TempExists("S1.qvt"));
            EXPECT_FALSE(TempExists("S2.qvt"));
            std::filesystem::remove(m_Folder.Posix("S0.tmp"));
        }
    }
    // Progress once per band of the output: 3 bands, then the next case's.
    ASSERT_GE(m_Helper.progress.size(), 3u);
    // The helper gathers the calls of all cases, so the first three belong to the first one: 70
    // lines make bands of 32, 32 and 6, reported as 0, 1 and 2 of 3.
    EXPECT_EQ(m_Helper.progress[0].value, 0);
    EXPECT_EQ(m_Helper.progress[2].value, 2);
    EXPECT_EQ(m_Helper.progress[2].maximum, 3);
}

TEST_F(PageOperations, MergeAndKnockoutRefuseSourcesTheyCannotCombine)
{
    SRaster base(64, 40, 1, 32, true);
    Put("A.qvt", base);
    struct Case {
        char const* what;
        // Each case changes one property, of the raster or of the file's fields, so a refusal can
        // be traced to that property.
        std::function<void(SRaster&, STestPageFile&)> change;
        bool merge, knockout;
    } const cases[] = {
        {"same", [](SRaster&, STestPageFile&) {}, true, true},
        {"width", [](SRaster& r, STestPageFile&) { r = SRaster(65, 40, 1, 32, true); }, false, false},
        {"height", [](SRaster& r, STestPageFile&) { r = SRaster(64, 41, 1, 32, true); }, false, false},
        {"packing", [](SRaster& r, STestPageFile&) { r = SRaster(64, 40, 1, 8, true); }, false, false},
        {"byte order", [](SRaster& r, STestPageFile&) { r = SRaster(64, 40, 1, 32, false); }, false, false},
        {"band height", [](SRaster&, STestPageFile& f) { f.bandHeight = 16; }, false, false},
        {"version", [](SRaster&, STestPageFile& f) { f.version = 2; }, false, false},
        {"depth", [](SRaster& r, STestPageFile&) { r = SRaster(64, 40, 8, 4, true); }, false, false},
    };
    for (Case const& c : cases) {
        // Both start afresh for every case, so no change carries over to the next.
        SRaster r = base;
        STestPageFile f;
        c.change(r, f);
        Put("B.qvt", r, f);
        CMergeManager merge;
        // The first source sets what later ones must match, so it has to be accepted before the
        // second Add means anything.
        ASSERT_TRUE(Add(merge, "A.qvt"));
        EXPECT_EQ(Add(merge, "B.qvt"), c.merge) << c.what;
        // The knock-out gets a manager of its own and the same two files, so its answers do not
        // depend on the merge's.
        CKnockoutManager knockout;
        ASSERT_TRUE(Add(knockout, "A.qvt"));
        EXPECT_EQ(Add(knockout, "B.qvt"), c.knockout) << c.what;
    }
}

// ---- Clean -----------------------------------------------------------------------------

TEST_F(PageOperations, CleanMatchesThePixelRuleOverBandsBothOrdersAndInkSenses)
{
    struct Case {
        int width, height, bandHeight, packing;
        // A stored 1 is ink when negate and imageType differ. Negative with imageType true and
        // positive with imageType false both make the 0 bits ink.
        bool high, negate, imageType;
        // cleanType 1 is the eight-neighbour rule and 2 the four-neighbour one, and family 1 is
        // RGB, as the reference call below reads them.
        int family, cleanType;
    } const cases[] = {
        {1, 1, 32, 32, true, false, true, 5, 1},      // one line: written whole
        {33, 33, 32, 32, false, false, true, 5, 2},   // last band of one line
        {31, 70, 32, 8, true, false, false, 5, 1},    // ink as 0 bits
        {1000, 65, 16, 32, false, true, true, 2, 2},  // ink as 0 bits
        {100, 40, 7, 32, true, false, true, 1, 1},    // RGB: the view's outside is a stored 1
        {95, 61, 61, 32, true, false, true, 1, 2},    // RGB, four neighbours
        {95, 61, 16, 32, false, true, true, 1, 2},    // RGB, ink as 0 bits
        {40, 9, 4, 32, true, false, false, 0, 1},     // Gray, ink as 0 bits
        {64, 64, 32, 32, true, false, true, 5, 1},
    };
    for (Case const& c : cases) {
        SRaster r(c.width, c.height, 1, c.packing, c.high);
        r.Fill(unsigned(c.width * 7 + c.height), 0.1);
        STestPageFile f = Negated(c.negate, c.family);
        f.bandHeight = c.bandHeight;
        Put("C.qvt", r, f);
        CCleanManager op;
        ASSERT_TRUE(Add(op, "C.qvt", [&](SOperationDetails& d) {
            d.imageType = c.imageType;
            d.cleanType = c.cleanType;
        }));
        ASSERT_TRUE(op.RunOperation(nullptr));
        SRaster got = Result("C.qvt");
        // The comparison takes whole stored lines, so bits beyond the page's width must agree with
        // the reference too.
        EXPECT_EQ(got.bytes, ViewCleanReference(r, c.negate, c.imageType, c.family == 1, c.cleanType == 1).bytes)
            << c.width << "x" << c.height << " band " << c.bandHeight << " family " << c.family;
        std::filesystem::remove(m_Folder.Posix("C.tmp"));
    }
}

TEST_F(PageOperations, CleanStoresTheLastChoicesAndRefusesEightBitSources)
{
    SRaster r(40, 10, 1, 32, true);
    Put("A.qvt", r);
    Put("B.qvt", r);
    CStatusManager status;
    // The status begins with the opposite of what the last record will hold, so the values stored
    // by the run can be told from these.
    status.CleanType(kCleanEightNeighbour);
    status.ImageType(true);
    CCleanManager op;
    op.SetStatusManager(&status);
    SOperationDetails defaults;
    op.GetOperationDetails(&defaults);
    EXPECT_EQ(defaults.operationType, kOperationTypeClean);
    EXPECT_TRUE(defaults.replaceOriginal);
    EXPECT_EQ(defaults.cleanType, kCleanEightNeighbour);
    EXPECT_TRUE(defaults.imageType);
    // The first separation keeps the defaults and the second changes both choices. The checks
    // after the run therefore show that the last record decides what is stored.
    ASSERT_TRUE(Add(op, "A.qvt"));
    ASSERT_TRUE(Add(op, "B.qvt", [](SOperationDetails& d) {
        d.cleanType = kCleanFourNeighbour;
        d.imageType = false;
    }));
    ASSERT_TRUE(op.RunOperation(nullptr));
    EXPECT_EQ(status.CleanType(), kCleanFourNeighbour);
    EXPECT_FALSE(status.ImageType());

    Put("E.qvt", SRaster(40, 10, 8, 4, true));
    CCleanManager eight;
    // The depth is checked when the separation is added, so an eight-bit page never reaches a run.
    EXPECT_FALSE(Add(eight, "E.qvt"));
}

// ---- Crop ------------------------------------------------------------------------------

TEST_F(PageOperations, CropCutsTheClosedRectangleFromAnyBand)
{
    struct Case {
        int width, height, depth, packing;
        bool high;
        // Each side becomes the typed size plus one, but no more than the page has left. At 13,40
        // a 50x37 rectangle gives 51x38; at 5,31 on 100 x 90 both sides already end at the edge
        // and stay 95x59. Top 31 is the last line of the first band and top 40 lies inside the
        // second.
        int left, top, cropWidth, cropHeight;
    } const cases[] = {
        {100, 90, 1, 32, true, 0, 0, 100, 90},    // the whole page: a copy
        {100, 90, 1, 32, true, 13, 40, 50, 37},   // top in mid-band, unaligned left: 51 x 38
        {100, 90, 1, 32, false, 5, 31, 95, 59},   // low byte first, to the page's edges
        {1000, 70, 1, 32, true, 8, 0, 100, 70},   // aligned left: one wider
        {33, 65, 8, 4, true, 3, 33, 29, 1},       // 8-bit, one line: 30 x 2
        {33, 65, 8, 4, true, 3, 64, 29, 1},       // 8-bit, the last line: stays one line
        {100, 90, 1, 32, true, 50, 0, 50, 90},    // right half of a split page
        {100, 90, 1, 32, false, 0, 0, 99, 89},    // one short of the page: the page again
    };
    for (Case const& c : cases) {
        SRaster r(c.width, c.height, c.depth, c.packing, c.high);
        r.Fill(unsigned(c.left * 100 + c.top));
        Put("K.qvt", r);
        CCropManager op;
        // Must name the page's real size, since the record's defaults are made from it when the
        // separation is added.
        op.SetCropSource(c.width, c.height, 2400, 2400, 0);
        ASSERT_TRUE(Add(op, "K.qvt", [&](SOperationDetails& d) {
            d.cropLeft = c.left;
            d.cropTop = c.top;
            d.cropWidth = c.cropWidth;
            d.cropHeight = c.cropHeight;
        })) << Shown();
        ASSERT_TRUE(op.RunOperation(&m_Helper)) << Shown();
        SRaster got = Result("K.qvt");
        SRaster const want = ClosedCropReference(r, c.left, c.top, c.cropWidth, c.cropHeight);
        EXPECT_EQ(got.width, want.width);
        EXPECT_EQ(got.height, want.height);
        // The bytes also cover the end of each line, where an unaligned left edge shifts new
        // pixels in.
        EXPECT_EQ(got.bytes, want.bytes) << c.left << "," << c.top << " " << c.cropWidth << "x" << c.cropHeight;
        // The record is grown with it: the runner sizes the page from it.
        SOperationDetails d;
        ASSERT_TRUE(op.GetDetails(0, &d));
        EXPECT_EQ(d.cropWidth, want.width);
        EXPECT_EQ(d.cropHeight, want.height);
        // Only the size is adjusted by the run; the corner stays where it was typed.
        EXPECT_EQ(d.cropLeft, c.left);
        EXPECT_EQ(d.cropTop, c.top);
        std::filesystem::remove(m_Folder.Posix("K.tmp"));
    }
}

TEST_F(PageOperations, CropDefaultsToThePageAndRefusesARectangleOutsideIt)
{
    CCropManager op;
    // Width and height differ, and so do the two resolutions, so swapped fields would be noticed
    // below.
    op.SetCropSource(321, 123, 1200, 2400, 2);
    SOperationDetails d;
    op.GetOperationDetails(&d);
    EXPECT_EQ(d.operationType, kOperationTypeCrop);
    EXPECT_EQ(d.cropLeft, 0);
    EXPECT_EQ(d.cropTop, 0);
    EXPECT_EQ(d.cropWidth, 321);
    EXPECT_EQ(d.imageWidth, 321);
    EXPECT_EQ(d.cropHeight, 123);
    EXPECT_EQ(d.imageHeight, 123);
    EXPECT_EQ(d.xResolution, 1200);
    EXPECT_EQ(d.yResolution, 2400);
    EXPECT_EQ(d.units, 2);
    EXPECT_TRUE(d.replaceOriginal);

    SRaster r(100, 90, 1, 32, true);
    Put("K.qvt", r);
    // The page is 100 x 90. The first two boxes pass an edge by one pixel: 1 + 100 = 101 and 1 +
    // 90 = 91. The next has a negative left and two are empty. In the last, top plus height does
    // not fit an int; wrapped to 32 bits it would be -32 and seem to lie on the page.
    for (std::array<int, 4> const box : {std::array<int, 4>{1, 0, 100, 90}, {0, 1, 100, 90}, {-1, 0, 10, 10},
                                         {0, 0, 0, 10}, {0, 0, 10, 0}, {0, 0x7FFFFFF0, 10, 0x7FFFFFF0}}) {
        // Named copies: a lambda may not capture structured bindings (C++20 as clang 14 has it).
        int const left = box[0], top = box[1], w = box[2], h = box[3];
        CCropManager bad;
        // Add accepts the box whatever it is; the rectangle is tested only when the operation
        // runs.
        ASSERT_TRUE(Add(bad, "K.qvt", [&](SOperationDetails& x) {
            x.cropLeft = left;
            x.cropTop = top;
            x.cropWidth = w;
            x.cropHeight = h;
        }));
        EXPECT_FALSE(bad.RunOperation(nullptr)) << left << "," << top << " " << w << "x" << h;
        // A refused rectangle must leave no output behind, not even an unfinished one.
        EXPECT_FALSE(TempExists("K.qvt"));
    }
}

// ---- Knock-out ---------------------------------------------------------------------------

TEST_F(PageOperations, KnockoutKeepsInkInTheFirstByOrderAndCommonInkEverywhere)
{
    // Ink is each page's own (1 bits, 0 bits on a negative page) whatever
    // the record's imageType, which belongs to merge and clean.
    for (bool option : {false, true}) {
        for (bool imageType : {false, true}) {
            std::vector<bool> const negate = {false, true, false};
            std::vector<SRaster> in(3);
            for (int k = 0; k < 3; ++k) {
                in[size_t(k)] = SRaster(37, 50, 1, 32, true);
                in[size_t(k)].Fill(unsigned(100 + k), 0.5);
                STestPageFile f = Negated(negate[size_t(k)]);
                // 50 lines in bands of 16 end with a band of two lines.
                f.bandHeight = 16;
                Put("N" + std::to_string(k) + ".qvt", in[size_t(k)], f);
            }
            CKnockoutManager op;
            for (int k = 0; k < 3; ++k)
                ASSERT_TRUE(Add(op, "N" + std::to_string(k) + ".qvt", [&](SOperationDetails& d) {
                    // Both values of imageType are compared with the same reference, which does
                    // not take it as an argument, so any influence on the result would show.
                    d.imageType = imageType;
                    d.knockoutOption = option;
                }, k));
            ASSERT_TRUE(op.RunOperation(nullptr));
            // Processing order: selection order with the option, else reversed.
            std::vector<int> const order = option ? std::vector<int>{0, 1, 2} : std::vector<int>{2, 1, 0};
            // Result k is compared with want[k] in either order, because the reference numbers its
            // pages like the inputs.
            std::vector<SRaster> const want = KnockoutReference(in, negate, order);
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(Result("N" + std::to_string(k) + ".qvt").bytes, want[size_t(k)].bytes)
                    << "option " << option << " imageType " << imageType << " input " << k;
            // The records follow their inputs, whatever the order.
            SOperationDetails d;
            CRIPJob job;
            job.SetLocation(kScanPathInput);
            CRIPSep sep;
            sep.SetFileName("N2.qvt");
            // The record is looked up by the path that the folder, the job's location and the file
            // name make together. Without the option N2 is processed first, yet its record must
            // still carry the ordinal 2 it was added with.
            op.FindSeparationDetails(&job, &sep, m_Folder.HFS().c_str(), &d);
            EXPECT_EQ(d.sepOrdinal, 2);
        }
    }
}

TEST_F(PageOperations, KnockoutOfOneSeparationCopiesItAndRefusesEightBit)
{
    SRaster r(50, 20, 1, 32, false);
    r.Fill(5);
    Put("A.qvt", r);
    CKnockoutManager op;
    ASSERT_TRUE(Add(op, "A.qvt"));
    ASSERT_TRUE(op.RunOperation(nullptr));
    // With no other separation to knock out against, the output must equal the source byte for
    // byte.
    EXPECT_EQ(Result("A.qvt").bytes, r.bytes);

    Put("E.qvt", SRaster(40, 10, 8, 4, true));
    CKnockoutManager eight;
    EXPECT_FALSE(Add(eight, "E.qvt"));
}

// ---- The framework's end of an operation --------------------------------------------------

TEST_F(PageOperations, AFailedRunLeavesNoTemporaryFileAndTheSourcesUnchanged)
{
    // 100 lines in the default bands of 32 make four bands, so a failure at the third comes after
    // some output has been written and before the last band.
    SRaster r(64, 100, 1, 32, true);
    r.Fill(9, 0.2);
    for (char const* name : {"A.qvt", "B.qvt", "C.qvt"})
        Put(name, r);
    // Taken when only the three sources exist. Comparing with it later finds both a changed source
    // and any file left over.
    auto const before = CFolderTree(m_Folder.Posix()).Snapshot();
    struct Case {
        char const* what;
        // Bands and writers are counted from 0 and -1 stands for none: 2 is the third band and 1
        // the second writer.
        STestWriterScript script;
    } cases[] = {{"writer open", {true, -1, false, -1, 0}},
                 {"third band", {false, 2, false, -1, 0}},
                 {"every close", {false, -1, true, -1, 0}},
                 {"second writer's close", {false, -1, false, 1, 0}}};
    for (Case& c : cases) {
        // Set before the operation exists, so it holds for every writer that the operation makes.
        TestWriterScript() = c.script;
        CCleanManager op;
        // Several inputs are needed for the last case: when one writer's close fails, the outputs
        // of the others have to go as well.
        for (char const* name : {"A.qvt", "B.qvt", "C.qvt"})
            ASSERT_TRUE(Add(op, name));
        EXPECT_FALSE(op.RunOperation(nullptr)) << c.what;
        EXPECT_EQ(CFolderTree(m_Folder.Posix()).Snapshot(), before) << c.what;
        // A failed run gives up its sources and writers at once, without waiting for the
        // destructor.
        EXPECT_EQ(op.InputCount(), 0);
        EXPECT_EQ(op.WriterCount(), 0);
        EXPECT_EQ(op.Details().GetCount(), 3); // kept for the runner
    }
}

TEST_F(PageOperations, EveryFileFaultOfACleanRunFailsItWithoutATrace)
{
    SRaster r(64, 70, 1, 32, true);
    r.Fill(3, 0.2);
    Put("A.qvt", r);
    Put("B.qvt", r);
    auto const before = CFolderTree(m_Folder.Posix()).Snapshot();
    // Each call builds a new operation and destroys it on return, so the folder is looked at only
    // after the destructor has done its part.
    auto run = [&]() {
        CCleanManager op;
        EXPECT_TRUE(Add(op, "A.qvt"));
        EXPECT_TRUE(Add(op, "B.qvt"));
        return op.RunOperation(nullptr);
    };
    // A run without faults counts the file calls under the folder; the loop below then fails them
    // one at a time, from the first to the last.
    int const steps = CountFileCalls([&] { EXPECT_TRUE(run()); }, m_Folder.Posix());
    // Guards against a count so low that the loop would prove next to nothing.
    ASSERT_GT(steps, 4);
    // The counting run succeeded and left its outputs; they go, so that each faulted run starts
    // from the sources alone.
    std::filesystem::remove(m_Folder.Posix("A.tmp"));
    std::filesystem::remove(m_Folder.Posix("B.tmp"));
    for (int k = 1; k <= steps; ++k) {
        bool failedDelete = false;
        {
            // The inner scope ends the fault injection before the snapshot and the clean-up below
            // make file calls of their own.
            CFileFaults faults;
            faults.OnlyUnder(m_Folder.Posix());
            faults.FailAt(k);
            if (run())
                ADD_FAILURE() << "succeeded although " << faults.Describe(k);
            std::vector<CFileFaults::SCall> const calls = faults.Calls();
            // k counts from 1 and the list from 0. The size is tested first because a run may have
            // ended with fewer than k calls recorded.
            failedDelete = calls.size() >= size_t(k) && calls[size_t(k - 1)].kind == kFileCallUnlink;
        }
        auto after = CFolderTree(m_Folder.Posix()).Snapshot();
        // The sources never change; a ".tmp" stays only where its own
        // deletion was the call that failed.
        EXPECT_EQ(after["A.qvt"], before.at("A.qvt")) << k;
        // If a source were gone, after[...] would add an empty entry and the comparison would
        // fail, while before, being const, has to use at().
        EXPECT_EQ(after["B.qvt"], before.at("B.qvt")) << k;
        if (!failedDelete) {
            EXPECT_EQ(after.count("A.tmp") + after.count("B.tmp"), 0u) << k;
        }
        // Removing a file that is not there is no error, so this also serves the usual case in
        // which nothing was left.
        std::filesystem::remove(m_Folder.Posix("A.tmp"));
        std::filesystem::remove(m_Folder.Posix("B.tmp"));
    }
}

TEST_F(PageOperations, DetailsWritersAndScratchOfTheFramework)
{
    SRaster r(64, 40, 1, 32, true);
    Put("A.qvt", r);
    Put("B.qvt", r);
    CCleanManager op;
    // A source that cannot be opened is refused and released.
    EXPECT_FALSE(Add(op, "Missing.qvt"));
    EXPECT_EQ(op.InputCount(), 0);
    // Ordinals 7 and 8 are unlike the positions 0 and 1, so the lookup below cannot pass by
    // returning an index.
    ASSERT_TRUE(Add(op, "A.qvt", [](SOperationDetails& d) { d.sepOrdinal = 7; }));
    ASSERT_TRUE(Add(op, "B.qvt", [](SOperationDetails& d) { d.sepOrdinal = 8; }));

    CRIPJob job;
    job.SetLocation(kScanPathApproved);
    CRIPSep sep;
    sep.SetFileName("B.qvt");
    SOperationDetails out;
    // A fixed pattern in every byte lets the comparison below show that a failed lookup writes
    // nothing at all.
    std::memset(&out, 0x5A, sizeof out);
    SOperationDetails const untouched = out;
    // The job's folder decides the path: B in the approved folder is not ours.
    op.FindSeparationDetails(&job, &sep, m_Folder.HFS().c_str(), &out);
    EXPECT_EQ(std::memcmp(&out, &untouched, sizeof out), 0);
    job.SetLocation(kScanPathInput);
    op.FindSeparationDetails(&job, &sep, m_Folder.HFS().c_str(), &out);
    EXPECT_EQ(out.sepOrdinal, 8);

    // A writer of another operation is not closed.
    CTestKindPageWriter stranger;
    // The operation closes only writers it made itself. This one is a local object, so it must be
    // neither closed nor deleted by the operation.
    EXPECT_FALSE(op.CloseWriter(&stranger));
    EXPECT_EQ(stranger.closes, 0);

    uint8_t* a = op.NewScratchBuffer(100);
    // A length of zero still gives a usable pointer, while a negative length, tried below, gives
    // null.
    uint8_t* b = op.NewScratchBuffer(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    op.FreeScratchBuffer(a);
    op.FreeScratchBuffer(a); // unknown now: ignored
    EXPECT_EQ(op.NewScratchBuffer(-1), nullptr);

    // A writer finished early whose close fails fails the run.
    CPageBufferWriter* w = op.CreateWriter(0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(op.WriterCount(), 1);
    static_cast<CTestKindPageWriter*>(w)->failClose = true;
    // The close reports its failure, yet the writer is released and no longer counted.
    EXPECT_FALSE(op.CloseWriter(w));
    EXPECT_EQ(op.WriterCount(), 0);
    // No writer is open any more, so this result can come only from the failed close that the
    // operation remembers.
    EXPECT_FALSE(op.EndOperationChecked(false));
}

// An operation whose open swaps its source away, as the rotate operation may when
// it reopens a page for a large file and cannot have a new page buffer.
class CGivesUpItsSource : public CCleanManager {
public:
    // What the open reports once the source is gone; the test tries both answers.
    bool result = false;
    bool OpenSourcePageBuffer(CPageBuffer** page, SOperationDetails const&) override
    {
        // The source is deleted and the caller's pointer cleared, so the caller must look at the
        // pointer again after the call and not rely on the one it passed in.
        delete *page;
        *page = nullptr;
        return result;
    }
};

TEST_F(PageOperations, ASourceGivenUpByTheOpenIsRefusedWithoutTouchingIt)
{
    SRaster r(64, 40, 1, 32, true);
    Put("A.qvt", r);
    for (bool result : {false, true}) {
        CGivesUpItsSource op;
        op.result = result;
        // Even an open that reports success is refused when no page is left. Using or deleting the
        // old buffer here would touch memory already freed.
        EXPECT_FALSE(Add(op, "A.qvt")) << result;
        EXPECT_EQ(op.InputCount(), 0) << result;
    }
}

TEST_F(PageOperations, DestroyingAPreparedOperationClosesItsSourcesAndWritesNothing)
{
    SRaster r(64, 40, 1, 32, true);
    Put("A.qvt", r);
    auto const before = CFolderTree(m_Folder.Posix()).Snapshot();
    {
        // The inner block destroys the operation without a run, which leaves the clean-up to the
        // destructor.
        CMergeManager op;
        ASSERT_TRUE(Add(op, "A.qvt"));
        ASSERT_NE(op.CreateWriter(0), nullptr); // a ".tmp" begun
        EXPECT_TRUE(TempExists("A.qvt"));
    }
    // The begun ".tmp" is gone and the source is as it was: the destructor must close the writer
    // and delete its file.
    EXPECT_EQ(CFolderTree(m_Folder.Posix()).Snapshot(), before);
    {
        // After a successful run the destructor has nothing left to do.
        CMergeManager op;
        ASSERT_TRUE(Add(op, "A.qvt"));
        ASSERT_TRUE(op.RunOperation(nullptr));
    }
    // Outputs of a successful run outlive the operation, since whoever started it still has to put
    // them in place.
    EXPECT_TRUE(TempExists("A.qvt"));
}

TEST_F(PageOperations, TextsAndDefaultsOfTheFourOperations)
{
    CStatusManager status;
    // Set to true so that a record which copies it can be told from one which keeps it clear.
    status.ImageType(true);
    CMergeManager merge;
    CCleanManager clean;
    CCropManager crop;
    CKnockoutManager knockout;
    struct Case {
        COperationManager* op;
        int type;
        bool replace, remove;
        // In the order in which got is filled below: two confirmations, error, name, start and
        // end. The two lists must be changed together.
        char const* texts[6];
    } const cases[] = {
        {&merge, kOperationTypeMerge, false, true,
         {"Are you sure you want to Merge these Separations?", "Please Confirm that you want to Merge these Separations",
          "Error Merging Separations", "MergeSelectedSeps", "Merging selected Separations...",
          "Merged selected Separations..."}},
        {&clean, kOperationTypeClean, true, false,
         {"Are you sure you want to Clean these Separations?",
          "Please confirm that you want to Clean these Separations.", "Error Cleaning Separation(s)",
          "CleanSelectedSeps", "Cleaning selected Separations...", "Cleaned selected Separations..."}},
        {&crop, kOperationTypeCrop, true, false,
         {"Are you sure you want to Crop these Separations?", "Please confirm that you want to Crop these Separations",
          "Error Cropping Separation(s)", "CropSelectedSeps", "Cropping selected Separations...",
          "Cropped selected Separations..."}},
        {&knockout, kOperationTypeKnockout, true, false,
         {"Are you sure you want to Knock Out these Separations?",
          "Please confirm that you want to Knock Out these Separations", "Error Knocking Out Separation(s)",
          "KnockoutSelectedSeps", "Knocking out selected Separations...", "Knocked out selected Separations..."}},
    };
    for (Case const& c : cases) {
        // Attached before the defaults are asked for, since merge and clean take their image type
        // from it.
        c.op->SetStatusManager(&status);
        SOperationDetails d;
        // The record is filled with a pattern first, so a field the operation does not set would
        // keep it and fail the checks.
        std::memset(&d, 0x77, sizeof d);
        c.op->GetOperationDetails(&d);
        EXPECT_EQ(d.operationType, c.type);
        // Only the merge deletes its originals instead of replacing them, as several inputs become
        // one page.
        EXPECT_EQ(d.replaceOriginal, c.replace) << c.type;
        EXPECT_EQ(d.deleteOriginal, c.remove) << c.type;
        EXPECT_EQ(d.sourcePath[0], 0) << c.type; // cleared first
        EXPECT_FALSE(d.knockoutOption) << c.type;
        // The operator's image type is merge's and clean's; the knock-out's record keeps it clear.
        EXPECT_EQ(d.imageType, c.type == kOperationTypeMerge || c.type == kOperationTypeClean) << c.type;
        char const* got[6] = {c.op->GetConfirmationMessage(), c.op->GetFinalConfirmationMessage(),
                              c.op->GetErrorMessage(),        c.op->GetOperationName(),
                              c.op->OperationStartStatus(),   c.op->OperationEndStatus()};
        for (int t = 0; t < 6; ++t)
            EXPECT_STREQ(got[t], c.texts[t]);
    }
}

} // namespace
