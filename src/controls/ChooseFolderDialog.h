// Choosing a folder, with a view of the program's own controls in the
// dialog (the Open command puts its job-filter popup there and reads it
// afterwards).
#pragma once

#include "platform/ui/FolderDialog.h"

// Room for a folder path of the model, terminator included.
constexpr int kChosenFolderPathSize = 256;

// Runs the choose-folder dialog of the chooser (its texts, default location,
// filter and custom view). True when the user chose a folder: folderPath
// (kChosenFolderPathSize bytes) then holds its HFS path, ending in ":", and
// folderID its folder ID; the chooser's reply holds its POSIX path. False when
// the user cancelled, and after a warning when the chosen folder's path does
// not fit the model's paths; the outputs are then untouched.
bool ChooseFolderDialog(fw::FileChooser* chooser, char* folderPath, int* folderID);
