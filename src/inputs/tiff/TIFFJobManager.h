// CTIFFJobManager: the jobs of a TIFF input (the folder inputs' job manager,
// std/STDJobManager.h) with the kind's page buffers, scan managers and
// reduction levels, and the two edits of a file's tags in place that keep
// its job name, page number and colour name in step with renames
// (TIFFTagEdits.h).
#pragma once

#include "inputs/std/STDJobManager.h"

class CTIFFJobManager : public CSTDJobManager {
public:
    explicit CTIFFJobManager(CDiskGarbageCollectorBase* diskCache) : CSTDJobManager(diskCache) {}

    // PageNumber becomes (pageNumber, 0) and a job name of 5 or more
    // characters gets the new number; the input's job-name tag (none without
    // an input) is read with the others. False when the file cannot be
    // opened or written; the file keeps its old values then.
    bool ChangePageNumber(CConnection* connection, int fd, int pageNumber) override;
    // A job name of 5 or more characters gets the new job name and colour;
    // in files that keep the colour in ImageDescription (those with tag
    // 32781 or 34756) ImageDescription becomes the colour name, whatever its
    // length. True without touching the file when nothing changes.
    bool ChangeJobColorName(CConnection* connection, int fd, char const* jobName,
                            char const* colorName) override;
    CPageBuffer* NewPageBuffer() override;
    CDownSampleManager* NewDownSampleManager() override;
    char const* ConnectionName() const override;
    std::vector<std::unique_ptr<CScanManager>> NewScanManagers(int count) override;
};
