// The body the LEN, PDI and RAS reader targets share: a page of the kind read
// from arbitrary bytes through memory, then the first bands of every channel
// through band access. Pages whose bands would need large buffers are only
// opened, so that a run stays within libFuzzer's memory limit. The last byte
// chooses down-sampling's silent mode.
#pragma once

#include "foundation/Dialogs.h"
#include "raster/BandGeometry.h"
#include "raster/PageBuffer.h"

#include <cstddef>
#include <cstdint>

template <class Page>
int FuzzRasterFilePage(const uint8_t* data, size_t size)
{
    constexpr int64_t kMostBandBytes = 8 << 20;
    static bool const quiet = [] {
        gWarningDialogImp = nullptr; // messages go nowhere
        return true;
    }();
    (void)quiet;
    int mode = size > 0 && (data[size - 1] & 1) ? kModeDownSample : kModeView;
    Page page;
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
