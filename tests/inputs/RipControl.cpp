// The control jobs sent to a RIP, checked byte for byte at a fake RIP on
// loopback: deletes and outputs with their wait job, names that must stay
// inside their literals, the length limit, every way the RIP can fail us
// (on a fake clock, so time-outs cost no time), the page-setup query, and the
// hand-work files the operator has the RIP run.
#include "inputs/rip/RIPControl.h"

#include "foundation/Memory.h"
#include "foundation/net/Resolve.h"
#include "inputs/rip/PGBSetupManager.h"
#include "inputs/rip/RIPConnection.h"
#include "platform/RecordingDialogs.h"
#include "support/FakeRIP.h"
#include "support/FileFaults.h"
#include "support/FilesTestSupport.h"
#include "support/RIPFolder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using qvtest::CFakeRIP;
using qvtest::CRIPFolder;
using qvtest::CScratchFolder;
using qvtest::FakeRIPFault;
using qvtest::SFakeRIPSetup;

namespace {

// The texts the RIP is sent, written out here as the RIP expects them.
std::string const kDeleteStart
    = "save /HqnThroughputControl /ProcSet findresource begin 1024 dict begin (%pgb%) currentdevparams "
      "/OutputState get (On) eq false pgbenable {null def} pgbheldforall {null def} pgbactiveforall [";
std::string const kDeleteEnd
    = "] { currentdict 1 index known { pgbdelete }{ pop } ifelse } forall pgbenable end end restore ";
std::string const kOutputStart
    = "save /HqnThroughputControl /ProcSet findresource begin (%pgb%) currentdevparams /OutputState get (On) eq "
      "false pgbenable [";
std::string const kOutputEnd = "] { pgbaddtoactivequeue } forall pgbenable end end restore ";
std::string const kSentEnding = "currentfile closefile ";
std::string const kFileEnding
    = "{ currentfile 256 string statusdict /filename get exec pop   status pop pop pop exch pop currentfile "
      "fileposition eq currentfile fileposition 0 eq or  { currentfile 256 string statusdict /filename get exec pop "
      "currentfile closefile deletefile } if } exec ";
// The wait job prints its request's token before its ending, as a
// hexadecimal string: the RIP's answer that it ran that request.
std::string const kWaitJobStart = "usertime 100 add{dup usertime lt{exit}if}loop pop <";
std::string const kWaitJobEnd = ">print flush currentfile closefile ";
std::string const kQuery = "/f(%stdout%)(w)file def (%fs%PageSetupManager)run exch pop/Setups get dup length = "
                           "{f(<)writestring f exch writehexstring f(>)writestring}forall flush ";

std::vector<std::string> Texts(std::initializer_list<char const*> texts)
{
    return std::vector<std::string>(texts.begin(), texts.end());
}

// The token of a wait job as the RIP receives it: "QVDONE" and 16 upper-case
// hexadecimal digits, written as a hexadecimal string between the texts
// every RIP is sent; "" when the job is not of that form.
std::string WaitToken(std::string const& job)
{
    if (job.size() != kWaitJobStart.size() + 44 + kWaitJobEnd.size() || job.rfind(kWaitJobStart, 0) != 0 ||
        job.compare(job.size() - kWaitJobEnd.size(), kWaitJobEnd.size(), kWaitJobEnd) != 0)
        return "";
    std::string token;
    for (size_t i = kWaitJobStart.size(); i + kWaitJobEnd.size() < job.size(); i += 2)
        token += static_cast<char>(std::stoi(job.substr(i, 2), nullptr, 16));
    bool const digits = token.find_first_not_of("0123456789ABCDEF", 6) == std::string::npos;
    return token.rfind("QVDONE", 0) == 0 && digits ? token : "";
}


class RipControlTest : public testing::Test {
protected:
    // A request to the fake RIP (or to its refused port) with the names given.
    bool Run(CFakeRIP const& rip, RIPRequest_Type kind, std::vector<std::string> const& names)
    {
        CRIPRequest request(kind, "127.0.0.1", rip.Port(), folder.HFS().c_str());
        if (!request.Open())
            return false;
        for (std::string const& name : names)
            EXPECT_TRUE(request.AddName(name.c_str()));
        return request.Finish();
    }

    CScratchFolder scratch;
    CRIPFolder folder{scratch.Posix("PageBuffers")};
};

} // namespace

TEST_F(RipControlTest, ADeleteIsOneJobOnTheControlPortThenTheWaitJobOnTheNext)
{
    CFakeRIP rip;
    ASSERT_NE(rip.Port(), 0);
    rip.SetHeld({"0000002A.PGB", "00000001.PGB"});
    rip.SetActive({"00000002.PGB"});
    CRecordingDialogs dialogs;
    EXPECT_TRUE(Run(rip, kRIPDeleteJobs, {"0000002A.PGB"}));
    EXPECT_TRUE(dialogs.Texts().empty());
    auto connections = rip.Connections();
    ASSERT_EQ(connections.size(), 2u);
    EXPECT_EQ(connections[0].port, 0);
    EXPECT_EQ(connections[0].bytes, kDeleteStart + "(0000002A.PGB)" + kDeleteEnd + kSentEnding);
    EXPECT_EQ(connections[1].port, 1);
    EXPECT_NE(WaitToken(connections[1].bytes), "") << connections[1].bytes;
    EXPECT_EQ(rip.Held(), (std::set<std::string>{"00000001.PGB"}));
    EXPECT_EQ(rip.Active(), (std::set<std::string>{"00000002.PGB"}));
}

TEST_F(RipControlTest, AnOutputListsEveryNameAndTheRIPQueuesThem)
{
    CFakeRIP rip;
    rip.SetHeld({"0000000C.PGB"});
    CRecordingDialogs dialogs;
    EXPECT_TRUE(Run(rip, kRIPOutputJobs, {"0000000C.PGB", "0000000D.PGB", "0000000E.PGB"}));
    EXPECT_TRUE(dialogs.Texts().empty());
    auto connections = rip.Connections();
    ASSERT_EQ(connections.size(), 2u);
    EXPECT_EQ(
        connections[0].bytes, kOutputStart + "(0000000C.PGB)(0000000D.PGB)(0000000E.PGB)" + kOutputEnd + kSentEnding);
    EXPECT_NE(WaitToken(connections[1].bytes), "") << connections[1].bytes;
    EXPECT_TRUE(rip.Held().empty());
    EXPECT_EQ(rip.Active(), (std::set<std::string>{"0000000C.PGB", "0000000D.PGB", "0000000E.PGB"}));
}

TEST_F(RipControlTest, ANameCannotEndItsLiteralOrTheJob)
{
    // A page buffer's name is whatever the folder holds: parentheses, a
    // backslash, line ends, Ctrl-D (the end of a job on some channels).
    std::string const hostile = "x) (%os%) deletefile (\\\n(y\x04z\r.PGB";
    CFakeRIP rip;
    rip.SetActive({hostile, "0000002B.PGB", "(%os%)"});
    CRecordingDialogs dialogs;
    EXPECT_TRUE(Run(rip, kRIPDeleteJobs, {hostile, "0000002B.PGB"}));
    auto jobs = rip.Jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_TRUE(jobs[0].parsed);
    EXPECT_FALSE(jobs[0].output);
    EXPECT_EQ(jobs[0].names, (std::vector<std::string>{hostile, "0000002B.PGB"}));
    EXPECT_EQ(rip.Active(), (std::set<std::string>{"(%os%)"}));
    std::string const sent = rip.Connections()[0].bytes;
    EXPECT_EQ(sent.find('\x04'), std::string::npos);
    EXPECT_EQ(sent.find('\n'), std::string::npos);
    EXPECT_EQ(sent.substr(0, kDeleteStart.size()), kDeleteStart);
    EXPECT_EQ(sent.substr(sent.size() - kDeleteEnd.size() - kSentEnding.size()), kDeleteEnd + kSentEnding);
}

TEST_F(RipControlTest, TheStartAndTheNamesNeverPassThirtyTwoThousandCharacters)
{
    CRIPRequest request(kRIPOutputJobs, "127.0.0.1", 1, folder.HFS().c_str());
    size_t length = kOutputStart.size();
    while (32000 - length >= 14 + 2) {
        ASSERT_TRUE(request.AddName("0000002A.PGB"));
        length += 14;
    }
    std::string const last(32000 - length - 2, 'L');
    EXPECT_TRUE(request.AddName(last.c_str())) << "exactly 32,000 characters";
    EXPECT_EQ(request.Text().size(), 32000u);
    EXPECT_FALSE(request.AddName(""));
    EXPECT_FALSE(request.AddName("0000002B.PGB"));
    EXPECT_EQ(request.Text().size(), 32000u);
    EXPECT_EQ(request.Text().substr(request.Text().size() - last.size() - 2), "(" + last + ")");
}

// ---- Failures of the RIP --------------------------------------------------------------------

TEST_F(RipControlTest, EveryWayTheRIPFailsGivesItsWarningAndFailsTheRequest)
{
    enum What { Delete, DeletePages, Output, Query };
    struct SCase {
        char const* what;
        What request;
        FakeRIPFault control;
        FakeRIPFault second;
        std::vector<std::string> texts;
        unsigned waited; // ticks the fake clock must have passed: a time-out ran out on it
    } const cases[] = {
        {"control refused, declined", Delete, FakeRIPFault::Refused, FakeRIPFault::None,
            Texts({"Error in Deleting Job.\rRIP can't be found on the network:\r  '127.0.0.1'\r"
                   "Do you want to Delete the Job manually?"}),
            0},
        // The RIP had the whole job but never ran the wait job behind it, or
        // ran it after dropping the job part read: it may still have done it.
        {"control never read", Delete, FakeRIPFault::NeverRead, FakeRIPFault::None,
            Texts({"Error in Deleting Job.\rCan't dynamically delete Job in RIP.\r"
                   "Job may still exist when RIP next starts."}),
            1800},
        {"control dropped", Output, FakeRIPFault::CloseEarly, FakeRIPFault::None,
            Texts({"Error in Outputting Job.\rCan't dynamically load Job in RIP.\rJob may only load when RIP next "
                   "starts."}),
            0},
        {"wait port refused", Delete, FakeRIPFault::None, FakeRIPFault::Refused,
            Texts({"Error in Deleting Job.\rCan't dynamically delete Job in RIP.\r"
                   "Job may still exist when RIP next starts."}),
            0},
        {"wait job never read", Output, FakeRIPFault::None, FakeRIPFault::NeverRead,
            Texts({"Error in Outputting Job.\rCan't dynamically load Job in RIP.\rJob may only load when RIP next "
                   "starts."}),
            300},
        {"wait job slow", DeletePages, FakeRIPFault::None, FakeRIPFault::Slow,
            Texts({"Error in Deleting Pages/Separations.\rCan't dynamically delete Pages/Separations in RIP.\r"
                   "Pages/Separations may still exist when RIP next starts."}),
            300},
        {"wait job dropped", Output, FakeRIPFault::None, FakeRIPFault::CloseEarly,
            Texts({"Error in Outputting Job.\rCan't dynamically load Job in RIP.\rJob may only load when RIP next "
                   "starts."}),
            0},
        // Without the wait job's answer the request is not taken, however
        // orderly the connections' ends.
        {"wait job closed at once", Delete, FakeRIPFault::None, FakeRIPFault::CloseAll,
            Texts({"Error in Deleting Job.\rCan't dynamically delete Job in RIP.\r"
                   "Job may still exist when RIP next starts."}),
            0},
        {"wait job ended at once, closed unread", DeletePages, FakeRIPFault::None, FakeRIPFault::EndAtOnce,
            Texts({"Error in Deleting Pages/Separations.\rCan't dynamically delete Pages/Separations in RIP.\r"
                   "Pages/Separations may still exist when RIP next starts."}),
            0},
        {"both ended after part, closed unread", Output, FakeRIPFault::EndAfterPart, FakeRIPFault::EndAfterPart,
            Texts({"Error in Outputting Job.\rCan't dynamically load Job in RIP.\rJob may only load when RIP next "
                   "starts."}),
            0},
        {"wait job read, never answered", Delete, FakeRIPFault::None, FakeRIPFault::EmptyAnswer,
            Texts({"Error in Deleting Job.\rCan't dynamically delete Job in RIP.\r"
                   "Job may still exist when RIP next starts."}),
            0},
        {"query refused, declined", Query, FakeRIPFault::None, FakeRIPFault::Refused,
            Texts({"Error in Refreshing Page Setups.\rRIP can't be found on the network:\r  '127.0.0.1'\r"
                   "Do you want to Refresh the Page Setups manually?"}),
            0},
        {"query never read", Query, FakeRIPFault::None, FakeRIPFault::NeverRead,
            Texts({"Could not Refresh Page Setups; RIP not Idle"}), 300},
        {"query slow", Query, FakeRIPFault::None, FakeRIPFault::Slow,
            Texts({"Could not Refresh Page Setups; RIP not Idle"}), 300},
        {"query dropped", Query, FakeRIPFault::None, FakeRIPFault::CloseEarly,
            Texts({"Could not Refresh Page Setups; RIP not Idle"}), 0},
        {"empty answer", Query, FakeRIPFault::None, FakeRIPFault::EmptyAnswer,
            Texts({"Could not Refresh Page Setups; RIP not Idle"}), 0},
        {"partial answer", Query, FakeRIPFault::None, FakeRIPFault::PartialAnswer,
            Texts({"Error in Refreshing Page Setups.\rThe Page Setups received can't be read:\r  '127.0.0.1'"}), 300},
        {"count mismatch", Query, FakeRIPFault::None, FakeRIPFault::CountMismatch,
            Texts({"Error in Refreshing Page Setups.\rThe Page Setups received can't be read:\r  '127.0.0.1'"}), 0},
        {"huge count", Query, FakeRIPFault::None, FakeRIPFault::HugeCount,
            Texts({"Error in Refreshing Page Setups.\rThe Page Setups received can't be read:\r  '127.0.0.1'"}), 0},
        {"not hexadecimal", Query, FakeRIPFault::None, FakeRIPFault::NonHex,
            Texts({"Error in Refreshing Page Setups.\rThe Page Setups received can't be read:\r  '127.0.0.1'"}), 0},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.what);
        CFakeTicks clock(1000);
        SFakeRIPSetup setup;
        setup.control = c.control;
        setup.second = c.second;
        setup.clock = &clock;
        setup.pageSetups = {"Proof", "Plate", "Film", "Press"};
        CFakeRIP rip(setup);
        ASSERT_NE(rip.Port(), 0);
        auto before = folder.Tree().Snapshot();
        CRecordingDialogs dialogs; // questions answered No
        // The control connection's reset before the client's end: the wait
        // job (the second send) goes only once it is made.
        std::optional<qvtest::CHoldSendUntilDropped> hold;
        if (c.control == FakeRIPFault::CloseEarly)
            hold.emplace(rip, 2, 1);
        bool result = true;
        if (c.request == Query) {
            CRIPConnection input;
            input.SetMachineName("127.0.0.1");
            input.SetRIPPort(rip.Port());
            input.SetImagePath(folder.HFS().c_str());
            CPGBHeldManager setups;
            ASSERT_TRUE(setups.SetConnection(&input));
            std::string answer = "unchanged";
            result = setups.QueryRIPSetups(&answer, true);
            EXPECT_EQ(answer, c.texts[0].find('?') != std::string::npos ? "unchanged" : "");
        } else {
            result = Run(rip,
                c.request == Delete       ? kRIPDeleteJobs
                    : c.request == Output ? kRIPOutputJobs
                                          : kRIPDeletePages,
                {"0000002A.PGB"});
        }
        EXPECT_FALSE(result);
        EXPECT_EQ(dialogs.Texts(), c.texts);
        EXPECT_GE(clock.Now() - 1000, c.waited);
        if (hold) {
            EXPECT_TRUE(hold->Held());
        }
        // No hand-work file (nor anything else) appears when the operator declines.
        auto after = folder.Tree().Snapshot();
        after.erase("BKWHold.lck");
        before.erase("BKWHold.lck");
        EXPECT_EQ(after, before);
    }
}

// A control connection that ends in a reset is never taken, token or not:
// the RIP's kernel acknowledges the job whether its program reads it or
// not, and a program that closes with it unread resets the connection while
// its second port may still run the wait job. Wherever the RIP had the
// whole job, or its token came back, the warning says it may still have
// done it, never that it could not: a RIP that runs the job and resets at
// once leaves the client's end unacknowledged, but the job had gone out.
TEST_F(RipControlTest, AControlConnectionEndedByAResetIsNeverTakenAndItsWarningIsHedged)
{
    struct SForm {
        char const* what;
        FakeRIPFault control, second;
        bool runs; // the RIP ran the job
    } const forms[] = {
        {"run, reset once the end is acknowledged, answered", FakeRIPFault::RunThenReset, FakeRIPFault::None, true},
        {"run, reset once the end is acknowledged, no answer", FakeRIPFault::RunThenReset, FakeRIPFault::EmptyAnswer,
            true},
        {"run, reset at once, answered", FakeRIPFault::ResetAtOnce, FakeRIPFault::None, true},
        {"run, reset at once, no answer", FakeRIPFault::ResetAtOnce, FakeRIPFault::EmptyAnswer, true},
        {"closed unread once all is acknowledged, answered", FakeRIPFault::ResetUnread, FakeRIPFault::None, false},
    };
    struct SKind {
        RIPRequest_Type kind;
        std::string hedged;
    } const kinds[] = {
        {kRIPDeleteJobs, "Error in Deleting Job.\rCan't dynamically delete Job in RIP.\r"
                         "Job may still exist when RIP next starts."},
        {kRIPOutputJobs, "Error in Outputting Job.\rCan't dynamically load Job in RIP.\r"
                         "Job may only load when RIP next starts."},
    };
    for (SForm const& form : forms) {
        for (SKind const& k : kinds) {
            SCOPED_TRACE(std::string(form.what) + (k.kind == kRIPOutputJobs ? ", output" : ", delete"));
            CFakeTicks clock(1000); // standing: no limit of the client's runs out
            SFakeRIPSetup setup;
            setup.control = form.control;
            setup.second = form.second;
            setup.clock = &clock;
            CFakeRIP rip(setup);
            ASSERT_NE(rip.Port(), 0);
            rip.SetHeld({"0000002A.PGB"});
            auto const before = folder.Tree().Snapshot();
            CRecordingDialogs dialogs;
            EXPECT_FALSE(Run(rip, k.kind, {"0000002A.PGB"}));
            EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{k.hedged});
            EXPECT_EQ(folder.Tree().Snapshot(), before);
            auto const connections = rip.Connections();
            ASSERT_EQ(connections.size(), 2u);
            EXPECT_NE(WaitToken(connections[1].bytes), "") << connections[1].bytes;
            auto const jobs = rip.Jobs();
            if (!form.runs) {
                EXPECT_EQ(connections[0].bytes, "") << "the RIP read nothing";
                EXPECT_TRUE(rip.AwaitDropped(1));
                EXPECT_TRUE(jobs.empty());
                EXPECT_EQ(rip.Held(), std::set<std::string>{"0000002A.PGB"});
                EXPECT_TRUE(rip.Active().empty());
                continue;
            }
            ASSERT_EQ(jobs.size(), 1u);
            EXPECT_EQ(jobs[0].names, std::vector<std::string>{"0000002A.PGB"}) << "the RIP ran the whole job";
            EXPECT_TRUE(rip.Held().empty());
            EXPECT_EQ(rip.Active(), k.kind == kRIPOutputJobs ? std::set<std::string>{"0000002A.PGB"}
                                                             : std::set<std::string>{});
        }
    }
}

// Every request's wait job prints a token of its own, and only that token
// settles it: a RIP that answers a request with the previous request's
// answer (a replay, a stale buffer) has not answered it. Both jobs reach the
// RIP as it expects them, but for the token's bytes.
TEST_F(RipControlTest, OnlyTheRequestsOwnTokenSettlesIt)
{
    SFakeRIPSetup setup;
    setup.second = FakeRIPFault::ReplayPrevious;
    CFakeRIP rip(setup);
    ASSERT_NE(rip.Port(), 0);
    CRecordingDialogs dialogs;
    EXPECT_TRUE(Run(rip, kRIPOutputJobs, {"0000000C.PGB"})) << "answered with its own token";
    EXPECT_TRUE(dialogs.Texts().empty());
    EXPECT_FALSE(Run(rip, kRIPOutputJobs, {"0000000D.PGB"})) << "answered with the first one's token";
    EXPECT_EQ(dialogs.Texts(), Texts({"Error in Outputting Job.\rCan't dynamically load Job in RIP.\r"
                                      "Job may only load when RIP next starts."}));
    EXPECT_FALSE(Run(rip, kRIPDeletePages, {"0000000C.PGB"})) << "answered with the second one's token";
    EXPECT_EQ(dialogs.Texts(), Texts({"Error in Outputting Job.\rCan't dynamically load Job in RIP.\r"
                                      "Job may only load when RIP next starts.",
                                   "Error in Deleting Pages/Separations.\rCan't dynamically delete "
                                   "Pages/Separations in RIP.\rPages/Separations may still exist when RIP next "
                                   "starts."}));

    auto const connections = rip.Connections();
    ASSERT_EQ(connections.size(), 6u);
    std::set<std::string> tokens;
    for (size_t i = 1; i < connections.size(); i += 2) {
        EXPECT_EQ(connections[i].port, 1);
        std::string const token = WaitToken(connections[i].bytes);
        EXPECT_NE(token, "") << connections[i].bytes;
        tokens.insert(token);
    }
    EXPECT_EQ(tokens.size(), 3u) << "a token of its own for each request";
    EXPECT_EQ(connections[2].bytes, kOutputStart + "(0000000D.PGB)" + kOutputEnd + kSentEnding);
}

// ---- The page-setup query --------------------------------------------------------------------

TEST_F(RipControlTest, ThePageSetupQueryGoesToTheSecondPortAsOneHundredAndFiftyTwoBytes)
{
    CFakeTicks clock(1000);
    SFakeRIPSetup setup;
    setup.clock = &clock;
    setup.pageSetups = {"Proof (A4)", "", "Pl\xC3\xA4te", std::string(127, 'n'), std::string(128, 'L')};
    CFakeRIP rip(setup);
    CRIPConnection input;
    input.SetMachineName("127.0.0.1");
    input.SetRIPPort(rip.Port());
    input.SetImagePath(folder.HFS().c_str());
    CPGBAccessManager setups;
    ASSERT_TRUE(setups.SetConnection(&input));
    CRecordingDialogs dialogs;
    std::string answer;
    ASSERT_TRUE(setups.QueryRIPSetups(&answer, true));
    EXPECT_TRUE(dialogs.Texts().empty());
    auto connections = rip.Connections();
    ASSERT_EQ(connections.size(), 1u);
    EXPECT_EQ(connections[0].port, 1);
    EXPECT_EQ(kQuery.size(), 151u);
    EXPECT_EQ(connections[0].bytes, kQuery + std::string(1, '\0'));
    EXPECT_EQ(answer.substr(0, 23), "\n<50726F6F662028413429>");
    std::vector<std::string> names;
    ASSERT_TRUE(DecodeRIPSetupNames(answer, &names));
    EXPECT_EQ(names, (std::vector<std::string>{"Proof (A4)", "", "Pl\xC3\xA4te", std::string(127, 'n')}))
        << "a name of 128 bytes cannot be kept";
}

TEST(RipSetupAnswer, TheCountAndTheNamesAreReadWithinBounds)
{
    struct SCase {
        char const* what;
        std::vector<std::string> chunks; // what each read gives; then the end
        RIPSetupAnswer_Type status;
        std::string names;
    } const cases[] = {
        {"two names", {"2\n<41><4243>"}, kRIPAnswerComplete, "\n<41><4243>"},
        {"none", {"0\n"}, kRIPAnswerComplete, "\n"},
        {"the count split", {"1", "2\n<41>", "<42><43><44><45><46><47><48><49><4A><4B><4C>"}, kRIPAnswerComplete,
            "\n<41><42><43><44><45><46><47><48><49><4A><4B><4C>"},
        {"names in pieces", {"3\n<4", "1><4", "2>", "<43>"}, kRIPAnswerComplete, "\n<41><42><43>"},
        {"nothing", {}, kRIPAnswerNothing, ""},
        {"no digits", {"x\n<41>"}, kRIPAnswerBadCount, ""},
        {"a sign", {"-1\n"}, kRIPAnswerBadCount, ""},
        {"ten digits", {"2000000000\n"}, kRIPAnswerBadCount, ""},
        {"more than fits", {"600000\n<41>"}, kRIPAnswerBadCount, ""},
        {"digits run into text", {"2<41><42>"}, kRIPAnswerBadCount, ""},
        {"fewer, then the end", {"3\n<41><42>"}, kRIPAnswerMismatch, "\n<41><42>"},
        {"more than counted", {"1\n<41><42>"}, kRIPAnswerMismatch, "\n<41><42>"},
    };
    for (SCase const& c : cases) {
        size_t next = 0;
        std::string rest;
        auto read = [&](char* buffer, int size) -> int {
            if (rest.empty()) {
                if (next == c.chunks.size())
                    return 0;
                rest = c.chunks[next++];
            }
            int n = std::min(size, static_cast<int>(rest.size()));
            std::memcpy(buffer, rest.data(), static_cast<size_t>(n));
            rest.erase(0, static_cast<size_t>(n));
            return n;
        };
        std::string names;
        EXPECT_EQ(ReadRIPSetupAnswer(read, &names), c.status) << c.what;
        if (c.status == kRIPAnswerComplete || c.status == kRIPAnswerMismatch) {
            EXPECT_EQ(names, c.names) << c.what;
        }
    }

    // A failed read part way; and an answer that never ends.
    int calls = 0;
    std::string names;
    EXPECT_EQ(ReadRIPSetupAnswer(
                  [&](char* buffer, int) {
                      if (calls++ > 0)
                          return -1;
                      std::memcpy(buffer, "2\n<41>", 6);
                      return 6;
                  },
                  &names),
        kRIPAnswerReadError);
    long long given = 0;
    EXPECT_EQ(ReadRIPSetupAnswer(
                  [&](char* buffer, int size) {
                      if (given == 0) {
                          std::memcpy(buffer, "5\n<", 3);
                          given = 3;
                          return 3;
                      }
                      std::memset(buffer, 'A', static_cast<size_t>(size));
                      given += size;
                      return size;
                  },
                  &names),
        kRIPAnswerTooLong);
    EXPECT_LE(given, kRIPSetupAnswerMax + 15) << "reading stops at the cap";
}

TEST(RipSetupAnswer, NamesAreHexadecimalStringsAndNothingElse)
{
    std::vector<std::string> names{"kept"};
    EXPECT_TRUE(DecodeRIPSetupNames("\n<41 42><6a6B>\r\n<>", &names));
    EXPECT_EQ(names, (std::vector<std::string>{"AB", "jk", ""}));
    for (char const* bad : {"\n<4G>", "\n<414>", "\n<41", "\n41", "\n<41>x", "\n<41>>"}) {
        names = {"kept"};
        EXPECT_FALSE(DecodeRIPSetupNames(bad, &names)) << bad;
        EXPECT_EQ(names, std::vector<std::string>{"kept"}) << bad;
    }
    EXPECT_TRUE(DecodeRIPSetupNames("\n<4100><42>", &names));
    EXPECT_EQ(names, std::vector<std::string>{"B"}) << "a name holding a zero byte cannot be kept";
}

TEST_F(RipControlTest, AConnectionTheRIPClosedWhileTheJobWasPreparedIsMadeAgain)
{
    SFakeRIPSetup setup;
    setup.control = FakeRIPFault::DropFirst;
    CFakeRIP rip(setup);
    CRecordingDialogs dialogs;
    CRIPRequest request(kRIPOutputJobs, "127.0.0.1", rip.Port(), folder.HFS().c_str());
    ASSERT_TRUE(request.Open());
    // Until the RIP has closed it, its end of file at the client by then.
    ASSERT_TRUE(rip.AwaitDropped(1));
    ASSERT_EQ(rip.Connections().size(), 1u);
    ASSERT_TRUE(request.AddName("0000000C.PGB"));
    EXPECT_TRUE(request.Finish());
    auto const connections = rip.Connections();
    ASSERT_EQ(connections.size(), 3u);
    EXPECT_EQ(connections[1].port, 0);
    EXPECT_EQ(connections[1].bytes, kOutputStart + "(0000000C.PGB)" + kOutputEnd + kSentEnding);
    EXPECT_EQ(connections[2].port, 1);
    EXPECT_NE(WaitToken(connections[2].bytes), "") << connections[2].bytes;
    EXPECT_TRUE(dialogs.Texts().empty());
}

// Another machine of the RIP's name: it listens on one port of the loopback
// address given and takes every connection there, reads it to its end and
// closes; it never answers. Connections() counts what reached it, once it
// has stopped (a connection made but not yet taken counts too).
class CDecoy {
public:
    CDecoy(char const* address, int port)
    {
        m_Listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        inet_pton(AF_INET, address, &a.sin_addr);
        m_Listening = m_Listen >= 0 && bind(m_Listen, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0
            && listen(m_Listen, 8) == 0;
        if (m_Listening)
            m_Thread = std::thread([this] { Serve(); });
    }
    ~CDecoy()
    {
        Stop();
        if (m_Listen >= 0)
            close(m_Listen);
    }
    bool Listening() const { return m_Listening; }
    int Connections()
    {
        Stop();
        while (TakeOne()) {
        }
        return m_Taken;
    }

private:
    void Stop()
    {
        m_Stop = true;
        if (m_Thread.joinable())
            m_Thread.join();
    }
    bool TakeOne()
    {
        int const fd = accept4(m_Listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return false;
        ++m_Taken;
        char buffer[512];
        pollfd p{fd, POLLIN, 0};
        while (!m_Stop && poll(&p, 1, 20) >= 0)
            if ((p.revents & (POLLIN | POLLHUP | POLLERR)) != 0 && read(fd, buffer, sizeof buffer) <= 0)
                break;
        close(fd);
        return true;
    }
    void Serve()
    {
        pollfd p{m_Listen, POLLIN, 0};
        while (!m_Stop)
            if (poll(&p, 1, 20) > 0)
                TakeOne();
    }

    int m_Listen = -1;
    bool m_Listening = false;
    std::atomic<bool> m_Stop{false};
    std::atomic<int> m_Taken{0};
    std::thread m_Thread;
};

// The RIP's name comes with two addresses: nothing listens on the control
// port of the first, the RIP is at the second. The control job reaches the
// RIP there, and so must the wait job, though another machine at the first
// address takes connections on the second port.
TEST_F(RipControlTest, TheWaitJobGoesToTheAddressTheControlJobReached)
{
    SFakeRIPSetup setup;
    setup.address = "127.0.0.3";
    CFakeRIP rip(setup);
    ASSERT_NE(rip.Port(), 0);
    CDecoy other("127.0.0.2", rip.Port() + 1);
    ASSERT_TRUE(other.Listening());
    CResolverAnswers names({{"rip.example", {"127.0.0.2", "127.0.0.3"}}});
    rip.SetHeld({"0000002A.PGB"});
    CRecordingDialogs dialogs;
    CRIPRequest request(kRIPDeleteJobs, "rip.example", rip.Port(), folder.HFS().c_str());
    ASSERT_TRUE(request.Open());
    ASSERT_TRUE(request.AddName("0000002A.PGB"));
    EXPECT_TRUE(request.Finish());
    EXPECT_TRUE(dialogs.Texts().empty());
    auto const connections = rip.Connections();
    ASSERT_EQ(connections.size(), 2u);
    EXPECT_EQ(connections[0].port, 0);
    EXPECT_EQ(connections[1].port, 1);
    EXPECT_NE(WaitToken(connections[1].bytes), "") << connections[1].bytes;
    EXPECT_EQ(other.Connections(), 0);
    EXPECT_TRUE(rip.Held().empty());
}

// A RIP that takes connections and hangs up on them unread (its port busy,
// or restarting) while the client is a moment late with its bytes: they go
// into the socket buffer without complaint, and only the RIP's reset, or its
// end already there before the first byte, says they were never read. The
// request fails with the warning of a lost connection; nothing counts as
// deleted or queued.
TEST_F(RipControlTest, ARequestTheRIPHungUpOnBeforeReadingFails)
{
    struct SHold {
        CFakeRIP const* rip = nullptr;
        int holdAt = 0; // the send held back, from 1
        int drops = 0; // until the RIP has dropped this many connections
        int sends = 0;
    };
    struct SCase {
        char const* what;
        RIPRequest_Type kind;
        FakeRIPFault control, second;
        int holdAt, drops;
        std::vector<std::string> texts;
    } const cases[] = {
        {"delete, control port", kRIPDeleteJobs, FakeRIPFault::DropAll, FakeRIPFault::None, 1, 2,
            Texts({"Error in Deleting Job.\rCan't dynamically delete Job in RIP."})},
        {"output, control port", kRIPOutputJobs, FakeRIPFault::DropAll, FakeRIPFault::None, 1, 2,
            Texts({"Error in Outputting Job.\rCan't dynamically load Job in RIP.\rJob will load when RIP next "
                   "starts."})},
        {"delete, wait job", kRIPDeletePages, FakeRIPFault::None, FakeRIPFault::DropAll, 2, 1,
            Texts({"Error in Deleting Pages/Separations.\rCan't dynamically delete Pages/Separations in RIP.\r"
                   "Pages/Separations may still exist when RIP next starts."})},
        {"output, wait job", kRIPOutputJobs, FakeRIPFault::None, FakeRIPFault::DropAll, 2, 1,
            Texts({"Error in Outputting Job.\rCan't dynamically load Job in RIP.\rJob may only load when RIP next "
                   "starts."})},
        {"delete, both ports closed", kRIPDeleteJobs, FakeRIPFault::CloseAll, FakeRIPFault::CloseAll, 1, 2,
            Texts({"Error in Deleting Job.\rCan't dynamically delete Job in RIP."})},
        {"output, both ports ended unread", kRIPOutputJobs, FakeRIPFault::EndAtOnce, FakeRIPFault::EndAtOnce, 1, 2,
            Texts({"Error in Outputting Job.\rCan't dynamically load Job in RIP.\rJob will load when RIP next "
                   "starts."})},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.what);
        SFakeRIPSetup setup;
        setup.control = c.control;
        setup.second = c.second;
        CFakeRIP rip(setup);
        ASSERT_NE(rip.Port(), 0);
        rip.SetHeld({"0000002A.PGB"});
        SHold hold{&rip, c.holdAt, c.drops};
        CTCPClient::SetSendHook(
            [](void* context) {
                auto* h = static_cast<SHold*>(context);
                if (++h->sends != h->holdAt)
                    return;
                // Counted once the RIP's end of file is at the client.
                EXPECT_TRUE(h->rip->AwaitDropped(h->drops));
            },
            &hold);
        CRecordingDialogs dialogs; // doing it by hand declined
        bool result = false, opened;
        {
            CRIPRequest request(c.kind, "127.0.0.1", rip.Port(), folder.HFS().c_str());
            opened = request.Open();
            if (opened) {
                // The connection the job was prepared on is dropped first, so
                // the request makes it again and is late on that one too.
                if (c.control != FakeRIPFault::None) {
                    EXPECT_TRUE(rip.AwaitDropped(1));
                }
                EXPECT_TRUE(request.AddName("0000002A.PGB"));
                result = request.Finish();
            }
        }
        CTCPClient::SetSendHook(nullptr, nullptr);
        EXPECT_FALSE(result);
        // A reset at once can beat a connection: the first one, and the RIP
        // cannot be found; or one made for a send, which is then not made.
        bool const resets = c.control == FakeRIPFault::DropAll || c.second == FakeRIPFault::DropAll;
        if (opened) {
            EXPECT_EQ(dialogs.Texts(), c.texts);
            EXPECT_GE(hold.sends, c.holdAt - (resets ? 1 : 0));
        } else {
            EXPECT_EQ(c.control, FakeRIPFault::DropAll);
            ASSERT_EQ(dialogs.Texts().size(), 1u);
            EXPECT_NE(dialogs.Texts()[0].find("RIP can't be found on the network:"), std::string::npos);
        }
        EXPECT_TRUE(rip.AwaitDropped(opened ? c.drops : 1));
        if (c.control != FakeRIPFault::None) {
            EXPECT_TRUE(rip.Jobs().empty());
            EXPECT_EQ(rip.Held(), std::set<std::string>{"0000002A.PGB"});
        }
    }
}

// ---- Hand-work files ------------------------------------------------------------------------

TEST_F(RipControlTest, WithoutTheRIPJobsAreAppendedToTheHandWorkFilesInOrder)
{
    SFakeRIPSetup setup;
    setup.control = FakeRIPFault::Refused;
    CFakeRIP rip(setup);
    folder.File("BKWOutput.ps", "% an earlier job\n");
    CRecordingDialogs dialogs;
    dialogs.SetDefaultAnswer(true);
    EXPECT_TRUE(Run(rip, kRIPOutputJobs, {"0000000C.PGB"}));
    EXPECT_TRUE(Run(rip, kRIPOutputJobs, {"0000000D.PGB", "0000000E.PGB"}));
    EXPECT_TRUE(Run(rip, kRIPDeletePages, {"0000002A.PGB"}));
    EXPECT_EQ(qvtest::ReadWholeFile(folder.Posix("BKWOutput.ps")),
        "% an earlier job\n" + kOutputStart + "(0000000C.PGB)" + kOutputEnd + kFileEnding + kOutputStart
            + "(0000000D.PGB)(0000000E.PGB)" + kOutputEnd + kFileEnding);
    EXPECT_EQ(qvtest::ReadWholeFile(folder.Posix("BKWDelete.ps")),
        kDeleteStart + "(0000002A.PGB)" + kDeleteEnd + kFileEnding);
    std::string const outputQuestion = "Error in Outputting Job.\rRIP can't be found on the network:\r  '127.0.0.1'\r"
                                       "Do you want to Output the Job manually?";
    std::string const outputDone
        = "Either 'Re-Boot' your RIP, or go 'Print File...' on 'BKWOutput.ps' (in the RIP's Page buffer folder) to "
          "add your Job to the RIP's Output Controller.";
    EXPECT_EQ(dialogs.Texts(),
        (std::vector<std::string>{outputQuestion, outputDone, outputQuestion, outputDone,
            "Error in Deleting Pages/Separations.\rRIP can't be found on the network:\r  '127.0.0.1'\r"
            "Do you want to Delete the Pages/Separations manually?",
            "Go 'Print File...' on 'BKWDelete.ps' (in the RIP's Page buffer folder) to delete your "
            "Pages/Separations from the RIP's Output Controller."}));
    EXPECT_TRUE(rip.Connections().empty());
}

TEST_F(RipControlTest, AHandWorkFileThatCannotBeWrittenFailsTheRequestAndKeepsItsJobs)
{
    SFakeRIPSetup setup;
    setup.control = FakeRIPFault::Refused;
    CFakeRIP rip(setup);
    std::string const earlier = "% an earlier job\n";
    folder.File("BKWDelete.ps", earlier);
    int const steps = CountFileCalls(
        [&] {
            CRecordingDialogs dialogs;
            dialogs.SetDefaultAnswer(true);
            EXPECT_TRUE(Run(rip, kRIPDeleteJobs, {"0000002A.PGB"}));
        },
        folder.Posix());
    ASSERT_GE(steps, 3); // open, write, sync
    std::string const failed = "Error in Deleting Job.\rCan't manually delete Job in RIP.";
    for (int k = 1; k <= steps; ++k) {
        folder.File("BKWDelete.ps", earlier);
        CRecordingDialogs dialogs;
        dialogs.SetDefaultAnswer(true);
        bool result;
        std::string description;
        {
            CFileFaults faults;
            faults.OnlyUnder(folder.Posix());
            faults.FailAt(k, ENOSPC);
            result = Run(rip, kRIPDeleteJobs, {"0000002A.PGB"});
            description = faults.Describe(k);
        }
        std::string const now = qvtest::ReadWholeFile(folder.Posix("BKWDelete.ps"));
        if (result) {
            EXPECT_EQ(now, earlier + kDeleteStart + "(0000002A.PGB)" + kDeleteEnd + kFileEnding) << description;
            EXPECT_NE(dialogs.Texts().back(), failed) << description;
        } else {
            EXPECT_EQ(now, earlier) << description << ": the file holds its jobs and no part of this one";
            EXPECT_EQ(dialogs.Texts().back(), failed) << description;
        }
    }

    // The output's warning has its own last line; a link in the file's place is refused.
    std::string const target = scratch.Posix("elsewhere");
    qvtest::WriteWholeFile(target, "not ours");
    fs::create_symlink(target, folder.Posix("BKWOutput.ps"));
    CRecordingDialogs dialogs;
    dialogs.SetDefaultAnswer(true);
    EXPECT_FALSE(Run(rip, kRIPOutputJobs, {"0000000C.PGB"}));
    EXPECT_EQ(dialogs.Texts().back(),
        "Error in Outputting Job.\rA symbolic link stands in the place of the File:\r  'BKWOutput.ps'\rin the Folder:\r  '"
            + folder.Posix() + "/'\rCan't manually load Job in RIP.\rJob will load when RIP next starts.");
    EXPECT_EQ(qvtest::ReadWholeFile(target), "not ours");
}
