// The whole road of a remote command: quarryview-remote runs as a child
// process for each step of a job hand-over while the test services the
// server, whose handler is the core. The printed line and the exit status
// carry the result; with --swap the client writes the other byte order.
#include "core/Quarryview.h"

#include "database/Users.h"
#include "foundation/net/RemoteProtocol.h"
#include "foundation/net/RemoteServer.h"
#include "inputs/JobManager.h"

#include "support/FilesTestSupport.h"
#include "support/RecordingCore.h"
#include "support/TiffFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include "qv_test_paths.h"

// Runs the real client program against a server that lives in the test process, so one step
// crosses the client's arguments, the transport and the core's command handler. SetUp gives both
// sides a fresh runtime folder, then starts the core and the server. Client spawns one process per
// command and services the server on the test's own thread until the child ends, and Expect judges
// the exit status and the printed line. The steps of the hand-over build on the state earlier
// steps left, so their order matters.
extern char** environ;
namespace fs = std::filesystem;

namespace {

class CAdminCore : public qvtest::CRecordingCore {
public:
    // Copies user 0 into the current user, so that user must exist; SetUp therefore calls it after
    // Init.
    void LogInAdministrator() { m_CurrentUser = *UserManager()->GetUser(0); }
};

struct SRun {
    // The raw waitpid status, not an exit code; -1 marks a run that did not start or was killed,
    // and WIFEXITED rejects it.
    int status = -1;
    std::string out;
};

class RemoteEndToEnd : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        // An unset variable and an empty one are both kept as an empty string, which TearDown
        // turns into unsetenv.
        oldRuntime = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
        char tmpl[] = "/tmp/qve2e.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        runtime = tmpl;
        // Set before the server starts and handed to the child through environ, so both sides see
        // the same runtime folder.
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        ASSERT_TRUE(core.Init());
        core.LogInAdministrator();
        ASSERT_EQ(server.Start(), CRemoteServer::EStart::Started);
    }
    void TearDown() override
    {
        // Stopped before its runtime folder is removed; after the test that stops the server
        // itself this is a second Stop.
        server.Stop();
        if (oldRuntime.empty())
            unsetenv("XDG_RUNTIME_DIR");
        else
            setenv("XDG_RUNTIME_DIR", oldRuntime.c_str(), 1);
        std::error_code ec;
        fs::remove_all(runtime, ec);
    }

    // Runs the client with the arguments, servicing the server until it exits.
    SRun Client(std::vector<std::string> args)
    {
        if (GetParam())
            args.insert(args.begin(), "--swap");
        // Inserted in front after --swap, so the order becomes program, --swap, command,
        // arguments.
        args.insert(args.begin(), QV_REMOTE_CLIENT);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int pipefd[2];
        SRun run;
        if (pipe(pipefd) != 0)
            return run;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipefd[0]);
        pid_t pid = -1;
        int const spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent's copy of the write end must go, or the read loop below would never see the
        // end of the output.
        close(pipefd[1]);
        if (spawned != 0) {
            close(pipefd[0]);
            return run;
        }
        // Until the client has ended: a child starting slowly on a loaded
        // machine is waited for; one that never ends is stopped at a limit
        // far beyond any start, and the step fails.
        auto const limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        bool ended = false;
        while (!ended && std::chrono::steady_clock::now() < limit) {
            if (server.Running())
                server.Service(5);
            else
                usleep(5000);
            // WNOHANG keeps this thread free for Service: a blocking wait would hang, with the
            // client waiting for an answer that is given on this very thread.
            ended = waitpid(pid, &run.status, WNOHANG) == pid;
        }
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            run.status = -1;
            ADD_FAILURE() << "the client did not end";
        }
        char buffer[512];
        ssize_t n;
        // Read after the child has ended, which suits one short line; output larger than the pipe
        // holds would block the client until the limit.
        while ((n = read(pipefd[0], buffer, sizeof buffer)) > 0)
            run.out.append(buffer, size_t(n));
        close(pipefd[0]);
        return run;
    }
    void Expect(std::vector<std::string> const& args, int code, char const* printed)
    {
        SRun const r = Client(args);
        ASSERT_TRUE(WIFEXITED(r.status)) << args[0];
        EXPECT_EQ(WEXITSTATUS(r.status), code) << args[0] << ": " << r.out;
        EXPECT_EQ(r.out, std::string(printed) + " " + std::to_string(code) + " " + RemoteResultText(code) + "\n");
    }

    std::string runtime, oldRuntime;
    qvtest::CScratchFolder scratch;
    CAdminCore core;
    // Declared after the core and so destroyed before it, because the handler calls into the core.
    CRemoteServer server{[this](uint32_t code, void const* p, int n) { return core.HandleRemoteCommand(code, p, n); }};
};

} // namespace

TEST_P(RemoteEndToEnd, AJobHandOverThroughTheClient)
{
    fs::path const plates = fs::path(scratch.Posix()) / "Plates";
    fs::create_directories(plates);
    for (char const* name : {"Cover.tif", "Inside.tif"}) {
        qvtest::STiffPage page;
        page.data = qvtest::PatternRows(page, 3);
        ASSERT_TRUE(qvtest::WriteTiff((plates / name).string(), page));
    }

    Expect({"aliv"}, 0, "ALIV");
    // Refused with 2 while no job list has been created; the same command succeeds after crea and
    // init.
    Expect({"add1", "Cover.tif"}, 2, "ADD1");
    Expect({"vers"}, 0, "VERS");
    Expect({"scrt", "--id", "9"}, 0, "SCRT");
    Expect({"scrt", "--id", "10"}, 1, "SCRT");
    Expect({"optn", "colormethod", "0"}, 6, "OPTN");
    Expect({"unit", "1", "2", "1", "6"}, 13, "UNIT");
    Expect({"crea", "tiff", "--default", "--in", plates.string(), "--filter", "%j.tif"}, 0, "CREA");
    Expect({"crea", "len", "--default", "--in", plates.string()}, 11, "CREA");
    // Works on the earlier successful crea: the refused one just before it has not disturbed that
    // state.
    Expect({"init"}, 0, "INIT");
    Expect({"add1", "Cover.tif"}, 0, "ADD1");
    Expect({"add1", "--select", "Inside.tif"}, 0, "ADD1");
    Expect({"cmmt"}, 0, "CMMT");
    ASSERT_NE(core.CurrentJobManager(), nullptr);
    EXPECT_EQ(core.CurrentJobManager()->GetJobCount(), 2);
    Expect({"view"}, 0, "VIEW");
    EXPECT_TRUE(core.PageOnView());
    Expect({"vwst"}, 0, "VWST");
    // Refused commands count too: ten steps with result 0 and five with another make 15.
    EXPECT_EQ(server.Dispatched(), 15u);
}

TEST_P(RemoteEndToEnd, TheClientRefusesWhatCannotBeSentAndSaysWhenNoServerAnswers)
{
    SRun const longName = Client({"add1", std::string(131, 'n')});
    ASSERT_TRUE(WIFEXITED(longName.status));
    EXPECT_EQ(WEXITSTATUS(longName.status), 64);
    SRun const usage = Client({"frob"});
    EXPECT_EQ(WEXITSTATUS(usage.status), 64);
    // Both refusals happen in the client, so nothing has reached the handler.
    EXPECT_EQ(server.Dispatched(), 0u);
    server.Stop();
    SRun const none = Client({"aliv"});
    ASSERT_TRUE(WIFEXITED(none.status));
    EXPECT_EQ(WEXITSTATUS(none.status), 69);
    EXPECT_TRUE(none.out.empty());
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, RemoteEndToEnd, testing::Values(false, true),
                         [](testing::TestParamInfo<bool> const& i) { return i.param ? "Swapped" : "HostOrder"; });
