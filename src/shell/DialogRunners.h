// The dialog runners and the file choosers of the application object.
//
// Manager dialogs (filters, inputs, colours, sites, users, held page setups,
// the event log) are modeless windows that the core drives through one hook
// with a mode: 1 opens the window (or brings the one already open to the
// front: two windows editing the same live managers would disagree about
// their rows), 2 saves through the managers and closes the window when that
// worked (else warns and keeps it), 3 closes it without saving. The options,
// page-operation, crop and multi-selection dialogs are modal: their hooks
// run them until one of their end messages is accepted.
//
// The choosers run the platform's file dialogs and give back HFS paths.
#pragma once

#include "platform/ui/Commander.h"
#include "platform/ui/Types.h"

#include <functional>
#include <string>
#include <vector>

class CFilterManager;
struct SOperationDetails;

namespace fw {
class Window;
}

namespace runners {

// The modes of a manager dialog's hook.
enum ManagerMode_Type : int { kManagerOpen = 1, kManagerSave = 2, kManagerClose = 3 };

// What the runner knows of one manager dialog: its layout (the window's pane
// ID), whether a window is of the dialog's class, its set-up (fills and
// shows it) and its save.
struct SManagerDialog {
    int layoutID = 0;
    std::function<bool(fw::Window*)> isClass;
    std::function<void(fw::Window*)> setUp;
    std::function<bool(fw::Window*)> save;
};

// Runs the manager dialog in a mode (see above). Mode 1 answers true; mode 2
// true when saved and closed; every other mode false. A window that cannot be
// made, is missing in modes 2 and 3, or is of another class throws
// fw::Error(err_NilPointer).
bool RunManagerDialog(SManagerDialog const& dialog, int mode, fw::Commander* super);

// The warning of a refused save in mode 2 (before translation).
inline constexpr char const* kChangesNotSaved = "The changes could not be saved.";

// Runs a modal dialog of the layout until it hears one of the end messages
// and accept (when given) takes it; a message accept refuses leaves the
// dialog open (accept has warned). setUp runs once the dialog is made.
// Answers the message that ended it. A dialog that cannot be made throws
// fw::Error(err_Assertion).
fw::MessageT RunModalDialog(int layoutID, fw::Commander* super, std::function<void(fw::Window*)> const& setUp,
                            std::vector<fw::MessageT> const& ends,
                            std::function<bool(fw::Window*, fw::MessageT)> const& accept = {});

// The page-operation dialog's layout for an operation kind (0: none).
int OperateDialogLayout(int operationKind);

// The messages of the modal dialogs.
inline constexpr fw::MessageT kOperateOK = 19115;
inline constexpr fw::MessageT kOperateCancel = 19116;
inline constexpr fw::MessageT kOperateOKForAll = 19117;
inline constexpr fw::MessageT kMultiSelectionCancel = 28002;
inline constexpr fw::MessageT kMultiSelectionOK = 28003;

// The page-operation and crop dialogs' calls on their window: set-up with
// the description, and storing into it (false: refused, the dialog warned).
struct SOperateDialogCalls {
    std::function<void(fw::Window*, SOperationDetails*)> setUp;
    std::function<bool(fw::Window*, SOperationDetails*)> store;
};
SOperateDialogCalls OperateDialogCalls(int operationKind);

// Runs the page-operation dialog of the description's kind; true for OK and
// OK for all. The description's apply-to-all flag tells whether it ended
// with OK for all. A kind without a layout throws fw::Error(err_Assertion).
bool RunOperateDialog(SOperationDetails* details, fw::Commander* super,
                      SOperateDialogCalls const& calls);
// The same on a dialog of the given layout.
bool RunOperateLoop(int layoutID, SOperationDetails* details, fw::Commander* super,
                    SOperateDialogCalls const& calls);

// The chooser of a file to import: its HFS path into path (size bytes with
// the terminator). False when cancelled, when the path cannot be used (after
// a warning) or is size bytes or longer; path is then unchanged.
bool ChooseImportFile(char* path, int size);
// The chooser of where to export: path holds the proposed name (".xml" is
// added when missing) and gets the chosen file's HFS path as the import's.
bool ChooseExportFile(char* path, int size);

// The layout of the Open command's filter popup (pane 1), and its room.
inline constexpr int kFilterViewLayout = 1200;
inline constexpr fw::PaneIDT kFilterPopup = 1;
inline constexpr int kFilterFolderPathSize = 256;
// The Open command's folder chooser with the job-name filter popup: the
// folder's HFS path (ending in ":") into folderPath (kFilterFolderPathSize
// bytes) and the popup's filter as the manager's chosen one. False when
// cancelled or refused; the manager's choice is then unchanged.
bool ChooseFolderWithFilter(CFilterManager* filters, char* folderPath);

} // namespace runners
