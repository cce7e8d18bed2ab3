// Clean, crop and knock-out on PGB pages (the RIP kind's reader and writer):
// pages built byte by byte from the format, of awkward sizes (widths that are
// no multiple of 32, one-line pages, one-line last bands), in both byte
// orders, positive and negative, of the Gray, RGB and CMYK families; run
// through the managers, and the crop also through the job manager's runner.
// Every result is read back and compared pixel by pixel with the references.
#include "operations/PageOperations.h"

#include "database/Status.h"
#include "foundation/FileIdentity.h"
#include "inputs/rip/RIPPageBuffer.h"
#include "operations/OperationReferences.h"
#include "platform/RecordingDialogs.h"
#include "support/FilesTestSupport.h"
#include "support/JobFixtures.h"
#include "support/OperationFakes.h"
#include "support/PGBBytes.h"
#include "support/PGBTestKind.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace qvtest;

namespace {

// Sizes are in pixels and lines; bandHeight is the number of lines in a full band. The last band
// holds what is left, so 61 lines in bands of 20 make three full bands and one of a single line,
// and the page of height 1 is one short band.
struct SSize {
    int width, height, bandHeight;
};

// 777 = 8 x 97 + 1 and 33 = 32 + 1: last bands of one line; 1500 = 14 x 107 + 2.
SSize const kSizes[] = {{1001, 777, 97}, {4097, 33, 32}, {33, 1500, 107}, {95, 61, 20}, {1001, 1, 32}};

// Gives the bare family name; PGBFile adds the parentheses the key's value needs. Values other
// than gray and RGB fall into the default and come out as DeviceCMYK, so a wrong family number is
// not reported here.
char const* FamilyName(int family)
{
    switch (family) {
    case kFamilyGray: return "DeviceGray";
    case kFamilyRGB: return "DeviceRGB";
    default: return "DeviceCMYK";
    }
}

// A one-channel 1-bit page holding r's stored lines, raw bands.
std::string PGBFile(SRaster const& r, int bandHeight, bool negate, int family)
{
    // One layout feeds both the header keys and the choice of wide offsets below, so the two agree
    // about the page's size. The packing unit and byte order come from the raster, because its
    // stored lines are copied into the bands unchanged.
    SPGBPageLayout layout;
    layout.width = r.width;
    layout.height = r.height;
    layout.bandHeight = bandHeight;
    layout.packingUnit = r.packing;
    layout.highByteFirst = r.highByteFirst;
    SPGBKeys keys = PGBLayoutKeys(layout);
    // The layout says nothing of family or polarity, so both keys are added here, before the key
    // text is taken for the header.
    keys.Set("/ColorantFamily", std::string("(") + FamilyName(family) + ")");
    keys.Set("/ImageNegate", negate ? "true" : "false");
    SPGBFixture f;
    f.header = keys.Text() + PGBEndMarker();
    f.highByteFirst = r.highByteFirst;
    f.wideOffsets = PGBLayoutWideOffsets(layout);
    // Each band takes its lines straight from the raster. With 777 lines in bands of 97 the last
    // top is 776 and std::min leaves one line; the band is stored that short and is not padded to
    // full height.
    for (int top = 0; top < r.height; top += bandHeight) {
        int const lines = std::min(bandHeight, r.height - top);
        SPGBFixtureBand band;
        // The product is widened to 64 bits before it becomes an iterator offset, so a large page
        // cannot overflow int on the way.
        auto const from = r.bytes.begin() + std::ptrdiff_t(int64_t(top) * r.lineBytes);
        band.bytes.assign(from, from + std::ptrdiff_t(int64_t(lines) * r.lineBytes));
        f.bands.push_back(band);
    }
    return f.Build();
}

// ReadPGB fills this only after every band has been read. After a failed read the caller still
// sees these starting values, so checks on the header fail along with those on the raster.
struct SHeader {
    bool negate = false;
    int family = -1;
    int bandHeight = 0;
};

// The page's stored lines read back through the PGB reader (not the view's
// rows, which are inverted on RGB pages); width 0 when it cannot be read.
SRaster ReadPGB(std::string const& hfsPath, SHeader* header = nullptr)
{
    CRIPPageBuffer page;
    if (!page.Open(nullptr, hfsPath.c_str(), 0x87, true, true))
        return SRaster();
    // The raster takes its shape from what the reader reports, not from what the test wrote. A
    // wrong size, packing or byte order in the output therefore shows up in the comparison.
    SRaster r(page.ImageWidth(false), page.ImageHeight(false), page.RasterDepth(), page.PackingUnit(),
              page.HighByteFirst());
    for (int b = 0; b < page.BandCount(); ++b) {
        // A band that cannot be read discards the lines already gathered and returns the empty
        // raster, so a partly readable page never passes for a result.
        if (!page.ReadBand(b, false, false))
            return SRaster();
        uint8_t const* rows = page.BandPointer(0);
        int64_t const first = int64_t(b) * page.BandHeight();
        int64_t const lines = std::min<int64_t>(page.BandHeight(), r.height - first);
        std::copy(rows, rows + lines * r.lineBytes, r.bytes.begin() + std::ptrdiff_t(first * r.lineBytes));
    }
    // The header values are taken while the page is still open, before CloseFile below.
    if (header != nullptr) {
        header->negate = page.ImageNegate();
        header->family = page.ColorantFamily();
        header->bandHeight = page.BandHeight();
    }
    page.CloseFile();
    return r;
}

// Ties the steps of each test together by file name: Put writes the source, Add names it and its
// ".tmp" in the operation's record, Result reads that ".tmp" back, and DropResult removes it
// before the name is used again. The folder belongs to one test, since googletest builds a new
// fixture for each.
class PGBPageOperations : public ::testing::Test {
protected:
    // A fatal failure here keeps googletest from running the test body, so no test works on a
    // folder that could not be made.
    void SetUp() override { ASSERT_TRUE(m_Folder.Valid()); }

    // Replaces everything from the last dot: "N0.pgb" becomes "N0.tmp". Two names that differ only
    // in their extension would share one result file. A name without a dot is kept whole and gets
    // ".tmp" appended.
    static std::string Temp(std::string const& name) { return name.substr(0, name.rfind('.')) + ".tmp"; }

    void Put(std::string const& name, SRaster const& r, int bandHeight, bool negate, int family)
    {
        // The tests write the same name again and again, so the old content is truncated;
        // otherwise a smaller page would keep the tail of a larger one. The stream closes when Put
        // returns, so the file is complete before Add opens it.
        std::ofstream out(m_Folder.Posix(name), std::ios::binary | std::ios::trunc);
        std::string const bytes = PGBFile(r, bandHeight, negate, family);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }

    // Adds a PGB separation with the operation's defaults, changed by edit.
    bool Add(COperationManager& op, std::string const& name, int ordinal = 0,
             std::function<void(SOperationDetails&)> const& edit = nullptr)
    {
        SOperationDetails d;
        // The record starts from the operation's own defaults, so a test states only what it
        // changes. The fields set below come after this call because it fills the whole record,
        // and edit runs last so that it can override any of them.
        op.GetOperationDetails(&d);
        d.sepOrdinal = ordinal;
        CopyStringField(d.sourcePath, m_Folder.HFS(name).c_str(), kOperationPathSize);
        CopyStringField(d.tempPath, m_Folder.HFS(Temp(name)).c_str(), kOperationPathSize);
        CopyStringField(d.sepName, name.c_str(), kOperationNameSize);
        CopyStringField(d.colorName, "Black", kOperationColorNameSize);
        if (edit)
            edit(d);
        // The new page buffer is handed to the operation, which releases it even when it refuses
        // the separation. Tests must not keep or delete it.
        return op.AddSeparation(new CRIPPageBuffer, d);
    }

    SRaster Result(std::string const& name, SHeader* header = nullptr)
    {
        // A manager run on its own leaves its output at the record's tempPath, so the result is
        // looked for there and not under the source's name.
        return ReadPGB(m_Folder.HFS(Temp(name)), header);
    }
    void DropResult(std::string const& name) { std::filesystem::remove(m_Folder.Posix(Temp(name))); }

    CScratchFolder m_Folder;
    CRecordingDialogs m_Dialogs;
};

std::string Describe(SSize const& z, bool high, bool negate, int family)
{
    return std::to_string(z.width) + "x" + std::to_string(z.height) + (high ? " high" : " low") +
           (negate ? " negative " : " positive ") + FamilyName(family);
}

// ---- Clean ----------------------------------------------------------------------------------

TEST_F(PGBPageOperations, CleanFollowsThePixelRuleOnThePageAsTheOperatorSeesIt)
{
    int run = 0;
    for (SSize const& z : kSizes)
        for (bool high : {false, true})
            for (int family : {kFamilyGray, kFamilyRGB, kFamilyCMYK})
                for (bool negate : {false, true})
                    for (bool imageType : {false, true}) {
                        // The rule changes every second run: runs 0 and 1 use eight neighbours,
                        // runs 2 and 3 four, runs 4 and 5 eight again. The two imageType values of
                        // one page thus share a rule. The increment also gives the next line a new
                        // seed.
                        bool const eight = (run++ / 2) % 2 == 0;
                        SRaster r(z.width, z.height, 1, 32, high);
                        r.Fill(unsigned(run * 31 + z.width), 0.3);
                        // The page is written again for each combination because polarity and
                        // family are stored in its header.
                        Put("C.pgb", r, z.bandHeight, negate, family);
                        CCleanManager op;
                        ASSERT_TRUE(Add(op, "C.pgb", 0, [&](SOperationDetails& d) {
                            d.imageType = imageType;
                            d.cleanType = eight ? kCleanEightNeighbour : kCleanFourNeighbour;
                        }));
                        ASSERT_TRUE(op.RunOperation(nullptr));
                        SHeader header;
                        SRaster const got = Result("C.pgb", &header);
                        // The reference works on the raster in memory, not on the file, so a
                        // mistake in writing or reading the page shows as well as one in the
                        // clean. It is told of RGB separately because that family changes what
                        // lies outside the page.
                        SRaster const want = ViewCleanReference(r, negate, imageType, family == kFamilyRGB, eight);
                        std::string const what = Describe(z, high, negate, family) + " imageType " +
                                                 std::to_string(imageType) + (eight ? " eight" : " four");
                        // Both sizes are fatal checks, because the pixel search below indexes the
                        // result by the page's size. A result that could not be read has width 0
                        // and stops here.
                        ASSERT_EQ(got.width, z.width) << what;
                        ASSERT_EQ(got.height, z.height) << what;
                        EXPECT_EQ(header.negate, negate) << what;
                        EXPECT_EQ(header.family, family) << what;
                        // Bytes are compared first, and the slow pixel search runs only on a
                        // mismatch, which keeps the many large pages quick.
                        if (got.bytes != want.bytes) {
                            // differ rises only for unequal pixels, since the && stops before it
                            // otherwise; the first one finds it at 0 and records its position. The
                            // search runs over LinePixels and not the width, because the byte
                            // comparison covers the whole stored line.
                            int64_t differ = 0, firstX = -1, firstY = -1;
                            for (int64_t y = 0; y < z.height; ++y)
                                for (int64_t x = 0; x < r.LinePixels(); ++x)
                                    if (got.Get(x, y) != want.Get(x, y) && differ++ == 0) {
                                        firstX = x;
                                        firstY = y;
                                    }
                            ADD_FAILURE() << what << ": " << differ << " pixels differ, the first at (" << firstX
                                          << ", " << firstY << ")";
                        }
                        // Without this a later run that wrote nothing could be judged by this
                        // run's file.
                        DropResult("C.pgb");
                    }
}

TEST_F(PGBPageOperations, CleanOfAnRGBPageTakesTheOutsideAsTheViewsBackground)
{
    // A positive RGB page (imageType true: ink is the stored 1 bit). The
    // view inverts its rows, so the outside, the view's 0, is a stored 1:
    // ink. A lone ink pixel at the corner touches the outside and stays; the
    // same pixel inside the page goes. On a CMYK page both go.
    for (int family : {kFamilyRGB, kFamilyCMYK}) {
        SRaster r(95, 61, 1, 32, true);
        r.Set(0, 0, 1);
        r.Set(50, 30, 1);
        Put("C.pgb", r, 20, false, family);
        CCleanManager op;
        ASSERT_TRUE(Add(op, "C.pgb", 0, [](SOperationDetails& d) {
            d.imageType = true;
            // With four neighbours the corner pixel has two of them, left and above, outside the
            // page, and the other two are blank. Its fate depends on the outside alone.
            d.cleanType = kCleanFourNeighbour;
        }));
        ASSERT_TRUE(op.RunOperation(nullptr));
        SRaster const got = Result("C.pgb");
        EXPECT_EQ(got.Get(0, 0), family == kFamilyRGB ? 1 : 0) << FamilyName(family);
        EXPECT_EQ(got.Get(50, 30), 0) << FamilyName(family);
        DropResult("C.pgb");
    }
}

// ---- Crop -----------------------------------------------------------------------------------

struct SRect {
    // These are the values as typed. The crop cuts one pixel more each way where the page has it,
    // so left 3 and width 500 on a page 1001 wide give 501 columns, 3 to 503.
    int left, top, width, height;
};

// Rectangles on a page: the whole page, one inside it, one reaching its
// right and bottom edges, one a pixel short of them, an unaligned one line.
std::vector<SRect> RectanglesOn(int w, int h)
{
    // On 1001 x 777 these are 0,0 1001x777; 3,5 500x259; 250,388 751x389; 8,0 992x776; and 333,388
    // 333x1. The limits keep every rectangle on small pages: with one line, top 5 becomes 0 and a
    // height of h / 3 becomes 1. The width must be at least 2, or w - 2 would give a negative
    // left.
    std::vector<SRect> rects = {{0, 0, w, h},
                                {std::min(3, w - 1), std::min(5, h - 1), std::max(1, w / 2), std::max(1, h / 3)},
                                {w / 4, h / 2, w - w / 4, h - h / 2},
                                {std::min(8, w - 2), 0, w - std::min(8, w - 2) - 1, std::max(1, h - 1)},
                                {w / 3 | 1, h / 2, std::max(1, w / 3), 1}};
    // The rectangle that the runner's test below also uses, checked here on the manager alone.
    if (w == 1001 && h == 777)
        rects.push_back({3, 5, 500, 300});
    return rects;
}

TEST_F(PGBPageOperations, CropCutsTheClosedRectangleInBothByteOrders)
{
    for (SSize const& z : kSizes)
        for (bool high : {false, true})
            for (bool negate : {false, true}) {
                // The family follows the polarity, so RGB and CMYK both take part without another
                // loop.
                int const family = negate ? kFamilyRGB : kFamilyCMYK;
                SRaster r(z.width, z.height, 1, 32, high);
                r.Fill(unsigned(z.width + z.height + (high ? 7 : 0)), 0.5);
                // One source serves all the rectangles below, since the crop writes only to the
                // ".tmp" and leaves its source as it is.
                Put("K.pgb", r, z.bandHeight, negate, family);
                for (SRect const& c : RectanglesOn(z.width, z.height)) {
                    CCropManager op;
                    // The page's size has to be known before Add, which asks the operation for its
                    // defaults; the edit then replaces the default rectangle with this one.
                    op.SetCropSource(z.width, z.height, 2400, 2400, 0);
                    ASSERT_TRUE(Add(op, "K.pgb", 0, [&](SOperationDetails& d) {
                        d.cropLeft = c.left;
                        d.cropTop = c.top;
                        d.cropWidth = c.width;
                        d.cropHeight = c.height;
                    }));
                    std::string const what = Describe(z, high, negate, family) + " rect " + std::to_string(c.left) +
                                             "," + std::to_string(c.top) + " " + std::to_string(c.width) + "x" +
                                             std::to_string(c.height);
                    ASSERT_TRUE(op.RunOperation(nullptr)) << what;
                    // For the rectangle 8,0 992x776 on 1001 x 777 the wanted page is 993 x 777:
                    // one more each way, which ends exactly at the right and bottom edges.
                    SRaster const want = ClosedCropReference(r, c.left, c.top, c.width, c.height);
                    SHeader header;
                    SRaster const got = Result("K.pgb", &header);
                    EXPECT_EQ(got.width, want.width) << what;
                    EXPECT_EQ(got.height, want.height) << what;
                    EXPECT_EQ(got.highByteFirst, high) << what;
                    EXPECT_EQ(header.negate, negate) << what;
                    EXPECT_EQ(got.bytes, want.bytes) << what;
                    SOperationDetails d;
                    // The run writes the size it really cut back into the record, so a typed
                    // 500x300 must now read 501x301.
                    ASSERT_TRUE(op.GetDetails(0, &d));
                    EXPECT_EQ(d.cropWidth, want.width) << what;
                    EXPECT_EQ(d.cropHeight, want.height) << what;
                    DropResult("K.pgb");
                }
            }
}

// The crop dialog's part: the rectangle the operator typed.
class CCropTo : public CCropManager {
public:
    explicit CCropTo(SRect r) : m_Rect(r) {}
    void GetOperationDetails(SOperationDetails* d) override
    {
        // The base class comes first: it fills the whole record with a crop of the full page, and
        // called later it would overwrite the typed rectangle.
        CCropManager::GetOperationDetails(d);
        d->cropLeft = m_Rect.left;
        d->cropTop = m_Rect.top;
        d->cropWidth = m_Rect.width;
        d->cropHeight = m_Rect.height;
    }

private:
    SRect m_Rect;
};

TEST_F(PGBPageOperations, TheRunnerGivesTheCroppedPageTheClosedRectanglesSize)
{
    struct Case {
        SRect rect;
        // In the first case 3 + 500 = 503 leaves room for one more column, hence 501. In the
        // second 501 + 500 = 1001 is already the page's edge, so the width stays 500.
        int width, height; // of the result
    } const cases[] = {
        {{3, 5, 500, 300}, 501, 301},     // inside: one more each way
        {{501, 477, 500, 300}, 500, 300}, // reaching the right and bottom edges
        {{0, 0, 1001, 777}, 1001, 777},   // the page itself
    };
    for (Case const& c : cases) {
        // Each case has a folder of its own, so the files the runner leaves behind do not meet
        // those of the next case.
        CScratchFolder folder;
        ASSERT_TRUE(folder.Valid());
        CTestConnection input;
        input.SetName("Proofs");
        input.SetImagePath(folder.HFS().c_str());
        CPGBTestJobManager jobs;
        jobs.SetContext(nullptr, &input, nullptr, nullptr, nullptr, 0);
        // Questions the runner asks are answered with yes, so the operation goes ahead without a
        // scripted answer for each.
        m_Dialogs.SetDefaultAnswer(true);
        CRIPJob job = MakeJob(12, "Brochure", kScanPathInput, {MakePage(1, 2, 1001, 777)});
        job.Select();
        // Only the first of the page's two separations is selected; this is why the cropped page
        // must end up with one.
        job.GetPage(0)->GetSep(0)->Select();
        SRaster r(1001, 777, 1, 32, false);
        r.Fill(77, 0.5);
        for (int s = 0; s < 2; ++s) {
            std::string const bytes = PGBFile(r, 97, false, kFamilyCMYK);
            CRIPSep* sep = job.GetPage(0)->GetSep(s);
            // The stream is a temporary and closes at the end of this statement, so the file is
            // complete when its identity is taken below.
            std::ofstream(folder.Posix(sep->FileName()), std::ios::binary)
                .write(bytes.data(), std::streamsize(bytes.size()));
            // Known as a scan knows its files: a list read again under the
            // job's lock takes them as they are.
            sep->SetIdentity(FileIdentity(folder.HFS(sep->FileName()).c_str()));
        }
        jobs.InsertJob(0, job);
        CCropTo op(c.rect);
        // The crop's source size comes from the selected page, so the job must already be in the
        // manager.
        jobs.SetCropSourceFromSelection(&op);
        CScriptedCoreHelper helper;
        ASSERT_TRUE(jobs.OperateOnPages(&op, &helper)) << c.width;
        // The scanned page keeps its other separation; the result goes to a
        // cropped page after it, of the result's size.
        CRIPJob* after = jobs.GetJob(0);
        ASSERT_EQ(after->GetPageCount(), 2);
        CRIPPage* cropped = after->GetPage(1);
        EXPECT_EQ(cropped->OrientationKind(), 2);
        EXPECT_EQ(cropped->Width(), c.width);
        EXPECT_EQ(cropped->Height(), c.height);
        ASSERT_EQ(cropped->GetSepCount(), 1);
        // The result is read under the separation's own file name, not as a ".tmp": the runner
        // must have put it in its final place.
        SRaster const got = ReadPGB(folder.HFS(cropped->GetSep(0)->FileName()));
        SRaster const want = ClosedCropReference(r, c.rect.left, c.rect.top, c.rect.width, c.rect.height);
        EXPECT_EQ(got.width, c.width);
        EXPECT_EQ(got.height, c.height);
        EXPECT_EQ(got.bytes, want.bytes) << c.width << "x" << c.height;
    }
}

// ---- Knock-out ------------------------------------------------------------------------------

TEST_F(PGBPageOperations, KnockoutOfThreeAndFourSeparationsNeverInventsInk)
{
    // The dialog's defaults, with an operator whose image type (merge's and
    // clean's) is false: it must not turn 0 bits into ink here.
    CStatusManager status;
    status.ImageType(false);
    int const families[4] = {kFamilyCMYK, kFamilyRGB, kFamilyGray, kFamilyCMYK};
    int run = 0;
    for (SSize const& z : kSizes)
        for (bool high : {false, true})
            for (int n : {3, 4})
                for (bool option : {false, true}) {
                    ++run;
                    // A different negative separation each run; none on some.
                    std::vector<bool> negate(size_t(n), false);
                    // Runs 1 to 4 make inputs 1, 2, 3 and 0 negative: the first two runs have
                    // three inputs, the next two four. Run 5 leaves all positive.
                    if (run % 5 != 0)
                        negate[size_t(run % n)] = true;
                    std::vector<SRaster> in;
                    for (int k = 0; k < n; ++k) {
                        SRaster r(z.width, z.height, 1, 32, high);
                        // k stays below 10, so no two inputs of the whole test share a seed.
                        r.Fill(unsigned(run * 10 + k), 0.5);
                        in.push_back(r);
                        Put("N" + std::to_string(k) + ".pgb", r, z.bandHeight, negate[size_t(k)], families[k]);
                    }
                    CKnockoutManager op;
                    // The status is attached before the separations are added, because their
                    // records start from the defaults taken then.
                    op.SetStatusManager(&status);
                    for (int k = 0; k < n; ++k)
                        ASSERT_TRUE(Add(op, "N" + std::to_string(k) + ".pgb", k,
                                        [&](SOperationDetails& d) { d.knockoutOption = option; }));
                    ASSERT_TRUE(op.RunOperation(nullptr));
                    // Without the option the separation selected last comes first.
                    std::vector<int> order;
                    // With three inputs the order is 0, 1, 2 with the option and 2, 1, 0 without
                    // it.
                    for (int k = 0; k < n; ++k)
                        order.push_back(option ? k : n - 1 - k);
                    // The wanted pages are numbered like the inputs, not by processing order, so
                    // want[k] belongs to the file of input k.
                    std::vector<SRaster> const want = KnockoutReference(in, negate, order);
                    for (int k = 0; k < n; ++k) {
                        std::string const name = "N" + std::to_string(k) + ".pgb";
                        std::string const what = Describe(z, high, negate[size_t(k)], families[k]) + " of " +
                                                 std::to_string(n) + " option " + std::to_string(option) +
                                                 " input " + std::to_string(k);
                        SHeader header;
                        SRaster const got = Result(name, &header);
                        ASSERT_EQ(got.width, z.width) << what;
                        EXPECT_EQ(header.negate, negate[size_t(k)]) << what;
                        if (got.bytes != want[size_t(k)].bytes) {
                            int64_t differ = 0;
                            for (int64_t y = 0; y < z.height; ++y)
                                for (int64_t x = 0; x < got.LinePixels(); ++x)
                                    differ += got.Get(x, y) != want[size_t(k)].Get(x, y) ? 1 : 0;
                            ADD_FAILURE() << what << ": " << differ << " pixels differ";
                        }
                        DropResult(name);
                    }
                }
}

} // namespace
