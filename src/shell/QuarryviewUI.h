// The application object of the user interface. For now only its class
// registry: everything that builds windows from layouts needs it first.
#pragma once

class CQuarryviewUI {
public:
    // Registers the framework's pane classes, then the program's, in the
    // order the registry lists them; registering again replaces a factory.
    static void RegisterClasses();
};
