/*
 * Answers group lookups by name and by ID from a list held in memory, with the calling convention
 * of getgrnam_r and getgrgid_r. CGroupFile stores the lines and installs ByName and ById, which
 * both go through Lookup and, on a match, Fill. The callbacks get no context, so the lines and the
 * largest buffer size are globals, and only one CGroupFile may exist at a time.
 */
#include "support/GroupFile.h"

#include "platform/Accounts.h"

#include <cerrno>
#include <cstring>

namespace qvtest {

namespace {

std::vector<SGroupLine> gLines;
size_t gLargest = 0;

// Fills the entry from the line, its strings and member array in the buffer.
int Fill(SGroupLine const& line, struct group* entry, char* buffer, size_t size, struct group** result)
{
    // The pointer array, with its closing null, comes first and the strings are packed behind it.
    // Nothing is checked here: Lookup has already compared the size with BufferNeeded.
    size_t const pointers = (line.members.size() + 1) * sizeof(char*);
    char** list = reinterpret_cast<char**>(buffer);
    char* text = buffer + pointers;
    auto put = [&](std::string const& s) {
        std::memcpy(text, s.c_str(), s.size() + 1);
        char* at = text;
        text += s.size() + 1;
        return at;
    };
    (void)size;
    entry->gr_name = put(line.name);
    entry->gr_passwd = put("x");
    entry->gr_gid = line.gid;
    for (size_t i = 0; i < line.members.size(); ++i)
        list[i] = put(line.members[i]);
    list[line.members.size()] = nullptr;
    entry->gr_mem = list;
    *result = entry;
    return 0;
}

template <typename Match>
int Lookup(Match const& match, struct group* entry, char* buffer, size_t size, struct group** result)
{
    *result = nullptr;
    if (size > gLargest)
        gLargest = size;
    for (SGroupLine const& line : gLines) {
        // The size is tested before the match, so a long line also hides the groups after it until
        // the caller brings a larger buffer.
        if (CGroupFile::BufferNeeded(line) > size)
            return ERANGE;
        if (match(line))
            return Fill(line, entry, buffer, size, result);
    }
    // A group that is not found is no error: the result is 0 and the entry pointer stays null.
    return 0;
}

int ByName(char const* name, struct group* entry, char* buffer, size_t size, struct group** result)
{
    return Lookup([&](SGroupLine const& line) { return line.name == name; }, entry, buffer, size, result);
}

int ById(gid_t gid, struct group* entry, char* buffer, size_t size, struct group** result)
{
    return Lookup([&](SGroupLine const& line) { return line.gid == gid; }, entry, buffer, size, result);
}

} // namespace

CGroupFile::CGroupFile(std::vector<SGroupLine> lines)
{
    gLines = std::move(lines);
    gLargest = 0;
    SPlatformAccountCalls calls;
    calls.groupByName = ByName;
    calls.groupById = ById;
    PlatformSetAccountCalls(calls);
}

CGroupFile::~CGroupFile()
{
    PlatformSetAccountCalls({});
    gLines.clear();
}

size_t CGroupFile::LargestBuffer()
{
    return gLargest;
}

size_t CGroupFile::BufferNeeded(SGroupLine const& line)
{
    // Must agree with what Fill writes; the 2 is its "x" and terminator. With 8-byte pointers,
    // group "ops" with members "ann" and "bob" takes 24 + 4 + 2 + 8 = 38 bytes.
    size_t bytes = (line.members.size() + 1) * sizeof(char*) + line.name.size() + 1 + 2;
    for (std::string const& member : line.members)
        bytes += member.size() + 1;
    return bytes;
}

std::vector<std::string> LongMemberList(size_t bytes)
{
    std::vector<std::string> members;
    // Counts names and terminators only. For 25 bytes the totals run 10, 20, 30, which gives three
    // members.
    for (size_t total = 0; total <= bytes;) {
        members.push_back("operator" + std::to_string(members.size()));
        total += members.back().size() + 1;
    }
    return members;
}

} // namespace qvtest
