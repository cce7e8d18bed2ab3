// The LEN, PDI and RAS input kinds on the folder inputs: their stored
// records (the filter's ID after the common part), their checks, the names
// their scans take, their job managers' page edits (LEN and PDI change no
// file, RAS edits its header), and the sample inputs made once per user.
#include "inputs/len/LENConnection.h"
#include "inputs/pdi/PDIConnection.h"
#include "inputs/ras/RASConnection.h"

#include "database/DataBase.h"
#include "foundation/Paths.h"
#include "inputs/FolderDownSampleManager.h"
#include "inputs/len/LENPageBuffer.h"
#include "inputs/pdi/PDIPageBuffer.h"
#include "inputs/ras/RASPageBuffer.h"
#include "platform/RecordingDialogs.h"
#include "support/DatabaseFakes.h"
#include "support/FilesTestSupport.h"
#include "support/RASBytes.h"
#include "OpenedForEdit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

// Holds the three kinds to the same tables where they share a rule, from raw record bytes, through
// name matching and the objects their factories make, to edits of a real file and samples made on
// first use. I32At reads a field byte by byte in little-endian order, so the record checks rest on
// stored offsets and not on a struct's layout; its caller must know the record is long enough. The
// sample tests share one application home on disk, which their fixture empties first, so they
// cannot run side by side against the same home.
int32_t I32At(std::vector<uint8_t> const& r, size_t at)
{
    // Each byte is widened to unsigned before its shift, because a byte of 0x80 or more moved up
    // 24 bits would not fit a signed int. Four bytes of FF join to 0xFFFFFFFF and come back as -1.
    return int32_t(uint32_t(r[at]) | uint32_t(r[at + 1]) << 8 | uint32_t(r[at + 2]) << 16 | uint32_t(r[at + 3]) << 24);
}

TEST(FolderKindRecords, KindCodeSizeAndTheFilterAfterTheCommonPart)
{
    CLENConnection len;
    // Four different bytes in each value, so a swapped byte order or a field at the wrong offset
    // shows. The value is also a filter that ValidData accepts.
    len.SetFilterID(0x01020304);
    len.SetStableTime(0x0A0B0C0D);
    CPDIConnection pdi;
    pdi.SetFilterID(-1);
    CRASConnection ras;
    // The upper half of each kind code is two letters: 0x4C43 is 'L' and 'C'. RAS has no filter,
    // so its record stops at 880, just where the other two store their four filter bytes.
    struct SCase {
        CConnection* input;
        uint32_t kind; // 'LC' 1 and so on, written out
        int type;
        size_t size;
        char const* name;
    } const cases[] = {
        {&len, 0x4C430001u, 5, 884, "QVLEN"},
        {&pdi, 0x50430001u, 6, 884, "QVPDI"},
        {&ras, 0x52430001u, 4, 880, "QVRAS"},
    };
    for (SCase const& c : cases) {
        std::vector<uint8_t> r = c.input->Record();
        // Fatal on purpose: I32At does not check its index, so a short record must end the test
        // before its bytes are read.
        ASSERT_EQ(r.size(), c.size) << c.name;
        EXPECT_EQ(uint32_t(I32At(r, 0)), c.kind) << c.name;
        EXPECT_EQ(c.input->ConnectionType(), c.type);
        EXPECT_STREQ(c.input->ConnectionName(), c.name);
        EXPECT_TRUE(c.input->FolderInput());
        EXPECT_TRUE(c.input->ValidData()) << c.name;
    }
    std::vector<uint8_t> r = len.Record();
    // The stable time fills bytes 876 to 879, the last of the common part, and the filter follows
    // it directly at 880.
    EXPECT_EQ(I32At(r, 876), 0x0A0B0C0D);
    EXPECT_EQ(I32At(r, 880), 0x01020304);
    EXPECT_EQ(I32At(pdi.Record(), 880), -1);

    // Read back, and a copy keeps the filter.
    CLENConnection back;
    ASSERT_TRUE(back.SetFromRecord(r.data(), int(r.size())));
    EXPECT_EQ(back.FilterID(), 0x01020304);
    // clone and create hand over a raw pointer, which the test must own. clone carries the values
    // along, while create gives a new input of the same kind with no filter chosen, which is -2.
    std::unique_ptr<CConnection> copy(back.clone());
    EXPECT_EQ(copy->FilterID(), 0x01020304);
    std::unique_ptr<CConnection> fresh(back.create());
    EXPECT_EQ(fresh->FilterID(), -2);
    // A PDI record is not a LEN input.
    CLENConnection wrong;
    std::vector<uint8_t> p = pdi.Record();
    // Both kinds have records of 884 bytes, so loading succeeds and only ValidData refuses the
    // stranger. The filter of -1 is allowed for a LEN input too, so it is not the reason for the
    // refusal.
    ASSERT_TRUE(wrong.SetFromRecord(p.data(), int(p.size())));
    EXPECT_FALSE(wrong.ValidData());
}

TEST(FolderKindRecords, TheFilterMustBeOneOfItsValues)
{
    // The lowest value accepted is -2, although it means that no filter is chosen: such an input
    // is still sound data, and ValidateData is the check that refuses it. INT32_MIN shows that the
    // lower bound holds far below -3 as well.
    struct SCase {
        int filter;
        bool valid;
    } const cases[] = {{-3, false}, {-2, true}, {-1, true}, {0, true}, {57, true}, {INT32_MIN, false}};
    for (SCase const& c : cases) {
        CLENConnection len;
        len.SetFilterID(c.filter);
        EXPECT_EQ(len.ValidData(), c.valid) << c.filter;
        CPDIConnection pdi;
        pdi.SetFilterID(c.filter);
        EXPECT_EQ(pdi.ValidData(), c.valid) << c.filter;
    }
}

TEST(FolderKindRecords, AnInputWithoutAFilterIsRefusedWithItsText)
{
    qvtest::CScratchFolder folder;
    // The folder must exist, or its own error would come up in place of the filter's.
    std::filesystem::create_directories(folder.Posix("In"));
    for (int filter : {-2, -1, 4}) {
        CPDIConnection pdi;
        pdi.SetName("Plates");
        pdi.SetImagePath(folder.HFS("In").c_str());
        pdi.SetFilterID(filter);
        // Made anew for each filter, so the text recorded for -2 cannot count against the values
        // after it.
        CRecordingDialogs dialogs;
        EXPECT_EQ(pdi.ValidateData(nullptr, nullptr, nullptr), filter != -2) << filter;
        EXPECT_EQ(dialogs.Texts(), filter == -2 ? std::vector<std::string>{"Please select a Filter."}
                                                : std::vector<std::string>{})
            << filter;
    }
    // The folder's problem comes first.
    CLENConnection len;
    // No filter is set here either, so two things are wrong. A single recorded text shows that the
    // check stops at the first.
    len.SetName("Plates");
    len.SetImagePath("");
    CRecordingDialogs dialogs;
    EXPECT_FALSE(len.ValidateData(nullptr, nullptr, nullptr));
    EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{"Please supply an Input Folder."});
}

TEST(FolderKindScans, NamesEachKindTakes)
{
    CLENScanManager len;
    CPDIScanManager pdi;
    CRASScanManager ras;
    // Case does not matter in an extension. PDI takes a fixed set of them, or an 's' with exactly
    // two digits: "s07" passes, "s7" and "s1x" do not. The dot is required but a name before it is
    // not, so ".cyn" is taken and "cyn" is refused.
    struct SCase {
        CScanManager* scan;
        char const* name;
        bool taken;
    } const cases[] = {
        {&len, "Job.len", true},   {&len, "Job.LEN", true},   {&len, "Job.lens", false},
        {&len, "Job.ras", false},  {&ras, "Job.RAS", true},   {&ras, "Job.ras", true},
        {&ras, "Job.len", false},  {&pdi, "Job.cyn", true},   {&pdi, "Job.MAG", true},
        {&pdi, "Job.Yel", true},   {&pdi, "Job.blk", true},   {&pdi, "Job.uuu", true},
        {&pdi, "Job.vvv", true},   {&pdi, "Job.XXX", true},   {&pdi, "Job.zzz", true},
        {&pdi, "Job.s07", true},   {&pdi, "Job.S99", true},   {&pdi, "Job.s00", true},
        {&pdi, "Job.s7", false},   {&pdi, "Job.sx1", false},  {&pdi, "Job.s1x", false},
        {&pdi, "Job.tif", false},  {&pdi, "cyn", false},      {&pdi, ".cyn", true},
        {&pdi, "Job_cyn", false},  {&pdi, "Job.cyan", false}, {&pdi, "", false},
    };
    for (SCase const& c : cases)
        EXPECT_EQ(c.scan->AcceptFileName(c.name, nullptr), c.taken) << c.name;
    // The PDI scan ignores the input's own extension.
    EXPECT_FALSE(pdi.AcceptFileName("Job.tif", "tif"));
    // Even "*" given as the extension does not widen what the PDI scan takes.
    EXPECT_FALSE(pdi.AcceptFileName("Job.tif", "*"));
}

TEST(FolderKindManagers, EachKindMakesItsOwnReadersAndScans)
{
    CLENConnection len;
    CPDIConnection pdi;
    CRASConnection ras;
    std::unique_ptr<CJobManager> lenJobs(len.NewJobManager(nullptr));
    std::unique_ptr<CJobManager> pdiJobs(pdi.NewJobManager(nullptr));
    std::unique_ptr<CJobManager> rasJobs(ras.NewJobManager(nullptr));
    // The caller owns each reader, and every reset below frees the one before it.
    std::unique_ptr<CPageBuffer> page(lenJobs->NewPageBuffer());
    EXPECT_NE(dynamic_cast<CLENPageBuffer*>(page.get()), nullptr);
    page.reset(pdiJobs->NewPageBuffer());
    EXPECT_NE(dynamic_cast<CPDIPageBuffer*>(page.get()), nullptr);
    page.reset(rasJobs->NewPageBuffer());
    EXPECT_NE(dynamic_cast<CRASPageBuffer*>(page.get()), nullptr);
    EXPECT_FALSE(lenJobs->ExtensionMakesUnique());
    // The separations of a PDI page can differ in nothing but the extension, as "Job.cyn" and
    // "Job.mag" do, so the extension has to count as part of what makes a name unique. For LEN and
    // RAS it does not.
    EXPECT_TRUE(pdiJobs->ExtensionMakesUnique());
    EXPECT_FALSE(rasJobs->ExtensionMakesUnique());
    EXPECT_STREQ(rasJobs->ConnectionName(), "QVRAS");

    // The scans come back as a list of exactly the number asked for, and each one must make the
    // reader of its own kind, as the job manager does.
    auto scans = pdiJobs->NewScanManagers(3);
    ASSERT_EQ(scans.size(), 3u);
    for (auto& scan : scans) {
        EXPECT_NE(dynamic_cast<CPDIScanManager*>(scan.get()), nullptr);
        page.reset(scan->NewPageBuffer());
        EXPECT_NE(dynamic_cast<CPDIPageBuffer*>(page.get()), nullptr);
    }
    auto rasScans = rasJobs->NewScanManagers(1);
    ASSERT_EQ(rasScans.size(), 1u);
    page.reset(rasScans[0]->NewPageBuffer());
    EXPECT_NE(dynamic_cast<CRASPageBuffer*>(page.get()), nullptr);

    // Levels: each kind's reader and folder; dated against the source; PDI
    // levels keep the separation's extension in their names.
    struct SLevels {
        CJobManager* jobs;
        char const* name;
        bool unique;
    } const levels[] = {{lenJobs.get(), "QVLEN", false}, {pdiJobs.get(), "QVPDI", true}, {rasJobs.get(), "QVRAS", false}};
    for (SLevels const& l : levels) {
        std::unique_ptr<CDownSampleManager> m(l.jobs->NewDownSampleManager());
        ASSERT_NE(m, nullptr);
        EXPECT_STREQ(m->ConnectionName(), l.name);
        EXPECT_TRUE(m->CheckCacheDate()) << l.name;
        EXPECT_EQ(m->ExtensionMakesUnique(), l.unique) << l.name;
        std::unique_ptr<CPageBuffer> reader(m->NewPageBuffer());
        std::unique_ptr<CPageBuffer> jobReader(l.jobs->NewPageBuffer());
        // typeid of the object behind the pointer gives its real class, so this compares the two
        // readers without naming a class for each kind.
        EXPECT_EQ(typeid(*reader), typeid(*jobReader)) << l.name;
    }

    std::unique_ptr<CAccessManager> access(len.NewAccessManager(nullptr));
    auto* lenAccess = dynamic_cast<CLENAccessManager*>(access.get());
    ASSERT_NE(lenAccess, nullptr);
    EXPECT_STREQ(lenAccess->InputName(), "QVLEN");
}

TEST(FolderKindEdits, LENAndPDIChangeNoFileRASEditsItsHeader)
{
    qvtest::CScratchFolder folder;
    qvtest::SRASFixture f;
    // The leading "12. " is the page number inside the name, which the RAS edit has to rewrite
    // along with the number field.
    f.jobName = "12. Poster (K)";
    f.planes = qvtest::RASPlanes(f.width, f.height, f.channels, qvtest::RasterKind::FM);
    std::string const bytes = qvtest::BuildRAS(f).bytes;
    qvtest::WriteWholeFile(folder.Posix("page.ras"), bytes);
    std::string const path = folder.HFS("page.ras");

    CLENConnection len;
    CPDIConnection pdi;
    CRASConnection ras;
    // The casts give both list entries one type; with two different pointer types the list could
    // not be deduced.
    for (CConnection* input : {static_cast<CConnection*>(&len), static_cast<CConnection*>(&pdi)}) {
        std::unique_ptr<CJobManager> jobs(input->NewJobManager(nullptr));
        // Success with an unchanged file: for these kinds an edit with nothing to write is not a
        // failure, so a caller cannot take true to mean that the file was altered.
        EXPECT_TRUE(jobs->ChangePageNumber(input, qvtest::COpenedForEdit(path), 3));
        EXPECT_TRUE(jobs->ChangeJobColorName(input, qvtest::COpenedForEdit(path), "Flyer", "Cyan"));
        EXPECT_EQ(qvtest::ReadWholeFile(folder.Posix("page.ras")), bytes) << input->ConnectionName();
    }
    std::unique_ptr<CJobManager> jobs(ras.NewJobManager(nullptr));
    ASSERT_TRUE(jobs->ChangePageNumber(&ras, qvtest::COpenedForEdit(path), 3));
    std::string const edited = qvtest::ReadWholeFile(folder.Posix("page.ras"));
    // The new name is one character shorter: 13 characters from offset 84, then a zero at 97,
    // where the old name had its ")". Without that zero it would read "3. Poster (K))". The
    // explicit length keeps the zero in the expected string.
    EXPECT_EQ(edited.substr(84, 14), std::string("3. Poster (K)\0", 14));
    // The page number is also stored as a little-endian field in the four bytes before the name,
    // and both must change together.
    EXPECT_EQ(edited.substr(80, 4), std::string("\3\0\0\0", 4));

    // A "COMPOSE02" file is not edited.
    f.signature = "COMPOSE02";
    std::string const old = qvtest::BuildRAS(f).bytes;
    qvtest::WriteWholeFile(folder.Posix("page.ras"), old);
    // Here the edit does report failure, and the file must stay the same to the byte.
    EXPECT_FALSE(jobs->ChangePageNumber(&ras, qvtest::COpenedForEdit(path), 5));
    EXPECT_EQ(qvtest::ReadWholeFile(folder.Posix("page.ras")), old);
}

// ---- Sample inputs ---------------------------------------------------------------------------------

class FolderKindSamples : public testing::Test {
protected:
    void SetUp() override
    {
        // Removed before the database object is made, so that sample flags stored by an earlier
        // test cannot reach this one.
        std::filesystem::remove_all(Home() / "Data");
        std::filesystem::remove_all(Home() / "Samples");
        db = std::make_unique<CDataBase>();
    }
    void TearDown() override { std::filesystem::remove_all(Home() / "Samples"); }
    // QUARRYVIEW_HOME must be set, since a path cannot be built from a null pointer. It must name
    // a home kept for tests, because SetUp deletes its Data and Samples folders.
    static std::filesystem::path Home() { return std::getenv("QUARRYVIEW_HOME"); }
    std::vector<std::string> Names(CConnectionManager& m)
    {
        std::vector<std::string> names;
        for (int i = 0; i < m.NumberConnections(m.ConnectionType()); ++i)
            names.push_back(m.GetConnection(i, m.ConnectionType())->Name());
        return names;
    }
    // Gives the four stored flags in order; the tests below show LEN at index 2 and PDI at index
    // 3. EXPECT is used since ASSERT cannot stand in a function that returns a value.
    std::vector<int> Flags()
    {
        uint8_t stored[kSampleFlagsRecordSize] = {};
        EXPECT_TRUE(db->ReadSampleFlags(stored));
        return {stored[0], stored[1], stored[2], stored[3]};
    }
    std::unique_ptr<CDataBase> db;
    CFakeDiskCache cache;
};

TEST_F(FolderKindSamples, EachKindMakesItsOwnSampleOnce)
{
    for (char const* kind : {"LEN", "PDI"}) {
        // Both folders are needed, as the last test shows: with Output missing no sample is made.
        std::filesystem::create_directories(Home() / "Samples" / kind / "Input");
        std::filesystem::create_directories(Home() / "Samples" / kind / "Output");
    }
    // Ends in a colon already, so "Samples:" is joined to it directly below.
    std::string const home = GetApplicationFolder(0);
    {
        CLENConnectionManager lens;
        lens.Init(db.get(), nullptr, nullptr, &cache, 0, nullptr, true);
        ASSERT_EQ(Names(lens), std::vector<std::string>{"Sample LENs"});
        auto* sample = dynamic_cast<CLENConnection*>(lens.GetConnection(0, kConnectionLEN));
        ASSERT_NE(sample, nullptr);
        EXPECT_EQ(std::string(sample->ImagePath()), home + "Samples:LEN:Input:");
        EXPECT_EQ(std::string(sample->OutputPath()), home + "Samples:LEN:Output:");
        EXPECT_TRUE(sample->Selected());
        EXPECT_TRUE(sample->IsValid());
        EXPECT_EQ(Flags(), (std::vector<int>{0, 0, 1, 0}));
        // The flag is stored before this call, but the list has to be saved for the next manager
        // to find the sample in it.
        ASSERT_TRUE(lens.Save(kConnectionLEN));
    }
    {
        // The LEN sample does not keep the PDI one from being made.
        CPDIConnectionManager pdis;
        pdis.Init(db.get(), nullptr, nullptr, &cache, 0, nullptr, true);
        EXPECT_EQ(Names(pdis), std::vector<std::string>{"Sample PDIs"});
        EXPECT_EQ(Flags(), (std::vector<int>{0, 0, 1, 1}));
    }
    {
        // Flag set and an input listed: no second sample.
        CLENConnectionManager lens;
        lens.Init(db.get(), nullptr, nullptr, &cache, 0, nullptr, true);
        EXPECT_EQ(Names(lens), std::vector<std::string>{"Sample LENs"});
        // Deleting and then saving leaves an empty list with the flag still set, which is the
        // state the last part starts from.
        ASSERT_TRUE(lens.DeleteConnection(0, kConnectionLEN));
        ASSERT_TRUE(lens.Save(kConnectionLEN));
    }
    // None left: it comes back.
    CLENConnectionManager lens;
    // A set flag alone therefore does not hold the sample back; it takes the flag and a listed
    // input together.
    lens.Init(db.get(), nullptr, nullptr, &cache, 0, nullptr, true);
    EXPECT_EQ(Names(lens), std::vector<std::string>{"Sample LENs"});
}

TEST_F(FolderKindSamples, WithOneFolderMissingNoSampleButTheFlagIsStored)
{
    // Only Input is made, so the missing Output is what stops the sample.
    std::filesystem::create_directories(Home() / "Samples" / "PDI" / "Input");
    CPDIConnectionManager pdis;
    pdis.Init(db.get(), nullptr, nullptr, &cache, 0, nullptr, true);
    EXPECT_TRUE(Names(pdis).empty());
    EXPECT_EQ(Flags(), (std::vector<int>{0, 0, 0, 1}));
}

} // namespace
