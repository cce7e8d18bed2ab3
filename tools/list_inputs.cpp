// Prints the TIFF inputs stored in the data folder (QUARRYVIEW_HOME) as the
// program's own record reader reads them, one line each:
//
//     <ID> <client|configured> <name> <input folder>
//
// It only reads: it claims no orphaned client entry and writes nothing, so
// what it prints is the list as the last writer left it. The trials of
// several instances on one data folder compare it with what each was told.
#include "ToolOptions.h"
#include "database/DataBase.h"
#include "database/Records.h"
#include "inputs/tiff/TIFFConnectionManager.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

char const kUsage[] =
    "usage: tool_list_inputs\n"
    "  Prints the TIFF input list of the data folder QUARRYVIEW_HOME names:\n"
    "  ID, client or configured, name, input folder (one line each).\n";

} // namespace

int main(int argc, char** argv)
{
    if (int status = ToolOptions(argc, argv, kUsage, 0, 0); status >= 0)
        return status;
    CDataBase db;
    CTIFFConnectionManager kind;
    CConnection const* model = kind.DefaultConnection(kConnectionAll);
    int const size = model->ConnectionSize() - 4;
    std::string const file = std::string(kind.ConnectionName()) + kConnectionFile;
    if (!db.Open(db.MakeSysPath(file.c_str()))) {
        std::printf("no list\n");
        return 0;
    }
    std::vector<uint8_t> rec(static_cast<size_t>(size));
    int count = 0;
    for (int i = 0; i < 100000; ++i) {
        if (!db.ReadConnection(rec.data(), size, kind.ConnectionName(), i))
            break;
        std::unique_ptr<CConnection> c(model->create());
        c->SetFromRecord(rec.data(), size);
        std::printf("%d %s %s %s\n", c->ID(), c->ClientMade() ? "client" : "configured", c->Name(), c->ImagePath());
        ++count;
    }
    db.Close(false);
    std::printf("%d entries\n", count);
    return 0;
}
