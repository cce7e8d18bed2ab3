/*
 * AT_FDCWD makes a relative path start at the process's working folder.
 */
#include "platform/FileCalls.h"
#include <fcntl.h>
int PlantedUnlinkAt(char const* path) { return PlatformUnlinkAt(AT_FDCWD, path, 0); }
