// A group database of the test's own, read the way the files source reads
// /etc/group: line by line from the top, each line parsed into the caller's
// buffer, so a line longer than the buffer fails the lookup (ERANGE) of its
// own group and of every group listed after it. Installed into the platform's
// lookups for the life of the object; the machine's group file is never
// touched.
#pragma once

#include <grp.h>
#include <string>
#include <sys/types.h>
#include <vector>

namespace qvtest {

struct SGroupLine {
    std::string name;
    gid_t gid;
    std::vector<std::string> members;
};

class CGroupFile
{
public:
    explicit CGroupFile(std::vector<SGroupLine> lines);
    ~CGroupFile();
    CGroupFile(CGroupFile const&) = delete;
    CGroupFile& operator=(CGroupFile const&) = delete;

    // The largest buffer a lookup was handed.
    static size_t LargestBuffer();
    // The bytes a line takes in a lookup's buffer.
    static size_t BufferNeeded(SGroupLine const& line);
};

// A member list that alone takes more than bytes.
std::vector<std::string> LongMemberList(size_t bytes);

} // namespace qvtest
