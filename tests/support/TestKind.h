// A test-only folder kind, so that connection, scan, job and operation tests
// run before the real formats land. It is built on the folder inputs' STD
// classes as the TIFF, LEN, PDI and RAS kinds are: the connection, its
// manager, its scan, job and access managers, its page-buffer file and reader
// (TestKindPage.h).
//
//     CTestConnectionManager inputs;
//     inputs.Init(&db, &users, &sites, &cache, 0, nullptr, false);
//     CTestConnection input;
//     input.SetName("Proofs");
//     input.SetImagePath(folder.HFS().c_str());
//     inputs.InsertConnection(0, &input, kTestConnectionType);
//
// The kind is "QVTEST" (ConnectionType 7, kind code 'QT' version 2). Its
// record is the folder inputs' 880 bytes followed by fields of every stored
// sort, so layout tests see a text, an integer, a flag and a double past the
// common part:
//
//     880  8  Extension   text, at most 7 bytes ("QVT")
//     888  4  Marker      32-bit signed (0)
//     892  1  Strict      flag (0), then 3 bytes of padding
//     896  8  Scale       double (1.0)
//     904     end: ConnectionSize 908
//
// The job-name filter (none by default) is kept in memory only. The scan
// manager lists names ending in ".qvt" (either case; or the input's file
// extension, which the test kind does not have), and takes a file as stable by
// the folder inputs' rule; tests that cannot date a file into the past move
// its clock instead. The job manager rewrites a page file's separation count
// and page number the way a real kind must (a new file under a ".tmp" name of
// its own, renamed over the old one), so the edits that change files can be failed on disk.
#pragma once

#include "foundation/FileIO.h"
#include "foundation/Folders.h"
#include "foundation/Paths.h"
#include "inputs/Connection.h"
#include "inputs/ConnectionManager.h"
#include "inputs/ConnectionRecord.h"
#include "inputs/JobManager.h"
#include "inputs/folders/FolderLayer.h"
#include "inputs/folders/JobTransfer.h"
#include "inputs/folders/TransferRecords.h"
#include "inputs/ScanManager.h"
#include "inputs/std/STDConnection.h"
#include "inputs/std/STDConnectionManager.h"
#include "inputs/std/STDJobManager.h"
#include "inputs/std/STDScanManager.h"
#include "inputs/std/STDSetupManager.h"
#include "platform/FileCalls.h"
#include "platform/FileSystem.h"
#include "platform/Volumes.h"
#include "support/TestKindPage.h"

#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <vector>

constexpr int kTestConnectionType = 7;
constexpr char const kTestConnectionName[] = "QVTEST";
constexpr uint32_t kTestKindCode = static_cast<uint32_t>(RecordTag('Q', 'T', 2));
constexpr int kTestConnectionSize = 908;

class CTestAccessManager : public CSTDAccessManager {
public:
    char const* InputName() const override { return kTestConnectionName; }
};

class CTestConnection : public CSTDConnection {
public:
    CTestConnection() : CSTDConnection(kTestKindCode) {}

    char const* ConnectionName() const override { return kTestConnectionName; }
    CConnection* create() const override { return new (std::nothrow) CTestConnection; }
    CConnection* clone() const override { return new (std::nothrow) CTestConnection(*this); }
    int ConnectionType() const override { return kTestConnectionType; }
    int ConnectionSize() const override { return kTestConnectionSize; }
    bool ValidData() const override
    {
        return CSTDConnection::ValidData() && KindCode() == kTestKindCode && m_Extension.size() <= 7;
    }
    CJobManager* NewJobManager(CDiskGarbageCollectorBase* diskCache) override;
    CAccessManager* NewAccessManager(CDataBaseBase* db) override
    {
        auto* access = new (std::nothrow) CTestAccessManager;
        if (access != nullptr)
            access->Access().SetDataBase(db);
        return access;
    }

    int FilterID() const override { return m_FilterID; }
    void SetFilterID(int id) { m_FilterID = id; }

    std::string const& Extension() const { return m_Extension; }
    void SetExtension(std::string extension) { m_Extension = std::move(extension); }
    int Marker() const { return m_Marker; }
    void SetMarker(int marker) { m_Marker = marker; }
    bool Strict() const { return m_Strict; }
    void SetStrict(bool on) { m_Strict = on; }
    double Scale() const { return m_Scale; }
    void SetScale(double scale) { m_Scale = scale; }

protected:
    void StoreFields(CConnectionFieldWriter& io) const override
    {
        CSTDConnection::StoreFields(io);
        KindFields(io, *this);
    }
    void LoadFields(CConnectionFieldReader& io) override
    {
        CSTDConnection::LoadFields(io);
        KindFields(io, *this);
    }

private:
    template <class IO, class C>
    static void KindFields(IO& io, C& c)
    {
        io.Text(880, 8, c.m_Extension);
        io.I32(888, c.m_Marker);
        io.Bool(892, c.m_Strict);
        io.Double(896, c.m_Scale);
    }

    std::string m_Extension = "QVT";
    int32_t m_Marker = 0;
    bool m_Strict = false;
    double m_Scale = 1.0;
    // Not stored.
    int m_FilterID = kNoJobNameFilter;
};

class CTestScanManager : public CSTDScanManager {
public:
    char const* Extension3() const override { return "qvt"; }
    bool StableFile(CConnection* connection, char const* path, long long date) override
    {
        ++stableCalls;
        if (clock == 0)
            return CSTDScanManager::StableFile(connection, path, date);
        return StableAt(connection, path, date, clock);
    }
    CPageBuffer* NewPageBuffer() override
    {
        ++pageBuffersMade;
        if (failNewPageBuffer)
            return nullptr;
        return new (std::nothrow) qvtest::CTestKindPageBuffer;
    }

    // The stability rule's "now" in seconds since 1904; 0: the clock. (A
    // file's date is never before its creation, so tests move "now" instead.)
    long long clock = 0;
    int stableCalls = 0;
    int pageBuffersMade = 0;
    bool failNewPageBuffer = false;
};

namespace qvtest {

// Gives header lines ("key value") of a test page file new values, as a
// kind's header edit would: the whole new file is written under a spare name
// of ours beside it, then renamed over it. A key missing from the header
// fails; "channel" names the first channel's ink (the last word of its
// line). False leaves the file as it was.
inline bool RewriteTestPageLines(char const* path, std::vector<std::pair<std::string, std::string>> const& lines)
{
    std::string posix;
    if (path == nullptr || !PlatformHFSToPOSIX(path, &posix))
        return false;
    std::ifstream in(posix, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof())
        return false;
    for (auto const& [key, value] : lines) {
        size_t const end = bytes.find("\nend\n");
        std::string const marker = "\n" + key + " ";
        size_t const at = bytes.find(marker);
        if (end == std::string::npos || at == std::string::npos || at > end)
            return false;
        size_t from = at + marker.size();
        size_t const to = bytes.find('\n', from);
        if (key == "channel")
            from = bytes.rfind(' ', to) + 1;
        bytes.replace(from, to - from, value);
    }

    // A spare of this edit's own: a file named like the ".tmp" name stays.
    // A file handed over open (a recovery's, by its descriptor's path) has
    // no folder to put one in: it is rewritten in place, as the page kinds
    // edit their headers.
    std::string temporary;
    if (posix.rfind("/proc/self/fd/", 0) == 0) {
        // A file call that faults can reach comes first: failed, it leaves
        // the file as it was, as a kind's edit does.
        if (PlatformSync(std::stoi(posix.substr(14))) != 0)
            return false;
        std::ofstream again(posix, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
        again << bytes;
        again.close();
        return again.good();
    }
    std::string folder, leaf;
    if (!SplitLastName(path, &folder, &leaf))
        return false;
    temporary = transfer_records::NameOfOurs(path, false, transfer_records::kSpareMark);
    if (transfer_records::CFolderLayer({folder}).CreateNew(temporary) != 0)
        return false;
    std::string name = temporary;
    CFileIO out;
    bool ok = out.Open(name.c_str(), kFileWrite | kFileTruncate);
    ok = ok && out.Write(bytes.data(), static_cast<unsigned>(bytes.size())) == static_cast<int>(bytes.size());
    ok = out.FileIsOpen() ? out.Close() && ok : false;
    std::string target = path;
    ok = ok && MoveFileTo(name.data(), target.data(), nullptr);
    if (!ok)
        DeletePath(temporary.c_str());
    return ok;
}

inline bool RewriteTestPageLine(char const* path, char const* key, std::string const& value)
{
    return RewriteTestPageLines(path, {{key, value}});
}

} // namespace qvtest

class CTestJobManager : public CSTDJobManager {
public:
    explicit CTestJobManager(CDiskGarbageCollectorBase* diskCache = nullptr) : CSTDJobManager(diskCache) {}

    // The file handed over open is rewritten through its descriptor's path.
    bool ChangeSepnCount(CConnection*, int fd, int count) override
    {
        return qvtest::RewriteTestPageLine(Opened(fd).c_str(), "separations", std::to_string(count));
    }
    bool ChangePageNumber(CConnection*, int fd, int pageNumber) override
    {
        return qvtest::RewriteTestPageLine(Opened(fd).c_str(), "page", std::to_string(pageNumber));
    }
    // The job's name and the first channel's ink, in one rewrite.
    bool ChangeJobColorName(CConnection*, int fd, char const* jobName, char const* colorName) override
    {
        return qvtest::RewriteTestPageLines(Opened(fd).c_str(), {{"job", jobName}, {"channel", colorName}});
    }
    static std::string Opened(int fd) { return transfer_records::CFolderLayer::DescriptorPath(fd); }
    CPageBuffer* NewPageBuffer() override { return new (std::nothrow) qvtest::CTestKindPageBuffer; }
    CDownSampleManager* NewDownSampleManager() override { return nullptr; }
    char const* ConnectionName() const override { return kTestConnectionName; }
    std::vector<std::unique_ptr<CScanManager>> NewScanManagers(int count) override
    {
        std::vector<std::unique_ptr<CScanManager>> made;
        if (failNewScanManagers)
            return made;
        for (int i = 0; i < count; ++i) {
            auto scan = std::make_unique<CTestScanManager>();
            scan->clock = scanClock;
            made.push_back(std::move(scan));
        }
        scanManagersMade += count;
        return made;
    }

    // Given to every scan manager made (CTestScanManager::clock).
    long long scanClock = 0;
    int scanManagersMade = 0;
    bool failNewScanManagers = false;
};

inline CJobManager* CTestConnection::NewJobManager(CDiskGarbageCollectorBase* diskCache)
{
    return new (std::nothrow) CTestJobManager(diskCache);
}

class CTestConnectionManager : public CSTDConnectionManager {
public:
    char const* ConnectionName() const override { return kTestConnectionName; }
    int ConnectionType() const override { return kTestConnectionType; }
    CConnection* DefaultConnection(int) override { return &m_Template; }

private:
    CTestConnection m_Template;
};
