// The MD5 of a file as Python's hashlib computes it: an independent digest
// for the tests of our own MD5 and of the LEN writer's authentication block.
#pragma once

#include "support/FilesTestSupport.h"

#include <cstdio>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace qvtest {

// Lower-case hexadecimal digests of the files at the POSIX paths, in one
// run of python3 (its start-up is the slow part); empty when it cannot run.
inline std::vector<std::string> PythonMD5(std::vector<std::string> const& posixPaths)
{
    if (posixPaths.empty())
        return {};
    std::string out = posixPaths[0] + ".md5";
    std::string script = "import hashlib,sys\n"
                         "digests=[hashlib.md5(open(p,'rb').read()).hexdigest() for p in sys.argv[2:]]\n"
                         "open(sys.argv[1],'w').write(''.join(digests))\n";
    std::vector<char*> argv = {const_cast<char*>("python3"), const_cast<char*>("-c"), script.data(), out.data()};
    for (std::string const& p : posixPaths)
        argv.push_back(const_cast<char*>(p.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "python3", nullptr, nullptr, argv.data(), environ) != 0)
        return {};
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    std::string hex = ReadWholeFile(out);
    std::remove(out.c_str());
    if (hex.size() != 32 * posixPaths.size())
        return {};
    std::vector<std::string> digests;
    for (size_t i = 0; i < posixPaths.size(); ++i)
        digests.push_back(hex.substr(32 * i, 32));
    return digests;
}

inline std::string PythonMD5(std::string const& posixPath)
{
    std::vector<std::string> one = PythonMD5(std::vector<std::string>{posixPath});
    return one.empty() ? "" : one[0];
}

} // namespace qvtest
