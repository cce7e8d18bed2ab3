/*
 * Adds an output folder and a stable time to the base connection, stores and loads them, and
 * checks them at several depths. The store, load and check overrides run the base's part first,
 * and a check looks at the fields here only once the base's has passed. Whether the output folder
 * exists matters only while Output is on.
 */
#include "inputs/std/STDConnection.h"

#include "foundation/Dialogs.h"
#include "foundation/Paths.h"
#include "foundation/Translate.h"
#include "inputs/ConnectionRecord.h"

namespace {

bool FolderThere(std::string const& path)
{
    if (path.empty())
        return false;
    // FolderExists is handed a writable buffer, so it gets a copy instead of the caller's string.
    std::string copy = path;
    return FolderExists(copy.data());
}

// The constant false lets a failing check show its text and return in one statement.
bool Warn(std::string const& text)
{
    CWarningDialog::DisplayWarning(text.c_str());
    return false;
}

// The caller's text, else the translation of the input's own.
std::string Given(char const* text, char const* own)
{
    return text != nullptr ? std::string(text) : std::string(TranslateMessage(own));
}

} // namespace

// One field list serves both directions: StoreFields passes a const object and a writer,
// LoadFields a mutable one and a reader, so offsets and order cannot drift apart.
template <class IO, class C>
void CSTDConnection::FolderFields(IO& io, C& c)
{
    using namespace STDConnectionLayout;
    io.Bool(kOutput, c.m_Output);
    io.Text(kOutputPath, kOutputPathSize, c.m_OutputPath);
    io.I32(kStableTime, c.m_StableTime);
}

CSTDConnection::CSTDConnection(uint32_t kindCode) : CConnection(kindCode)
{
    SetScanDirectories(false);
}

CSTDConnection::~CSTDConnection() = default;

void CSTDConnection::StoreFields(CConnectionFieldWriter& io) const
{
    CConnection::StoreFields(io);
    FolderFields(io, *this);
}

void CSTDConnection::LoadFields(CConnectionFieldReader& io)
{
    CConnection::LoadFields(io);
    FolderFields(io, *this);
}

bool CSTDConnection::VerifyData() const
{
    return CConnection::VerifyData() && (!m_Output || FolderThere(m_OutputPath));
}

bool CSTDConnection::ValidData() const
{
    return CConnection::ValidData() && m_OutputPath.size() <= kConnectionPathMax && m_StableTime >= 0;
}

bool CSTDConnection::ValidateData(char const* noFolderText, char const* missingFolderText,
                                  char const* invalidFolderPrefix)
{
    // Named strings keep the texts alive during the base call, which takes plain pointers.
    std::string const noFolder = Given(noFolderText, "Please supply an Input Folder.");
    std::string const missing = Given(missingFolderText, "The Input Folder does not exist.");
    std::string const prefix = Given(invalidFolderPrefix, "Invalid Input Folder:");
    if (!CConnection::ValidateData(noFolder.c_str(), missing.c_str(), prefix.c_str()))
        return false;
    // The base marked the input valid; a problem below takes that back.
    if (m_Output) {
        std::string const outputPrefix = TranslateMessage("Invalid Output Folder:");
        // problem holds a message still to be translated, text a finished one; a non-empty text
        // marks the failure.
        char const* problem = nullptr;
        std::string text;
        // The first match wins, so one problem is shown at a time; existence is settled before
        // access is tested.
        if (m_OutputPath.empty())
            problem = "Please supply an Output Folder.";
        else if (!FolderThere(m_OutputPath))
            text = NamingFolder(TranslateMessage("The Output Folder does not exist."), m_OutputPath);
        else if (IsSystemFolder(m_OutputPath.c_str()))
            text = outputPrefix + "\r  " + TranslateMessage("Access to this system directory is denied.");
        else if (!FolderAllowsWriting(m_OutputPath.c_str()))
            text = outputPrefix + "\r  " + TranslateMessage("Access to this directory is denied.");
        else if (m_OutputPath == ImagePath())
            problem = "The Output Folder cannot be the same as the Input Folder.";
        else if (Backup() && m_OutputPath == BackupPath())
            problem = "The Output Folder cannot be the same as the Backup Folder.";
        if (problem != nullptr)
            text = TranslateMessage(problem);
        if (!text.empty()) {
            SetValid(false);
            return Warn(text);
        }
    }
    // Tested with Output off too; zero is accepted.
    if (m_StableTime < 0) {
        SetValid(false);
        return Warn(TranslateMessage("Stable Time must be non-negative."));
    }
    return true;
}

bool CSTDConnection::ValidateScan(char const* text) const
{
    if (!CConnection::ValidateScan(Given(text, "Can't use Input - Input Folder doesn't exist.").c_str()))
        return false;
    if (m_Output && !FolderThere(m_OutputPath))
        return Warn(TranslateMessage("Can't use Input - Output Folder doesn't exist."));
    return true;
}

void CSTDConnection::GetImageScanPath(int index, std::string* path, bool* subFolders) const
{
    // The table covers 0 to 2; index 3 takes m_OutputPath before the table is read. The names have
    // no leading colon, so the input path must end in one: "Disk:In:" with index 1 gives
    // "Disk:In:BKWApproved:".
    static char const* const kFolders[] = {"", "BKWApproved:", "BKWRejected:"};
    if (index < 0 || index > 3)
        return;
    *subFolders = true;
    *path = index == 3 ? m_OutputPath : std::string(ImagePath()) + kFolders[index];
}
