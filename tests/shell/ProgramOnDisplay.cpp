// The program's session dialogs at start, on a display (the shell suite's
// second run under xvfb-run): a quit signal at the administrator's first
// password ends the start with nobody logged in, and a second start on the
// same data root waits at the logon. Where no window can be seen (the
// offscreen run) they are skipped: there the start never puts a question
// (tests/shell/Shell.cpp).
#include <gtest/gtest.h>

#include <QGuiApplication>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include "qv_test_paths.h"

namespace {

bool OnADisplay()
{
    return QGuiApplication::platformName() == QLatin1String("xcb") && std::getenv("DISPLAY") != nullptr;
}

std::string ReadText(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The program started as a child with its output in a file, for the tests
// that act when it has reached a dialog (it says so on standard error) rather
// than after a guessed time.
class CProgramRun {
public:
    explicit CProgramRun(std::vector<std::string> const& environment, std::vector<std::string> const& args = {})
    {
        m_Out = ::testing::TempDir() + "quarryview-run-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" + std::to_string(getpid()) +
                "-" + std::to_string(++sCount) + ".txt";
        m_Pid = fork();
        if (m_Pid == 0) {
            FILE* out = std::fopen(m_Out.c_str(), "w");
            if (out == nullptr)
                _exit(126);
            dup2(fileno(out), 1);
            dup2(fileno(out), 2);
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("QUARRYVIEW_INITIAL_ADMIN_PASSWORD");
            setenv("QT_QPA_PLATFORM", "xcb", 1);
            // On a display Qt talks D-Bus, whose buffers (like Qt's own)
            // stay to the end: the sanitized build's leak check is told so.
            char const* lsan = std::getenv("LSAN_OPTIONS");
            std::string const suppressions = std::string(lsan != nullptr && *lsan ? std::string(lsan) + ":" : "") +
                                             "suppressions=" + QV_SOURCE_DIR + "/tests/lsan-qt.supp";
            setenv("LSAN_OPTIONS", suppressions.c_str(), 1);
            for (std::string const& assignment : environment)
                putenv(const_cast<char*>(assignment.c_str()));
            std::vector<char*> argv{const_cast<char*>(QV_PROGRAM)};
            for (std::string const& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(QV_PROGRAM, argv.data());
            _exit(127);
        }
    }
    ~CProgramRun()
    {
        if (m_Pid > 0 && m_Status == kRunning) {
            kill(m_Pid, SIGKILL);
            waitpid(m_Pid, nullptr, 0);
        }
        std::remove(m_Out.c_str());
    }
    std::string Output() const { return ReadText(m_Out); }
    // True once the output holds `text`; false when the program ended first
    // or the deadline, far beyond a slow start under the sanitizers, passed.
    bool WaitFor(std::string const& text)
    {
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < deadline) {
            if (Output().find(text) != std::string::npos)
                return true;
            if (Ended())
                return Output().find(text) != std::string::npos;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // The exit status once the program has ended by itself (-1: killed, or
    // not ended within two minutes).
    int Wait()
    {
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!Ended() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return Ended() ? m_Status : SignalAndWait(SIGKILL);
    }
    // Sends the quit signal and returns the exit status (-1: killed or hung).
    int SignalAndWait(int signal = SIGTERM)
    {
        if (!Ended())
            kill(m_Pid, signal);
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!Ended() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!Ended()) {
            kill(m_Pid, SIGKILL);
            waitpid(m_Pid, nullptr, 0);
            m_Status = -1;
        }
        return m_Status;
    }

private:
    static constexpr int kRunning = -2;
    bool Ended()
    {
        if (m_Status != kRunning)
            return true;
        int status = 0;
        if (waitpid(m_Pid, &status, WNOHANG) != m_Pid)
            return false;
        m_Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return true;
    }
    static inline int sCount = 0;
    std::string m_Out;
    pid_t m_Pid = -1;
    int m_Status = kRunning;
};

TEST(ProgramOnDisplay, NobodyLoggedInEndsWithOne)
{
    // A fresh data root without the initial password: the program asks for
    // the administrator's password; a quit signal at that dialog ends the
    // dialogs and the session choice, and nobody is logged in.
    if (!OnADisplay())
        GTEST_SKIP() << "the program's dialogs need a display (the xvfb run has one)";
    std::string const home = ::testing::TempDir() + "nologin-home/";
    std::system(("rm -rf " + home).c_str());
    CProgramRun run({"QUARRYVIEW_HOME=" + home});
    ASSERT_TRUE(run.WaitFor("waiting for the administrator's new password")) << run.Output();
    EXPECT_EQ(run.SignalAndWait(), 1) << run.Output();
    EXPECT_NE(run.Output().find("nobody is logged in"), std::string::npos) << run.Output();
}

TEST(ProgramOnDisplay, ASecondStartOnTheSameDataRootWaitsAtTheLogon)
{
    if (!OnADisplay())
        GTEST_SKIP() << "the program's dialogs need a display (the xvfb run has one)";
    // The first start gives the administrator the password from the
    // environment, logs on, takes its picture and quits; the second finds a
    // password set and asks for a session: it waits there (it used to quit at
    // once) until the signal.
    std::string const home = ::testing::TempDir() + "second-start-home/";
    std::system(("rm -rf " + home).c_str());
    std::string output;
    CProgramRun first({"QUARRYVIEW_INITIAL_ADMIN_PASSWORD=first-secret", "QUARRYVIEW_HOME=" + home},
                      {"--screenshot", home + "first.png"});
    ASSERT_EQ(first.Wait(), 0) << first.Output();
    CProgramRun second({"QUARRYVIEW_HOME=" + home});
    ASSERT_TRUE(second.WaitFor("waiting for the operator to log on or quit")) << second.Output();
    EXPECT_EQ(second.Output().find("waiting for the administrator's new password"), std::string::npos)
        << second.Output();
    EXPECT_EQ(second.SignalAndWait(), 1) << second.Output();
    EXPECT_EQ(second.Output().find("no logon dialog"), std::string::npos) << second.Output();
}


} // namespace
