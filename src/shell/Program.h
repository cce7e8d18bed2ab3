// The program quarryview: start-up, the event loop and the end.
//
//   quarryview [--sample FOLDER] [--screenshot FILE]
//
// Exit status: 0 after a quit; 1 when the program cannot start (the platform
// checks, a data root it cannot read, a layout fault, the core's loading,
// nobody logged in), with a line on standard error and an alert where a
// display exists; 2 without a display (before Qt starts), where the start
// needs an answer (the administrator's first password, a log-on) on a
// platform that shows no window (offscreen, minimal), at once and with the
// words that say what to set, or for arguments it does not know.
#pragma once

#include <string>

struct SProgramOptions {
    std::string sample;     // the sample folder: its TIFF/ and PGB/ inputs
    std::string screenshot; // the PNG written once the first page shows
    bool help = false;
};

// Parses the arguments; false (with the reason in error) for unknown ones.
bool ParseProgramOptions(int argc, char** argv, SProgramOptions* options, std::string* error);

// True when the environment names a display Qt can use (QT_QPA_PLATFORM,
// DISPLAY or WAYLAND_DISPLAY set and not empty).
bool DisplayAvailable();
// The message of a start without a display.
char const* NoDisplayMessage();
// Whether the session's questions can be put on the Qt platform of that
// name: not on those whose windows nobody sees (offscreen, minimal).
bool SessionQuestionsCanBeShown(std::string const& platform);

int QuarryviewMain(int argc, char** argv);
