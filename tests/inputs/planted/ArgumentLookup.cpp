/*
 * Calls remove_all unqualified; argument-dependent lookup finds it through the path's type.
 */
#include <filesystem>
void PlantedArgumentLookup(std::filesystem::path const& path) { remove_all(path); }
