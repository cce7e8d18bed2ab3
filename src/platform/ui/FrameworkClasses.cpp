// The factories of the framework's pane classes. Each builds its pane from
// the pane information and the layout's properties of the pane:
//   every control   "valueMessage", "value", "minValue", "maxValue"
//   titles          "text" (buttons, captions, text views), "title" (group boxes)
//   text            "textTraits" (a text traits number), "maxChars" (fields)
//   graphics        "icons" (normal, pushed), "graphics" (a toggle's five
//                   numbers), "graphicsType" (four characters, 'cicn' unless
//                   given), "pictureID", "iconID"
//   lists           "items" (popups, list boxes, tabs, popup buttons)
//   others          "scrollingView", "primary", "readOnly", "behavior"
//                   ("push", "toggle", "sticky"), "indeterminate",
//                   "doubleClickMessage"
#include "platform/ui/BevelButton.h"
#include "platform/ui/DialogBox.h"
#include "platform/ui/EditText.h"
#include "platform/ui/GraphicControls.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/LayerPanes.h"
#include "platform/ui/Registry.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/TableView.h"

namespace fw {

namespace {

// Lets a layout give fewer numbers than a pane can use: with the list {128}, index 0 gives 128 and
// index 1 gives the fallback instead of reading past the end.
int ListAt(std::vector<int32_t> const& list, size_t i, int fallback = kNoGraphic)
{
    return i < list.size() ? list[i] : fallback;
}

// Applies the layout's value and range to a control whose constructor was not given them, and
// returns the same pointer with its own type, so that it can wrap a new expression inside a
// factory.
template <class T>
T* WithRange(T* c)
{
    ApplyLayoutRange(c);
    return c;
}

MessageT ValueMessage()
{
    return LayoutValueMessage();
}

std::string Text()
{
    return LayoutText();
}

ResIDT Traits()
{
    return LayoutTextTraits();
}

uint32_t GraphicsType()
{
    return LayoutGraphicsType();
}

// LayoutBevelBehavior hands the choice over as an int made from one of three enumerators, so the
// cast back always yields one of them.
BevelBehavior Behavior()
{
    return BevelBehavior(LayoutBevelBehavior());
}

std::unique_ptr<Menu> MenuOfItems()
{
    return LayoutMenuOfItems();
}

// The parameter is a reference to an array of exactly five characters, four and the terminator, so
// a literal of another length does not compile.
void Register(char const (&id)[5], PaneFactory f)
{
    RegisterPaneClass(FourCharCode(id), std::move(f));
}

} // namespace

// Without the property the message is msg_Nothing, the value that ColorSwatch, for one, takes as a
// reason not to broadcast.
MessageT LayoutValueMessage()
{
    return LayoutInt("valueMessage", msg_Nothing);
}

std::string LayoutText()
{
    return LayoutString("text");
}

ResIDT LayoutTextTraits()
{
    return ResIDT(LayoutInt("textTraits", 0));
}

// A type of zero counts as not given and becomes the colour icon type.
uint32_t LayoutGraphicsType()
{
    ClassIDT type = ClassIDOfText(QString::fromStdString(LayoutString("graphicsType")));
    return type != 0 ? type : kGraphicColorIcon;
}

// Any text other than "toggle" or "sticky", a misspelt one included, gives a push button without
// complaint.
int LayoutBevelBehavior()
{
    std::string b = LayoutString("behavior", "push");
    return int(b == "toggle" ? BevelBehavior::Toggle : b == "sticky" ? BevelBehavior::Sticky : BevelBehavior::Push);
}

// The menu is made before the items are read, so the caller gets a menu, never null, even when
// there is nothing to append. Items keep the order of the list.
std::unique_ptr<Menu> LayoutMenuOfItems()
{
    auto menu = std::make_unique<Menu>();
    for (std::string const& s : LayoutStringList("items"))
        menu->AppendItem(s);
    return menu;
}

// Works on a finished control, so it can follow any constructor. Only properties the layout really
// has are applied; the others keep what the constructor set.
void ApplyLayoutRange(Control* c)
{
    // Keeps listeners from taking the setting up of the control for a change made by the operator.
    StopBroadcastingScope quiet(*c);
    // Presence is tested rather than the number, so an explicit 0 is applied while a missing
    // property is not. The limits go in before the value, which is then set under the layout's
    // range and not under the constructor's.
    if (LayoutProperty("minValue").isValid())
        c->SetMinValue(LayoutInt("minValue"));
    if (LayoutProperty("maxValue").isValid())
        c->SetMaxValue(LayoutInt("maxValue"));
    if (LayoutProperty("value").isValid())
        c->SetValue(LayoutInt("value"));
}

// Only stores the factories. Each lambda captures nothing and reads the layout's properties when
// it is called, so the properties must be those of the pane being built at that moment. Factories
// whose constructors take the value and limits pass them directly; several others go through
// WithRange.
void RegisterFrameworkClasses()
{
    using P = PaneInfo const&;
    using W = QWidget*;

    Register("ascr", [](P i, W p) -> QWidget* { return new ActiveScroller(i, LayoutInt("scrollingView"), p); });
    Register("scrl", [](P i, W p) -> QWidget* { return new Scroller(i, LayoutInt("scrollingView"), p); });
    // The "icons" list is positional: the first number is the normal graphic, the second the
    // pushed one. Either may be missing.
    Register("butn", [](P i, W p) -> QWidget* {
        auto icons = LayoutIntList("icons");
        return new GraphicButton(i, ValueMessage(), GraphicsType(), ListAt(icons, 0), ListAt(icons, 1), p);
    });
    Register("sclv", [](P i, W p) -> QWidget* { return new ScrollerView(i, LayoutInt("scrollingView"), p); });
    Register("capt", [](P i, W p) -> QWidget* { return new StaticText(i, Text(), Traits(), p); });
    // A layout without "maxValue" gets 100 as the upper limit.
    Register("slid", [](P i, W p) -> QWidget* {
        return new Slider(i, ValueMessage(), LayoutInt("value"), LayoutInt("minValue"), LayoutInt("maxValue", 100), p);
    });
    Register("cicn", [](P i, W p) -> QWidget* {
        auto icons = LayoutIntList("icons");
        return new CicnButton(i, ValueMessage(), ListAt(icons, 0), ListAt(icons, 1), p);
    });
    Register("pbut", [](P i, W p) -> QWidget* { return new PushButton(i, ValueMessage(), Text(), p); });
    Register("cpan", [](P i, W p) -> QWidget* { return WithRange(new ControlPane(i, ValueMessage(), p)); });
    Register("cbox", [](P i, W p) -> QWidget* {
        return new CheckBox(i, ValueMessage(), Text(), LayoutInt("value"), p);
    });
    // The constructor takes no text, so the field is filled afterwards. Its limit is 255
    // characters unless "maxChars" says otherwise.
    Register("etxt", [](P i, W p) -> QWidget* {
        auto* e = new EditText(i, LayoutSuperCommander(), Traits(), LayoutInt("maxChars", 255), nullptr, p);
        e->SetText(Text());
        return e;
    });
    // The items go in before WithRange, so that the layout's value is set on a menu that is
    // already filled.
    Register("popm", [](P i, W p) -> QWidget* {
        auto* m = new PopupMenu(i, ValueMessage(), p);
        for (std::string const& s : LayoutStringList("items"))
            m->AppendItem(s);
        return WithRange(m);
    });
    Register("eras", [](P i, W p) -> QWidget* { return new EraseAttachment(i, p); });
    Register("rbut", [](P i, W p) -> QWidget* {
        return new RadioButton(i, ValueMessage(), Text(), LayoutInt("value"), p);
    });
    Register("gbox", [](P i, W p) -> QWidget* {
        return new GroupBox(i, LayoutString("title"), LayoutBool("primary", true), p);
    });
    Register("radg", [](P i, W p) -> QWidget* { return new RadioGroup(i, p); });
    // Here a missing "value" means 1, not the plain default used for check boxes and radio
    // buttons.
    Register("pgbx", [](P i, W p) -> QWidget* {
        return new PopupGroupBox(i, ValueMessage(), LayoutStringList("items"), LayoutInt("value", 1), p);
    });
    // 'tabg' is a commander, made for its window (RegisterCommanderClass).
    Register("htab", [](P i, W p) -> QWidget* { return new HierarchyTable(i, p); });
    Register("tbgv", [](P i, W p) -> QWidget* { return new TabGroupView(i, LayoutSuperCommander(), p); });
    Register("icnp", [](P i, W p) -> QWidget* { return new IconPane(i, LayoutInt("iconID", kNoGraphic), p); });
    // The five numbers stand in the order of the ToggleGraphics fields. A list {200, 201, 202}
    // gives on 200, onPressed 201 and off 202, and leaves offPressed and transition at kNoGraphic.
    Register("tbut", [](P i, W p) -> QWidget* {
        auto g = LayoutIntList("graphics");
        ToggleGraphics graphics{ListAt(g, 0), ListAt(g, 1), ListAt(g, 2), ListAt(g, 3), ListAt(g, 4)};
        return new ToggleButton(i, ValueMessage(), GraphicsType(), graphics, LayoutInt("value"), p);
    });
    Register("offv", [](P i, W p) -> QWidget* { return new OffscreenView(i, p); });
    Register("view", [](P i, W p) -> QWidget* { return new View(i, p); });
    Register("pane", [](P i, W p) -> QWidget* { return new PlainPane(i, p); });
    // The parent is ignored: a window is tied to its commander instead of to an enclosing pane.
    Register("wind", [](P i, W) -> QWidget* { return new Window(i, LayoutSuperCommander()); });
    Register("pict", [](P i, W p) -> QWidget* { return new Picture(i, LayoutInt("pictureID", kNoGraphic), p); });
    // As with the popup menu, the items come before the range and value. A missing
    // "doubleClickMessage" sets msg_Nothing.
    Register("lbox", [](P i, W p) -> QWidget* {
        auto* l = new ListBox(i, ValueMessage(), p);
        for (std::string const& s : LayoutStringList("items"))
            l->AppendItem(s);
        l->SetDoubleClickMessage(LayoutInt("doubleClickMessage", msg_Nothing));
        return WithRange(l);
    });
    Register("picd", [](P i, W p) -> QWidget* {
        return new PictureControl(i, ValueMessage(), LayoutInt("pictureID", kNoGraphic), p);
    });
    Register("cbgb", [](P i, W p) -> QWidget* {
        return new CheckBoxGroupBox(i, ValueMessage(), LayoutString("title"), LayoutInt("value"), p);
    });
    Register("plac", [](P i, W p) -> QWidget* { return new PlaceHolder(i, p); });
    Register("prnt", [](P i, W p) -> QWidget* { return new Printout(i, p); });
    RegisterCommanderClass(FourCharCode("tabg"), [](Window* w) -> Commander* { return new TabGroup(w); });

    // Landed framework classes the registry's second list names.
    Register("txbt", [](P i, W p) -> QWidget* { return WithRange(new TextButton(i, ValueMessage(), Text(), Traits(), p)); });
    // Read-only unless the layout says otherwise, so an editable view needs an explicit false.
    Register("txtv", [](P i, W p) -> QWidget* { return new TextEditView(i, Text(), LayoutBool("readOnly", true), p); });

    // Kinds the lists omit.
    Register("dlog", [](P i, W) -> QWidget* { return new DialogBox(i, LayoutSuperCommander()); });
    Register("mpvw", [](P i, W p) -> QWidget* { return new MultiPanelView(i, p); });
    Register("tabs", [](P i, W p) -> QWidget* {
        return new TabsControl(i, ValueMessage(), LayoutStringList("items"), LayoutInt("value", 1), p);
    });
    // WithRange runs after construction, so a toggle or sticky button can start with the value the
    // layout gives.
    Register("bevl", [](P i, W p) -> QWidget* { return WithRange(new BevelButton(i, ValueMessage(), Behavior(), Text(), p)); });
    // Always a push button, whatever "behavior" says. Its "value" names the current menu item and
    // not the control's value, which is why it does not go through WithRange, and the menu has to
    // be set before an item in it can be made current.
    Register("popb", [](P i, W p) -> QWidget* {
        auto* b = new BevelButton(i, ValueMessage(), BevelBehavior::Push, Text(), p);
        b->SetMenu(MenuOfItems());
        b->SetCurrentMenuItem(LayoutInt("value", 0));
        return b;
    });
    // The bar takes value, limits and the indeterminate flag in its constructor; the upper limit
    // is 100 when the layout gives none.
    Register("prgb", [](P i, W p) -> QWidget* {
        return new ProgressBar(i, LayoutInt("value"), LayoutInt("minValue"), LayoutInt("maxValue", 100),
                               LayoutBool("indeterminate"), p);
    });
    Register("chas", [](P i, W p) -> QWidget* { return new ChasingArrows(i, p); });
    Register("focb", [](P i, W p) -> QWidget* { return new FocusBorder(i, p); });
}

} // namespace fw
