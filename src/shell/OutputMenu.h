// The output button's destination menu: after its two fixed items, the
// sub-folders of the input folder and of the output folder that the site
// may reach, each list after a "-" separator, the second one left out when
// it names the same folders as the first.
#pragma once

#include <string>
#include <vector>

class CHeldAccessBase;

// The items to append after the fixed ones (folders as classic paths, null
// for none). Without an access list no folder is listed. Files and symbolic
// links are never listed; a folder that cannot be read adds nothing. Each
// folder's names come in name order, so the two lists compare the same
// whatever order the file system keeps.
std::vector<std::string> OutputMenuFolderItems(char const* inputFolder, char const* outputFolder,
                                               CHeldAccessBase* access);
