#include "platform/ui/ColorPicker.h"

#include "platform/ui/Service.h"

#include <QColorDialog>
#include <QWidget>

namespace fw {

namespace {

class QtColorPicker : public ColorPickerService {
public:
    bool PickColor(QWidget* parent, std::string const& prompt, RGBColor initial, RGBColor* chosen) override
    {
        // The dialog belongs to the asker's window, never to the asking
        // control: a control is disabled and enabled as the program's state
        // changes (its window losing the focus to this very dialog does
        // that), and a dialog inside a disabled control is disabled with it,
        // modal and deaf to its own buttons.
        QWidget* owner = parent != nullptr ? parent->window() : nullptr;
        QColor c = QColorDialog::getColor(ToQColor(initial), owner, QString::fromStdString(prompt));
        // The keyboard goes back to the window that asked.
        if (owner != nullptr && owner->isVisible())
            owner->activateWindow();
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
