/*
 * The caller picks the mode and must close the returned stream.
 */
#include <cstdio>
FILE* PlantedFopen(char const* path, char const* mode) { return std::fopen(path, mode); }
