/*
 * Numbers, logs and, when armed, fails the platform layer's file calls, so a test can break an
 * operation at a chosen step. The constructor registers the object as the hook's context; a
 * reported call then goes through Hook to OnCall, which places it by path, lets it pass if
 * filtered out, and otherwise appends it to m_Calls, whose length gives the step number. OnCall
 * returns 0 to let the call run, or the armed errno. Arming, filtering and reading share this
 * state under m_Lock, which is not recursive, so a method must not call another locking one while
 * holding it.
 */
#include "support/FileFaults.h"

#include <unistd.h>

namespace {

std::string DescriptorPath(int fd)
{
    if (fd < 0)
        return "";
    char target[4096];
    std::string link = "/proc/self/fd/" + std::to_string(fd);
    ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n < 0)
        return "";
    // readlink writes no terminator, so the length it returns ends the string.
    return std::string(target, static_cast<size_t>(n));
}

bool Under(std::string const& path, std::string const& folder)
{
    if (folder.empty())
        return true;
    if (path.compare(0, folder.size(), folder) != 0)
        return false;
    // The prefix must end at a name boundary: /a/b takes in /a/b and /a/b/c, but not /a/bc.
    return path.size() == folder.size() || path[folder.size()] == '/';
}

} // namespace

char const* FileCallName(FileCall_Type kind)
{
    // Indexed by kind, so the order must follow the values of FileCall_Type. A kind added without
    // a text here would yield a null pointer, which Describe would append to a string.
    static char const* const names[kFileCallKinds] = {
        "create", "open for writing", "write", "sync", "rename", "link", "unlink",
        "make folder", "remove folder", "set info", "truncate", "close", "copy chunk", "lease"};
    return kind >= 0 && kind < kFileCallKinds ? names[kind] : "?";
}

CFileFaults::CFileFaults() { PlatformSetFileFaultHook(&CFileFaults::Hook, this); }

CFileFaults::~CFileFaults() { PlatformSetFileFaultHook(nullptr, nullptr); }

void CFileFaults::FailAt(int k, int err)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_FailAt = k;
    m_Crash = false;
    m_Errno = err;
}

void CFileFaults::CrashAt(int k, int err)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_FailAt = k;
    m_Crash = true;
    m_Errno = err;
}

void CFileFaults::OnlyUnder(std::string const& posixFolder)
{
    {
        // The lock ends with this block because AlsoUnder takes it again; holding it across that
        // call would deadlock.
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Under.clear();
    }
    AlsoUnder(posixFolder);
}

void CFileFaults::AlsoUnder(std::string const& posixFolder)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    std::string folder = posixFolder;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    m_Under.push_back(folder);
}

// The folders, the spared fragments and the errno value stay, so the same filter serves the next
// run.
void CFileFaults::Reset()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Calls.clear();
    m_FailAt = 0;
    m_Crash = false;
    m_Failed = 0;
}

int CFileFaults::Count() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return static_cast<int>(m_Calls.size());
}

int CFileFaults::FailedCount() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Failed;
}

std::vector<CFileFaults::SCall> CFileFaults::Calls() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Calls;
}

std::string CFileFaults::Describe(int k) const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    std::string text;
    int n = static_cast<int>(m_Calls.size());
    for (int i = 1; i <= n; ++i) {
        if (k != 0 && i != k)
            continue;
        SCall const& c = m_Calls[static_cast<size_t>(i - 1)];
        text += "step " + std::to_string(i) + " of " + std::to_string(n) + ": " + FileCallName(c.kind) + " " +
                c.path + (c.failed ? " (failed)" : "") + "\n";
    }
    if (text.empty())
        text = "step " + std::to_string(k) + " was not reached (" + std::to_string(n) + " calls)\n";
    return text;
}

int CFileFaults::Hook(void* context, SFileCall const& call)
{
    return static_cast<CFileFaults*>(context)->OnCall(call);
}

void CFileFaults::Spare(std::string const& nameFragment)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Spared.push_back(nameFragment);
}

int CFileFaults::OnCall(SFileCall const& call)
{
    // Resolving a descriptor reads /proc only: nothing here reaches the hook.
    std::string path = call.path != nullptr ? call.path : DescriptorPath(call.fd);
    std::lock_guard<std::mutex> lock(m_Lock);
    // Without folders every call passes this test. With named folders, a call whose path is
    // unknown is left out, as an empty path lies under none of them.
    bool counted = m_Under.empty();
    for (std::string const& folder : m_Under)
        counted = counted || Under(path, folder);
    if (!counted)
        return 0;
    for (std::string const& fragment : m_Spared)
        if (path.find(fragment) != std::string::npos)
            return 0;
    // A failed call is logged and numbered too. After CrashAt(3), steps 1 and 2 return 0 and steps
    // 3, 4 and later return the errno; after FailAt(3), step 4 returns 0 again.
    int k = static_cast<int>(m_Calls.size()) + 1;
    bool fail = m_FailAt > 0 && (k == m_FailAt || (m_Crash && k > m_FailAt));
    m_Calls.push_back({call.kind, path, fail});
    if (!fail)
        return 0;
    ++m_Failed;
    return m_Errno;
}

int CountFileCalls(std::function<void()> const& body, std::vector<std::string> const& under)
{
    CFileFaults faults;
    for (std::string const& folder : under)
        faults.AlsoUnder(folder);
    body();
    return faults.Count();
}

int CountFileCalls(std::function<void()> const& body, std::string const& onlyUnder)
{
    CFileFaults faults;
    if (!onlyUnder.empty())
        faults.OnlyUnder(onlyUnder);
    body();
    return faults.Count();
}
