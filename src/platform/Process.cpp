/*
 * Starts a helper program directly from an argument vector and waits for its end, and separately
 * splits command text into words that can fill such a vector. Running goes through posix_spawnp
 * with file actions that carry the folder change, then waitpid turns the child's end into one
 * integer. The splitter is a single pass over the text with no state kept between calls.
 */
#include "platform/Process.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

int PlatformRunProgram(const char* const* argv, const char* folder, int* err)
{
    if (err)
        *err = 0;
    if (argv == nullptr || argv[0] == nullptr || argv[0][0] == '\0') {
        if (err)
            *err = EINVAL;
        return -1;
    }
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        if (err)
            *err = ENOMEM;
        return -1;
    }
    int rc = 0;
    // The child alone enters the folder; our own working directory stays.
    if (folder != nullptr && folder[0] != '\0')
        rc = posix_spawn_file_actions_addchdir_np(&actions, folder);
    pid_t pid = -1;
    // The spawn calls return the error number instead of setting errno, so rc is what reaches
    // *err.
    if (rc == 0)
        rc = posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        if (err)
            *err = rc;
        return -1;
    }
    int status = 0;
    // A signal handler can interrupt the wait; retrying keeps the child from being left unreaped.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            if (err)
                *err = errno;
            return -1;
        }
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // A program killed by signal 9 gives 137, the convention shells use.
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

bool PlatformSplitCommandLine(const char* text, std::vector<std::string>* words)
{
    words->clear();
    if (text == nullptr)
        return true;
    std::string word;
    bool inWord = false;
    for (const char* p = text; *p != '\0'; ++p) {
        char c = *p;
        if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord)
                words->push_back(word);
            word.clear();
            inWord = false;
            continue;
        }
        // Set before the quotes are read, so '' still yields an empty word, and a'b c'd stays one
        // word, "ab cd".
        inWord = true;
        if (c == '\'') {
            const char* end = p + 1;
            while (*end != '\0' && *end != '\'')
                ++end;
            if (*end == '\0')
                return false;
            word.append(p + 1, end);
            p = end;
        } else if (c == '"') {
            ++p;
            while (*p != '\0' && *p != '"') {
                // Before other characters the backslash is kept: "a\n" in quotes gives a,
                // backslash, n.
                if (*p == '\\' && (p[1] == '"' || p[1] == '\\'))
                    ++p;
                word += *p++;
            }
            if (*p == '\0')
                return false;
        } else if (c == '\\') {
            if (p[1] == '\0')
                return false;
            word += *++p;
        } else {
            word += c;
        }
    }
    if (inWord)
        words->push_back(word);
    return true;
}
