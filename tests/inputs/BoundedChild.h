// An act run in a child process that the kernel ends after a bound, so that
// an act that would wait for good (on a FIFO a stranger put in a file's
// place) fails its test instead of holding the suite. What the act writes to
// its text comes back to the parent; the child's memory (the job list, the
// dialogs it recorded) does not.
//
//     std::string said;
//     EXPECT_TRUE(qvtest::RunBounded(20, [&](std::string* text) { *text = Act() ? "done" : "refused"; }, &said));
#pragma once

#include <cerrno>
#include <csignal>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace qvtest {

// False when the child did not end by itself with status 0 (it hung until
// the bound, or died); *said holds whatever the act wrote before that.
inline bool RunBounded(unsigned seconds, std::function<void(std::string* said)> const& act, std::string* said)
{
    said->clear();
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
        alarm(seconds); // SIGALRM ends a child that hangs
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
