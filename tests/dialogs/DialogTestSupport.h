// What the dialogs' suites share: the classes their layouts name, registered
// as the program registers them, and a modal driver that runs a list of
// steps.
#pragma once

#include "controls/Popups.h"
#include "controls/ReadOnlyText.h"
#include "dialogs/DialogClasses.h"
#include "dialogs/FilterDialogs.h"
#include "platform/ui/DialogBox.h"
#include "platform/ui/LayerPanes.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Registry.h"

#include <functional>
#include <vector>

namespace dialog_test {

inline void RegisterClasses()
{
    fw::ForgetPaneClasses();
    fw::ForgetCommanderClasses();
    fw::RegisterFrameworkClasses();
    fw::RegisterPaneClass(CPopupButton::class_ID, [](fw::PaneInfo const& i, QWidget* p) -> QWidget* {
        auto* popup = new CPopupButton(i, fw::LayoutValueMessage(), p);
        for (std::string const& s : fw::LayoutStringList("items"))
            popup->AppendItem(s);
        fw::ApplyLayoutRange(popup);
        return popup;
    });
    fw::RegisterPaneClass(CNoEditText::class_ID, [](fw::PaneInfo const& i, QWidget* p) -> QWidget* {
        return new CNoEditText(i, fw::LayoutSuperCommander(), fw::LayoutTextTraits(), fw::LayoutInt("maxChars", 255), p);
    });
    fw::RegisterPaneClass(CStyleEditText::class_ID, [](fw::PaneInfo const& i, QWidget* p) -> QWidget* {
        return new CStyleEditText(i, fw::LayoutSuperCommander(), fw::LayoutTextTraits(), p);
    });
    RegisterDialogClasses();
}

// A modal loop's operator: step i runs steps[i] (which may press buttons and
// answer a message); past the list the loop gets nothing.
using Step = std::function<fw::MessageT(fw::Window* dialog)>;
inline void DriveModal(std::vector<Step> steps)
{
    fw::ModalDialogHandler::SetTestDriver(
        [steps = std::move(steps)](fw::Window* dialog, int step) -> fw::MessageT {
            return step < int(steps.size()) ? steps[size_t(step)](dialog) : fw::msg_Nothing;
        },
        40);
}

} // namespace dialog_test
