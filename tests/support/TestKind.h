// A test-only folder kind, so that connection, scan, job and operation tests
// run before the real formats land. Its pieces are added by the work that
// first needs each: so far the connection and its manager.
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
// ScanDirectories is on), 1 "BKWApproved:", 2 "BKWRejected:" below it.
#pragma once

#include "inputs/Connection.h"
#include "inputs/ConnectionManager.h"
#include "inputs/ConnectionRecord.h"

#include <new>
#include <string>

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
    CJobManager* NewJobManager(CDiskGarbageCollectorBase*) override { return nullptr; }
    void GetImageScanPath(int index, std::string* path, bool* subFolders) const override
    {
        static char const* const kFolders[] = {"", "BKWApproved:", "BKWRejected:"};
        if (index < 0 || index > 2)
            return;
        *path = std::string(ImagePath()) + kFolders[index];
        *subFolders = index == 0 && ScanDirectories();
    }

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
};

class CTestConnectionManager : public CConnectionManager {
public:
    char const* ConnectionName() const override { return kTestConnectionName; }
    int ConnectionType() const override { return kTestConnectionType; }
    CConnection* DefaultConnection(int) override { return &m_Template; }

private:
    CTestConnection m_Template;
};
