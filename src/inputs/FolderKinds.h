// What the LEN, PDI and RAS folder kinds share. CFilteredConnection is the
// input of the kinds that choose a job-name filter and are otherwise plain
// folder inputs (LEN and PDI), with the filter's ID stored after the folder
// inputs' common part:
//
//     880  4  FilterID  32-bit signed: a stored filter's ID (0 or more), -1
//                       the client filter, -2 none chosen (a new input)
//     884     end: ConnectionSize 888
#pragma once

#include "inputs/ConnectionManager.h"
#include "inputs/ScanManager.h"
#include "inputs/std/STDConnection.h"

#include <memory>
#include <new>
#include <vector>

constexpr int kFilteredConnectionFilterID = 880;

class CFilteredConnection : public CSTDConnection {
public:
    explicit CFilteredConnection(uint32_t kindCode);
    ~CFilteredConnection() override;

    int FilterID() const override { return m_FilterID; }
    void SetFilterID(int id) { m_FilterID = id; }

    // The kind code, a filter of -2, -1 or 0 and more, and the folder
    // input's checks.
    bool ValidData() const override;
    // The folder input's checks, then "Please select a Filter." when none is
    // chosen.
    bool ValidateData(char const* noFolderText, char const* missingFolderText,
                      char const* invalidFolderPrefix) override;

protected:
    CFilteredConnection(CFilteredConnection const&) = default;
    CFilteredConnection& operator=(CFilteredConnection const&) = default;

    void StoreFields(CConnectionFieldWriter& io) const override;
    void LoadFields(CConnectionFieldReader& io) override;

private:
    uint32_t m_Kind;
    int32_t m_FilterID = kNoJobNameFilter;
};

// The sample input of a kind, made once per user: unless the user's sample
// flag (byte flagIndex of the sample flags) is set while the manager lists
// inputs of the kind, the flag is set and, when both "Samples:<folder>:Input:"
// and "Samples:<folder>:Output:" exist in the program's folder, `sample`
// (an input of the kind with its defaults) is named `name` (translated),
// pointed at them, marked selected and valid and appended. The flags are
// written back either way.
void ConfigureFolderSample(CConnectionManager& manager, int flagIndex, char const* folder, char const* name,
                           CSTDConnection& sample);

// count scan managers of one kind; fewer (none) when memory runs out.
template <class Scan>
std::vector<std::unique_ptr<CScanManager>> NewFolderScanManagers(int count)
{
    std::vector<std::unique_ptr<CScanManager>> made;
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<CScanManager> scan(new (std::nothrow) Scan);
        if (scan == nullptr)
            return {};
        made.push_back(std::move(scan));
    }
    return made;
}

// A kind's access manager on the store (its setup list shares it).
template <class Access>
CAccessManager* NewFolderAccessManager(CDataBaseBase* db)
{
    auto* access = new (std::nothrow) Access;
    if (access != nullptr)
        access->Access().SetDataBase(db);
    return access;
}
