// Renders the screen plates of tools/screen-plates/ with Ghostscript's
// tiffsep1 device into 1-bit separations (CCITT G4 TIFF), 2400 x 2400 pixels
// at 1200 dpi (2 inches) and at 2400 dpi (1 inch): <plate>-<dpi>(Cyan).tif
// and so on, with <plate>-<dpi>.txt holding the screens the interpreter
// reports ("screen <colour> <lpi> <angle>" lines). The patch plates (round150,
// round175, elliptic133) have a fifth separation, (Spot), and report nothing. Ghostscript snaps the
// screens it renders, so what it reports is the request; the screen actually
// rendered is what a spectrum of the separation shows.
//
// A plate whose report exists is not rendered again.
//
//     tool_screen_plates tools/screen-plates build/screen-plates
#include "ToolOptions.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace {

char const kUsage[] =
    "usage: tool_screen_plates <plates folder> <output folder>\n"
    "Renders every screen plate at 1200 and 2400 dpi into 1-bit TIFF separations\n"
    "with Ghostscript (gs, tiffsep1) and records the screens it reports.\n";

char const* const kPlates[] = {"cmyk133", "cmyk150",  "cmyk175",  "elliptic150",
                               "lines",   "round150", "round175", "elliptic133"};

bool Exists(std::string const& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

bool Render(std::string const& plates, std::string const& out, char const* plate, int dpi)
{
    std::string const base = out + "/" + plate + "-" + std::to_string(dpi);
    std::string const report = base + ".txt";
    if (Exists(report))
        return true;
    std::string const points = std::to_string(2400 * 72 / dpi);
    std::vector<std::string> args = {"gs",
                                     "-q",
                                     "-dBATCH",
                                     "-dNOPAUSE",
                                     "-dSAFER",
                                     "-sDEVICE=tiffsep1",
                                     "-r" + std::to_string(dpi),
                                     "-dDEVICEWIDTHPOINTS=" + points,
                                     "-dDEVICEHEIGHTPOINTS=" + points,
                                     "-dFIXEDMEDIA",
                                     "-sOutputFile=" + base + ".tif",
                                     plates + "/common.ps",
                                     plates + "/" + plate + ".ps"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string const partial = report + ".part";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    int const rc = posix_spawnp(&pid, "gs", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (rc != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "Ghostscript failed on %s at %d dpi\n", plate, dpi);
        std::remove(partial.c_str());
        return false;
    }
    return std::rename(partial.c_str(), report.c_str()) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (int status = ToolOptions(argc, argv, kUsage, 2, 2); status >= 0)
        return status;
    std::string const plates = argv[1], out = argv[2];
    if (!Exists(plates + "/common.ps")) {
        std::fprintf(stderr, "no plates in %s\n", plates.c_str());
        return 1;
    }
    mkdir(out.c_str(), 0755);
    for (char const* plate : kPlates)
        for (int dpi : {1200, 2400})
            if (!Render(plates, out, plate, dpi))
                return 1;
    return 0;
}
