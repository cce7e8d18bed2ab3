// CTIFFConnection: one configured TIFF input, a watched folder of TIFF page
// buffers. Besides the folder-input settings it has a job-name filter (the
// pattern the scan takes file names apart with), a job-name tag (a TIFF tag
// that carries the job name) and the file extension the scan takes besides
// "tif" and "tiff".
//
// Stored record (896 bytes, ConnectionSize 900), after the common 616 bytes:
//
//     616    1  Output          flag: jobs can be output to OutputPath
//     617  256  OutputPath      text, at most 255 bytes
//     873    3  padding
//     876    4  StableTime      32-bit signed: seconds a new file must rest
//     880    4  FilterID        32-bit signed: -2 none chosen, -1 the client
//                               filter, else a filter's ID
//     884    4  JobNameTag      32-bit signed: 0 none
//     888    5  FileExtension   text, at most 4 bytes ("TIFF")
//     893    3  padding
//
// The fields of 616 to 879 are those of every folder input; they live here
// until the folder inputs share a base class.
#pragma once

#include "inputs/Connection.h"

#include <string>

constexpr int kTIFFExtensionMax = 4;

class CTIFFConnection : public CConnection {
public:
    CTIFFConnection();
    ~CTIFFConnection() override;

    char const* ConnectionName() const override { return kTIFFConnectionName; }
    CConnection* create() const override;
    CConnection* clone() const override;
    int ConnectionType() const override { return kConnectionTIFF; }
    char const* FileExtension() const override { return m_FileExtension.c_str(); }
    int ConnectionSize() const override { return kTIFFConnectionSize; }
    // The common checks, the kind code, the output folder's width, a stable
    // time not below 0, a filter of -2, -1 or 0 and more, a tag not below 0
    // and an extension of at most 4 bytes.
    bool ValidData() const override;
    // The folder input's checks, then "Please select a Filter." and "Job Name
    // Tag must be non-negative.".
    bool ValidateData(char const* noFolderText, char const* missingFolderText,
                      char const* invalidFolderPrefix) override;
    // Without the three texts: those of folder inputs.
    bool ValidateData();
    CJobManager* NewJobManager(CDiskGarbageCollectorBase* diskCache) override;
    // Index 0 the input folder, 1 its "BKWApproved:", 2 its "BKWRejected:",
    // 3 the output folder; all with their sub-folders.
    void GetImageScanPath(int index, std::string* path, bool* subFolders) const override;

    bool FolderInput() const override { return true; }
    char const* OutputPath() const override { return m_OutputPath.c_str(); }
    int FilterID() const override { return m_FilterID; }

    // ---- Settings ------------------------------------------------------------------------
    bool Output() const { return m_Output; }
    void SetOutput(bool on) { m_Output = on; }
    void SetOutputPath(char const* path) { m_OutputPath = path != nullptr ? path : ""; }
    int StableTime() const { return m_StableTime; }
    void SetStableTime(int seconds) { m_StableTime = seconds; }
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

    bool m_Output = false;
    std::string m_OutputPath;
    int32_t m_StableTime = 0;
    int32_t m_FilterID = kNoJobNameFilter;
    int32_t m_JobNameTag = 0;
    std::string m_FileExtension = "TIFF";
};
