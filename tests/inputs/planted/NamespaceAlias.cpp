/*
 * Removes a whole tree through a namespace alias; failures throw filesystem_error.
 */
#include <filesystem>
namespace disk = std::filesystem;
void PlantedAlias(disk::path const& path) { disk::remove_all(path); }
