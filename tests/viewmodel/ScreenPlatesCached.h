// The Ghostscript plates as the screen suites share them: rendered once per
// build under a lock, and the screen each separation was rendered with worked
// out once per rendering.
#pragma once

#include "viewmodel/ScreenPlateFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include "qv_test_paths.h"

namespace qvtest {

// CTest runs every plate case as its own process at once: the first to come
// renders all plates under a lock on the folder, the others wait for it and
// then find them made. Only a machine without Ghostscript skips.
enum PlatesState_Type { kPlatesReady, kNoGhostscript, kPlatesFailed };

inline PlatesState_Type RenderPlatesOnce(std::string const& base)
{
    std::string const dir = QV_SCREEN_PLATES_DIR;
    mkdir(dir.c_str(), 0777);
    int const lock = open((dir + "/.render.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (lock < 0) {
        ADD_FAILURE() << "cannot open the plates' lock file in " << dir;
        return kPlatesFailed;
    }
    flock(lock, LOCK_EX);
    bool const made = RenderPlates(QV_SCREEN_PLATES_TOOL, QV_SCREEN_PLATES_SOURCE, dir, base);
    flock(lock, LOCK_UN);
    close(lock);
    if (made)
        return kPlatesReady;
    if (std::system("command -v gs >/dev/null 2>&1") != 0)
        return kNoGhostscript;
    ADD_FAILURE() << "the plates could not be rendered into " << dir;
    return kPlatesFailed;
}

// The screen a separation was rendered with (RenderedScreen), worked out
// once per rendering of the plates: the transform of a whole separation is
// the dearest part of a case, and the cases of a plate, each suite in a
// process of its own, ask for the same one. It is kept beside the TIFF in
// full precision, under the TIFF's size and date, and written whole or not
// at all (two processes may work it out at once; either's is right).
inline void RenderedScreenOnce(std::string const& tif, SSeparation const& sep, double dpi, double* ruling, double* angle,
                        bool quadrant = false)
{
    struct stat st {};
    if (stat(tif.c_str(), &st) != 0) {
        RenderedScreen(sep, dpi, ruling, angle, quadrant);
        return;
    }
    char key[128];
    std::snprintf(key, sizeof key, "%lld %lld.%09ld %g %d", static_cast<long long>(st.st_size),
                  static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec, dpi, quadrant ? 1 : 0);
    std::string const cache = tif + (quadrant ? ".quadrant" : ".whole") + ".screen";
    if (FILE* in = std::fopen(cache.c_str(), "r")) {
        char line[128] = {};
        double r = 0, a = 0;
        bool const hit = std::fgets(line, sizeof line, in) != nullptr && std::string(line) == std::string(key) + "\n" &&
                         std::fscanf(in, "%lf %lf", &r, &a) == 2;
        std::fclose(in);
        if (hit) {
            *ruling = r;
            *angle = a;
            return;
        }
    }
    RenderedScreen(sep, dpi, ruling, angle, quadrant);
    std::string const part = cache + ".part-" + std::to_string(getpid());
    if (FILE* out = std::fopen(part.c_str(), "w")) {
        bool const written = std::fprintf(out, "%s\n%.17g %.17g\n", key, *ruling, *angle) > 0;
        if (std::fclose(out) == 0 && written && std::rename(part.c_str(), cache.c_str()) == 0)
            return;
        std::remove(part.c_str());
    }
}

} // namespace qvtest
