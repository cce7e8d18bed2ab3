// The job notes and the job information beside the page list.
//
// The notes file of a job is also the job's lock between workstations: while
// the notes are edited the core holds it open and locked. Notes that cannot be
// shown whole (too large, unreadable) are never edited, and an edit is never
// written over the file in place: the edited text replaces the file whole or
// not at all, and the lock passes straight to the new file. An edit whose
// save is refused leaves the notes as they were before it began (the signed
// heading it started with taken back) and the typed text on screen.
#include "core/Quarryview.h"
#include "core/ViewRecords.h"

#include "database/Options.h"
#include "database/Status.h"
#include "foundation/DateTime.h"
#include "foundation/Dialogs.h"
#include "foundation/NumberFormat.h"
#include "foundation/Paths.h"
#include "foundation/Translate.h"
#include "inputs/Connection.h"
#include "inputs/JobManager.h"
#include "inputs/folders/NotesRecord.h"
#include "platform/FileCalls.h"
#include "viewmodel/RoamManager.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The notes must fit the buffer with its terminator.
constexpr long long kMaxNotesSize = 16383;

char const* const kCompressionNames[] = {
    "Unknown",  "",         "Mixed",    "PGB",         "RAS",     "CCITTRLE", "CCITT G3",
    "CCITT G4", "LZW",      "JPEG (O)", "JPEG",        "NeXT",    "CCITTRLW", "PackBits",
    "Thunderscan", "PixarFilm", "PixarLog", "Deflate", "DeflateA", "DCS",   "JBIG",
    "SGILOG",   "SGILOG24", "LEN(2)",   "LEN(1)",      "LEN(2F)", "LEN(1F)",  "PDI",
};

// The author of a notes entry: "Admin" for the administrator, the initials
// of a two-word name, else the whole name.
std::string NoteInitials(char const* userName)
{
    std::string const name = userName != nullptr ? userName : "";
    if (name == TranslateMessage("Administrator"))
        return TranslateMessage("Admin");
    size_t const space = name.find(' ');
    if (space != std::string::npos && !name.empty()) {
        size_t const next = name.find_first_not_of(' ', space);
        if (next != std::string::npos)
            return std::string(1, name[0]) + name[next];
    }
    return name;
}

constexpr char kNotesNotOpened[] = "Could not Open the Job Notes.";

// Why the notes of job, whose lock is held, are not to be edited: "" when
// the job stands where its notes are. Under the lock a workstation cut
// short in the job (while this one waited, or before) lets go of its
// record, which is put right first; what it left, and what another decided
// meanwhile, is what stands.
std::string JobNotesRefusal(CJobManager* jobs, CRIPJob const* job)
{
    jobs->RecoverCutShortTransfers();
    std::string const words = jobs->JobWaits(job);
    if (!words.empty())
        return TranslateMessage(kNotesNotOpened) + std::string("\r") + words;
    if (jobs->JobGoneFromFolder(job))
        return jobs->JobGoneElsewhereText(job, kNotesNotOpened);
    return "";
}

} // namespace

char const* CompressionKindName(unsigned kind)
{
    return kind < sizeof kCompressionNames / sizeof kCompressionNames[0] ? kCompressionNames[kind] : "Unknown";
}

// ---- Job notes ------------------------------------------------------------------------------------

bool CQuarryview::LoadJobNotes(CFileIO* file)
{
    m_JobNotesText[0] = 0;
    int const shown = m_StatusManager->NavigatorWindow == 1;
    CRIPJob* job = ViewCurrentJob();
    std::string path;
    if (m_OptionsManager->DisableJobNotes() || job == nullptr || m_JobManager == nullptr ||
        !m_JobManager->GetJobNotesPath(job, &path) || !FileExists(path.c_str())) {
        UISetJobNotesText(shown, m_JobNotesText);
        return true;
    }
    CFileIO local;
    if (file == nullptr || !file->FileIsOpen()) {
        if (!local.Open(path.c_str(), kFileRead)) {
            ShowJobNotesError(TranslateMessage("Error: Could not open Notes file."));
            return false;
        }
        file = &local;
    }
    long long const size = file->GetSize();
    if (size > kMaxNotesSize) {
        ShowJobNotesError(TranslateMessage("Error: Too large Notes file."));
        return false;
    }
    if (size > 0) {
        if (!file->SetPosition(0) || file->Read(m_JobNotesText, unsigned(size)) != int(size)) {
            m_JobNotesText[0] = 0;
            ShowJobNotesError(TranslateMessage("Error: Could not read Notes file."));
            return false;
        }
        m_JobNotesText[size] = 0;
    }
    if (file == &local)
        local.Close();
    UISetJobNotesText(shown, m_JobNotesText);
    return true;
}

void CQuarryview::ShowJobNotesError(char const* text)
{
    // Shown where the notes would be, but never kept as them: the buffer
    // stays empty, so nothing of the error can be written back.
    std::string shownText = text;
    UISetJobNotesText(m_StatusManager->NavigatorWindow == 1, shownText.data());
}

bool CQuarryview::AddJobNoteStamp(char* text, CFileIO* file)
{
    if (m_OptionsManager->DisableJobNotes())
        return false;
    CRIPJob* job = ViewCurrentJob();
    if (job == nullptr)
        return false;
    char when[256] = {};
    FormatDateTime(when, DateToUTCSeconds(0, 0, 0, 0, 0), 0, true);
    std::string const initials = NoteInitials(m_CurrentUser.GetUserName());
    std::string const line = "[" + initials + ": " + when + "]";
    // False too when the entry could not be written whole and on disk.
    bool written = m_JobManager->AppendJobNotes(job, line.c_str(), file);
    if (text != nullptr)
        written = written && m_JobManager->AppendJobNotes(job, text, file);
    return written;
}

void CQuarryview::ToggleJobNotes()
{
    CRIPJob* job = ViewCurrentJob();
    m_JobNotesLocked = !m_JobNotesLocked;
    if (!m_JobNotesLocked) {
        // Editing starts, only on notes that can be shown whole: notes too
        // large or unreadable are shown as an error and stay as they are.
        bool made = false;
        if (m_OptionsManager->DisableJobNotes() || job == nullptr || m_JobManager == nullptr ||
            m_JobManager->RefuseHeldJobs(kNotesNotOpened, job) ||
            !m_JobManager->OpenJobNotes(job, &m_JobNotesFile, &made) || !m_JobNotesFile.FileIsOpen()) {
            m_JobNotesLocked = true;
            return;
        }
        // The notes are edited only where the job stands as it is listed:
        // never at the place a job decided on elsewhere left, nor beside it
        // in a file made only now, nor while a record holds the job.
        std::string const refusal = JobNotesRefusal(m_JobManager, job);
        if (!refusal.empty()) {
            if (made)
                m_JobManager->DropJobNotes(job, &m_JobNotesFile);
            m_JobNotesFile.Close();
            m_JobNotesLocked = true;
            CWarningDialog::DisplayWarning(refusal.c_str());
            return;
        }
        // A file made for the edit is the job's notes from now on (no
        // recovery takes it for a lock-only file); a refused save removes it.
        if (made)
            CNotesRecord::LockOnlyNotesReleased(m_JobNotesFile.GetRefNum());
        m_JobNotesMade = made;
        if (!LoadJobNotes(&m_JobNotesFile)) {
            m_JobNotesFile.Close();
            m_JobNotesLocked = true;
            return;
        }
        m_JobNotesUnstamped = m_JobNotesFile.GetSize();
        bool const headed = AddJobNoteStamp(nullptr, &m_JobNotesFile);
        m_JobNotesStamp.clear();
        long long const stamped = m_JobNotesFile.GetSize();
        if (m_JobNotesUnstamped >= 0 && stamped > m_JobNotesUnstamped &&
            stamped - m_JobNotesUnstamped < static_cast<long long>(sizeof m_JobNotesText)) {
            m_JobNotesStamp.resize(size_t(stamped - m_JobNotesUnstamped));
            if (!m_JobNotesFile.SetPosition(m_JobNotesUnstamped) ||
                m_JobNotesFile.Read(m_JobNotesStamp.data(), unsigned(m_JobNotesStamp.size())) !=
                    int(m_JobNotesStamp.size()))
                m_JobNotesStamp.clear();
        }
        if (!headed) {
            // The heading did not reach the disk whole: the edit does not
            // begin, and what was written of the heading goes again.
            TakeBackJobNoteStamp();
            if (m_JobNotesMade && m_JobNotesFile.GetSize() == 0)
                m_JobManager->DropJobNotes(job, &m_JobNotesFile);
            m_JobNotesFile.Close();
            m_JobNotesLocked = true;
            CWarningDialog::DisplayWarning(TranslateMessage("Could not Open the Job Notes."));
            return;
        }
        if (!LoadJobNotes(&m_JobNotesFile)) {
            // The stamp took the notes past what the editor holds: they stay
            // whole, and are not edited.
            m_JobNotesFile.Close();
            m_JobNotesLocked = true;
        }
        return;
    }
    if (!m_JobNotesFile.FileIsOpen())
        return;
    if (!WriteEditedJobNotes()) {
        // Said why. The edit ends all the same (whoever ends it is about to
        // change the job or the input), and the lock with it; the text typed
        // stays on screen.
        TakeBackJobNoteStamp();
        if (m_JobNotesMade && job != nullptr && m_JobManager != nullptr && m_JobNotesFile.GetSize() == 0)
            m_JobManager->DropJobNotes(job, &m_JobNotesFile);
        m_JobNotesFile.Close();
    }
}

bool CQuarryview::WriteEditedJobNotes()
{
    CRIPJob* job = ViewCurrentJob();
    if (job == nullptr || m_JobManager == nullptr) {
        CWarningDialog::DisplayWarning(TranslateMessage("Could not Save the Job Notes."));
        return false;
    }
    char text[sizeof m_JobNotesText] = {};
    UIGetJobNotesText(m_StatusManager->NavigatorWindow == 1, text);
    size_t const length = strnlen(text, sizeof text - 1);
    // The job manager says why a save is refused.
    if (!m_JobManager->SaveJobNotes(job, text, length, &m_JobNotesFile))
        return false;
    std::memcpy(m_JobNotesText, text, length);
    m_JobNotesText[length] = 0;
    return true;
}

void CQuarryview::TakeBackJobNoteStamp()
{
    // Through the descriptor the edit holds, never by name, and only while
    // the file ends in the heading the edit added and nothing after it (its
    // lock kept everybody else out). One truncation: a crash leaves the
    // notes with the heading or without it, never cut.
    CFileIO& file = m_JobNotesFile;
    long long const before = m_JobNotesUnstamped;
    size_t const n = m_JobNotesStamp.size();
    if (before < 0 || n == 0 || file.GetSize() != before + static_cast<long long>(n))
        return;
    std::string tail(n, '\0');
    if (!file.SetPosition(before) || file.Read(tail.data(), unsigned(n)) != int(n) || tail != m_JobNotesStamp)
        return;
    if (!file.SetPosition(before) || !file.TruncateAtPosition())
        return;
    PlatformSync(file.GetRefNum());
    if (before < static_cast<long long>(sizeof m_JobNotesText))
        m_JobNotesText[before] = 0;
}

// ---- Job information --------------------------------------------------------------------------------

void CQuarryview::BuildPageInfo()
{
    SJobInfoRecord record;
    record.shown = m_StatusManager->NavigatorWindow == 1;
    CRIPJob* job = ViewCurrentJob();
    CConnection* input = ViewInputConnection();
    if (job == nullptr || input == nullptr) {
        UIUpdateJobInfoPanel(&record);
        char empty[1] = {};
        UISetJobNotesText(record.shown, empty);
        return;
    }
    CRIPPage const* page = job->GetPage(0);
    int const pageUnit = input->PageUnits();
    int const dotUnit = input->DotsUnits();

    // Per page unit: the unit's texts and its size per inch.
    struct SUnit {
        char const* text;
        char const* squared;
        double perInch;
    };
    static SUnit const kUnits[] = {
        {"inches", "inches^2", 1.0},
        {"cm", "cm^2", 2.54},
        {"pixels", "pixels^2", 0.0},
        {"mm", "mm^2", 25.4},
        {"points", "points^2", 72.0},
    };
    SUnit const unit = pageUnit >= 0 && pageUnit < 5 ? kUnits[pageUnit] : kUnits[0];

    double dotFactor = 1.0;
    char const* dotText = "";
    if (dotUnit == 1) {
        dotFactor = 0.393700787;
        dotText = "dpcm";
    } else if (dotUnit == 3) {
        dotFactor = 0.0393700787;
        dotText = "dpmm";
    } else if (dotUnit == 0) {
        dotText = "dpi";
    }

    static std::string values[kJobInfoPairs];
    for (std::string& v : values)
        v.clear();
    char number[64];
    auto withUnit = [&](char const* n, char const* u) {
        std::string s = n;
        if (u[0] != 0) {
            s += " ";
            s += TranslateMessage(u);
        }
        return s;
    };
    values[0] = job->DevName();
    FormatLocalNumber(number, page->XResolution() * dotFactor);
    values[1] = withUnit(number, dotText);
    FormatLocalNumber(number, page->YResolution() * dotFactor);
    values[2] = withUnit(number, dotText);

    double width = 0, height = 0;
    if (unit.perInch == 0.0) {
        FormatLocalInteger(number, page->Width());
        values[3] = withUnit(number, unit.text);
        FormatLocalInteger(number, page->Height());
        values[4] = withUnit(number, unit.text);
        width = page->Width();
        height = page->Height();
    } else {
        width = page->XResolution() > 0 ? page->Width() / page->XResolution() * unit.perInch : 0;
        height = page->YResolution() > 0 ? page->Height() / page->YResolution() * unit.perInch : 0;
        FormatLocalDecimal2(number, width);
        values[3] = withUnit(number, unit.text);
        FormatLocalDecimal2(number, height);
        values[4] = withUnit(number, unit.text);
    }
    FormatLocalNumber(number, width * height);
    values[5] = withUnit(number, unit.squared);
    std::snprintf(number, sizeof number, "%d", page->RasterDepth());
    values[6] = std::string(number) + TranslateMessage(" bit");
    static char const* const kInterleaving[] = {"None", "Pixel", "Band", "Frame"};
    int const style = page->Interleaving();
    values[7] = style >= 1 && style <= 4 ? TranslateMessage(kInterleaving[style - 1]) : "";
    if (page->BandHeight() == page->Height())
        values[7] += TranslateMessage(" (Single Strip)");
    std::snprintf(number, sizeof number, "%d", page->ChannelsPerFile());
    values[8] = number;

    static char const* const kLabels[kJobInfoPairs] = {"Device",      "X Resolution", "Y Resolution",
                                                       "Image Width", "Image Height", "Image Area",
                                                       "Raster Depth", "Interleaving", "Channels"};
    for (int i = 0; i < kJobInfoPairs; ++i) {
        record.pairs[i].label = TranslateMessage(kLabels[i]);
        record.pairs[i].value = values[i].c_str();
    }
    UIUpdateJobInfoPanel(&record);
    LoadJobNotes(nullptr);
}

void CQuarryview::RefreshPageListsAndInfo()
{
    UIUpdatePageList(m_JobManager, m_ThumbnailManager);
    BuildPageInfo();
}

void CQuarryview::BuildJobInfoText()
{
    SyncViewWithSelection();
    SJobInfoRecord record;
    record.shown = m_StatusManager->NavigatorWindow == 1;
    std::string sizeText, dateText;
    int pair = 0;
    unsigned kind = 0;
    int64_t const size = SelectedSeparationsSize(&kind);
    if (size >= 0) {
        char number[64];
        long long const kb = (size + 512) / 1024;
        if (kb > 999) {
            FormatLocalDecimal1(number, double(size) / 1048576.0);
            sizeText = std::string(number) + TranslateMessage(" MB");
        } else {
            FormatLocalInteger(number, int(kb));
            sizeText = std::string(number) + TranslateMessage(" KB");
        }
        if (kind != 1) {
            sizeText += ", ";
            sizeText += TranslateMessage(CompressionKindName(kind));
        }
        record.pairs[pair].label = TranslateMessage("File Size");
        record.pairs[pair++].value = sizeText.c_str();
    }
    uint64_t const date = SelectedSeparationsDate();
    if (date != 0) {
        char when[256] = {};
        FormatDateTime(when, date, 0, true);
        dateText = when;
        record.pairs[pair].label = TranslateMessage("File Date");
        record.pairs[pair++].value = dateText.c_str();
    }
    UISetJobInfoText(&record);
}

void CQuarryview::MarkColorantMissing(int job, int page, int sep)
{
    if (m_JobManager == nullptr)
        return;
    m_JobManager->SetColorantMissing(job, page, sep);
    UIUpdatePageList(m_JobManager, m_ThumbnailManager);
    BuildPageInfo();
    if (m_PageOnView)
        UpdateView(0, 0, 0);
}

void CQuarryview::MarkSelectedColorantsMissing()
{
    if (m_JobManager == nullptr)
        return;
    m_JobManager->MarkSelectedColorantsMissing();
    UIUpdatePageList(m_JobManager, m_ThumbnailManager);
    BuildPageInfo();
    if (m_PageOnView)
        UpdateView(0, 0, 0);
}
