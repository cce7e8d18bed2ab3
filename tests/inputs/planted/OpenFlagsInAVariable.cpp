/*
 * The caller's flags decide the access; 0600 counts only when a file is created.
 */
#include <fcntl.h>
int PlantedOpen(char const* path, int flags) { return open(path, flags, 0600); }
