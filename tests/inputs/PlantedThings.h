// What a stranger who may write a shared folder puts at a name the program
// is about to write: a link to a file of the operator's elsewhere, a FIFO,
// a folder. The acts refuse them and name them in these words.
#pragma once

#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace qvtest {

enum class Plant { None, Link, Fifo, Folder };

// Replaces whatever stands at path (None: leaves it); false when it cannot.
inline bool PlantAt(std::string const& path, Plant plant, std::string const& linkTarget)
{
    namespace fs = std::filesystem;
    if (plant == Plant::None)
        return true;
    std::error_code ignored;
    fs::remove(path, ignored);
    switch (plant) {
        case Plant::Link:
            fs::create_symlink(linkTarget, path, ignored);
            return fs::is_symlink(fs::symlink_status(path));
        case Plant::Fifo:
            return mkfifo(path.c_str(), 0600) == 0;
        case Plant::Folder:
            return fs::create_directory(path, ignored);
        case Plant::None:
            break;
    }
    return false;
}

// Whether the planted thing still stands at path as it was put there.
inline bool StillPlanted(std::string const& path, Plant plant, std::string const& linkTarget)
{
    namespace fs = std::filesystem;
    fs::file_status const now = fs::symlink_status(path);
    switch (plant) {
        case Plant::Link:
            return fs::is_symlink(now) && fs::read_symlink(path) == linkTarget;
        case Plant::Fifo:
            return fs::is_fifo(now);
        case Plant::Folder:
            return fs::is_directory(now) && fs::is_empty(path);
        case Plant::None:
            break;
    }
    return true;
}

// What the operator is told stands in the file's place.
inline std::string PlantedWords(Plant plant)
{
    return plant == Plant::Link ? "A symbolic link stands in the place of the File:"
                                : "Something other than a plain file stands in the place of the File:";
}

} // namespace qvtest
