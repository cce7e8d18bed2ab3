#include "inputs/tiff/TIFFConnectionManager.h"

#include "database/DataBase.h"
#include "foundation/Paths.h"
#include "foundation/Translate.h"

#include <cstring>
#include <string>

namespace {

constexpr int kTIFFSampleFlag = 1; // the kind's byte of the sample flags

bool FolderThere(std::string path) { return FolderExists(path.data()); }

} // namespace

bool CTIFFConnectionManager::LocationChanged(int index, CConnection const* connection)
{
    auto const* changed = dynamic_cast<CTIFFConnection const*>(connection);
    auto const* stored = dynamic_cast<CTIFFConnection const*>(GetConnection(index, kConnectionAll));
    if (changed == nullptr || stored == nullptr)
        return CConnectionManager::LocationChanged(index, connection);
    if (changed->FilterID() != stored->FilterID() || changed->FilterID() == kClientJobNameFilter)
        return true;
    if (std::strcmp(changed->OutputPath(), stored->OutputPath()) != 0)
        return true;
    return CConnectionManager::LocationChanged(index, connection);
}

bool CTIFFConnectionManager::LoadConnections()
{
    if (CConnectionManager::LoadConnections())
        return true;
    if (DataBase() == nullptr)
        return false;
    return UpgradeConnections();
}

void CTIFFConnectionManager::ConfigureSampleConnection()
{
    CDataBaseBase* db = DataBase();
    if (db == nullptr)
        return;
    uint8_t flags[kSampleFlagsRecordSize] = {};
    if (!db->ReadSampleFlags(flags))
        std::memset(flags, 0, sizeof flags);
    if (flags[kTIFFSampleFlag] != 0 && NumberConnections(kConnectionTIFF) > 0)
        return;
    flags[kTIFFSampleFlag] = 1;
    std::string samples = std::string(GetApplicationFolder(0)) + "Samples:TIFF:";
    std::string input = samples + "Input:", output = samples + "Output:";
    if (FolderThere(input) && FolderThere(output)) {
        CTIFFConnection sample;
        sample.Select(true);
        sample.SetValid(true);
        sample.SetName(TranslateMessage("Sample TIFFs"));
        sample.SetImagePath(input.c_str());
        sample.SetOutputPath(output.c_str());
        InsertConnection(NumberConnections(kConnectionTIFF), &sample, kConnectionTIFF);
    }
    db->WriteSampleFlags(flags);
}
