#include "shell/QuitSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int gPipe[2] = {-1, -1};
struct sigaction gOldTerm {};
struct sigaction gOldInt {};

extern "C" void OnQuitSignal(int sig)
{
    int const saved = errno;
    char const byte = 1;
    // A full pipe already holds a quit: dropping this one loses nothing.
    [[maybe_unused]] ssize_t n = write(gPipe[1], &byte, 1);
    // A second signal ends the process at once: a main thread that hangs
    // must not make the program unstoppable.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigaction(sig, &dfl, nullptr);
    errno = saved;
}

} // namespace

CQuitSignals::CQuitSignals(std::function<void()> onSignal) : m_OnSignal(std::move(onSignal))
{
    if (gPipe[0] >= 0 || pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_Notifier = std::make_unique<QSocketNotifier>(gPipe[0], QSocketNotifier::Read);
    QObject::connect(m_Notifier.get(), &QSocketNotifier::activated, [this] { Drain(); });
    struct sigaction sa {};
    sa.sa_handler = OnQuitSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, &gOldTerm);
    sigaction(SIGINT, &sa, &gOldInt);
    m_Installed = true;
}

CQuitSignals::~CQuitSignals()
{
    if (!m_Installed)
        return;
    sigaction(SIGTERM, &gOldTerm, nullptr);
    sigaction(SIGINT, &gOldInt, nullptr);
    m_Notifier.reset();
    close(gPipe[0]);
    close(gPipe[1]);
    gPipe[0] = gPipe[1] = -1;
}

void CQuitSignals::Drain()
{
    char buffer[64];
    int received = 0;
    ssize_t n;
    while ((n = read(gPipe[0], buffer, sizeof buffer)) > 0)
        received += int(n);
    for (int i = 0; i < received && m_OnSignal; ++i)
        m_OnSignal();
}
