/*
 * Builds windows and views from Designer files chosen by layout number, and keeps the commanders,
 * links and window list that go with them. A load reads its file twice: the first pass gathers the
 * widgets' properties, because Qt's loader hands createWidget only a class name, a parent and a
 * name; in the second Qt walks the tree and createWidget makes the panes through the pane
 * registry. While a pane is being made, gBuilding points at its properties and super commander,
 * and the Layout... readers answer from there. The first failure is kept and a partly built tree
 * is deleted, so a caller gets a whole layout or null. Panes are finished last, after the tree
 * stands and the root's links are checked.
 */
#include "platform/ui/Layout.h"

#include "platform/FileSystem.h"
#include "platform/ui/Broadcaster.h"
#include "platform/ui/Control.h"
#include "platform/ui/Registry.h"
#include "platform/ui/View.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QRect>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <iostream>
#include <memory>

namespace fw {

namespace {

std::string gLayoutFolder;
thread_local std::string gLastError;

// The pane being built and the load it belongs to.
struct SBuilding {
    // Points into the loader's own property map, so it is good only while that loader is building
    // the pane.
    QVariantMap const* props = nullptr;
    Commander* super = nullptr;
};
// Set by createWidget around CreatePane and put back afterwards. It is per thread, like the last
// error, so a load on one thread does not change what another reads.
thread_local SBuilding gBuilding;

std::map<ClassIDT, CommanderFactory>& CommanderFactories()
{
    // A function-local static is constructed at first use, so a registration made from another
    // file's static initialiser finds the map ready.
    static std::map<ClassIDT, CommanderFactory> factories;
    return factories;
}

// These are dynamic properties set on the widgets themselves, so they last exactly as long as the
// widget and need no table to be cleared.
constexpr char const* kLinksProperty = "fwLinks";
constexpr char const* kTabGroupProperty = "fwTabGroup";
constexpr char const* kDeletingProperty = "fwDeleting";

// Owns the commander made for a window: a child object, so it goes with the
// window (before the window's own Commander part).
class CommanderHolder : public QObject {
public:
    CommanderHolder(QObject* parent, Commander* c) : QObject(parent), m_Commander(c) {}
    ~CommanderHolder() override { delete m_Commander; }
    Commander* Get() const { return m_Commander; }

private:
    Commander* m_Commander;
};

// Expects the reader on a property's start tag and leaves it on the matching end tag, so the
// caller's loop can go on to the next element. A value of a kind not handled here, such as a
// colour, gives an invalid QVariant, which the Layout... readers treat as absent.
QVariant ReadValue(QXmlStreamReader& r)
{
    QVariant v;
    while (r.readNextStartElement()) {
        auto tag = r.name();
        if (tag == u"string" || tag == u"cstring" || tag == u"enum" || tag == u"set") {
            v = r.readElementText();
        } else if (tag == u"number" || tag == u"longlong") {
            v = r.readElementText().trimmed().toLongLong();
        } else if (tag == u"bool") {
            v = r.readElementText().trimmed() == u"true";
        } else if (tag == u"stringlist") {
            QStringList list;
            while (r.readNextStartElement()) {
                if (r.name() == u"string")
                    list << r.readElementText();
                else
                    r.skipCurrentElement();
            }
            v = list;
        } else if (tag == u"rect") {
            // The elements may come in either order: moveLeft keeps the width and setWidth keeps
            // the left edge. With x 10 and width 80 the rectangle runs from 10 to 89, since
            // QRect's right edge is left + width - 1.
            QRect rect;
            while (r.readNextStartElement()) {
                // After readElementText the reader stands on the end tag, which carries the same
                // name, so name() still tells which field the number belongs to.
                int n = r.readElementText().trimmed().toInt();
                if (r.name() == u"x")
                    rect.moveLeft(n);
                else if (r.name() == u"y")
                    rect.moveTop(n);
                else if (r.name() == u"width")
                    rect.setWidth(n);
                else if (r.name() == u"height")
                    rect.setHeight(n);
            }
            v = rect;
        } else {
            r.skipCurrentElement();
        }
    }
    return v;
}

std::string PaneName(QVariantMap const& props, QString const& name)
{
    return "pane " + std::to_string(props.value(QStringLiteral("paneID")).toInt()) + " (\"" + name.toStdString() +
           "\")";
}

} // namespace

// ---- Folder and properties --------------------------------------------------

std::string LayoutFolder()
{
    if (!gLayoutFolder.empty())
        return gLayoutFolder;
    return PlatformResourceFolder() + "layouts/";
}

void SetLayoutFolder(std::string const& folder)
{
    // An empty folder brings back the default below the resource folder. Otherwise a closing slash
    // is ensured, because LayoutPath appends the file name directly: "/data/lay" and number 128
    // give "/data/lay/128.ui".
    gLayoutFolder = folder;
    if (!gLayoutFolder.empty() && gLayoutFolder.back() != '/')
        gLayoutFolder += '/';
}

std::string LayoutPath(int resID)
{
    return LayoutFolder() + std::to_string(resID) + ".ui";
}

QVariant LayoutProperty(char const* name)
{
    // Outside a pane's creation there is no context and the readers return their fallbacks. A pane
    // must therefore take what it needs in its constructor or factory; by the time Load calls its
    // FinishCreateSelf the context has been put back.
    if (gBuilding.props == nullptr)
        return {};
    return gBuilding.props->value(QString::fromUtf8(name));
}

int32_t LayoutInt(char const* name, int32_t fallback)
{
    QVariant v = LayoutProperty(name);
    bool ok = false;
    int32_t n = v.isValid() ? int32_t(v.toLongLong(&ok)) : 0;
    // Text that is not a whole number counts as absent: "12" gives 12, while "wide" gives the
    // fallback.
    return ok ? n : fallback;
}

std::string LayoutString(char const* name, std::string const& fallback)
{
    QVariant v = LayoutProperty(name);
    if (!v.isValid())
        return fallback;
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(QLatin1Char('\n')).toStdString();
    return v.toString().toStdString();
}

bool LayoutBool(char const* name, bool fallback)
{
    QVariant v = LayoutProperty(name);
    return v.isValid() ? v.toBool() : fallback;
}

namespace {
std::vector<int32_t> IntList(QVariant const& v)
{
    std::vector<int32_t> list;
    // A string list and a single string are read alike, with blanks, line ends and commas as
    // separators: "3, 4 5" gives 3, 4, 5. A word that is no number becomes 0 and keeps its place.
    QString text = v.typeId() == QMetaType::QStringList ? v.toStringList().join(QLatin1Char(' ')) : v.toString();
    for (QString const& word : text.split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts))
        list.push_back(word.toInt());
    return list;
}
} // namespace

std::vector<int32_t> LayoutIntList(char const* name)
{
    return IntList(LayoutProperty(name));
}

std::vector<std::string> LayoutStringList(char const* name)
{
    QVariant v = LayoutProperty(name);
    QStringList list;
    if (v.typeId() == QMetaType::QStringList)
        list = v.toStringList();
    else if (v.isValid() && !v.toString().isEmpty())
        list = v.toString().split(QLatin1Char('\n'));
    std::vector<std::string> out;
    for (QString const& s : list)
        out.push_back(s.toStdString());
    return out;
}

Commander* LayoutSuperCommander()
{
    return gBuilding.super;
}

ClassIDT ClassIDOfText(QString const& text)
{
    QByteArray bytes = text.toLatin1();
    // Zero means "no class" to createWidget, which refuses such a pane.
    if (text.size() != 4 || bytes.size() != 4)
        return 0;
    // The first character goes into the highest byte, so "tabg" becomes 0x74616267. The casts to
    // uint8_t stop a character above 0x7F from being sign-extended over the other bytes.
    return uint32_t(uint8_t(bytes[0])) << 24 | uint32_t(uint8_t(bytes[1])) << 16 | uint32_t(uint8_t(bytes[2])) << 8 |
           uint32_t(uint8_t(bytes[3]));
}

FrameBinding ParseBindings(QString const& text)
{
    FrameBinding b;
    // Case does not matter and unknown words are skipped: "Left|bottom" binds these two sides and
    // leaves the others free.
    for (QString const& word : text.toLower().split(QRegularExpression(QStringLiteral("[\\s,|]+")), Qt::SkipEmptyParts)) {
        if (word == u"left")
            b.left = true;
        else if (word == u"top")
            b.top = true;
        else if (word == u"right")
            b.right = true;
        else if (word == u"bottom")
            b.bottom = true;
    }
    return b;
}

// ---- Commanders by class ID -------------------------------------------------

void RegisterCommanderClass(ClassIDT classID, CommanderFactory factory)
{
    // Registering an ID again replaces its factory, and an empty factory removes the entry.
    if (factory)
        CommanderFactories()[classID] = std::move(factory);
    else
        CommanderFactories().erase(classID);
}

bool IsCommanderClassRegistered(ClassIDT classID)
{
    return CommanderFactories().count(classID) != 0;
}

void ForgetCommanderClasses()
{
    CommanderFactories().clear();
}

Commander* CreateCommander(ClassIDT classID, Window* window)
{
    auto it = CommanderFactories().find(classID);
    if (it == CommanderFactories().end() || window == nullptr)
        return nullptr;
    Commander* c = it->second(window);
    // The holder gives the window ownership, so callers must not delete the commander they get
    // back.
    if (c != nullptr)
        new CommanderHolder(window, c);
    return c;
}

Commander* GetWindowTabGroup(Window* window)
{
    if (window == nullptr)
        return nullptr;
    // The pointer was stored as void* from a Commander*, so it must be cast back to exactly that
    // type; casting straight to a derived class could give a wrong address. A window without a tab
    // group has no such property and gives null.
    return static_cast<Commander*>(window->property(kTabGroupProperty).value<void*>());
}

// ---- The loader -------------------------------------------------------------

LayoutLoader::LayoutLoader(Commander* superCommander) : m_Super(superCommander) {}

LayoutLoader::~LayoutLoader() = default;

void LayoutLoader::Fail(std::string const& what)
{
    // Only the first failure is kept, since later ones are often just its consequences. A
    // non-empty m_Error is also what marks the whole load as failed.
    if (m_Error.empty())
        m_Error = m_Path + ": " + what;
}

bool LayoutLoader::ReadProperties(std::string const& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        Fail("cannot be read");
        return false;
    }
    QXmlStreamReader r(&file);
    // A std::function, because the lambda calls itself for nested widgets. It returns false only
    // after Fail, and that false passes up through the outer widgets to end the read.
    std::function<bool(bool)> widget = [&](bool root) {
        QString name = r.attributes().value(QStringLiteral("name")).toString();
        // The name is the only key by which createWidget can find a widget's properties again, so
        // it must be unique in the whole file.
        if (m_Props.count(name) != 0) {
            Fail("two widgets are named \"" + name.toStdString() + "\"");
            return false;
        }
        SWidgetProps& entry = m_Props[name];
        entry.root = root;
        while (r.readNextStartElement()) {
            if (r.name() == u"property") {
                QString prop = r.attributes().value(QStringLiteral("name")).toString();
                entry.props[prop] = ReadValue(r);
            } else if (r.name() == u"widget") {
                if (!widget(false))
                    return false;
            } else if (r.name() == u"layout") {
                // Frames are absolute: the framework moves and sizes panes by
                // their bindings, which a Qt layout would fight.
                Fail(PaneName(entry.props, name) + " holds a Qt layout");
                return false;
            } else {
                r.skipCurrentElement();
            }
        }
        return true;
    };
    if (!r.readNextStartElement() || r.name() != u"ui") {
        Fail("is not a Designer file");
        return false;
    }
    bool sawRoot = false;
    while (r.readNextStartElement()) {
        if (r.name() == u"widget" && !sawRoot) {
            sawRoot = true;
            if (!widget(true))
                return false;
        } else {
            r.skipCurrentElement();
        }
    }
    // An XML error makes readNextStartElement return false, which ends the loops above as if the
    // file were done. It must be asked for here, before the check for a missing root, so that a
    // damaged file is reported as such.
    if (r.hasError()) {
        Fail("is not well-formed: " + r.errorString().toStdString());
        return false;
    }
    if (!sawRoot) {
        Fail("holds no widget");
        return false;
    }
    return true;
}

QWidget* LayoutLoader::createWidget(QString const& /*className*/, QWidget* parent, QString const& name)
{
    // After a failure the builder still walks the file: it gets plain
    // widgets, and the whole tree is thrown away.
    if (!m_Error.empty())
        return new QWidget(parent);
    auto it = m_Props.find(name);
    if (it == m_Props.end()) {
        Fail("widget \"" + name.toStdString() + "\" was not read");
        return new QWidget(parent);
    }
    QVariantMap const& props = it->second.props;
    PaneInfo info;
    info.paneID = props.value(QStringLiteral("paneID")).toInt();
    info.classID = ClassIDOfText(props.value(QStringLiteral("classID")).toString());
    info.userCon = props.value(QStringLiteral("userCon")).toInt();
    info.bindings = ParseBindings(props.value(QStringLiteral("bindings")).toString());
    if (info.classID == 0) {
        Fail(PaneName(props, name) + " names no class ID of four characters");
        return new QWidget(parent);
    }
    if (!IsPaneClassRegistered(info.classID)) {
        Fail(PaneName(props, name) + " is of the unknown class '" + FourCharText(info.classID) + "'");
        return new QWidget(parent);
    }

    SBuilding was = gBuilding;
    gBuilding.props = &props;
    // The default super commander is the innermost one known so far: the window's tab group, then
    // the window, then the one given to the loader. The root is built before the first two exist,
    // so it starts from the loader's.
    gBuilding.super = m_TabGroup != nullptr ? m_TabGroup : m_Window != nullptr ? m_Window : m_Super;
    // The nearest host around the pane overrides that default, so a field inside a TabGroupView
    // answers to that view's tab group and not to the window's. The walk goes on past the layout's
    // root into the widgets around the parent given to Load.
    for (QWidget* around = parent; around != nullptr; around = around->parentWidget())
        if (auto* host = dynamic_cast<LayoutCommanderHost*>(around)) {
            gBuilding.super = host->GetInnerCommander();
            break;
        }
    QWidget* w = nullptr;
    try {
        w = CreatePane(info, parent);
    } catch (Error const& e) {
        Fail(PaneName(props, name) + " of class '" + FourCharText(info.classID) + "': " + e.what());
    }
    // Restores the former context instead of clearing it, so that a pane which loads another
    // layout while being built can still read its own properties afterwards.
    gBuilding = was;
    if (w == nullptr) {
        Fail(PaneName(props, name) + " of class '" + FourCharText(info.classID) + "' could not be built");
        return new QWidget(parent);
    }
    w->setObjectName(name);
    m_Built.push_back(w);

    // Set only when the layout names a message, so that a class's own default, such as a tabs
    // control's msg_TabSwitched, is not overwritten.
    if (auto* c = dynamic_cast<Control*>(w); c != nullptr && props.contains(QStringLiteral("valueMessage")))
        c->SetValueMessage(props.value(QStringLiteral("valueMessage")).toInt());

    if (it->second.root) {
        m_Window = dynamic_cast<Window*>(w);
        QString tab = props.value(QStringLiteral("tabGroup")).toString();
        if (!tab.isEmpty()) {
            ClassIDT tabID = ClassIDOfText(tab);
            // Made as soon as the window exists, because the panes created after it take this tab
            // group as their super commander. A root that names a tab group without being a window
            // fails the load.
            m_TabGroup = m_Window != nullptr ? CreateCommander(tabID, m_Window) : nullptr;
            if (m_TabGroup == nullptr)
                Fail("the tab group '" + tab.toStdString() + "' cannot be made for " + PaneName(props, name));
            else
                w->setProperty(kTabGroupProperty, QVariant::fromValue<void*>(m_TabGroup));
        }
    }
    // A view may list the links of its own controls (a panel's link list).
    if (it->second.root || props.contains(QStringLiteral("links"))) {
        QVariantList links;
        for (int32_t id : IntList(props.value(QStringLiteral("links"))))
            links << id;
        w->setProperty(kLinksProperty, links);
    }
    return w;
}

QWidget* LayoutLoader::Load(std::string const& path, QWidget* parent)
{
    // State from an earlier load is dropped first, so one loader can be used again.
    m_Path = path;
    m_Props.clear();
    m_Built.clear();
    m_Window = nullptr;
    m_TabGroup = nullptr;
    m_Error.clear();
    if (!ReadProperties(path))
        return nullptr;
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        Fail("cannot be read");
        return nullptr;
    }
    QWidget* root = load(&file, parent);
    if (root == nullptr) {
        Fail("cannot be built: " + errorString().toStdString());
        return nullptr;
    }
    if (!m_Error.empty()) {
        delete root;
        return nullptr;
    }
    // Links must name panes of the layout that broadcast.
    for (PaneIDT id : GetLinkedPaneIDs(root)) {
        // Only the root's links are checked here; the lists that inner views hold are first
        // checked when LinkListenerToControls runs on them.
        if (dynamic_cast<Broadcaster*>(FindPaneByID(root, id)) == nullptr) {
            Fail("the link to pane " + std::to_string(id) + " names no broadcaster");
            delete root;
            return nullptr;
        }
    }
    // Qt creates a parent before its children, so going backwards finishes inner panes before the
    // views around them. The entries become null when their widget is deleted, so a pane removed
    // by an earlier FinishCreateSelf is passed over.
    for (auto it = m_Built.rbegin(); it != m_Built.rend(); ++it)
        if (auto* f = dynamic_cast<LayoutFinish*>(it->data()))
            f->FinishCreateSelf();
    return root;
}

// ---- Links ------------------------------------------------------------------

std::vector<PaneIDT> GetLinkedPaneIDs(QWidget* root)
{
    std::vector<PaneIDT> ids;
    if (root == nullptr)
        return ids;
    for (QVariant const& v : root->property(kLinksProperty).toList())
        ids.push_back(v.toInt());
    return ids;
}

void LinkListenerToControls(Listener* listener, QWidget* root)
{
    for (PaneIDT id : GetLinkedPaneIDs(root)) {
        auto* b = dynamic_cast<Broadcaster*>(FindPaneByID(root, id));
        // Listeners added for the links before the bad one stay added when this throws.
        if (b == nullptr)
            throw Error(err_NilPointer, "linked pane " + std::to_string(id) + " is no broadcaster");
        b->AddListener(listener);
    }
}

// ---- Windows ----------------------------------------------------------------

namespace {

QWidget* LoadLayout(int resID, Commander* super, QWidget* parent)
{
    LayoutLoader loader(super);
    QWidget* root = loader.Load(LayoutPath(resID), parent);
    if (root == nullptr) {
        gLastError = loader.ErrorText();
        std::cerr << "Layout " << resID << " refused: " << gLastError << '\n';
    }
    return root;
}

} // namespace

Window* MakeWindow(int resID, Commander* superCommander)
{
    gLastError.clear();
    QWidget* root = LoadLayout(resID, superCommander, nullptr);
    if (root == nullptr)
        return nullptr;
    auto* window = dynamic_cast<Window*>(root);
    if (window == nullptr) {
        gLastError = LayoutPath(resID) + ": the root is no window";
        std::cerr << "Layout " << resID << " refused: " << gLastError << '\n';
        delete root;
        return nullptr;
    }
    // A super commander the window already has is left alone.
    if (window->GetSuperCommander() == nullptr && superCommander != nullptr)
        window->SetSuperCommander(superCommander);
    // A root without an ID of its own takes the layout number, which lets FindWindowByID find the
    // window by it.
    if (window->GetPaneID() == kNoPaneID)
        window->SetPaneID(resID);
    return window;
}

View* MakeView(int resID, QWidget* parent)
{
    gLastError.clear();
    // No super commander is given, so the panes get one only from a LayoutCommanderHost inside the
    // layout or around the parent.
    QWidget* root = LoadLayout(resID, nullptr, parent);
    if (root == nullptr)
        return nullptr;
    auto* view = dynamic_cast<View*>(root);
    // A window is refused here even if it also casts to View.
    if (view == nullptr || dynamic_cast<Window*>(root) != nullptr) {
        gLastError = LayoutPath(resID) + ": the root is no view";
        std::cerr << "Layout " << resID << " refused: " << gLastError << '\n';
        delete root;
        return nullptr;
    }
    if (view->GetPaneID() == kNoPaneID)
        view->SetPaneID(resID);
    return view;
}

std::string const& LastLayoutError()
{
    // The reference is to this thread's own string, which the next MakeWindow or MakeView clears;
    // copy it to keep the text.
    return gLastError;
}

std::vector<Window*> WindowList()
{
    std::vector<Window*> list;
    auto usable = [](QWidget* w) -> Window* {
        if (w == nullptr || w->property(kDeletingProperty).toBool())
            return nullptr;
        return dynamic_cast<Window*>(w);
    };
    // The active window comes first and the rest follow in Qt's order, hidden ones included. The
    // comparison with the front entry below keeps the active window from being listed twice.
    if (Window* front = usable(QApplication::activeWindow()))
        list.push_back(front);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (Window* win = usable(w); win != nullptr && (list.empty() || list.front() != win))
            list.push_back(win);
    return list;
}

Window* FindWindowByID(PaneIDT resID)
{
    for (Window* w : WindowList())
        if (w->GetPaneID() == resID)
            return w;
    return nullptr;
}

void DeleteWindow(QWidget* window)
{
    if (window == nullptr || window->property(kDeletingProperty).toBool())
        return;
    // The mark takes the window out of WindowList at once and turns a second call into a no-op,
    // though the object itself lives on until the event loop runs the deferred delete. That delay
    // lets a window be closed from one of its own handlers.
    window->setProperty(kDeletingProperty, true);
    if (Pane* p = PaneOf(window))
        p->Hide();
    else
        window->hide();
    window->deleteLater();
}

} // namespace fw
