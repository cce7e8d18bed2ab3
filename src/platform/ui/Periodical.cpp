/*
 * Runs registered tasks from one Qt timer. Starting or stopping a task goes through Join, which
 * edits one of two global lists and has the driver start or stop the timer to match. Each timeout
 * runs the repeaters, then the idlers if the event loop was about to wait since the last pass. The
 * lists hold plain pointers, so a task takes itself off both when destroyed.
 */
#include "platform/ui/Periodical.h"

#include "foundation/CoreHelper.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace fw {

namespace {

std::vector<Periodical*> gRepeaters;
std::vector<Periodical*> gIdlers;

constexpr int kPassMilliseconds = 16; // about a tick

// The timer that makes the passes, and whether the event loop ran out of
// events since the last pass (the dispatcher was about to wait).
class PassDriver {
public:
    void Update()
    {
        bool wanted = !gRepeaters.empty() || !gIdlers.empty();
        // Without an application object no timer is made; the task stays listed, and the next
        // Update after one exists makes it.
        if (wanted && m_Timer == nullptr && QCoreApplication::instance() != nullptr) {
            m_Timer = new QTimer(QCoreApplication::instance());
            m_Timer->setInterval(kPassMilliseconds);
            QObject::connect(m_Timer, &QTimer::timeout, [this] { Pass(); });
            if (auto* d = QAbstractEventDispatcher::instance())
                QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, m_Timer, [this] { m_WentIdle = true; });
            // The timer dies with the application, its parent; clearing the pointer keeps a later
            // Update off the dead object.
            QObject::connect(m_Timer, &QObject::destroyed, [this] { m_Timer = nullptr; });
        }
        if (m_Timer == nullptr)
            return;
        if (wanted && !m_Timer->isActive())
            m_Timer->start();
        else if (!wanted && m_Timer->isActive())
            m_Timer->stop();
    }

private:
    void Pass()
    {
        Periodical::DevoteTimeToRepeaters();
        if (m_WentIdle) {
            m_WentIdle = false;
            Periodical::DevoteTimeToIdlers();
        }
    }

    QTimer* m_Timer = nullptr;
    bool m_WentIdle = false;
};

PassDriver gDriver;

bool Registered(std::vector<Periodical*> const& list, Periodical* p)
{
    return std::find(list.begin(), list.end(), p) != list.end();
}

// Runs the tasks of a list as it was at the start; a task removed meanwhile
// (stopped or destroyed) is skipped.
void RunList(std::vector<Periodical*> const& list)
{
    // The copy keeps the loop valid while tasks change the list. A task added meanwhile waits for
    // the next pass.
    std::vector<Periodical*> tasks = list;
    for (Periodical* p : tasks)
        if (Registered(list, p))
            p->SpendTime();
}

} // namespace

Periodical::~Periodical()
{
    std::erase(gRepeaters, this);
    std::erase(gIdlers, this);
    gDriver.Update();
}

void Periodical::Join(std::vector<Periodical*>& list, bool* member, bool join)
{
    // Starting twice keeps one entry, so a task runs once a pass; stopping one that is not listed
    // does nothing.
    if (join && !*member)
        list.push_back(this);
    else if (!join)
        std::erase(list, this);
    *member = join;
    gDriver.Update();
}

void Periodical::StartRepeating()
{
    Join(gRepeaters, &m_Repeating, true);
}

void Periodical::StopRepeating()
{
    Join(gRepeaters, &m_Repeating, false);
}

void Periodical::StartIdling()
{
    Join(gIdlers, &m_Idling, true);
}

void Periodical::StopIdling()
{
    Join(gIdlers, &m_Idling, false);
}

void Periodical::DevoteTimeToRepeaters()
{
    RunList(gRepeaters);
}

void Periodical::DevoteTimeToIdlers()
{
    if (IdlersMayRun())
        RunList(gIdlers);
}

bool Periodical::IdlersMayRun()
{
    return QApplication::activeModalWidget() == nullptr && !gModal.load();
}

} // namespace fw
