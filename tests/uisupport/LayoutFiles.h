// Layout files for tests: a tree of widgets written as a Designer file into a
// folder of the test's own, which becomes the layout folder.
#pragma once

#include <QRect>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class QWidget;
namespace fw {
class Pane;
}

namespace ui_test {

struct LayoutWidget {
    std::string classID;
    int paneID = 0;
    QRect frame;
    // Further properties: a value of digits (with an optional '-') is written
    // as a number, anything else as a string.
    std::vector<std::pair<std::string, std::string>> props;
    std::vector<LayoutWidget> subs;
};

// The Designer text of a layout whose root is that widget.
std::string LayoutXml(LayoutWidget const& root);

// A fresh folder under the test's temporary folder, made the layout folder
// for the test's lifetime (the shipped one again afterwards).
class LayoutFolderScope {
public:
    LayoutFolderScope();
    ~LayoutFolderScope();
    LayoutFolderScope(LayoutFolderScope const&) = delete;
    LayoutFolderScope& operator=(LayoutFolderScope const&) = delete;
    // Writes layout resID; returns its path.
    std::string Write(int resID, LayoutWidget const& root) const;
    std::string WriteText(int resID, std::string const& text) const;
    std::string const& Folder() const { return m_Folder; }

private:
    std::string m_Folder;
};

// Layout id of the current layout folder built as the program builds it: a
// window, or a view when the layout's root is not a window. Null on an error
// (fw::LastLayoutError says which).
std::unique_ptr<QWidget> BuildLayout(int id);

// Every pane at or under w, not descending into other windows.
void CollectPanes(QWidget* w, std::vector<fw::Pane*>& out);

} // namespace ui_test
