/*
 * Forwards waiting, yielding and warning requests to the installed helper and keeps a ring of
 * warnings that have to wait for the main thread. With the default helper, AsyncWarning puts a cut
 * copy of the text in the ring, and the main thread's next IdleTime drains it into the installed
 * warning dialog. One mutex guards the ring and is free while a dialog is up, so other threads can
 * go on queuing.
 */
#include "foundation/CoreHelper.h"

#include "foundation/Dialogs.h"
#include "foundation/Strings.h"
#include "platform/Threads.h"

#include <cstring>
#include <mutex>

// Constant-initialised, together with the pointer below, so static constructors in other files can
// already call the Core functions whatever order they run in.
constinit CHeadlessCoreHelper gDefaultCoreHelper;
constinit CMacCoreHelperImp* gCoreHelper = &gDefaultCoreHelper;

std::atomic<bool> gModal{false};
CQVThread* gBackgroundThread = nullptr;

namespace {

// The deferred warnings, oldest first, in fixed buffers: queuing a warning
// never allocates, so it works when memory has run out.
struct SWarningQueue {
    std::mutex lock;
    char texts[kDeferredWarningCapacity][kDisplayTextMax + 1];
    // The waiting texts fill count slots from first on, wrapping at the end: first 30 and count 4
    // means slots 30, 31, 0 and 1.
    int first = 0;
    int count = 0;
};

SWarningQueue& Warnings()
{
    static SWarningQueue queue;
    return queue;
}

// Takes the oldest warning out; false when none waits.
bool PopWarning(char (&text)[kDisplayTextMax + 1])
{
    SWarningQueue& q = Warnings();
    std::lock_guard<std::mutex> lock(q.lock);
    if (q.count == 0)
        return false;
    // Copied out under the lock, because once the slot is given up another thread may write a new
    // warning into it.
    std::memcpy(text, q.texts[q.first], sizeof text);
    q.first = (q.first + 1) % kDeferredWarningCapacity;
    --q.count;
    return true;
}

} // namespace

void CHeadlessCoreHelper::IdleTime()
{
    if (CQVThread::InMainThread())
        ShowDeferredWarnings();
    CQVThread::Yield();
}

void CHeadlessCoreHelper::YieldTime()
{
    if (!CQVThread::InMainThread())
        CQVThread::Yield();
}

bool CHeadlessCoreHelper::InMainThread()
{
    return CQVThread::InMainThread();
}

bool CHeadlessCoreHelper::AsyncWarning(char const* text)
{
    QueueDeferredWarning(text);
    return false;
}

void CHeadlessCoreHelper::SetModal(bool modal)
{
    gModal = modal;
}

CMacCoreHelperImp* SetCoreHelper(CMacCoreHelperImp* helper)
{
    CMacCoreHelperImp* previous = gCoreHelper;
    // Null falls back to the default, which is why the forwarding functions can use gCoreHelper
    // without a test.
    gCoreHelper = helper ? helper : &gDefaultCoreHelper;
    return previous;
}

void CoreIdleTime()
{
    gCoreHelper->IdleTime();
}

void CoreYieldTime()
{
    gCoreHelper->YieldTime();
}

bool CoreInMainThread()
{
    return gCoreHelper->InMainThread();
}

bool CoreAsyncWarning(char const* text)
{
    return gCoreHelper->AsyncWarning(text);
}

void CoreSetModal(bool modal)
{
    gCoreHelper->SetModal(modal);
}

bool CoreRunSynchronously()
{
    return gCoreHelper->RunSynchronously();
}

void CoreSetupAsynchResume(void* context)
{
    gCoreHelper->SetupAsynchResume(context);
}

int16_t CoreSuspendUntilAsynchResume(void* context)
{
    return gCoreHelper->SuspendUntilAsynchResume(context);
}

char const* ProgramName()
{
    return "Quarryview";
}

bool QueueDeferredWarning(char const* text)
{
    if (text == nullptr)
        return false;
    SWarningQueue& q = Warnings();
    std::lock_guard<std::mutex> lock(q.lock);
    int slot;
    if (q.count < kDeferredWarningCapacity) {
        // The slot after the newest: first 30 and count 3 give 33 % 32 = 1.
        slot = (q.first + q.count) % kDeferredWarningCapacity;
        ++q.count;
    } else {
        // Full, so the newest waiting text is overwritten and count stays: first 5 and count 32
        // give 36 % 32 = 4, the slot just before the oldest.
        slot = (q.first + q.count - 1) % kDeferredWarningCapacity;
    }
    CutDisplayText(text, q.texts[slot], sizeof q.texts[slot]);
    return true;
}

bool DeferredWarningPending()
{
    SWarningQueue& q = Warnings();
    std::lock_guard<std::mutex> lock(q.lock);
    return q.count > 0;
}

int ShowDeferredWarnings()
{
    // A warning dialog may itself give idle time while it is up; the warnings
    // it finds then wait for the outer loop, which keeps them in order.
    static bool showing = false;
    // The thread test comes first, so only the main thread touches showing and it needs no lock.
    if (!CoreInMainThread() || showing)
        return 0;
    showing = true;
    int shown = 0;
    char text[kDisplayTextMax + 1];
    // PopWarning releases the lock before the dialog runs. The mutex is not recursive, so a dialog
    // that queued a warning while it was held would deadlock; as it is, the loop picks that
    // warning up too.
    while (PopWarning(text)) {
        if (gWarningDialogImp != nullptr)
            gWarningDialogImp->DisplayWarning(text);
        ++shown;
    }
    showing = false;
    return shown;
}

void ClearDeferredWarnings()
{
    SWarningQueue& q = Warnings();
    std::lock_guard<std::mutex> lock(q.lock);
    q.first = 0;
    q.count = 0;
}

char* CutDisplayText(char const* text, char* out, size_t outSize)
{
    if (out == nullptr || outSize == 0)
        return out;
    if (text == nullptr)
        text = "";
    static char const kEllipsis[] = "\xE2\x80\xA6"; // "…"
    constexpr size_t kEllipsisLength = sizeof kEllipsis - 1;

    size_t limit = outSize - 1 < kDisplayTextMax ? outSize - 1 : kDisplayTextMax;
    size_t length = std::strlen(text);
    if (length <= limit) {
        std::memcpy(out, text, length + 1);
        return out;
    }
    bool ellipsis = limit >= kEllipsisLength;
    // Room for the three ellipsis bytes is set aside before the cut: 300 bytes of text into a
    // 256-byte buffer give limit 255, at most 252 bytes kept, then the ellipsis and the
    // terminator.
    size_t keep = size_t(CharacterBoundaryLength(text, int(ellipsis ? limit - kEllipsisLength : limit)));
    std::memcpy(out, text, keep);
    if (ellipsis) {
        std::memcpy(out + keep, kEllipsis, kEllipsisLength);
        keep += kEllipsisLength;
    }
    out[keep] = '\0';
    return out;
}
