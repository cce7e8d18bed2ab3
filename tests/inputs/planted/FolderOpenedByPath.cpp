/*
 * Opens the folder by path, then removes the name relative to that descriptor.
 */
#include <fcntl.h>
#include <unistd.h>
int PlantedFolderByPath(char const* folder, char const* name)
{
    int const fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int const rc = unlinkat(fd, name, 0);
    close(fd);
    return rc;
}
