// The remote-control server as the application runs it: commands are served
// from the event loop; while an alert or the session and logon dialogs are up
// ALIV and VERS are answered and every other command answers busy; the server
// starts before the session, replacing a socket a killed instance left; and a
// frame whose length lies is dropped with nothing else happening.
#include "dialogs/SessionDialogs.h"
#include "database/Users.h"
#include "foundation/CoreHelper.h"
#include "foundation/net/RemoteProtocol.h"
#include "foundation/net/RemoteServer.h"
#include "platform/ui/DialogBox.h"
#include "platform/ui/EditText.h"
#include "platform/ui/Layout.h"
#include "shell/AlertDialogs.h"
#include "shell/QuarryviewUI.h"
#include "support/TestRun.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr int32_t kNoAnswer = -1000;

void PumpUntil(std::function<bool()> const& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// One request from a plain thread (a separate program as far as the
// application can tell), the application's events run meanwhile; its result,
// or kNoAnswer when the request failed (the reason in *error).
int32_t Ask(std::string const& path, uint32_t code, Bytes const& payload, std::string* error = nullptr)
{
    std::atomic<bool> done{false};
    bool ok = false;
    int32_t result = kNoAnswer;
    std::string why;
    std::thread client([&] {
        int const fd = RemoteConnect(path, &why);
        if (fd >= 0) {
            ok = RemoteRequest(fd, code, payload, 20000, &result, &why);
            close(fd);
        }
        done = true;
    });
    PumpUntil([&] { return done.load(); }, 30000);
    client.join();
    if (error)
        *error = why;
    return ok ? result : kNoAnswer;
}

// A home and a runtime folder of the test's own (short: the socket path must fit).
class ShellRemote : public testing::Test {
protected:
    void SetUp() override
    {
        std::string const name = testing::UnitTest::GetInstance()->current_test_info()->name();
        m_Scratch = fs::path(qvtest::ShortTemporaryRoot()) / ("shrem-" + std::to_string(getpid()) + "-" + name.substr(0, 12));
        fs::remove_all(m_Scratch);
        fs::create_directories(Run());
        fs::permissions(Run(), fs::perms::owner_all);
        setenv("QUARRYVIEW_HOME", (m_Scratch / "home").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", Run().c_str(), 1);
        ui_test::ResetFramework();
        ui = std::make_unique<CQuarryviewUI>();
        ASSERT_TRUE(ui->Init());
    }
    void TearDown() override
    {
        fw::ModalDialogHandler::SetTestDriver(nullptr);
        ui.reset();
        ui_test::ResetFramework();
        unsetenv("XDG_RUNTIME_DIR");
        std::error_code ec;
        fs::remove_all(m_Scratch, ec);
    }
    fs::path Run() const { return m_Scratch / "run"; }
    std::string Socket() const { return (Run() / "quarryview" / "remote.sock").string(); }

    std::unique_ptr<CQuarryviewUI> ui;

private:
    fs::path m_Scratch;
};

bool IsAlert(fw::Window* dialog)
{
    fw::PaneIDT const id = dialog->GetPaneID();
    return id == 32000 || id == 32100 || id == 32200 || id == 32300;
}

} // namespace

TEST_F(ShellRemote, WhileAnAlertIsUpAliveIsAnsweredAndOtherCommandsAnswerBusy)
{
    ui->StartRemoteServer();
    ASSERT_NE(ui->RemoteServer(), nullptr);
    std::string const path = ui->RemoteServer()->SocketPath();

    int32_t alive = kNoAnswer, version = kNoAnswer, alert = kNoAnswer, hide = kNoAnswer;
    unsigned long dispatchedDuringAlert = 99;
    fw::ModalDialogHandler::SetTestDriver([&](fw::Window*, int step) -> fw::MessageT {
        if (step == 0) {
            alive = Ask(path, kRemoteALIV, {});
            version = Ask(path, kRemoteVERS, RemoteVERSPayload(kRemoteProtocolVersion + 7, false));
            alert = Ask(path, kRemoteALRT, RemoteTextPayload("second alert"));
            hide = Ask(path, kRemoteHIDE, {});
            dispatchedDuringAlert = ui->RemoteServer()->Dispatched();
        }
        return fw::msg_OK;
    });
    gQVWarningDialog.DisplayWarning("Hold on");
    fw::ModalDialogHandler::SetTestDriver(nullptr);
    EXPECT_EQ(alive, kRemoteDone);
    EXPECT_EQ(version, kRemoteNoVersion); // VERS ran: its result arrives as it was
    EXPECT_EQ(alert, kRemoteBusy);
    EXPECT_EQ(hide, kRemoteBusy);
    EXPECT_EQ(dispatchedDuringAlert, 2u); // neither ALRT nor HIDE ran

    // With the alert gone every command runs again.
    EXPECT_EQ(Ask(path, kRemoteVERS, RemoteVERSPayload(kRemoteProtocolVersion, false)), kRemoteDone);
    EXPECT_EQ(ui->RemotePeerVersion(), kRemoteProtocolVersion);
    EXPECT_EQ(Ask(path, kRemoteHIDE, {}), kRemoteNoSession); // it runs: nobody is logged in here
    EXPECT_EQ(ui->RemoteServer()->Dispatched(), 4u);

    ui->DoQuit();
    EXPECT_EQ(ui->RemoteServer(), nullptr);
    EXPECT_FALSE(fs::exists(path)); // the socket goes with the quit
}

TEST_F(ShellRemote, AliveAndVersionAreServedWhileTheSessionAndLogonDialogsRun)
{
    // What a killed instance leaves: its socket file, nobody listening.
    fs::create_directories(Run() / "quarryview");
    fs::permissions(Run() / "quarryview", fs::perms::owner_all);
    {
        int const dead = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strcpy(a.sun_path, Socket().c_str());
        ASSERT_EQ(bind(dead, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        close(dead);
    }
    // The administrator has a password: the start asks for the session and the logon.
    CUser admin = *ui->UserManager()->GetUser(0);
    ASSERT_TRUE(admin.SetPassword("secret"));
    ui->UserManager()->ReplaceUser(0, &admin);
    std::string const name = admin.GetUserName();

    struct SSeen {
        int32_t alive = kNoAnswer, version = kNoAnswer, session = kNoAnswer, view = kNoAnswer;
    } duringSession, duringLogon;
    std::string error;
    int sessionSteps = 0, logonSteps = 0;
    fw::ModalDialogHandler::SetTestDriver(
        [&](fw::Window* dialog, int) -> fw::MessageT {
            if (IsAlert(dialog))
                return fw::msg_OK;
            fw::PaneIDT const id = dialog->GetPaneID();
            SSeen* seen = id == session_dialogs::kSessionLayout ? &duringSession : &duringLogon;
            if (id == session_dialogs::kSessionLayout ? sessionSteps++ == 0 : logonSteps++ == 0) {
                seen->alive = Ask(Socket(), kRemoteALIV, {}, &error);
                seen->version = Ask(Socket(), kRemoteVERS, RemoteVERSPayload(kRemoteProtocolVersion, false));
                seen->session = Ask(Socket(), kRemoteSCRT, RemoteSCRTPayload(5, kRemotePeerCommandLine, false));
                seen->view = Ask(Socket(), kRemoteVIEW, {});
            }
            if (id == session_dialogs::kSessionLayout)
                return session_dialogs::kMsgLogOn;
            fw::GetPane<fw::EditText>(dialog, session_dialogs::kNameField)->SetText(name.c_str());
            fw::GetPane<fw::EditText>(dialog, session_dialogs::kPasswordField)->SetText("secret");
            return session_dialogs::kMsgLogonOK;
        },
        200);
    ASSERT_TRUE(ui->Initialize());
    fw::ModalDialogHandler::SetTestDriver(nullptr);
    ASSERT_EQ(sessionSteps, 1);
    ASSERT_EQ(logonSteps, 1);
    for (SSeen const* seen : {&duringSession, &duringLogon}) {
        EXPECT_EQ(seen->alive, kRemoteDone) << error; // the stale socket was replaced at once
        EXPECT_EQ(seen->version, kRemoteDone);
        EXPECT_EQ(seen->session, kRemoteBusy);
        EXPECT_EQ(seen->view, kRemoteBusy);
    }
    EXPECT_STREQ(ui->CurrentUser().GetUserName(), name.c_str());
    // Logged on: the version announced during the logon holds and the session opens.
    EXPECT_EQ(Ask(Socket(), kRemoteSCRT, RemoteSCRTPayload(5, kRemotePeerCommandLine, false)), kRemoteDone);
    EXPECT_TRUE(ui->RemoteSessionOpen());
}

TEST_F(ShellRemote, EightPeersWhoseFramesLieAreDroppedAndAGoodRequestIsAnsweredAfterThem)
{
    ui->StartRemoteServer();
    ASSERT_NE(ui->RemoteServer(), nullptr);
    ASSERT_EQ(ui->RemoteServer()->FrameTicks(), CRemoteServer::kFrameTicks); // the operator's 10 s
    // "QVR1ALRT", a length of 100 and ten bytes of it: then nothing.
    Bytes lie = RemoteRequestFrame(kRemoteALRT, nullptr, 0);
    lie[11] = 100;
    lie.insert(lie.end(), 10, 'x');
    // Timed from before the first connection: every frame starts after this,
    // so the drop cannot come sooner than the limit after it, however late
    // this thread runs.
    QElapsedTimer took;
    took.start();
    std::vector<int> liars;
    for (int i = 0; i < CRemoteServer::kMaxConnections; ++i) {
        std::string error;
        int const fd = RemoteConnect(Socket(), &error);
        ASSERT_GE(fd, 0) << error;
        ASSERT_EQ(send(fd, lie.data(), lie.size(), MSG_NOSIGNAL), ssize_t(lie.size()));
        liars.push_back(fd);
    }
    PumpUntil([&] { return ui->RemoteServer()->ConnectionCount() == CRemoteServer::kMaxConnections; }, 20000);
    ASSERT_EQ(ui->RemoteServer()->ConnectionCount(), CRemoteServer::kMaxConnections);

    // No other traffic: only the server's own timer can end the wait.
    auto closed = [&] {
        for (int fd : liars) {
            char c;
            if (recv(fd, &c, 1, MSG_DONTWAIT) != 0)
                return false;
        }
        return true;
    };
    PumpUntil(closed, 60000);
    ASSERT_TRUE(closed()) << "the stalled frames were never dropped";
    EXPECT_GE(took.elapsed(), 9000) << "dropped long before the limit";
    EXPECT_EQ(ui->RemoteServer()->ConnectionCount(), 0);

    std::string error;
    EXPECT_EQ(Ask(Socket(), kRemoteALIV, {}, &error), kRemoteDone) << error;
    EXPECT_EQ(ui->RemoteServer()->Dispatched(), 1u);
    for (int fd : liars)
        close(fd);
}
