// The names of ours no record of ours names.
#pragma once

#include "inputs/folders/FolderLayer.h"

#include <functional>
#include <set>
#include <string>

namespace transfer_records {

// Every name of ours in the folders (temporary "~qv", spare "~qvs", hidden
// ".qvcopy-" or ".qvaside-") that no record of this data root names (named
// holds the POSIX paths the records give; records, the folder of records or
// -1, is read again for records made meanwhile) is another data root's,
// another workstation's or an earlier version's: it stays as it stands and
// is told once through say, with the page it belongs to. Nothing is
// removed or renamed here: only a record's recovery acts on its names.
void SweepNamesOfOurs(CFolderLayer& at, int records, std::set<std::string>* named,
                      std::function<void(std::string const&)> const& say);

} // namespace transfer_records
