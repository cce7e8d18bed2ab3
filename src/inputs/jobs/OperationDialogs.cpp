// The choices of page operations and of Modify: the separations marked, the
// operator asked for each one's result (its name checked against what the
// folder holds and what the run makes), the crop's starting rectangle, and
// the colour name a Modify's file will give the next scan.
#include "inputs/jobs/OperationRun.h"

#include "database/Filters.h"
#include "foundation/Dialogs.h"
#include "foundation/Paths.h"
#include "foundation/Strings.h"
#include "foundation/Translate.h"
#include "inputs/Connection.h"
#include "inputs/JobNameMatcher.h"
#include "raster/PageBuffer.h"

#include <cstring>
#include <memory>
#include <string>

namespace {

using namespace operation_run;

bool SameDestination(COperationDetailsList const* list, char const* path)
{
    if (list == nullptr)
        return false;
    for (int i = 0; i < list->GetCount(); ++i)
        if (std::strcmp((*list)[i].destPath, path) == 0)
            return true;
    return false;
}

// The last name of a folder path ("Disk:Jobs:Annual:" gives "Annual"), as
// the scan hands it to a filter that starts with "..".
std::string LastFolderName(std::string const& folder)
{
    size_t end = folder.size();
    if (end > 0 && folder[end - 1] == ':')
        --end;
    size_t start = folder.rfind(':', end == 0 ? 0 : end - 1);
    start = start == std::string::npos ? 0 : start + 1;
    return start < end ? folder.substr(start, end - start) : std::string();
}

// The colour name the next scan takes from a file name through the input's
// job-name filter, as the scan does it; false when the filter gives none
// (no filter, no colour field, or the name does not match).
bool FilterColorName(CFilterManager const* filters, CConnection const* input, std::string const& folder,
                     char const* fileName, std::string* color)
{
    if (filters == nullptr || input == nullptr)
        return false;
    int const id = input->FilterID();
    if (id < 0 && id != kClientJobNameFilter)
        return false;
    CFilter filter;
    if (!filters->FindFilter(id, &filter))
        return false;
    char const* pattern = filter.String();
    std::string text = fileName;
    if (pattern[0] == '.' && pattern[1] == '.') {
        pattern += 2;
        text = LastFolderName(folder) + ":" + text;
    }
    SJobNameFields match;
    ClearJobNameFields(&match);
    CJobNameMatcher matcher;
    if (!matcher.Match(&match, text.c_str(), pattern) || (match.FoundFields & kFoundColorName) == 0)
        return false;
    *color = TranslateMessage(match.ColorName);
    return true;
}

// The colour name the next scan reads for a separation's file from its
// header, through the input kind's own reader; false when the file cannot
// be read.
bool HeaderColorName(CPageBuffer* reader, CConnection* input, char const* path, int channel, std::string* color)
{
    std::unique_ptr<CPageBuffer> page(reader);
    if (page == nullptr)
        return false;
    CWarningCatch quiet; // a file that cannot be read is reported by the caller, once
    constexpr int kHeaderOnly = 17;
    if (!page->Open(input, path, kHeaderOnly, true, false) || channel < 0 || channel >= page->ChannelCount())
        return false;
    char const* name = page->ColorName(channel);
    *color = TranslateMessage(name != nullptr ? name : "");
    return true;
}

// Why a Modify record's colour name would not survive the next scan, or
// nothing when it would (as far as the file name decides it).
std::string ModifiedColorNameProblem(CJobManager const& jobs, std::string const& folder, CRIPSep const* sep,
                                     SOperationDetails const& d)
{
    if (std::strcmp(d.colorName, sep->ColorName()) == 0 && std::strcmp(d.sepName, sep->FileName()) == 0)
        return {};
    // Where the input's filter reads the colour name from the file name, the
    // next scan gives the colour the new name carries, whatever a header
    // says: a colour the name does not carry would be shown now and lost then.
    std::string fromName;
    if (!FilterColorName(jobs.FilterManager(), jobs.Connection(), folder, d.sepName, &fromName) || fromName == d.colorName)
        return {};
    // Said as the dialog stands: while the source is overwritten its file
    // name is fixed (the field is greyed), so the way to a new name starts
    // with unticking that box.
    auto quoted = [](std::string const& text) { return "'" + text + "'"; };
    auto T = [](char const* text) { return std::string(TranslateMessage(text)); };
    std::string text = T("This input reads the Color Name from the File Name:") + " " + T("the File Name") + " " +
                       quoted(d.sepName) + " " + T("gives the Color Name") + " " + quoted(fromName) + ".\r";
    text += T("To name the separation") + " " + quoted(d.colorName) + ", ";
    if (d.replaceOriginal)
        text += T("untick") + " " + quoted(T("Overwrite the source separation")) + " " + T("and") + " ";
    text += T("enter a File Name that gives it, or enter the Color Name") + " " + quoted(fromName) + ".";
    return text;
}

} // namespace

namespace operation_run {

void KeepColorNameOfFile(CJobManager& jobs, CRIPPage* page, SOperationDetails const& record, int channel,
                         std::string* notKept)
{
    std::string folder = record.destPath;
    folder.erase(folder.size() - std::strlen(record.sepName));
    std::string kept;
    // The header of the file the folder holds under the name, by its descriptor.
    auto fromHeader = [&]() {
        int const fd = tRunLayer != nullptr ? tRunLayer->OpenRegular(record.destPath, false) : -1;
        if (fd < 0)
            return false;
        bool const read = HeaderColorName(jobs.NewPageBuffer(), jobs.Connection(),
                                          CFolderLayer::DescriptorPath(fd).c_str(), channel, &kept);
        close(fd);
        return read;
    };
    if (!FilterColorName(jobs.FilterManager(), jobs.Connection(), folder, record.sepName, &kept) && !fromHeader())
        return; // the file tells nothing: the next scan reports it
    if (kept == record.colorName)
        return;
    for (int s = 0; s < page->GetSepCount(); ++s) {
        CRIPSep* sep = page->GetSep(s);
        if (std::strcmp(sep->FileName(), record.sepName) == 0 && sep->Channel() == channel)
            sep->SetColorName(kept.c_str());
    }
    if (!notKept->empty())
        *notKept += "\r  ";
    *notKept += record.sepName;
}

} // namespace operation_run

bool CJobManager::MarkSelectedSeps(CRIPJob* job)
{
    bool all = true;
    for (int p = 0; p < job->GetPageCount(); ++p) {
        CRIPPage* page = job->GetPage(p);
        for (int s = 0; s < page->GetSepCount(); ++s) {
            CRIPSep* sep = page->GetSep(s);
            sep->SetMarked(sep->Selected());
            all = all && sep->Selected();
        }
    }
    return all;
}

bool CJobManager::PrepareSepOperation(CRIPJob* job, CRIPPage*, CRIPSep* sep, SOperationDetails* d,
                                      CCoreHelper* helper, COperationDetailsList const* prepared)
{
    std::string folder;
    if (!GetJobFolder(job, &folder) || !SetField(d->sourcePath, folder + sep->FileName()))
        return Warn(TranslateMessage("Image name too long."), sep->FileName()) && false;
    CopyStringField(d->colorName, sep->ColorName(), kOperationColorNameSize);
    CopyStringField(d->sepName, sep->FileName(), kOperationNameSize);
    bool const merge = d->operationType == kOperationTypeMerge;
    bool const modify = d->operationType == kOperationTypeModify;
    if (merge && d->sepOrdinal > 0)
        return true;
    CopyStringField(d->tempPath, d->sourcePath, kOperationPathSize);
    ChangeExtension(d->tempPath, ".tmp", ExtensionMakesUnique());
    if (!(modify && d->jobNameEditable && d->sepOrdinal > 0))
        CopyStringField(d->jobName, job->JobName(), kOperationNameSize);
    // Applying to all never aims a result at its source unless the operator
    // chose to replace it; any other choice is asked again.
    if (d->applyToAll && d->replaceOriginal) {
        CopyStringField(d->destPath, d->sourcePath, kOperationPathSize);
        return true;
    }
    d->applyToAll = false;
    for (;;) {
        if (helper != nullptr && !helper->RunOperateDialog(d))
            return false;
        if (d->replaceOriginal)
            d->deleteOriginal = false;
        if (!SetField(d->destPath, folder + d->sepName)) {
            Warn(TranslateMessage("Please enter a new File Name."), nullptr);
            if (helper == nullptr)
                return false;
            continue;
        }
        bool const sameName = std::strcmp(d->sepName, sep->FileName()) == 0;
        std::string problem;
        // The result keeps the separation's own name when it replaces it, and
        // a merge that deletes its sources may keep the first one's name.
        if (!(sameName && (d->replaceOriginal || (merge && d->deleteOriginal)))) {
            if (sameName)
                problem = TranslateMessage("Please enter a new File Name.");
            else if (tRunLayer != nullptr ? tRunLayer->Exists(d->destPath) : FileExists(d->destPath))
                problem = "Please enter a unique File Name; this one already exists.";
            else if (SameDestination(prepared, d->destPath))
                problem = "Please enter a unique File Name; this one will be created for a different separation.";
        }
        if (problem.empty() && modify)
            problem = ModifiedColorNameProblem(*this, folder, sep, *d);
        if (problem.empty())
            return true;
        Warn(problem.c_str(), nullptr);
        if (helper == nullptr)
            return false;
    }
}

void CJobManager::SetCropSourceFromSelection(CCropSourceBase* crop)
{
    if (crop == nullptr)
        return;
    for (int j = 0; j < GetJobCount(); ++j) {
        CRIPJob* job = GetJob(j);
        if (!job->Selected())
            continue;
        for (int p = 0; p < job->GetPageCount(); ++p) {
            CRIPPage* page = job->GetPage(p);
            for (int s = 0; s < page->GetSepCount(); ++s) {
                if (!page->GetSep(s)->Selected())
                    continue;
                int width = page->Width(), height = page->Height();
                bool const turned = page->OrientationFlag() && page->OrientationKind() == 1 &&
                                    (page->OrientationAngle() == 90 || page->OrientationAngle() == 270);
                if (turned)
                    std::swap(width, height);
                crop->SetCropSource(width, height, page->XResolution(), page->YResolution(),
                                    m_Connection != nullptr ? m_Connection->PageUnits() : 0);
                return;
            }
        }
    }
}
