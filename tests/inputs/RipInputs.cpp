// The RIP inputs as a list: storing and loading them, the loader's way
// through earlier stored layouts, the input that follows the RIP's own
// configuration, and the sample input.
#include "inputs/rip/RIPConnectionManager.h"

#include "database/DataBase.h"
#include "foundation/Paths.h"
#include "inputs/rip/RIPConnectionUpgrade.h"
#include "platform/Volumes.h"
#include "support/DatabaseFakes.h"
#include "support/FilesTestSupport.h"
#include "support/RIPFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

namespace fs = std::filesystem;
using qvtest::CScratchFolder;

namespace {

// Points the data root (and with it the store and the program's folder) or
// the resource folder somewhere else while it lives.
class CEnvironment {
public:
    // The resets run after the variable is written, here and again in the destructor, so whatever
    // they rebuild comes from the value now in force.
    CEnvironment(char const* name, std::string const& value) : m_Name(name)
    {
        // getenv's pointer may go stale once setenv runs, so the text is copied into m_Old first.
        char const* old = std::getenv(name);
        // An unset variable and one set to an empty text both leave m_Old empty; this flag lets
        // the destructor unset the first and restore the second.
        m_Had = old != nullptr;
        if (m_Had)
            m_Old = old;
        setenv(name, value.c_str(), 1);
        ResetApplicationFolders();
        PlatformReloadVolumes();
    }
    ~CEnvironment()
    {
        if (m_Had)
            setenv(m_Name.c_str(), m_Old.c_str(), 1);
        else
            unsetenv(m_Name.c_str());
        ResetApplicationFolders();
        PlatformReloadVolumes();
    }

private:
    std::string m_Name;
    std::string m_Old;
    bool m_Had = false;
};

// The fields of an input that the tests compare as a whole. The port is not among them, so a test
// that cares about it asks the connection itself.
struct SListed {
    std::string name;
    std::string folder;
    std::string host;
    bool autoConfig;
    int id;
    bool operator==(SListed const& o) const
    {
        return name == o.name && folder == o.folder && host == o.host && autoConfig == o.autoConfig && id == o.id;
    }
};

// Lets a failed comparison of two lists print their fields; it stands in the type's own namespace
// so that googletest finds it.
std::ostream& operator<<(std::ostream& out, SListed const& s)
{
    return out << "{" << s.name << ", " << s.folder << ", " << s.host << ", " << s.autoConfig << ", " << s.id << "}";
}

// Copies the manager's RIP inputs out in list order, so a test checks order, count and fields in
// one comparison. The static_cast relies on entries of kConnectionRIP being CRIPConnection
// objects.
std::vector<SListed> List(CConnectionManager& inputs)
{
    std::vector<SListed> list;
    for (int i = 0; i < inputs.NumberConnections(kConnectionRIP); ++i) {
        auto* c = static_cast<CRIPConnection*>(inputs.GetConnection(i, kConnectionRIP));
        list.push_back({c->Name(), c->ImagePath(), c->MachineName(), c->AutoConfig(), c->ID()});
    }
    return list;
}

// The host is always "localhost"; a test that needs another one sets it afterwards. The caller
// owns the result and hands the manager a raw pointer to it.
std::unique_ptr<CRIPConnection> Input(char const* name, char const* folder, bool autoConfig = false, int id = -1)
{
    auto c = std::make_unique<CRIPConnection>();
    c->SetName(name);
    c->SetImagePath(folder);
    c->SetMachineName("localhost");
    c->SetAutoConfig(autoConfig);
    c->SetID(id);
    return c;
}

// The program's folder is "<scratch>/Programs/Quarryview" (the data root);
// the RIP's folders are set up around it per test.
class RipInputsTest : public testing::Test {
protected:
    // The members, and with them both environment variables, are already set up here. The
    // program's folder is made before the store, since the store lives under that data root.
    void SetUp() override
    {
        fs::create_directories(Programs("Quarryview"));
        db = std::make_unique<CDataBase>();
    }

    // Without an argument this is the parent of the program's folder, one of the places where the
    // RIP's settings are looked for.
    std::string Programs(std::string const& relative = "") const { return scratch.Posix("Programs/" + relative); }
    std::string HFS(std::string const& posix) const { return qvtest::HFSOf(posix, true); }
    // Managers made one after another in a test share the store and the cache, so each further one
    // acts as the program's next start.
    int Init(CRIPConnectionManager& inputs) { return inputs.Init(db.get(), nullptr, nullptr, &cache, 0, nullptr, true); }

    // The order of the members matters: scratch comes first because the two environments take
    // their paths from it, and it goes last, after the store is closed and the variables are
    // restored.
    CScratchFolder scratch;
    CEnvironment home{"QUARRYVIEW_HOME", scratch.Posix("Programs/Quarryview")};
    // This folder is not created here, so there are no samples to offer unless a test makes
    // "Installed/Samples/PGB".
    CEnvironment resources{"QUARRYVIEW_RESOURCES", scratch.Posix("Installed")};
    std::unique_ptr<CDataBase> db;
    CFakeDiskCache cache;
};

} // namespace

// ---- Stored inputs -----------------------------------------------------------------------------

TEST_F(RipInputsTest, InputsAreStoredAndLoadedWithTheirOwnFields)
{
    CRIPConnectionManager inputs;
    Init(inputs);
    auto press = Input("Press", "Disk:PB:", true, 12);
    press->SetRIPPort(9101);
    press->SetMachineName("rip-4");
    ASSERT_TRUE(inputs.InsertConnection(0, press.get(), kConnectionRIP));
    ASSERT_TRUE(inputs.Save(kConnectionRIP));

    // A second manager on the same store: what it lists can have come from the saved records
    // alone.
    CRIPConnectionManager loaded;
    Init(loaded);
    ASSERT_EQ(List(loaded), (std::vector<SListed>{{"Press", "Disk:PB:", "rip-4", true, 12}}));
    EXPECT_EQ(static_cast<CRIPConnection*>(loaded.GetConnection(0, kConnectionRIP))->RIPPort(), 9101);
    EXPECT_STREQ(loaded.ConnectionName(), "QVPGB");
    EXPECT_EQ(loaded.ConnectionType(), 2);
    EXPECT_NE(dynamic_cast<CRIPConnection*>(loaded.GetConnection(5, kConnectionRIP)), nullptr)
        << "outside the list: the kind's template";
}

namespace {

// Stands in for the store's readers of earlier layouts: records per layout.
class CUpgradingManager : public CRIPConnectionManager {
public:
    std::map<int, std::vector<std::function<void(CRIPConnection&)>>> layouts;
    // Each request is noted, also one that finds no record, so a test sees where the loader
    // stopped.
    std::vector<std::pair<int, int>> reads;

protected:
    bool ReadStoredLayout(int layout, int index, CRIPConnection* connection) override
    {
        reads.emplace_back(layout, index);
        // A layout that the test gave no records gets an empty list here, and its index 0 already
        // answers false.
        auto const& records = layouts[layout];
        if (index >= static_cast<int>(records.size()))
            return false;
        records[static_cast<size_t>(index)](*connection);
        return true;
    }
};

} // namespace

TEST_F(RipInputsTest, EarlierLayoutsAreReadNewestFirstOnlyWhenNoCurrentInputLoads)
{
    CScratchFolder plates;
    std::string const there = HFS(plates.Posix());
    CUpgradingManager inputs;
    // Three records, so the loader asks for indexes 0 to 3 and the false at 3 ends the layout. The
    // second, with its host name of 32 characters, is passed over without stopping the third.
    inputs.layouts[kRIPLayoutV20] = {
        [&](CRIPConnection& c) { c.SetName("Press"); c.SetImagePath(there.c_str()); c.SetMachineName("localhost"); },
        [](CRIPConnection& c) { c.SetName("Long host"); c.SetMachineName(std::string(32, 'h').c_str()); },
        [&](CRIPConnection& c) {
            c.SetName("Gone");
            c.SetImagePath("Disk:Gone:");
            c.SetMachineName("localhost");
            c.SetAutoConfig(true);
        },
    };
    inputs.layouts[kRIPLayoutV15] = {[](CRIPConnection& c) { c.SetName("Older"); }};
    Init(inputs);
    EXPECT_EQ(inputs.reads, (std::vector<std::pair<int, int>>{{kRIPLayoutV21, 0},
                                                             {kRIPLayoutV20, 0},
                                                             {kRIPLayoutV20, 1},
                                                             {kRIPLayoutV20, 2},
                                                             {kRIPLayoutV20, 3}}));
    // The record passed over uses up no ID: "Gone" is third in the layout but gets ID 1. It was
    // read with AutoConfig on and is listed with it off.
    ASSERT_EQ(List(inputs), (std::vector<SListed>{{"Press", there, "localhost", false, 0},
                                                  {"Gone", "Disk:Gone:", "localhost", false, 1}}));
    EXPECT_TRUE(inputs.GetConnection(0, kConnectionRIP)->IsValid());
    EXPECT_FALSE(inputs.GetConnection(1, kConnectionRIP)->IsValid()) << "its folder is missing";

    // Once a current record loads, the earlier layouts are not read at all.
    ASSERT_TRUE(inputs.Save(kConnectionRIP));
    CUpgradingManager again;
    // The copied readers still refer to the local variable "there", which must outlive both
    // managers.
    again.layouts = inputs.layouts;
    Init(again);
    EXPECT_TRUE(again.reads.empty());
    EXPECT_EQ(List(again).size(), 2u);
}

TEST_F(RipInputsTest, AnUpgradeThatCannotListEveryInputListsNone)
{
    CUpgradingManager inputs;
    // The first record takes the highest ID an int can hold, so none is left above it for the
    // second. The load then fails as a whole, and "Top" is not listed either.
    inputs.layouts[kRIPLayoutV10] = {
        [](CRIPConnection& c) { c.SetName("Top"); c.SetID(INT_MAX); },
        [](CRIPConnection& c) { c.SetName("No ID left"); },
    };
    EXPECT_FALSE(inputs.LoadConnections());
    EXPECT_EQ(inputs.NumberConnections(kConnectionRIP), 0);
    EXPECT_EQ(ReadOldRIPConnection(db.get(), kRIPLayoutV21, 0, nullptr), false) << "no earlier layout is read yet";
}

// ---- The RIP's own configuration ---------------------------------------------------------------

TEST(RipAutoConfig, ThePrefixNamesAFolderAbsoluteOrBesideTheSettings)
{
    // A leading %name% gives the volume; without one the folder goes under "SW:" of the base.
    // Slashes become colons, and a closing colon is added if missing. One slash right after the
    // device is dropped, a second leaves an empty part. A backslash takes the next character
    // literally, so an escaped slash stays in the name; a backslash with nothing after it, or a
    // device without its closing percent sign, is refused.
    struct SCase {
        char const* value;
        char const* folder; // null: nothing configured
    } const cases[] = {
        {"%os%PageBuffer/", "os:PageBuffer:"},
        {"%os%/PageBuffer/", "os:PageBuffer:"},
        {"%os%//PageBuffer/", "os::PageBuffer:"},
        {"%Disk%Spool/Pages", "Disk:Spool:Pages:"},
        {"PageBuffer/", "Base:RIP:SW:PageBuffer:"},
        {"Page%Buffer/", "Base:RIP:SW:Page%Buffer:"},
        {"Page\\/Buffer\\\\/", "Base:RIP:SW:Page/Buffer\\:"},
        {"%os%50\\%/", "os:50%:"},
        {"", "Base:RIP:SW:"},
        {"PageBuffer\\", nullptr},
        {"%os", nullptr},
        {"%os%PageBuffer\\", nullptr},
    };
    for (SCase const& c : cases) {
        // The marker text shows that a refused value leaves the caller's folder untouched.
        std::string folder = "unchanged";
        EXPECT_EQ(CRIPConnectionManager::PrefixToFolder(c.value, "Base:RIP:", &folder), c.folder != nullptr)
            << c.value;
        EXPECT_EQ(folder, c.folder != nullptr ? c.folder : "unchanged") << c.value;
    }
    std::string folder;
    // "B:" and "SW:" take 5 bytes and the closing colon 1, so 249 more make 255; one more is
    // refused.
    EXPECT_TRUE(CRIPConnectionManager::PrefixToFolder(std::string(249, 'p'), "B:", &folder)) << "255 bytes fit";
    EXPECT_FALSE(CRIPConnectionManager::PrefixToFolder(std::string(250, 'p'), "B:", &folder));
}

TEST_F(RipInputsTest, ARIPConfiguredBesideTheProgramGetsAnInputThatFollowsIt)
{
    // The RIP's settings in the program's parent folder, its page buffers in SW.
    qvtest::WriteConfigureRIP(Programs(), "(PageBuffer/)");
    fs::create_directories(Programs("SW/PageBuffer"));
    std::string const pageBuffers = HFS(Programs("SW/PageBuffer"));
    CRIPConnectionManager inputs;
    EXPECT_EQ(Init(inputs), 1);
    ASSERT_EQ(List(inputs), (std::vector<SListed>{{"Local", pageBuffers, "localhost", true, 0}}));
    CConnection* local = inputs.GetConnection(0, kConnectionRIP);
    EXPECT_TRUE(local->Selected());
    EXPECT_TRUE(local->IsValid());
    ASSERT_TRUE(inputs.Save(kConnectionRIP));

    // The next start finds it up to date.
    CRIPConnectionManager same;
    Init(same);
    EXPECT_EQ(List(same), List(inputs));

    // The RIP moves its page buffers: the input follows, keeping its ID, and
    // the old folder's cache goes.
    qvtest::WriteConfigureRIP(Programs(), "(Spool/Pages/)");
    // The new folder has to exist before the next start, because a setting that names a missing
    // folder configures nothing.
    fs::create_directories(Programs("SW/Spool/Pages"));
    // Forgets what the earlier starts asked of the cache, so that the count below is the move's
    // alone.
    cache.calls.clear();
    CRIPConnectionManager moved;
    Init(moved);
    EXPECT_EQ(List(moved), (std::vector<SListed>{{"Local", HFS(Programs("SW/Spool/Pages")), "localhost", true, 0}}));
    ASSERT_EQ(cache.calls.size(), 1u);
    EXPECT_EQ(cache.calls[0].path, "QVPGB");
    EXPECT_EQ(cache.calls[0].limitKB, 0);
}

TEST_F(RipInputsTest, TheSettingsInTheProgramsOwnFolderComeFirstAndADeviceNamesAVolume)
{
    CScratchFolder plates;
    fs::create_directories(plates.Posix("PageBuffer"));
    // Declared after plates, so the volume list is restored before the folder it names is removed.
    CEnvironment volumes("QUARRYVIEW_VOLUMES", "Plates=" + plates.Posix());
    // No "Elsewhere" folder is made, so reading this file by mistake would not give the expected
    // input.
    qvtest::WriteConfigureRIP(Programs(), "(Elsewhere/)"); // the parent's: not read
    qvtest::WriteConfigureRIP(Programs("Quarryview"), "(%Plates%PageBuffer/)");
    CRIPConnectionManager inputs;
    Init(inputs);
    EXPECT_EQ(List(inputs), (std::vector<SListed>{{"Local", "Plates:PageBuffer:", "localhost", true, 0}}));
}

TEST_F(RipInputsTest, OnlyTheFirstAutomaticInputFollowsTheRIP)
{
    fs::create_directories(Programs("SW/PageBuffer"));
    qvtest::WriteConfigureRIP(Programs(), "(PageBuffer/)");
    CRIPConnectionManager inputs;
    // Unlike the fixture's Init, this passes false at the end: the test calls
    // ConfigureDefaultConnection itself, once its three inputs are in the list.
    inputs.Init(db.get(), nullptr, nullptr, &cache, 0, nullptr, false);
    for (auto const& c : {Input("Manual", "Disk:A:", false, 3), Input("First", "Disk:B:", true, 4),
                          Input("Second", "Disk:C:", true, 5)})
        ASSERT_TRUE(inputs.InsertConnection(inputs.NumberConnections(kConnectionRIP), c.get(), kConnectionRIP));
    inputs.ConfigureDefaultConnection();
    // "First" takes the RIP's folder but keeps its name and ID 4; "Second" is automatic too and
    // keeps its own folder.
    EXPECT_EQ(List(inputs), (std::vector<SListed>{{"Manual", "Disk:A:", "localhost", false, 3},
                                                  {"First", HFS(Programs("SW/PageBuffer")), "localhost", true, 4},
                                                  {"Second", "Disk:C:", "localhost", true, 5}}));
}

TEST_F(RipInputsTest, WithoutAUsableSettingNothingIsConfigured)
{
    // The folder exists, so the tokens that name PageBuffer fail by their form and not for want of
    // a folder.
    fs::create_directories(Programs("SW/PageBuffer"));
    // The doubled backslash in the file is an escape for a single one, which then ends the prefix
    // with nothing to escape. The empty entry stands for a file written whole below.
    for (char const* token : {"(Missing/)", "(PageBuffer\\\\)", "(%os)", "<50616765>", ""}) {
        SCOPED_TRACE(token);
        if (token[0] != 0)
            qvtest::WriteConfigureRIP(Programs(), token);
        else
            qvtest::WriteWholeFile(Programs("SW/Config/ConfigureRIP"), "<< /PGBDevice (%pagebuffer%) >>");
        CRIPConnectionManager inputs;
        EXPECT_EQ(Init(inputs), 0);
    }
}

// ---- The sample input --------------------------------------------------------------------------

TEST_F(RipInputsTest, TheSampleInputIsOfferedOnceAndAgainWhenNoRIPInputIsLeft)
{
    // Making this folder is what puts a sample on offer; the test without it gets no input.
    fs::create_directories(scratch.Posix("Installed/Samples/PGB"));
    std::string const samples = HFS(scratch.Posix("Installed/Samples/PGB"));
    CRIPConnectionManager first;
    EXPECT_EQ(Init(first), 1);
    EXPECT_EQ(List(first), (std::vector<SListed>{{"Sample PGBs", samples, "localhost", false, 0}}));
    EXPECT_TRUE(first.GetConnection(0, kConnectionRIP)->Selected());
    uint8_t flags[kSampleFlagsRecordSize] = {};
    ASSERT_TRUE(db->ReadSampleFlags(flags));
    EXPECT_EQ((std::vector<uint8_t>(flags, flags + 4)), (std::vector<uint8_t>{1, 0, 0, 0}));
    ASSERT_TRUE(first.Save(kConnectionRIP));

    CRIPConnectionManager second;
    EXPECT_EQ(Init(second), 1) << "made once";

    // The first start has already stored the flag, so it is the empty list that brings the sample
    // back.
    ASSERT_TRUE(second.DeleteConnection(0, kConnectionRIP));
    ASSERT_TRUE(second.Save(kConnectionRIP));
    CRIPConnectionManager third;
    EXPECT_EQ(Init(third), 1) << "no RIP input left: offered again";
}

TEST_F(RipInputsTest, WithoutSamplesOnlyTheFlagIsSet)
{
    // The two middle bytes are set beforehand to show that Init changes the first byte and writes
    // the others back as they were.
    uint8_t flags[kSampleFlagsRecordSize] = {0, 1, 1, 0};
    ASSERT_TRUE(db->WriteSampleFlags(flags));
    CRIPConnectionManager inputs;
    EXPECT_EQ(Init(inputs), 0);
    ASSERT_TRUE(db->ReadSampleFlags(flags));
    EXPECT_EQ((std::vector<uint8_t>(flags, flags + 4)), (std::vector<uint8_t>{1, 1, 1, 0}));
}
