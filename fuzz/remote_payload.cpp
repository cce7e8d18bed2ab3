// The remote-control payload decoder over (command code, bytes): the first
// four bytes of the input are the code, the rest the payload. Decoding must
// stay inside the payload, answer only the documented codes, and give texts
// that fit the fields they came from.
#include "foundation/net/RemoteProtocol.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    uint32_t const code = (uint32_t(data[0]) << 24) | (uint32_t(data[1]) << 16) | (uint32_t(data[2]) << 8) | data[3];
    // A copy of exactly the payload's size, so a read past it is caught.
    std::vector<uint8_t> const payload(data + 4, data + size);
    SRemoteCommand c;
    int const r = DecodeRemotePayload(code, payload.data(), int(payload.size()), &c);
    switch (r) {
    case kRemoteDone:
    case kRemoteUnknownCommand:
    case kRemoteBadPayload:
    case kRemoteBadOption:
        break;
    default:
        std::abort();
    }
    if (r == kRemoteBadOption && code != kRemoteOPTN)
        std::abort();
    if (r == kRemoteDone) {
        if (c.fileName.size() >= size_t(kRemoteFileNameField) || c.inputName.size() >= size_t(kRemoteInputNameField) ||
            c.inputFolder.size() >= size_t(kRemotePathField) || c.outputFolder.size() >= size_t(kRemotePathField) ||
            c.filter.size() >= size_t(kRemoteFilterField) || c.option.key.size() >= size_t(kRemoteKeyField) ||
            c.option.workspace.size() >= size_t(kRemoteStringValueField) || c.text.size() >= payload.size() + 1)
            std::abort();
        for (std::string const* s : {&c.fileName, &c.inputName, &c.inputFolder, &c.text, &c.option.key})
            if (s->find('\0') != std::string::npos)
                std::abort();
    }
    return 0;
}
