#include "inputs/ras/RASHeaderEdits.h"

#include "foundation/FileIO.h"
#include "inputs/JobNameEdits.h"
#include "inputs/PlainFiles.h"
#include "inputs/ras/RASFormat.h"
#include "platform/FileLock.h"

#include <string>

namespace {

// A header edit's file: open for reading and writing under the edit lock,
// the main header read and its signature checked.
class CHeaderEdit {
public:
    bool Begin(int fd)
    {
        std::string path;
        if (!EditedFilePath(fd, &path) || !m_File.Open(path.c_str(), kFileReadWrite))
            return false;
        // A wait a little longer than another edit takes.
        if (!LockOpenFileRange(m_File.GetRefNum(), kFileLockExclusive, kRASEditLockAt, 1, 2000, nullptr))
            return false;
        return ReadAt(0, m_RFH, kRFHSize) && RASSignatureIs(m_RFH, "COMPOSE03");
    }
    bool ReadAt(long long at, uint8_t* bytes, int n)
    {
        return m_File.SetPosition(at) && m_File.Read(bytes, unsigned(n)) == n;
    }
    bool WriteAt(long long at, uint8_t const* bytes, int n)
    {
        return m_File.SetPosition(at) && m_File.Write(bytes, unsigned(n)) == n;
    }
    // Closes the file (the lock goes with it); false when that fails or ok is false.
    bool End(bool ok)
    {
        bool closed = !m_File.FileIsOpen() || m_File.Close();
        return ok && closed;
    }
    ~CHeaderEdit()
    {
        if (m_File.FileIsOpen())
            m_File.Close();
    }

    uint8_t m_RFH[kRFHSize] = {};

private:
    CFileIO m_File;
};

} // namespace

bool RASChangePageNumber(int fd, int pageNumber)
{
    CHeaderEdit edit;
    if (!edit.Begin(fd))
        return edit.End(false);
    std::string name = RASFieldText(edit.m_RFH + RFH::kJobName, RFH::kJobNameSize);
    std::string renamed;
    if (RenumberJobName(name.c_str(), pageNumber, &renamed) &&
        !SetRASFieldText(edit.m_RFH + RFH::kJobName, RFH::kJobNameSize, renamed.c_str()))
        return edit.End(false);
    PutLE32(edit.m_RFH + RFH::kPageNumber, uint32_t(pageNumber));
    return edit.End(edit.WriteAt(0, edit.m_RFH, kRFHSize));
}

bool RASChangeJobColorName(int fd, char const* jobName, char const* colorName)
{
    CHeaderEdit edit;
    if (!edit.Begin(fd))
        return edit.End(false);
    char const* color = colorName != nullptr ? colorName : "";
    uint8_t* rfh = edit.m_RFH;
    std::string name = RASFieldText(rfh + RFH::kJobName, RFH::kJobNameSize);
    std::string renamed;
    if (RenameJobName(name.c_str(), jobName, color, &renamed) &&
        !SetRASFieldText(rfh + RFH::kJobName, RFH::kJobNameSize, renamed.c_str()))
        return edit.End(false);
    if (!SetRASFieldText(rfh + RFH::kColorName, RFH::kColorNameSize, color))
        return edit.End(false);

    // The first colour record of the colorant information.
    bool record = GetLE32(rfh + RFH::kRasterType) == 6;
    uint8_t nphi[kNPHISize];
    uint8_t old[kCInfoSize], cinfo[kCInfoSize];
    long long cinfoAt = 0;
    if (record) {
        if (!edit.ReadAt(GetLE32(rfh + RFH::kNPHIOffset), nphi, kNPHISize))
            return edit.End(false);
        cinfoAt = GetLE32(nphi + NPHI::kCInfoOffset);
        if (!edit.ReadAt(cinfoAt, old, kCInfoSize))
            return edit.End(false);
        std::copy(old, old + kCInfoSize, cinfo);
        if (!SetRASFieldText(cinfo + CInfo::kName, CInfo::kNameSize, color))
            return edit.End(false);
        if (!edit.WriteAt(cinfoAt, cinfo, kCInfoSize))
            return edit.End(false);
    }
    if (!edit.WriteAt(0, rfh, kRFHSize)) {
        // The record goes back to what it was, so the two stay in step.
        if (record)
            edit.WriteAt(cinfoAt, old, kCInfoSize);
        return edit.End(false);
    }
    return edit.End(true);
}
