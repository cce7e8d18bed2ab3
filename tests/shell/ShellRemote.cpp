// The remote-control server as the application runs it: commands are served
// from the event loop, wait while a modal alert is up, and their results
// reach the peer unchanged.
#include "foundation/CoreHelper.h"
#include "foundation/net/RemoteProtocol.h"
#include "foundation/net/RemoteServer.h"
#include "platform/ui/DialogBox.h"
#include "shell/AlertDialogs.h"
#include "shell/QuarryviewUI.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;

struct SReply {
    std::atomic<bool> done{false};
    bool ok = false;
    int32_t result = -1;
    std::string error;
};

// One request from a plain thread (a separate program as far as the
// application can tell).
std::thread Send(std::string const& path, uint32_t code, std::vector<uint8_t> payload, SReply* reply)
{
    return std::thread([path, code, payload, reply] {
        int const fd = RemoteConnect(path, &reply->error);
        if (fd >= 0) {
            reply->ok = RemoteRequest(fd, code, payload, 10000, &reply->result, &reply->error);
            close(fd);
        }
        reply->done = true;
    });
}

void PumpUntil(std::function<bool()> const& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

TEST(ShellRemote, ACommandSentDuringAnAlertIsAnsweredOnceItCloses)
{
    fs::path const scratch = fs::path(::testing::TempDir()) / "shell-remote";
    fs::remove_all(scratch);
    fs::create_directories(scratch / "run");
    fs::permissions(scratch / "run", fs::perms::owner_all);
    setenv("QUARRYVIEW_HOME", (scratch / "home").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (scratch / "run").c_str(), 1);
    ui_test::ResetFramework();

    {
        CQuarryviewUI ui;
        ASSERT_TRUE(ui.Init());
        ui.StartRemoteServer();
        ASSERT_NE(ui.RemoteServer(), nullptr);
        std::string const path = ui.RemoteServer()->SocketPath();

        SReply wrongVersion;
        std::thread client;
        unsigned long dispatchedDuringAlert = 99;
        fw::ModalDialogHandler::SetTestDriver([&](fw::Window*, int step) -> fw::MessageT {
            if (step == 0)
                client = Send(path, kRemoteVERS, RemoteVERSPayload(kRemoteProtocolVersion + 7, false), &wrongVersion);
            // The alert's loop runs events for a while: the request arrives
            // and must wait.
            PumpUntil([] { return false; }, 300);
            dispatchedDuringAlert = ui.RemoteServer()->Dispatched();
            return fw::msg_OK;
        });
        gQVWarningDialog.DisplayWarning("Hold on");
        fw::ModalDialogHandler::SetTestDriver(nullptr);
        EXPECT_EQ(dispatchedDuringAlert, 0u);
        EXPECT_FALSE(wrongVersion.done.load());

        PumpUntil([&] { return wrongVersion.done.load(); }, 10000);
        client.join();
        ASSERT_TRUE(wrongVersion.ok) << wrongVersion.error;
        EXPECT_EQ(wrongVersion.result, kRemoteNoVersion); // a result other than 0 arrives as it was
        EXPECT_EQ(ui.RemoteServer()->Dispatched(), 1u);

        SReply alive;
        client = Send(path, kRemoteALIV, {}, &alive);
        PumpUntil([&] { return alive.done.load(); }, 10000);
        client.join();
        ASSERT_TRUE(alive.ok) << alive.error;
        EXPECT_EQ(alive.result, kRemoteDone);

        ui.DoQuit();
        EXPECT_EQ(ui.RemoteServer(), nullptr);
        EXPECT_FALSE(fs::exists(path)); // the socket goes with the quit
    }
    ui_test::ResetFramework();
}

} // namespace
