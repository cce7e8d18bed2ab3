/*
 * Looks up one group or account by name or by number and hands back a copy that owns its strings.
 * The four lookups differ only in the reentrant system call and the size hint they pass to Read,
 * which owns the retry loop and picks the Copy overload for the entry type. The shared-group
 * lookup resolves its configured name through the lookup by name. The replaceable calls are
 * process-wide state, read afresh at the start of each lookup.
 */
#include "platform/Accounts.h"
#include "platform/Volumes.h"
#include <atomic>
#include <cerrno>
#include <unistd.h>

namespace {

// Null stands for the C library's function. Each pointer is atomic by itself; the four are not
// swapped as one unit.
std::atomic<decltype(SPlatformAccountCalls::groupByName)> gGroupByName{nullptr};
std::atomic<decltype(SPlatformAccountCalls::groupById)> gGroupById{nullptr};
std::atomic<decltype(SPlatformAccountCalls::accountById)> gAccountById{nullptr};
std::atomic<decltype(SPlatformAccountCalls::accountByName)> gAccountByName{nullptr};

// The start is what the system suggests; every ERANGE doubles it, up to a
// bound no real entry reaches (a runaway database must not take all memory).
constexpr size_t kLargestBuffer = size_t(64) << 20;

void Copy(struct group const& entry, SPlatformGroup* group)
{
    group->name = entry.gr_name != nullptr ? entry.gr_name : "";
    group->gid = entry.gr_gid;
    // Cleared first because the caller may reuse a group that still holds members from an earlier
    // lookup.
    group->members.clear();
    for (char** member = entry.gr_mem; member != nullptr && *member != nullptr; ++member)
        group->members.emplace_back(*member);
}

void Copy(struct passwd const& entry, SPlatformAccount* account)
{
    account->name = entry.pw_name != nullptr ? entry.pw_name : "";
    account->uid = entry.pw_uid;
    account->gid = entry.pw_gid;
}

// The entry of key, copied out of the buffer its strings point into.
template <typename Entry, typename Key, typename Out>
int Read(int (*call)(Key, Entry*, char*, size_t, Entry**), Key key, int sizeName, Out* out)
{
    // The hint may be -1 when the system sets no limit, so anything outside 1 to 65536 gives way
    // to 4096.
    long const suggested = sysconf(sizeName);
    size_t size = suggested > 0 && suggested <= 65536 ? size_t(suggested) : 4096;
    for (;;) {
        // A new buffer per attempt: found and the strings of entry point into this attempt's
        // storage, so Copy must run before it goes out of scope.
        std::vector<char> buffer(size);
        Entry entry = {};
        Entry* found = nullptr;
        int const err = call(key, &entry, buffer.data(), buffer.size(), &found);
        if (err == EINTR)
            continue;
        // From 4096 the sizes run 8192, 16384 and so on; once size has reached the bound, ERANGE
        // is returned to the caller.
        if (err == ERANGE && size < kLargestBuffer) {
            size *= 2;
            continue;
        }
        if (err != 0)
            return err;
        // These calls report a missing entry as success with a null result, which becomes ENOENT
        // here so callers need to test only the return value.
        if (found == nullptr)
            return ENOENT;
        Copy(*found, out);
        return 0;
    }
}

} // namespace

int PlatformGroupByName(std::string const& name, SPlatformGroup* group)
{
    auto const call = gGroupByName.load();
    return Read(call ? call : getgrnam_r, name.c_str(), _SC_GETGR_R_SIZE_MAX, group);
}

int PlatformGroupById(gid_t gid, SPlatformGroup* group)
{
    auto const call = gGroupById.load();
    return Read(call ? call : getgrgid_r, gid, _SC_GETGR_R_SIZE_MAX, group);
}

int PlatformAccountById(uid_t uid, SPlatformAccount* account)
{
    auto const call = gAccountById.load();
    return Read(call ? call : getpwuid_r, uid, _SC_GETPW_R_SIZE_MAX, account);
}

int PlatformAccountByName(std::string const& name, SPlatformAccount* account)
{
    auto const call = gAccountByName.load();
    return Read(call ? call : getpwnam_r, name.c_str(), _SC_GETPW_R_SIZE_MAX, account);
}

int PlatformSharedGroupEntry(SPlatformGroup* group)
{
    std::string const name = PlatformSharedGroup();
    if (name.empty())
        return -1;
    int const err = PlatformGroupByName(name, group);
    // A failed Read leaves the group untouched, so the name is set here for the caller's message;
    // gid and members keep their earlier values.
    if (err != 0)
        group->name = name;
    return err;
}

void PlatformSetAccountCalls(SPlatformAccountCalls const& calls)
{
    gGroupByName = calls.groupByName;
    gGroupById = calls.groupById;
    gAccountById = calls.accountById;
    gAccountByName = calls.accountByName;
}
