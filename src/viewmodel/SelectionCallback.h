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

// The page view's crop selections or its tool changed. The flags ask the
// core to re-read the page geometry, to rebuild the selection list and to
// show the current rectangle. Installed like the slot above.
using CropSelectionChangedFunction = void (*)(void* context, bool geometry, bool list, bool current);
void SetCropSelectionChangedCallback(CropSelectionChangedFunction function, void* context);
void CropSelectionChangedCallback(bool geometry, bool list, bool current);
