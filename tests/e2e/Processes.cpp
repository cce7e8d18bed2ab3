#include "e2e/Processes.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace e2e {

namespace {

std::vector<std::string> Environment(EnvChanges const& changes)
{
    std::vector<std::string> out;
    for (char** e = environ; *e; ++e) {
        std::string const entry = *e;
        std::string const name = entry.substr(0, entry.find('='));
        if (changes.find(name) == changes.end())
            out.push_back(entry);
    }
    for (auto const& [name, value] : changes)
        if (value)
            out.push_back(name + "=" + *value);
    return out;
}

std::vector<char*> Pointers(std::vector<std::string>& strings)
{
    std::vector<char*> p;
    for (std::string& s : strings)
        p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

} // namespace

bool CChild::Start(std::vector<std::string> const& argv, EnvChanges const& env, std::string const& stdoutPath,
                   std::string const& stderrPath, std::string* error)
{
    KillGroup();
    std::vector<std::string> args = argv;
    std::vector<std::string> envs = Environment(env);
    std::vector<char*> argp = Pointers(args);
    std::vector<char*> envp = Pointers(envs);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, stderrPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A group of its own: ending the group ends whatever the child started.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = -1;
    int const rc = posix_spawn(&pid, argp[0], &actions, &attr, argp.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        *error = argv[0] + ": " + std::strerror(rc);
        return false;
    }
    m_Pid = pid;
    m_Ended = false;
    m_Reaped = false;
    m_Exit = -1;
    m_Signal = 0;
    return true;
}

bool CChild::Running()
{
    if (m_Pid <= 0 || m_Ended)
        return false;
    // Seen ended but left unreaped: while the child is a zombie its pid, and
    // so its group's id, is nobody else's, and KillGroup may still end the
    // group's other members.
    siginfo_t info{};
    if (waitid(P_PID, id_t(m_Pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        // Not ours to wait for (never the case for a child started here).
        m_Ended = true;
        return false;
    }
    if (info.si_pid == 0)
        return true;
    m_Ended = true;
    if (info.si_code == CLD_EXITED)
        m_Exit = info.si_status;
    else
        m_Signal = info.si_status;
    return false;
}

std::string CChild::HowItEnded()
{
    if (m_Pid <= 0 && !m_Ended)
        return "not started";
    if (Running())
        return "still running";
    if (m_Signal != 0) {
        char const* name = sigabbrev_np(m_Signal);
        return "killed by signal " + std::to_string(m_Signal) + (name != nullptr ? std::string(" (SIG") + name + ")" : "");
    }
    if (m_Exit >= 0)
        return "exited with status " + std::to_string(m_Exit);
    return "ended, how not known";
}

std::optional<int> CChild::Wait(std::chrono::milliseconds limit)
{
    auto const end = std::chrono::steady_clock::now() + limit;
    while (Running()) {
        if (std::chrono::steady_clock::now() >= end)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (m_Pid <= 0)
        return std::nullopt;
    return m_Exit;
}

void CChild::Signal(int sig)
{
    if (Running())
        kill(m_Pid, sig);
}

void CChild::KillGroup()
{
    if (m_Pid <= 0)
        return;
    // The group outlives its leader when the leader started others: end it
    // whether or not the child itself is still there, but only while the
    // child is unreaped (alive or a zombie): after that its number may be
    // somebody else's group.
    if (!m_Reaped) {
        Running(); // how it ended, when it ended by itself before the kill
        kill(-m_Pid, SIGKILL);
        int status = 0;
        if (waitpid(m_Pid, &status, 0) == m_Pid && !m_Ended) {
            if (WIFEXITED(status))
                m_Exit = WEXITSTATUS(status);
            else if (WIFSIGNALED(status))
                m_Signal = WTERMSIG(status);
        }
        m_Ended = true;
        m_Reaped = true;
    }
    m_Pid = -1;
}

std::string ReadFile(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

SRun Run(std::vector<std::string> const& argv, EnvChanges const& env, std::string const& scratch,
         std::chrono::milliseconds limit)
{
    SRun run;
    std::string const out = scratch + "/run-" + std::to_string(getpid()) + ".txt";
    std::remove(out.c_str());
    CChild child;
    std::string error;
    if (!child.Start(argv, env, out, out, &error)) {
        run.output = error;
        return run;
    }
    run.started = true;
    std::optional<int> const status = child.Wait(limit);
    if (!status)
        run.timedOut = child.Running();
    child.KillGroup();
    if (status)
        run.exitCode = *status;
    run.output = ReadFile(out);
    std::remove(out.c_str());
    return run;
}

} // namespace e2e
