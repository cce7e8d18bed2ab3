// The clipboard and the file choosers as replaceable services (the tests
// install fakes; tests/uisupport/ServiceFakes.h).
//
// Clipboard: data by flavour, as drags carry it ('TEXT' as plain text,
// 'PICT' as PNG bytes, everything else under the program's private MIME
// types). Setting data replaces what the clipboard held; adding keeps it.
//
// File dialogs: open one file, or save under a proposed name with a type
// filter; Qt's own (non-native) dialogs, over the active window. The folder
// chooser is FolderDialog.h.
#pragma once

#include "platform/ui/DragAndDrop.h"

#include <string>
#include <vector>

namespace fw {

constexpr FlavorType kFlavorText = FourCharCode("TEXT");

class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual void Clear() = 0;
    // Replaces the clipboard's contents with this flavour.
    virtual void SetData(FlavorType type, void const* data, int size) = 0;
    // Adds a flavour to what the clipboard holds.
    virtual void AddData(FlavorType type, void const* data, int size) = 0;
    // The flavour's bytes; false when the clipboard holds none of it.
    virtual bool GetData(FlavorType type, std::vector<uint8_t>* data) = 0;
};

Clipboard& TheClipboard();
Clipboard* InstallClipboard(Clipboard* clipboard); // null: the real one

struct FileOpenRequest {
    std::string title;              // empty: Qt's
    std::string startFolder;        // POSIX path; empty: the last one
    std::vector<std::string> types; // name filters as Qt writes them: "Colour lists (*.xml)"; empty: all files
};

struct FileSaveRequest {
    std::string title;
    std::string startFolder;
    std::string proposedName;
    std::string type; // one name filter; empty: all files
};

struct FileDialogReply {
    bool chosen = false;
    std::string path; // POSIX path of the chosen file
};

class FileDialogService {
public:
    virtual ~FileDialogService() = default;
    virtual FileDialogReply OpenFile(FileOpenRequest const& request) = 0;
    // The real dialog asks before a file is replaced.
    virtual FileDialogReply SaveFile(FileSaveRequest const& request) = 0;
};

FileDialogService& FileDialogs();
FileDialogService* InstallFileDialogService(FileDialogService* service); // null: the real one

} // namespace fw
