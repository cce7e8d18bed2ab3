/*
 * The caller's mode goes straight through, so this call names no access.
 */
#include "foundation/FileIO.h"
bool PlantedFileObject(CFileIO* file, char const* path, int mode) { return file->Open(path, mode); }
