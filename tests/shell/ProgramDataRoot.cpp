// A data root this account cannot read ends the start with status 1 and a
// line naming the folder, before any dialog: not a logon nobody can pass.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include "qv_test_paths.h"

namespace fs = std::filesystem;

namespace {

// The program's exit status and what it wrote, started offscreen on a data
// root; -1 (killed) when it reached a dialog instead of ending.
int StartOn(std::string const& home, std::string* output)
{
    std::string const out = ::testing::TempDir() + "quarryview-dataroot-" + std::to_string(getpid()) + ".txt";
    pid_t const pid = fork();
    if (pid == 0) {
        FILE* file = std::fopen(out.c_str(), "w");
        if (file == nullptr)
            _exit(126);
        dup2(fileno(file), 1);
        dup2(fileno(file), 2);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("QUARRYVIEW_HOME", home.c_str(), 1);
        unsetenv("QUARRYVIEW_INITIAL_ADMIN_PASSWORD");
        execl(QV_PROGRAM, QV_PROGRAM, static_cast<char*>(nullptr));
        _exit(127);
    }
    auto read = [&] {
        std::ifstream in(out, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    int status = -1;
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (;;) {
        int raw = 0;
        if (waitpid(pid, &raw, WNOHANG) == pid) {
            status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
            break;
        }
        // A dialog reached (the session's, the new password's) or no end in sight.
        if (read().find("waiting for") != std::string::npos || std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    *output = read();
    std::remove(out.c_str());
    return status;
}

} // namespace

TEST(ProgramDataRoot, AnUnreadableDataRootIsSaidAtStartWithTheFolder)
{
    std::string const base = ::testing::TempDir() + "unreadable-roots-" + std::to_string(getpid());
    fs::remove_all(base);
    fs::create_directories(base);
    struct SCase {
        char const* what;
        std::string home;   // the data root given
        std::string folder; // the folder the start names
        char const* cause;
        bool asRoot;        // can be set up by an account that reads every folder
    } const cases[] = {
        {"a file of that name", base + "/file", base + "/file", "Not a directory", true},
        {"its settings folder a file", base + "/settings-file", base + "/settings-file/Data", "Not a directory", true},
        {"another account's closed folder", base + "/closed", base + "/closed", "Permission denied", false},
    };
    std::ofstream(base + "/file") << "not a folder";
    fs::create_directories(base + "/settings-file");
    std::ofstream(base + "/settings-file/Data") << "not a folder";
    fs::create_directories(base + "/closed");
    chmod((base + "/closed").c_str(), 0);
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.asRoot && geteuid() == 0) {
            std::printf("skipped here (every folder is readable to this account): %s\n", c.what);
            continue;
        }
        std::string output;
        EXPECT_EQ(StartOn(c.home, &output), 1) << output;
        EXPECT_NE(output.find(std::string("cannot start: the data root cannot be read: '") + c.folder + "' (" +
                              c.cause + ")"),
                  std::string::npos)
            << output;
    }
    chmod((base + "/closed").c_str(), 0700);
    fs::remove_all(base);
}
