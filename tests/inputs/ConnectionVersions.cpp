// Connection records of the old RIP and TIFF layouts: each layout read from
// a record built byte by byte with a distinct value in every field, each
// converted field by field into a current input, and the loads that try the
// layouts newest first from the settings database: TIFF 3.0 and 3.1 told
// apart by record 0's kind code, RIP 1.0 from the data folder's own file,
// identifiers carried when free, records that do not convert passed over.
#include "inputs/ConnectionVersions.h"

#include "database/DataBase.h"
#include "inputs/rip/RIPConnectionManager.h"
#include "inputs/tiff/TIFFConnectionManager.h"

#include "support/DatabaseFakes.h"
#include "support/TestKind.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A record of n bytes, every byte not set below 0xEE (so a field read from
// the wrong place shows).
struct SRecord {
    // Sized once by the constructor; the setters index straight into it, so an offset plus its
    // width must stay within n. The 0xEE filling also marks padding that no builder sets, such as
    // bytes 306 and 307 of a 1.5 record.
    std::vector<uint8_t> bytes;
    explicit SRecord(int n) : bytes(size_t(n), 0xEE) {}
    // The setters return the record itself, so a layout is written as one chain of calls. A later
    // call may overwrite an earlier one, as Named does with the name and the last TIFF load does
    // with the kind code.
    SRecord& I32(int at, int32_t v)
    {
        // Low byte first, whatever the machine's own order: 9001 is 0x2329 and is stored as 29 23
        // 00 00. The cast to unsigned makes the shift bring in zeros for a negative value, and -1
        // is stored as FF FF FF FF.
        for (int k = 0; k < 4; ++k)
            bytes[size_t(at + k)] = uint8_t(uint32_t(v) >> (8 * k));
        return *this;
    }
    SRecord& Byte(int at, uint8_t v)
    {
        bytes[size_t(at)] = v;
        return *this;
    }
    SRecord& Text(int at, int width, std::string const& s)
    {
        // The whole field is zeroed before the text is copied, or the 0xEE filling would follow
        // the letters: "Ten" in a field of 32 is three letters and 29 zeros. The text must be
        // shorter than width so that a terminator remains.
        std::memset(&bytes[size_t(at)], 0, size_t(width));
        std::memcpy(&bytes[size_t(at)], s.data(), s.size());
        return *this;
    }
};

// The 1.5 base: kind, reserved 101, script 3, ID, name, folder, valid,
// selected, units.
SRecord Base15(int size, uint32_t kind, int id, int units)
{
    SRecord r(size);
    // The base fills offsets 0 to 311, with the name in 16 to 47 and the folder in 48 to 303. What
    // a kind adds starts at 312, in RIP15 as in TIFF15.
    r.I32(0, int32_t(kind)).I32(4, 101).I32(8, 3).I32(12, id).Text(16, 32, "Fifteen").Text(48, 256, "Vol:Fifteen:");
    r.Byte(304, 1).Byte(305, 1).I32(308, units);
    return r;
}

// The 2.0 base: backup folder, valid, backup, selected, three units.
SRecord Base20(int size, uint32_t kind, int id)
{
    SRecord r(size);
    r.I32(0, int32_t(kind)).I32(4, 102).I32(8, 7).I32(12, id).Text(16, 32, "Twenty").Text(48, 256, "Vol:Twenty:");
    // Selected, at 562, is 0 between two bytes that are not, so a read one byte off in either
    // direction would come out true and show.
    r.Text(304, 256, "Vol:Twenty Backup:").Byte(560, 1).Byte(561, 1).Byte(562, 0).Byte(563, 0x5A);
    // Three different values, so that units read in the wrong order show. The base ends at 576,
    // where the kind's own fields begin.
    r.I32(564, 2).I32(568, 3).I32(572, 1);
    return r;
}

// The 3.0 base (the current common fields; 612 not read).
SRecord Base30(int size, uint32_t kind, int id)
{
    SRecord r(size);
    r.I32(0, int32_t(kind)).I32(4, 103).I32(8, 25).I32(12, id).Text(16, 32, "Thirty").Text(48, 32, "Verso");
    r.Text(80, 256, "Vol:Thirty:").Text(336, 256, "Vol:Thirty Backup:");
    // The flags from 592 on are scan, move, delete, valid, backup and selected. Scan and backup
    // are 0 and the other four 1, so most shifts by one byte change an expected value.
    r.Byte(592, 0).Byte(593, 1).Byte(594, 1).Byte(595, 1).Byte(596, 0).Byte(597, 1).Byte(598, 0).Byte(599, 0);
    // The 3.1 layout class does return the 6 at 612 from ClDnUnits(); it is the conversion that
    // leaves it behind and keeps the input's own value.
    r.I32(600, 4).I32(604, 1).I32(608, 3).I32(612, 6);
    return r;
}

SRecord RIP10(int id)
{
    // This layout has no kind code in front: its first three words are read back as Word(0) to
    // Word(2). The conversion takes word 1 (104) as the current job and word 2 (29) as the job
    // name encoding, while 9001 reaches no field compared here.
    SRecord r(344);
    r.I32(0, 9001).I32(4, 104).I32(8, 29).I32(12, id).Text(16, 32, "Ten").Text(48, 256, "Vol:Ten:");
    r.Text(304, 32, "rip10.local").Byte(336, 1).Byte(337, 1).I32(340, 3);
    return r;
}
SRecord RIP15(int id, int units) { return Base15(348, 0x52430001u, id, units).Text(312, 32, "rip15.local").Byte(344, 1); }
SRecord RIP20(int id) { return Base20(612, 0x52430002u, id).Text(576, 32, "rip20.local").Byte(608, 1); }
// The kind code is the same as in RIP20. The four-byte port at 576 pushes the machine name on to
// 580 and the length from 612 to 616, so it is the length that tells the two layouts apart.
SRecord RIP21(int id) { return Base20(616, 0x52430002u, id).I32(576, 28100).Text(580, 32, "rip21.local").Byte(612, 1); }
// Unlike the later TIFF layouts this one has no output flag before the path: the path starts at
// 312 and ends at 567, and the three numbers follow directly.
SRecord TIFF15(int id) { return Base15(580, 0x54430001u, id, 1).Text(312, 256, "Vol:Out15:").I32(568, 4).I32(572, 30).I32(576, 700); }
SRecord TIFF20(int id)
{
    // The flag byte puts the path at the odd offset 577. It ends at 832, and the bytes 833 to 835
    // stay 0xEE as padding before the first number at 836.
    return Base20(848, 0x54430002u, id).Byte(576, 1).Text(577, 256, "Vol:Out20:").I32(836, -1).I32(840, 31).I32(844, 701);
}
SRecord TIFF30(int id, uint32_t kind = 0x54430003u)
{
    // Here the filter ID comes first, at 876, and the stable time follows at 880. The kind
    // argument lets a test give a record a code that does not fit its layout.
    return Base30(888, kind, id).Byte(616, 1).Text(617, 256, "Vol:Out30:").I32(876, 5).I32(880, 32).I32(884, 702);
}
SRecord TIFF31(int id, uint32_t kind = 0x54430004u)
{
    // The same length as 3.0, but with stable time and filter ID changed round. Read as 3.0, this
    // record would give filter 33 and stable time 6, which is why the kind code has to decide.
    return Base30(888, kind, id).Byte(616, 1).Text(617, 256, "Vol:Out31:").I32(876, 33).I32(880, 6).I32(884, 703);
}

TEST(ConnectionLayouts, EachLayoutReadsEveryFieldFromItsOffset)
{
    // Each record here is a temporary that is gone when its ASSERT statement ends, so the getters
    // below depend on what Read itself has kept and not on the vector it was given.
    CRIPConnectionV10 v10;
    ASSERT_TRUE(v10.Read(RIP10(7).bytes.data(), 344));
    EXPECT_EQ(v10.Word(0), 9001);
    EXPECT_EQ(v10.Word(1), 104);
    EXPECT_EQ(v10.Word(2), 29);
    EXPECT_EQ(v10.ID(), 7);
    EXPECT_STREQ(v10.RIPName(), "Ten");
    EXPECT_STREQ(v10.ImagePath(), "Vol:Ten:");
    EXPECT_STREQ(v10.MachineName(), "rip10.local");
    EXPECT_TRUE(v10.IsValidConnection());
    EXPECT_TRUE(v10.Selected());
    EXPECT_EQ(v10.Units(), 3);

    CRIPConnectionV15 v15;
    ASSERT_TRUE(v15.Read(RIP15(8, 4).bytes.data(), 348));
    EXPECT_EQ(v15.KindCode(), 0x52430001u);
    EXPECT_EQ(v15.Reserved(), 101);
    EXPECT_EQ(v15.JobNameEncoding(), 3);
    EXPECT_EQ(v15.ID(), 8);
    EXPECT_STREQ(v15.Name(), "Fifteen");
    EXPECT_STREQ(v15.ImagePath(), "Vol:Fifteen:");
    EXPECT_TRUE(v15.IsValid());
    EXPECT_TRUE(v15.Selected());
    EXPECT_EQ(v15.Units(), 4);
    EXPECT_STREQ(v15.MachineName(), "rip15.local");

    CRIPConnectionV21 v21;
    ASSERT_TRUE(v21.Read(RIP21(9).bytes.data(), 616));
    EXPECT_EQ(v21.Reserved(), 102);
    EXPECT_EQ(v21.JobNameEncoding(), 7);
    EXPECT_EQ(v21.ID(), 9);
    EXPECT_STREQ(v21.Name(), "Twenty");
    EXPECT_STREQ(v21.ImagePath(), "Vol:Twenty:");
    EXPECT_STREQ(v21.BackupPath(), "Vol:Twenty Backup:");
    EXPECT_TRUE(v21.IsValid());
    EXPECT_TRUE(v21.Backup());
    EXPECT_FALSE(v21.Selected());
    EXPECT_EQ(v21.PageUnits(), 2);
    EXPECT_EQ(v21.DotsUnits(), 3);
    EXPECT_EQ(v21.LineUnits(), 1);
    EXPECT_EQ(v21.RIPPort(), 28100);
    EXPECT_STREQ(v21.MachineName(), "rip21.local");

    // Only the machine name is checked: it is the field that lies elsewhere than in 2.1, at 576
    // instead of 580. The base fields of a 2.0 record are compared after conversion, in the next
    // test.
    CRIPConnectionV20 v20;
    ASSERT_TRUE(v20.Read(RIP20(10).bytes.data(), 612));
    EXPECT_STREQ(v20.MachineName(), "rip20.local");

    CTIFFConnectionV15 t15;
    ASSERT_TRUE(t15.Read(TIFF15(11).bytes.data(), 580));
    EXPECT_STREQ(t15.OutputPath(), "Vol:Out15:");
    EXPECT_EQ(t15.FilterID(), 4);
    EXPECT_EQ(t15.StableTime(), 30);
    EXPECT_EQ(t15.JobNameTag(), 700);

    CTIFFConnectionV20 t20;
    ASSERT_TRUE(t20.Read(TIFF20(12).bytes.data(), 848));
    EXPECT_TRUE(t20.Output());
    EXPECT_STREQ(t20.OutputPath(), "Vol:Out20:");
    EXPECT_EQ(t20.FilterID(), -1);
    EXPECT_EQ(t20.StableTime(), 31);
    EXPECT_EQ(t20.JobNameTag(), 701);

    CTIFFConnectionV30 t30;
    ASSERT_TRUE(t30.Read(TIFF30(13).bytes.data(), 888));
    EXPECT_EQ(t30.Reserved(), 103);
    EXPECT_EQ(t30.JobNameEncoding(), 25);
    EXPECT_STREQ(t30.Back(), "Verso");
    EXPECT_STREQ(t30.ImagePath(), "Vol:Thirty:");
    EXPECT_STREQ(t30.BackupPath(), "Vol:Thirty Backup:");
    EXPECT_FALSE(t30.ScanDirectories());
    EXPECT_TRUE(t30.MoveFilesOutput());
    EXPECT_TRUE(t30.DeleteDirectoriesOutput());
    EXPECT_TRUE(t30.IsValid());
    EXPECT_FALSE(t30.Backup());
    EXPECT_TRUE(t30.Selected());
    EXPECT_EQ(t30.PageUnits(), 4);
    EXPECT_EQ(t30.DotsUnits(), 1);
    EXPECT_EQ(t30.LineUnits(), 3);
    EXPECT_TRUE(t30.Output());
    EXPECT_STREQ(t30.OutputPath(), "Vol:Out30:");
    EXPECT_EQ(t30.FilterID(), 5);
    EXPECT_EQ(t30.StableTime(), 32);
    EXPECT_EQ(t30.JobNameTag(), 702);

    CTIFFConnectionV31 t31;
    ASSERT_TRUE(t31.Read(TIFF31(14).bytes.data(), 888));
    EXPECT_EQ(t31.KindCode(), 0x54430004u);
    // The word at offset 4 is called Reserved() in the 3.0 class and CurrentJob() in this one.
    // Converted, either layout puts its 103 into the current job.
    EXPECT_EQ(t31.CurrentJob(), 103);
    EXPECT_EQ(t31.ClDnUnits(), 6);
    EXPECT_TRUE(t31.Output());
    EXPECT_STREQ(t31.OutputPath(), "Vol:Out31:");
    EXPECT_EQ(t31.StableTime(), 33);
    EXPECT_EQ(t31.FilterID(), 6);
    EXPECT_EQ(t31.JobNameTag(), 703);

    // Sizes: the record length plus 4; another length is not read.
    EXPECT_EQ(v15.ConnectionSize(), 352);
    // The 616 given here for 2.0 equals the record length of 2.1, so ConnectionSize() must not be
    // taken for the length that Read expects.
    EXPECT_EQ(v20.ConnectionSize(), 616);
    EXPECT_EQ(v21.ConnectionSize(), 620);
    EXPECT_EQ(t15.ConnectionSize(), 584);
    EXPECT_EQ(t20.ConnectionSize(), 852);
    EXPECT_EQ(t30.ConnectionSize(), 892);
    EXPECT_EQ(t31.ConnectionSize(), 892);
    // Both records begin as these layouts expect and are refused for their length alone: a 2.0
    // record is four bytes short for 2.1, and 343 is one byte short for 1.0.
    EXPECT_FALSE(v21.Read(RIP20(1).bytes.data(), 612));
    EXPECT_FALSE(v10.Read(RIP10(1).bytes.data(), 343));
}

// The fields of a converted input.
struct SCurrent {
    // The tests fill this struct from brace lists by position, so the order of the members is part
    // of every expectation. A change here has to be made in Fields and in all those lists
    // together.
    int currentJob, script, id;
    std::string name, back, path, backup;
    bool scan, move, remove, valid, backupOn, selected;
    int page, dots, lines, clDn;
};

SCurrent Fields(CConnection const& c)
{
    // The names and paths become std::string copies, so the result can be compared by content and
    // does not depend on the connection's own buffers.
    return {c.CurrentJob(),     c.JobNameEncoding(),         c.ID(),      c.Name(),       c.Back(),
            c.ImagePath(),      c.BackupPath(),              c.ScanDirectories(), c.MoveFilesOutput(),
            c.DeleteDirectoriesOutput(), c.IsValid(),        c.Backup(),  c.Selected(),   c.PageUnits(),
            c.DotsUnits(),      c.LineUnits(),               c.ClDnUnits()};
}

void ExpectFields(SCurrent const& got, SCurrent const& want)
{
    // These are EXPECTs, so one wrong offset reports all the fields it spoils instead of the
    // first. A failure is reported at the line in this helper, not at the call.
    EXPECT_EQ(got.currentJob, want.currentJob);
    EXPECT_EQ(got.script, want.script);
    EXPECT_EQ(got.id, want.id);
    EXPECT_EQ(got.name, want.name);
    EXPECT_EQ(got.back, want.back);
    EXPECT_EQ(got.path, want.path);
    EXPECT_EQ(got.backup, want.backup);
    EXPECT_EQ(got.scan, want.scan);
    EXPECT_EQ(got.move, want.move);
    EXPECT_EQ(got.remove, want.remove);
    EXPECT_EQ(got.valid, want.valid);
    EXPECT_EQ(got.backupOn, want.backupOn);
    EXPECT_EQ(got.selected, want.selected);
    EXPECT_EQ(got.page, want.page);
    EXPECT_EQ(got.dots, want.dots);
    EXPECT_EQ(got.lines, want.lines);
    EXPECT_EQ(got.clDn, want.clDn);
}

// A current input of the test kind with initial values other than the old
// records': the fields a layout does not carry keep them.
CTestConnection Fresh()
{
    // The values are chosen against the records: TIFF 3.x holds "Verso", scan 0 and 6 and must
    // replace the first two. RIP and the older TIFF layouts carry none of the three, so "Initial",
    // true and 5 have to survive.
    CTestConnection c;
    c.SetBack("Initial");
    c.SetScanDirectories(true);
    c.SetClDnUnits(5);
    return c;
}

TEST(ConnectionLayouts, RIPRecordsConvertAsTheirTablesSay)
{
    {
        CRIPConnectionV21 old;
        ASSERT_TRUE(old.Read(RIP21(9).bytes.data(), 616));
        CTestConnection c = Fresh();
        SRIPUpgradeFields f;
        UpgradeConnection(old, &c, &f);
        // The brace list follows SCurrent. 102 is the record's reserved word, now the current job,
        // and 7 its script; "Initial", the true after the backup folder and the final 5 come from
        // Fresh(), not from the record.
        ExpectFields(Fields(c), {102, 7, 9, "Twenty", "Initial", "Vol:Twenty:", "Vol:Twenty Backup:", true, false,
                                 false, true, true, false, 2, 3, 1, 5});
        EXPECT_TRUE(f.HasPort);
        EXPECT_EQ(f.RIPPort, 28100);
        EXPECT_EQ(f.MachineName, "rip21.local");
    }
    {
        CRIPConnectionV20 old;
        ASSERT_TRUE(old.Read(RIP20(10).bytes.data(), 612));
        CTestConnection c = Fresh();
        SRIPUpgradeFields f;
        UpgradeConnection(old, &c, &f);
        ExpectFields(Fields(c), {102, 7, 10, "Twenty", "Initial", "Vol:Twenty:", "Vol:Twenty Backup:", true, false,
                                 false, true, true, false, 2, 3, 1, 5});
        EXPECT_FALSE(f.HasPort); // the initial port stays
        EXPECT_EQ(f.MachineName, "rip20.local");
    }
    struct SUnits {
        int units, page, other;
    };
    // 1.5: Units gives the page units, and the dot and line units when it is 0, 1 or 3.
    for (SUnits u : {SUnits{4, 4, 0}, SUnits{3, 3, 3}, SUnits{2, 2, 0}, SUnits{1, 1, 1}}) {
        CRIPConnectionV15 old;
        ASSERT_TRUE(old.Read(RIP15(8, u.units).bytes.data(), 348));
        CTestConnection c = Fresh();
        // A 1.5 record has no backup folder and no backup flag. Both are set beforehand so that
        // the expected "" and false prove that the conversion clears them instead of leaving old
        // values standing.
        c.SetBackupPath("Vol:Stale:");
        c.SetBackup(true);
        SRIPUpgradeFields f;
        UpgradeConnection(old, &c, &f);
        ExpectFields(Fields(c), {101, 3, 8, "Fifteen", "Initial", "Vol:Fifteen:", "", true, false, false, true, false,
                                 true, u.page, u.other, u.other, 5});
        EXPECT_EQ(f.MachineName, "rip15.local");
    }
    {
        CRIPConnectionV10 old;
        ASSERT_TRUE(old.Read(RIP10(7).bytes.data(), 344));
        CTestConnection c = Fresh();
        SRIPUpgradeFields f;
        UpgradeConnection(old, &c, &f);
        // Units 3 of a 1.0 record give the page units alone, with dots and lines at 0; the same 3
        // in a 1.5 record sets all three.
        ExpectFields(Fields(c), {104, 29, 7, "Ten", "Initial", "Vol:Ten:", "", true, false, false, true, false, true, 3,
                                 0, 0, 5});
        EXPECT_EQ(f.MachineName, "rip10.local");
    }
}

TEST(ConnectionLayouts, TIFFRecordsConvertAsTheirTablesSay)
{
    {
        CTIFFConnectionV31 old;
        ASSERT_TRUE(old.Read(TIFF31(14).bytes.data(), 888));
        CTestConnection c = Fresh();
        STIFFUpgradeFields f;
        UpgradeConnection(old, &c, &f);
        // ClDnUnits keeps its initial 5 although the record holds 6.
        ExpectFields(Fields(c), {103, 25, 14, "Thirty", "Verso", "Vol:Thirty:", "Vol:Thirty Backup:", false, true,
                                 true, true, false, true, 4, 1, 3, 5});
        EXPECT_TRUE(f.Output);
        EXPECT_EQ(f.OutputPath, "Vol:Out31:");
        EXPECT_EQ(f.StableTime, 33);
        EXPECT_EQ(f.FilterID, 6);
        EXPECT_EQ(f.JobNameTag, 703);
    }
    {
        CTIFFConnectionV30 old;
        ASSERT_TRUE(old.Read(TIFF30(13).bytes.data(), 888));
        CTestConnection c = Fresh();
        STIFFUpgradeFields f;
        UpgradeConnection(old, &c, &f);
        ExpectFields(Fields(c), {103, 25, 13, "Thirty", "Verso", "Vol:Thirty:", "Vol:Thirty Backup:", false, true,
                                 true, true, false, true, 4, 1, 3, 5});
        // The base fields match those of 3.1 except for the ID, so these numbers are what shows
        // that the 3.0 order was used: 5 from 876 and 32 from 880.
        EXPECT_EQ(f.FilterID, 5);
        EXPECT_EQ(f.StableTime, 32);
        EXPECT_EQ(f.JobNameTag, 702);
    }
    {
        CTIFFConnectionV20 old;
        ASSERT_TRUE(old.Read(TIFF20(12).bytes.data(), 848));
        CTestConnection c = Fresh();
        STIFFUpgradeFields f;
        UpgradeConnection(old, &c, &f);
        ExpectFields(Fields(c), {102, 7, 12, "Twenty", "Initial", "Vol:Twenty:", "Vol:Twenty Backup:", true, false,
                                 false, true, true, false, 2, 3, 1, 5});
        EXPECT_TRUE(f.Output);
        EXPECT_EQ(f.OutputPath, "Vol:Out20:");
        EXPECT_EQ(f.FilterID, -1);
    }
    {
        CTIFFConnectionV15 old;
        ASSERT_TRUE(old.Read(TIFF15(11).bytes.data(), 580));
        CTestConnection c = Fresh();
        STIFFUpgradeFields f;
        UpgradeConnection(old, &c, &f);
        // Units 1 go to page, dots and lines, the same rule as for a RIP 1.5 record.
        ExpectFields(Fields(c), {101, 3, 11, "Fifteen", "Initial", "Vol:Fifteen:", "", true, false, false, true, false,
                                 true, 1, 1, 1, 5});
        // The record has no output flag, so output is off although its folder is carried over.
        EXPECT_FALSE(f.Output);
        EXPECT_EQ(f.OutputPath, "Vol:Out15:");
        EXPECT_EQ(f.StableTime, 30);
    }
}

// ---- Loads from the settings database through the kinds' managers ------------------------------

// A manager whose insertions can be made to fail.
template <class Manager>
class CFailingInserts : public Manager {
public:
    bool failInsert = false;
    bool InsertConnection(int index, CConnection const* connection, int kind) override
    {
        // With failInsert set the base class is not called at all, so nothing is inserted; left
        // false, the manager behaves as usual. The load has to go through this virtual method for
        // the switch to take effect.
        return !failInsert && Manager::InsertConnection(index, connection, kind);
    }
};
using CRIPInputs = CFailingInserts<CRIPConnectionManager>;
using CTIFFInputs = CFailingInserts<CTIFFConnectionManager>;

// Installed by SetUp as the reachability check, so that the loads do not depend on a machine named
// rip20.local or the like answering.
bool NoHostAnswers(char const*, int) { return false; }

// Each test stores old records in an empty data folder with Store, lets a manager load them with
// Load, and compares names and IDs through List. The managers get raw pointers to db and cache, so
// a manager has to be gone before db is replaced.
class ConnectionUpgradeTest : public testing::Test {
protected:
    void SetUp() override
    {
        // QUARRYVIEW_HOME must be set, since a path cannot be made from the null that getenv gives
        // otherwise. The whole Data folder under it is removed, which is why tests may call SetUp
        // again to begin a new file.
        fs::remove_all(fs::path(std::getenv("QUARRYVIEW_HOME")) / "Data");
        db = std::make_unique<CDataBase>();
        SetRIPReachabilityForTesting(&NoHostAnswers);
    }
    void TearDown() override { SetRIPReachabilityForTesting(nullptr); }

    void Store(std::string const& file, std::vector<SRecord> const& records)
    {
        std::string hfs = std::string(db->GetSysSpace()) + file;
        // The position in the vector becomes the record number, so the first entry is the record 0
        // that decides between the TIFF layouts. Each record is saved with its own length, and one
        // file can therefore hold records of several layouts.
        for (size_t i = 0; i < records.size(); ++i)
            ASSERT_TRUE(db->SaveRecord(hfs.c_str(), records[i].bytes.data(), int(records[i].bytes.size()),
                                       int(0x5156434Eu), int(i)));
    }

    void Load(CConnectionManager& inputs) { inputs.Init(db.get(), nullptr, nullptr, &cache, 0, nullptr, true); }

    static std::vector<std::pair<std::string, int>> List(CConnectionManager& inputs, int kind)
    {
        std::vector<std::pair<std::string, int>> list;
        for (int i = 0; i < inputs.NumberConnections(kind); ++i) {
            CConnection* c = inputs.GetConnection(i, kind);
            list.emplace_back(c->Name(), c->ID());
        }
        return list;
    }
    static CRIPConnection* RIP(CConnectionManager& inputs, int i)
    {
        // The cast is unchecked: it relies on the index being in range and on the kind asked for
        // matching the class.
        return static_cast<CRIPConnection*>(inputs.GetConnection(i, kConnectionRIP));
    }
    static CTIFFConnection* TIFF(CConnectionManager& inputs, int i)
    {
        return static_cast<CTIFFConnection*>(inputs.GetConnection(i, kConnectionTIFF));
    }

    std::unique_ptr<CDataBase> db;
    CFakeDiskCache cache;
};

using Listed = std::vector<std::pair<std::string, int>>;

SRecord Named(SRecord r, int at, std::string const& name)
{
    // Works on its own copy of the record. The tests pass 16, the offset of the name in each of
    // these layouts.
    r.Text(at, 32, name);
    return r;
}

TEST_F(ConnectionUpgradeTest, RIPLayoutsAreTriedNewestFirst)
{
    // The file holds 2.0 and 1.5 records: the 2.0 ones end the search.
    Store("QVPGB:QVConnection.data", {Named(RIP20(3), 16, "A"), Named(RIP20(3), 16, "B"), Named(RIP20(-1), 16, "C"),
                                      Named(RIP15(9, 1), 16, "Older")});
    // "Older" is missing from the expected list because the search stopped at 2.0. B and C get 4
    // and 5, the numbers after the highest one in use.
    CRIPInputs inputs;
    Load(inputs);
    // A keeps its stored 3; B's 3 is taken and C had none: new ones.
    EXPECT_EQ(List(inputs, kConnectionRIP), (Listed{{"A", 3}, {"B", 4}, {"C", 5}}));
    EXPECT_STREQ(RIP(inputs, 0)->MachineName(), "rip20.local");
    EXPECT_EQ(RIP(inputs, 0)->RIPPort(), 28008) << "2.0 records get the initial port";
    // The file held 0x52430002; the loaded input already has the code of the current layout.
    EXPECT_EQ(RIP(inputs, 0)->KindCode(), 0x52430003u);
    EXPECT_STREQ(RIP(inputs, 0)->BackupPath(), "Vol:Twenty Backup:");
    EXPECT_EQ(RIP(inputs, 0)->DotsUnits(), 3);
    EXPECT_FALSE(RIP(inputs, 0)->AutoConfig());
    // Valid comes from the input's own check (the folder does not exist).
    EXPECT_FALSE(RIP(inputs, 0)->IsValid());

    // Written back in the current layout, the inputs load as they are.
    ASSERT_TRUE(inputs.Save(kConnectionRIP));
    // A second manager reads the file that Save wrote. The IDs 4 and 5 given during the upgrade
    // are now stored ones and must not be given anew.
    CRIPInputs again;
    Load(again);
    EXPECT_EQ(List(again, kConnectionRIP), (Listed{{"A", 3}, {"B", 4}, {"C", 5}}));
}

TEST_F(ConnectionUpgradeTest, RIP21RecordsKeepTheirPort)
{
    // ID 0 is a real identifier and is kept, unlike the -1 of the test above, which stands for
    // none.
    Store("QVPGB:QVConnection.data", {Named(RIP21(0), 16, "Port")});
    CRIPInputs inputs;
    Load(inputs);
    ASSERT_EQ(List(inputs, kConnectionRIP), (Listed{{"Port", 0}}));
    EXPECT_EQ(RIP(inputs, 0)->RIPPort(), 28100);
    EXPECT_STREQ(RIP(inputs, 0)->MachineName(), "rip21.local");
}

TEST_F(ConnectionUpgradeTest, RIP10IsReadFromTheDataFoldersOwnFile)
{
    // A 1.0 record in the kind's folder is not looked for; the root file's is.
    Store("QVPGB:QVConnection.data", {Named(RIP10(1), 16, "Misplaced")});
    Store("QVConnection.data", {Named(RIP10(2), 16, "Root")});
    CRIPInputs inputs;
    Load(inputs);
    EXPECT_EQ(List(inputs, kConnectionRIP), (Listed{{"Root", 2}}));
    EXPECT_STREQ(RIP(inputs, 0)->MachineName(), "rip10.local");
    EXPECT_EQ(RIP(inputs, 0)->PageUnits(), 3);
}

TEST_F(ConnectionUpgradeTest, RecordsThatDoNotConvertArePassedOver)
{
    // Units out of range, a name of 32 characters: skipped, the rest read.
    SRecord badUnits = Named(RIP15(4, 9), 16, "Units");
    // All 32 bytes of the name field are filled, so no terminator is left in it and a plain string
    // read would run on into the folder at offset 48.
    SRecord longName = RIP15(5, 1);
    for (int i = 0; i < 32; ++i)
        longName.bytes[size_t(16 + i)] = 'n';
    Store("QVPGB:QVConnection.data", {badUnits, longName, Named(RIP15(6, 4), 16, "Good")});
    CRIPInputs inputs;
    Load(inputs);
    EXPECT_EQ(List(inputs, kConnectionRIP), (Listed{{"Good", 6}}));
    EXPECT_EQ(RIP(inputs, 0)->PageUnits(), 4);
    EXPECT_EQ(RIP(inputs, 0)->DotsUnits(), 0);
    EXPECT_EQ(RIP(inputs, 0)->LineUnits(), 0);
}

TEST_F(ConnectionUpgradeTest, NothingOfAnOldLayoutIsNothingLoaded)
{
    CRIPInputs rip;
    Load(rip);
    EXPECT_TRUE(List(rip, kConnectionRIP).empty());
    CTIFFInputs tiff;
    Load(tiff);
    EXPECT_TRUE(List(tiff, kConnectionTIFF).empty());
}

TEST_F(ConnectionUpgradeTest, AFailedInsertionListsNothing)
{
    Store("QVPGB:QVConnection.data", {Named(RIP21(1), 16, "One"), Named(RIP21(2), 16, "Two")});
    CRIPInputs rip;
    // Set before Load, because the records are inserted while Init runs. Both stored records are
    // good ones, so the empty list comes from the failed insertions alone.
    rip.failInsert = true;
    Load(rip);
    EXPECT_TRUE(List(rip, kConnectionRIP).empty());

    Store("QVTIFF:QVConnection.data", {Named(TIFF20(1), 16, "One")});
    CTIFFInputs tiff;
    tiff.failInsert = true;
    Load(tiff);
    EXPECT_TRUE(List(tiff, kConnectionTIFF).empty());
}

TEST_F(ConnectionUpgradeTest, TIFF30And31AreToldApartByRecordZerosKindCode)
{
    // 3.0: FilterID and StableTime from 876 and 880.
    Store("QVTIFF:QVConnection.data", {Named(TIFF30(1), 16, "Thirty")});
    {
        // The braces end this manager before the SetUp below replaces the database it points to.
        CTIFFInputs inputs;
        Load(inputs);
        ASSERT_EQ(List(inputs, kConnectionTIFF), (Listed{{"Thirty", 1}}));
        EXPECT_EQ(TIFF(inputs, 0)->FilterID(), 5);
        EXPECT_EQ(TIFF(inputs, 0)->StableTime(), 32);
        EXPECT_EQ(TIFF(inputs, 0)->JobNameTag(), 702);
        EXPECT_STREQ(TIFF(inputs, 0)->OutputPath(), "Vol:Out30:");
        EXPECT_STREQ(TIFF(inputs, 0)->Back(), "Verso");
        EXPECT_EQ(TIFF(inputs, 0)->KindCode(), 0x54430005u);
    }

    // 3.1, with a record 1 of another kind code: still read as 3.1.
    SetUp();
    // Judged by its own code, the second record would be read as 3.0 and give filter 33; the
    // expected 6 shows that record 0 decides for the whole file.
    Store("QVTIFF:QVConnection.data", {Named(TIFF31(1), 16, "First"), Named(TIFF31(2, 0x54430003u), 16, "Second")});
    {
        CTIFFInputs inputs;
        Load(inputs);
        ASSERT_EQ(List(inputs, kConnectionTIFF), (Listed{{"First", 1}, {"Second", 2}}));
        EXPECT_EQ(TIFF(inputs, 0)->FilterID(), 6);
        EXPECT_EQ(TIFF(inputs, 0)->StableTime(), 33);
        EXPECT_EQ(TIFF(inputs, 1)->FilterID(), 6);
        EXPECT_STREQ(TIFF(inputs, 0)->FileExtension(), "TIFF");
    }

    // 2.0 and 1.5 files.
    for (int layout = 0; layout < 2; ++layout) {
        SetUp();
        Store("QVTIFF:QVConnection.data", {layout == 0 ? Named(TIFF20(4), 16, "Old") : Named(TIFF15(4), 16, "Old")});
        CTIFFInputs inputs;
        Load(inputs);
        ASSERT_EQ(List(inputs, kConnectionTIFF), (Listed{{"Old", 4}})) << layout;
        EXPECT_EQ(TIFF(inputs, 0)->JobNameTag(), layout == 0 ? 701 : 700);
        EXPECT_EQ(TIFF(inputs, 0)->Output(), layout == 0);
    }

    // A 2.0-length file whose record 0 is not 'TC' 2 is not read.
    SetUp();
    // Length, name and ID are those of a good 2.0 record, so the kind code is the one reason left
    // for reading nothing.
    Store("QVTIFF:QVConnection.data", {Named(TIFF20(4), 16, "Old").I32(0, 0x54430005)});
    CTIFFInputs inputs;
    Load(inputs);
    EXPECT_TRUE(List(inputs, kConnectionTIFF).empty());
}

} // namespace
