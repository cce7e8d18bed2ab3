// Stored RIP inputs of earlier versions. CRIPConnectionManager::LoadConnections
// reads the current layout first; only when that lists no input does it read
// the connection file again in each earlier layout, newest first, and list
// what it can convert (see RIPConnectionManager.h for the loop).
//
// ReadOldRIPConnection is the one place that knows those layouts: it reads
// record `index` of layout `layout` through the store's readers of old
// records and copies its fields into `connection`, which holds a new RIP
// input's initial values. Until the layouts are written it reads nothing.
#pragma once

class CDataBaseBase;
class CRIPConnection;

// Newest first: the order in which the loop tries them.
enum RIPStoredLayout_Type {
    kRIPLayoutV21 = 0,
    kRIPLayoutV20 = 1,
    kRIPLayoutV15 = 2,
    kRIPLayoutV10 = 3,
    kRIPStoredLayoutCount = 4
};

// False when the layout has no record `index` (or one of another length).
bool ReadOldRIPConnection(CDataBaseBase* db, int layout, int index, CRIPConnection* connection);
