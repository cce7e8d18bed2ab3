// A test-only folder kind, so that connection, scan, job and operation tests
// run before the real formats land. Its pieces are added by the work that
// first needs each: so far the connection and its manager, its page-buffer
// file and reader (TestKindPage.h), its scan manager and its job manager.
//
//     CTestConnectionManager inputs;
//     inputs.Init(&db, &users, &sites, &cache, 0, nullptr, false);
//     CTestConnection input;
//     input.SetName("Proofs");
//     input.SetImagePath(folder.HFS().c_str());
//     inputs.InsertConnection(0, &input, kTestConnectionType);
//
// The kind is "QVTEST" (ConnectionType 7, kind code 'QT' version 1). Its
// record is the common 616 bytes followed by fields of every stored sort, so
// layout tests see a text, an integer, a flag and a double past the common
// part:
//
//     616  8  Extension   text, at most 7 bytes ("QVT")
//     624  4  Marker      32-bit signed (0)
//     628  1  Strict      flag (0), then 3 bytes of padding
//     632  8  Scale       double (1.0)
//     640     end: ConnectionSize 644
//
// GetImageScanPath scans index 0 the input folder (with its sub-folders when
// ScanDirectories is on), 1 "BKWApproved:", 2 "BKWRejected:" below it, and 3
// the output folder. Its job manager scans the first three and the output
// folder when there is one and output jobs are not hidden, as the folder
// kinds do (locations 1, 6, 7 and 5); a single file's jobs go to location 1.
//
// It is a folder input. Settings a real folder kind stores, which this one
// keeps only in memory: the output folder, the job-name filter (none by
// default) and the stable time. Its scan manager lists names ending in ".qvt"
// (either case; or the extension the scan is given, "*" for every name) and
// takes a file as stable once its date is StableTime seconds in the past (or
// in the future).
#pragma once

#include "inputs/Connection.h"
#include "inputs/ConnectionManager.h"
#include "inputs/ConnectionRecord.h"
#include "inputs/JobManager.h"
#include "inputs/ScanManager.h"
#include "platform/FileSystem.h"
#include "support/TestKindPage.h"

#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <vector>

constexpr int kTestConnectionType = 7;
constexpr char const kTestConnectionName[] = "QVTEST";
constexpr uint32_t kTestKindCode = static_cast<uint32_t>(RecordTag('Q', 'T', 1));
constexpr int kTestConnectionSize = 644;

class CTestConnection : public CConnection {
public:
    CTestConnection() : CConnection(kTestKindCode) { SetScanDirectories(false); }

    char const* ConnectionName() const override { return kTestConnectionName; }
    CConnection* create() const override { return new (std::nothrow) CTestConnection; }
    CConnection* clone() const override { return new (std::nothrow) CTestConnection(*this); }
    int ConnectionType() const override { return kTestConnectionType; }
    int ConnectionSize() const override { return kTestConnectionSize; }
    bool ValidData() const override
    {
        return CConnection::ValidData() && KindCode() == kTestKindCode && m_Extension.size() <= 7;
    }
    CJobManager* NewJobManager(CDiskGarbageCollectorBase* diskCache) override;
    void GetImageScanPath(int index, std::string* path, bool* subFolders) const override
    {
        static char const* const kFolders[] = {"", "BKWApproved:", "BKWRejected:"};
        if (index == 3) {
            *path = m_OutputPath;
            *subFolders = false;
            return;
        }
        if (index < 0 || index > 2)
            return;
        *path = std::string(ImagePath()) + kFolders[index];
        *subFolders = index == 0 && ScanDirectories();
    }

    bool FolderInput() const override { return true; }
    char const* OutputPath() const override { return m_OutputPath.c_str(); }
    void SetOutputPath(std::string path) { m_OutputPath = std::move(path); }
    int FilterID() const override { return m_FilterID; }
    void SetFilterID(int id) { m_FilterID = id; }
    int StableTime() const { return m_StableTime; }
    void SetStableTime(int seconds) { m_StableTime = seconds; }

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
        CConnection::StoreFields(io);
        KindFields(io, *this);
    }
    void LoadFields(CConnectionFieldReader& io) override
    {
        CConnection::LoadFields(io);
        KindFields(io, *this);
    }

private:
    template <class IO, class C>
    static void KindFields(IO& io, C& c)
    {
        io.Text(616, 8, c.m_Extension);
        io.I32(624, c.m_Marker);
        io.Bool(628, c.m_Strict);
        io.Double(632, c.m_Scale);
    }

    std::string m_Extension = "QVT";
    int32_t m_Marker = 0;
    bool m_Strict = false;
    double m_Scale = 1.0;
    // Not stored.
    std::string m_OutputPath;
    int m_FilterID = kNoJobNameFilter;
    int m_StableTime = 0;
};

class CTestScanManager : public CScanManager {
public:
    bool AcceptFileName(char const* name, char const* extension) override
    {
        std::string n = name != nullptr ? name : "";
        std::string ext = extension != nullptr ? extension : "qvt";
        if (ext == "*")
            return true;
        if (n.size() <= ext.size() + 1 || n[n.size() - ext.size() - 1] != '.')
            return false;
        for (size_t i = 0; i < ext.size(); ++i) {
            auto fold = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
            if (fold(n[n.size() - ext.size() + i]) != fold(ext[i]))
                return false;
        }
        return true;
    }
    bool StableFile(CConnection* connection, char const*, long long date) override
    {
        ++stableCalls;
        auto* input = dynamic_cast<CTestConnection*>(connection);
        long long stable = input != nullptr ? input->StableTime() : 0;
        long long now = clock != 0 ? clock : static_cast<long long>(std::time(nullptr)) + kSecondsFrom1904To1970;
        return !(date > now - stable && date <= now);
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

class CTestJobManager : public CJobManager {
public:
    explicit CTestJobManager(CDiskGarbageCollectorBase* diskCache = nullptr) : CJobManager(diskCache) {}

    bool OutputJob(int, char const*, bool*, CCoreHelperBase*) override { return false; }
    CPageBuffer* NewPageBuffer() override { return new (std::nothrow) qvtest::CTestKindPageBuffer; }
    CDownSampleManager* NewDownSampleManager() override { return nullptr; }
    int ScanPathCount(bool hideOutput) const override
    {
        CConnection const* input = Connection();
        bool const output = !hideOutput && input != nullptr && input->OutputPath()[0] != 0;
        return output ? 4 : 3;
    }
    int ScanPathTypeOfIndex(int index) const override
    {
        static int const kTypes[] = {kScanPathInput, kScanPathApproved, kScanPathRejected, kScanPathOutput};
        return index >= 0 && index < 4 ? kTypes[index] : kScanPathNone;
    }
    int GetJobManagerScanPathType() const override { return kScanPathInput; }
    int ScanPathIndexOfType(int location) const override
    {
        for (int i = 0; i < 4; ++i)
            if (ScanPathTypeOfIndex(i) == location)
                return i;
        return -1;
    }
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

class CTestConnectionManager : public CConnectionManager {
public:
    char const* ConnectionName() const override { return kTestConnectionName; }
    int ConnectionType() const override { return kTestConnectionType; }
    CConnection* DefaultConnection(int) override { return &m_Template; }

private:
    CTestConnection m_Template;
};
