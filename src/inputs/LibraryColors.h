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

// A spot colorant that nothing gives a colour: a file that names its plate
// (a one-channel separation, an extra channel) but not its ink leaves it
// black, and on the composite and in print it then passes for the black
// plate. Such a colorant is shown in this orange instead, which no process
// ink, no neutral and none of the library's built-in colours resembles. The
// operator gives it its true colour with the library (a colour of that name,
// used when library colours are on) or by setting the separation's colour.
constexpr uint8_t kUnknownSpotRGB[3] = {255, 128, 0};

// Whether a colorant name stands for black or a grey (Black, K, Gray, Grey,
// a name that contains one of those words, or their translations), whose
// black is meant.
bool IsNeutralColorantName(char const* name);

// For a colorant just read from its file: when its colour is black (0, 0, 0),
// its name is a spot's (not neutral, not the missing colorant) and the
// library will not give it a colour (library colours off, or no colour of
// that name), its colour becomes kUnknownSpotRGB; true then. Colours set
// later by the operator never pass through here.
bool GiveUnknownSpotColor(CColorManager* colors, char const* name, uint8_t rgb[3]);
