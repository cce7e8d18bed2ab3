/*
 * Manages the list of TIFF inputs: decides whether an edit moves an input's location, loads the
 * stored list or converts an older one, and sets up the sample input. Conversion goes through
 * hooks, so the version reader can make, fill and insert connections without knowing their class.
 * All of it works on the store returned by DataBase(), and gives up without one where older
 * layouts or sample flags are needed.
 */
#include "inputs/tiff/TIFFConnectionManager.h"

#include "database/DataBase.h"
#include "foundation/Paths.h"
#include "foundation/Translate.h"
#include "inputs/ConnectionVersions.h"

#include <cstring>
#include <new>
#include <string>

namespace {

constexpr int kTIFFSampleFlag = 1; // the kind's byte of the sample flags

// Takes its path by value because FolderExists is handed a mutable buffer.
bool FolderThere(std::string path) { return FolderExists(path.data()); }

} // namespace

bool CTIFFConnectionManager::LocationChanged(int index, CConnection const* connection)
{
    auto const* changed = dynamic_cast<CTIFFConnection const*>(connection);
    auto const* stored = dynamic_cast<CTIFFConnection const*>(GetConnection(index, kConnectionAll));
    // The client filter counts as a change even against itself: stored -1 and new -1 give true,
    // while 3 and 3 fall through to the folder comparison.
    if (changed != nullptr && stored != nullptr &&
        (changed->FilterID() != stored->FilterID() || changed->FilterID() == kClientJobNameFilter))
        return true;
    return CSTDConnectionManager::LocationChanged(index, connection);
}

bool CTIFFConnectionManager::LoadConnections()
{
    if (CConnectionManager::LoadConnections())
        return true;
    if (DataBase() == nullptr)
        return false;
    return UpgradeConnections();
}

bool CTIFFConnectionManager::UpgradeConnections()
{
    STIFFUpgradeHooks hooks;
    hooks.make = []() -> CConnection* { return new (std::nothrow) CTIFFConnection; };
    hooks.apply = [](CConnection* c, STIFFUpgradeFields const& f) {
        // The static cast holds because the make hook above creates nothing but CTIFFConnection.
        auto* tiff = static_cast<CTIFFConnection*>(c);
        tiff->SetOutput(f.Output);
        tiff->SetOutputPath(f.OutputPath.c_str());
        tiff->SetStableTime(f.StableTime);
        tiff->SetFilterID(f.FilterID);
        tiff->SetJobNameTag(f.JobNameTag);
    };
    hooks.used = [this](int id) { return KeptConnectionID(*this, kConnectionTIFF, id) < 0; };
    hooks.insert = [this](CConnection const* c) {
        return InsertConnection(NumberConnections(kConnectionTIFF), c, kConnectionTIFF);
    };
    switch (LoadTIFFConnectionVersions(DataBase(), kTIFFConnectionName, hooks)) {
    case kUpgradeLoaded:
        return true;
    case kUpgradeFailed:
        // Drops the inputs inserted before the failure, so a partly converted list is not left
        // behind.
        DeleteAllConnections();
        return false;
    default:
        return false;
    }
}

void CTIFFConnectionManager::ConfigureSampleConnection()
{
    CDataBaseBase* db = DataBase();
    if (db == nullptr)
        return;
    uint8_t flags[kSampleFlagsRecordSize] = {};
    // A failed read may have left bytes behind; start from no flags set.
    if (!db->ReadSampleFlags(flags))
        std::memset(flags, 0, sizeof flags);
    // The flag alone does not end the work: with no TIFF input in the list the sample is tried
    // again.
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
    // Written even when the sample folders are missing, so the flag records the attempt rather
    // than a created input.
    db->WriteSampleFlags(flags);
}
