/*
 * Keeps a list of page setups in step with a RIP, and with it either an access list or a list of
 * held setups. SetConnection must come first, as it supplies the host, port and folders the other
 * calls use. A refresh asks the RIP over TCP, or reads a file from its folder when it can't be
 * reached, rebuilds the setup list and merges it into the dependent list by name. For held setups
 * the RIP has a file of its own in that folder: saving writes it under a temporary name and
 * renames it, loading takes the flags back from it.
 */
#include "inputs/rip/PGBSetupManager.h"

#include "foundation/Dialogs.h"
#include "foundation/FileIO.h"
#include "foundation/Folders.h"
#include "foundation/Paths.h"
#include "foundation/Strings.h"
#include "foundation/Tokens.h"
#include "foundation/Translate.h"
#include "foundation/net/TCPClient.h"
#include "inputs/Connection.h"
#include "inputs/folders/FolderLayer.h"
#include "inputs/rip/RIPConnection.h"
#include "inputs/rip/RIPControl.h"
#include "platform/FileCalls.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using transfer_records::CFolderLayer;

constexpr char kRefreshError[] = "Error in Refreshing Page Setups.";

// Opens a file of the page-buffer folder for reading through the folder
// layer (never through a link); false with nothing open.
bool OpenThroughLayer(CFolderLayer const& at, std::string const& path, CFileIO* file)
{
    int const fd = at.OpenRegular(path, false);
    if (fd < 0)
        return false;
    bool const opened = file->Open(CFolderLayer::DescriptorPath(fd).c_str(), kFileRead);
    close(fd);
    return opened;
}

// The first entry of a list with exactly that name, or -1.
int FindEntry(CHeldAccessBase const& list, char const* name)
{
    for (int i = 0; i < list.NumberBools(); ++i) {
        if (std::strcmp(list.BoolName(i), name) == 0)
            return i;
    }
    return -1;
}

void SetEveryEntry(CHeldAccessBase& list, bool on)
{
    for (int i = 0; i < list.NumberBools(); ++i)
        list.SetBool(i, on);
}

// Reads the whole answer and checks that its names decode.
RIPSetupAnswer_Type ReadUsableAnswer(std::function<int(char*, int)> const& read, std::string* answer)
{
    RIPSetupAnswer_Type status = ReadRIPSetupAnswer(read, answer);
    std::vector<std::string> names;
    // An answer can arrive whole and still hold names that don't decode; it is then treated as a
    // mismatch, so callers need test only for kRIPAnswerComplete.
    if (status == kRIPAnswerComplete && !DecodeRIPSetupNames(*answer, &names))
        status = kRIPAnswerMismatch;
    return status;
}

} // namespace

// ---- The setup list ------------------------------------------------------------------------

CPGBSetupManager::CPGBSetupManager() : m_RIPPort(kDefaultRIPPort) {}

CPGBSetupManager::~CPGBSetupManager() = default;

bool CPGBSetupManager::SetConnection(CConnection* connection)
{
    auto* input = dynamic_cast<CRIPConnection*>(connection);
    if (input == nullptr)
        return false;
    m_RIPPort = input->RIPPort();
    m_Host = input->MachineName();
    m_Folder = input->ImagePath();
    m_Folders = {m_Folder, input->OutputPath(), input->BackupPath()};
    return CHeldAccessBase::SetConnectionID(input);
}

bool CPGBSetupManager::LoadSetups() { return CHeldAccessBase::Load(false); }

bool CPGBSetupManager::SaveSetups() { return CHeldAccessBase::Save(false); }

void CPGBSetupManager::WarnUnreadable(char const* source)
{
    RIPMessage(kRefreshError, "The Page Setups received can't be read:", source, nullptr);
}

// Returns true only for a whole answer whose names decode. With lock, the RIP lock is taken first
// and lockFile stays in scope through the query and the fallback to the file.
bool CPGBSetupManager::QueryRIPSetups(std::string* answer, bool lock)
{
    CFileIO lockFile;
    if (lock && !LockRIP(m_Folder.c_str(), &lockFile))
        return false;
    CTCPClient rip;
    // The query goes to the port one above the configured one: a RIP port of 5000 would be asked
    // on 5001.
    if (!rip.Connect(m_Host.c_str(), m_RIPPort + 1)) {
        if (!RIPMessage(kRefreshError, "RIP can't be found on the network:", m_Host.c_str(),
                        "Do you want to Refresh the Page Setups manually?"))
            return false;
        // Passing false matters: the lock, if wanted, is already held by this call, and
        // ReadSetupsFile must not ask for it again.
        return ReadSetupsFile(answer, false);
    }
    if (!rip.Send(kRIPPageSetupQuery, kRIPPageSetupQueryBytes)) {
        rip.Close(true, false);
        return false;
    }
    RIPSetupAnswer_Type const status =
        ReadUsableAnswer([&rip](char* buffer, int size) { return rip.Receive(buffer, size); }, answer);
    switch (status) {
    case kRIPAnswerComplete:
    case kRIPAnswerMismatch:
        rip.Shutdown();
        rip.Close(false, true);
        break;
    default:
        rip.Close(true, false);
    }
    if (status == kRIPAnswerComplete)
        return true;
    answer->clear();
    if (status == kRIPAnswerNothing)
        CWarningDialog::DisplayWarning(TranslateMessage("Could not Refresh Page Setups; RIP not Idle"));
    else
        WarnUnreadable(m_Host.c_str());
    return false;
}

bool CPGBSetupManager::ReadSetupsFile(std::string* answer, bool lock)
{
    CFileIO lockFile;
    if (lock && !LockRIP(m_Folder.c_str(), &lockFile))
        return false;
    CWarningDialog::DisplayWarning(
        TranslateMessage("Please go 'Print File...' on 'BKW List Page Setups.ps' (found in the 'Configure RIP' "
                         "files), and then press 'Continue' to refresh your PageSetups."));
    std::string const path = m_Folder + kRIPPageSetupsFile;
    CFolderLayer at(m_Folders);
    CFileIO file;
    if (!OpenThroughLayer(at, path, &file)) {
        RIPMessage(kRefreshError, "'BKWPageSetups.txt' can't be found in:", PathShown(m_Folder).c_str(), nullptr);
        return false;
    }
    RIPSetupAnswer_Type const status =
        ReadUsableAnswer([&file](char* buffer, int size) { return file.Read(buffer, static_cast<unsigned>(size)); },
                         answer);
    file.Close();
    if (status != kRIPAnswerComplete) {
        // Kept: the RIP may still be writing it, and the next try reads it again.
        answer->clear();
        WarnUnreadable(PathShown(m_Folder).c_str());
        return false;
    }
    // Removed only after a usable read, so that the next refresh can't take this listing for a new
    // one.
    at.Remove(path);
    return true;
}

// Nothing changes until an answer has been read and decoded, so a failed query leaves both lists
// as they were. After that the setup list is replaced outright, while dependent keeps the flags of
// names that are still present.
bool CPGBSetupManager::RefreshSetups(CHeldAccessBase* dependent)
{
    if (dependent == nullptr)
        return false;
    std::string answer;
    std::vector<std::string> names;
    if (!QueryRIPSetups(&answer, true) || !DecodeRIPSetupNames(answer, &names))
        return false;
    CHeldAccessBase& setups = SetupList();
    setups.RemoveAll();
    for (std::string const& name : names) {
        if (!setups.InsertBool(setups.NumberBools(), name.c_str(), false, false)) {
            setups.RemoveAll();
            return false;
        }
    }
    // The marks serve as a scratch note of which entries the RIP still has. With dependent A, B, C
    // and setups B, D: B is marked, D is appended already marked with the list's AllBools value as
    // its flag, then C and A go, leaving B, D.
    dependent->SetAllMarks(false);
    for (int i = 0; i < setups.NumberBools(); ++i) {
        int const at = FindEntry(*dependent, setups.BoolName(i));
        if (at >= 0)
            dependent->SetMark(at, true);
        else if (!dependent->InsertBool(dependent->NumberBools(), setups.BoolName(i), dependent->AllBools(), true))
            return false;
    }
    // Runs from the end because removing an entry moves those after it down; the indexes still to
    // be visited stay valid.
    for (int i = dependent->NumberBools() - 1; i >= 0; --i) {
        if (!dependent->GetMark(i))
            dependent->RemoveBool(i);
    }
    return true;
}

// ---- The access list ----------------------------------------------------------------------

CPGBAccessManager::CPGBAccessManager() = default;

CPGBAccessManager::~CPGBAccessManager() = default;

void CPGBAccessManager::SetDataBases(CDataBaseBase* db)
{
    AccessList().SetDataBase(db);
    SetupList().SetDataBase(db);
}

char const* CPGBAccessManager::GetDBFilename(bool own)
{
    return own ? CAccessManager::GetDBFilename(true) : kPageSetupListName;
}

bool CPGBAccessManager::SetConnection(CConnection* connection)
{
    return CPGBSetupManager::SetConnection(connection) && AccessList().SetConnectionID(connection);
}

bool CPGBAccessManager::LoadSite(CConnectionBase* input, CSite* site)
{
    return SetConnection(dynamic_cast<CConnection*>(input)) && SetSiteDBFilename(site, kSiteSetupListPrefix) &&
           Load();
}

bool CPGBAccessManager::Load()
{
    if (!LoadSetups() || !CAccessManager::Load())
        return false;
    CHeldAccessBase& access = AccessList();
    // A stored access list is kept as it is, even if the setup list has other names; only an empty
    // one is filled from the setups, each entry starting with the AllBools value.
    if (access.NumberBools() > 0)
        return true;
    CHeldAccessBase& setups = SetupList();
    for (int i = 0; i < setups.NumberBools(); ++i) {
        if (!access.InsertBool(access.NumberBools(), setups.BoolName(i), access.AllBools(), false)) {
            access.RemoveAll();
            return false;
        }
    }
    return true;
}

bool CPGBAccessManager::Save() { return SaveSetups() && CAccessManager::Save(); }

bool CPGBAccessManager::Refresh() { return RefreshSetups(&AccessList()) && CAccessManager::Save(); }

// ---- The held list ------------------------------------------------------------------------

CPGBHeldManager::CPGBHeldManager() = default;

CPGBHeldManager::~CPGBHeldManager() = default;

void CPGBHeldManager::SetDataBases(CDataBaseBase* db)
{
    HeldList().SetDataBase(db);
    SetupList().SetDataBase(db);
}

char const* CPGBHeldManager::GetDBFilename(bool own) { return own ? kHeldSetupListName : kPageSetupListName; }

// The base call must come first: it sets m_Folder, from which both paths are built by plain
// joining, with no separator added.
bool CPGBHeldManager::SetConnection(CConnection* connection)
{
    if (!CPGBSetupManager::SetConnection(connection))
        return false;
    m_TemporaryPath = m_Folder + kHoldListTemporary;
    m_HoldListPath = m_Folder + kHoldListFile;
    return HeldList().SetConnectionID(connection);
}

bool CPGBHeldManager::LoadConnection(CConnectionBase* input)
{
    return SetConnection(dynamic_cast<CConnection*>(input)) && Load();
}

// Held flags come from the RIP's file and not from the database: the list is emptied, given one
// entry per setup, and the flags set here are replaced by ReadHoldList.
bool CPGBHeldManager::Load()
{
    if (!LoadSetups())
        return false;
    CHeldAccessBase& held = HeldList();
    CHeldAccessBase& setups = SetupList();
    held.RemoveAll();
    for (int i = 0; i < setups.NumberBools(); ++i) {
        if (!held.InsertBool(held.NumberBools(), setups.BoolName(i), setups.AllBools(), false)) {
            held.RemoveAll();
            return false;
        }
    }
    return ReadHoldList();
}

bool CPGBHeldManager::Save() { return SaveSetups() && CHeldManager::Save() && WriteHoldList(); }

bool CPGBHeldManager::Refresh() { return RefreshSetups(&HeldList()) && CHeldManager::Save(); }

bool CPGBHeldManager::WriteHoldList()
{
    CHeldAccessBase& held = HeldList();
    std::string text = "<<\n";
    // An All line doesn't replace the single ones: entries that are on are still listed, and those
    // that are off are left out. With only B of A and B held, the text has one line between the
    // brackets, for B.
    if (held.AllBools())
        text += "  (All) true\n";
    for (int i = 0; i < held.NumberBools(); ++i) {
        if (held.GetBool(i))
            text += "  " + PostScriptString(held.BoolName(i)) + " true\n";
    }
    text += ">>\n";

    CFileIO lock;
    if (!LockRIP(m_Folder.c_str(), &lock))
        return false;
    CFolderLayer at(m_Folders);
    // A fresh file: whatever stands under the temporary name (a link
    // included, never followed) goes first, so the text lands in a file of
    // our own.
    at.Remove(m_TemporaryPath);
    int fd = -1;
    if (at.CreateNew(m_TemporaryPath, &fd, O_WRONLY) != 0)
        return false;
    bool ok = true;
    for (size_t done = 0; ok && done < text.size();) {
        ssize_t const n = PlatformWrite(fd, text.data() + done, text.size() - done);
        ok = n > 0;
        done += ok ? static_cast<size_t>(n) : 0;
    }
    // The text must be on disk before the rename puts it in place of the old list.
    ok = ok && PlatformSync(fd) == 0;
    // The close stands first in the test so that the descriptor is released even after a failed
    // write or sync.
    ok = PlatformClose(fd) == 0 && ok;
    // Over the hold list in one rename inside the folder, through its
    // descriptor: the RIP finds the old list or the new one, never none (a
    // missing list would hold every setup), and a rename inside one folder
    // never becomes a copy to another file system.
    ok = ok && at.Rename(m_TemporaryPath, m_HoldListPath, false) == 0;
    if (!ok) {
        at.Remove(m_TemporaryPath);
        return false;
    }
    // No record puts it right after a power cut: the new list is on disk
    // before the change is reported done (else the RIP might find the old
    // one at its next start while the operator believes the new one stands).
    return at.SyncFolder(m_Folder) == 0;
}

bool CPGBHeldManager::ReadHoldList()
{
    CHeldAccessBase& held = HeldList();
    CFolderLayer at(m_Folders);
    struct stat st;
    // Without a hold list everything counts as held, so the flags are all switched on and the load
    // succeeds.
    if (!at.Stat(m_HoldListPath, &st)) {
        held.SetAllBools(true);
        SetEveryEntry(held, true);
        return true;
    }
    // The RIP holds exactly what the file lists; so does the list.
    held.SetAllBools(false);
    SetEveryEntry(held, false);
    CFileIO file;
    if (!OpenThroughLayer(at, m_HoldListPath, &file))
        return false;
    long long const size = file.GetSize();
    if (size <= 0 || size > kRIPSetupAnswerMax)
        return false;
    // One zero byte more than the file holds ends the text for the scans below.
    std::string text(static_cast<size_t>(size) + 1, '\0');
    if (file.Read(text.data(), static_cast<unsigned>(size)) != static_cast<int>(size))
        return false;
    file.Close();
    int const open = FindText(text.c_str(), "<<");
    if (open < 0)
        return false;
    char* cursor = text.data() + open;
    for (;;) {
        char* token = nullptr;
        // When no further name is found, the list is whole only if the closing mark still follows,
        // so a text cut off early fails.
        if (!ReadStringToken(&cursor, &token))
            return FindText(cursor, ">>") >= 0;
        std::string const name = token;
        char flag = 0;
        if (!ReadBooleanToken(&cursor, &flag))
            return false;
        bool const on = flag != 0;
        // All with true settles the whole list and ends the reading; All with false changes
        // nothing.
        if (name == "All") {
            if (on) {
                held.SetAllBools(true);
                SetEveryEntry(held, true);
                return true;
            }
            continue;
        }
        // A name the setups lack is added, so a hold on it isn't lost at the next save; one too
        // long for kSetupNameSize is passed over. If a name occurs twice, the later flag wins.
        int const at = FindEntry(held, name.c_str());
        if (at >= 0)
            held.SetBool(at, on);
        else if (name.size() < static_cast<size_t>(kSetupNameSize) &&
                 !held.InsertBool(held.NumberBools(), name.c_str(), on, false))
            return false;
    }
}
