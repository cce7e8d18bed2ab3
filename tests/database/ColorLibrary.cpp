// The colour library: lookups, the recent list, the stored layouts, safe
// saving, text colour lists and XML exchange.
#include "database/ColorLibrary.h"
#include "database/DataBase.h"
#include "support/DatabaseFakes.h"
#include "foundation/Paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// An id of -1 means no ID yet: InsertColor then gives the colour the next free one, while an id
// passed here is kept.
CColor MakeColor(char const* name, char const* alias, float r, float g, float b, int id = -1)
{
    CColor c;
    c.SetColorName(name);
    c.SetColorAlias(alias);
    c.SetRGB(r, g, b);
    c.SetID(id);
    return c;
}

// A store whose writes of one record fail, or whose rewrites cannot start.
class CFlakyDataBase : public CDataBase {
public:
    // Type and ID must both match for the write to fail; other records reach the real store, so a
    // save can be made to break partway through.
    bool Write(void const* buffer, int size, int type, int id) override
    {
        if (type == failType && id == failID)
            return false;
        return CDataBase::Write(buffer, size, type, id);
    }
    // With failRewrite set the base class is not called at all, so the refused rewrite does not
    // reach the stored file.
    bool OpenRewrite(char const* path) override
    {
        return !failRewrite && CDataBase::OpenRewrite(path);
    }
    int failType = 0;
    // Colour records are numbered from 0, so -1 matches none of them; tests set it back to -1 to
    // end the failures.
    int failID = -1;
    bool failRewrite = false;
};

class ColorLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GoogleTest builds a new fixture for each test, so the counter has to be static to move
        // on: the first test gets 301, the next 302. Tests that expect an empty store depend on
        // not sharing a user space with an earlier one.
        static int user = 300;
        db.SetUserSpace(++user);
    }

    // Gives a colon-separated path, the form the import and export calls take. "colors:" is
    // appended directly, so the application folder must already end in a colon.
    std::string Path(char const* name) { return std::string(GetApplicationFolder(0)) + "colors:" + name; }

    // Splits at the last colon, so that "Disk:colors:list.txt" becomes the folder "Disk:colors:"
    // and the name "list.txt". The folder is created before it is converted. If the conversion
    // fails the result is empty, and the stream opened on it fails too.
    std::string POSIX(std::string const& hfs)
    {
        std::string folder = hfs.substr(0, hfs.rfind(':') + 1);
        CreateFolder(folder.data());
        char out[256];
        if (!PathToPOSIXPath(folder.data(), out))
            return {};
        // The name is joined without a separator, so the converted folder has to end in one.
        return std::string(out) + hfs.substr(hfs.rfind(':') + 1);
    }

    // Returns the colon path rather than the POSIX one, ready to be passed to an import.
    std::string WriteText(char const* name, std::string const& text)
    {
        std::string hfs = Path(name);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before an import can open it. Binary mode keeps the \r\n pairs of the test
        // texts as they are.
        std::ofstream(POSIX(hfs), std::ios::binary | std::ios::trunc) << text;
        return hfs;
    }

    std::string ReadText(std::string const& hfs)
    {
        // Binary, so that an exported file can be compared byte for byte. A file that cannot be
        // opened reads as an empty string.
        std::ifstream in(POSIX(hfs), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // Stores records of one layout as the colour file's QVCL records 0...
    template <int N>
    void StoreRecords(uint8_t const (*recs)[N], int n)
    {
        // Deleting first matters when one test stores twice: three old records followed by two
        // newer ones would otherwise leave the third behind. A failed ASSERT in here ends this
        // helper, not the test that called it.
        ASSERT_TRUE(db.DeleteColorFile());
        ASSERT_TRUE(db.OpenColorFile());
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(db.Write(recs[i], N, kTypeColor, i));
        ASSERT_TRUE(db.CloseColorFile(false));
    }

    // Tests hand this one store to several managers in turn; what a second manager finds there
    // shows what the first one really saved.
    CFlakyDataBase db;
};

// --- Library operations ---------------------------------------------------------

TEST_F(ColorLibraryTest, DefaultsWhenNothingIsStored)
{
    CColorManager m;
    EXPECT_FALSE(m.SetDataBase(&db)); // no header stored yet
    // The defaults are in place even though SetDataBase returned false; their IDs equal their
    // positions, 0 to 12.
    ASSERT_EQ(m.NumberColors(), 13);
    char const* const names[] = {"Cyan", "Cyan", "Magenta", "Magenta", "Yellow", "Yellow", "Black",
                                 "Black", "Red", "Green", "Blue", "White", "Gray"};
    char const* const aliases[] = {"C", "cyn", "M", "mag", "Y", "yel", "K", "blk", "R", "G", "B", "W", "Grey"};
    for (int i = 0; i < 13; ++i) {
        EXPECT_STREQ(m.GetColor(i)->ColorName(), names[i]);
        EXPECT_STREQ(m.GetColor(i)->ColorAlias(), aliases[i]);
        EXPECT_EQ(m.GetColor(i)->ID(), i);
    }
    CColor* gray = m.GetColor(12);
    EXPECT_EQ(gray->fRed + gray->fGreen + gray->fBlue, 0.0f);
    EXPECT_TRUE(m.UseLibraryColors());
    EXPECT_FALSE(m.AddNewColors());

    // Saving writes the header; the options come back.
    m.SetAddNewColors(true);
    m.SetUseLibraryColors(false);
    // Writing the settings is enough for the next SetDataBase to find a header and return true.
    ASSERT_TRUE(m.SaveSettings());
    CColorManager back;
    EXPECT_TRUE(back.SetDataBase(&db));
    EXPECT_TRUE(back.AddNewColors());
    EXPECT_FALSE(back.UseLibraryColors());
    EXPECT_EQ(back.NumberColors(), 13);

    CColorManager none;
    EXPECT_TRUE(none.Save()); // no database: nothing to write
}

// The first three inserts leave the order 41, 0, 40 by ID. Positions and IDs differ from here on,
// and the checks below depend on which of the two each call takes or returns.
TEST_F(ColorLibraryTest, LookupsInsertRemoveAndSort)
{
    CColorManager m;
    CColor a = MakeColor("Beta", "b", 0.1f, 0.2f, 0.3f);
    CColor b = MakeColor("alpha", "A1", 0.4f, 0.5f, 0.6f, 40);
    CColor c = MakeColor("Beta", "b2", 0.1f, 0.2f, 0.3f);
    ASSERT_TRUE(m.InsertColor(0, &a));
    ASSERT_TRUE(m.InsertColor(1, &b));
    ASSERT_TRUE(m.InsertColor(0, &c));
    // Valid positions run from 0 to the count, the count itself meaning append. With three
    // colours, 3 would be accepted and 4 is not.
    EXPECT_FALSE(m.InsertColor(4, &a));
    EXPECT_FALSE(m.InsertColor(-1, &a));
    EXPECT_EQ(m.GetColor(1)->ID(), 0);
    EXPECT_EQ(m.GetColor(2)->ID(), 40);
    EXPECT_EQ(m.GetColor(0)->ID(), 41); // the kept 40 raised the next ID

    CColor found;
    EXPECT_TRUE(m.FindColorName("a1", &found)); // by alias, case ignored
    EXPECT_EQ(found.ID(), 40);
    EXPECT_TRUE(m.FindColorName("BETA", &found));
    EXPECT_EQ(found.ID(), 41); // the first in library order
    EXPECT_FALSE(m.FindColorName("gamma", &found));
    // Both "Beta" colours match by name; the alias "b" picks the second one, since the first has
    // "b2".
    EXPECT_TRUE(m.FindColorNameAlias("beta", "B", &found));
    EXPECT_EQ(found.ID(), 0);
    // "A1" exists, but on "alpha": name and alias must belong to the same colour.
    EXPECT_FALSE(m.FindColorNameAlias("beta", "A1", &found));
    EXPECT_EQ(m.FindColorValue(&a), 0);
    EXPECT_EQ(m.FindColorIndex(40), 2);
    // An unknown ID gives null, whereas a position out of range, as below, gives the custom
    // colour. Callers have to tell the two apart.
    EXPECT_EQ(m.FindColor(99), nullptr);
    EXPECT_EQ(m.GetColor(-1), m.CustomColor());
    EXPECT_EQ(m.GetColor(3), m.CustomColor());

    // Byte order with case: "Beta" < "alpha"; equal names keep their order.
    m.SortColors();
    // Ignoring case would put "alpha" (40) first, and a sort that is not stable could swap 41 and
    // 0.
    EXPECT_EQ(m.GetColor(0)->ID(), 41);
    EXPECT_EQ(m.GetColor(1)->ID(), 0);
    EXPECT_EQ(m.GetColor(2)->ID(), 40);

    m.SelectColor(2);
    // Removing the selected colour clears the selection. Two colours are left, so position 2 is
    // out of range on the second call.
    EXPECT_TRUE(m.RemoveColor(2));
    EXPECT_EQ(m.SelectedColor(), -1);
    EXPECT_FALSE(m.RemoveColor(2));
    m.SelectColor(7);
    EXPECT_EQ(m.SelectedColor(), -1);
    // One past the last is the custom colour, which a chooser may pick
    // without adding it to the library.
    m.SelectColor(m.NumberColors());
    EXPECT_EQ(m.SelectedColor(), m.NumberColors());
    EXPECT_EQ(m.GetColor(m.SelectedColor()), m.CustomColor());
    // One further than the custom colour is out of range, and this resets a valid selection to -1
    // instead of keeping it.
    m.SelectColor(m.NumberColors() + 1);
    EXPECT_EQ(m.SelectedColor(), -1);
}

TEST_F(ColorLibraryTest, RecentList)
{
    CColorManager m;
    m.SetDataBase(&db);
    // Nine colours go into a list that holds eight, newest first, which leaves 8, 7, 6, 5, 4, 3,
    // 2, 1.
    for (int i = 0; i < 9; ++i)
        ASSERT_TRUE(m.AddRecentColor(m.GetColor(i)));
    ASSERT_EQ(m.NumberRecentColors(), 8);
    EXPECT_EQ(m.GetRecentColor(0)->ID(), 8);
    EXPECT_EQ(m.GetRecentColor(7)->ID(), 1); // colour 0 dropped out

    // Adding a colour already listed moves it to the front without a second entry: 4, 8, 7, 6, 5,
    // 3, 2, 1. Entries behind its old place keep their positions.
    ASSERT_TRUE(m.AddRecentColor(m.GetColor(4)));
    EXPECT_EQ(m.NumberRecentColors(), 8);
    EXPECT_EQ(m.GetRecentColor(0)->ID(), 4);
    EXPECT_EQ(m.GetRecentColor(1)->ID(), 8);
    EXPECT_EQ(m.GetRecentColor(5)->ID(), 3);
    EXPECT_EQ(m.GetRecentColor(6)->ID(), 2);

    // The list is stored with the library.
    CColorManager back;
    // No Save was called on the first manager, so adding a recent colour must itself have stored
    // the list.
    back.SetDataBase(&db);
    ASSERT_EQ(back.NumberRecentColors(), 8);
    EXPECT_EQ(back.GetRecentColor(0)->ID(), 4);

    // Removing a colour removes its recent entry; a missing one gives the
    // fallback colour.
    ASSERT_TRUE(back.RemoveColor(back.FindColorIndex(8)));
    // Without 8 the list is 4, 7, 6, 5, 3, 2, 1, so position 7 is now past the end and gives the
    // fallback, which is white with no name and no ID.
    EXPECT_EQ(back.NumberRecentColors(), 7);
    EXPECT_EQ(back.GetRecentColor(1)->ID(), 7);
    CColor* fallback = back.GetRecentColor(7);
    EXPECT_EQ(fallback->ID(), -1);
    EXPECT_STREQ(fallback->ColorName(), "");
    EXPECT_EQ(fallback->fRed + fallback->fGreen + fallback->fBlue, 3.0f);
    EXPECT_EQ(back.GetRecentColor(-1), fallback);
    EXPECT_TRUE(back.RemoveRecentColor(0));
    // Six entries remain after the removal at 0, so 6 is one past the last.
    EXPECT_FALSE(back.RemoveRecentColor(6));
    EXPECT_EQ(back.GetRecentColor(0)->ID(), 7);
}

// --- Stored layouts -----------------------------------------------------------------

void PutFloat(uint8_t* p, float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    // Low byte first whatever the host's byte order, as the records store it: 1.0f, whose bits are
    // 0x3F800000, becomes 00 00 80 3F.
    for (int k = 0; k < 4; ++k)
        p[k] = uint8_t(u >> (8 * k));
}

TEST_F(ColorLibraryTest, OldLayoutsAreUpgraded)
{
    // 48 bytes: 4 unused, name (32), red, green, blue.
    uint8_t v1[3][kColorV1RecordSize] = {};
    for (int i = 0; i < 3; ++i) {
        std::string name = "Old " + std::to_string(i);
        // Copied without a terminator; the zeroed record supplies it. The name field runs from 4
        // to 35, so red starts at 36.
        std::memcpy(v1[i] + 4, name.c_str(), name.size());
        PutFloat(v1[i] + 36, 0.25f * i);
        PutFloat(v1[i] + 40, 0.5f);
        PutFloat(v1[i] + 44, 1.0f);
        // Read as an ID, these bytes would give 238; the check below expects the record's position
        // instead.
        v1[i][0] = 0xEE; // not carried over
    }
    StoreRecords(v1, 3);
    CColorManager m;
    m.SetDataBase(&db);
    ASSERT_EQ(m.NumberColors(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(std::string(m.GetColor(i)->ColorName()), "Old " + std::to_string(i));
        EXPECT_STREQ(m.GetColor(i)->ColorAlias(), "");
        EXPECT_EQ(m.GetColor(i)->ID(), i);
        EXPECT_EQ(m.GetColor(i)->fRed, 0.25f * i);
    }
    // Saving writes the current 100-byte layout.
    ASSERT_TRUE(m.Save());
    ASSERT_TRUE(db.OpenColorFile());
    // The first and the last record are both checked, so that a save converting just part of the
    // list would show.
    EXPECT_EQ(db.RecordSize(kTypeColor, 0), 100);
    EXPECT_EQ(db.RecordSize(kTypeColor, 2), 100);
    db.CloseColorFile(false);

    // 96 bytes: 4 unused, name (64), alias (16), red, green, blue.
    uint8_t v2[2][kColorV2RecordSize] = {};
    std::memcpy(v2[0] + 4, "Spot", 4);
    // The alias follows the 64-byte name at 4 + 64 = 68, and red follows the 16-byte alias at 84.
    std::memcpy(v2[0] + 68, "S1", 2);
    PutFloat(v2[0] + 84, 0.5f);
    std::memcpy(v2[1] + 4, "Bad", 3);
    PutFloat(v2[1] + 84, 1.5f); // out of range: skipped
    StoreRecords(v2, 2);
    CColorManager m2;
    m2.SetDataBase(&db);
    ASSERT_EQ(m2.NumberColors(), 1);
    EXPECT_STREQ(m2.GetColor(0)->ColorName(), "Spot");
    EXPECT_STREQ(m2.GetColor(0)->ColorAlias(), "S1");
    EXPECT_EQ(m2.GetColor(0)->fRed, 0.5f);
}

TEST_F(ColorLibraryTest, CurrentLayoutKeepsIDsAndSkipsInvalidRecords)
{
    uint8_t recs[3][kColorRecordSize];
    MakeColor("Keep", "k", 0.1f, 0.2f, 0.3f, 17).ToRecord(recs[0]);
    // ToRecord has to let the green of 2.0 through unchanged, since this test needs an invalid
    // record in the current layout.
    MakeColor("Broken", "x", 0.1f, 2.0f, 0.3f, 18).ToRecord(recs[1]);
    MakeColor("Also", "a", 1, 1, 1, 5).ToRecord(recs[2]);
    StoreRecords(recs, 3);
    CColorManager m;
    m.SetDataBase(&db);
    ASSERT_EQ(m.NumberColors(), 2);
    EXPECT_EQ(m.GetColor(0)->ID(), 17);
    EXPECT_EQ(m.GetColor(1)->ID(), 5);
    // The highest ID kept is 17, so the next is 18. The skipped record's own 18 does not count;
    // otherwise this would be 19.
    EXPECT_EQ(m.NewColorID(), 18);
}

TEST_F(ColorLibraryTest, ReadingNeverDeletesTheFile)
{
    uint8_t recs[1][kColorRecordSize];
    // The sole record is invalid, so nothing usable is left after loading and the defaults take
    // over.
    MakeColor("Broken", "x", -1.0f, 0, 0, 3).ToRecord(recs[0]);
    StoreRecords(recs, 1);
    CColorManager m;
    m.SetDataBase(&db);
    EXPECT_EQ(m.NumberColors(), 13); // the defaults, in memory
    ASSERT_TRUE(db.OpenColorFile());
    EXPECT_EQ(db.RecordSize(kTypeColor, 0), 100); // the stored record is still there
    db.CloseColorFile(false);
}

TEST_F(ColorLibraryTest, FailedSaveKeepsTheStoredLibrary)
{
    CColorManager m;
    m.SetDataBase(&db);
    ASSERT_TRUE(m.Save());
    CColor extra = MakeColor("Extra", "", 0.5f, 0.5f, 0.5f);
    m.InsertColor(0, &extra);
    // The insert moved everything down by one, so position 5 is the "Yellow" with alias "Y". One
    // in and one out keeps the count at thirteen, and "yel" is at 5 in both libraries; the first
    // name is what tells the edited library from the stored one.
    m.RemoveColor(5);

    db.failType = kTypeColor;
    // Record 3 lies in the middle of the list, so a save that wrote over the old file in place
    // would leave it half changed.
    db.failID = 3;
    EXPECT_FALSE(m.Save());
    // Ends the write failure, so that the next save can fail because of the rewrite alone.
    db.failID = -1;
    db.failRewrite = true;
    EXPECT_FALSE(m.Save()); // the file cannot be opened: reported, not true
    db.failRewrite = false;

    CColorManager back;
    back.SetDataBase(&db);
    ASSERT_EQ(back.NumberColors(), 13);
    EXPECT_STREQ(back.GetColor(0)->ColorName(), "Cyan");
    EXPECT_STREQ(back.GetColor(5)->ColorAlias(), "yel");
    // The failed saves left the edits in memory, so a later save of the same manager still stores
    // them.
    ASSERT_TRUE(m.Save());
    CColorManager after;
    after.SetDataBase(&db);
    EXPECT_STREQ(after.GetColor(0)->ColorName(), "Extra");
}

// --- Text colour lists -------------------------------------------------------------

TEST(ColorValues, ValuesLines)
{
    struct Case {
        char const* line;
        bool ok;
        double r, g, b;
    };
    double const i1 = 1.0 / 255.0;
    // Whole numbers are divided by 255 and decimals taken as they stand, so "1 1 1" is nearly
    // black and "1.0 1.0 1.0" is white. Four numbers are CMYK, each component being 1 minus its
    // ink minus black: "0.2 0.9 0 0.3" gives 1 - 0.2 - 0.3 = 0.5, then -0.2 raised to 0, then 0.7.
    Case const cases[] = {
        {"255 0 0", true, 1, 0, 0},
        {"1 1 1", true, i1, i1, i1},
        {"1.0 1.0 1.0", true, 1, 1, 1},
        {"0.5\t0.25 0", true, 0.5, 0.25, 0},
        {"0 0 0 255", true, 0, 0, 0},                 // black through CMYK
        {"0 128 255 0", true, 1, 1 - 128.0 / 255, 0}, // cyan none, magenta half, yellow full
        {"0.2 0.9 0 0.3", true, 0.5, 0, 0.7},         // negative components become 0
        {"300 0 0", true, 1, 0, 0},                   // kept within 0..1
        {"255 0 0 ", false, 0, 0, 0},                 // a blank after the last number
        {"255 0", false, 0, 0, 0},
        {"1 2 3 4 5", false, 0, 0, 0},
        {"255 0 x", false, 0, 0, 0},
        {"1e+3 0 0", false, 0, 0, 0},
        {"Cyan", false, 0, 0, 0},
    };
    for (Case const& c : cases) {
        // Starting at -1, outside the valid range, makes a component the parser leaves unset fail
        // the comparisons below.
        double r = -1, g = -1, b = -1, k = -1;
        EXPECT_EQ(CColorManager::ParseColorValues(c.line, &r, &g, &b, &k), c.ok) << c.line;
        if (!c.ok)
            continue;
        EXPECT_NEAR(r, c.r, 1e-6) << c.line;
        EXPECT_NEAR(g, c.g, 1e-6) << c.line;
        EXPECT_NEAR(b, c.b, 1e-6) << c.line;
    }
}

TEST_F(ColorLibraryTest, TextListForms)
{
    struct Case {
        char const* what;
        char const* text;
        bool ok;
        // Counted even where the import fails: entries in front of a broken one stay in the
        // library, unlike in an XML import.
        int added;
        char const* name;  // of the first colour added
        char const* alias;
        float red;
    };
    // A Pantone name with a number gets its alias made up: "Pantone 185 C" gives "P185C". If that
    // comes out too long, as "P123456789012345" with 16 characters does, the alias is left empty
    // and the colour still accepted. An alias written in the list that is too long makes the
    // import fail instead.
    Case const cases[] = {
        {"tab form", "Spot 1\t255 0 0\n", true, 1, "Spot 1", "", 1},
        {"tab form with alias", "Spot 2\tabc\t0.5 0.5 0.5", true, 1, "Spot 2", "abc", 0.5f},
        {"two lines", "Spot 3\r\n0 0 0\r\n", true, 1, "Spot 3", "", 0},
        {"alias line", "  Spot 4\n  S4\n  1.0 1.0 1.0\n\n", true, 1, "Spot 4", "S4", 1},
        {"Pantone number", "Pantone 185 C\n0 233 255 0", true, 1, "Pantone 185 C", "P185C", 1},
        {"Pantone words", "PANTONE Warm Red\n255 0 0", true, 1, "PANTONE Warm Red", "", 1},
        {"Pantone, alias too long", "Pantone 123 4567 8901 2345\n0 0 0", true, 1, "Pantone 123 4567 8901 2345", "", 0},
        {"two entries", "A\t255 255 255\nB\n0 0 0 255\n", true, 2, "A", "", 1},
        {"alias too long in tab form", "X\tABCDEFGHIJKLMNO\t0 0 0", false, 0, nullptr, nullptr, 0},
        {"alias line too long", "X\n1234567890123456\n0 0 0", false, 0, nullptr, nullptr, 0},
        {"values missing", "X\n", false, 0, nullptr, nullptr, 0},
        {"line of 64 characters", "0123456789012345678901234567890123456789012345678901234567890123\n0 0 0", false, 0,
         nullptr, nullptr, 0},
        {"good then broken", "A\t1 1 1\nB\tnot values\t", false, 1, "A", "", 1 / 255.0f},
        {"only blanks", " \n\t\n", false, 0, nullptr, nullptr, 0},
    };
    for (Case const& c : cases) {
        // A manager without a database starts empty, not with the thirteen defaults, so the count
        // equals the colours added and the first is at 0.
        CColorManager m;
        std::string text = c.text;
        EXPECT_EQ(m.ImportColorText(text.data()), c.ok) << c.what;
        // Must stop the test on a mismatch: in an empty library GetColor(0) would return the
        // custom colour, and the checks below would examine that.
        ASSERT_EQ(m.NumberColors(), c.added) << c.what;
        if (c.added == 0)
            continue;
        EXPECT_STREQ(m.GetColor(0)->ColorName(), c.name) << c.what;
        EXPECT_STREQ(m.GetColor(0)->ColorAlias(), c.alias) << c.what;
        EXPECT_FLOAT_EQ(m.GetColor(0)->fRed, c.red) << c.what;
        EXPECT_GE(m.GetColor(0)->ID(), 0) << c.what;
    }
}

TEST_F(ColorLibraryTest, ImportColorFileReadsAndSizeLimits)
{
    CColorManager m;
    std::string path = WriteText("list.txt", "Pantone 286 C\r\n0 51 166\r\nNavy\tN\t0 0 0.5\r\n");
    ASSERT_TRUE(m.ImportColorFile(path.c_str()));
    ASSERT_EQ(m.NumberColors(), 2);
    EXPECT_STREQ(m.GetColor(0)->ColorAlias(), "P286C");
    EXPECT_FLOAT_EQ(m.GetColor(0)->fBlue, 166 / 255.0f);
    EXPECT_STREQ(m.GetColor(1)->ColorAlias(), "N");

    EXPECT_FALSE(m.ImportColorFile(WriteText("empty.txt", "").c_str()));
    EXPECT_FALSE(m.ImportColorFile(WriteText("big.txt", std::string(0x100000, ' ')).c_str()));
    EXPECT_FALSE(m.ImportColorFile(Path("missing.txt").c_str()));
    // None of the three refused files changed the two colours already imported.
    EXPECT_EQ(m.NumberColors(), 2);
}

// --- XML exchange --------------------------------------------------------------------

TEST_F(ColorLibraryTest, ExportLayout)
{
    // No database is set, so the two inserted colours are the whole library and the file can be
    // compared complete.
    CColorManager m;
    CColor a = MakeColor("Paper", "", 1, 0.96f, 0.392f);
    CColor b = MakeColor("Cyan \"Rich\" & Co", "C<1>", 0, 0.5f, 1);
    m.InsertColor(0, &a);
    m.InsertColor(1, &b);
    std::string path = Path("export.xml");
    ASSERT_TRUE(m.ExportXML(path.c_str()));
    // Each line break comes before its line, so the file ends without one. Components use as few
    // digits as give the float back: 0.96f is written as 0.96 and 1 without a decimal point.
    EXPECT_EQ(ReadText(path),
              "<?xml version='1.0' encoding='UTF-8'?>"
              "\r\n<Root>"
              "\r\n\t<Color Name=\"Paper\" Alias=\"\">"
              "\r\n\t\t<Value Red=\"1\" Green=\"0.96\" Blue=\"0.392\"/>"
              "\r\n\t</Color>"
              "\r\n\t<Color Name=\"Cyan &quot;Rich&quot; &amp; Co\" Alias=\"C&lt;1&gt;\">"
              "\r\n\t\t<Value Red=\"0\" Green=\"0.5\" Blue=\"1\"/>"
              "\r\n\t</Color>"
              "\r\n</Root>");
}

TEST_F(ColorLibraryTest, ExportImportRoundTrip)
{
    CColorManager m;
    m.SetDataBase(&db);
    // Holds the characters XML has to escape, and components such as 1/3 that a short decimal
    // would not restore exactly.
    CColor hostile = MakeColor("Cyan \"Rich\" & Co", "it's <x>", 0.392f, 1.0f / 3.0f, 0.12837917f);
    m.InsertColor(m.NumberColors(), &hostile);
    std::string path = Path("roundtrip.xml");
    ASSERT_TRUE(m.ExportXML(path.c_str()));

    CColorManager other;
    ASSERT_TRUE(other.ImportXML(path.c_str()));
    // The importing manager began empty, so all 14 came from the file: the thirteen defaults and
    // the added one.
    ASSERT_EQ(other.NumberColors(), 14);
    CColor* c = other.GetColor(13);
    EXPECT_STREQ(c->ColorName(), "Cyan \"Rich\" & Co");
    EXPECT_STREQ(c->ColorAlias(), "it's <x>");
    EXPECT_EQ(c->fRed, 0.392f); // every digit of the float comes back
    EXPECT_EQ(c->fGreen, 1.0f / 3.0f);
    EXPECT_EQ(c->fBlue, 0.12837917f);

    // Importing into the library it came from changes nothing and adds nothing.
    int id = m.GetColor(13)->ID();
    // Colours are matched by name and alias together. The name alone would not do, as the defaults
    // hold two each of Cyan, Magenta, Yellow and Black.
    ASSERT_TRUE(m.ImportXML(path.c_str()));
    EXPECT_EQ(m.NumberColors(), 14);
    EXPECT_EQ(m.GetColor(13)->ID(), id);
}

TEST_F(ColorLibraryTest, ImportUpdatesClampsCutsAndSaves)
{
    CColorManager m;
    m.SetDataBase(&db);
    int cyanID = m.GetColor(0)->ID();
    std::string longName(80, 'L');
    // The alias "c" selects the first Cyan, with "C", and not the second, with "cyn". The other
    // colour is new and breaks each limit: its name has 80 characters, its alias 18, and its
    // components lie below the range, above it, and are not a number.
    std::string text =
        "<Root>"
        "<Color Name=\"CYAN\" Alias=\"c\"><Value Red=\"0.25\" Green=\"0.5\" Blue=\"0.75\"/></Color>"
        "<Color Name=\"" + longName + "\" Alias=\"0123456789ABCDEFGH\">"
        "<Value Red=\"-3\" Green=\"7\" Blue=\"nan\"/></Color>"
        "</Root>";
    EXPECT_TRUE(m.ImportXML(WriteText("update.xml", text).c_str()));

    // Name and alias matched with other case: components replaced, ID kept.
    EXPECT_EQ(m.GetColor(0)->ID(), cyanID);
    // The name takes the spelling of the imported file.
    EXPECT_STREQ(m.GetColor(0)->ColorName(), "CYAN");
    EXPECT_EQ(m.GetColor(0)->fBlue, 0.75f);
    ASSERT_EQ(m.NumberColors(), 14);
    CColor* cut = m.GetColor(13);
    // A name is cut to 63 characters and an alias to 15, where the text list import refuses what
    // is too long.
    EXPECT_EQ(std::string(cut->ColorName()), std::string(63, 'L'));
    EXPECT_STREQ(cut->ColorAlias(), "0123456789ABCDE");
    EXPECT_EQ(cut->fRed, 0.0f);
    EXPECT_EQ(cut->fGreen, 1.0f);
    EXPECT_EQ(cut->fBlue, 0.0f);

    // What was taken was saved, and survives the next load.
    CColorManager back;
    // Save was not called: the import wrote the library itself.
    back.SetDataBase(&db);
    ASSERT_EQ(back.NumberColors(), 14);
    EXPECT_EQ(back.GetColor(13)->fGreen, 1.0f);

    // A broken colour fails the whole import: the colours in front of it are
    // not taken, and the library and its file stay as they were.
    std::vector<uint8_t> stored = FileBytes(PosixOf(db.MakeUsrPath(kColorFile)));
    // The third colour has no Value. By then the Cyan update and the new colour have been read, so
    // applying entries one at a time would show as a black Cyan or a fifteenth colour.
    std::string broken = "<Root>"
                         "<Color Name=\"Cyan\" Alias=\"c\"><Value Red=\"0\" Green=\"0\" Blue=\"0\"/></Color>"
                         "<Color Name=\"New\" Alias=\"\"><Value Red=\"0\" Green=\"0\" Blue=\"0\"/></Color>"
                         "<Color Name=\"Broken\" Alias=\"\"></Color>"
                         "<Color Name=\"After\" Alias=\"\"><Value Red=\"0\" Green=\"0\" Blue=\"0\"/></Color>"
                         "</Root>";
    EXPECT_FALSE(m.ImportXML(WriteText("broken.xml", broken).c_str()));
    ASSERT_EQ(m.NumberColors(), 14);
    EXPECT_STREQ(m.GetColor(0)->ColorName(), "CYAN");
    EXPECT_EQ(m.GetColor(0)->fBlue, 0.75f);
    EXPECT_EQ(m.GetColor(0)->ID(), cyanID);
    EXPECT_EQ(FileBytes(PosixOf(db.MakeUsrPath(kColorFile))), stored);

    EXPECT_FALSE(m.ImportXML(WriteText("noroot.xml", "<Colors/>").c_str()));
    EXPECT_FALSE(m.ImportXML(Path("missing.xml").c_str()));
}

} // namespace
