/*
 * Fills the list of RIP inputs from three sources: the store, the RIP's own settings file and the
 * installed samples. LoadConnections turns to the earlier layouts when the base loads nothing and
 * the list is empty. ConfigureDefaultConnection reads a prefix string, turns it into a folder path
 * with PrefixToFolder, and then moves or appends the input that follows it. The AutoConfig mark
 * links these steps: it is set on the input made from the settings file and cleared on inputs from
 * earlier layouts, which therefore keep their folders.
 */
#include "inputs/rip/RIPConnectionManager.h"

#include "database/DataBase.h"
#include "foundation/FileIO.h"
#include "foundation/Paths.h"
#include "foundation/Strings.h"
#include "foundation/Tokens.h"
#include "foundation/Translate.h"
#include "inputs/ConnectionVersions.h"
#include "inputs/rip/RIPConnectionUpgrade.h"

#include <memory>
#include <new>

namespace {

constexpr char kConfigureRIPFile[] = "SW:Config:ConfigureRIP";
constexpr char kPrefixKey[] = "/PGBPrefix";
constexpr int kConfigureRIPReadMax = 8191;
constexpr char kSampleFolder[] = "Samples:PGB:";
// Record identifiers of the store are 16-bit: no layout holds more.
constexpr int kMaxStoredRecords = 32768;

// "Vol:a:b:" -> "Vol:a:"; "" for a volume (nothing above it).
std::string ParentFolder(std::string const& folder)
{
    // Guards the subtraction below, which would wrap round for a shorter string.
    if (folder.size() < 2)
        return "";
    // The search starts before the closing colon. In "Vol:a:b:" (8 characters) it starts at 6 and
    // finds the colon at 5, so the first 6 characters remain; in "Vol:" it finds none.
    size_t const colon = folder.rfind(':', folder.size() - 2);
    if (colon == std::string::npos || colon == 0)
        return "";
    return folder.substr(0, colon + 1);
}

bool FolderThere(std::string const& path)
{
    // FolderExists takes a writable buffer, hence the copy.
    std::string copy = path;
    return !copy.empty() && FolderExists(copy.data());
}

// The "/PGBPrefix" string of the RIP's settings file, or false.
bool ReadPrefix(std::string const& file, std::string* value)
{
    CFileIO io;
    if (!io.Open(file.c_str(), kFileRead))
        return false;
    // One byte more than is read, so that the closing zero fits even when the read fills the
    // buffer. In a longer file, only this first part is searched for the key.
    std::unique_ptr<char[]> text(new (std::nothrow) char[kConfigureRIPReadMax + 1]);
    if (text == nullptr)
        return false;
    int const n = io.Read(text.get(), kConfigureRIPReadMax);
    io.Close();
    if (n <= 0)
        return false;
    text[static_cast<size_t>(n)] = 0;
    int const at = FindText(text.get(), kPrefixKey);
    if (at < 0)
        return false;
    // Reading starts at the key itself. The token is copied into value before the buffer is freed,
    // and value is untouched on failure.
    char* cursor = text.get() + at;
    char* token = nullptr;
    if (!ReadStringToken(&cursor, &token))
        return false;
    *value = token;
    return true;
}

} // namespace

CRIPConnectionManager::CRIPConnectionManager() = default;

CRIPConnectionManager::~CRIPConnectionManager() = default;

char const* CRIPConnectionManager::ConnectionName() const { return kRIPConnectionName; }

int CRIPConnectionManager::ConnectionType() const { return kConnectionRIP; }

// The same template answers for every kind. It is a member, so the manager keeps ownership and the
// caller must not delete it.
CConnection* CRIPConnectionManager::DefaultConnection(int) { return &m_Template; }

// The result is built in out and handed over only on success. "%disk0%/a/b" becomes "disk0:a:b:",
// and "Buffers" with the base "Vol:RIP:" becomes "Vol:RIP:SW:Buffers:". An empty value names the
// "SW:" folder itself. Both branches put a colon into out, so it is never empty when its last
// character is read.
bool CRIPConnectionManager::PrefixToFolder(std::string const& value, std::string const& baseFolder,
                                           std::string* folder)
{
    std::string out;
    size_t i = 0;
    if (!value.empty() && value[0] == '%') {
        size_t const close = value.find('%', 1);
        if (close == std::string::npos)
            return false;
        out = value.substr(1, close - 1) + ":";
        // The slash after the device is skipped because the device already brought its colon;
        // kept, it would give "disk0::a".
        i = close + 1;
        if (i < value.size() && value[i] == '/')
            ++i;
    } else {
        out = baseFolder + "SW:";
    }
    for (; i < value.size(); ++i) {
        char const c = value[i];
        if (c == '/') {
            out += ':';
        } else if (c == '\\') {
            // Steps to the escaped character, which is copied without being tested: "a\/b" gives
            // the single name "a/b", not two folders.
            if (++i == value.size())
                return false;
            out += value[i];
        } else {
            out += c;
        }
    }
    // A folder path ends in ":" (the scan folders are appended to it).
    if (out.back() != ':')
        out += ':';
    // Measured after the closing colon is added, so the limit applies to the path as it will be
    // stored.
    if (static_cast<int>(out.size()) > kConnectionPathMax)
        return false;
    *folder = out;
    return true;
}

void CRIPConnectionManager::ConfigureDefaultConnection()
{
    std::string base = GetApplicationFolder(0);
    if (base.empty())
        return;
    if (!FileExists((base + kConfigureRIPFile).c_str())) {
        // From here on base is the folder where the settings file was found, and a relative prefix
        // is resolved against that one.
        base = ParentFolder(base);
        if (base.empty() || !FileExists((base + kConfigureRIPFile).c_str()))
            return;
    }
    std::string value;
    std::string folder;
    // The order matters: each test uses what the one before it produced.
    if (!ReadPrefix(base + kConfigureRIPFile, &value) || !PrefixToFolder(value, base, &folder) ||
        !FolderThere(folder))
        return;
    // Also the insertion index further down, which places a new input at the end of the list.
    int const count = NumberConnections(kConnectionRIP);
    for (int i = 0; i < count; ++i) {
        auto* input = dynamic_cast<CRIPConnection*>(GetConnection(i, kConnectionRIP));
        if (input == nullptr || !input->AutoConfig())
            continue;
        if (folder != input->ImagePath()) {
            // The change is made on a clone, so name, port, ID and the rest carry over and the
            // listed input is exchanged through ReplaceConnection. The clone itself is freed at
            // the end of this block.
            std::unique_ptr<CConnection> moved(input->clone());
            if (moved == nullptr)
                return;
            moved->SetImagePath(folder.c_str());
            ReplaceConnection(i, moved.get(), kConnectionRIP);
        }
        // The first marked input ends the work whether it moved or not, so no second one is
        // appended.
        return;
    }
    CRIPConnection local;
    local.Select(true);
    local.SetValid(true);
    local.SetName(TranslateMessage("Local"));
    local.SetImagePath(folder.c_str());
    local.SetMachineName("localhost");
    // Lets the loop above find this input on the next run and follow the prefix, instead of
    // appending another.
    local.SetAutoConfig(true);
    InsertConnection(count, &local, kConnectionRIP);
}

void CRIPConnectionManager::ConfigureSampleConnection()
{
    CDataBaseBase* db = DataBase();
    if (db == nullptr)
        return;
    uint8_t flags[kSampleFlagsRecordSize] = {};
    if (!db->ReadSampleFlags(flags)) {
        // Clears whatever a failed read may have left, so that it counts as no sample made yet.
        for (uint8_t& flag : flags)
            flag = 0;
    }
    // Both are required: with the flag set but no RIP input left, the sample is offered again.
    if (flags[0] != 0 && NumberConnections(kConnectionRIP) > 0)
        return;
    flags[0] = 1;
    std::string const installation = GetApplicationFolder(1);
    std::string const samples = installation + kSampleFolder;
    // Without the first test, an empty installation path would leave "Samples:PGB:" to be looked
    // up as a path of its own.
    if (!installation.empty() && FolderThere(samples)) {
        CRIPConnection sample;
        sample.Select(true);
        sample.SetValid(true);
        sample.SetName(TranslateMessage("Sample PGBs"));
        sample.SetImagePath(samples.c_str());
        sample.SetMachineName("localhost");
        InsertConnection(NumberConnections(kConnectionRIP), &sample, kConnectionRIP);
    }
    // Written even when no sample folder was found; once another RIP input exists, the folder is
    // then not looked for again. The other flags go back as they were read.
    db->WriteSampleFlags(flags);
}

bool CRIPConnectionManager::LoadConnections()
{
    if (CConnectionManager::LoadConnections())
        return true;
    // With inputs already listed, a failed load stays a failure, and records of earlier layouts
    // are not mixed in.
    if (DataBase() == nullptr || NumberConnections(kConnectionRIP) > 0)
        return false;
    return LoadEarlierLayouts();
}

bool CRIPConnectionManager::ReadStoredLayout(int layout, int index, CRIPConnection* connection)
{
    return ReadOldRIPConnection(DataBase(), layout, index, connection);
}

bool CRIPConnectionManager::LoadEarlierLayouts()
{
    for (int layout = 0; layout < kRIPStoredLayoutCount; ++layout) {
        // Starts afresh for each layout: one whose records are all skipped does not end the
        // search, and the next is tried.
        bool listed = false;
        for (int i = 0; i < kMaxStoredRecords; ++i) {
            CRIPConnection connection;
            // A record that does not read marks the end of the layout, while one that reads but is
            // not valid is merely passed over.
            if (!ReadStoredLayout(layout, i, &connection))
                break;
            connection.SetAutoConfig(false);
            if (!connection.ValidData())
                continue;
            // An input whose RIP does not answer is still listed, only not marked valid. This asks
            // the network for each record that passes the base check.
            connection.SetValid(connection.VerifyData());
            // Job caches, access lists and held setups are keyed by the ID:
            // the stored one stays when no listed input has it.
            connection.SetID(KeptConnectionID(*this, kConnectionRIP, connection.ID()));
            if (!InsertConnection(NumberConnections(kConnectionRIP), &connection, kConnectionRIP)) {
                // A partial list left behind would make the check in LoadConnections refuse the
                // earlier layouts at the next load.
                DeleteAllConnections();
                return false;
            }
            listed = true;
        }
        if (listed)
            return true;
    }
    return false;
}
