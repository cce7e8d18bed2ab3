/*
 * Turns one stored record of an earlier layout into a current RIP connection. The layout number
 * picks the record type, the database fills a buffer with the record's bytes, and that type parses
 * them. Only then are fields copied, so a false return leaves the connection untouched.
 */
#include "inputs/rip/RIPConnectionUpgrade.h"

#include "database/DataBase.h"
#include "inputs/ConnectionVersions.h"
#include "inputs/rip/RIPConnection.h"

#include <cstdint>
#include <vector>

namespace {

template <class Old>
void Convert(Old const& old, CRIPConnection* connection)
{
    SRIPUpgradeFields fields;
    UpgradeConnection(old, connection, &fields);
    connection->SetMachineName(fields.MachineName.c_str());
    // A record without a port leaves the connection with the port it came in with.
    if (fields.HasPort)
        connection->SetRIPPort(fields.RIPPort);
}

// Reads record `index` of one layout of the kind's own file and converts it.
template <class Old>
bool ReadKindLayout(CDataBaseBase* db, int index, CRIPConnection* connection)
{
    Old old;
    // Sized from the layout itself, four bytes under its ConnectionSize(); the same length goes to
    // both the read and the parse.
    std::vector<uint8_t> record(size_t(old.ConnectionSize() - 4));
    if (!db->ReadConnection(record.data(), int(record.size()), kRIPConnectionName, index))
        return false;
    if (!old.Read(record.data(), int(record.size())))
        return false;
    Convert(old, connection);
    return true;
}

} // namespace

bool ReadOldRIPConnection(CDataBaseBase* db, int layout, int index, CRIPConnection* connection)
{
    if (db == nullptr || connection == nullptr || index < 0)
        return false;
    switch (layout) {
    case kRIPLayoutV21:
        return ReadKindLayout<CRIPConnectionV21>(db, index, connection);
    case kRIPLayoutV20:
        return ReadKindLayout<CRIPConnectionV20>(db, index, connection);
    case kRIPLayoutV15:
        return ReadKindLayout<CRIPConnectionV15>(db, index, connection);
    case kRIPLayoutV10: {
        // The first version kept its inputs in the data folder's own file.
        uint8_t record[kRIPConnectionV10RecordSize];
        if (!db->ReadRIPConnectionV10(record, index))
            return false;
        CRIPConnectionV10 old;
        if (!old.Read(record, int(sizeof record)))
            return false;
        Convert(old, connection);
        return true;
    }
    // kRIPStoredLayoutCount (4) or a number outside the enum ends here, with nothing read.
    default:
        return false;
    }
}
