// The system's colour picker (Qt's colour dialog), behind a replaceable
// service.
#pragma once

#include "platform/ui/Types.h"

#include <string>

class QWidget;

namespace fw {

class ColorPickerService {
public:
    virtual ~ColorPickerService() = default;
    // Lets the user choose a colour starting from initial; true with the
    // choice in chosen when accepted, false (chosen untouched) when cancelled.
    // The dialog is modal over parent's window (a control may be passed).
    virtual bool PickColor(QWidget* parent, std::string const& prompt, RGBColor initial, RGBColor* chosen) = 0;
};

ColorPickerService& ColorPicker();
ColorPickerService* InstallColorPickerService(ColorPickerService* service); // null: the real one

} // namespace fw
