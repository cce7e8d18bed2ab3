// CTIFFConnection: one configured TIFF input, a watched folder of TIFF page
// buffers. Besides the folder-input settings it has a job-name filter (the
// pattern the scan takes file names apart with), a job-name tag (a TIFF tag
// that carries the job name) and the file extension the scan takes besides
// "tif" and "tiff".
//
// Stored record (896 bytes, ConnectionSize 900): the folder inputs' 880
// bytes (std/STDConnection.h), then
//
//     880    4  FilterID        32-bit signed: -2 none chosen, -1 the client
//                               filter, else a filter's ID
//     884    4  JobNameTag      32-bit signed: 0 none
//     888    5  FileExtension   text, at most 4 bytes ("TIFF")
//     893    3  padding
#pragma once

#include "inputs/std/STDConnection.h"

#include <string>

constexpr int kTIFFExtensionMax = 4;

class CTIFFConnection : public CSTDConnection {
public:
    CTIFFConnection();
    ~CTIFFConnection() override;

    char const* ConnectionName() const override { return kTIFFConnectionName; }
    CConnection* create() const override;
    CConnection* clone() const override;
    int ConnectionType() const override { return kConnectionTIFF; }
    char const* FileExtension() const override { return m_FileExtension.c_str(); }
    int ConnectionSize() const override { return kTIFFConnectionSize; }
    // The folder input's checks, the kind code, a filter of -2, -1 or 0 and
    // more, a tag not below 0 and an extension of at most 4 bytes.
    bool ValidData() const override;
    // The folder input's checks, then "Please select a Filter." and "Job Name
    // Tag must be non-negative.".
    bool ValidateData(char const* noFolderText, char const* missingFolderText,
                      char const* invalidFolderPrefix) override;
    // Without the three texts: those of folder inputs.
    bool ValidateData();
    // A new CTIFFJobManager on that disk cache; null when memory runs out.
    CJobManager* NewJobManager(CDiskGarbageCollectorBase* diskCache) override;
    // A new CTIFFAccessManager whose lists use db; null when memory runs out.
    CAccessManager* NewAccessManager(CDataBaseBase* db) override;

    int FilterID() const override { return m_FilterID; }

    // ---- Settings ------------------------------------------------------------------------
    void SetFilterID(int id) { m_FilterID = id; }
    int JobNameTag() const { return m_JobNameTag; }
    void SetJobNameTag(int tag) { m_JobNameTag = tag; }
    // False, and the extension kept, for a text of more than 4 bytes.
    bool SetFileExtension(char const* extension);

protected:
    CTIFFConnection(CTIFFConnection const&) = default;
    void StoreFields(CConnectionFieldWriter& io) const override;
    void LoadFields(CConnectionFieldReader& io) override;

private:
    template <class IO, class C>
    static void KindFields(IO& io, C& c);

    int32_t m_FilterID = kNoJobNameFilter;
    int32_t m_JobNameTag = 0;
    std::string m_FileExtension = "TIFF";
};
