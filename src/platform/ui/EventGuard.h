// The boundary between Qt and the framework: no exception crosses a Qt frame.
//
// Every event Qt delivers runs inside Application::notify's guard; entries
// that Qt calls outside an event (timers' slots, the program's own loops)
// use RunGuarded. What a guard does with an exception:
//   - Error (a fault of a layout, a missing resource): the event ends there,
//     with one line on standard error; the next event is handled as usual;
//   - QuitUnwind: the event loop ends (the application quits);
//   - std::bad_alloc: a warning on standard error; the event ends;
//   - any other std::exception: as an Error.
#pragma once

#include <QApplication>

#include <functional>

namespace fw {

// Thrown to leave the event loop from deep inside a command.
struct QuitUnwind {
    int exitCode = 0;
};

// Runs f; false when an exception ended it (handled as above).
bool RunGuarded(std::function<void()> const& f) noexcept;

// Handles the exception in flight as the guards do. Call only from a catch.
void HandleGuardedException() noexcept;

class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace fw
