// The TIFF input: its stored record byte by byte, its settings and checks,
// and the scan of a folder of TIFF files (which names it takes, when a file
// is stable, what a record holds after its header was read).
#include "inputs/tiff/TIFFConnection.h"
#include "inputs/tiff/TIFFConnectionManager.h"
#include "inputs/tiff/TIFFScanManager.h"

#include "database/DataBase.h"
#include "foundation/Paths.h"
#include "platform/Volumes.h"
#include "support/DatabaseFakes.h"
#include "support/FolderTree.h"
#include "support/TiffPages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using qvtest::CScratchFolder;
using qvtest::STiffPage;

namespace {

// Reads four bytes, lowest first. Each is widened to unsigned before its shift, so a top byte of
// 0x80 or more cannot reach a sign bit. The caller must have checked that the record reaches at +
// 4.
uint32_t Word(std::vector<uint8_t> const& r, size_t at)
{
    return uint32_t(r[at]) | uint32_t(r[at + 1]) << 8 | uint32_t(r[at + 2]) << 16 | uint32_t(r[at + 3]) << 24;
}

// Cuts a fixed field at its first zero. A field without one comes back at full width, so a missing
// terminator shows as a longer text.
std::string Text(std::vector<uint8_t> const& r, size_t at, size_t width)
{
    std::string s(reinterpret_cast<char const*>(r.data() + at), width);
    return s.substr(0, s.find('\0'));
}

TEST(TiffConnection, ANewInputHasTheKindsValues)
{
    CTIFFConnection input;
    // -2 stands for no filter chosen: the interactive check asks for one while it is there. The
    // client filter is -1.
    EXPECT_EQ(input.FilterID(), -2);
    EXPECT_EQ(input.JobNameTag(), 0);
    EXPECT_STREQ(input.FileExtension(), "TIFF");
    // Not the length of Record(), which the next test finds to be 896 bytes.
    EXPECT_EQ(input.ConnectionSize(), 900);
    EXPECT_EQ(input.ConnectionType(), 3);
    EXPECT_STREQ(input.ConnectionName(), "QVTIFF");
    EXPECT_EQ(input.KindCode(), 0x54430005u);
    EXPECT_FALSE(input.ScanDirectories());
    EXPECT_FALSE(input.Output());
    EXPECT_EQ(input.StableTime(), 0);
    EXPECT_TRUE(input.FolderInput());

    // Five characters are refused and the old extension is kept: the record has five bytes for it,
    // terminator included, so four is the longest.
    EXPECT_FALSE(input.SetFileExtension("TIFFX"));
    EXPECT_STREQ(input.FileExtension(), "TIFF");
    EXPECT_TRUE(input.SetFileExtension("tif"));
    EXPECT_STREQ(input.FileExtension(), "tif");
}

TEST(TiffConnection, TheRecordHoldsEveryFieldAtItsOffset)
{
    CTIFFConnection input;
    // The numbers have a different value in each byte, so a swapped byte order or a field at the
    // wrong offset shows.
    input.SetID(0x11223344);
    input.SetName("Proofs");
    input.SetImagePath("Vol:In:");
    input.SetOutput(true);
    input.SetOutputPath("Vol:Out:Plates:");
    input.SetStableTime(0x0A0B0C0D);
    input.SetFilterID(0x01020304);
    input.SetJobNameTag(0x00FDE805);
    ASSERT_TRUE(input.SetFileExtension("tifx"));
    std::vector<uint8_t> r = input.Record();
    // Checked before the offsets, because Word and Text read without a bounds check.
    ASSERT_EQ(r.size(), 896u);
    EXPECT_EQ(Word(r, 0), 0x54430005u);
    EXPECT_EQ(Word(r, 12), 0x11223344u);
    EXPECT_EQ(Text(r, 16, 32), "Proofs");
    EXPECT_EQ(r[616], 1);
    EXPECT_EQ(Text(r, 617, 256), "Vol:Out:Plates:");
    // "Vol:Out:Plates:" has 15 characters, so its terminator stands at 632.
    EXPECT_EQ(r[617 + 15], 0);
    // The output path ends at 617 + 256 = 873. The three bytes up to the aligned number at 876
    // must be zero, so equal inputs give equal records.
    EXPECT_EQ((std::vector<int>{r[873], r[874], r[875]}), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(Word(r, 876), 0x0A0B0C0Du);
    EXPECT_EQ(Word(r, 880), 0x01020304u);
    EXPECT_EQ(Word(r, 884), 0x00FDE805u);
    EXPECT_EQ(Text(r, 888, 5), "tifx");
    // "tifx" fills 888 to 891. Byte 892 is its terminator, and 893 to 895 pad the record to 896.
    EXPECT_EQ((std::vector<int>{r[892], r[893], r[894], r[895]}), (std::vector<int>{0, 0, 0, 0}));

    CTIFFConnection back;
    ASSERT_TRUE(back.SetFromRecord(r.data(), int(r.size())));
    // Comparing whole records also covers the fields that are not checked one by one below.
    EXPECT_EQ(back.Record(), r);
    EXPECT_TRUE(back.Output());
    EXPECT_STREQ(back.OutputPath(), "Vol:Out:Plates:");
    EXPECT_EQ(back.StableTime(), 0x0A0B0C0D);
    EXPECT_EQ(back.FilterID(), 0x01020304);
    EXPECT_EQ(back.JobNameTag(), 0x00FDE805);
    EXPECT_STREQ(back.FileExtension(), "tifx");

    // clone and create return plain pointers the caller owns. A clone carries the values along,
    // while create gives a new input with the kind's defaults, whatever this one holds.
    std::unique_ptr<CConnection> copy(back.clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Record(), r);
    std::unique_ptr<CConnection> fresh(back.create());
    EXPECT_EQ(fresh->Record(), CTIFFConnection().Record());
}

// Loading and judging are separate steps: SetFromRecord takes each of these records, even one with
// another kind's code, and ValidData then tells whether the values can be used. A caller that
// loads stored inputs has to ask both.
TEST(TiffConnection, StoredValuesOutOfRangeAreNotValid)
{
    struct SCase {
        char const* what;
        size_t at;
        std::vector<uint8_t> bytes;
        bool valid;
    } const cases[] = {
        {"as made", 0, {}, true},
        {"job-name tag -5", 884, {0xFB, 0xFF, 0xFF, 0xFF}, false},
        {"filter -3", 880, {0xFD, 0xFF, 0xFF, 0xFF}, false},
        {"client filter", 880, {0xFF, 0xFF, 0xFF, 0xFF}, true},
        {"filter 0", 880, {0, 0, 0, 0}, true},
        {"stable time -1", 876, {0xFF, 0xFF, 0xFF, 0xFF}, false},
        {"extension without terminator", 888, {'t', 'i', 'f', 'f', 'x'}, false},
        {"another kind's code", 0, {0x01, 0x00, 0x43, 0x52}, false},
        {"an older TIFF code", 0, {0x04, 0x00, 0x43, 0x54}, false},
    };
    for (auto const& c : cases) {
        std::vector<uint8_t> r = CTIFFConnection().Record();
        // Each case patches a fresh record, so its bytes are the sole difference from a valid one;
        // the first case patches nothing.
        std::copy(c.bytes.begin(), c.bytes.end(), r.begin() + long(c.at));
        CTIFFConnection input;
        ASSERT_TRUE(input.SetFromRecord(r.data(), int(r.size())));
        EXPECT_EQ(input.ValidData(), c.valid) << c.what;
    }
}

// The checks run in a fixed order and stop at the first failure, with one message each. Every step
// mends the last complaint and sets up the next, so the steps depend on one another and cannot be
// reordered singly.
TEST(TiffConnection, TheInteractiveCheckAsksForAFilterAndATag)
{
    CScratchFolder folder;
    CTIFFConnection input;
    input.SetName("Proofs");
    // A folder that exists, so the input path gives no complaint of its own.
    input.SetImagePath(folder.HFS().c_str());
    CRecordingDialogs dialogs;
    EXPECT_FALSE(input.ValidateData());
    EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{"Please select a Filter."});
    // Texts() gathers messages until cleared; without this the next comparison would see the old
    // one too.
    dialogs.Clear();
    // The client filter passes here, though -2 did not.
    input.SetFilterID(-1);
    input.SetJobNameTag(-1);
    EXPECT_FALSE(input.ValidateData());
    EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{"Job Name Tag must be non-negative."});
    dialogs.Clear();
    input.SetJobNameTag(32781);
    input.SetStableTime(-1);
    EXPECT_FALSE(input.ValidateData());
    EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{"Stable Time must be non-negative."});
    dialogs.Clear();
    input.SetStableTime(30);
    input.SetOutput(true);
    EXPECT_FALSE(input.ValidateData());
    EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{"Please supply an Output Folder."});
    dialogs.Clear();
    // The output folder is compared with the input folder while output is on.
    input.SetOutputPath(input.ImagePath());
    EXPECT_FALSE(input.ValidateData());
    EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{"The Output Folder cannot be the same as the Input Folder."});
    dialogs.Clear();
    // With output off the same path no longer matters, though it is still stored.
    input.SetOutput(false);
    EXPECT_TRUE(input.ValidateData());
    EXPECT_TRUE(dialogs.Texts().empty());
    EXPECT_TRUE(input.IsValid());
}

TEST(TiffConnection, ScanPathsAreTheInputsFoldersAndItsOutput)
{
    CTIFFConnection input;
    input.SetImagePath("Vol:In:");
    // Output itself stays off, and the folder is listed all the same.
    input.SetOutputPath("Vol:Out:");
    char const* const expected[] = {"Vol:In:", "Vol:In:BKWApproved:", "Vol:In:BKWRejected:", "Vol:Out:"};
    for (int i = 0; i < 4; ++i) {
        std::string path;
        // Starts as false, so a true below must have come from the call.
        bool sub = false;
        input.GetImageScanPath(i, &path, &sub);
        EXPECT_EQ(path, expected[i]);
        EXPECT_TRUE(sub);
    }
    std::string untouched = "x";
    bool sub = false;
    // Past the last path the string is left as it was, so a caller cannot take an empty result as
    // the sign of the end.
    input.GetImageScanPath(4, &untouched, &sub);
    EXPECT_EQ(untouched, "x");
}

// ---- The scan ----------------------------------------------------------------------------------------------

TEST(TiffScan, NamesTakenAreTheInputsExtensionTifAndTiff)
{
    // The extension is compared without regard to case and must follow a dot, with or without a
    // name before it: ".tif" is taken, "tif" is not. The input's "*" takes any extension in the
    // list. An empty one does not, and with no extension at all "page.tif" is still taken.
    struct SCase {
        char const* name;
        char const* extension;
        bool taken;
    } const cases[] = {
        {"page.tif", "TIFF", true},    {"page.TIF", "TIFF", true},   {"page.TiFf", "TIFF", true},
        {"page.tiffx", "TIFF", false}, {"page.tif.txt", "TIFF", false}, {"page.pgb", "TIFF", false},
        {".tif", "TIFF", true},        {"tif", "TIFF", false},        {"pagetif", "TIFF", false},
        {"page.tfx", "tfx", true},     {"page.TFX", "tfx", true},     {"tfx", "tfx", false},
        {"page.len", "*", true},       {"page.len", "", false},       {"page.tif", nullptr, true},
        {"Proof:page.tiff", "TIFF", true},
    };
    CTIFFScanManager scan;
    // The message spells out a null extension, since a null character pointer must not be streamed
    // as text.
    for (auto const& c : cases)
        EXPECT_EQ(scan.AcceptFileName(c.name, c.extension), c.taken)
            << c.name << " with " << (c.extension != nullptr ? c.extension : "none");
}

TEST(TiffScan, AFileIsStableOnceItHasRestedAndOpensForWriting)
{
    // Seconds from 1904, where classic Mac OS dates begin, to 1970: 66 years with 17 leap days are
    // 24107 days, times 86400.
    constexpr long long kFrom1904 = 2082844800ll;
    CScratchFolder folder;
    CFolderTree tree(folder.Posix("input"));
    tree.File("page.tif", 10);
    std::string path = tree.HFS("page.tif");
    CTIFFConnection input;
    input.SetStableTime(30);
    CTIFFScanManager scan;
    long long now = static_cast<long long>(std::time(nullptr)) + kFrom1904;
    // The age comes from the date handed in, not from the disk: the file was made a moment ago,
    // yet with a stable time of 30 it is unstable at 10 seconds and stable at 40.
    EXPECT_FALSE(scan.StableFile(&input, path.c_str(), now - 10));
    EXPECT_TRUE(scan.StableFile(&input, path.c_str(), now - 40));
    // A date in the future counts as rested; otherwise a file from a machine whose clock runs
    // ahead would wait until the date had passed.
    EXPECT_TRUE(scan.StableFile(&input, path.c_str(), now + 3600));
    // Without an input there is no stable time to wait for, so a file of this very second passes.
    EXPECT_TRUE(scan.StableFile(nullptr, path.c_str(), now));
    // The date alone would do, but a file that cannot be opened is not stable.
    EXPECT_FALSE(scan.StableFile(&input, tree.HFS("missing.tif").c_str(), now - 40));
}

TEST(TiffScan, RecordsComeFromTheFilesHeaders)
{
    CScratchFolder folder;
    STiffPage sep;
    sep.width = 100;
    sep.height = 40;
    sep.compression = COMPRESSION_CCITTFAX4;
    // The record's job name is to lose the leading number and the ink in brackets, leaving
    // "Brochure".
    sep.jobName = "12. Brochure (C)";
    sep.pageNumber = 3;
    sep.imageDescription = "Cyan";
    // 118.11 per centimetre times 2.54 is 299.9994 per inch. The record must hold exactly 300, so
    // the value is rounded after conversion.
    sep.xResolution = sep.yResolution = 118.11f;
    sep.resolutionUnit = RESUNIT_CENTIMETER;
    sep.data = qvtest::PatternRows(sep, 1);
    ASSERT_TRUE(qvtest::WriteTiff(folder.Posix("a.tif"), sep));
    STiffPage cmyk;
    cmyk.photometric = PHOTOMETRIC_SEPARATED;
    cmyk.samples = 4;
    cmyk.bits = 8;
    // No job name is set here, so the document name has to serve as the job's.
    cmyk.documentName = "Leaflet";
    cmyk.data = qvtest::PatternRows(cmyk, 2);
    ASSERT_TRUE(qvtest::WriteTiff(folder.Posix("b.TIFF"), cmyk));
    qvtest::WriteFileBytes(folder.Posix("c.txt"), "not a page");
    // The name passes the extension check, so this file is found by the scan and fails later, when
    // its header is read.
    qvtest::WriteFileBytes(folder.Posix("d.tif"), "not a TIFF file either");

    CTIFFConnection input;
    input.SetImagePath(folder.HFS().c_str());
    CTIFFScanManager scan;
    scan.SetContext(nullptr, nullptr, nullptr, &input);
    bool newFiles = false;
    ASSERT_TRUE(scan.ScanFolder(folder.HFS().c_str(), false, &newFiles));
    EXPECT_TRUE(newFiles);
    // Names alone have been judged so far: a.tif, b.TIFF and d.tif are in, c.txt is not.
    EXPECT_EQ(scan.GetEntryCount(), 3);
    // Has to exist before the headers are read, to catch any warning the reader would raise
    // meanwhile.
    qvtest::CDeferredWarnings deferred;
    ASSERT_TRUE(scan.ReadEntries(folder.HFS().c_str(), "Back", 0, nullptr));
    // A folder is not listed in a promised order, so the entries are sorted before they are
    // fetched by index.
    scan.SortEntries();
    // The entry whose header could not be read has been dropped by ReadEntries.
    ASSERT_EQ(scan.GetEntryCount(), 2);
    CRIPPGB const* a = scan.GetEntry(0);
    EXPECT_EQ(a->fileName, "a.tif");
    EXPECT_EQ(a->jobName, "Brochure");
    EXPECT_EQ(a->pageNumber, 3);
    EXPECT_DOUBLE_EQ(a->xResolution, 300.0);
    EXPECT_EQ(a->width, 100);
    // The record's own code for the compression, not libtiff's number, which is 4 for this kind.
    EXPECT_EQ(a->compression, 7);
    EXPECT_EQ(a->channelNames, std::vector<std::string>{"Cyan"});
    CRIPPGB const* b = scan.GetEntry(1);
    EXPECT_EQ(b->fileName, "b.TIFF");
    EXPECT_EQ(b->jobName, "Leaflet");
    EXPECT_EQ(b->channelNames, (std::vector<std::string>{"Cyan", "Magenta", "Yellow", "Black"}));
    // The file that is no TIFF was passed over without a word of the reader's:
    // the scan keeps it, with the reader's reason, for the refresh's one warning.
    EXPECT_TRUE(deferred.Texts().empty());
    EXPECT_EQ(scan.OpenFailures().count, 1);
    // The reason shows the path in the form meant for people, not the raw HFS path.
    EXPECT_EQ(scan.OpenFailures().firstReason, "Image doesn't exist!\r  " + PathShown(folder.HFS("d.tif")));
}

// ---- The kind's inputs ---------------------------------------------------------------------------------

class TiffInputs : public testing::Test {
protected:
    // The stored data go before the database is made, so each test starts without inputs or sample
    // flags. The sample folders go too, because finding them makes a manager create an input
    // nobody asked for.
    void SetUp() override
    {
        std::filesystem::remove_all(Home() / "Data");
        std::filesystem::remove_all(Home() / "Samples");
        db = std::make_unique<CDataBase>();
    }
    void TearDown() override { std::filesystem::remove_all(Home() / "Samples"); }
    // QUARRYVIEW_HOME must be set by whoever runs the tests: getenv gives null otherwise, and a
    // path cannot be built from null.
    static std::filesystem::path Home() { return std::getenv("QUARRYVIEW_HOME"); }
    static std::unique_ptr<CTIFFConnection> Input(char const* name, int filter)
    {
        auto c = std::make_unique<CTIFFConnection>();
        c->SetName(name);
        c->SetImagePath("Disk:Jobs:");
        c->SetFilterID(filter);
        return c;
    }
    // clone returns the base type; the cast holds because the source is a TIFF input, and the
    // pointer takes ownership of the copy.
    static std::unique_ptr<CTIFFConnection> Copy(CTIFFConnection const& c)
    {
        return std::unique_ptr<CTIFFConnection>(static_cast<CTIFFConnection*>(c.clone()));
    }
    // Names in the manager's own order, so a comparison checks which inputs are there and where
    // they stand.
    std::vector<std::string> Names(CConnectionManager& m)
    {
        std::vector<std::string> names;
        for (int i = 0; i < m.NumberConnections(kConnectionTIFF); ++i)
            names.push_back(m.GetConnection(i, kConnectionTIFF)->Name());
        return names;
    }
    std::unique_ptr<CDataBase> db;
    // The managers get its address in Init. As part of the fixture it outlives them, since they
    // are local to the tests.
    CFakeDiskCache cache;
};

TEST_F(TiffInputs, AnotherFilterOrTheClientFilterIsAnotherLocation)
{
    CTIFFConnectionManager inputs;
    // The last argument is false here; the tests that expect stored or sample inputs to be listed
    // pass true.
    inputs.Init(db.get(), nullptr, nullptr, &cache, 0, nullptr, false);
    std::unique_ptr<CTIFFConnection> stored = Input("Proofs", 3);
    stored->SetOutputPath("Disk:Out:");
    ASSERT_TRUE(inputs.InsertConnection(0, stored.get(), kConnectionTIFF));
    struct SChange {
        char const* what;
        void (*change)(CTIFFConnection&);
        bool moved;
    } const changes[] = {
        {"nothing", [](CTIFFConnection&) {}, false},
        {"another filter", [](CTIFFConnection& c) { c.SetFilterID(4); }, true},
        {"the client filter", [](CTIFFConnection& c) { c.SetFilterID(-1); }, true},
        {"another output folder", [](CTIFFConnection& c) { c.SetOutputPath("Disk:Other:"); }, true},
        {"another input folder", [](CTIFFConnection& c) { c.SetImagePath("Disk:Elsewhere:"); }, true},
        {"another job-name tag", [](CTIFFConnection& c) { c.SetJobNameTag(65000); }, false},
    };
    for (auto const& c : changes) {
        // A new copy for each change, so that no change carries over into the next.
        std::unique_ptr<CTIFFConnection> edited = Copy(*stored);
        c.change(*edited);
        EXPECT_EQ(inputs.LocationChanged(0, edited.get()), c.moved) << c.what;
    }
}

TEST_F(TiffInputs, StoredInputsLoadAndThoseOutOfRangeArePassedOver)
{
    std::unique_ptr<CTIFFConnection> bad = Input("Bad", 2);
    // A tag of -5 loads but fails ValidData, which is what makes the manager pass this record
    // over.
    bad->SetJobNameTag(-5);
    std::vector<std::vector<uint8_t>> records = {Input("First", 1)->Record(), bad->Record(),
                                                 Input("Third", -1)->Record()};
    // Written straight to the database, with the bad record between two good ones, so the loader
    // has to go on after it.
    for (size_t i = 0; i < records.size(); ++i)
        ASSERT_TRUE(db->WriteConnection(records[i].data(), int(records[i].size()), "QVTIFF", int(i)));
    CTIFFConnectionManager inputs;
    // Init returns the number of inputs taken, not of records found: 2 out of 3.
    EXPECT_EQ(inputs.Init(db.get(), nullptr, nullptr, &cache, 0, nullptr, true), 2);
    EXPECT_EQ(Names(inputs), (std::vector<std::string>{"First", "Third"}));
    // "Third" was stored at index 2 and moves up to 1, as no gap is left for the bad record. Its
    // client filter, -1, is kept and not mistaken for an invalid value.
    EXPECT_EQ(dynamic_cast<CTIFFConnection*>(inputs.GetConnection(1, kConnectionTIFF))->FilterID(), -1);
}

// The managers come one after another on the same database, so each block stands for one start of
// the program and finds what the block before it saved. The order of the blocks matters.
TEST_F(TiffInputs, TheSampleInputIsMadeOnceAndAgainOnlyWhenNoInputIsLeft)
{
    std::filesystem::create_directories(Home() / "Samples" / "TIFF" / "Input");
    std::filesystem::create_directories(Home() / "Samples" / "TIFF" / "Output");
    // The second byte is the TIFF kind's flag. The neighbours are set to 1 so that a write that
    // disturbs them shows.
    uint8_t flags[kSampleFlagsRecordSize] = {1, 0, 1, 0};
    ASSERT_TRUE(db->WriteSampleFlags(flags));
    {
        CTIFFConnectionManager inputs;
        inputs.Init(db.get(), nullptr, nullptr, &cache, 0, nullptr, true);
        ASSERT_EQ(Names(inputs), std::vector<std::string>{"Sample TIFFs"});
        CTIFFConnection const* sample = dynamic_cast<CTIFFConnection*>(inputs.GetConnection(0, kConnectionTIFF));
        // The folder comes with its closing colon, so the rest can be appended directly.
        std::string home = GetApplicationFolder(0);
        EXPECT_EQ(std::string(sample->ImagePath()), home + "Samples:TIFF:Input:");
        EXPECT_EQ(std::string(sample->OutputPath()), home + "Samples:TIFF:Output:");
        EXPECT_TRUE(sample->Selected());
        EXPECT_TRUE(sample->IsValid());
        uint8_t stored[kSampleFlagsRecordSize] = {};
        ASSERT_TRUE(db->ReadSampleFlags(stored));
        // Making the sample sets the TIFF flag and leaves the other three bytes alone.
        EXPECT_EQ((std::vector<int>{stored[0], stored[1], stored[2], stored[3]}), (std::vector<int>{1, 1, 1, 0}));
        // The sample lives in this manager alone until it is saved; the next block would not find
        // it otherwise.
        ASSERT_TRUE(inputs.Save(kConnectionTIFF));
    }
    {
        // The flag is set and an input exists: nothing new.
        CTIFFConnectionManager inputs;
        inputs.Init(db.get(), nullptr, nullptr, &cache, 0, nullptr, true);
        EXPECT_EQ(Names(inputs), std::vector<std::string>{"Sample TIFFs"});
        // The sample is replaced by another input, so that the next start has the flag set, one
        // input, and no sample among them.
        ASSERT_TRUE(inputs.DeleteConnection(0, kConnectionTIFF));
        ASSERT_TRUE(inputs.InsertConnection(0, Input("Other", 1).get(), kConnectionTIFF));
        ASSERT_TRUE(inputs.Save(kConnectionTIFF));
    }
    {
        CTIFFConnectionManager inputs;
        inputs.Init(db.get(), nullptr, nullptr, &cache, 0, nullptr, true);
        // One input of the user's own is enough to keep the deleted sample away.
        EXPECT_EQ(Names(inputs), std::vector<std::string>{"Other"});
        ASSERT_TRUE(inputs.DeleteConnection(0, kConnectionTIFF));
        // Saves an empty list, which leaves the flag set with no input behind it.
        ASSERT_TRUE(inputs.Save(kConnectionTIFF));
    }
    {
        // No TIFF input is left: the sample comes back.
        CTIFFConnectionManager inputs;
        inputs.Init(db.get(), nullptr, nullptr, &cache, 0, nullptr, true);
        EXPECT_EQ(Names(inputs), std::vector<std::string>{"Sample TIFFs"});
    }
    // Now one of the two folders is missing, and with the data removed the flags start afresh. No
    // sample can be made, yet the flag ends up set.
    std::filesystem::remove_all(Home() / "Samples" / "TIFF" / "Output");
    std::filesystem::remove_all(Home() / "Data");
    db = std::make_unique<CDataBase>();
    CTIFFConnectionManager inputs;
    inputs.Init(db.get(), nullptr, nullptr, &cache, 0, nullptr, true);
    EXPECT_TRUE(Names(inputs).empty());
    // Starts at zero, so the 1 below must have been read from the database.
    uint8_t stored[kSampleFlagsRecordSize] = {};
    ASSERT_TRUE(db->ReadSampleFlags(stored));
    EXPECT_EQ(stored[1], 1);
}

// ---- Inputs stored by earlier versions -------------------------------------------------------------------

// A TIFF record of version 2.0 (848 bytes): bytes not set are 0xEE, so a
// field read from the wrong place shows.
std::vector<uint8_t> TIFF20Record(int id, std::string const& name)
{
    // Later code fills the fields one by one; the gaps at 563 and 833 to 835 keep 0xEE, as does
    // nothing else.
    std::vector<uint8_t> r(848, 0xEE);
    auto i32 = [&](size_t at, int32_t v) {
        for (int k = 0; k < 4; ++k)
            r[at + size_t(k)] = uint8_t(uint32_t(v) >> (8 * k));
    };
    // The field is zeroed over its full width first, so a short text is terminated. The text must
    // be shorter than the field, as nothing here checks it.
    auto text = [&](size_t at, size_t width, std::string const& s) {
        std::fill(r.begin() + long(at), r.begin() + long(at + width), uint8_t(0));
        std::copy(s.begin(), s.end(), r.begin() + long(at));
    };
    // The code of the older layout; a current record starts with 0x54430005.
    i32(0, 0x54430002);
    i32(4, 102);
    i32(8, 7);
    i32(12, id);
    text(16, 32, name);
    text(48, 256, "Vol:Twenty:");
    text(304, 256, "Vol:Twenty Backup:");
    r[560] = 1; // valid
    r[561] = 1; // backup
    r[562] = 0; // selected
    i32(564, 2);
    i32(568, 3);
    i32(572, 1);
    r[576] = 1; // output
    text(577, 256, "Vol:Out20:");
    // The three numbers come in the order filter, stable time, tag. A current record has stable
    // time at 876, then filter at 880, then tag, so copying the tail in one piece would swap the
    // first two. The values 9, 31 and 701 differ so that such a swap shows.
    i32(836, 9);   // filter
    i32(840, 31);  // stable time
    i32(844, 701); // job-name tag
    return r;
}

class TiffInputsOfEarlierVersions : public TiffInputs {
protected:
    // Writes to the kind's data file directly, one record per index, so that the old bytes reach
    // the loader unchanged. The database must exist already, as the path starts from its system
    // folder.
    void Store(std::vector<std::vector<uint8_t>> const& records)
    {
        std::string file = std::string(db->GetSysSpace()) + "QVTIFF:QVConnection.data";
        for (size_t i = 0; i < records.size(); ++i)
            ASSERT_TRUE(db->SaveRecord(file.c_str(), records[i].data(), int(records[i].size()), int(0x5156434Eu),
                                       int(i)));
    }
};

TEST_F(TiffInputsOfEarlierVersions, LoadAsCurrentInputsWithTheirKindsFields)
{
    Store({TIFF20Record(4, "Old"), TIFF20Record(6, "Older")});
    CTIFFConnectionManager inputs;
    // Both records are converted and counted like current ones.
    EXPECT_EQ(inputs.Init(db.get(), nullptr, nullptr, &cache, 0, nullptr, true), 2);
    ASSERT_EQ(Names(inputs), (std::vector<std::string>{"Old", "Older"}));
    auto* c = dynamic_cast<CTIFFConnection*>(inputs.GetConnection(0, kConnectionTIFF));
    ASSERT_NE(c, nullptr);
    // The identifier is kept, not given anew: files such as the job cache are found by it.
    EXPECT_EQ(c->ID(), 4);
    EXPECT_STREQ(c->ImagePath(), "Vol:Twenty:");
    EXPECT_STREQ(c->BackupPath(), "Vol:Twenty Backup:");
    EXPECT_TRUE(c->Output());
    EXPECT_STREQ(c->OutputPath(), "Vol:Out20:");
    EXPECT_EQ(c->FilterID(), 9);
    EXPECT_EQ(c->StableTime(), 31);
    EXPECT_EQ(c->JobNameTag(), 701);
    // What 2.0 did not store keeps a new input's value.
    EXPECT_FALSE(c->ScanDirectories());
    EXPECT_STREQ(c->Back(), "Back");
    EXPECT_STREQ(c->FileExtension(), "TIFF");
}

// A manager whose second insertion fails (as when memory runs out).
class CFailingTIFFInputs : public CTIFFConnectionManager {
public:
    // Counts each call and refuses the second without passing it on, so the base class holds the
    // first input when the failure comes.
    bool InsertConnection(int index, CConnection const* connection, int kind) override
    {
        if (++inserts == 2)
            return false;
        return CTIFFConnectionManager::InsertConnection(index, connection, kind);
    }
    int inserts = 0;
};

// Conversion is all or nothing. The first input is already in when the second fails and has to be
// taken out again, but without the clean-up of a real deletion: its files belong to the stored
// record, which a later start may still load.
TEST_F(TiffInputsOfEarlierVersions, AFailedInsertionListsNothingAndDeletesNoInputsFiles)
{
    Store({TIFF20Record(4, "Old"), TIFF20Record(6, "Older")});
    // The first input's job cache, keyed by the identifier it keeps.
    std::string jobCache = db->MakeJobCachePath("QVTIFF", 4);
    ASSERT_FALSE(jobCache.empty());
    std::string posix;
    ASSERT_TRUE(PlatformHFSToPOSIX(jobCache.c_str(), &posix));
    // The folders above the cache file do not exist yet on a fresh database, and writing the file
    // needs them.
    std::filesystem::create_directories(std::filesystem::path(posix).parent_path());
    qvtest::WriteFileBytes(posix, "jobs");

    CFailingTIFFInputs inputs;
    // 0, not 1: the input that did go in is not counted either.
    EXPECT_EQ(inputs.Init(db.get(), nullptr, nullptr, &cache, 0, nullptr, true), 0);
    EXPECT_TRUE(Names(inputs).empty());
    EXPECT_EQ(qvtest::ReadFileBytes(posix), "jobs");
    // The fake cache notes the calls made to it; none may be one for a whole connection, so the
    // cached data of the first input is left alone as well.
    for (auto const& call : cache.calls)
        EXPECT_NE(call.what, "connection") << call.path;
}

} // namespace
