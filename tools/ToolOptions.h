// The command line of the generators in tools/: "--help" (or "-h") prints the
// program's usage and ends it; any other argument that starts with "-" is an
// option the program does not know, and is refused before anything is
// written, so that a mistyped option never becomes the name of a file or a
// folder. A name that starts with "-" can be given as "./-name".
//
//     int main(int argc, char** argv)
//     {
//         if (int status = ToolOptions(argc, argv, kUsage, 0, 1); status >= 0)
//             return status;
//         ...
//
// kUsage is the whole usage text: its first line "usage: <program> ...".
#pragma once

#include <climits>
#include <cstdio>
#include <cstring>

// -1 when the program goes on; otherwise the status it ends with: 0 after
// --help (the usage on standard output), 2 after an option it does not know
// or fewer than minOperands or more than maxOperands operands (the complaint
// and the usage on standard error).
inline int ToolOptions(int argc, char** argv, char const* usage, int minOperands, int maxOperands = INT_MAX)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(usage, stdout);
            return 0;
        }
    }
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-' && argv[i][1] != 0) {
            std::fprintf(stderr, "unknown option: %s\n%s", argv[i], usage);
            return 2;
        }
    }
    int const operands = argc - 1;
    if (operands < minOperands || operands > maxOperands) {
        std::fprintf(stderr, "%s", usage);
        return 2;
    }
    return -1;
}
