// The system's accounts and groups, as its user and group databases (files,
// a directory service) hand them out. An entry is read into a buffer that
// grows until it fits: a group with hundreds of members, or a line of the
// group file longer than the buffer before the one asked for, is no reason
// to call a group unknown.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/types.h>
#include <vector>

struct SPlatformGroup {
    std::string name;
    gid_t gid = 0;
    std::vector<std::string> members;
};

struct SPlatformAccount {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0; // its primary group
};

// 0 with the entry filled; ENOENT when the system knows no such group or
// account; another errno when its database could not be read (ERANGE only
// when the entry outgrew the largest buffer tried, 64 MB).
int PlatformGroupByName(std::string const& name, SPlatformGroup* group);
int PlatformGroupById(gid_t gid, SPlatformGroup* group);
int PlatformAccountById(uid_t uid, SPlatformAccount* account);
int PlatformAccountByName(std::string const& name, SPlatformAccount* account);

// The shared group configured for this data root, as the system has it now:
// 0 with *group filled; -1 when none is configured; else the errno of
// PlatformGroupByName (its name is then in group->name).
int PlatformSharedGroupEntry(SPlatformGroup* group);

// For tests: the system calls the lookups make (the C library's by default;
// an empty member restores it). A test hands a long entry to the code that
// reads it without touching the machine's group file.
struct SPlatformAccountCalls {
    int (*groupByName)(char const*, struct group*, char*, size_t, struct group**) = nullptr;
    int (*groupById)(gid_t, struct group*, char*, size_t, struct group**) = nullptr;
    int (*accountById)(uid_t, struct passwd*, char*, size_t, struct passwd**) = nullptr;
    int (*accountByName)(char const*, struct passwd*, char*, size_t, struct passwd**) = nullptr;
};
void PlatformSetAccountCalls(SPlatformAccountCalls const& calls);
