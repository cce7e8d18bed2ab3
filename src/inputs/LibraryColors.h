// How the user's colour library meets a colorant of a page: an unknown name
// joins the library (when new colours are added), a known one gives the page
// the library's colour (when library colours are used). The scan and the
// operations' results follow the same rule.
#pragma once

#include <cstdint>
#include <string>

class CColorManager;

struct SLibraryColorMatch {
    bool added = false;   // the name joined the library (it needs saving)
    bool applies = false; // the library's colour stands for the colorant
    uint8_t rgb[3] = {0, 0, 0};
    std::string name; // the library colour's name, when it applies
};

SLibraryColorMatch MatchLibraryColor(CColorManager* colors, char const* name, uint8_t const rgb[3]);
