// Reads a data file by the published resource-file layout, independently of
// the production code, for tests that look at what the record store wrote.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

// (type, id) -> bytes, plus a flag for any named entry.
inline std::map<std::pair<uint32_t, int16_t>, std::vector<uint8_t>> ReadResourceFile(std::vector<uint8_t> const& f,
                                                                            bool* named)
{
    auto be32 = [&](size_t at) {
        return (uint32_t(f.at(at)) << 24) | (uint32_t(f.at(at + 1)) << 16) | (uint32_t(f.at(at + 2)) << 8) |
               f.at(at + 3);
    };
    auto be16 = [&](size_t at) { return uint16_t((f.at(at) << 8) | f.at(at + 1)); };
    std::map<std::pair<uint32_t, int16_t>, std::vector<uint8_t>> out;
    size_t dataOff = be32(0), mapOff = be32(4), dataLen = be32(8), mapLen = be32(12);
    EXPECT_EQ(mapOff + mapLen, f.size());
    EXPECT_LE(dataOff + dataLen, mapOff);
    // The map starts with a copy of the header.
    for (size_t i = 0; i < 16; ++i)
        EXPECT_EQ(f.at(mapOff + i), f.at(i));
    size_t typeList = mapOff + be16(mapOff + 24);
    size_t nameList = mapOff + be16(mapOff + 26);
    int types = int16_t(be16(typeList)) + 1;
    *named = false;
    for (int t = 0; t < types; ++t) {
        size_t te = typeList + 2 + size_t(t) * 8;
        uint32_t type = be32(te);
        int count = be16(te + 4) + 1;
        size_t refs = typeList + be16(te + 6);
        for (int r = 0; r < count; ++r) {
            size_t re = refs + size_t(r) * 12;
            int16_t id = int16_t(be16(re));
            if (be16(re + 2) != 0xFFFF)
                *named = true;
            size_t off = (size_t(f.at(re + 5)) << 16) | (size_t(f.at(re + 6)) << 8) | f.at(re + 7);
            size_t len = be32(dataOff + off);
            auto first = f.begin() + static_cast<long>(dataOff + off + 4);
            out[{type, id}] = std::vector<uint8_t>(first, first + static_cast<long>(len));
        }
    }
    EXPECT_LE(nameList, mapOff + mapLen);
    return out;
}
