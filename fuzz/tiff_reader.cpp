// TIFF files from arbitrary bytes through the TIFF page buffer: libtiff's
// directory read on our file layer, the header fields and colorants, the
// band table, then the first bands through band access (stored bytes, the
// blank shortcut, decoding from memory, palette expansion, padding). The
// last byte chooses the view or the down-sampling mode and a configured
// job-name tag. Pages whose bands would need large buffers are only opened,
// so that a run stays within libFuzzer's memory limit.
#include "foundation/Dialogs.h"
#include "inputs/tiff/TIFFConnection.h"
#include "inputs/tiff/TIFFPageBuffer.h"
#include "platform/Volumes.h"
#include "raster/BandGeometry.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

constexpr int64_t kMostBandBytes = 8 << 20;

struct SScratch {
    std::string posix, hfs;
};

SScratch const& Scratch()
{
    static SScratch s = [] {
        gWarningDialogImp = nullptr; // messages go nowhere
        SScratch out;
        char const* dir = std::getenv("TMPDIR");
        out.posix = std::string(dir != nullptr ? dir : "/tmp") + "/qv-fuzz-tiff-" + std::to_string(getpid()) + ".tif";
        PlatformPOSIXToHFS(out.posix, false, &out.hfs);
        return out;
    }();
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SScratch const& s = Scratch();
    FILE* f = std::fopen(s.posix.c_str(), "wb");
    if (f == nullptr)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    uint8_t last = size > 0 ? data[size - 1] : 0;
    int mode = (last & 1) ? kModeDownSample : kModeView;
    CTIFFConnection input;
    input.SetJobNameTag((last & 2) ? 65000 : 0);
    CTIFFPageBuffer page;
    if (!page.Open(&input, s.hfs.c_str(), mode, true, true))
        return 0;
    int channels = page.ChannelCount();
    int64_t row = StoredRowBytes(page.ImageWidth(false), channels, page.RasterDepth(), page.InterleavingStyle(),
                                 page.PackingUnit());
    int64_t lines = page.BandHeight() < page.ImageHeight(false) ? page.BandHeight() : page.ImageHeight(false);
    if (row * lines * channels > kMostBandBytes || int64_t(page.ImageWidth(false)) * 32 > kMostBandBytes)
        return 0;
    if (page.Tiled() && int64_t(page.TileWidth()) * page.TileLength() * 4 > kMostBandBytes)
        return 0;
    int bands = page.BandCount();
    for (int b = 0; b < bands && b < 16; ++b)
        if (page.ReadBand(b, true, (b & 1) != 0))
            for (int c = 0; c < channels; ++c)
                page.BandData(c, true, (b & 1) != 0);
    return 0;
}
