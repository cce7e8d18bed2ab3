// RIP page buffers from arbitrary bytes, read as a file on disk: the open
// with its lock, the header, the tables and the first bands; then, for a page
// that opens, one header edit in place. The edit must leave the file's length
// and every byte after the header as they were, and a page it changed must
// still open with the new value.
#include "foundation/Dialogs.h"
#include "inputs/rip/RIPHeaderEdits.h"
#include "inputs/rip/RIPPageBuffer.h"
#include "platform/Volumes.h"
#include "raster/BandGeometry.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

constexpr int64_t kMostBandBytes = 8 << 20;

struct SPlace {
    std::string posix;
    std::string hfs;
};

SPlace const& Place()
{
    // Never destroyed, so that the exit handler below can still use it.
    static SPlace const& place = *[] {
        gWarningDialogImp = nullptr; // messages go nowhere
        auto* p = new SPlace;
        char const* shm = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        p->posix = std::string(shm) + "/qv-fuzz-rip-" + std::to_string(getpid()) + ".PGB";
        PlatformPOSIXToHFS(p->posix, false, &p->hfs);
        // Runs end through exit(): the scratch file goes with them.
        std::atexit([] { unlink(Place().posix.c_str()); });
        return p;
    }();
    return place;
}

std::string ReadAll(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SPlace const& place = Place();
    {
        std::ofstream out(place.posix, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<char const*>(data), std::streamsize(size));
    }
    int const choice = size > 0 ? data[size - 1] : 0;
    int headerLength = 0;
    {
        CRIPPageBuffer page;
        int mode = (choice & 1) ? kModeDownSample : kModeView;
        if (!page.Open(nullptr, place.hfs.c_str(), mode, true, true))
            return 0;
        page.PGBHeader(headerLength);
        int channels = page.ChannelCount();
        int64_t row = StoredRowBytes(
            page.ImageWidth(false), channels, page.RasterDepth(), page.InterleavingStyle(), page.PackingUnit());
        int64_t lines = page.BandHeight() < page.ImageHeight(false) ? page.BandHeight() : page.ImageHeight(false);
        if (row * lines * channels <= kMostBandBytes && int64_t(page.ImageWidth(false)) * 32 <= kMostBandBytes)
            for (int b = 0; b < page.BandCount() && b < 8; ++b)
                if (page.ReadBand(b, true, false))
                    for (int s = 0; s < channels; ++s)
                        page.BandData(s, true, false);
    }

    std::string const before = ReadAll(place.posix);
    int const value = 1 + (choice >> 3);
    bool edited = false;
    // The edits are handed the file open, as the folder layer hands it.
    int const fd = open(place.posix.c_str(), O_RDWR | O_CLOEXEC);
    switch ((choice >> 1) & 3) {
        case 0:
            edited = CRIPHeaderEdits::ChangeSepnCount(nullptr, fd, value);
            break;
        case 1:
            edited = CRIPHeaderEdits::ChangePageNumber(nullptr, fd, value);
            break;
        case 2:
            edited = CRIPHeaderEdits::ChangeJobColorName(nullptr, fd, "Fuzz", "Magenta");
            break;
        case 3:
            edited = CRIPHeaderEdits::SetPageSetup(fd, "Proof");
            break;
    }
    if (fd >= 0)
        close(fd);
    std::string const after = ReadAll(place.posix);
    if (after.size() != before.size()
        || after.compare(size_t(headerLength), std::string::npos, before, size_t(headerLength), std::string::npos) != 0)
        std::abort();
    if (!edited && after != before)
        std::abort();
    if (edited) {
        CRIPPageBuffer page;
        if (!page.Open(nullptr, place.hfs.c_str(), kModeView, true, true))
            std::abort();
        switch ((choice >> 1) & 3) {
            case 0:
                if (page.SeparationCount() != value)
                    std::abort();
                break;
            case 1:
                if (page.PageNumber() != value)
                    std::abort();
                break;
            default:
                break;
        }
    }
    return 0;
}
