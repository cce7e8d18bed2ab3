// CTIFFConnectionManager: the TIFF inputs. It holds the kind's template
// connection, counts a change of job-name filter as a change of location
// (the input's cached data is dropped when it is replaced), loads older
// stored layouts when the current one has none, and creates the sample
// input "Sample TIFFs" once, from the folders "Samples:TIFF:Input:" and
// "Samples:TIFF:Output:" of the data folder, when they exist.
#pragma once

#include "inputs/std/STDConnectionManager.h"
#include "inputs/tiff/TIFFConnection.h"

class CTIFFConnectionManager : public CSTDConnectionManager {
public:
    char const* ConnectionName() const override { return kTIFFConnectionName; }
    int ConnectionType() const override { return kConnectionTIFF; }
    CConnection* DefaultConnection(int) override { return &m_Template; }
    // True when the filters differ or the new one is the client filter
    // (which can change at any time); else the folder inputs' answer.
    bool LocationChanged(int index, CConnection const* connection) override;
    // The current layout; without it, the older layouts (UpgradeConnections).
    bool LoadConnections() override;
    void ConfigureSampleConnection() override;

protected:
    // Lists the inputs stored in layouts of earlier versions (3.1, 3.0, 2.0,
    // 1.5, newest first) as current ones; true when at least one was listed.
    // A failed insertion empties the list and gives false.
    virtual bool UpgradeConnections();

private:
    CTIFFConnection m_Template;
};
