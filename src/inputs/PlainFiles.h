// The files an act writes in place in a connection's shared folders (a
// header edit, the separation count after a delete, the RIP's hand-work
// files) are plain files reached through the folder layer. Anybody who may
// write those folders may put something else at such a name: a symbolic
// link to an operator's file elsewhere, a FIFO that would hold the program
// on its open, a folder. The act refuses it, changes nothing, and the
// operator hears what stands there and where.
#pragma once

#include <string>
#include <sys/stat.h>

namespace transfer_records {
class CFolderLayer;
}

// The path a header edit hands the libraries that insist on one (the page
// readers, libtiff) for the file it was given open: the descriptor's own, so
// that what is read and written is the file the folder layer opened,
// whatever its name holds by then. False unless fd is an open regular file.
bool EditedFilePath(int fd, std::string* path);

// Whether something other than a plain file stands at hfs (a symbolic link,
// never followed, a FIFO, a device, a folder); *st gets what it is. A name
// where nothing stands, or that the layer cannot reach, is not such a thing.
bool NotAPlainFile(transfer_records::CFolderLayer const& at, std::string const& hfs, struct stat* st);

// What the operator is told of such a thing at hfs: first (translated, when
// given), what stands in the file's place, the file's name and its folder.
std::string NotAPlainFileText(char const* first, std::string const& hfs, struct stat const& st);
