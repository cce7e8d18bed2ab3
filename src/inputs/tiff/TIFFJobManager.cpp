/*
 * Supplies the TIFF-specific objects a job works with and routes job renames into the tags of TIFF
 * files. Both edits take the job-name tag from the connection and hand the rewrite a callback that
 * computes the new job name from the stored one.
 */
#include "inputs/tiff/TIFFJobManager.h"

#include "inputs/ConnectionKinds.h"
#include "inputs/JobNameEdits.h"
#include "inputs/tiff/TIFFConnection.h"
#include "inputs/tiff/TIFFDownSampleManager.h"
#include "inputs/tiff/TIFFPageBuffer.h"
#include "inputs/tiff/TIFFScanManager.h"
#include "inputs/tiff/TIFFTagEdits.h"

#include <new>
#include <string>

namespace {

int JobNameTagOf(CConnection* connection)
{
    // A null connection or one of another kind fails the cast and yields 0, meaning no extra
    // job-name tag.
    auto const* input = dynamic_cast<CTIFFConnection const*>(connection);
    return input != nullptr ? input->JobNameTag() : 0;
}

} // namespace

bool CTIFFJobManager::ChangePageNumber(CConnection* connection, int fd, int pageNumber)
{
    return RewriteTIFFPageNumber(JobNameTagOf(connection), fd, pageNumber,
                                 [pageNumber](char const* name, std::string* out) {
                                     return RenumberJobName(name, pageNumber, out);
                                 });
}

bool CTIFFJobManager::ChangeJobColorName(CConnection* connection, int fd, char const* jobName,
                                         char const* colorName)
{
    return RewriteTIFFColorName(JobNameTagOf(connection), fd, colorName,
                                [jobName, colorName](char const* name, std::string* out) {
                                    // The null tests come first, so RenameJobName never sees a
                                    // null job or colour name; the callback then returns false.
                                    return jobName != nullptr && colorName != nullptr &&
                                           RenameJobName(name, jobName, colorName, out);
                                });
}

// Null when memory runs out, since the allocation does not throw.
CPageBuffer* CTIFFJobManager::NewPageBuffer() { return new (std::nothrow) CTIFFPageBuffer; }

CDownSampleManager* CTIFFJobManager::NewDownSampleManager()
{
    return new (std::nothrow) CTIFFDownSampleManager(DiskCache());
}

char const* CTIFFJobManager::ConnectionName() const { return kTIFFConnectionName; }

std::vector<std::unique_ptr<CScanManager>> CTIFFJobManager::NewScanManagers(int count)
{
    std::vector<std::unique_ptr<CScanManager>> made;
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<CScanManager> scan(new (std::nothrow) CTIFFScanManager);
        // All or nothing: if the third of four allocations fails, the two already made are freed
        // with the vector and the caller gets an empty one, just as for a count of 0.
        if (scan == nullptr)
            return {};
        made.push_back(std::move(scan));
    }
    return made;
}
