/*
 * Hands the path to ResFileCreate and returns its result as a bool.
 */
#include "platform/ResourceFile.h"
bool PlantedResourceCreate(std::string const& path) { return ResFileCreate(path); }
