// The sample's RIP input, and the one the program configures by itself, name
// their RIP `localhost`, which Debian's hosts file resolves to ::1 before
// 127.0.0.1. A RIP listening on IPv4 only (the fake RIP here) must still get
// every request: the delete, the output and the page-setup query; a RIP that
// is not there at all is still said not to be found, under the name the
// input holds. The resolver's answer is the test's own, whatever the
// machine's hosts file says.
#include "foundation/net/Resolve.h"
#include "inputs/rip/PGBSetupManager.h"
#include "inputs/rip/RIPConnection.h"
#include "inputs/rip/RIPControl.h"
#include "platform/RecordingDialogs.h"
#include "support/FakeRIP.h"
#include "support/FilesTestSupport.h"
#include "support/RIPFolder.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using qvtest::CFakeRIP;
using qvtest::CRIPFolder;
using qvtest::CScratchFolder;
using qvtest::FakeRIPFault;
using qvtest::SFakeRIPSetup;

// As the sample's input names its RIP (and the self-configured one does).
constexpr char kHost[] = "localhost";

class RipOnLocalhost : public testing::Test {
protected:
    bool Request(int port, RIPRequest_Type kind, char const* name)
    {
        CRIPRequest request(kind, kHost, port, folder.HFS().c_str());
        if (!request.Open())
            return false;
        EXPECT_TRUE(request.AddName(name));
        return request.Finish();
    }
    bool Query(int port, std::string* answer)
    {
        CRIPConnection input;
        input.SetMachineName(kHost);
        input.SetRIPPort(port);
        input.SetImagePath(folder.HFS().c_str());
        CPGBHeldManager setups;
        EXPECT_TRUE(setups.SetConnection(&input));
        return setups.QueryRIPSetups(answer, true);
    }

    CResolverAnswers resolver{{{kHost, {"::1", "127.0.0.1"}}}};
    CScratchFolder scratch;
    CRIPFolder folder{scratch.Posix("PageBuffers")};
};

} // namespace

TEST_F(RipOnLocalhost, ARIPOnIPv4OnlyGetsEveryRequest)
{
    SFakeRIPSetup setup;
    setup.pageSetups = {"Proof", "Plate"};
    CFakeRIP rip(setup);
    ASSERT_NE(rip.Port(), 0);
    rip.SetHeld({"0000002A.PGB", "0000002B.PGB"});
    CRecordingDialogs dialogs;

    EXPECT_TRUE(Request(rip.Port(), kRIPDeleteJobs, "0000002A.PGB"));
    EXPECT_TRUE(Request(rip.Port(), kRIPOutputJobs, "0000002B.PGB"));
    std::string answer;
    EXPECT_TRUE(Query(rip.Port(), &answer));

    EXPECT_TRUE(dialogs.Texts().empty()) << dialogs.Texts()[0];
    EXPECT_TRUE(rip.Held().empty());
    EXPECT_EQ(rip.Active(), (std::set<std::string>{"0000002B.PGB"}));
    ASSERT_EQ(rip.Jobs().size(), 2u);
    EXPECT_FALSE(rip.Jobs()[0].output);
    EXPECT_TRUE(rip.Jobs()[1].output);
    EXPECT_FALSE(answer.empty()) << "the page setups came back";
}

TEST_F(RipOnLocalhost, ARIPOnNoAddressIsNotFoundUnderTheInputsName)
{
    SFakeRIPSetup setup;
    setup.control = FakeRIPFault::Refused;
    setup.second = FakeRIPFault::Refused;
    CFakeRIP rip(setup);
    ASSERT_NE(rip.Port(), 0);
    CRecordingDialogs dialogs; // questions answered No
    EXPECT_FALSE(Request(rip.Port(), kRIPDeleteJobs, "0000002A.PGB"));
    std::string answer;
    EXPECT_FALSE(Query(rip.Port(), &answer));
    EXPECT_EQ(dialogs.Texts(),
              (std::vector<std::string>{"Error in Deleting Job.\rRIP can't be found on the network:\r  'localhost'\r"
                                        "Do you want to Delete the Job manually?",
                                        "Error in Refreshing Page Setups.\rRIP can't be found on the network:\r  "
                                        "'localhost'\rDo you want to Refresh the Page Setups manually?"}));
}
