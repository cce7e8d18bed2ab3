/*
 * Describes one RIP input: a folder of page buffers, plus the host and port that reach the RIP.
 * Update fills in a missing host name from the folder's volume, and ValidateData, ValidateScan and
 * VerifyData then test folder and host, the first two with messages. These host checks pass
 * through RIPHostReachable, so one replaced function governs them all. The table of scan folders
 * serves both GetImageScanPath and the test for a page-buffer folder. Storing and loading share
 * KindFields, which runs after the base has handled the common fields.
 */
#include "inputs/rip/RIPConnection.h"


#include "foundation/Dialogs.h"
#include "foundation/Folders.h"
#include "foundation/Paths.h"
#include "foundation/Strings.h"
#include "foundation/Translate.h"
#include "foundation/net/TCPClient.h"
#include "inputs/ConnectionRecord.h"
#include "inputs/rip/PGBSetupManager.h"
#include "inputs/rip/RIPJobManager.h"

#include <atomic>
#include <new>

namespace {

// Null stands for the real network check. Atomic, so a check on one thread reads a pointer set on
// another whole.
std::atomic<RIPReachability> gReachability{nullptr};

// Scan folders by index: below the page-buffer folder, and whether their
// sub-folders (page-setup folders) are scanned too.
struct SScanFolder {
    // Appended to the image path as it stands, so a non-empty entry needs its closing ":". The
    // empty entry yields the page-buffer folder itself.
    char const* folder;
    bool subFolders;
};
constexpr SScanFolder kRIPScanFolders[] = {
    {"BKWHold:", true}, {"BKWApproved:", true}, {"BKWRejected:", true}, {"MediaSavingDir:", false}, {"", false}};
constexpr int kScanFolderCount = static_cast<int>(sizeof kRIPScanFolders / sizeof kRIPScanFolders[0]);

// A page buffer's name: at least five characters, ending in ".PGB" in either case.
bool PageBufferName(char const* name)
{
    // The length test comes first because it keeps name + n - 4 inside the string. "A.PGB" has
    // five characters and passes; ".PGB" alone has four and does not.
    int const n = StringLength(name);
    return n >= 5 && CompareStrings(name + n - 4, ".PGB", true) == 0;
}

// Stops at the first match, so a large folder need not be read to its end. A folder that does not
// open counts as one without page buffers.
bool FolderHoldsPageBuffer(std::string const& folder)
{
    // Open takes a writable buffer, so it gets a copy and the caller's string stays const.
    std::string copy = folder;
    CFolderIterator items;
    int result = 0;
    if (!items.Open(copy.data(), &result, false))
        return false;
    char* name = nullptr;
    bool isFile = false;
    bool error = false;
    while (items.NextItem(&name, &isFile, nullptr, &error, &result)) {
        if (isFile && PageBufferName(name))
            return true;
    }
    return false;
}

// The result is false in each case, so a check can show its text and refuse in one return
// statement.
bool Warn(std::string const& text)
{
    CWarningDialog::DisplayWarning(text.c_str());
    return false;
}

// "Can't use RIP Input:" CR and two spaces, then the reason, each translated.
std::string CannotUse(char const* reason)
{
    return std::string(TranslateMessage("Can't use RIP Input:")) + "\r  " + TranslateMessage(reason);
}

} // namespace

void SetRIPReachabilityForTesting(RIPReachability reachable) { gReachability.store(reachable); }

bool RIPHostReachable(char const* host, int port)
{
    // Loaded once into a local: the null test and the call then use the same pointer even if it is
    // exchanged in between.
    RIPReachability reachable = gReachability.load();
    if (reachable != nullptr)
        return reachable(host, port);
    return CTCPClient::IsHostReachable(host, port);
}

// The one list of this kind's fields for both directions: C is const when storing and mutable when
// loading, so the offsets written and read cannot drift apart. Each offset follows from the one
// before: 616 + 4 = 620, 620 + 32 = 652.
template <class IO, class C>
void CRIPConnection::KindFields(IO& io, C& c)
{
    io.I32(616, c.m_RIPPort);
    io.Text(620, 32, c.m_MachineName);
    io.Bool(652, c.m_AutoConfig);
}

CRIPConnection::CRIPConnection() : CConnection(kRIPKindCode) {}

CRIPConnection::~CRIPConnection() = default;

char const* CRIPConnection::ConnectionName() const { return kRIPConnectionName; }

CConnection* CRIPConnection::create() const { return new (std::nothrow) CRIPConnection; }

// Copies the base part too, so a clone starts with the same folder, name and ID. Null when memory
// runs out, as with create.
CConnection* CRIPConnection::clone() const { return new (std::nothrow) CRIPConnection(*this); }

int CRIPConnection::ConnectionType() const { return kConnectionRIP; }

CHeldManager* CRIPConnection::NewHeldManager(CDataBaseBase* db)
{
    auto* held = new (std::nothrow) CPGBHeldManager;
    if (held != nullptr)
        held->SetDataBases(db);
    // Converts to the CHeldManager base, whose list is the held list; the setup list sits in the
    // object's other base.
    return held;
}

CAccessManager* CRIPConnection::NewAccessManager(CDataBaseBase* db)
{
    auto* access = new (std::nothrow) CPGBAccessManager;
    if (access != nullptr)
        access->SetDataBases(db);
    return access;
}

void CRIPConnection::Update(bool* changed, bool* searchAgain)
{
    CConnection::Update(changed, searchAgain);
    // A name that is already set is never replaced by the volume's server.
    if (m_MachineName.empty()) {
        char share[256];
        char server[256];
        if (GetVolumeServer(ImagePath(), m_RIPPort, share, server)) {
            if (changed != nullptr)
                *changed = true;
            // A longer server name is not taken; the name then stays empty, and ValidateData asks
            // the operator for one.
            if (StringLength(server) <= 30)
                m_MachineName = server;
        }
    }
    if (LooksLikePageBufferFolder())
        return;
    std::string question = "Cannot confirm that the target location is a Page Buffer folder.\r"
                           "Please check the RIP's Configure RIP dialog for the location of the RIP's Page "
                           "Buffer folder.\rWould you like to search again?";
    // searchAgain is only ever set to true here, so the caller must clear it first. The question
    // appears even when the pointer is null, and the answer then has no effect.
    if (CYesNoDialog::DisplayYesNo(TranslateMessage(question.c_str())) && searchAgain != nullptr)
        *searchAgain = true;
}

bool CRIPConnection::LooksLikePageBufferFolder() const
{
    // The control item is a file on some RIPs and a folder on others.
    std::string control = std::string(ImagePath()) + "CNTL";
    // Tried before the folders are listed, since a control item settles the matter without reading
    // any of them.
    if (FileExists(control.c_str()) || FolderExists(control.data()))
        return true;
    for (int index = 0; index < kScanFolderCount; ++index) {
        std::string folder;
        bool subFolders = false;
        GetImageScanPath(index, &folder, &subFolders);
        if (FolderHoldsPageBuffer(folder))
            return true;
    }
    return false;
}

bool CRIPConnection::VerifyData() const
{
    // The base check stands first, so an input that fails it costs no network call.
    return CConnection::VerifyData() && RIPHostReachable(m_MachineName.c_str(), m_RIPPort);
}

int CRIPConnection::ConnectionSize() const { return kRIPConnectionSize; }

bool CRIPConnection::ValidData() const
{
    // The limit of 31 bytes leaves room for the closing zero in the 32-byte field of the record.
    return KindCode() == kRIPKindCode && CConnection::ValidData() &&
           static_cast<int>(m_MachineName.size()) <= kRIPMachineNameMax;
}

bool CRIPConnection::ValidateData(char const*, char const*, char const*)
{
    // Read before the base check, which sets the flag itself, so that a refusal over the host can
    // put the earlier state back.
    bool const wasValid = IsValid();
    if (!CConnection::ValidateData(TranslateMessage("Please supply a Page Buffer Folder."),
                                   TranslateMessage("The Page Buffer Folder does not exist."),
                                   TranslateMessage("Invalid Page Buffer Folder:")))
        return false;
    // The base has marked the input valid; the host decides in the end.
    SetValid(wasValid);
    // Tested before the network is asked, so that a missing name gets its own message.
    if (m_MachineName.empty())
        return Warn(TranslateMessage("Please enter a Computer Name (or IP Address)."));
    if (!RIPHostReachable(m_MachineName.c_str(), m_RIPPort))
        return Warn(TranslateMessage("The Computer Name can't be found on the Network."));
    SetValid(true);
    return true;
}

bool CRIPConnection::ValidateScan(char const*) const
{
    if (!RIPHostReachable(m_MachineName.c_str(), m_RIPPort))
        return Warn(CannotUse("RIP can't be found on the network."));
    // The temporary string lives until the call returns, so the pointer from c_str() stays good
    // for the whole check.
    return CConnection::ValidateScan(CannotUse("Page Buffer Folder doesn't exist.").c_str());
}

CJobManager* CRIPConnection::NewJobManager(CDiskGarbageCollectorBase* diskCache)
{
    return new (std::nothrow) CRIPJobManager(diskCache);
}

void CRIPConnection::GetImageScanPath(int index, std::string* path, bool* subFolders) const
{
    // A bad index or null pointer leaves both outputs as they were. For the folder "Vol:PGB:",
    // index 0 gives "Vol:PGB:BKWHold:" with sub-folders, index 4 gives "Vol:PGB:" without, and
    // index 5 is out of range.
    if (index < 0 || index >= kScanFolderCount || path == nullptr || subFolders == nullptr)
        return;
    *path = std::string(ImagePath()) + kRIPScanFolders[index].folder;
    *subFolders = kRIPScanFolders[index].subFolders;
}

void CRIPConnection::StoreFields(CConnectionFieldWriter& io) const
{
    CConnection::StoreFields(io);
    KindFields(io, *this);
}

void CRIPConnection::LoadFields(CConnectionFieldReader& io)
{
    CConnection::LoadFields(io);
    KindFields(io, *this);
}
