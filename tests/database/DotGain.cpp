// Dot-gain sets: defaults, stored layouts, data-set IDs and XML exchange.
#include "database/DataBase.h"
#include "database/DotGain.h"
#include "support/DatabaseFakes.h"
#include "foundation/Paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Compares floats bit by bit where nearly equal is not enough; 0.5f gives 0x3F000000. Copying with
// memcpy is the defined way to look at the bits.
uint32_t Bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Reads a little-endian word whatever the host's byte order. Each byte is widened to unsigned
// first, since shifting a byte of 0x80 or more by 24 would overflow an int. The bytes 02 00 47 44
// give 0x44470002.
int32_t I32(uint8_t const* p)
{
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// The reverse of I32. Converting to unsigned first gives negative values a defined bit pattern, so
// -1 becomes four bytes of FF.
void PutI32(uint8_t* p, int32_t v)
{
    for (int k = 0; k < 4; ++k)
        p[k] = uint8_t(uint32_t(v) >> (8 * k));
}

// Sets all five values of an entry, so tests do not depend on what a new entry starts with.
CDotGainData Entry(char const* name, bool enable, float laserDot, float exposure, bool sense)
{
    CDotGainData e;
    e.SetColorName(name);
    e.SetEnableColor(enable);
    e.SetLaserDot(laserDot);
    e.SetExposure(exposure);
    e.SetDotSense(sense);
    return e;
}

// The state of an entry nobody has edited yet. The spot value is compared by its bits, 0x3E0375D4,
// which the export test below shows as 0.12837917.
void ExpectNewEntry(CDotGainData const& e, char const* name)
{
    EXPECT_STREQ(e.ColorName(), name);
    EXPECT_FALSE(e.EnableColor());
    EXPECT_EQ(Bits(e.LaserDot()), 0x3E0375D4u);
    EXPECT_EQ(e.Exposure(), 0.0f);
    EXPECT_TRUE(e.DotSense());
}

// --- Sets ---------------------------------------------------------------------------

TEST(DotGainSet, NewSetAndRecordLayout)
{
    CDotGainSet set;
    EXPECT_EQ(set.ID(), -1);
    EXPECT_EQ(set.DsID(), -1);
    EXPECT_EQ(set.ActiveColor(), 0);
    // A new set is not empty: it has a usable entry and a "<New...>" entry behind it. Counts in
    // later tests include both.
    ASSERT_EQ(set.NumberColors(), 2);
    ExpectNewEntry(set.GetColor(0), "Default");
    ExpectNewEntry(set.GetColor(1), "<New...>");
    EXPECT_TRUE(set.IsValid());

    set.SetID(3);
    set.SetDsID(9);
    set.SetName("Coated");
    // Inserting at 1 puts Cyan between the two initial entries, so "<New...>" moves to index 2 and
    // stays last.
    set.InsertColor(1, Entry("Cyan", true, 0.5f, 0.25f, false));
    uint8_t rec[kDotGainSetRecordSize];
    set.Store(rec);
    EXPECT_EQ(I32(rec + 0), 0x44470002);
    EXPECT_EQ(I32(rec + 4), 3);
    EXPECT_EQ(I32(rec + 8), 9);
    EXPECT_STREQ(reinterpret_cast<char*>(rec + 12), "Coated");
    // The word at 44 is the active entry and the word at 48 the number of entries: two initial
    // ones plus Cyan.
    EXPECT_EQ(I32(rec + 44), 0);
    EXPECT_EQ(I32(rec + 48), 3);
    // Entry 1 at 52 + 48: name, enable at 32, LaserDot 36, Exposure 40, DotSense 44.
    uint8_t const* e = rec + 52 + 48;
    EXPECT_STREQ(reinterpret_cast<char const*>(e), "Cyan");
    EXPECT_EQ(e[32], 1);
    EXPECT_EQ(uint32_t(I32(e + 36)), Bits(0.5f));
    EXPECT_EQ(uint32_t(I32(e + 40)), Bits(0.25f));
    EXPECT_EQ(e[44], 0);
    EXPECT_EQ(uint32_t(I32(rec + 52 + 36)), 0x3E0375D4u); // entry 0's default spot
    // Entries take 48 bytes each from offset 52, so entry 2 starts at 52 + 96 = 148.
    EXPECT_STREQ(reinterpret_cast<char*>(rec + 52 + 96), "<New...>");

    CDotGainSet back;
    back.Restore(rec);
    EXPECT_TRUE(back.IsValid());
    // Name and DsID are checked one by one because the equality below ignores them.
    EXPECT_STREQ(back.Name(), "Coated");
    EXPECT_EQ(back.DsID(), 9);
    EXPECT_TRUE(back == set);
    uint8_t again[kDotGainSetRecordSize];
    back.Store(again);
    // Storing the restored set again must give the same bytes over the whole record, unused space
    // included, so the caller's uninitialised array must not show through.
    EXPECT_EQ(std::memcmp(rec, again, sizeof rec), 0);
}

TEST(DotGainSet, StoredValuesOutOfRangeAreInvalid)
{
    // A new set as the valid starting point: two entries, entry 0 active. The limits in the table
    // follow from it, for example an active entry of 2 is just past the last valid index 1.
    CDotGainSet good;
    uint8_t base[kDotGainSetRecordSize];
    good.Store(base);
    struct Case {
        char const* what;
        int offset;
        int32_t value; // -1000: fill 32 bytes of text without a terminator
    };
    Case const cases[] = {
        {"version-1 tag", 0, kDotGainSetV1Tag},
        {"set name without terminator", 12, -1000},
        {"entry name without terminator", 52, -1000},
        {"33 entries", 48, 33},
        {"negative entry count", 48, -1},
        {"active entry past the entries", 44, 2},
        {"active entry below -1", 44, -2},
    };
    for (Case const& c : cases) {
        uint8_t rec[kDotGainSetRecordSize];
        // Every case starts from a fresh copy, so just one field is wrong at a time.
        std::memcpy(rec, base, sizeof rec);
        // 32 bytes fill the whole name field and leave no room for a terminator. Reading such a
        // name as a string would run on into the next field.
        if (c.value == -1000)
            std::memset(rec + c.offset, 'x', 32);
        else
            PutI32(rec + c.offset, c.value);
        CDotGainSet set;
        set.Restore(rec);
        // Restore takes the bytes and IsValid judges them afterwards, so code that reads stored
        // sets has to ask before using one.
        EXPECT_FALSE(set.IsValid()) << c.what;
    }
}

TEST(DotGainSet, SelectActiveColorAndEquality)
{
    CDotGainSet set;
    set.InsertColor(1, Entry("Cyan", false, 0.3f, 0.1f, true));
    // The entries are now Default, a disabled Cyan, an enabled Cyan and "<New...>". The two Cyans
    // show that the search goes on past a disabled match.
    set.InsertColor(2, Entry("Cyan", true, 0.4f, 0.1f, true));
    // The lower-case name must still find "Cyan", so names are matched without regard to case.
    set.SelectActiveColor("cyan");
    EXPECT_EQ(set.ActiveColor(), 2); // the disabled Cyan is passed over
    set.SelectActiveColor("Magenta");
    // No entry matches and Default is still disabled, so nothing can be active. Once Default is
    // enabled below, the same call falls back to index 0.
    EXPECT_EQ(set.ActiveColor(), -1);
    set.GetColor(0).SetEnableColor(true);
    set.SelectActiveColor("Magenta");
    EXPECT_EQ(set.ActiveColor(), 0);

    CDotGainSet other = set;
    other.SetName("another name");
    other.SetID(99);
    other.GetColor(1).SetColorName("renamed");
    EXPECT_TRUE(other == set); // names and IDs take no part
    // Exposure is one of the values that count. Changing it on the copy alone makes the sets
    // differ, which also shows that the copy has entries of its own.
    other.GetColor(1).SetExposure(0.2f);
    EXPECT_TRUE(other != set);

    // Entry names are cut to 31 bytes on a character boundary.
    CDotGainData e;
    e.SetColorName("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
                   "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"); // 16 x "é"
    // 16 characters of two bytes make 32 bytes. A plain cut at 31 would split the last one, so
    // only 15 characters, 30 bytes, are kept.
    EXPECT_EQ(std::strlen(e.ColorName()), 30u);
}

TEST(DotGainSet, CapacityLimits)
{
    CDotGainSet set;
    // A new set already has two entries, so this adds 30 to reach the limit of 32.
    while (set.NumberColors() < kDotGainMaxColors)
        ASSERT_TRUE(set.InsertColor(1, Entry("x", true, 0, 0, true)));
    EXPECT_FALSE(set.InsertColor(0, Entry("y", true, 0, 0, true)));
    // Valid indices run from 0 to 31, so 32 is refused and the set stays full.
    EXPECT_FALSE(set.RemoveColor(32));
    set.SetActiveColor(31);
    // Removing an entry in front of the active one moves it down from 31 to 30. The active index
    // must follow so that it still means the same entry.
    EXPECT_TRUE(set.RemoveColor(0));
    EXPECT_EQ(set.ActiveColor(), 30);
    EXPECT_TRUE(set.IsValid());
}

// --- The manager ---------------------------------------------------------------

class DotGainManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Static so that each test gets a user folder without a dot-gain file, which the defaults
        // test relies on. The first user is 201, clear of the IDs from 1000 up in the record-store
        // tests.
        static int user = 200;
        db.SetUserSpace(++user);
    }
    // These files lie under the application folder and not under the user's, so all tests share
    // one folder. Each test has to use file names of its own, and "missing.xml" must not be
    // created by any of them.
    std::string Path(char const* name) { return std::string(GetApplicationFolder(0)) + "dotgain:" + name; }

    CDataBase db;
};

TEST_F(DotGainManagerTest, NoFileGivesDefaults)
{
    CDotGainManager m;
    // A missing file is not an error: Load succeeds and fills in two starting sets.
    EXPECT_TRUE(m.Load(&db));
    ASSERT_EQ(m.NumberDotGains(), 2);
    EXPECT_STREQ(m.GetDotGain(0)->Name(), "Default");
    EXPECT_STREQ(m.GetDotGain(1)->Name(), "<New...>");
    for (int i = 0; i < 2; ++i) {
        CDotGainSet* set = m.GetDotGain(i);
        ASSERT_EQ(set->NumberColors(), 2);
        ExpectNewEntry(set->GetColor(0), "Default");
        ExpectNewEntry(set->GetColor(1), "<New...>");
    }
    // Each set has its own identity and cache identity.
    EXPECT_NE(m.GetDotGain(0)->ID(), m.GetDotGain(1)->ID());
    EXPECT_NE(m.GetDotGain(0)->DsID(), m.GetDotGain(1)->DsID());
    // An index outside the list, below or above, gives set 0 and not a null pointer. Callers that
    // need to know whether a set exists must check the index themselves.
    EXPECT_EQ(m.GetDotGain(-1), m.GetDotGain(0));
    EXPECT_EQ(m.GetDotGain(2), m.GetDotGain(0));
}

TEST_F(DotGainManagerTest, SaveLoadAndIdentifiers)
{
    CDotGainManager m;
    m.Load(&db);
    CDotGainSet set;
    set.SetName("Kept");
    set.SetID(10);
    set.SetDsID(20);
    // Index 1 lies between the two starting sets. The set brings its own IDs, 10 and 20, and these
    // are kept.
    ASSERT_TRUE(m.InsertDotGain(1, set));
    CDotGainSet fresh;
    ASSERT_TRUE(m.InsertDotGain(0, fresh));
    // A set with ID -1 is given the next number after the highest in use: 11 after 10, and 21
    // after 20 for the DsID.
    EXPECT_EQ(m.GetDotGain(0)->ID(), 11);
    EXPECT_EQ(m.GetDotGain(0)->DsID(), 21);
    EXPECT_EQ(fresh.ID(), -1); // the given set is not changed
    // The list holds four sets at this point, so index 5 is past its end.
    EXPECT_FALSE(m.InsertDotGain(5, fresh));
    ASSERT_TRUE(m.Save());

    CDotGainManager back;
    ASSERT_TRUE(back.Load(&db));
    ASSERT_EQ(back.NumberDotGains(), 4);
    int kept = back.DotGainIndex(10);
    // The first insert put Kept at index 1, and the insert at 0 then pushed it to 2. Finding it
    // there after a reload shows that the order is stored as well.
    ASSERT_EQ(kept, 2);
    EXPECT_EQ(back.GetDotGain(kept)->DsID(), 20);
    EXPECT_STREQ(back.GetDotGain(kept)->Name(), "Kept");
    // Worked out from the loaded sets, whose highest DsID is 21, so numbers are not given out
    // twice after a restart.
    EXPECT_EQ(back.NewDotGainDsID(), 22);
    EXPECT_TRUE(back.DeleteDotGain(kept));
    // Three sets are left after the deletion, so 3 is no longer a valid index.
    EXPECT_FALSE(back.DeleteDotGain(3));
    EXPECT_EQ(back.DotGainIndex(10), -1);
}

TEST_F(DotGainManagerTest, ReplaceGivesNewDsIDOnlyForNewValues)
{
    CDotGainManager m;
    m.Load(&db);
    CDotGainSet* stored = m.GetDotGain(0);
    // Both numbers are copied now, since the set behind the pointer is about to be replaced.
    int id = stored->ID();
    int dsid = stored->DsID();

    CDotGainSet renamed = *stored;
    renamed.SetName("Renamed");
    // Only the name differs, and names are not part of a set's values. The DsID therefore stays,
    // and whatever is kept under it remains usable.
    ASSERT_TRUE(m.ReplaceDotGain(0, renamed));
    EXPECT_EQ(m.GetDotGain(0)->DsID(), dsid);
    EXPECT_STREQ(m.GetDotGain(0)->Name(), "Renamed");

    CDotGainSet changed = *m.GetDotGain(0);
    changed.GetColor(0).SetExposure(0.3f);
    // Each call to NewDotGainDsID uses up a number. This call takes one itself, so Replace will
    // get the one after it.
    int next = m.NewDotGainDsID() + 1; // the one Replace will hand out
    ASSERT_TRUE(m.ReplaceDotGain(0, changed));
    EXPECT_EQ(m.GetDotGain(0)->DsID(), next);
    // Unlike InsertDotGain, ReplaceDotGain writes to the set it is given, so the caller's copy has
    // to be one that may change.
    EXPECT_EQ(changed.DsID(), next); // the copy passed in receives it too
    EXPECT_EQ(m.GetDotGain(0)->ID(), id);

    // A set built from scratch with equal values takes the stored ID and a
    // DsID of its own, never -1.
    CDotGainSet scratch = changed;
    scratch.SetID(-1);
    scratch.SetDsID(-1);
    ASSERT_TRUE(m.ReplaceDotGain(0, scratch));
    EXPECT_EQ(m.GetDotGain(0)->ID(), id);
    EXPECT_GE(m.GetDotGain(0)->DsID(), 0);
    EXPECT_NE(m.GetDotGain(0)->DsID(), m.GetDotGain(1)->DsID());
    // Only two sets exist, so 2 is past the end, and replacing does not append.
    EXPECT_FALSE(m.ReplaceDotGain(2, scratch));
}

TEST_F(DotGainManagerTest, Version1FilesAreConverted)
{
    float const spots[3] = {0.25f, 0.5f, 0.75f};
    for (int i = 0; i < 3; ++i) {
        // A version-1 record holds one spot and no entry list: tag at 0, name at 4, LaserDot at
        // 36, Exposure at 40, DotSense at 44. Zero filling supplies the terminator behind the
        // name.
        uint8_t rec[kDotGainSetV1RecordSize] = {};
        PutI32(rec, kDotGainSetV1Tag);
        std::string name = "Old " + std::to_string(i);
        std::memcpy(rec + 4, name.c_str(), name.size());
        PutI32(rec + 36, int32_t(Bits(spots[i])));
        PutI32(rec + 40, int32_t(Bits(0.1f)));
        // The middle record gets the opposite sense, so a conversion that always sets true would
        // be noticed.
        rec[44] = i == 1 ? 0 : 1;
        ASSERT_TRUE(db.SaveUsrRecord(kDotGainFile, rec, sizeof rec, kTypeDotGainSet, i));
    }
    CDotGainManager m;
    ASSERT_TRUE(m.Load(&db));
    ASSERT_EQ(m.NumberDotGains(), 3);
    for (int i = 0; i < 3; ++i) {
        CDotGainSet* set = m.GetDotGain(i);
        EXPECT_EQ(std::string(set->Name()), "Old " + std::to_string(i));
        // The stored spot becomes entry 0, enabled and active, in front of the two entries of a
        // new set. That makes three, and two of them are called "Default".
        ASSERT_EQ(set->NumberColors(), 3);
        EXPECT_EQ(set->ActiveColor(), 0);
        CDotGainData const& e = set->GetColor(0);
        EXPECT_STREQ(e.ColorName(), "Default");
        EXPECT_TRUE(e.EnableColor());
        EXPECT_EQ(e.LaserDot(), spots[i]);
        EXPECT_EQ(e.Exposure(), 0.1f);
        EXPECT_EQ(e.DotSense(), i != 1);
        ExpectNewEntry(set->GetColor(1), "Default");
        ExpectNewEntry(set->GetColor(2), "<New...>");
    }
}

TEST_F(DotGainManagerTest, InvalidStoredSetsAreSkipped)
{
    CDotGainSet a, b;
    a.SetName("A");
    b.SetName("B");
    uint8_t rec[kDotGainSetRecordSize];
    a.Store(rec);
    ASSERT_TRUE(db.SaveUsrRecord(kDotGainFile, rec, sizeof rec, kTypeDotGainSet, 0));
    // Spoils only the active entry in A's bytes and saves them under ID 1, between two valid
    // records.
    PutI32(rec + 44, 7); // active entry 7 of 2
    ASSERT_TRUE(db.SaveUsrRecord(kDotGainFile, rec, sizeof rec, kTypeDotGainSet, 1));
    // Overwrites the whole record, so the spoiled word does not reach B.
    b.Store(rec);
    ASSERT_TRUE(db.SaveUsrRecord(kDotGainFile, rec, sizeof rec, kTypeDotGainSet, 2));
    CDotGainManager m;
    ASSERT_TRUE(m.Load(&db));
    // IDs 0 and 2 remain, and B moves up to index 1. An invalid record must neither end the
    // loading nor leave a gap in the list.
    ASSERT_EQ(m.NumberDotGains(), 2);
    EXPECT_STREQ(m.GetDotGain(1)->Name(), "B");
}

// --- XML exchange ----------------------------------------------------------------

std::string ReadPOSIX(std::string const& hfs)
{
    std::string folder = hfs.substr(0, hfs.rfind(':') + 1);
    char out[256];
    if (!PathToPOSIXPath(folder.data(), out))
        return {};
    std::ifstream in(std::string(out) + hfs.substr(hfs.rfind(':') + 1), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Writes the text to the given path and imports it from there. False can mean that the folder path
// could not be converted as well as that the import was refused.
bool ImportText(CDotGainManager& m, std::string const& hfs, std::string const& text)
{
    std::string folder = hfs.substr(0, hfs.rfind(':') + 1);
    // The folder has to exist first, because opening the stream does not create it.
    CreateFolder(folder.data());
    char out[256];
    if (!PathToPOSIXPath(folder.data(), out))
        return false;
    // The stream is a temporary and closes at the end of this statement, so the text is completely
    // on disk before ImportXML reads it.
    std::ofstream(std::string(out) + hfs.substr(hfs.rfind(':') + 1), std::ios::binary | std::ios::trunc) << text;
    return m.ImportXML(hfs.c_str());
}

TEST_F(DotGainManagerTest, ExportLayout)
{
    CDotGainManager m;
    m.Load(&db);
    CDotGainSet* set = m.GetDotGain(0);
    // An ampersand and quotes in an attribute value must come out as entities, or the document
    // could not be read back.
    set->SetName("Paper & \"Ink\"");
    set->InsertColor(1, Entry("Cyan", true, 0.5f, 0.25f, false));
    set->SetActiveColor(1);
    std::string path = Path("export.xml");
    ASSERT_TRUE(m.ExportXML(path.c_str()));
    // The set has three entries but only two are written, and the second set is missing
    // altogether: the "<New...>" placeholders are not exported. Each line break comes before its
    // tag, so the file does not end with one.
    EXPECT_EQ(ReadPOSIX(path),
              "<?xml version='1.0' encoding='UTF-8'?>"
              "\r\n<Root>"
              "\r\n\t<DotGain Name=\"Paper &amp; &quot;Ink&quot;\" ActiveColor=\"1\">"
              "\r\n\t\t<Color ColorName=\"Default\" LaserDot=\"0.12837917\" Enable=\"false\" Exposure=\"0\" DotSense=\"true\"/>"
              "\r\n\t\t<Color ColorName=\"Cyan\" LaserDot=\"0.5\" Enable=\"true\" Exposure=\"0.25\" DotSense=\"false\"/>"
              "\r\n\t</DotGain>"
              "\r\n</Root>");
}

TEST_F(DotGainManagerTest, ExportImportRoundTripKeepsIdentity)
{
    CDotGainManager m;
    m.Load(&db);
    CDotGainSet* set = m.GetDotGain(0);
    // The name needs escaping, and the two floats need many digits, so the round trip fails if
    // either the escaping or the number format loses anything.
    set->InsertColor(1, Entry("Cyan \"Rich\" & Co", true, 0.3333333f, 0.0123457f, true));
    int id = set->ID();
    int dsid = set->DsID();
    std::string path = Path("roundtrip.xml");
    ASSERT_TRUE(m.ExportXML(path.c_str()));

    // Unchanged values: the same set, ID and DsID.
    ASSERT_TRUE(m.ImportXML(path.c_str()));
    ASSERT_EQ(m.NumberDotGains(), 2);
    // The imported set is recognised as the one already in the list, so it is updated in place.
    // With equal values it keeps its DsID too, and the list does not grow.
    EXPECT_EQ(m.GetDotGain(0)->ID(), id);
    EXPECT_EQ(m.GetDotGain(0)->DsID(), dsid);
    ASSERT_EQ(m.GetDotGain(0)->NumberColors(), 3);
    CDotGainData const& cyan = m.GetDotGain(0)->GetColor(1);
    EXPECT_STREQ(cyan.ColorName(), "Cyan \"Rich\" & Co");
    EXPECT_EQ(cyan.LaserDot(), 0.3333333f);
    EXPECT_EQ(cyan.Exposure(), 0.0123457f);
    EXPECT_EQ(Bits(m.GetDotGain(0)->GetColor(0).LaserDot()), 0x3E0375D4u);

    // Changed values on disk: same ID, a new DsID that no other set has.
    CDotGainManager other;
    // Loads what the import above saved, so entry 1 is the Cyan added earlier. Had the import not
    // been saved, entry 1 would be "<New...>" here.
    other.Load(&db);
    other.GetDotGain(0)->GetColor(1).SetExposure(0.5f);
    // Only the XML file gets the changed value. This manager does not save its list, so the 0.5
    // found after reloading at the end must come from the import into m.
    ASSERT_TRUE(other.ExportXML(path.c_str()));
    ASSERT_TRUE(m.ImportXML(path.c_str()));
    EXPECT_EQ(m.GetDotGain(0)->ID(), id);
    EXPECT_NE(m.GetDotGain(0)->DsID(), dsid);
    EXPECT_NE(m.GetDotGain(0)->DsID(), m.GetDotGain(1)->DsID());
    EXPECT_EQ(m.GetDotGain(0)->GetColor(1).Exposure(), 0.5f);

    // The import was saved.
    CDotGainManager reloaded;
    reloaded.Load(&db);
    EXPECT_EQ(reloaded.GetDotGain(0)->GetColor(1).Exposure(), 0.5f);
}

TEST_F(DotGainManagerTest, ImportAddsNewSetsBeforeTheLast)
{
    CDotGainManager m;
    m.Load(&db);
    std::string const text =
        "<?xml version='1.0'?><Root>"
        "<DotGain Name=\"Uncoated\" ActiveColor=\"0\">"
        "<Color ColorName=\"Black\" LaserDot=\"0.2\" Enable=\"true\" Exposure=\"0.1\" DotSense=\"true\"/>"
        "<Color ColorName=\"Default\" LaserDot=\"0.3\" Enable=\"true\" Exposure=\"0\" DotSense=\"false\"/>"
        "</DotGain></Root>";
    ASSERT_TRUE(ImportText(m, Path("new.xml"), text));
    // The new set goes in front of "<New...>", which has to stay last, so it lands at index 1.
    ASSERT_EQ(m.NumberDotGains(), 3);
    CDotGainSet* set = m.GetDotGain(1);
    EXPECT_STREQ(set->Name(), "Uncoated");
    EXPECT_STREQ(m.GetDotGain(2)->Name(), "<New...>");
    // Black goes to position 0; Default is overwritten where it stands.
    ASSERT_EQ(set->NumberColors(), 3);
    EXPECT_STREQ(set->GetColor(0).ColorName(), "Black");
    EXPECT_STREQ(set->GetColor(1).ColorName(), "Default");
    EXPECT_EQ(set->GetColor(1).LaserDot(), 0.3f);
    EXPECT_STREQ(set->GetColor(2).ColorName(), "<New...>");
    // The document carries no IDs, so the import has to give out both; -1 would mean that none was
    // assigned.
    EXPECT_GE(set->ID(), 0);
    EXPECT_GE(set->DsID(), 0);

    // A document without Root imports nothing and succeeds.
    EXPECT_TRUE(ImportText(m, Path("noroot.xml"), "<Other/>"));
    EXPECT_EQ(m.NumberDotGains(), 3);
    // A file that cannot be read is a failure, whereas a readable document with nothing to import
    // is not.
    EXPECT_FALSE(m.ImportXML(Path("missing.xml").c_str()));
}

TEST_F(DotGainManagerTest, ImportRefusesOrCutsWhatSetsCannotHold)
{
    CDotGainManager m;
    m.Load(&db);
    // 40 bytes, nine more than a name can hold, so 31 remain.
    std::string longName(40, 'N');
    std::string utf8Name = "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"
                           "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"
                           "\xE2\x82\xAC"; // 11 euro signs: 33 bytes
    auto color = [](std::string const& name) {
        return "<Color ColorName=\"" + name +
               "\" LaserDot=\"0.2\" Enable=\"true\" Exposure=\"0\" DotSense=\"true\"/>";
    };
    // The first active index is far too high and the second too low, so both ends of the range are
    // tried in one document.
    std::string text = "<Root><DotGain Name=\"" + longName + "\" ActiveColor=\"99\">" + color(utf8Name) +
                       "</DotGain><DotGain Name=\"Low\" ActiveColor=\"-7\"></DotGain></Root>";
    ASSERT_TRUE(ImportText(m, Path("limits.xml"), text));

    // Two starting sets plus two imported ones. Both go in before the last, in document order:
    // Default, the long name, Low, "<New...>".
    ASSERT_EQ(m.NumberDotGains(), 4);
    CDotGainSet* cut = m.GetDotGain(1);
    EXPECT_EQ(std::string(cut->Name()), std::string(31, 'N'));
    // Ten characters of three bytes take 30 bytes. The eleventh would need 33, past the limit of
    // 31, so it is dropped whole.
    EXPECT_EQ(std::strlen(cut->GetColor(0).ColorName()), 30u); // ten whole euro signs
    // 99 is brought down to the last entry, index 2 of three. For the other set, -7 is raised to
    // -1, which stands for no active entry.
    EXPECT_EQ(cut->ActiveColor(), cut->NumberColors() - 1);
    EXPECT_TRUE(cut->IsValid());
    CDotGainSet* low = m.GetDotGain(2);
    EXPECT_STREQ(low->Name(), "Low");
    EXPECT_EQ(low->ActiveColor(), -1);
    // No set is found under -1, so every set in the list has been given an ID.
    EXPECT_EQ(m.DotGainIndex(-1), -1);

    // Everything imported was saved and loads back valid.
    CDotGainManager reloaded;
    reloaded.Load(&db);
    EXPECT_EQ(reloaded.NumberDotGains(), 4);

    // A set of 40 entries cannot be stored; a missing parameter cannot be
    // read. Either fails the whole import: the sets in front of it are not
    // taken, and the list and its file stay as they were.
    std::string tooMany = "<Root><DotGain Name=\"Before\" ActiveColor=\"0\"/><DotGain Name=\"Low\" "
                          "ActiveColor=\"0\">" + color("Changed") + "</DotGain><DotGain Name=\"Too many\" "
                          "ActiveColor=\"0\">";
    for (int i = 0; i < 40; ++i)
        tooMany += color("C" + std::to_string(i));
    tooMany += "</DotGain></Root>";
    // The file's bytes before any refused import. The check that they are not empty keeps the
    // later comparisons from passing on two failed reads.
    std::ifstream file(PosixOf(db.MakeUsrPath(kDotGainFile)), std::ios::binary);
    std::string stored((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(stored.empty());
    // Each document starts with a valid set called "Before", so a count still at four shows that
    // nothing in front of the fault was taken.
    for (auto const& [what, doc] : std::vector<std::pair<char const*, std::string>>{
             {"too many entries", tooMany},
             {"missing parameter", "<Root><DotGain Name=\"Before\" ActiveColor=\"0\"/><DotGain Name=\"X\" "
                                   "ActiveColor=\"0\"><Color ColorName=\"C\"/></DotGain></Root>"},
             {"missing name", "<Root><DotGain Name=\"Before\" ActiveColor=\"0\"/><DotGain ActiveColor=\"0\"/></Root>"}}) {
        EXPECT_FALSE(ImportText(m, Path("refused.xml"), doc)) << what;
        ASSERT_EQ(m.NumberDotGains(), 4) << what;
        EXPECT_EQ(m.DotGainIndex(-1), -1) << what;
        EXPECT_STREQ(m.GetDotGain(2)->Name(), "Low") << what;
        EXPECT_EQ(m.GetDotGain(2)->NumberColors(), 2) << what;
        // Opened anew for each document, since the first stream has already been read to its end.
        std::ifstream again(PosixOf(db.MakeUsrPath(kDotGainFile)), std::ios::binary);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()), stored)
            << what;
    }
}

} // namespace
