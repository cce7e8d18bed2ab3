// The held and access lists of a kind without page setups (the no-input kind,
// and the base of every connection): every page setup is allowed, nothing is
// ever saved.
#pragma once

#include "database/HeldAccess.h"

class CNULLHeldManager : public CHeldManager {
public:
    bool Refresh() override { return true; }
    char const* GetDBFilename(bool) override { return "QVNULL:NULLHeld"; }
    bool Save() override { return true; }
    bool LoadConnection(CConnectionBase*) override { return true; }
};

class CNULLAccessManager : public CAccessManager {
public:
    bool Refresh() override { return true; }
    char const* GetDBFilename(bool) override { return "QVNULL:NULLAccess"; }
    bool AllowSaveLoad() override { return false; }
    bool LoadSite(CConnectionBase*, CSite*) override { return true; }
    bool HasAccess(char const*) override { return true; }
};
