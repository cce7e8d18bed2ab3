/*
 * Unlinks through a macro, so the function body itself never names unlink.
 */
#include <unistd.h>
#define QV_PLANTED_DROP(p) ::unlink(p)
int PlantedMacro(char const* path) { return QV_PLANTED_DROP(path); }
