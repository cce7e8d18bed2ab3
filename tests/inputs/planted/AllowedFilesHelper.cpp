/*
 * Deletes through DeleteThumbnailFiles and returns its result; the leftover flag stays local.
 */
#include "inputs/ThumbnailFolder.h"
bool PlantedAllowedHelper(char const* folder)
{
    bool leftover = false;
    return DeleteThumbnailFiles(folder, &leftover);
}
