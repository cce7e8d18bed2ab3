// RAS (EWF) files: the main header, the block chain, the thumbnail, every channel's view header and table, and the bit-run bands, from arbitrary bytes read through memory, then the first bands
// of every channel through band access. Pages whose bands would need large
// buffers are only opened, so that a run stays within libFuzzer's memory
// limit. The last byte chooses down-sampling's silent mode.
#include "foundation/Dialogs.h"
#include "inputs/ras/RASPageBuffer.h"
#include "raster/BandGeometry.h"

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
    CRASPageBuffer page;
    page.UseMemory(data, size);
    if (!page.Open(nullptr, "Fuzz:page", mode, true, true))
        return 0;
    int channels = page.ChannelCount();
    int64_t row = StoredRowBytes(page.ImageWidth(false), 1, page.RasterDepth(), 1, page.PackingUnit());
    int64_t lines = page.BandHeight() < page.ImageHeight(false) ? page.BandHeight() : page.ImageHeight(false);
    if (row * lines * channels > kMostBandBytes || int64_t(page.ImageWidth(false)) * 32 > kMostBandBytes)
        return 0;
    int bands = page.BandCount();
    for (int b = 0; b < bands && b < 24; ++b)
        if (page.ReadBand(b, true, (b & 1) != 0))
            for (int s = 0; s < channels && s < 8; ++s)
                page.BandData(s, true, (b & 1) != 0);
    return 0;
}
