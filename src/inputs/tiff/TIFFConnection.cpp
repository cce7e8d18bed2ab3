#include "inputs/tiff/TIFFConnection.h"

#include "foundation/Dialogs.h"
#include "foundation/Paths.h"
#include "foundation/Translate.h"
#include "inputs/ConnectionRecord.h"

#include <new>

namespace {

bool Warn(std::string const& text)
{
    CWarningDialog::DisplayWarning(text.c_str());
    return false;
}

bool FolderThere(std::string const& path)
{
    std::string copy = path;
    return !copy.empty() && FolderExists(copy.data());
}

} // namespace

template <class IO, class C>
void CTIFFConnection::KindFields(IO& io, C& c)
{
    io.Bool(616, c.m_Output);
    io.Text(617, 256, c.m_OutputPath);
    io.I32(876, c.m_StableTime);
    io.I32(880, c.m_FilterID);
    io.I32(884, c.m_JobNameTag);
    io.Text(888, 5, c.m_FileExtension);
}

CTIFFConnection::CTIFFConnection() : CConnection(kTIFFKindCode) { SetScanDirectories(false); }

CTIFFConnection::~CTIFFConnection() = default;

CConnection* CTIFFConnection::create() const { return new (std::nothrow) CTIFFConnection; }

CConnection* CTIFFConnection::clone() const { return new (std::nothrow) CTIFFConnection(*this); }

void CTIFFConnection::StoreFields(CConnectionFieldWriter& io) const
{
    CConnection::StoreFields(io);
    KindFields(io, *this);
}

void CTIFFConnection::LoadFields(CConnectionFieldReader& io)
{
    CConnection::LoadFields(io);
    KindFields(io, *this);
}

bool CTIFFConnection::SetFileExtension(char const* extension)
{
    std::string text = extension != nullptr ? extension : "";
    if (text.size() > size_t(kTIFFExtensionMax))
        return false;
    m_FileExtension = text;
    return true;
}

bool CTIFFConnection::ValidData() const
{
    return CConnection::ValidData() && KindCode() == kTIFFKindCode && m_OutputPath.size() <= kConnectionPathMax &&
           m_StableTime >= 0 && m_FilterID >= kNoJobNameFilter && m_JobNameTag >= 0 &&
           m_FileExtension.size() <= size_t(kTIFFExtensionMax);
}

bool CTIFFConnection::ValidateData()
{
    return ValidateData(TranslateMessage("Please supply an Input Folder."),
                        TranslateMessage("The Input Folder does not exist."),
                        TranslateMessage("Invalid Input Folder:"));
}

bool CTIFFConnection::ValidateData(char const* noFolderText, char const* missingFolderText,
                                   char const* invalidFolderPrefix)
{
    if (!CConnection::ValidateData(noFolderText, missingFolderText, invalidFolderPrefix))
        return false;
    if (m_Output) {
        std::string prefix = std::string(TranslateMessage("Invalid Output Folder:")) + "\r  ";
        if (m_OutputPath.empty())
            return Warn(TranslateMessage("Please supply an Output Folder."));
        if (!FolderThere(m_OutputPath))
            return Warn(TranslateMessage("The Output Folder does not exist."));
        if (IsSystemFolder(m_OutputPath.c_str()))
            return Warn(prefix + TranslateMessage("Access to this system directory is denied."));
        std::string copy = m_OutputPath;
        if (!IsFolderWritable(copy.data()))
            return Warn(prefix + TranslateMessage("Access to this directory is denied."));
        if (m_OutputPath == ImagePath())
            return Warn(TranslateMessage("The Output Folder cannot be the same as the Input Folder."));
        if (Backup() && m_OutputPath == BackupPath())
            return Warn(TranslateMessage("The Output Folder cannot be the same as the Backup Folder."));
    }
    if (m_StableTime < 0)
        return Warn(TranslateMessage("Stable Time must be non-negative."));
    if (m_FilterID == kNoJobNameFilter)
        return Warn(TranslateMessage("Please select a Filter."));
    if (m_JobNameTag < 0)
        return Warn(TranslateMessage("Job Name Tag must be non-negative."));
    return true;
}

CJobManager* CTIFFConnection::NewJobManager(CDiskGarbageCollectorBase*)
{
    // The TIFF job manager comes with the folder inputs' job manager.
    return nullptr;
}

void CTIFFConnection::GetImageScanPath(int index, std::string* path, bool* subFolders) const
{
    static char const* const kFolders[] = {"", "BKWApproved:", "BKWRejected:"};
    if (index < 0 || index > 3)
        return;
    *subFolders = true;
    *path = index == 3 ? m_OutputPath : std::string(ImagePath()) + kFolders[index];
}
