// Running a helper program without a shell.
#pragma once

#include <string>
#include <vector>

// Runs argv[0] (searched in PATH when it holds no "/") with the arguments
// argv[1..] (argv ends with a null pointer), with the working directory
// changed to folder in the child only (null: unchanged), and waits for it.
// Returns the exit status, 128 + signal number for a program killed by a
// signal, or -1 when it could not be started (*err gets the errno value).
int PlatformRunProgram(const char* const* argv, const char* folder, int* err = nullptr);

// Splits a command line into words: blanks and tabs separate; '...' quotes
// literally; "..." quotes with \" and \\ escapes; \ outside quotes takes the
// next character. No expansion of any kind. False for an unbalanced quote.
bool PlatformSplitCommandLine(const char* text, std::vector<std::string>* words);
