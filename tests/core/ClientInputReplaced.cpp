// The client hands over the input it already has (the same CREA again): the
// entry it replaces is the input on show, so the job list and the idle
// down-sampler must let go of the old entry before it goes, and what follows
// (idle work, the next hand-over) works on the new one.
#include "core/Quarryview.h"

#include "database/Options.h"
#include "database/Users.h"
#include "foundation/net/RemoteProtocol.h"
#include "inputs/Connection.h"
#include "inputs/JobManager.h"
#include "inputs/MultiConnectionManager.h"
#include "inputs/RIPJob.h"
#include "inputs/cache/DownSampleServer.h"

#include "support/FilesTestSupport.h"
#include "support/RecordingCore.h"
#include "support/TiffFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kPlates = 3;

class CReplacedInputCore : public qvtest::CRecordingCore {
public:
    void LogInAdministrator() { m_CurrentUser = *UserManager()->GetUser(0); }
};

class ClientInputReplacedTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(core.Init());
        core.LogInAdministrator();
        core.OptionsManager()->SetDownSampleOnIdle(true);
        ASSERT_EQ(Run(kRemoteVERS, RemoteVERSPayload(kRemoteProtocolVersion, false)), 0);
        ASSERT_EQ(Run(kRemoteSCRT, RemoteSCRTPayload(42, kRemotePeerCommandLine, false)), 0);
        in = scratch.Posix("In");
        out = scratch.Posix("Out");
        fs::create_directories(in);
        fs::create_directories(out);
        qvtest::STiffPage page;
        page.width = 64;
        page.height = 48;
        page.data = qvtest::PatternRows(page, 5);
        for (int i = 0; i < kPlates; ++i)
            ASSERT_TRUE(qvtest::WriteTiff(in + "/" + Name(i), page)) << i;
    }
    void TearDown() override { CQuarryview::SetGlobalBusy(false); }

    int Run(uint32_t code, Bytes const& payload = {})
    {
        return core.HandleRemoteCommand(code, payload.data(), int(payload.size()));
    }
    int Create()
    {
        SRemoteCreate create;
        create.defaultSlot = true;
        create.create[1] = true; // TIFF
        create.inputFolder = in;
        create.outputFolder = out;
        create.filter = "%j_%p.tif";
        Bytes crea;
        EXPECT_TRUE(RemoteCREAPayload(create, &crea));
        return Run(kRemoteCREA, crea);
    }
    // INIT, ADD1 of every plate (the first selected), CMMT: true when every answer was 0.
    bool HandOver()
    {
        bool ok = Run(kRemoteINIT) == 0;
        for (int i = 0; i < kPlates; ++i) {
            Bytes b;
            EXPECT_TRUE(RemoteADD1Payload(Name(i), i == 0, &b));
            ok = Run(kRemoteADD1, b) == 0 && ok;
        }
        return Run(kRemoteCMMT) == 0 && ok;
    }
    // Idle calls until the down-sampler has nothing left to do.
    void IdleUntilDone()
    {
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (core.Idle())
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "idle work never ends";
    }
    // The job list and the down-sampler work on the input on show.
    void ExpectOnTheShownInput(char const* when)
    {
        SCOPED_TRACE(when);
        ASSERT_TRUE(core.VisibleInputs()->HasDefaultConnection(kConnectionAll));
        CConnection* shown = core.VisibleInputs()->GetConnection(-1, kConnectionAll);
        ASSERT_NE(core.CurrentJobManager(), nullptr);
        EXPECT_EQ(core.CurrentJobManager()->Connection(), shown);
        CJobManager* served = core.DownSampleServer()->JobManager();
        EXPECT_TRUE(served == nullptr || served == core.CurrentJobManager());
        if (served != nullptr)
            EXPECT_EQ(served->Connection(), shown);
    }
    static std::string Name(int i) { return "Plate_" + std::to_string(i + 1) + ".tif"; }

    qvtest::CScratchFolder scratch;
    std::string in, out;
    CReplacedInputCore core;
};

TEST_F(ClientInputReplacedTest, TheSameInputHandedOverAgainLeavesNothingOnTheOldEntry)
{
    ASSERT_EQ(Create(), 0);
    ASSERT_TRUE(HandOver());
    ASSERT_EQ(core.CurrentJobManager()->GetJobCount(), 1);
    ExpectOnTheShownInput("after the first hand-over");

    // Part-way through the idle reductions the client hands the input over again.
    core.Idle();
    ASSERT_EQ(Create(), 0);
    ExpectOnTheShownInput("after the same input was created again");
    IdleUntilDone();

    ASSERT_TRUE(HandOver());
    ExpectOnTheShownInput("after the second hand-over");
    ASSERT_EQ(core.CurrentJobManager()->GetJobCount(), 1);
    EXPECT_EQ(core.CurrentJobManager()->GetJob(0)->GetPageCount(), kPlates);
    IdleUntilDone();
}

} // namespace
