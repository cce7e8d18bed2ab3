// Test doubles for the users, sites, lists, filters and crop sets: access and
// held lists of a made-up input kind, inputs that hand them out, a page view
// that keeps crop selections, and helpers that look at the data folder from
// outside.
#pragma once

#include "database/CropSelections.h"
#include "database/DataBase.h"
#include "database/Filters.h"
#include "database/HeldAccess.h"
#include "database/InputServices.h"
#include "database/Sites.h"
#include "foundation/Strings.h"
#include "support/DatabaseFakes.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

// An access list of one kind: lists lie in kind + ":QVSites:" + site ID.
class CFakeAccessManager : public CAccessManager {
public:
    explicit CFakeAccessManager(std::string kind)
        : m_Kind(std::move(kind))
    {
    }

    bool LoadSite(CConnectionBase* input, CSite* site) override
    {
        if (!SetConnectionID(input) || !SetSiteDBFilename(site, (m_Kind + kSiteListFolder).c_str()))
            return false;
        return Load();
    }
    bool Refresh() override { return true; }

private:
    std::string m_Kind;
};

// The held list of a RIP input.
class CFakeHeldManager : public CHeldManager {
public:
    bool Refresh() override { return true; }
    char const* GetDBFilename(bool own) override
    {
        return own ? "QVPGB:QVHeldSetups" : "QVPGB:QVPageSetups";
    }
    bool LoadConnection(CConnectionBase* input) override
    {
        return SetConnectionID(input) && Load();
    }
};

// An input of a kind whose access managers are CFakeAccessManager.
class CListConnection : public CConnectionBase {
public:
    CListConnection(int id, std::string kind)
        : m_ID(id)
        , m_Kind(std::move(kind))
    {
    }
    int ID() const override { return m_ID; }
    int ConnectionSize() const override { return 4; }
    CAccessManager* NewAccessManager(CDataBaseBase* db) override
    {
        if (outOfMemory)
            return nullptr;
        auto* access = new CFakeAccessManager(m_Kind);
        access->SetDataBase(db);
        return access;
    }

    bool outOfMemory = false;

private:
    int m_ID;
    std::string m_Kind;
};

// A page view's crop selections on a page of a given resolution.
class CFakeCropView : public CCropSelectionView {
public:
    CFakeCropView(double horizontal, double vertical)
        : m_Horizontal(horizontal)
        , m_Vertical(vertical)
    {
    }

    void GetSelections(SCropSelections* out, double* horizontal, double* vertical) override
    {
        *out = selections;
        *horizontal = m_Horizontal;
        *vertical = m_Vertical;
    }
    void SetSelections(SCropSelections const* in, double horizontal, double vertical) override
    {
        if (in == nullptr) {
            selections = SCropSelections();
            return;
        }
        selections = *in;
        ScaleCropSelections(&selections, horizontal, vertical, m_Horizontal, m_Vertical);
    }

    SCropSelections selections;

private:
    double m_Horizontal;
    double m_Vertical;
};

// The POSIX path of an HFS path of the system space.
inline std::filesystem::path SysPosix(CDataBaseBase& db, std::string const& relative)
{
    return PosixOf((std::string(db.GetSysSpace()) + relative).c_str());
}

// A file with the given text, its folders made as needed.
inline void MakeFile(std::filesystem::path const& path, std::string const& text = "x")
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Whether the bytes of a file contain the text.
inline bool FileContains(std::filesystem::path const& path, std::string const& text)
{
    std::vector<uint8_t> bytes = FileBytes(path.string());
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}
