/*
 * Writes LayoutWidget trees as Designer XML and has the toolkit build real widgets from them.
 * LayoutFolderScope points the toolkit's layout folder at a directory of its own, so a scope must
 * be alive, and the layout written, before BuildLayout is asked for that number. CollectPanes then
 * walks the finished widgets.
 */
#include "uisupport/LayoutFiles.h"

#include "platform/ui/Layout.h"
#include "platform/ui/Pane.h"
#include "platform/ui/View.h"

#include <QWidget>

#include <QDir>
#include <QCoreApplication>

#include <atomic>
#include <fstream>
#include <regex>

namespace ui_test {

namespace {

// Works in one pass over the input, so the ampersands of entities already written are not escaped
// again.
std::string Escape(std::string const& s)
{
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// The counter is shared by reference through the recursion, which keeps names unique across the
// tree: the root is w0, its first child w1, that child's first child w2.
void WriteWidget(std::string& out, LayoutWidget const& w, int& counter, int depth)
{
    std::string indent(size_t(depth), ' ');
    out += indent + "<widget class=\"QWidget\" name=\"w" + std::to_string(counter++) + "\">\n";
    auto prop = [&](std::string const& name, std::string const& value, bool stdset) {
        out += indent + " <property name=\"" + name + "\"" + (stdset ? "" : " stdset=\"0\"") + ">" + value +
               "</property>\n";
    };
    QRect r = w.frame;
    prop("geometry",
         "<rect><x>" + std::to_string(r.x()) + "</x><y>" + std::to_string(r.y()) + "</y><width>" +
             std::to_string(r.width()) + "</width><height>" + std::to_string(r.height()) + "</height></rect>",
         true);
    prop("classID", "<string>" + Escape(w.classID) + "</string>", false);
    prop("paneID", "<number>" + std::to_string(w.paneID) + "</number>", false);
    // The whole value must match: "-12" becomes a number, while "1.5", "+3" and an empty value
    // stay strings.
    static std::regex const number("-?[0-9]+");
    for (auto const& [name, value] : w.props) {
        if (std::regex_match(value, number))
            prop(name, "<number>" + value + "</number>", false);
        else
            prop(name, "<string>" + Escape(value) + "</string>", false);
    }
    for (LayoutWidget const& sub : w.subs)
        WriteWidget(out, sub, counter, depth + 1);
    out += indent + "</widget>\n";
}

} // namespace

std::string LayoutXml(LayoutWidget const& root)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ui version=\"4.0\">\n <class>Test</class>\n";
    int counter = 0;
    WriteWidget(out, root, counter, 1);
    out += " <resources/>\n <connections/>\n</ui>\n";
    return out;
}

LayoutFolderScope::LayoutFolderScope()
{
    // The process ID separates test programs running at once; the serial separates scopes within
    // one program.
    static std::atomic<int> serial{0};
    m_Folder = QDir::tempPath().toStdString() + "/qv-layouts-" + std::to_string(QCoreApplication::applicationPid()) +
               "-" + std::to_string(serial++) + "/";
    QDir().mkpath(QString::fromStdString(m_Folder));
    fw::SetLayoutFolder(m_Folder);
}

LayoutFolderScope::~LayoutFolderScope()
{
    // Reset first, so the toolkit is not left pointing at a deleted folder.
    fw::SetLayoutFolder({});
    QDir(QString::fromStdString(m_Folder)).removeRecursively();
}

std::string LayoutFolderScope::Write(int resID, LayoutWidget const& root) const
{
    return WriteText(resID, LayoutXml(root));
}

std::string LayoutFolderScope::WriteText(int resID, std::string const& text) const
{
    std::string path = m_Folder + std::to_string(resID) + ".ui";
    // The temporary stream closes at the end of this statement, so the text is flushed before the
    // path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::unique_ptr<QWidget> BuildLayout(int id)
{
    std::unique_ptr<QWidget> root(fw::MakeWindow(id, nullptr));
    // Only a "no window" error leads to a second try as a view; after other errors the result
    // stays null.
    if (root == nullptr && fw::LastLayoutError().find("no window") != std::string::npos)
        root.reset(fw::MakeView(id));
    return root;
}

void CollectPanes(QWidget* w, std::vector<fw::Pane*>& out)
{
    if (fw::Pane* p = fw::PaneOf(w))
        out.push_back(p);
    // Children may include non-widgets such as layout objects, which the cast filters out. Panes
    // are collected parent first.
    for (QObject* child : w->children())
        if (auto* sub = qobject_cast<QWidget*>(child); sub != nullptr && !sub->isWindow())
            CollectPanes(sub, out);
}

} // namespace ui_test
