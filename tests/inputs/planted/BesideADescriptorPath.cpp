/*
 * Unlinks by plain path and adds a descriptor path's length to the result.
 */
#include "inputs/folders/FolderLayer.h"
#include "platform/FileCalls.h"
int PlantedBesideDescriptorPath(int fd, char const* path)
{
    return PlatformUnlink(path) + int(transfer_records::CFolderLayer::DescriptorPath(fd).size());
}
