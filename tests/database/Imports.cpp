// Imports of data sets: one save at the end whatever their size, and a save
// that fails (a library the file cannot hold more of) fails the import,
// leaves the stored file byte for byte and the list as it was.
#include "database/ColorLibrary.h"
#include "database/DataBase.h"
#include "database/DotGain.h"
#include "foundation/Paths.h"
#include "support/DatabaseFakes.h"
#include "support/FileFaults.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

namespace {

class ImportsTest : public testing::Test {
protected:
    void SetUp() override
    {
        static int user = 7000;
        db.SetUserSpace(++user);
    }

    // An XML file of the data root; its HFS path.
    std::string Write(char const* name, std::string const& text)
    {
        std::string folder = std::string(GetApplicationFolder(0)) + "imports:";
        CreateFolder(folder.data());
        std::string hfs = folder + name;
        std::ofstream(PosixOf(hfs.c_str()), std::ios::binary) << text;
        return hfs;
    }

    static std::string Colors(int from, int to)
    {
        std::string text = "<?xml version='1.0' encoding='UTF-8'?><Root>";
        for (int i = from; i < to; ++i)
            text += "<Color Name=\"Import " + std::to_string(i) +
                    "\" Alias=\"\"><Value Red=\"0.5\" Green=\"0.25\" Blue=\"1\"/></Color>";
        return text + "</Root>";
    }

    static std::string DotGains(int from, int to)
    {
        std::string text = "<Root>";
        for (int i = from; i < to; ++i)
            text += "<DotGain Name=\"Import " + std::to_string(i) + "\" ActiveColor=\"0\"><Color ColorName=\"Cyan\" "
                    "LaserDot=\"0.2\" Enable=\"true\" Exposure=\"0.1\" DotSense=\"true\"/></DotGain>";
        return text + "</Root>";
    }

    // How many files the import replaced in the user's folder.
    int Renames(std::function<void()> const& import)
    {
        CFileFaults faults;
        faults.OnlyUnder(PosixOf(db.GetUsrSpace()));
        import();
        int renames = 0;
        for (CFileFaults::SCall const& call : faults.Calls())
            renames += call.kind == kFileCallRename ? 1 : 0;
        return renames;
    }

    CDataBase db;
};

TEST_F(ImportsTest, AnImportOfHundredsOfSetsSavesOnce)
{
    CColorManager colors;
    colors.SetDataBase(&db);
    std::string colorFile = Write("many-colors.xml", Colors(0, 800));
    EXPECT_EQ(Renames([&] { EXPECT_TRUE(colors.ImportXML(colorFile.c_str())); }), 1);
    EXPECT_EQ(colors.NumberColors(), 13 + 800);

    CDotGainManager gains;
    gains.Load(&db);
    std::string gainFile = Write("many-gains.xml", DotGains(0, 800));
    EXPECT_EQ(Renames([&] { EXPECT_TRUE(gains.ImportXML(gainFile.c_str())); }), 1);
    EXPECT_EQ(gains.NumberDotGains(), 2 + 800);
    CDotGainManager back;
    back.Load(&db);
    EXPECT_EQ(back.NumberDotGains(), 2 + 800);
}

// 50 colours onto a library the colour file can hold only a few more of, and
// 20 dot-gain sets onto 2,720: the save is refused, and so is the import.
TEST_F(ImportsTest, AnImportTheFileCannotHoldFailsAndChangesNothing)
{
    CColorManager colors;
    colors.SetDataBase(&db);
    // The header, the colours and no recent colours: three types.
    int room = static_cast<int>(ResFileMaxResources(3)) - 1;
    for (int i = colors.NumberColors(); i < room - 10; ++i) {
        CColor c;
        c.SetColorName(("Stored " + std::to_string(i)).c_str());
        ASSERT_TRUE(colors.InsertColor(colors.NumberColors(), &c));
    }
    ASSERT_TRUE(colors.Save());
    std::string colorPath = PosixOf(db.MakeUsrPath(kColorFile));
    std::vector<uint8_t> storedColors = FileBytes(colorPath);
    int before = colors.NumberColors();
    std::string colorFile = Write("fifty.xml", Colors(0, 50));
    EXPECT_FALSE(colors.ImportXML(colorFile.c_str()));
    EXPECT_EQ(db.LastError(), kResAddFailed);
    EXPECT_EQ(FileBytes(colorPath), storedColors);
    EXPECT_EQ(colors.NumberColors(), before);
    CColor found;
    EXPECT_FALSE(colors.FindColorName("Import 0", &found));

    CDotGainManager gains;
    gains.Load(&db);
    for (int i = gains.NumberDotGains(); i < 2720; ++i) {
        CDotGainSet set;
        set.SetName(("Stored " + std::to_string(i)).c_str());
        ASSERT_TRUE(gains.InsertDotGain(gains.NumberDotGains(), set));
    }
    ASSERT_TRUE(gains.Save());
    std::string gainPath = PosixOf(db.MakeUsrPath(kDotGainFile));
    std::vector<uint8_t> storedGains = FileBytes(gainPath);
    std::string gainFile = Write("twenty.xml", DotGains(0, 20));
    EXPECT_FALSE(gains.ImportXML(gainFile.c_str()));
    EXPECT_EQ(FileBytes(gainPath), storedGains);
    EXPECT_EQ(gains.NumberDotGains(), 2720);
    EXPECT_STREQ(gains.GetDotGain(2719)->Name(), "Stored 2719");
}

} // namespace
