// Small edits of the job list from the page list, the separations table and
// the job menu: missing colorants, opaque inks, separation colours, back
// sides, a separation dragged to another page, pages renumbered by their
// colour pattern.
#include "inputs/JobManager.h"

#include "database/Color.h"
#include "database/ColorLibrary.h"
#include "database/DataBase.h"
#include "foundation/Dialogs.h"
#include "foundation/FileIO.h"
#include "foundation/Paths.h"
#include "foundation/Strings.h"
#include "foundation/Translate.h"
#include "inputs/Connection.h"
#include "inputs/folders/FolderLayer.h"
#include "platform/FileCalls.h"

#include <algorithm>
#include <unistd.h>
#include <string>
#include <vector>

using transfer_records::CFolderLayer;

namespace {

constexpr char kMissingColorant[] = "(missing colorant)";
// The most names a page pattern holds.
constexpr int kPatternMax = 255;

uint8_t ColorByte(float component);

// The library colour's bytes, and a zero byte after them.
void PaintSep(CRIPSep* sep, CColor const* color)
{
    SRIPSepRecord rec = sep->ToRecord();
    rec.color[0] = ColorByte(color->fRed);
    rec.color[1] = ColorByte(color->fGreen);
    rec.color[2] = ColorByte(color->fBlue);
    rec.color[3] = 0;
    rec.colorChanged = true;
    sep->FromRecord(rec);
}

uint8_t ColorByte(float component)
{
    double const scaled = static_cast<double>(component) * 255.0;
    // Truncated; components outside 0..1 are held to the byte's range.
    if (!(scaled > 0.0))
        return 0;
    return scaled >= 255.0 ? 255 : static_cast<uint8_t>(scaled);
}

} // namespace

bool CJobManager::FindName(char const* name, std::vector<std::string> const& names, int count)
{
    int const n = std::min(count, static_cast<int>(names.size()));
    for (int i = 0; i < n; ++i)
        if (CompareStrings(name, names[static_cast<size_t>(i)].c_str()) == 0)
            return true;
    return false;
}

bool CJobManager::SetColorantMissing(int job, int page, int sep)
{
    CRIPPage* p = GetJob(job)->GetPage(page);
    p->Invalidate();
    return p->GetSep(sep)->SetColorName(kMissingColorant);
}

bool CJobManager::MarkSelectedColorantsMissing()
{
    for (int j = 0; j < m_Jobs.Count(); ++j) {
        CRIPJob const* job = m_Jobs.At(j);
        if (!job->Selected())
            continue;
        for (int p = 0; p < job->GetPageCount(); ++p) {
            CRIPPage const* page = job->GetPage(p);
            for (int s = 0; s < page->GetSepCount(); ++s)
                if (page->GetSep(s)->Selected() && !SetColorantMissing(j, p, s))
                    return false;
        }
    }
    return true;
}

bool CJobManager::ToggleOpaqueInk(int job, int page, int sep)
{
    CRIPPage* p = GetJob(job)->GetPage(page);
    p->Invalidate();
    CRIPSep* s = p->GetSep(sep);
    s->SetOpaqueInk(!s->OpaqueInk());
    return true;
}

namespace {

// The job cache held open for single records: a failed write deletes it on
// close, so that the next start scans the input instead of loading a cache
// that is half old.
class CJobCacheEdit {
public:
    CJobCacheEdit(CDataBaseBase* db, char const* kind, int connectionID) : m_DataBase(db)
    {
        m_Open = db != nullptr && kind != nullptr && db->OpenJobCache(kind, connectionID);
    }
    ~CJobCacheEdit() { Close(); }
    bool Open() const { return m_Open; }
    bool Write(CRIPSep const& sep)
    {
        uint8_t rec[kRIPSepRecordSize];
        sep.ToRecord().ToRecord(rec);
        return Note(m_DataBase->WriteRIPSep(rec, sep.RecordNumber()));
    }
    bool Write(CRIPPage const& page)
    {
        uint8_t rec[kRIPPageRecordSize];
        page.ToRecord().ToRecord(rec);
        return Note(m_DataBase->WriteRIPPage(rec, page.RecordNumber()));
    }
    bool Close()
    {
        if (!m_Open)
            return false;
        m_Open = false;
        return m_DataBase->CloseJobCache(m_Failed) && !m_Failed;
    }

private:
    bool Note(bool written)
    {
        if (!written)
            m_Failed = true;
        return written;
    }

    CDataBaseBase* m_DataBase;
    bool m_Open = false;
    bool m_Failed = false;
};

} // namespace

bool CJobManager::SetSepColor(int job, int page, int sep, CColorManager* colors, int colorIndex)
{
    if (job < 0 || job >= m_Jobs.Count() || colors == nullptr || m_Connection == nullptr)
        return false;
    CColor const* color = colorIndex == colors->NumberColors() ? colors->CustomColor() : colors->GetColor(colorIndex);
    CJobCacheEdit cache(m_DataBase, ConnectionName(), m_Connection->ID());
    if (!cache.Open())
        return false;
    CRIPPage* p = GetJob(job)->GetPage(page);
    p->Invalidate();
    CRIPSep* s = p->GetSep(sep);
    PaintSep(s, color);
    bool const written = cache.Write(*s);
    return cache.Close() && written;
}

bool CJobManager::SetColorForAllSeps(int job, int page, int sep, CColorManager* colors, int colorIndex)
{
    if (job < 0 || job >= m_Jobs.Count() || colors == nullptr || m_Connection == nullptr)
        return false;
    CColor const* color = colorIndex == colors->NumberColors() ? colors->CustomColor() : colors->GetColor(colorIndex);
    std::string const name = GetJob(job)->GetPage(page)->GetSep(sep)->ColorName();
    CJobCacheEdit cache(m_DataBase, ConnectionName(), m_Connection->ID());
    if (!cache.Open())
        return false;
    bool written = true;
    for (int j = 0; written && j < m_Jobs.Count(); ++j) {
        CRIPJob* each = m_Jobs.At(j);
        if (!each->Selected())
            continue;
        for (int p = 0; written && p < each->GetPageCount(); ++p) {
            CRIPPage* pg = each->GetPage(p);
            for (int s = 0; written && s < pg->GetSepCount(); ++s) {
                CRIPSep* sp = pg->GetSep(s);
                if (CompareStrings(sp->ColorName(), name.c_str()) != 0)
                    continue;
                pg->Invalidate();
                PaintSep(sp, color);
                written = cache.Write(*sp);
            }
        }
    }
    return cache.Close() && written;
}

bool CJobManager::ToggleBackSide(int job, int page)
{
    if (job < 0 || job >= m_Jobs.Count() || m_Connection == nullptr)
        return false;
    CJobCacheEdit cache(m_DataBase, ConnectionName(), m_Connection->ID());
    if (!cache.Open())
        return false;
    CRIPPage* p = GetJob(job)->GetPage(page);
    p->SetBackSide(!p->BackSide());
    bool const written = cache.Write(*p);
    return cache.Close() && written;
}

bool CJobManager::ToggleBackSides(bool odd)
{
    if (m_Connection == nullptr)
        return false;
    CJobCacheEdit cache(m_DataBase, ConnectionName(), m_Connection->ID());
    if (!cache.Open())
        return false;
    bool written = true;
    for (int j = 0; written && j < m_Jobs.Count(); ++j) {
        CRIPJob* job = m_Jobs.At(j);
        if (!job->Selected())
            continue;
        for (int p = 0; written && p < job->GetPageCount(); ++p) {
            CRIPPage* page = job->GetPage(p);
            // Negative page numbers are odd too.
            if ((page->PageNumber() % 2 != 0) != odd)
                continue;
            page->SetBackSide(!page->BackSide());
            written = cache.Write(*page);
        }
    }
    return cache.Close() && written;
}

bool CJobManager::MoveSep(int a, int b, int c, int d, int e, int f)
{
    CRIPJob* from = GetJob(a);
    CRIPJob* to = GetJob(d);
    CRIPPage* source = from->GetPage(b);
    CRIPPage* target = to->GetPage(e);
    if (from->Location() != to->Location() || source->OrientationAngle() != target->OrientationAngle() ||
        source->OrientationSubFlag() != target->OrientationSubFlag())
        return false;
    bool const samePage = source == target;
    // The list's templates stand outside it: nothing moves into or out of them.
    if (c < 0 || c >= source->GetSepCount() || f < 0 || f > target->GetSepCount() || a < 0 ||
        a >= m_Jobs.Count() || d < 0 || d >= m_Jobs.Count() || b < 0 || b >= from->GetPageCount() || e < 0 ||
        e >= to->GetPageCount())
        return false;
    // A move has no words of its own: a held job's are told alone.
    if (RefuseHeldJobs(nullptr, from) || (to != from && RefuseHeldJobs(nullptr, to)))
        return false;
    // The pages whose files get their new separation count: something other
    // than a plain file at one of their names (or a folder on its way that
    // is a link) refuses the move before anything changes.
    int const left = source->SeparationCount() - 1;
    int const grown = target->SeparationCount() + 1;
    bool const sourceCount = !samePage && left > 0 && left == source->GetSepCount() - 1;
    bool const targetCount = !samePage && grown > 0 && grown == target->GetSepCount() + 1;
    CFolderLayer const at(SharedFolderPaths());
    std::string sourceFolder, targetFolder;
    GetJobFolder(from, &sourceFolder);
    GetJobFolder(to, &targetFolder);
    for (int s = 0; s < source->GetSepCount(); ++s) {
        std::string const name = source->GetSep(s)->FileName();
        if ((sourceCount && s != c && RefuseNotPlainFile(at, sourceFolder + name, nullptr)) ||
            (targetCount && s == c && RefuseNotPlainFile(at, targetFolder + name, nullptr)))
            return false;
    }
    for (int s = 0; targetCount && s < target->GetSepCount(); ++s)
        if (RefuseNotPlainFile(at, targetFolder + target->GetSep(s)->FileName(), nullptr))
            return false;

    source->Invalidate();
    target->Invalidate();
    CRIPSep const moved = *source->GetSep(c);
    if (!target->InsertSep(f, moved))
        return false;
    if (!source->RemoveSep(samePage && f < c ? c + 1 : c))
        return false;
    if (samePage)
        return true;
    std::string unsynced;
    if (sourceCount) {
        source->SetSeparationCount(left);
        UpdateSepnCount(at, from, source, nullptr, &unsynced);
    }
    if (targetCount) {
        target->SetSeparationCount(grown);
        UpdateSepnCount(at, to, target, nullptr, &unsynced);
    }
    // The list has moved the separation, and the views follow it by this
    // answer: a count that may not be on disk is said, not answered.
    ShowUnsynced("Error in Moving Separation:", unsynced);
    return true;
}

bool CJobManager::CanRemapPages() const
{
    if (m_Connection == nullptr)
        return false;
    int const current = m_Connection->CurrentJob();
    if (current < 0 || current >= m_Jobs.Count())
        return false;
    for (int j = 0; j < m_Jobs.Count(); ++j)
        if (j != current && m_Jobs.At(j)->Selected())
            return false;
    CRIPJob const* job = m_Jobs.At(current);
    if (job->GetPageCount() == 1)
        return false;
    for (int p = 0; p < job->GetPageCount(); ++p) {
        CRIPPage const* page = job->GetPage(p);
        if (page->GetSepCount() != 1 || page->ChannelsPerFile() != 1)
            return false;
    }
    return true;
}

bool CJobManager::RemapPages(bool* changed)
{
    if (m_Connection == nullptr)
        return false;
    int const current = m_Connection->CurrentJob();
    if (current < 0 || current >= m_Jobs.Count())
        return false;
    *changed = false;
    CRIPJob* job = m_Jobs.At(current);
    char const* const refused = "Could not Renumber the Pages.";
    if (RefuseHeldJobs(refused, job))
        return false;
    // A notes file made only to lock the job goes again, while still held.
    CFileIO notes;
    bool created = false, waited = false;
    if (!OpenJobNotes(job, &notes, &created, refused, &waited))
        return false;
    auto unlock = [&]() {
        if (created)
            DropJobNotes(job, &notes);
        else
            CloseJobNotes(&notes);
    };
    // The pages are renumbered as they stand under the lock, whatever the
    // list said: another workstation may have taken the job, put pages of
    // it back or been cut short in it.
    std::string notesPath, refusal;
    GetJobNotesPath(job, &notesPath);
    if (!notesPath.empty() && !JobStandsUnderLock(job, waited, refused, &refusal)) {
        unlock();
        CWarningDialog::DisplayWarning(refusal.c_str());
        return false;
    }
    // Read again, the job may hold a page of several files, which the
    // renumbering (one file a page) cannot take: the operator refreshes
    // and sees what can be done with it.
    for (int p = 0; p < job->GetPageCount(); ++p)
        if (job->GetPage(p)->GetSepCount() != 1 || job->GetPage(p)->ChannelsPerFile() != 1) {
            unlock();
            CWarningDialog::DisplayWarning(JobChangedText(job, refused).c_str());
            return false;
        }
    std::string folder;
    GetJobFolder(job, &folder);
    // The pages' files are rewritten where the job lies: a folder on their
    // way swapped for a link leads out of the connection's folders, and
    // nothing is rewritten through it, nor a name that holds anything but a
    // plain file (a link to a file elsewhere, a FIFO, a folder).
    CFolderLayer const at(SharedFolderPaths());
    for (int p = 0; p < job->GetPageCount(); ++p)
        if (RefuseNotPlainFile(at, folder + job->GetPage(p)->GetSep(0)->FileName(), refused)) {
            unlock();
            return false;
        }

    // The pattern: the first pages' colours up to the first that repeats.
    std::vector<std::string> pattern;
    for (int p = 0; p < job->GetPageCount(); ++p) {
        char const* color = job->GetPage(p)->GetSep(0)->ColorName();
        if (FindName(color, pattern, static_cast<int>(pattern.size())))
            break;
        if (static_cast<int>(pattern.size()) == kPatternMax) {
            unlock();
            return false;
        }
        pattern.push_back(color);
    }

    // Pages whose file carries its new number are merged by number even when
    // a later file could not be renumbered, so the list keeps saying what the
    // files say.
    auto merge = [&](int renumbered) {
        for (int p = 0; p < renumbered && p < job->GetPageCount(); ++p) {
            CRIPPage* page = job->GetPage(p);
            for (int q = p + 1; q < job->GetPageCount();) {
                CRIPPage* next = job->GetPage(q);
                if (next->PageNumber() != page->PageNumber()) {
                    ++q;
                    continue;
                }
                page->Invalidate();
                if (next->GetSepCount() > 0 && !page->InsertSep(page->GetSepCount(), *next->GetSep(0)))
                    return false;
                if (next->GetSepCount() > 0 && !next->RemoveSep(0))
                    return false;
                if (next->GetSepCount() == 0) {
                    if (!job->RemovePage(q))
                        return false;
                    if (q < renumbered)
                        --renumbered;
                } else {
                    ++q;
                }
            }
        }
        return true;
    };

    // The first folder where a page's new number may not be on disk: the
    // renumbering goes on (the headers are rewritten), and is said once.
    std::string unsynced;
    auto stop = [&](int renumbered) {
        merge(renumbered);
        unlock();
        ShowUnsynced(refused, unsynced);
        return false;
    };
    int number = 1;
    std::vector<std::string> group;
    bool ownNumberAfter = false;
    int const pages = job->GetPageCount();
    for (int p = 0; p < pages; ++p) {
        CRIPPage* page = job->GetPage(p);
        CRIPSep const* sep = page->GetSep(0);
        std::string const color = sep->ColorName();
        if (ownNumberAfter) {
            ++number;
            ownNumberAfter = false;
        }
        if (FindName(color.c_str(), pattern, static_cast<int>(pattern.size()))) {
            if (FindName(color.c_str(), group, static_cast<int>(group.size()))) {
                ++number;
                group.clear();
            }
            group.push_back(color);
        } else {
            std::string const question =
                TranslateMessage("Would you like to add the new color to the page pattern?") + std::string("\r  ") + color;
            if (CYesNoDialog::DisplayYesNo(question.c_str())) {
                if (static_cast<int>(pattern.size()) == kPatternMax)
                    return stop(p);
                pattern.push_back(color);
                group.push_back(color);
            } else {
                // A page of its own.
                ++number;
                group.clear();
                ownNumberAfter = true;
            }
        }
        // The kinds rewrite a header in place: each is handed the file the
        // layer reached, never a path a folder swapped for a link since the
        // check above could turn elsewhere.
        std::string const path = folder + sep->FileName();
        int const fd = at.OpenRegular(path, true);
        bool renumbered = false;
        if (fd >= 0) {
            // No record redoes it: on disk before the edit returns, or said
            // not to be (the header is rewritten all the same when the sync
            // fails). A kind that syncs its own rewrite fails it instead, and
            // the page keeps its number.
            renumbered = ChangePageNumber(m_Connection, fd, number);
            if (!renumbered || PlatformSync(fd) != 0)
                NoteUnsynced(&unsynced, at.FolderOf(path));
            close(fd);
        } else {
            RefuseNotPlainFile(at, path, refused);
        }
        if (!renumbered)
            return stop(p);
        page->SetPageNumber(number);
        page->SetPageSide("");
    }
    bool const merged = merge(pages);
    if (merged)
        *changed = true;
    unlock();
    return !ShowUnsynced(refused, unsynced) && merged;
}
