#include "platform/Accounts.h"
#include "platform/Volumes.h"
#include <atomic>
#include <cerrno>
#include <unistd.h>

namespace {

std::atomic<decltype(SPlatformAccountCalls::groupByName)> gGroupByName{nullptr};
std::atomic<decltype(SPlatformAccountCalls::groupById)> gGroupById{nullptr};
std::atomic<decltype(SPlatformAccountCalls::accountById)> gAccountById{nullptr};
std::atomic<decltype(SPlatformAccountCalls::accountByName)> gAccountByName{nullptr};

// The start is what the system suggests; every ERANGE doubles it, up to a
// bound no real entry reaches (a runaway database must not take all memory).
constexpr size_t kLargestBuffer = size_t(64) << 20;

template <typename Entry, typename Lookup>
int Read(Lookup const& lookup, int sizeName, Entry* entry)
{
    long const suggested = sysconf(sizeName);
    size_t size = suggested > 0 && suggested <= 65536 ? size_t(suggested) : 4096;
    for (;;) {
        std::vector<char> buffer(size);
        Entry* found = nullptr;
        int const err = lookup(entry, buffer.data(), buffer.size(), &found);
        if (err == EINTR)
            continue;
        if (err == ERANGE && size < kLargestBuffer) {
            size *= 2;
            continue;
        }
        if (err != 0)
            return err;
        return found == nullptr ? ENOENT : 0;
    }
}

void Copy(struct group const& entry, SPlatformGroup* group)
{
    group->name = entry.gr_name != nullptr ? entry.gr_name : "";
    group->gid = entry.gr_gid;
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

} // namespace

// The entry's strings point into the buffer: each is copied out before the
// buffer goes.
int PlatformGroupByName(std::string const& name, SPlatformGroup* group)
{
    auto const call = gGroupByName.load() ? gGroupByName.load() : getgrnam_r;
    struct group entry = {};
    return Read(
        [&](struct group* e, char* b, size_t n, struct group** f) {
            int const rc = call(name.c_str(), e, b, n, f);
            if (rc == 0 && *f != nullptr)
                Copy(**f, group);
            return rc;
        },
        _SC_GETGR_R_SIZE_MAX, &entry);
}

int PlatformGroupById(gid_t gid, SPlatformGroup* group)
{
    auto const call = gGroupById.load() ? gGroupById.load() : getgrgid_r;
    struct group entry = {};
    return Read(
        [&](struct group* e, char* b, size_t n, struct group** f) {
            int const rc = call(gid, e, b, n, f);
            if (rc == 0 && *f != nullptr)
                Copy(**f, group);
            return rc;
        },
        _SC_GETGR_R_SIZE_MAX, &entry);
}

int PlatformAccountById(uid_t uid, SPlatformAccount* account)
{
    auto const call = gAccountById.load() ? gAccountById.load() : getpwuid_r;
    struct passwd entry = {};
    return Read(
        [&](struct passwd* e, char* b, size_t n, struct passwd** f) {
            int const rc = call(uid, e, b, n, f);
            if (rc == 0 && *f != nullptr)
                Copy(**f, account);
            return rc;
        },
        _SC_GETPW_R_SIZE_MAX, &entry);
}

int PlatformAccountByName(std::string const& name, SPlatformAccount* account)
{
    auto const call = gAccountByName.load() ? gAccountByName.load() : getpwnam_r;
    struct passwd entry = {};
    return Read(
        [&](struct passwd* e, char* b, size_t n, struct passwd** f) {
            int const rc = call(name.c_str(), e, b, n, f);
            if (rc == 0 && *f != nullptr)
                Copy(**f, account);
            return rc;
        },
        _SC_GETPW_R_SIZE_MAX, &entry);
}

int PlatformSharedGroupEntry(SPlatformGroup* group)
{
    std::string const name = PlatformSharedGroup();
    if (name.empty())
        return -1;
    int const err = PlatformGroupByName(name, group);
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
