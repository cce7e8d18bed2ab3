// A resource folder of a test's own: points $QUARRYVIEW_RESOURCES at a fresh
// folder under the test's data root while it exists, and writes string lists
// into it. Cached string lists are dropped on the way in and out.
#pragma once

#include "platform/StringList.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class CTempResources
{
public:
    explicit CTempResources(char const* name)
        : fFolder(std::filesystem::path(std::getenv("QUARRYVIEW_HOME")) / name)
    {
        std::filesystem::create_directories(fFolder / "strings");
        setenv("QUARRYVIEW_RESOURCES", fFolder.c_str(), 1);
        FlushStringLists();
    }
    ~CTempResources()
    {
        unsetenv("QUARRYVIEW_RESOURCES");
        FlushStringLists();
        std::error_code ec;
        std::filesystem::remove_all(fFolder, ec);
    }
    CTempResources(CTempResources const&) = delete;
    CTempResources& operator=(CTempResources const&) = delete;

    std::filesystem::path const& Folder() const { return fFolder; }
    std::filesystem::path ListPath(int id) const { return fFolder / "strings" / (std::to_string(id) + ".txt"); }

    // Writes string list id and drops the cached copy, so the next read sees it.
    void WriteList(int id, std::string const& text) const
    {
        std::ofstream(ListPath(id), std::ios::binary) << text;
        FlushStringLists();
    }

private:
    std::filesystem::path fFolder;
};
