// The names of ours no record of ours names, and the record-like files
// outside the folder of records: what a listing of the folders finds.
#pragma once

#include "inputs/folders/FolderLayer.h"

#include <functional>
#include <string>

namespace transfer_records {

// One listing of the folders, told through say (each once per process):
//
// - a record-like file (or folder) anywhere in them was written where
//   others may write: it is never opened;
// - a name of ours (temporary "~qv", spare "~qvs", hidden ".qvcopy-" or
//   ".qvaside-") that no record in the folder of records names stays as it
//   stands, told with the page it belongs to and with whose it is as far as
//   its tags say: another workstation's, this workstation's from before its
//   last start, a process of this workstation that has ended or still runs,
//   this program's own, or an earlier version's. The words are all it
//   changes: nothing is removed or renamed here, whatever the tags say
//   (only a record's recovery acts on its names).
//
// The records are read only when a name of ours is found.
void SweepNamesOfOurs(CFolderLayer& at, std::function<void(std::string const&)> const& say);

// "A record of a job cut short was left alone: '<posix>' <why>", once per
// process for the path, through say and on standard error.
void TellLeftAlone(
    std::string const& posix, std::string const& why, std::function<void(std::string const&)> const& say);

} // namespace transfer_records
