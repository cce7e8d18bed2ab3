// The class registry of the program's layouts: the framework's classes, then
// the program's own in the registry's order. Each factory builds its class
// from the pane information and the layout's properties of the pane (see
// platform/ui/FrameworkClasses.cpp for their names). Classes of windows and
// views not built yet register here as they come.
#include "shell/QuarryviewUI.h"

#include "controls/ColorPanes.h"
#include "controls/ControlFixes.h"
#include "controls/HelpButtons.h"
#include "controls/LanEditText.h"
#include "controls/Popups.h"
#include "controls/ReadOnlyText.h"
#include "controls/Separators.h"
#include "controls/TextFields.h"
#include "controls/TrafficLights.h"
#include "dialogs/AccessDialogClasses.h"
#include "dialogs/DialogClasses.h"
#include "dialogs/ModalDialogClasses.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/LayerPanes.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Registry.h"
#include "shell/MainWindow.h"
#include "shell/TextTraitsTable.h"
#include "shell/WindowHooks.h"
#include "views/AboutBox.h"
#include "views/DockViews.h"
#include "views/FloatingWindows.h"
#include "views/RoamView.h"
#include "views/SatelliteViews.h"
#include "views/ToolBars.h"
#include "views/ToolsView.h"

namespace {

using P = fw::PaneInfo const&;
using W = QWidget*;

// Serves panes alone: a commander's factory takes the window instead of pane information and a
// parent, so CTabGroup below goes to fw::RegisterCommanderClass directly.
void Register(fw::ClassIDT id, fw::PaneFactory f)
{
    fw::RegisterPaneClass(id, std::move(f));
}

// An index past the end gives kNoGraphic, so a layout may list fewer graphics than the class
// takes. With icons of {500}, entry 0 is 500 and entry 1 is kNoGraphic; with an empty list both
// are kNoGraphic.
int ListAt(std::vector<int32_t> const& list, size_t i)
{
    return i < list.size() ? list[i] : fw::kNoGraphic;
}

// The layout's menu, or none when the layout lists no items.
std::unique_ptr<fw::Menu> OptionalMenu()
{
    // The test is whether the property is there, not how many items it has. The null goes on to
    // the bevel buttons' constructors as their menu argument.
    return fw::LayoutProperty("items").isValid() ? fw::LayoutMenuOfItems() : nullptr;
}

// The limit holds at 255 characters unless the layout names another.
int MaxChars()
{
    return fw::LayoutInt("maxChars", 255);
}

// Works on the finished control and hands the same pointer back, so that a factory can wrap its
// new expression and return the result in one statement.
template <class T>
T* WithRange(T* c)
{
    fw::ApplyLayoutRange(c);
    return c;
}

// The text goes in after construction, because the field classes wrapped here take their character
// limit and traits in the constructor but not their text.
template <class T>
T* WithText(T* field)
{
    field->SetText(fw::LayoutText());
    return field;
}

// Fills the popup before it applies the range, so the range meets a popup that already has its
// items; the other way round it would be applied to an empty list.
template <class T>
T* WithItems(T* popup)
{
    for (std::string const& s : fw::LayoutStringList("items"))
        popup->AppendItem(s);
    return WithRange(popup);
}

} // namespace

// Registering builds no pane: it hands over factories that run later. The fw::Layout calls inside
// them name no pane, so they answer for the pane being built at that moment and belong inside a
// factory, not beside the Register calls.
void CQuarryviewUI::RegisterClasses()
{
    fw::RegisterFrameworkClasses();
    RegisterApplicationTextTraits();

    Register(fw::FourCharCode("NSVW"), [](P i, W p) -> QWidget* { return new fw::View(i, p); });
    // The value is the starting state, open or closed. The message is what the dispatcher's
    // DisclosePanel acts on, such as 6030 for the dot-gain window's first panel.
    Register(CDisclosureTriangle::class_ID, [](P i, W p) -> QWidget* {
        return new CDisclosureTriangle(i, fw::LayoutValueMessage(), fw::LayoutInt("value"), p);
    });
    Register(CStdPopupMenu::class_ID,
             [](P i, W p) -> QWidget* { return WithItems(new CStdPopupMenu(i, fw::LayoutValueMessage(), p)); });
    Register(COffscreenView::class_ID, [](P i, W p) -> QWidget* { return new COffscreenView(i, p); });
    // 'txbt' and 'txtv' are the framework's (RegisterFrameworkClasses).
    Register(CTextButton::class_ID, [](P i, W p) -> QWidget* {
        return WithRange(new CTextButton(i, fw::LayoutValueMessage(), fw::LayoutText(), fw::LayoutTextTraits(), p));
    });
    // The order of the layout's icons list matters: the first two entries go to the constructor by
    // position and later ones are ignored.
    Register(CCicnButton::class_ID, [](P i, W p) -> QWidget* {
        auto icons = fw::LayoutIntList("icons");
        return new CCicnButton(i, fw::LayoutValueMessage(), ListAt(icons, 0), ListAt(icons, 1), p);
    });
    Register(CPicture::class_ID,
             [](P i, W p) -> QWidget* { return new CPicture(i, fw::LayoutInt("pictureID", fw::kNoGraphic), p); });
    Register(CPopupButton::class_ID,
             [](P i, W p) -> QWidget* { return WithItems(new CPopupButton(i, fw::LayoutValueMessage(), p)); });
    Register(CLanEditText::class_ID, [](P i, W p) -> QWidget* {
        return WithText(
            new CLanEditText(i, fw::LayoutSuperCommander(), fw::LayoutTextTraits(), MaxChars(), nullptr, p));
    });
    Register(CEditText::class_ID, [](P i, W p) -> QWidget* {
        auto* field = new CEditText(i, fw::LayoutSuperCommander(), fw::LayoutTextTraits(), MaxChars(), nullptr, p);
        // A number field whose layout names a message tells its listeners
        // of every change the operator types (the ink limits, the grid, the
        // tone-curve points, the spectral samples); what the program writes
        // into it is not a change of the operator's.
        field->SetValueMessage(fw::LayoutValueMessage());
        // Without a message there is nothing to broadcast, so no connection is made. The field is
        // also the connection's context object: Qt drops the connection when the field is
        // destroyed, so the captured pointer is not used after that.
        if (field->GetValueMessage() != fw::msg_Nothing)
            QObject::connect(field, &QLineEdit::textEdited, field, [field] { field->BroadcastValueMessage(); });
        // Qt sends textEdited for typing and not for text the program sets, so filling in the
        // layout's text after connecting sends no message.
        return WithText(field);
    });
    Register(CNoEditText::class_ID, [](P i, W p) -> QWidget* {
        return WithText(new CNoEditText(i, fw::LayoutSuperCommander(), fw::LayoutTextTraits(), MaxChars(), p));
    });
    Register(CHelpEditText::class_ID, [](P i, W p) -> QWidget* {
        return WithText(new CHelpEditText(i, fw::LayoutSuperCommander(), fw::LayoutTextTraits(), MaxChars(), p));
    });
    // Gets neither a character limit nor the layout's text, unlike the fields above.
    Register(CStyleEditText::class_ID, [](P i, W p) -> QWidget* {
        return new CStyleEditText(i, fw::LayoutSuperCommander(), fw::LayoutTextTraits(), p);
    });
    Register(CHelpPushButton::class_ID,
             [](P i, W p) -> QWidget* { return new CHelpPushButton(i, fw::LayoutValueMessage(), fw::LayoutText(), p); });
    Register(CHelpStdButton::class_ID,
             [](P i, W p) -> QWidget* { return new CHelpStdButton(i, fw::LayoutValueMessage(), fw::LayoutText(), p); });
    Register(CHelpBevelButton::class_ID, [](P i, W p) -> QWidget* {
        // The button takes over the optional menu through its unique_ptr. A contentGraphic of 0,
        // which is also the default, leaves the face unset.
        auto* b = new CHelpBevelButton(i, fw::LayoutValueMessage(), fw::BevelBehavior(fw::LayoutBevelBehavior()),
                                       fw::LayoutText(), OptionalMenu(), fw::LayoutInt("currentMenuItem"), p);
        // A face the button shows until the program sets one.
        if (int const face = fw::LayoutInt("contentGraphic", 0); face > 0)
            b->SetContentGraphic(fw::kGraphicColorIcon, face);
        return b;
    });
    Register(CHelpCicnButton::class_ID, [](P i, W p) -> QWidget* {
        auto icons = fw::LayoutIntList("icons");
        return new CHelpCicnButton(i, fw::LayoutValueMessage(), ListAt(icons, 0), ListAt(icons, 1), p);
    });
    Register(CHelpToggleButton::class_ID, [](P i, W p) -> QWidget* {
        auto g = fw::LayoutIntList("graphics");
        // The five graphics go by position; a list of {10, 11, 12} gives 10, 11, 12 and then
        // kNoGraphic twice.
        fw::ToggleGraphics graphics{ListAt(g, 0), ListAt(g, 1), ListAt(g, 2), ListAt(g, 3), ListAt(g, 4)};
        return new CHelpToggleButton(i, fw::LayoutValueMessage(), fw::LayoutGraphicsType(), graphics,
                                     fw::LayoutInt("value"), p);
    });
    Register(CStaticText::class_ID,
             [](P i, W p) -> QWidget* { return new CStaticText(i, fw::LayoutText(), fw::LayoutTextTraits(), p); });
    fw::RegisterCommanderClass(CTabGroup::class_ID, [](fw::Window* w) -> fw::Commander* { return new CTabGroup(w); });
    Register(CSeparatorDrag::class_ID, [](P i, W p) -> QWidget* { return new CSeparatorDrag(i, p); });
    Register(CSeparatorMove::class_ID, [](P i, W p) -> QWidget* { return new CSeparatorMove(i, p); });
    Register(CColorView::class_ID, [](P i, W p) -> QWidget* { return new CColorView(i, p); });
    Register(CColorPane::class_ID, [](P i, W p) -> QWidget* { return new CColorPane(i, p); });
    Register(COpaqueControl::class_ID,
             [](P i, W p) -> QWidget* { return new COpaqueControl(i, fw::LayoutValueMessage(), p); });
    Register(CPageBevelButton::class_ID, [](P i, W p) -> QWidget* {
        return new CPageBevelButton(i, fw::LayoutValueMessage(), fw::BevelBehavior(fw::LayoutBevelBehavior()),
                                    OptionalMenu(), fw::LayoutInt("currentMenuItem"), p);
    });
    Register(CGAColorSwatchControl::class_ID, [](P i, W p) -> QWidget* {
        return new CGAColorSwatchControl(i, fw::LayoutValueMessage(), {}, fw::LayoutString("prompt"), p);
    });
    // 30 to 63: the windows and views, as they are built.
    Register(CMainWindow::class_ID, [](P i, W) -> QWidget* { return new CMainWindow(i, fw::LayoutSuperCommander()); });
    Register(CTrafficLights::class_ID, [](P i, W p) -> QWidget* { return new CTrafficLights(i, p); });
    RegisterSatelliteViewClasses();
    // 65, 66: the dock (with 'FNAV'); 43 to 46: the tool bars.
    RegisterDockClasses();
    RegisterToolBarClasses();
    // Like the main window's factory, this one leaves the parent it is offered unused and passes
    // the super commander instead.
    Register(CAboutQuarryviewDialog::class_ID,
             [](P i, W) -> QWidget* { return new CAboutQuarryviewDialog(i, fw::LayoutSuperCommander()); });
    RegisterRoamViewClass();
    RegisterToolsPaletteClasses();
    RegisterFloatingWindowClasses();
    RegisterAccessDialogClasses();
    // 68 to 87: the management dialogs, as they are built.
    RegisterDialogClasses();
    RegisterModalDialogClasses();
    RegisterMainWindowClasses();
}
