// The graphics the program ships: "graphics/<type>/<id>.png" in the resource
// folder, <type> being the four characters of the graphic type ("cicn",
// "PICT", "ICON", "icns") and <id> its number. They are registered at start,
// before the first window is built, as the colour cursors are loaded.
#pragma once

#include <string>

namespace fw {

// Registers every graphic of the folder (a folder of type folders); names
// that are not a type of four characters or a number are passed over, as
// are symbolic links. Returns how many were registered.
int RegisterGraphicsFolder(std::string const& folder);
// The resource folder's "graphics/".
int RegisterShippedGraphics();

} // namespace fw
