// The pane classes the selection window's and the crop dialog's layouts
// name, registered as the program registers them, for the suites of the
// rectangle entry (the dialogs' and the floating windows').
#pragma once

#include "controls/ControlFixes.h"
#include "controls/HelpButtons.h"
#include "controls/Popups.h"
#include "dialogs/DialogTestSupport.h"
#include "controls/TextFields.h"
#include "dialogs/SelectionDialogs.h"
#include "platform/ui/LayerPanes.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Registry.h"

#include <string>
#include <vector>

namespace selection_test {

// A list that is empty or too short gives fw::kNoGraphic for the missing places, so the creators
// below may ask for fixed positions without checking the size. With {128}, place 0 gives 128 and
// place 1 gives kNoGraphic.
inline int ListAt(std::vector<int32_t> const& list, size_t i)
{
    return i < list.size() ? list[i] : fw::kNoGraphic;
}

// Must run before a layout naming these classes is built. The fw::Layout calls stand inside the
// creators, so they read their values when a pane is made, not at registration.
inline void RegisterEntryClasses()
{
    dialog_test::RegisterClasses();
    fw::RegisterPaneClass(CEditText::class_ID, [](fw::PaneInfo const& i, QWidget* p) -> QWidget* {
        auto* field = new CEditText(i, fw::LayoutSuperCommander(), fw::LayoutTextTraits(), fw::LayoutInt("maxChars", 255),
                                    nullptr, p);
        // The constructor is not given the layout's text, so it is put in afterwards.
        field->SetText(fw::LayoutText());
        return field;
    });
    fw::RegisterPaneClass(CStaticText::class_ID, [](fw::PaneInfo const& i, QWidget* p) -> QWidget* {
        return new CStaticText(i, fw::LayoutText(), fw::LayoutTextTraits(), p);
    });
    fw::RegisterPaneClass(CHelpCicnButton::class_ID, [](fw::PaneInfo const& i, QWidget* p) -> QWidget* {
        auto icons = fw::LayoutIntList("icons");
        return new CHelpCicnButton(i, fw::LayoutValueMessage(), ListAt(icons, 0), ListAt(icons, 1), p);
    });
    fw::RegisterPaneClass(CHelpToggleButton::class_ID, [](fw::PaneInfo const& i, QWidget* p) -> QWidget* {
        auto g = fw::LayoutIntList("graphics");
        // Five graphics in list order; a list of three leaves the last two as kNoGraphic instead
        // of reading past its end.
        fw::ToggleGraphics graphics{ListAt(g, 0), ListAt(g, 1), ListAt(g, 2), ListAt(g, 3), ListAt(g, 4)};
        return new CHelpToggleButton(i, fw::LayoutValueMessage(), fw::LayoutGraphicsType(), graphics,
                                     fw::LayoutInt("value"), p);
    });
    fw::RegisterPaneClass(CDisclosureTriangle::class_ID, [](fw::PaneInfo const& i, QWidget* p) -> QWidget* {
        return new CDisclosureTriangle(i, fw::LayoutValueMessage(), fw::LayoutInt("value"), p);
    });
    RegisterSelectionDialogClasses();
}

} // namespace selection_test
