// The core helper: how the foundation library and the model code above it keep
// the application alive while they wait, give time to other threads in long
// loops and warn the user from threads that may not put up a dialog.
//
// One helper object is installed (gCoreHelper); the plain Core... functions
// forward to it. From static initialisation on the headless helper is
// installed: waiting and yielding hand the cooperative baton to other threads,
// and warnings from other threads wait in a small queue until the main thread's
// idle work shows them, in the order they came. The application installs its
// own helper before its core starts.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

class CQVThread;

// The interface, with harmless defaults: nothing happens, nothing is shown.
class CMacCoreHelperImp {
public:
    constexpr CMacCoreHelperImp() = default;
    constexpr virtual ~CMacCoreHelperImp() = default;
    virtual void IdleTime() {}
    virtual void YieldTime() {}
    virtual bool InMainThread() { return false; }
    virtual bool AsyncWarning(char const* /*text*/) { return false; }
    virtual void SetModal(bool /*modal*/) {}
    virtual bool RunSynchronously() { return true; }
    virtual void SetupAsynchResume(void* /*context*/) {}
    virtual int16_t SuspendUntilAsynchResume(void* /*context*/) { return 0; }
};

// The helper a program without a user interface runs with.
class CHeadlessCoreHelper : public CMacCoreHelperImp {
public:
    constexpr CHeadlessCoreHelper() = default;
    // Main thread: shows the deferred warnings, then yields. Other threads: yield.
    void IdleTime() override;
    // Other threads hand the baton on; the main thread keeps it.
    void YieldTime() override;
    // True on the process's main thread.
    bool InMainThread() override;
    // Queues the text for the main thread's idle work; false (nothing shown now).
    bool AsyncWarning(char const* text) override;
    void SetModal(bool modal) override;
};

extern CHeadlessCoreHelper gDefaultCoreHelper;
// The installed helper; never null.
extern CMacCoreHelperImp* gCoreHelper;

// Installs helper (null: the default) and returns the one it replaces.
CMacCoreHelperImp* SetCoreHelper(CMacCoreHelperImp* helper);

// State shared with the application.
// True while a dialog bracketed by CoreSetModal is up; the core holds back
// some idle work meanwhile.
extern std::atomic<bool> gModal;
// The background task's thread while one runs (set by the application).
extern CQVThread* gBackgroundThread;

// Forwarding functions: each calls that operation of gCoreHelper.
void CoreIdleTime();
void CoreYieldTime();
bool CoreInMainThread();
bool CoreAsyncWarning(char const* text);
void CoreSetModal(bool modal);
bool CoreRunSynchronously();
void CoreSetupAsynchResume(void* context);
int16_t CoreSuspendUntilAsynchResume(void* context);

// The product name, for messages.
char const* ProgramName();

// ---- Deferred warnings -------------------------------------------------------
// A warning raised off the main thread waits here until the main thread shows
// it. Warnings are kept in order; when the queue is full the newest replaces
// the last one waiting, so the first ones (usually the cause) survive. Any
// thread may queue.

constexpr int kDeferredWarningCapacity = 32;

// Queues text (cut with CutDisplayText when too long). False for null text.
bool QueueDeferredWarning(char const* text);
// True while a warning waits.
bool DeferredWarningPending();
// On the main thread, shows every waiting warning through the installed
// warning dialog, oldest first, and returns how many it showed; does nothing
// on other threads.
int ShowDeferredWarnings();
// Forgets every waiting warning (tests).
void ClearDeferredWarnings();

// ---- Display texts -------------------------------------------------------------
// Dialogs and the warning queue hold at most 255 bytes of text. A longer text
// is cut on a UTF-8 character boundary and ends in "…", never dropped.

constexpr size_t kDisplayTextMax = 255;

// Copies text into out (outSize bytes, at least 4), cut as above to fit both
// outSize - 1 and kDisplayTextMax bytes; returns out. Null text gives "".
char* CutDisplayText(char const* text, char* out, size_t outSize);

// ---- Progress ------------------------------------------------------------------

// The core's progress interface; long file copies report through it.
class CCoreHelperBase {
public:
    // (indeterminate, value, maximum): a bar showing value of maximum, or an
    // indeterminate bar.
    virtual void Progress(bool indeterminate, int value, int maximum) = 0;

protected:
    ~CCoreHelperBase() = default;
};
