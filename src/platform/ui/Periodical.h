// Periodic tasks of the event loop.
//
// A repeater runs at every pass of the event loop; an idler only at passes
// when the loop had nothing else to do since the last one and no modal dialog
// runs (a modal Qt dialog, or the program's modal flag, gModal). One Qt timer
// makes the passes, a tick (1/60 s) apart, while any task is registered.
// Tasks time themselves with the foundation's GetTicks(), so a test's
// CFakeTicks decides when they are due; a test may also make a pass itself.
//
// Main thread only. A task may start or stop itself or others, or be
// destroyed, while the tasks run.
#pragma once

#include <vector>

namespace fw {

class Periodical {
public:
    Periodical() = default;
    virtual ~Periodical();
    Periodical(Periodical const&) = delete;
    Periodical& operator=(Periodical const&) = delete;

    virtual void SpendTime() = 0;

    void StartRepeating();
    void StopRepeating();
    bool IsRepeating() const { return m_Repeating; }
    void StartIdling();
    void StopIdling();
    bool IsIdling() const { return m_Idling; }

    // One pass: every repeater.
    static void DevoteTimeToRepeaters();
    // Every idler, unless a modal dialog runs.
    static void DevoteTimeToIdlers();
    // No modal dialog runs.
    static bool IdlersMayRun();

private:
    void Join(std::vector<Periodical*>& list, bool* member, bool join);

    bool m_Repeating = false;
    bool m_Idling = false;
};

} // namespace fw
