/*
 * The caller's mode decides the access; the local buffer closes on return.
 */
#include <fstream>
bool PlantedFileBuffer(char const* path, std::ios::openmode mode)
{
    std::filebuf buffer;
    return buffer.open(path, mode) != nullptr;
}
