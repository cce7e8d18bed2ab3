// Test doubles for the users, sites, lists, filters and crop sets: access and
// held lists of a made-up input kind, inputs that hand them out, a page view
// that keeps crop selections, a minimal job-name matcher of the filter
// grammar, and helpers that look at the data folder from outside.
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

// The least job-name matcher of the filter grammar: backtracking over the
// whole name, fields kept as found on the path that matches.
inline bool FakeMatchJobNamePattern(char const* name, char const* filter, SJobNameMatch* result)
{
    std::string const n = name;
    std::string const p = filter;
    SJobNameMatch found;
    auto same = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a))
            == std::tolower(static_cast<unsigned char>(b));
    };
    // Index of the "]" closing the "[" at i, or npos.
    auto closing = [&](size_t i, size_t end) {
        int depth = 0;
        for (size_t k = i; k < end; ++k) {
            if (p[k] == '\\') {
                ++k;
            } else if (p[k] == '[') {
                ++depth;
            } else if (p[k] == ']' && --depth == 0) {
                return k;
            }
        }
        return std::string::npos;
    };
    std::function<bool(size_t, size_t, size_t, std::function<bool(size_t)> const&)> match;
    match
        = [&](size_t pi, size_t pend, size_t ni, std::function<bool(size_t)> const& then) -> bool {
        if (pi == pend)
            return then(ni);
        char const c = p[pi];
        if (c == '\\')
            return pi + 1 < pend && ni < n.size() && same(p[pi + 1], n[ni])
                && match(pi + 2, pend, ni + 1, then);
        if (c == '?')
            return ni < n.size() && match(pi + 1, pend, ni + 1, then);
        if (c == '*') {
            for (size_t j = ni; j <= n.size(); ++j) {
                if (match(pi + 1, pend, j, then))
                    return true;
            }
            return false;
        }
        if (c == '[') {
            size_t close = closing(pi, pend);
            if (close == std::string::npos)
                return false;
            auto rest = [&](size_t j) { return match(close + 1, pend, j, then); };
            return match(pi + 1, close, ni, rest) || match(close + 1, pend, ni, then);
        }
        if (c != '%')
            return ni < n.size() && same(c, n[ni]) && match(pi + 1, pend, ni + 1, then);
        size_t k = pi + 1;
        int width = 0;
        while (k < pend && std::isdigit(static_cast<unsigned char>(p[k])))
            width = width * 10 + (p[k++] - '0');
        bool exclude = k < pend && p[k] == '~';
        if (exclude)
            ++k;
        std::string list;
        bool hasList = k < pend && p[k] == '{';
        if (hasList) {
            size_t close = p.find('}', k);
            if (close == std::string::npos || close >= pend)
                return false;
            list = p.substr(k + 1, close - k - 1);
            k = close + 1;
        }
        if (k >= pend)
            return false;
        char const letter = static_cast<char>(std::tolower(static_cast<unsigned char>(p[k])));
        static char const digits[] = "npir";
        static char const texts[] = "jcst";
        if (std::strchr(digits, letter) == nullptr && std::strchr(texts, letter) == nullptr)
            return false;
        bool const numeric = std::strchr(digits, letter) != nullptr;
        int slot = -1;
        switch (letter) {
            case 'n':
                slot = kFieldJobNumber;
                break;
            case 'p':
                slot = kFieldPageNumber;
                break;
            case 'r':
                slot = kFieldFurtherNumber;
                break;
            case 'j':
                slot = kFieldJobName;
                break;
            case 'c':
                slot = kFieldColor;
                break;
            case 's':
                slot = kFieldPageSide;
                break;
            default:
                break;
        }
        auto allowed = [&](char ch) {
            if (numeric && !std::isdigit(static_cast<unsigned char>(ch)))
                return false;
            if (!hasList)
                return true;
            bool listed = false;
            for (char l : list)
                listed = listed || same(l, ch);
            return exclude ? !listed : listed;
        };
        size_t const minLen = width > 0 ? width : 1;
        size_t const maxLen = width > 0 ? width : n.size() - ni;
        for (size_t len = minLen; len <= maxLen && ni + len <= n.size(); ++len) {
            if (!allowed(n[ni + len - 1]))
                break;
            SJobNameMatch saved = found;
            if (slot >= 0) {
                found.found[slot] = true;
                std::snprintf(
                    found.text[slot], sizeof found.text[slot], "%s", n.substr(ni, len).c_str());
            }
            if (match(k + 1, pend, ni + len, then))
                return true;
            found = saved;
        }
        return false;
    };
    bool ok = match(0, p.size(), 0, [&](size_t j) { return j == n.size(); });
    if (ok && result != nullptr)
        *result = found;
    return ok;
}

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
