/*
 * Turns exceptions that escape an event handler or a guarded function into a line on standard
 * error or an exit from the event loop, with one shared handler behind both guards.
 */
#include "platform/ui/EventGuard.h"

#include "platform/ui/Types.h"

#include <exception>
#include <iostream>
#include <new>

namespace fw {

void HandleGuardedException() noexcept
{
    try {
        // Rethrows the exception being handled so that the clauses can sort it by type; with none
        // in flight this would terminate the program.
        throw;
    } catch (Error const& e) {
        std::cerr << "Event ended by error " << e.what() << '\n'; // what() starts with the code
    } catch (QuitUnwind const& q) {
        QCoreApplication::exit(q.exitCode);
    } catch (std::bad_alloc const&) {
        // Caught ahead of std::exception, its base class.
        std::cerr << "Warning: out of memory; the last action was abandoned\n";
    } catch (std::exception const& e) {
        std::cerr << "Event ended by an exception: " << e.what() << '\n';
    } catch (...) {
        std::cerr << "Event ended by an unknown exception\n";
    }
}

bool RunGuarded(std::function<void()> const& f) noexcept
{
    try {
        f();
        return true;
    } catch (...) {
        HandleGuardedException();
        return false;
    }
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleGuardedException();
        return false;
    }
}

} // namespace fw
