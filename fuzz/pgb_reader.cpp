// PGB page-buffer files from arbitrary bytes, read through the memory
// source: the header search and keys, the channel dictionaries, the band
// tables, then the first bands through band access (decoded, split into the
// separations' rows). Pages whose bands would need large buffers are only
// opened, so that a run stays within libFuzzer's memory limit.
#include "foundation/Dialogs.h"
#include "raster/BandGeometry.h"
#include "raster/PGBPageBuffer.h"
#include "support/PGBBytes.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr int64_t kMostBandBytes = 8 << 20;

bool Quiet()
{
    gWarningDialogImp = nullptr; // messages go nowhere
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = Quiet();
    (void)quiet;
    int mode = size > 0 && (data[size - 1] & 1) ? kModeDownSample : kModeView;
    qvtest::CMemoryPGBPageBuffer page;
    page.SetBytes(data, size);
    if (!page.Open(nullptr, "Fuzz:page.PGB", mode, true, true))
        return 0;
    int channels = page.ChannelCount();
    int64_t row = StoredRowBytes(page.ImageWidth(false), channels, page.RasterDepth(), page.InterleavingStyle(),
                                 page.PackingUnit());
    int64_t lines = page.BandHeight() < page.ImageHeight(false) ? page.BandHeight() : page.ImageHeight(false);
    if (row * lines * channels > kMostBandBytes || int64_t(page.ImageWidth(false)) * 32 > kMostBandBytes)
        return 0;
    int bands = page.BandCount();
    for (int b = 0; b < bands && b < 16; ++b)
        if (page.ReadBand(b, true, (b & 1) != 0))
            for (int s = 0; s < channels; ++s)
                page.BandData(s, true, (b & 1) != 0);
    return 0;
}
