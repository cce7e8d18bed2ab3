// Another workstation holding a lock file, and dialogs that note when each
// question came, for the tests of the locks between workstations (job notes,
// the RIP lock).
//
//     qvtest::CLockHolder other(posixPath);   // a process holding the lock
//     ASSERT_TRUE(other.Holding());
//     CFakeTicks clock(1000, 50);
//     qvtest::CTimedDialogs dialogs(&clock);
//     ... code that waits for the lock; dialogs.askedAt has the ticks ...
//     other.Kill();                           // SIGKILL: no chance to unlock
#pragma once

#include "foundation/Memory.h"
#include "platform/RecordingDialogs.h"

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace qvtest {

// A process that opens the file read-write (creating it) and takes an
// open-file-description write lock on it, until it is killed.
class CLockHolder {
public:
    explicit CLockHolder(std::string const& path)
    {
        int ready[2];
        if (pipe(ready) != 0)
            return;
        m_Pid = fork();
        if (m_Pid == 0) {
            char ok = 0;
            int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
            struct flock fl = {};
            fl.l_type = F_WRLCK;
            fl.l_whence = SEEK_SET;
            if (fd >= 0 && fcntl(fd, F_OFD_SETLK, &fl) == 0)
                ok = 1;
            (void)!write(ready[1], &ok, 1);
            for (;;)
                pause();
        }
        close(ready[1]);
        char ok = 0;
        m_Holding = m_Pid > 0 && read(ready[0], &ok, 1) == 1 && ok == 1;
        close(ready[0]);
    }
    ~CLockHolder() { Kill(); }
    CLockHolder(CLockHolder const&) = delete;
    CLockHolder& operator=(CLockHolder const&) = delete;

    bool Holding() const { return m_Holding; }
    void Kill()
    {
        if (m_Pid > 0) {
            kill(m_Pid, SIGKILL);
            int status = 0;
            waitpid(m_Pid, &status, 0);
            m_Pid = -1;
        }
    }

private:
    pid_t m_Pid = -1;
    bool m_Holding = false;
};

// Questions with the tick at which each was asked; onAsk runs before the answer.
class CTimedDialogs : public CRecordingDialogs {
public:
    explicit CTimedDialogs(CFakeTicks* clock) : m_Clock(clock) {}
    bool Show(AlertKind_Type kind, char const* text) override
    {
        askedAt.push_back(m_Clock->Now());
        if (onAsk)
            onAsk();
        return CRecordingDialogs::Show(kind, text);
    }
    std::vector<unsigned> askedAt;
    std::function<void()> onAsk;

private:
    CFakeTicks* m_Clock;
};

} // namespace qvtest
