#include "platform/ui/ColorPicker.h"

#include "platform/ui/Service.h"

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
ServiceSlot<ColorPickerService> gColorPicker(&gQtColorPicker);

} // namespace

ColorPickerService& ColorPicker()
{
    return gColorPicker.Get();
}

ColorPickerService* InstallColorPickerService(ColorPickerService* service)
{
    return gColorPicker.Install(service);
}

} // namespace fw
