/*
 * Unlinks the path directly, returning 0, or -1 with errno set.
 */
#include <unistd.h>
int PlantedMain(char const* path) { return unlink(path); }
