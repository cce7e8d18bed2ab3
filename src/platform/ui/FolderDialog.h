// The file chooser object and the choose-folder dialog behind it.
//
// The chooser holds what the program asks (texts, a default location, which
// items may be chosen, and a view of the program's own controls for the
// dialog's extra area) and, after a run, the reply. The dialog itself is a
// service: the real one is Qt's own (non-native) folder dialog, with the view
// placed in an area of the view's size below the folder list, centred, and
// live while the dialog runs; afterwards the view is given back to its owner
// as it was, so its controls can be read.
#pragma once

#include <functional>
#include <string>

class QWidget;

namespace fw {

struct FolderDialogRequest {
    std::string title;        // window title (UTF-8); empty: Qt's
    std::string message;      // a line above the extra area; empty: none
    std::string startFolder;  // POSIX path to open at; empty: the last one
    bool selectStart = false; // select the start folder itself
    QWidget* extraArea = nullptr;
    // Which folders the list shows (POSIX path); empty: all.
    std::function<bool(std::string const& path)> filter;
};

struct FolderDialogReply {
    bool chosen = false;
    std::string folder; // POSIX path of the chosen folder
};

class FolderDialogService {
public:
    virtual ~FolderDialogService() = default;
    // Runs the dialog to its end (modal).
    virtual FolderDialogReply ChooseFolder(FolderDialogRequest const& request) = 0;
};

FolderDialogService& FolderDialogs();
FolderDialogService* InstallFolderDialogService(FolderDialogService* service); // null: the real one

// The framework's file chooser object.
struct FileChooser {
    std::string title;
    std::string message;
    std::string defaultLocation; // HFS path of a folder; empty: none
    bool selectDefault = false;
    std::function<bool(std::string const& path)> objectFilter;
    QWidget* customView = nullptr; // not owned

    bool replyValid = false;
    std::string replyFolder; // POSIX path of the chosen folder

    void ResetReply()
    {
        replyValid = false;
        replyFolder.clear();
    }
};

} // namespace fw
