// Child processes of the end-to-end test: each in a process group of its
// own, its output in files, waited for under a time limit and ended with
// its whole group, so that no program outlives the test.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

// The environment of a child: the test's own, with these names set or
// removed (an empty optional removes the name).
using EnvChanges = std::map<std::string, std::optional<std::string>>;

class CChild {
public:
    CChild() = default;
    CChild(CChild const&) = delete;
    CChild& operator=(CChild const&) = delete;
    ~CChild() { KillGroup(); }

    // Starts argv[0] (a path) with standard output and error appended to
    // the files named; false with *error set when it cannot be started.
    bool Start(std::vector<std::string> const& argv, EnvChanges const& env, std::string const& stdoutPath,
               std::string const& stderrPath, std::string* error);
    // False once the child ended; it is left unreaped (a zombie) until
    // KillGroup, so that its group's id stays its group's.
    bool Running();
    pid_t Pid() const { return m_Pid; }
    // Waits until the child ended or the time is up; its exit status when
    // it exited, -1 otherwise (still running, or ended by a signal: see
    // Signalled()).
    std::optional<int> Wait(std::chrono::milliseconds limit);
    int TermSignal() const { return m_Signal; }
    // "exited with status 3", "killed by signal 11 (SIGSEGV)", "still running".
    std::string HowItEnded();
    void Signal(int sig);
    // SIGKILL to the child's whole group, and reaps the child. The group is
    // signalled only while the child is not reaped yet: a reaped child's
    // number may since have become another group's.
    void KillGroup();

private:
    pid_t m_Pid = -1;
    bool m_Ended = false; // seen ended (exited or killed), maybe not reaped yet
    bool m_Reaped = false;
    int m_Exit = -1;
    int m_Signal = 0;
};

struct SRun {
    bool started = false;
    bool timedOut = false;
    int exitCode = -1; // -1: ended by a signal or timed out
    std::string output; // standard output and error
};

// Runs a program to its end under a time limit (killed with its group when
// the time is up), its output collected through a file in `scratch`.
SRun Run(std::vector<std::string> const& argv, EnvChanges const& env, std::string const& scratch,
         std::chrono::milliseconds limit);

std::string ReadFile(std::string const& path);

} // namespace e2e
