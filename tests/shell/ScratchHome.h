// A fresh data root of its own for a test that builds the application
// object, and no runtime folder (the remote socket stays out of the way).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <string>

namespace shell_test {

// Returns the folder, emptied.
inline std::filesystem::path UseScratchHome(std::string const& name)
{
    // One folder per process: ctest runs the cases of one program side by side.
    std::filesystem::path const home = std::filesystem::path(::testing::TempDir()) / (name + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(home);
    setenv("QUARRYVIEW_HOME", home.c_str(), 1);
    unsetenv("XDG_RUNTIME_DIR");
    return home;
}

} // namespace shell_test
