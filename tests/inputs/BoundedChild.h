// An act run in a child process that the kernel ends after a bound, so that
// an act that would wait for good (on a FIFO a stranger put in a file's
// place) fails its test instead of holding the suite. What the act writes to
// its text comes back to the parent; the child's memory (the job list, the
// dialogs it recorded) does not.
//
// The parent must run no other thread when it forks: the child would inherit
// whatever lock that thread held (the allocator's, a fake server's) with no
// one left to let it go, and hang now and then for that alone. Anything the
// act needs running beside it (a fake RIP) is started inside the act.
//
//     std::string said;
//     EXPECT_TRUE(qvtest::RunBounded(20, [&](std::string* text) { *text = Act() ? "done" : "refused"; }, &said));
#pragma once

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <execinfo.h>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace qvtest {

// The threads of this process, as the kernel lists them.
inline size_t ThreadsRunning()
{
    size_t count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(tasks))
            if (entry->d_name[0] != '.')
                ++count;
        closedir(tasks);
    }
    return count;
}

// False when the child did not end by itself with status 0 (it hung until
// the bound, or died); *said holds the act's text once the act returned,
// nothing when it never did.
inline bool RunBounded(unsigned seconds, std::function<void(std::string* said)> const& act, std::string* said)
{
    said->clear();
    size_t const threads = ThreadsRunning();
    if (threads != 1) {
        *said = "not forked: the test process runs " + std::to_string(threads) + " threads";
        return false;
    }
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return false;
    pid_t const child = fork();
    if (child < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return false;
    }
    if (child == 0) {
        close(pipeFds[0]);
        // A child that hangs is ended by SIGALRM, saying first where it
        // waited (on standard error, which the test's output keeps).
        void* warm[1];
        backtrace(warm, 1); // loads the unwinder now, not in the handler
        struct sigaction hung = {};
        hung.sa_handler = [](int) {
            static char const text[] = "the act hung; where it waited:\n";
            (void)!write(2, text, sizeof text - 1);
            void* frames[64];
            backtrace_symbols_fd(frames, backtrace(frames, 64), 2);
            _exit(4);
        };
        sigaction(SIGALRM, &hung, nullptr);
        alarm(seconds);
        std::string text;
        act(&text);
        for (size_t done = 0; done < text.size();) {
            ssize_t const n = write(pipeFds[1], text.data() + done, text.size() - done);
            if (n <= 0)
                _exit(3);
            done += size_t(n);
        }
        _exit(0);
    }
    close(pipeFds[1]);
    // The pipe ends when the child does, however it ends.
    char buffer[4096];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) != 0;)
        if (n > 0)
            said->append(buffer, size_t(n));
        else if (errno != EINTR)
            break;
    close(pipeFds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace qvtest
