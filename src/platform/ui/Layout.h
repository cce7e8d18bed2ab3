// Windows, dialogs, views and printouts built from their layouts.
//
// A layout is a Qt Designer file, "layouts/<id>.ui" in the resource folder.
// Each widget of the file names its framework class by a four-character
// "classID" property and carries its pane information as properties
// ("paneID", "userCon", "bindings": any of "left top right bottom"), and a
// control its "valueMessage". Frames are absolute: a layout holds no Qt
// layouts. The loader builds every widget through the pane class registry
// (Registry.h) from that information, never by the Qt class the file names;
// the Qt class only lets Designer show the file.
//
// The root of a window layout may also carry:
//   "links"        pane IDs of the controls its listener hears (the control
//                  links of the layout, in order), e.g. "1 2 3";
//   "tabGroup"     the class ID of a commander made for the window ('tabg',
//                  'FTAB'): the window's fields answer to it;
//   "defaultButton", "cancelButton": pane IDs of a dialog's buttons.
//
// A factory needs more than the pane information (the super commander, a
// title, text traits, a value): it reads the layout's properties of the pane
// being built with LayoutProperty and friends.
#pragma once

#include "platform/ui/Commander.h"
#include "platform/ui/Pane.h"
#include "platform/ui/Types.h"

#include <QPointer>
#include <QUiLoader>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace fw {

class Broadcaster;
class Listener;
class View;
class Window;

// The folder of the layouts ("<resource folder>/layouts/"), or the one a test
// set (empty: back to the shipped one). Always ends with "/".
std::string LayoutFolder();
void SetLayoutFolder(std::string const& folder);
std::string LayoutPath(int resID);

// The properties of the pane being built (inside a factory called by the
// loader); an invalid variant outside a load or for a property the pane does
// not have.
QVariant LayoutProperty(char const* name);
int32_t LayoutInt(char const* name, int32_t fallback = 0);
std::string LayoutString(char const* name, std::string const& fallback = {});
bool LayoutBool(char const* name, bool fallback = false);
// A list of numbers: "1 2 3" or "1,2,3".
std::vector<int32_t> LayoutIntList(char const* name);
// A list of texts, one a line (Designer's string list or a text with line feeds).
std::vector<std::string> LayoutStringList(char const* name);
// The common properties of the framework's classes (FrameworkClasses.cpp):
// "valueMessage", "text", "textTraits", "graphicsType" ('cicn' unless
// given), "behavior" ("push", "toggle", "sticky": a BevelBehavior as int),
// "items" as a menu.
MessageT LayoutValueMessage();
std::string LayoutText();
ResIDT LayoutTextTraits();
uint32_t LayoutGraphicsType();
int LayoutBevelBehavior();
std::unique_ptr<class Menu> LayoutMenuOfItems();
// "minValue", "maxValue" and "value" where the layout gives them, without a
// broadcast.
void ApplyLayoutRange(class Control* control);

// The commander a commander pane of the layout answers to: that of the
// nearest view around it that hosts one (LayoutCommanderHost), else the
// window's tab group, else the window, else the super commander given to
// the load.
Commander* LayoutSuperCommander();

// Four characters of a layout's text ('cbox' or cbox); 0 unless exactly four.
ClassIDT ClassIDOfText(QString const& text);
// "left top right bottom" in any order and spacing; unknown words are ignored.
FrameBinding ParseBindings(QString const& text);

// Commanders that layouts name by class ID (the tab groups): made for their
// window, owned by it, with the window as super commander.
using CommanderFactory = std::function<Commander*(Window* window)>;
void RegisterCommanderClass(ClassIDT classID, CommanderFactory factory);
bool IsCommanderClassRegistered(ClassIDT classID);
void ForgetCommanderClasses();
Commander* CreateCommander(ClassIDT classID, Window* window);
// The commander made for the window from its "tabGroup" (null: none).
Commander* GetWindowTabGroup(Window* window);

// Panes that complete themselves once the whole layout is built (a dialog
// finds its buttons, a scroller its scrolled view). Called sub-panes first.
class LayoutFinish {
public:
    virtual ~LayoutFinish() = default;
    virtual void FinishCreateSelf() = 0;
};

// A view whose commander panes answer to a commander of its own (a view with
// a tab group): the loader gives that commander to the panes built inside.
class LayoutCommanderHost {
public:
    virtual ~LayoutCommanderHost() = default;
    virtual Commander* GetInnerCommander() const = 0;
};

// The loader of one layout file.
class LayoutLoader : public QUiLoader {
public:
    explicit LayoutLoader(Commander* superCommander = nullptr);
    ~LayoutLoader() override;

    // The root widget of the file, or null (see ErrorText) when the file is
    // missing or unreadable, holds a Qt layout, or names a class ID that is
    // not registered or a pane that cannot be built.
    QWidget* Load(std::string const& path, QWidget* parent = nullptr);
    std::string const& ErrorText() const { return m_Error; }

    QWidget* createWidget(QString const& className, QWidget* parent = nullptr, QString const& name = {}) override;

private:
    struct SWidgetProps {
        QVariantMap props;
        bool root = false;
    };
    bool ReadProperties(std::string const& path);
    void Fail(std::string const& what);

    Commander* m_Super;
    std::string m_Path;
    std::map<QString, SWidgetProps> m_Props;
    std::vector<QPointer<QWidget>> m_Built;
    Window* m_Window = nullptr;
    Commander* m_TabGroup = nullptr;
    std::string m_Error;
};

// The pane IDs the layout links to its listener ("links"), as loaded.
std::vector<PaneIDT> GetLinkedPaneIDs(QWidget* root);
// Adds the listener to every broadcaster the root's links name; a linked
// pane that is missing or no broadcaster throws Error(err_NilPointer).
void LinkListenerToControls(Listener* listener, QWidget* root);

// A window of layout resID whose commands go to superCommander; null when it
// cannot be made (the reason is on standard error and in LastLayoutError).
// Its pane ID is the layout's number unless the layout gives one.
Window* MakeWindow(int resID, Commander* superCommander);
// A view or printout of layout resID, in no window yet; null as above.
View* MakeView(int resID, QWidget* parent = nullptr);
// Why the last MakeWindow or MakeView of this thread failed (file and pane).
std::string const& LastLayoutError();

// The windows, front to back: the active window, then the others as the
// platform lists them. Windows on their way out (DeleteWindow) are left out.
std::vector<Window*> WindowList();
// The first window of the list with that pane ID; null when none.
Window* FindWindowByID(PaneIDT resID);

// Deletes a window that may be deleting itself (its own button's command is
// on the stack): it is hidden and left out of the window list at once and
// destroyed when the event in progress has ended.
void DeleteWindow(QWidget* window);

// The pane of that ID and class, or Error(code) naming the ID: a fault of the
// window's layout.
template <class T>
T* GetPane(QWidget* root, PaneIDT id, uint32_t code = err_NilPointer)
{
    T* pane = FindPaneByID<T>(root, id);
    if (pane == nullptr)
        throw Error(code, "pane " + std::to_string(id) + " is missing or of another class");
    return pane;
}

} // namespace fw
