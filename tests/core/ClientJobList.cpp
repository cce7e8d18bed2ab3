// A client input of more jobs than one job cache holds (the store's format
// takes about 2,700 records, three a job here): the list lives without its
// cache, and is listed, viewed, refreshed and reloaded like a short one.
#include "core/Quarryview.h"

#include "database/Users.h"
#include "foundation/net/RemoteProtocol.h"
#include "inputs/JobManager.h"
#include "inputs/RIPJob.h"
#include "platform/Volumes.h"

#include "support/FilesTestSupport.h"
#include "support/RecordingCore.h"
#include "support/TiffFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kManyJobs = 5000;

class CClientListCore : public qvtest::CRecordingCore {
public:
    void LogInAdministrator() { m_CurrentUser = *UserManager()->GetUser(0); }
};

class ClientJobListTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(core.Init());
        core.LogInAdministrator();
        ASSERT_EQ(Run(kRemoteVERS, RemoteVERSPayload(kRemoteProtocolVersion, false)), 0);
        ASSERT_EQ(Run(kRemoteSCRT, RemoteSCRTPayload(42, kRemotePeerCommandLine, false)), 0);
    }
    void TearDown() override { CQuarryview::SetGlobalBusy(false); }

    int Run(uint32_t code, Bytes const& payload = {})
    {
        return core.HandleRemoteCommand(code, payload.data(), int(payload.size()));
    }
    // INIT, one ADD1 per file (the last one selected), CMMT: the answers
    // that were not 0, as "code:answer".
    std::vector<std::string> HandOver(int files)
    {
        std::vector<std::string> refused;
        auto check = [&](uint32_t code, int answer) {
            if (answer != 0 && refused.size() < 5)
                refused.push_back(RemoteCodeText(code) + ":" + std::to_string(answer));
        };
        check(kRemoteINIT, Run(kRemoteINIT));
        for (int i = 0; i < files; ++i) {
            Bytes b;
            EXPECT_TRUE(RemoteADD1Payload(Name(i), i == files - 1, &b));
            check(kRemoteADD1, Run(kRemoteADD1, b));
        }
        check(kRemoteCMMT, Run(kRemoteCMMT));
        return refused;
    }
    static std::string Name(int i) { return "J" + std::to_string(10000 + i) + ".tif"; }

    qvtest::CScratchFolder scratch;
    CClientListCore core;
};

TEST_F(ClientJobListTest, FiveThousandJobsAreListedViewedRefreshedAndReloaded)
{
    std::string const folder = scratch.Posix("Plates");
    fs::create_directories(folder);
    qvtest::STiffPage page;
    page.width = 8;
    page.height = 4;
    page.data = qvtest::PatternRows(page, 3);
    for (int i = 0; i < kManyJobs; ++i)
        ASSERT_TRUE(qvtest::WriteTiff(folder + "/" + Name(i), page)) << i;

    SRemoteCreate create;
    create.defaultSlot = false; // a list entry: its job list has a cache of its own
    create.create[1] = true;    // TIFF
    create.name = "Many";
    create.inputFolder = folder;
    create.filter = "%j.tif";
    Bytes crea;
    ASSERT_TRUE(RemoteCREAPayload(create, &crea));
    ASSERT_EQ(Run(kRemoteCREA, crea), 0);

    EXPECT_EQ(HandOver(kManyJobs), std::vector<std::string>{});
    ASSERT_NE(core.CurrentJobManager(), nullptr);
    EXPECT_EQ(core.CurrentJobManager()->GetJobCount(), kManyJobs);
    EXPECT_EQ(core.CurrentJobManager()->GetJob(kManyJobs - 1)->GetPageCount(), 1);

    EXPECT_EQ(Run(kRemoteVIEW), 0);
    EXPECT_TRUE(core.PageOnView());

    // A refresh with one file fewer lists exactly the files there are.
    fs::remove(folder + "/" + Name(kManyJobs - 1));
    EXPECT_EQ(HandOver(kManyJobs - 1).size(), 0u);
    EXPECT_EQ(core.CurrentJobManager()->GetJobCount(), kManyJobs - 1);
    EXPECT_EQ(Run(kRemoteVIEW), 0);
    EXPECT_EQ(Run(kRemoteDELT), 0);
}

// Within the cache's reach the list is kept in it as before: a short list
// leaves its cache file.
TEST_F(ClientJobListTest, AShortListKeepsItsCache)
{
    std::string const folder = scratch.Posix("Few");
    fs::create_directories(folder);
    qvtest::STiffPage page;
    page.width = 8;
    page.height = 4;
    page.data = qvtest::PatternRows(page, 3);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(qvtest::WriteTiff(folder + "/" + Name(i), page));
    SRemoteCreate create;
    create.defaultSlot = false;
    create.create[1] = true;
    create.name = "Few";
    create.inputFolder = folder;
    create.filter = "%j.tif";
    Bytes crea;
    ASSERT_TRUE(RemoteCREAPayload(create, &crea));
    ASSERT_EQ(Run(kRemoteCREA, crea), 0);
    EXPECT_EQ(HandOver(3), std::vector<std::string>{});
    EXPECT_EQ(core.CurrentJobManager()->GetJobCount(), 3);
    std::string const cache = core.DataBase()->MakeJobCachePath("QVTIFF", core.ClientInputID());
    std::string posix;
    ASSERT_TRUE(PlatformHFSToPOSIX(cache.c_str(), &posix));
    EXPECT_TRUE(fs::exists(posix)) << posix;
}

} // namespace
