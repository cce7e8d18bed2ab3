// Two instances on one data folder: this one read the input list before the
// other stored an entry named N. A remote `crea --entry --name N` here must
// do what it does when N is already on its own list and not its own client
// entry: refuse (12), and store no second N.
#include "core/Quarryview.h"

#include "database/DataBase.h"
#include "database/Users.h"
#include "foundation/net/RemoteProtocol.h"
#include "inputs/MultiConnectionManager.h"
#include "inputs/tiff/TIFFConnection.h"
#include "inputs/tiff/TIFFConnectionManager.h"
#include "platform/Volumes.h"

#include "support/FilesTestSupport.h"
#include "support/RecordingCore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

class CNameCore : public qvtest::CRecordingCore {
public:
    void LogInAdministrator() { m_CurrentUser = *UserManager()->GetUser(0); }
};

// The names of the TIFF inputs as stored now, read by a list of their own.
std::vector<std::string> StoredNames()
{
    CDataBase db;
    CTIFFConnectionManager reader;
    reader.Init(&db, nullptr, nullptr, nullptr, 0, nullptr, true);
    std::vector<std::string> names;
    for (int i = 0; i < reader.NumberConnections(kConnectionTIFF); ++i)
        names.push_back(reader.GetConnection(i, kConnectionTIFF)->Name());
    return names;
}

TEST(ClientEntryNameTaken, AnEntryOfThatNameStoredByAnotherInstanceIsNotAddedAgain)
{
    for (bool otherIsClient : {false, true}) {
        SCOPED_TRACE(otherIsClient ? "the other instance's client entry" : "an entry configured on another workstation");
        fs::remove_all(fs::path(std::getenv("QUARRYVIEW_HOME")) / "Data");
        qvtest::CScratchFolder scratch;
        std::string const in = scratch.Posix("In");
        fs::create_directories(in);
        CNameCore core;
        ASSERT_TRUE(core.Init());
        core.LogInAdministrator();
        auto run = [&](uint32_t code, Bytes const& payload) {
            return core.HandleRemoteCommand(code, payload.data(), int(payload.size()));
        };
        ASSERT_EQ(run(kRemoteVERS, RemoteVERSPayload(kRemoteProtocolVersion, false)), 0);
        ASSERT_EQ(run(kRemoteSCRT, RemoteSCRTPayload(42, kRemotePeerCommandLine, false)), 0);

        // The other instance stores "Press" after this one read the list.
        CDataBase db;
        CTIFFConnectionManager other;
        other.Init(&db, nullptr, nullptr, nullptr, 0, nullptr, true);
        CTIFFConnection press;
        press.SetName("Press");
        std::string hfs;
        ASSERT_TRUE(PlatformPOSIXToHFS(in, true, &hfs));
        press.SetImagePath(hfs.c_str());
        press.SetClientMade(otherIsClient);
        ASSERT_TRUE(other.InsertConnection(0, &press, kConnectionTIFF));
        ASSERT_TRUE(other.WriteConnections());
        ASSERT_EQ(StoredNames(), std::vector<std::string>{"Press"});

        SRemoteCreate create;
        create.defaultSlot = false;
        create.create[1] = true; // TIFF
        create.name = "Press";
        create.inputFolder = in;
        create.filter = "%j.tif";
        Bytes crea;
        ASSERT_TRUE(RemoteCREAPayload(create, &crea));
        EXPECT_EQ(run(kRemoteCREA, crea), 12);
        EXPECT_EQ(StoredNames(), std::vector<std::string>{"Press"});
        // This instance lists no entry of its own by that name either.
        int mine = 0;
        for (int i = 0; i < core.AllInputs()->NumberConnections(kConnectionTIFF); ++i)
            mine += std::string(core.AllInputs()->GetConnection(i, kConnectionTIFF)->Name()) == "Press" ? 1 : 0;
        EXPECT_EQ(mine, 0);

        // Another name is made as ever.
        create.name = "Proof";
        ASSERT_TRUE(RemoteCREAPayload(create, &crea));
        EXPECT_EQ(run(kRemoteCREA, crea), 0);
        EXPECT_EQ(StoredNames(), (std::vector<std::string>{"Press", "Proof"}));
        EXPECT_EQ(run(kRemoteDELT, {}), 0);
        CQuarryview::SetGlobalBusy(false);
    }
}

} // namespace
