// CRIPConnectionManager: the RIP inputs. Besides what every manager does it
// reads inputs stored by earlier versions, follows the RIP's own
// configuration when the program's folder lies in or beside the RIP's, and
// offers a sample input.
//
// Loading. The current layout is read first (the base). Only when that lists
// no input and a store is linked, each earlier layout is read, newest first
// (RIPConnectionUpgrade.h): records 0, 1, 2 ... until one does not read; a
// record that fails ValidData is skipped, the others are listed with Valid
// from VerifyData and AutoConfig off. The first layout that lists an input
// ends the loading; a failed insertion removes every input listed and fails.
//
// Automatic configuration (at every Init with loading). The RIP's settings
// file is "SW:Config:ConfigureRIP" in the program's folder (the data root,
// GetApplicationFolder(0)), else in that folder's parent. Its "/PGBPrefix"
// string names the page-buffer folder: "%dev%rest" is the absolute path
// dev:rest, any other value lies in the chosen folder's "SW:" folder; "/"
// separates folders and a backslash takes the next character as it is (one
// at the end configures nothing). When that folder exists, the first input
// marked AutoConfig follows it (replaced when its folder differs), or a new
// one named "Local" on "localhost" is appended. Nothing is shown: without a
// settings file, a key, or the folder, nothing happens.
//
// Sample input. Unless the user's sample flags say one was made and a RIP
// input exists, the flag is set and, when "Samples:PGB:" exists in the
// installation's resource folder, an input "Sample PGBs" on it is appended.
#pragma once

#include "inputs/ConnectionManager.h"
#include "inputs/rip/RIPConnection.h"

#include <string>

class CRIPConnectionManager : public CConnectionManager {
public:
    CRIPConnectionManager();
    ~CRIPConnectionManager() override;

    char const* ConnectionName() const override;
    int ConnectionType() const override;
    CConnection* DefaultConnection(int kind) override;
    void ConfigureDefaultConnection() override;
    bool LoadConnections() override;
    void ConfigureSampleConnection() override;

    // The page-buffer folder a "/PGBPrefix" value names, relative values
    // under the folder that holds "SW:"; false when the value configures
    // nothing (a device form without its closing "%", a backslash at the end,
    // a path too long to store).
    static bool PrefixToFolder(std::string const& value, std::string const& baseFolder, std::string* folder);

protected:
    // Reads record index of an earlier layout into connection; the loader's
    // only way to the old layouts (tests stand in for the store here).
    virtual bool ReadStoredLayout(int layout, int index, CRIPConnection* connection);

private:
    bool LoadEarlierLayouts();

    CRIPConnection m_Template;
};
