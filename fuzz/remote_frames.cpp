// The remote-control frame reader fed a byte stream in chunks whose sizes
// come from the input too. Input: one byte per chunk length (low six bits +
// 1) until a zero byte, then the stream. The reader must never take more than
// it was offered, never report more than the frame's limit, and give the same
// frames as when the stream arrives whole.
#include "foundation/net/RemoteProtocol.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

struct SFrame {
    uint32_t code;
    std::vector<uint8_t> payload;
    bool bad;
    bool operator==(SFrame const& o) const { return code == o.code && payload == o.payload && bad == o.bad; }
};

std::vector<SFrame> Read(uint8_t const* data, size_t size, std::vector<size_t> const& chunks)
{
    std::vector<SFrame> frames;
    CRemoteFrameReader r;
    size_t at = 0, k = 0;
    while (at < size) {
        size_t const chunk = std::min(size - at, chunks.empty() ? size : chunks[k++ % chunks.size()]);
        size_t const took = r.Feed(data + at, chunk);
        if (took > chunk)
            std::abort();
        at += took;
        if (r.State() == CRemoteFrameReader::EState::Complete) {
            if (r.Payload().size() > kRemoteMaxPayload)
                std::abort();
            frames.push_back({r.Code(), r.Payload(), false});
            r.Reset();
        } else if (r.State() == CRemoteFrameReader::EState::Bad) {
            frames.push_back({0, {}, true});
            break; // the server closes the connection
        } else if (took != chunk) {
            std::abort();
        }
    }
    return frames;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<size_t> chunks;
    size_t i = 0;
    while (i < size && data[i] != 0 && chunks.size() < 64)
        chunks.push_back(size_t(data[i++] & 63) + 1);
    if (i < size)
        ++i;
    if (Read(data + i, size - i, chunks) != Read(data + i, size - i, {}))
        std::abort();
    return 0;
}
