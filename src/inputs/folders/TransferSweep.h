// The sweep of names of ours that no record names and whose writer is gone.
#pragma once

#include "inputs/folders/FolderLayer.h"

#include <functional>
#include <set>
#include <string>

namespace transfer_records {

// Empty temporaries go, full ones go back to the name they stood for
// (standsFor) when it is free, spares and copies' own temporaries go, sources
// set aside go back; named holds the POSIX paths records give (records, the
// folder of records or -1, is read again for records made meanwhile).
void SweepNamesOfOurs(CFolderLayer& at, int records, std::set<std::string>* named,
                      std::function<std::string(std::string const&)> const& standsFor,
                      std::function<void(std::string const&)> const& say);

} // namespace transfer_records
