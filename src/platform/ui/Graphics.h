// Graphics by resource type and number: the icons and pictures that buttons,
// pictures and swatches draw. The window layouts name them by number (and a
// button by the type of its graphics too); the program registers the images
// before it builds its windows, as it registers text traits. A number with no
// image is a missing resource: whoever draws it decides what that means.
#pragma once

#include "platform/ui/Types.h"

#include <QImage>

namespace fw {

// Graphic types, four characters as the layouts write them.
constexpr uint32_t kGraphicColorIcon = FourCharCode("cicn"); // colour icon with its mask
constexpr uint32_t kGraphicIcon = FourCharCode("ICON");      // one-bit icon
constexpr uint32_t kGraphicIconFamily = FourCharCode("icns");
constexpr uint32_t kGraphicPicture = FourCharCode("PICT");

// The number that names no graphic.
constexpr int kNoGraphic = 0x7FFF;

// Registers (or replaces) an image; a null image forgets it.
void RegisterGraphic(uint32_t type, int id, QImage const& image);
void ForgetGraphic(uint32_t type, int id);
void ForgetGraphics();
// The image, or a null image when none is registered.
QImage FindGraphic(uint32_t type, int id);
bool HasGraphic(uint32_t type, int id);

} // namespace fw
