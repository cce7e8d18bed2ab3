/*
 * Builds a folder-dialog request from the chooser, runs the dialog and converts the chosen POSIX
 * path into the HFS path and the numeric ID that the caller wants. The conversion, the length
 * check and the ID check all come before the first write to the outputs, so a false return leaves
 * them as they were. The chooser's own reply is filled earlier, as soon as a folder is chosen.
 */
#include "controls/ChooseFolderDialog.h"

#include "foundation/Dialogs.h"
#include "foundation/Strings.h"
#include "foundation/Translate.h"
#include "platform/FileSystem.h"
#include "platform/Volumes.h"
#include "platform/ui/Cursors.h"

#include <climits>
#include <string>

namespace {

void WarnUnusable(char const* message, std::string const& posix)
{
    std::string text = std::string(TranslateMessage(message)) + posix;
    CWarningDialog::DisplayWarning(text.c_str());
}

} // namespace

bool ChooseFolderDialog(fw::FileChooser* chooser, char* folderPath, int* folderID)
{
    chooser->ResetReply();

    fw::FolderDialogRequest request;
    request.title = chooser->title;
    request.message = chooser->message;
    request.filter = chooser->objectFilter;
    request.extraArea = chooser->customView;
    std::string start;
    // Without a default location that converts, the request keeps its own start folder and
    // selectDefault is not passed on either.
    if (!chooser->defaultLocation.empty() && PlatformHFSToPOSIX(chooser->defaultLocation.c_str(), &start)) {
        request.startFolder = start;
        request.selectStart = chooser->selectDefault;
    }

    fw::Cursors().ShowArrow();
    fw::FolderDialogReply reply = fw::FolderDialogs().ChooseFolder(request);
    if (!reply.chosen)
        return false;
    chooser->replyValid = true;
    chooser->replyFolder = reply.folder;

    std::string hfs;
    if (!PlatformPOSIXToHFS(reply.folder, true, &hfs)) {
        WarnUnusable("The chosen folder cannot be used:", reply.folder);
        return false;
    }
    // The extra 1 is the terminator: with 256 bytes a path of 255 characters still fits and one of
    // 256 is refused.
    if (hfs.size() + 1 > static_cast<size_t>(kChosenFolderPathSize)) {
        WarnUnusable("The path of the chosen folder is too long:", reply.folder);
        return false;
    }
    long id = PlatformFolderID(reply.folder);
    // The caller gets an int, so a larger ID is refused before the cast below could change it.
    if (id <= 0 || id > INT_MAX) {
        WarnUnusable("The chosen folder cannot be used:", reply.folder);
        return false;
    }
    CopyStringField(folderPath, hfs.c_str(), kChosenFolderPathSize);
    *folderID = static_cast<int>(id);
    return true;
}
