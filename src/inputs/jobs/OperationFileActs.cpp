// The file acts of page operations and of Modify: the run's folder layer,
// what it holds while it lasts, the records of its commit, and the commit of
// each separation (its result put in place through the layer, the job
// records following it).
//
// Every act that makes, writes, moves or removes a file in the input's,
// output's and backup folders goes through a folder layer holding them (no
// link below them followed, no path handed to a file call), and so do the
// reads of sources and headers.
#include "inputs/jobs/OperationRun.h"

#include "database/ColorLibrary.h"
#include "database/InputServices.h"
#include "foundation/Dialogs.h"
#include "foundation/Paths.h"
#include "foundation/Strings.h"
#include "foundation/Translate.h"
#include "inputs/Connection.h"
#include "inputs/LibraryColors.h"
#include "raster/Orientation.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace operation_run {

// Null on a thread with no run under way; CommitSepOperation then builds a layer of its own.
// SRunLayer sets it for its scope and puts back the previous value, so the layer it points to must
// outlive that scope.
thread_local CFolderLayer const* tRunLayer = nullptr;

// The link is looked for before err is read, so a link on the way is what gets told even when the
// disk is full too. For other errors second stays null, and the caller must fall back on words of
// its own.
SFolderTrouble TroubleOf(CFolderLayer const& at, std::string const& path, int err)
{
    SFolderTrouble trouble;
    std::string const link = at.LinkOnTheWay(path);
    if (!link.empty()) {
        trouble.second = "Folder is a symbolic link:";
        trouble.folder = link;
    } else if (err == ENOSPC || err == EDQUOT) {
        trouble.second = "The Disk is full:";
        trouble.folder = at.FolderOf(path);
    }
    return trouble;
}

bool Warn(char const* first, char const* name)
{
    std::string text = first;
    if (name != nullptr) {
        text += "\r  ";
        text += name;
    }
    return CWarningDialog::DisplayWarning(text.c_str());
}

int RecordOf(COperationDetailsList const& records, std::string const& source)
{
    for (int i = 0; i < records.GetCount(); ++i)
        if (source == records[i].sourcePath)
            return i;
    return -1;
}

// The check made before the commit. A record with no destination, or whose destination is its own
// source, is passed over, since a result may replace the file it came from.
char const* NewNameTaken(CFolderLayer const& at, COperationDetailsList const& records)
{
    for (int i = 0; i < records.GetCount(); ++i) {
        SOperationDetails const& d = records[i];
        if (d.operationType == kOperationTypeMerge && d.sepOrdinal > 0)
            continue; // only the first record of a merge produces
        if (d.destPath[0] != 0 && std::strcmp(d.destPath, d.sourcePath) != 0 && at.Exists(d.destPath))
            return d.sepName;
    }
    return nullptr;
}

void AddOperationSteps(COperationDetailsList const& records, COperationCommit* commit)
{
    for (int i = 0; i < records.GetCount(); ++i) {
        SOperationDetails const& d = records[i];
        COperationCommit::SStep step;
        step.job = d.jobName;
        step.source = d.sourcePath;
        // A later source of a merge makes no file, so its step has neither temporary nor
        // destination and just follows the result's step.
        if (d.operationType == kOperationTypeMerge && d.sepOrdinal > 0) {
            step.follows = true;
            step.dropSource = d.deleteOriginal && !d.replaceOriginal;
        } else {
            step.temporary = d.tempPath;
            step.destination = d.destPath;
            bool const renamed = step.destination != step.source;
            // Must give the same answer as dropSource in CommitSepOperation, or the commit's
            // record would tell of another set of files than the one the run leaves. A result that
            // keeps its source's name has already replaced it, so there is nothing left to drop.
            step.dropSource = renamed && (d.replaceOriginal || d.deleteOriginal);
        }
        commit->Add(std::move(step));
    }
}

// Replays on plain counters what CommitSepOperation will do to the page, one marked separation
// after the other, and changes nothing in the page itself. The rules for add, remove and the count
// are the same in both places and have to be changed together. Steps are appended only when the
// page ends up changed with a count that agrees with its files.
void AddCountSteps(CRIPPage const* page, std::string const& folder, std::string const& job,
                   std::vector<SOperationDetails> const& marked, std::vector<COperationCommit::SStep>* steps)
{
    std::vector<std::string> files;
    for (int s = 0; s < page->GetSepCount(); ++s)
        files.push_back(folder + page->GetSep(s)->FileName());
    int declared = page->SeparationCount();
    int listed = page->GetSepCount();
    bool changed = false;
    size_t next = 0;
    for (int s = 0; s < page->GetSepCount(); ++s) {
        if (!page->GetSep(s)->Marked())
            continue;
        // Records pair with marked separations by order alone. With fewer records than marks the
        // outcome cannot be worked out, so no step is written.
        if (next >= marked.size())
            return;
        SOperationDetails const& d = marked[next++];
        int const type = d.operationType;
        bool const producing = !(type == kOperationTypeMerge && d.sepOrdinal > 0);
        bool const relocates = type == kOperationTypeMerge || type == kOperationTypeRotate || type == kOperationTypeCrop;
        // A rotated or cropped result goes to another page: this page counts as changed, but
        // neither its counters nor its file list grow.
        bool const elsewhere = producing && (type == kOperationTypeRotate || type == kOperationTypeCrop);
        bool const add = relocates ? producing : !d.replaceOriginal && !d.deleteOriginal;
        bool const remove = relocates && (d.replaceOriginal || d.deleteOriginal);
        std::string const own = folder + page->GetSep(s)->FileName();
        // Starts again from the declared count for every record, as CommitSepOperation starts from
        // the page's SeparationCount.
        int working = declared;
        if (add) {
            changed = true;
            if (!elsewhere) {
                ++working;
                ++listed;
                files.push_back(d.destPath);
            }
        }
        // Looked up after the push above, which may move the vector's elements. When a merge's
        // result keeps its source's name, the path is listed twice at this point; erasing the
        // first leaves the one that stands for the result.
        auto at = std::find(files.begin(), files.end(), own);
        if (remove) {
            if (at != files.end())
                files.erase(at);
            --working;
            --listed;
            changed = changed || !producing;
        } else if (producing && !add && at != files.end()) {
            *at = d.destPath;
        }
        // Merging two of four separations and deleting the originals: the first record goes 4, 5,
        // 4 and the second 4, 3, each time level with listed, so declared ends at 3. A page
        // declaring 4 but listing 3 that gains one copy has 5 against 4, and its declared count
        // stays 4.
        if (working > 0 && working == listed)
            declared = working;
    }
    if (listed <= 0 || !changed || declared != listed)
        return;
    // Source and destination are the same path, so the step moves nothing and carries just the new
    // count for that file.
    for (std::string const& file : files) {
        COperationCommit::SStep step;
        step.job = job;
        step.source = file;
        step.destination = file;
        step.separations = listed;
        steps->push_back(std::move(step));
    }
}

} // namespace operation_run

namespace {

using namespace operation_run;

// A page made for an operation's result: the source page's print and
// raster geometry, none of its separations.
CRIPPage ResultPage(CRIPPage const* from)
{
    CRIPPage page;
    page.SetCopies(from->Copies());
    page.SetPageNumber(from->PageNumber());
    page.SetPageSide(from->PageSide());
    page.SetBackSide(from->BackSide());
    page.SetXResolution(from->XResolution());
    page.SetYResolution(from->YResolution());
    page.SetWidth(from->Width());
    page.SetHeight(from->Height());
    page.SetBandHeight(from->BandHeight());
    page.SetRasterDepth(from->RasterDepth());
    page.SetInterleaving(from->Interleaving());
    page.SetChannelsPerFile(from->ChannelsPerFile());
    page.SetSeparationCount(from->SeparationCount());
    // Both slot searches pass over pages without this flag, so a later result could not find this
    // page again. The caller sets the kind they look for: 1 for rotated, 2 for cropped.
    page.SetOrientationFlag(true);
    page.Expand();
    return page;
}

bool SamePlace(CRIPPage const* a, CRIPPage const* b)
{
    return a->PageNumber() == b->PageNumber() && std::strcmp(a->PageSide(), b->PageSide()) == 0;
}

} // namespace

// Returns true when a new page has to be inserted at *position, false when the page already there
// has the wanted orientation and takes the result. Rotated pages of one place stand side by side,
// ordered by angle and, at equal angles, unmirrored first. *angle and *mirror are set in both
// cases.
bool CJobManager::FindRotatedPageSlot(CRIPJob* job, CRIPPage* page, int j, int* position,
                                      SOperationDetails const& d, int* angle, bool* mirror)
{
    int code = 0;
    // The page's own orientation goes in first and the operation's turn on top of it. The order
    // matters, because mirroring and turning do not commute.
    RotateOrientation(&code, page->OrientationAngle(), page->OrientationSubFlag());
    RotateOrientationSigned(&code, d.rotation, d.mirror);
    OrientationToRotation(code, angle, mirror);
    auto inGroup = [&](CRIPPage const* p) {
        return p->OrientationFlag() && p->OrientationKind() == 1 && SamePlace(p, page);
    };
    // Orders (angle, mirror) pairs.
    auto before = [](int a1, bool m1, int a2, bool m2) { return a1 < a2 || (a1 == a2 && !m1 && m2); };
    // The search goes back only when the source is itself a rotated page and the result sorts
    // before it; otherwise the slot lies after the source.
    bool const backwards = inGroup(page) && before(*angle, *mirror, page->OrientationAngle(),
                                                   page->OrientationSubFlag());
    if (backwards) {
        int i = j - 1;
        for (; i >= 0; --i) {
            CRIPPage const* p = job->GetPage(i);
            if (!inGroup(p))
                break;
            if (p->OrientationAngle() == *angle && p->OrientationSubFlag() == *mirror) {
                *position = i;
                return false;
            }
            // The first page that sorts before the result ends the search, and the slot is just
            // behind it. With angle 90 at index 4 and the source, angle 270, at 5, a result of 180
            // gets slot 5 and pushes the source to 6.
            if (before(p->OrientationAngle(), p->OrientationSubFlag(), *angle, *mirror))
                break;
        }
        *position = i + 1;
        return true;
    }
    int i = j + 1;
    for (; i < job->GetPageCount(); ++i) {
        CRIPPage const* p = job->GetPage(i);
        if (!inGroup(p))
            break;
        if (p->OrientationAngle() == *angle && p->OrientationSubFlag() == *mirror) {
            *position = i;
            return false;
        }
        // With the source at 2 and angles 90 and 270 at 3 and 4, a result of 180 passes 3, stops
        // at 4 and is inserted there.
        if (before(*angle, *mirror, p->OrientationAngle(), p->OrientationSubFlag()))
            break;
    }
    *position = i;
    return true;
}

// Returns true for a new page, false for an existing one, as the rotated search does. Cropped
// pages are not sorted: a page of the same size is reused wherever it stands in the run behind the
// source, and a new size goes at the end of that run.
bool CJobManager::FindCroppedPageSlot(CRIPJob* job, CRIPPage* page, int j, int* position, int width, int height)
{
    int i = j + 1;
    for (; i < job->GetPageCount(); ++i) {
        CRIPPage const* p = job->GetPage(i);
        if (!p->OrientationFlag() || p->OrientationKind() != 2 || !SamePlace(p, page))
            break;
        if (p->Width() == width && p->Height() == height) {
            *position = i;
            return false;
        }
    }
    *position = i;
    return true;
}

// Files come first and the job's records after, so a failed rename or removal returns before a
// page or separation is added or removed. *pageIndex and *sepIndex are corrected as records shift,
// so that a caller walking the lists can go on from them. For Modify no file is renamed or removed
// here; just its records are brought up to date.
bool CJobManager::CommitSepOperation(CRIPJob* job, CRIPPage* page, CRIPSep* sep, int* pageIndex, int* sepIndex,
                                     SOperationDetails const& d, CCoreHelper* helper, bool* pageChanged)
{
    page->Invalidate();
    int const type = d.operationType;
    bool const modify = type == kOperationTypeModify;
    bool const merge = type == kOperationTypeMerge;
    bool const producing = !(merge && d.sepOrdinal > 0);
    std::string const ownName = sep->FileName();
    bool const renamed = std::strcmp(d.sepName, ownName.c_str()) != 0;
    std::string const temp = d.tempPath, dest = d.destPath, source = d.sourcePath;
    (void)helper;
    std::unique_ptr<CFolderLayer> own;
    if (tRunLayer == nullptr)
        own = std::make_unique<CFolderLayer>(SharedFolderPaths());
    CFolderLayer const& at = tRunLayer != nullptr ? *tRunLayer : *own;
    // A failed act names the folder when a link or a full disk stopped it.
    auto fails = [&](char const* first, std::string const& path, int err) {
        SFolderTrouble const trouble = TroubleOf(at, path, err);
        if (trouble.second != nullptr)
            ShowFolderError(TranslateMessage(first), trouble.second, trouble.folder.c_str(), nullptr, false);
        else
            Warn(TranslateMessage(first), ownName.c_str());
        return false;
    };

    // The job's cached files go before any file is replaced. If that fails, the source is still
    // untouched and only the unused temporary has to be removed.
    if ((d.replaceOriginal || (merge && d.deleteOriginal)) && m_DiskCache != nullptr && m_Connection != nullptr &&
        !m_DiskCache->DeleteJobFiles(ConnectionName(), m_Connection->ID(), job->JobNumber())) {
        if (!modify && producing)
            at.Remove(temp);
        return false;
    }
    sep->Deselect();
    // The result replaces only the file it was planned to replace (its own
    // source); a new name is taken only while nothing stands there. Both
    // lie in the job's folder: a rename, never a copy.
    if (!modify && producing) {
        // The last argument forbids replacing a file and is true just for a new name. The error is
        // held in err before the temporary is removed, so the message still tells of the rename.
        if (int const err = at.Rename(temp, dest, dest != source)) {
            at.Remove(temp);
            return fails("Error in Creating Separation:", dest, err);
        }
    }
    // The old file goes when the result took another name in its place.
    bool const dropSource = (d.deleteOriginal && !d.replaceOriginal && (!producing || renamed)) ||
                            (d.replaceOriginal && renamed && producing);
    if (!modify && dropSource) {
        if (int const err = at.Remove(source)) {
            // The source stays, and so does its record: its result would lie
            // beside it unlisted, so it goes again.
            if (producing && dest != source)
                at.Remove(dest);
            return fails("Error in Deleting Separation:", source, err);
        }
    }

    // Where the result's record goes.
    CRIPPage* target = page;
    int position = *sepIndex;
    if (producing && (type == kOperationTypeRotate || type == kOperationTypeCrop)) {
        int slot = 0;
        bool fresh = false;
        CRIPPage made = ResultPage(page);
        if (type == kOperationTypeRotate) {
            int angle = 0;
            bool mirror = false;
            fresh = FindRotatedPageSlot(job, page, *pageIndex, &slot, d, &angle, &mirror);
            made.SetOrientationKind(1);
            made.SetOrientationAngle(angle);
            made.SetOrientationSubFlag(mirror);
        } else {
            fresh = FindCroppedPageSlot(job, page, *pageIndex, &slot, d.cropWidth, d.cropHeight);
            made.SetWidth(d.cropWidth);
            made.SetHeight(d.cropHeight);
            made.SetOrientationKind(2);
            made.SetOrientationAngle(0);
            made.SetOrientationSubFlag(false);
        }
        if (fresh) {
            if (!job->InsertPage(slot, made))
                return false;
            // A page inserted at or before the source pushes it up by one.
            if (slot <= *pageIndex)
                ++*pageIndex;
        }
        target = job->GetPage(slot);
        // Appended behind whatever separations the target page already has.
        position = target->GetSepCount();
    }

    bool const relocates = merge || type == kOperationTypeRotate || type == kOperationTypeCrop;
    // Outside merge, rotate and crop, a result that replaces or deletes its original adds no
    // record: the existing separation takes the new name further down.
    bool const add = relocates ? producing : !d.replaceOriginal && !d.deleteOriginal;
    bool const remove = relocates && (d.replaceOriginal || d.deleteOriginal);
    int working = page->SeparationCount();
    if (add) {
        CRIPSep made;
        made.SetCompression(sep->Compression());
        made.SetChannel(sep->Channel());
        made.SetCopies(sep->Copies());
        made.SetOpaqueInk(sep->OpaqueInk());
        made.SetColor(sep->Color()[0], sep->Color()[1], sep->Color()[2]);
        if (!target->InsertSep(position, made))
            return Warn(TranslateMessage("Error in Adding new Separation:"), d.sepName) && false;
        if (target == page) {
            ++working;
            // The new record went in at the source's own index, so the source now stands one
            // higher, and the removal below must hit the source and not the result.
            if (position <= *sepIndex)
                ++*sepIndex;
        }
        *pageChanged = true;
    }
    if (remove) {
        if (!page->RemoveSep(*sepIndex))
            return false;
        if (target == page && position > *sepIndex)
            --position;
        // Steps back so that the caller's next increment lands on the separation that moved into
        // the gap. Source at 2: the insertion makes it 3, removing it and stepping back gives 2,
        // the result, and 3 comes next.
        --*sepIndex;
        --working;
        if (!producing)
            *pageChanged = true;
    }
    // The declared count moves only when it agrees with the separations listed; a page with some
    // missing keeps its old count. AddCountSteps foretells this same rule.
    if (working > 0 && working == page->GetSepCount())
        page->SetSeparationCount(working);

    if (producing) {
        // A producing record that removes its source also adds a new one, so sep is not used here
        // after its removal.
        CRIPSep* result = add ? target->GetSep(position) : sep;
        result->Select();
        result->SetFileName(d.sepName);
        if (std::strcmp(result->ColorName(), d.colorName) != 0)
            result->SetColorName(d.colorName);
        // The result's colour meets the user's colour library as a scanned
        // colorant does; a library that cannot be saved keeps the colour in memory.
        SLibraryColorMatch const library = MatchLibraryColor(m_Colors, result->ColorName(), result->Color());
        if (library.added)
            m_Colors->Save();
        if (library.applies)
            result->SetColor(library.rgb[0], library.rgb[1], library.rgb[2]);
        // Merging or cropping changes what the raster holds, so the earlier figure no longer
        // applies; turning it does not.
        if (!modify && type != kOperationTypeRotate)
            result->SetAreaCoverage(-1.0);
        char named[kOperationPathSize];
        CopyStringField(named, d.destPath, kOperationPathSize);
        // Date and size are read once the result stands at its final name, so they describe the
        // new file and not the one it replaced.
        result->SetFileDate(static_cast<int64_t>(GetModificationDate(named)));
        result->SetFileSize(GetFileSize(named, false));
        // The list knows the result as the file now at its name: the next
        // act on it takes it for the one chosen, and another's file put
        // there later for another's.
        struct stat st;
        // When the file cannot be read, the identity is emptied and not left as that of the former
        // file.
        result->SetIdentity(at.Stat(dest, &st) ? IdentityOfStat(st) : SFileIdentity());
    }
    return true;
}
