/*
 * Hands the path to ResFileDelete and returns its result as a bool.
 */
#include "platform/ResourceFile.h"
bool PlantedResourceDelete(std::string const& path) { return ResFileDelete(path); }
