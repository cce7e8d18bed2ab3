// Test doubles for what the settings database needs of the inputs subsystem,
// and small helpers for tests that look at data files from outside.
#pragma once

#include "database/DataBase.h"
#include "database/InputServices.h"
#include "platform/Volumes.h"
#include "support/FilesTestSupport.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// A disk cache that records its calls and answers as told.
class CFakeDiskCache : public CDiskGarbageCollectorBase {
public:
    struct SCall {
        std::string what; // "set", "delete", "connection", "job", "add", "inuse", "clear", "remove", "purge"
        std::string path; // "connection": the kind name; "job": kind ":" job number
        int limitKB = 0;  // "connection" and "job": the connection ID
    };

    bool SetWorkSpace(char const* path, int limitKB) override
    {
        calls.push_back({"set", path, limitKB});
        if (!setResult)
            return false;
        workSpace = path;
        limit = limitKB;
        return true;
    }
    bool DeleteWorkSpace() override
    {
        calls.push_back({"delete", workSpace, 0});
        return deleteResult;
    }
    bool DeleteConnectionFiles(char const* kind, int connectionID) override
    {
        calls.push_back({"connection", kind, connectionID});
        return deleteResult;
    }
    bool DeleteJobFiles(char const* kind, int connectionID, int jobNumber) override
    {
        calls.push_back({"job", std::string(kind) + ":" + std::to_string(jobNumber), connectionID});
        return deleteResult;
    }
    bool AddFile(char const* path, unsigned long long) override
    {
        calls.push_back({"add", path, 0});
        return true;
    }
    void SetInUse(char const* path) override { calls.push_back({"inuse", path, 0}); }
    void ClearInUse(char const* path) override { calls.push_back({"clear", path, 0}); }
    bool RemoveFile(char const* path) override
    {
        calls.push_back({"remove", path, 0});
        return deleteResult;
    }
    bool Purge() override
    {
        calls.push_back({"purge", "", 0});
        return true;
    }

    std::vector<SCall> calls;
    std::string workSpace;
    int limit = 0;
    bool setResult = true;
    bool deleteResult = true;
};

class CFakeConnection : public CConnectionBase {
public:
    CFakeConnection(int id, int size) : m_ID(id), m_Size(size) {}
    int ID() const override { return m_ID; }
    int ConnectionSize() const override { return m_Size; }
    CAccessManager* NewAccessManager(CDataBaseBase*) override { return nullptr; }

private:
    int m_ID;
    int m_Size;
};

// Inputs of one kind (kind codes are ignored but kAllConnectionKinds).
class CFakeMultiConnectionManager : public CMultiConnectionManagerBase {
public:
    int NumberConnections(int) override { return static_cast<int>(connections.size()); }
    CConnectionBase* GetConnection(int index, int) override
    {
        if (index < 0 || index >= static_cast<int>(connections.size()))
            return &none;
        return connections[static_cast<size_t>(index)];
    }
    CDataBaseBase* DataBase() override { return connections.empty() ? nullptr : db; }

    std::vector<CConnectionBase*> connections;
    CDataBaseBase* db = nullptr;
    CFakeConnection none{-1, 4};
};

// The POSIX path of an HFS path ("" when it does not resolve).
inline std::string PosixOf(char const* hfs)
{
    std::string posix;
    if (!PlatformHFSToPOSIX(hfs, &posix))
        return "";
    return posix;
}

// The bytes of a file; empty when it cannot be read.
inline std::vector<uint8_t> FileBytes(std::string const& path)
{
    std::string const bytes = qvtest::ReadWholeFile(path);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

inline void PutLE32At(uint8_t* rec, int offset, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        rec[offset + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

inline int32_t GetLE32At(uint8_t const* rec, int offset)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | rec[offset + i];
    return static_cast<int32_t>(v);
}

#include <csignal>
#include <sys/resource.h>

// Makes every write past `bytes` of a file fail as on a full disk, for the
// lifetime of the object (the process's file-size limit, with SIGXFSZ
// ignored so that write returns EFBIG).
class CFileSizeLimit {
public:
    explicit CFileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_Old);
        m_OldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim = m_Old;
        lim.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~CFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_Old);
        std::signal(SIGXFSZ, m_OldHandler);
    }
    CFileSizeLimit(CFileSizeLimit const&) = delete;
    CFileSizeLimit& operator=(CFileSizeLimit const&) = delete;

private:
    rlimit m_Old;
    void (*m_OldHandler)(int);
};
