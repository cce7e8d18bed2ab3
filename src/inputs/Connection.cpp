/*
 * Holds what the input kinds have in common: moving the base fields to and from a stored record,
 * and checking folders and values. One field list, BaseFields, serves both directions; Record and
 * SetFromRecord put the length check around it and reach a kind's own fields through the virtual
 * StoreFields and LoadFields. VerifyData and ValidData answer silently, while ValidateData and
 * ValidateScan show a message through Warn and pass on its false. The held and access lists made
 * here are the NULL ones, for a kind that does not override the two factories.
 */
#include "inputs/Connection.h"

#include "foundation/Dialogs.h"
#include "foundation/Folders.h"
#include "foundation/Paths.h"
#include "foundation/Translate.h"
#include "inputs/ConnectionRecord.h"
#include "inputs/null/NULLLists.h"

#include <initializer_list>
#include <new>

namespace {

constexpr char kLineBreak[] = "\r  ";

bool FolderThere(std::string const& path)
{
    if (path.empty())
        return false;
    // FolderExists gets the writable buffer of a copy, so the caller's text stays as it is
    // whatever the call does with it.
    std::string copy = path;
    return FolderExists(copy.data());
}

// Whether the folder's items can be read: a folder that can be reached but
// not listed would make an input that silently never lists a job.
bool FolderListable(std::string const& path)
{
    std::string copy = path;
    CFolderIterator items;
    int result = 0;
    return items.Open(copy.data(), &result, true);
}

// Asked without making anything in a folder others share.
bool FolderWritable(std::string const& path)
{
    return FolderAllowsWriting(path.c_str());
}

// Shows the text; the check has failed whatever the dialog answers.
bool Warn(std::string const& text)
{
    CWarningDialog::DisplayWarning(text.c_str());
    return false;
}

// prefix + "\r  " + the translation of reason.
std::string Reasoned(char const* prefix, char const* reason)
{
    return std::string(prefix != nullptr ? prefix : "") + kLineBreak + TranslateMessage(reason);
}

bool InUnits(int value, std::initializer_list<int> allowed)
{
    for (int a : allowed) {
        if (value == a)
            return true;
    }
    return false;
}

} // namespace

std::string NamingFolder(char const* text, std::string const& folder)
{
    return std::string(text != nullptr ? text : "") + kLineBreak + PathShown(folder);
}

// C is CConnection const when storing and plain CConnection when loading, so the same lines become
// writes or reads and the offsets cannot differ between the two. A new base field needs a line
// here and a place in ConnectionLayout; moving an existing offset would misread records already
// stored.
template <class IO, class C>
void CConnection::BaseFields(IO& io, C& c)
{
    using namespace ConnectionLayout;
    io.U32(kKindCode, c.m_KindCode);
    io.I32(kCurrentJob, c.m_CurrentJob);
    io.I32(kJobNameEncoding, c.m_JobNameEncoding);
    io.I32(kID, c.m_ID);
    io.Text(kName, kNameSize, c.m_Name);
    io.Text(kBack, kBackSize, c.m_Back);
    io.Text(kImagePath, kPathSize, c.m_ImagePath);
    io.Text(kBackupPath, kPathSize, c.m_BackupPath);
    io.Bool(kScanDirectories, c.m_ScanDirectories);
    io.Bool(kMoveFilesOutput, c.m_MoveFilesOutput);
    io.Bool(kDeleteDirectoriesOutput, c.m_DeleteDirectoriesOutput);
    io.Bool(kValid, c.m_Valid);
    io.Bool(kBackup, c.m_Backup);
    io.Bool(kSelected, c.m_Selected);
    io.I32(kPageUnits, c.m_PageUnits);
    io.I32(kDotsUnits, c.m_DotsUnits);
    io.I32(kLineUnits, c.m_LineUnits);
    io.I32(kClDnUnits, c.m_ClDnUnits);
}

CConnection::CConnection(uint32_t kindCode) : m_KindCode(kindCode) {}

CConnection::~CConnection() = default;

void CConnection::StoreFields(CConnectionFieldWriter& io) const { BaseFields(io, *this); }

void CConnection::LoadFields(CConnectionFieldReader& io) { BaseFields(io, *this); }

std::vector<uint8_t> CConnection::Record() const
{
    // For the RIP kind 660 - 4 gives 656 bytes: 616 of base fields and 40 of its own.
    int size = ConnectionSize() - 4;
    if (size < kConnectionBaseRecordSize)
        return {};
    // The vector starts as zeros, so bytes that no field covers, such as 598 and 599, are stored
    // as zeros.
    std::vector<uint8_t> rec(static_cast<size_t>(size));
    CRecordWriter w(rec.data(), size);
    CConnectionFieldWriter io(w);
    StoreFields(io);
    return rec;
}

bool CConnection::SetFromRecord(uint8_t const* rec, int size)
{
    // The length is checked before a field is touched, so a refused record leaves the object as it
    // was.
    if (rec == nullptr || size != ConnectionSize() - 4 || size < kConnectionBaseRecordSize)
        return false;
    CRecordReader r(rec, size);
    CConnectionFieldReader io(r, rec, size);
    LoadFields(io);
    return true;
}

CHeldManager* CConnection::NewHeldManager(CDataBaseBase* db)
{
    auto* held = new (std::nothrow) CNULLHeldManager;
    if (held != nullptr)
        held->SetDataBase(db);
    return held;
}

CAccessManager* CConnection::NewAccessManager(CDataBaseBase* db)
{
    auto* access = new (std::nothrow) CNULLAccessManager;
    if (access != nullptr)
        access->SetDataBase(db);
    return access;
}

char const* CConnection::FileExtension() const { return nullptr; }

void CConnection::Update(bool* changed, bool* /*searchAgain*/)
{
    if (!m_Name.empty())
        return;
    char share[256];
    char server[256];
    if (!GetVolumeServer(m_ImagePath.c_str(), VolumeServerPort(), share, server))
        return;
    // Set as soon as the volume is found: with a share name of 31 characters the Name stays empty,
    // yet *changed is true.
    if (changed != nullptr)
        *changed = true;
    if (std::string(share).size() <= 30)
        m_Name = share;
}

bool CConnection::VerifyData() const
{
    if (!FolderThere(m_ImagePath))
        return false;
    return !m_Backup || FolderThere(m_BackupPath);
}

bool CConnection::ValidData() const
{
    // Each text limit is one less than its stored field (31 of 32 bytes, 255 of 256), which leaves
    // room for the terminator. Units 2 and 4 pass for pages but are refused for dots and lines.
    return m_Name.size() <= kConnectionNameMax && m_Back.size() <= kConnectionNameMax &&
           m_ImagePath.size() <= kConnectionPathMax && m_BackupPath.size() <= kConnectionPathMax &&
           InUnits(m_PageUnits, {0, 1, 2, 3, 4}) && InUnits(m_DotsUnits, {0, 1, 3}) &&
           InUnits(m_LineUnits, {0, 1, 3}) && InUnits(m_ClDnUnits, {5, 6});
}

bool CConnection::ValidateData(char const* noFolderText, char const* missingFolderText,
                               char const* invalidFolderPrefix)
{
    // The tests stop at the first failure, so the operator gets one message at a time. Existence
    // is settled before access, so that a missing folder is reported as missing and not as denied.
    if (m_Name.empty())
        return Warn(TranslateMessage("Please enter an Input Name."));
    if (m_ImagePath.empty())
        return Warn(noFolderText != nullptr ? noFolderText : "");
    if (!FolderThere(m_ImagePath))
        return Warn(NamingFolder(missingFolderText, m_ImagePath));
    if (IsSystemFolder(m_ImagePath.c_str()))
        return Warn(Reasoned(invalidFolderPrefix, "Access to this system directory is denied."));
    if (!FolderWritable(m_ImagePath))
        return Warn(Reasoned(invalidFolderPrefix, "Access to this directory is denied."));
    // Reasoned's result becomes the prefix of NamingFolder, which gives three lines: prefix,
    // reason, folder. The temporary string lives until the call returns, so its c_str() stays
    // valid.
    if (!FolderListable(m_ImagePath))
        return Warn(NamingFolder(Reasoned(invalidFolderPrefix, "The folder cannot be listed:").c_str(), m_ImagePath));
    // With Backup off the backup path is not looked at, so an old or missing folder there does not
    // block the input.
    if (m_Backup) {
        if (!FolderThere(m_BackupPath))
            return Warn(NamingFolder(TranslateMessage("The Backup Folder does not exist."), m_BackupPath));
        char const* backupPrefix = TranslateMessage("Invalid Backup Folder:");
        if (IsSystemFolder(m_BackupPath.c_str()))
            return Warn(Reasoned(backupPrefix, "Access to this system directory is denied."));
        if (!FolderWritable(m_BackupPath))
            return Warn(Reasoned(backupPrefix, "Access to this directory is denied."));
        if (m_BackupPath == m_ImagePath)
            return Warn(Reasoned(invalidFolderPrefix, "Can't be the same as the Backup Folder."));
    }
    // A failed test has returned before this point and left m_Valid as it was.
    m_Valid = true;
    return true;
}

bool CConnection::ValidateScan(char const* text) const
{
    if (FolderThere(m_ImagePath))
        return true;
    return Warn(text != nullptr ? text : "");
}
