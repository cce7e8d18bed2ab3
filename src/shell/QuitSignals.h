// SIGTERM and SIGINT as the quit command: the handler only writes a byte to
// a pipe; the main thread reads it from its event loop and calls back, so
// the quit runs as if the operator had chosen it (everything saved that a
// quit saves). A second signal ends the process as the default action
// would, so a main thread that hangs cannot make it unstoppable.
#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

class CQuitSignals {
public:
    // Installs the handlers; onSignal runs on the main thread, once per
    // signal taken from the pipe.
    explicit CQuitSignals(std::function<void()> onSignal);
    // Puts the previous handlers back and closes the pipe.
    ~CQuitSignals();
    CQuitSignals(CQuitSignals const&) = delete;
    CQuitSignals& operator=(CQuitSignals const&) = delete;

    bool Installed() const { return m_Installed; }

private:
    void Drain();
    std::function<void()> m_OnSignal;
    std::unique_ptr<QSocketNotifier> m_Notifier;
    bool m_Installed = false;
};
