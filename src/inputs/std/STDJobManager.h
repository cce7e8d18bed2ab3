// The job manager of a folder input: the input folder (location 1), its
// "BKWApproved:" (6) and "BKWRejected:" (7) and, when the input outputs, the
// output folder (5); and the output of jobs into the output folder.
//
// Output, in three modes the output menu chooses: 0 keeps each file's
// page-setup sub-folder (or, with the input's MoveFilesOutput, puts every
// file straight into the output folder), 1 puts every file straight into the
// output folder, 2 into a folder of the given name in it. Jobs of the input,
// approved and backup folders are output; a backup job is copied (the
// backup keeps it), the others are moved. Every question is asked before a
// job's first file moves; two files that would land on one name, or on a
// file this output has just written, stop the output before the job moves.
// A job whose output stops is moved back whole; jobs output before it stay
// in the output folder, and the list is saved as the folders are. Each job
// goes as it stands under its lock, and with the input's Backup flag is
// backed up under that lock first, from the same reading.
#pragma once

#include "inputs/JobManager.h"

// The output modes.
enum OutputMode_Type {
    kOutputKeepFolders = 0, // sub-folders kept, unless the input's MoveFilesOutput
    kOutputFlat = 1,        // straight into the output folder
    kOutputIntoFolder = 2   // into a named folder of the output folder
};

class CSTDJobManager : public CJobManager {
public:
    explicit CSTDJobManager(CDiskGarbageCollectorBase* diskCache);
    ~CSTDJobManager() override;

    bool OutputJob(int mode, char const* folderName, bool* changed, CCoreHelperBase* progress) override;
    // 4, or 3 when the input does not output or hideOutput leaves the
    // output folder out.
    int ScanPathCount(bool hideOutput) const override;
    // 0: 1, 1: 6, 2: 7, any other: 5.
    int ScanPathTypeOfIndex(int index) const override;
    // 1.
    int GetJobManagerScanPathType() const override;
    // 1: 0, 6: 1, 7: 2, any other: 3.
    int ScanPathIndexOfType(int location) const override;
};
