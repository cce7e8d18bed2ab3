// What the dock's and the tool bars' suites share: a real window layout over
// the test's data root, a recorder in place of the drags, an application
// commander that keeps the commands with their parameters, and drops
// delivered the way Qt picks their widget.
#pragma once

#include "database/DataBase.h"
#include "database/WindowLayout.h"
#include "platform/ui/Commander.h"
#include "platform/ui/DragAndDrop.h"
#include "views/DockDrags.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>
#include <QCloseEvent>
#include <QSpontaneKeyEvent>

#include <cstring>
#include <memory>
#include <vector>

namespace qvtest {

// The store of a user of its own for the test's lifetime, made the one the
// windows use. Fresh() reads the file back, as the next start would.
class LayoutStoreScope {
public:
    LayoutStoreScope() : m_Previous(gWindowLayout)
    {
        static int user = 0x6300;
        m_DataBase.SetUserSpace(user++);
        m_Layout.SetDataBase(&m_DataBase);
        gWindowLayout = &m_Layout;
    }
    ~LayoutStoreScope() { gWindowLayout = m_Previous; }
    LayoutStoreScope(LayoutStoreScope const&) = delete;
    LayoutStoreScope& operator=(LayoutStoreScope const&) = delete;

    CWindowLayout& Layout() { return m_Layout; }
    SToolBarPosition Bar(int index) const
    {
        SToolBarPosition p;
        EXPECT_TRUE(m_Layout.GetToolBarPosition(unsigned(index), &p));
        return p;
    }
    SWindowPosition Window(int kind) const
    {
        SWindowPosition p;
        EXPECT_TRUE(m_Layout.GetWindowPosition(unsigned(kind), &p));
        return p;
    }
    // Stores a bar record as the operator left it (and writes the file).
    void SetBar(int index, bool defaultPlace, int left, int top, int dock, bool floating, bool hidden)
    {
        SToolBarPosition p;
        p.defaultPlace = defaultPlace;
        p.left = left;
        p.top = top;
        p.dockPosition = dock;
        p.floating = floating;
        p.hidden = hidden;
        EXPECT_TRUE(m_Layout.UpdateToolBarPosition(index, &p));
        EXPECT_TRUE(Bar(index).valid);
    }
    // The records as the file holds them.
    CWindowLayout& Fresh()
    {
        m_Fresh = std::make_unique<CWindowLayout>();
        m_Fresh->SetDataBase(&m_DataBase);
        return *m_Fresh;
    }

private:
    CDataBase m_DataBase;
    CWindowLayout m_Layout;
    std::unique_ptr<CWindowLayout> m_Fresh;
    CWindowLayout* m_Previous;
};

// The drags that would have started.
class DragRecorder {
public:
    struct SDrag {
        QWidget* source;
        std::vector<fw::DragItem> items;
        QRect outline;
        QPoint hotSpot;
    };
    DragRecorder()
    {
        SetDockDragStarter([this](QWidget* source, std::vector<fw::DragItem> const& items, QRect const& outline,
                                  QPoint hotSpot) {
            drags.push_back({source, items, outline, hotSpot});
            return int(Qt::IgnoreAction);
        });
    }
    ~DragRecorder() { SetDockDragStarter(nullptr); }
    DragRecorder(DragRecorder const&) = delete;
    DragRecorder& operator=(DragRecorder const&) = delete;
    std::vector<SDrag> drags;
};

// The application: obeys every command and keeps it, with the point of 32509.
class AppCommander : public fw::Commander {
public:
    struct SCommand {
        fw::CommandT command;
        int h = 0, v = 0; // 32509's point
        friend bool operator==(SCommand const&, SCommand const&) = default;
    };
    bool ObeyCommand(fw::CommandT command, void* param) override
    {
        SCommand c{command};
        if (command == 32509 && param != nullptr) {
            int16_t point[2];
            std::memcpy(point, param, sizeof point);
            c.v = point[0];
            c.h = point[1];
        }
        obeyed.push_back(c);
        return true;
    }
    std::vector<SCommand> obeyed;
};

// Drops the items at a point of the window (window coordinates) as Qt
// does: the drag enters the widget under the point, or the nearest widget
// above it that takes drops and accepts; that widget gets the move and the
// drop. True when the drop was accepted.
inline bool DropOnWindow(QWidget* window, std::vector<fw::DragItem> const& items, QPoint at)
{
    std::unique_ptr<QMimeData> mime(fw::MakeDragMimeData(items));
    QWidget* w = window->childAt(at);
    if (w == nullptr)
        w = window;
    for (; w != nullptr; w = w == window ? nullptr : w->parentWidget()) {
        if (!w->acceptDrops() || !w->isEnabled())
            continue;
        QPoint local = w->mapFrom(window, at);
        QDragEnterEvent enter(local, Qt::MoveAction, mime.get(), Qt::LeftButton, {});
        QApplication::sendEvent(w, &enter);
        if (!enter.isAccepted())
            continue;
        QDragMoveEvent move(local, Qt::MoveAction, mime.get(), Qt::LeftButton, {});
        QApplication::sendEvent(w, &move);
        QDropEvent drop(local, Qt::MoveAction, mime.get(), Qt::LeftButton, {});
        QApplication::sendEvent(w, &drop);
        return drop.isAccepted();
    }
    return false;
}

// The window system asks the window to close (the close box of its frame);
// true when the window agreed.
inline bool WindowSystemClose(QWidget* window)
{
    QCloseEvent close;
    QSpontaneKeyEvent::setSpontaneous(&close);
    QApplication::instance()->notify(window, &close); // sendEvent would make it the program's

    return close.isAccepted();
}

inline fw::DragItem ItemOf(fw::FlavorType type, std::vector<uint8_t> const& bytes = {})
{
    fw::DragItem item;
    item.AddFlavor(type, bytes.data(), int(bytes.size()), true, true);
    return item;
}

} // namespace qvtest
