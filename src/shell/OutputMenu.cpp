/*
 * Collects the sub-folders of two folders, filtered by access and sorted, and joins them into one
 * flat list of menu items in which "-" marks a separator.
 */
#include "shell/OutputMenu.h"

#include "database/HeldAccess.h"
#include "foundation/Folders.h"
#include "foundation/Strings.h"

#include <algorithm>

namespace {

// The reachable sub-folders of folder, in name order.
std::vector<std::string> ReachableFolders(char const* folder, CHeldAccessBase* access)
{
    std::vector<std::string> names;
    if (folder == nullptr || access == nullptr)
        return names;
    // A copy, because Open takes a writable character pointer.
    std::string path = folder;
    CFolderIterator walk;
    int result = 0;
    if (!walk.Open(path.data(), &result, true))
        return names;
    auto* list = dynamic_cast<CAccessManager*>(access);
    char* name = nullptr;
    bool isFile = false, error = false;
    while (walk.NextItem(&name, &isFile, nullptr, &error, &result)) {
        if (isFile)
            continue;
        // AllBools lets every folder through; otherwise only a CAccessManager can admit one by
        // name, so any other kind of access yields nothing.
        if (access->AllBools() || (list != nullptr && list->HasAccess(name)))
            names.emplace_back(name);
    }
    std::sort(names.begin(), names.end(),
              [](std::string const& a, std::string const& b) { return CompareStrings(a.c_str(), b.c_str()) < 0; });
    return names;
}

} // namespace

std::vector<std::string> OutputMenuFolderItems(char const* inputFolder, char const* outputFolder,
                                               CHeldAccessBase* access)
{
    std::vector<std::string> first = ReachableFolders(inputFolder, access);
    std::vector<std::string> second = ReachableFolders(outputFolder, access);
    std::vector<std::string> items;
    auto append = [&items](std::vector<std::string> const& names) {
        if (names.empty())
            return;
        // Only a list with names gets a separator, so an empty first list leaves no stray one.
        items.emplace_back("-");
        items.insert(items.end(), names.begin(), names.end());
    };
    append(first);
    // The output folder holding the same sub-folders is shown once.
    if (second == first)
        return items;
    // Lists {A, B} and {A, C} differ, so both appear whole: -, A, B, -, A, C.
    append(second);
    return items;
}
