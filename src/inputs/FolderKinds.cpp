/*
 * Adds a job name filter to the folder input's checks and record, and puts a kind's sample input
 * into its list. Each override runs the CSTDConnection version first and then handles m_FilterID.
 * The sample step depends on a flag array in the database and on how many inputs the list holds.
 */
#include "inputs/FolderKinds.h"

#include "database/DataBase.h"
#include "foundation/Dialogs.h"
#include "foundation/Paths.h"
#include "foundation/Translate.h"
#include "inputs/ConnectionRecord.h"

#include <cstring>
#include <string>

CFilteredConnection::CFilteredConnection(uint32_t kindCode) : CSTDConnection(kindCode), m_Kind(kindCode) {}

CFilteredConnection::~CFilteredConnection() = default;

bool CFilteredConnection::ValidData() const
{
    // kNoJobNameFilter itself passes here, and only ValidateData refuses it. m_Kind keeps the
    // constructor's code, so a differing KindCode() fails.
    return KindCode() == m_Kind && m_FilterID >= kNoJobNameFilter && CSTDConnection::ValidData();
}

bool CFilteredConnection::ValidateData(char const* noFolderText, char const* missingFolderText,
                                       char const* invalidFolderPrefix)
{
    if (!CSTDConnection::ValidateData(noFolderText, missingFolderText, invalidFolderPrefix))
        return false;
    if (m_FilterID == kNoJobNameFilter) {
        CWarningDialog::DisplayWarning(TranslateMessage("Please select a Filter."));
        return false;
    }
    return true;
}

void CFilteredConnection::StoreFields(CConnectionFieldWriter& io) const
{
    // Must write the same base fields and filter offset that LoadFields reads.
    CSTDConnection::StoreFields(io);
    io.I32(kFilteredConnectionFilterID, m_FilterID);
}

void CFilteredConnection::LoadFields(CConnectionFieldReader& io)
{
    CSTDConnection::LoadFields(io);
    io.I32(kFilteredConnectionFilterID, m_FilterID);
}

void ConfigureFolderSample(CConnectionManager& manager, int flagIndex, char const* folder, char const* name,
                           CSTDConnection& sample)
{
    CDataBaseBase* db = manager.DataBase();
    if (db == nullptr || flagIndex < 0 || flagIndex >= kSampleFlagsRecordSize)
        return;
    int const kind = manager.ConnectionType();
    uint8_t flags[kSampleFlagsRecordSize] = {};
    if (!db->ReadSampleFlags(flags))
        std::memset(flags, 0, sizeof flags);
    // With the flag set and 0 inputs the sample is tried again; with the flag clear and 3 inputs
    // it goes in at index 3.
    if (flags[flagIndex] != 0 && manager.NumberConnections(kind) > 0)
        return;
    flags[flagIndex] = 1;
    std::string const samples = std::string(GetApplicationFolder(0)) + "Samples:" + folder + ":";
    std::string input = samples + "Input:", output = samples + "Output:";
    if (FolderExists(input.data()) && FolderExists(output.data())) {
        sample.Select(true);
        sample.SetValid(true);
        sample.SetName(TranslateMessage(name));
        sample.SetImagePath(input.c_str());
        sample.SetOutputPath(output.c_str());
        manager.InsertConnection(manager.NumberConnections(kind), &sample, kind);
    }
    // Reached even when a sample folder is missing, so later calls return early while the list has
    // inputs.
    db->WriteSampleFlags(flags);
}
