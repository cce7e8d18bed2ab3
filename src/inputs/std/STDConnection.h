// The folder inputs (TIFF, RAS, LEN, PDI): page-buffer files dropped into an
// input folder, directly or in one level of page-setup sub-folders, which the
// operators' decisions move into "BKWApproved:" and "BKWRejected:" below it or
// out to an output folder. CSTDConnection is the input record every folder
// kind derives from; its job, scan, setup and access managers are the STD
// classes beside it.
//
// Stored fields after the common 616 bytes (ConnectionKinds.h):
//
//     616    1  Output      jobs can be output to OutputPath
//     617  256  OutputPath  the output folder
//     873    3  padding
//     876    4  StableTime  seconds a new file must rest before it is read
//     880       end of the folder inputs' common part; a kind's own fields follow
//
// A folder input does not scan its sub-folders unless the operator turns it
// on (ScanDirectories 0, where the base's default is 1).
#pragma once

#include "inputs/Connection.h"

namespace STDConnectionLayout {
constexpr int kOutput = 616;
constexpr int kOutputPath = 617;
constexpr int kOutputPathSize = 256;
constexpr int kStableTime = 876;
} // namespace STDConnectionLayout

// Where a folder kind's own fields begin.
constexpr int kSTDConnectionRecordSize = 880;

class CSTDConnection : public CConnection {
public:
    explicit CSTDConnection(uint32_t kindCode);
    ~CSTDConnection() override;

    bool Output() const { return m_Output; }
    void SetOutput(bool on) { m_Output = on; }
    char const* OutputPath() const override { return m_OutputPath.c_str(); }
    void SetOutputPath(char const* path) { m_OutputPath = path != nullptr ? path : ""; }
    int StableTime() const { return m_StableTime; }
    void SetStableTime(int seconds) { m_StableTime = seconds; }

    bool FolderInput() const override { return true; }
    // The base's check, and with Output on, the output folder exists.
    bool VerifyData() const override;
    // The base's check, OutputPath at most 255 bytes, StableTime not negative.
    bool ValidData() const override;
    // The base's check with the folder inputs' texts (a text the caller
    // gives takes the place of the input's own), then the output folder and
    // the stable time; the first problem is shown and gives false.
    bool ValidateData(char const* noFolderText, char const* missingFolderText,
                      char const* invalidFolderPrefix) override;
    // The input folder exists (else text, or the folder inputs' own text, is
    // shown) and, with Output on, the output folder too.
    bool ValidateScan(char const* text) const override;
    // Index 0 the input folder, 1 its "BKWApproved:", 2 its "BKWRejected:", 3
    // the output folder, each with the sub-folders flag set (the scan itself
    // leaves sub-folders alone unless ScanDirectories is on); another index
    // leaves both untouched.
    void GetImageScanPath(int index, std::string* path, bool* subFolders) const override;

protected:
    CSTDConnection(CSTDConnection const&) = default;
    CSTDConnection& operator=(CSTDConnection const&) = default;

    void StoreFields(CConnectionFieldWriter& io) const override;
    void LoadFields(CConnectionFieldReader& io) override;

private:
    template <class IO, class C>
    static void FolderFields(IO& io, C& c);

    bool m_Output = false;
    std::string m_OutputPath;
    int32_t m_StableTime = 0;
};
