#include "inputs/rip/RIPHeaderEdits.h"

#include "foundation/FileIO.h"
#include "foundation/Format.h"
#include "foundation/ScriptText.h"
#include "inputs/Connection.h"
#include "inputs/JobNameEdits.h"
#include "inputs/PlainFiles.h"
#include "inputs/rip/RIPPageBuffer.h"
#include "platform/FileCalls.h"
#include "platform/FileLock.h"
#include "raster/PGBFile.h"
#include "raster/PGBFormat.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

// Another workstation's edit of the same header is a matter of milliseconds.
constexpr int kEditLockWaitMs = 1000;
constexpr int kEditAttempts = 3;
constexpr int kOpenModeHeader = 1;

enum Write_Result { kWritten, kFailed, kChangedMeanwhile };

// Writes `bytes` at offset 0 and syncs; false on any failure.
bool WriteSynced(CFileIO& file, std::string const& bytes)
{
    return file.SetPosition(0) && file.Write(bytes.data(), unsigned(bytes.size())) == int(bytes.size())
        && PlatformSync(file.GetRefNum()) == 0;
}

// Written through a description of its own (opened by the descriptor's
// path), so that the edit lock goes with it when it closes.
Write_Result WriteHeader(int fd, std::string const& before, std::string const& after)
{
    CFileIO file;
    std::string path;
    if (!EditedFilePath(fd, &path) || !file.Open(path.c_str(), kFileReadWrite))
        return kFailed;
    if (!LockOpenFileRange(file.GetRefNum(), kFileLockExclusive, kPGBEditLockAt, 1, kEditLockWaitMs, nullptr)) {
        file.Close();
        return kFailed;
    }
    // The header as it is now, under the lock.
    std::string now(before.size(), '\0');
    if (!file.SetPosition(0) || file.Read(now.data(), unsigned(now.size())) != int(now.size())) {
        file.Close();
        return kFailed;
    }
    if (now != before) {
        file.Close();
        return kChangedMeanwhile;
    }
    if (!WriteSynced(file, after)) {
        // Whatever part of the new header arrived, the old one goes back.
        WriteSynced(file, before);
        file.Close();
        return kFailed;
    }
    // The bytes are on disk: a failing close loses nothing.
    file.Close();
    return kWritten;
}

// The job-name keys: the name (in the header's script) when it differs from
// the page's and its literal fits, and /JobNameUTF8 = utf8Name too when the
// page's UTF-8 name equals its plain one.
bool AddJobNameKeys(
    CRIPPageBuffer const& page, std::string const& name, std::string const& utf8Name, SPGBHeaderKeyList* keys)
{
    char const* old = page.JobName() != nullptr ? page.JobName() : "";
    std::string const literal = CRIPHeaderEdits::ValueLiteral(name.c_str());
    if (name == old || literal.empty())
        return true;
    if (!keys->Add(kPGBStringKey, "/JobName", literal.c_str()))
        return false;
    char const* old8 = page.JobNameUTF8();
    if (old8 == nullptr || std::strcmp(old8, old) != 0)
        return true;
    std::string const literal8 = CRIPHeaderEdits::ValueLiteral(utf8Name.c_str());
    return literal8.empty() || keys->Add(kPGBStringKey | kPGBKeyOptional, "/JobNameUTF8", literal8.c_str());
}

int Script(CConnection* input)
{
    return input != nullptr ? input->JobNameEncoding() : -1;
}

} // namespace

std::string CRIPHeaderEdits::ValueLiteral(char const* text)
{
    char value[kPGBValueSize * 4];
    int n = FormatString(value, int(sizeof value), "%p", text != nullptr ? text : "");
    return n < kPGBValueSize ? std::string(value, size_t(n)) : std::string();
}

bool CRIPHeaderEdits::EditInPlace(
    int fd, bool parse, std::function<bool(CRIPPageBuffer& page, SPGBHeaderKeyList* keys)> const& build)
{
    std::string opened;
    if (!EditedFilePath(fd, &opened))
        return false;
    char const* path = opened.c_str();
    for (int attempt = 0; attempt < kEditAttempts; ++attempt) {
        std::string before, after;
        {
            CRIPPageBuffer page;
            if (!page.Open(nullptr, path, kOpenModeHeader, parse, false))
                return false;
            std::unique_ptr<SPGBHeaderKeyList> keys(new (std::nothrow) SPGBHeaderKeyList);
            if (keys == nullptr || !build(page, keys.get()))
                return false;
            // Everything before the end-of-header line, without its line ends.
            int length = 0;
            char const* text = page.PGBHeader(length);
            if (text == nullptr || length <= 0)
                return false;
            std::unique_ptr<char[]> fitted(new (std::nothrow) char[size_t(length) + 1]);
            if (fitted == nullptr || !CPGBFile::FitHeaderText(keys.get(), text, length, fitted.get(), nullptr, 0))
                return false;
            // The band tables' width follows the header's version: it must stay.
            if (PGBWideOffsets(PGBHeaderVersion(text, length))
                != PGBWideOffsets(PGBHeaderVersion(fitted.get(), length)))
                return false;
            before.assign(text, size_t(length));
            after.assign(fitted.get(), size_t(length));
        } // the page and its reader's lock go before the file is written
        if (after == before)
            return true;
        switch (WriteHeader(fd, before, after)) {
            case kWritten:
                return true;
            case kFailed:
                return false;
            case kChangedMeanwhile:
                break;
        }
    }
    return false;
}

bool CRIPHeaderEdits::ChangeSepnCount(CConnection*, int fd, int count)
{
    return EditInPlace(fd, false, [&](CRIPPageBuffer&, SPGBHeaderKeyList* keys) {
        return keys->Add(kPGBIntegerKey, "/NumSeparations", std::to_string(count).c_str());
    });
}

bool CRIPHeaderEdits::SetCtCopies(CConnection*, int fd, int copies)
{
    return EditInPlace(fd, false, [&](CRIPPageBuffer&, SPGBHeaderKeyList* keys) {
        return keys->Add(kPGBIntegerKey, "/CtCopies", std::to_string(copies).c_str());
    });
}

bool CRIPHeaderEdits::ChangePageNumber(CConnection*, int fd, int pageNumber)
{
    return EditInPlace(fd, true, [&](CRIPPageBuffer& page, SPGBHeaderKeyList* keys) {
        if (!keys->Add(kPGBIntegerKey, "/PageNumber", std::to_string(pageNumber).c_str()))
            return false;
        // The name's own bytes with new digits: already in the header's script.
        std::string name;
        if (!RenumberJobName(page.JobName(), pageNumber, &name))
            return true;
        return AddJobNameKeys(page, name, name, keys);
    });
}

bool CRIPHeaderEdits::ChangeJobColorName(
    CConnection* input, int fd, char const* jobName, char const* colorName)
{
    int const script = Script(input);
    return EditInPlace(fd, true, [&](CRIPPageBuffer& page, SPGBHeaderKeyList* keys) {
        if (!keys->Add(kPGBRealKey | kPGBKeyOptional, "/AreaCoverage", "-1.0"))
            return false;
        std::string const color = ValueLiteral(colorName);
        if (!color.empty()
            && (!keys->Add(kPGBStringKey, "/ColorName", color.c_str())
                || !keys->Add(kPGBStringKey | kPGBKeyOptional, "/ColorantName", color.c_str())))
            return false;
        std::string name8;
        if (!RenameJobName(page.JobName(), jobName, colorName, &name8))
            return true;
        // Host text back into the script the RIP reads (the scan converts
        // only inputs with a script above 0, so only those convert back).
        std::string name = name8;
        if (script > 0 && !UTF8ToScriptText(name8.c_str(), script, &name))
            return false;
        return AddJobNameKeys(page, name, name8, keys);
    });
}

bool CRIPHeaderEdits::SetPageSetup(int fd, char const* setupName)
{
    return EditInPlace(fd, false, [&](CRIPPageBuffer&, SPGBHeaderKeyList* keys) {
        std::string const literal = ValueLiteral(setupName);
        return !literal.empty()
            && keys->AddAnchored(kPGBStringKey, "/PageSetup", literal.c_str(), "/PageNumber", kPGBIntegerKey, "\t\t\t");
    });
}
