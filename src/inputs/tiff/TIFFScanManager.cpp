#include "inputs/tiff/TIFFScanManager.h"

#include "foundation/DateTime.h"
#include "foundation/FileIO.h"
#include "inputs/tiff/TIFFConnection.h"
#include "inputs/tiff/TIFFPageBuffer.h"

#include <cstring>
#include <new>

namespace {

char FoldCase(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// Whether name ends in "." and the extension, letters of either case, with
// at least minimum characters in all.
bool EndsInExtension(char const* name, char const* extension, size_t minimum)
{
    size_t n = std::strlen(name), e = std::strlen(extension);
    if (n < minimum || n <= e || name[n - e - 1] != '.')
        return false;
    for (size_t i = 0; i < e; ++i)
        if (FoldCase(name[n - e + i]) != FoldCase(extension[i]))
            return false;
    return true;
}

} // namespace

bool CTIFFScanManager::AcceptFileName(char const* name, char const* extension)
{
    if (name == nullptr)
        return false;
    if (extension != nullptr && extension[0] != 0) {
        if (std::strcmp(extension, "*") == 0)
            return true;
        if (EndsInExtension(name, extension, 0))
            return true;
    }
    return EndsInExtension(name, Extension3(), 4) || EndsInExtension(name, Extension4(), 5);
}

bool CTIFFScanManager::StableFile(CConnection* connection, char const* path, long long date)
{
    auto* input = dynamic_cast<CTIFFConnection*>(connection);
    long long stable = input != nullptr ? input->StableTime() : 0;
    long long now = static_cast<long long>(DateToUTCSeconds(0, 0, 0, 0, 0));
    if (date > now - stable && date <= now)
        return false;
    CFileIO file;
    if (!file.Open(path, kFileRead | kFileReadWrite))
        return false;
    return file.Close();
}

CPageBuffer* CTIFFScanManager::NewPageBuffer() { return new (std::nothrow) CTIFFPageBuffer; }
