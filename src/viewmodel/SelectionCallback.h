// The view model tells the application core that the selection of pages or
// separations changed. The core sits above the view model, so it installs a
// function here instead of being called by name.
#pragma once

using SelectionChangedFunction = void (*)(void* context);

// Installs the function and its context (null: none); the core installs
// itself when it is built and clears the slot when it goes.
void SetSelectionChangedCallback(SelectionChangedFunction function, void* context);

// Calls the installed function; nothing when none is installed.
void SelectionChangedCallback();
