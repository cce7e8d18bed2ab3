/*
 * Checks whether a plain file stands behind a descriptor or a name, and words the message for when
 * something else does.
 */
#include "inputs/PlainFiles.h"

#include "foundation/Paths.h"
#include "foundation/Translate.h"
#include "inputs/folders/FolderLayer.h"

bool EditedFilePath(int fd, std::string* path)
{
    struct stat st;
    // fstat asks about the open file itself, so a name that has changed hands since cannot alter
    // the answer.
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    *path = transfer_records::CFolderLayer::DescriptorPath(fd);
    return true;
}

bool NotAPlainFile(transfer_records::CFolderLayer const& at, std::string const& hfs, struct stat* st)
{
    return at.Stat(hfs, st) && !S_ISREG(st->st_mode);
}

std::string NotAPlainFileText(char const* first, std::string const& hfs, struct stat const& st)
{
    size_t const colon = hfs.rfind(':');
    // "Disk:Jobs:a" splits into "Disk:Jobs:", which keeps its colon, and "a"; without a colon the
    // whole text is the name and the folder is empty.
    std::string const folder = colon == std::string::npos ? std::string() : hfs.substr(0, colon + 1);
    std::string const name = colon == std::string::npos ? hfs : hfs.substr(colon + 1);
    std::string text = first != nullptr ? std::string(TranslateMessage(first)) + "\r" : std::string();
    text += TranslateMessage(S_ISLNK(st.st_mode) ? "A symbolic link stands in the place of the File:"
                                                 : "Something other than a plain file stands in the place of the File:");
    text += "\r  '" + name + "'\r";
    text += TranslateMessage("in the Folder:");
    text += "\r  '" + PathShown(folder) + "'";
    return text;
}
