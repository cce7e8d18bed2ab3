#include "platform/ui/ColorPicker.h"

#include <QColorDialog>

namespace fw {

namespace {

class QtColorPicker : public ColorPickerService {
public:
    bool PickColor(QWidget* parent, std::string const& prompt, RGBColor initial, RGBColor* chosen) override
    {
        QColor c = QColorDialog::getColor(ToQColor(initial), parent, QString::fromStdString(prompt));
        if (!c.isValid())
            return false;
        *chosen = FromQColor(c);
        return true;
    }
};

QtColorPicker gQtColorPicker;
ColorPickerService* gColorPicker = &gQtColorPicker;

} // namespace

ColorPickerService& ColorPicker()
{
    return *gColorPicker;
}

ColorPickerService* InstallColorPickerService(ColorPickerService* service)
{
    ColorPickerService* old = gColorPicker;
    gColorPicker = service != nullptr ? service : &gQtColorPicker;
    return old;
}

} // namespace fw
