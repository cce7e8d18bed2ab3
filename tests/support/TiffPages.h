// TIFF page buffers on fixture files for the TIFF input's tests: a scratch
// folder that writes STiffPage files, opens them as page buffers and says
// what was reported.
//
// Header-only: programs that include it link qv_inputs.
#pragma once

#include "foundation/CoreHelper.h"
#include "inputs/tiff/TIFFPageBuffer.h"
#include "platform/RecordingDialogs.h"
#include "support/FilesTestSupport.h"
#include "support/TiffFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qvtest {

class CTiffFolder {
public:
    std::string Posix(std::string const& name) const { return m_Folder.Posix(name); }
    std::string HFS(std::string const& name) const { return m_Folder.HFS(name); }
    // Writes the page; its HFS path ("" when libtiff refused it).
    std::string Write(std::string const& name, STiffPage const& page) const
    {
        if (!WriteTiff(Posix(name), page)) {
            ADD_FAILURE() << "libtiff did not write " << name;
            return "";
        }
        return HFS(name);
    }

private:
    CScratchFolder m_Folder;
};

// Records the warnings that are never shown as a dialog (the core helper's
// deferred ones) while it lives.
class CDeferredWarnings : public CHeadlessCoreHelper {
public:
    CDeferredWarnings() : m_Previous(SetCoreHelper(this)) {}
    ~CDeferredWarnings() override { SetCoreHelper(m_Previous); }
    bool AsyncWarning(char const* text) override
    {
        m_Texts.push_back(text);
        return false;
    }
    std::vector<std::string> const& Texts() const { return m_Texts; }

private:
    CMacCoreHelperImp* m_Previous;
    std::vector<std::string> m_Texts;
};

// The first message shown, without the file name ReportError adds; "" when none.
inline std::string FirstMessage(CRecordingDialogs const& dialogs)
{
    std::vector<std::string> texts = dialogs.Texts();
    if (texts.empty())
        return "";
    std::string text = texts.front();
    size_t cut = text.find('\r');
    return cut == std::string::npos ? text : text.substr(0, cut);
}

// Opens (header, and the band table when asked) as the view does.
inline bool OpenTiffPage(CTIFFPageBuffer& page, std::string const& path, bool bandTable = true,
                         CConnection* connection = nullptr)
{
    return page.Open(connection, path.c_str(), kModeView, true, bandTable);
}

// The rows of a band as band access delivers them (RowBytes apart).
inline std::vector<uint8_t> BandRows(CTIFFPageBuffer& page, int band, int separation)
{
    if (!page.GetBand(band, separation))
        return {};
    SBandState const& st = page.BandState();
    uint8_t const* p = page.BandPointer(0);
    return std::vector<uint8_t>(p, p + st.BandBytes);
}

} // namespace qvtest
