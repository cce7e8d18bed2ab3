// The dot-gain look-up tables of one colour, as the line reducer reads them.
//
// The raster page model fills them from the laser-spot model (CDotGainTable
// derives from this record); the reducer only reads them and never owns them.
#pragma once

#include <cstdint>

struct CDotGainLUT {
    // 1: the 3 x 3, pair and pair-sum tables are filled; 2: the 5 x 5 table.
    int radius = 0;
    // 8-bit value of the centre pixel for each 9-bit neighbourhood code: bits
    // 8-6 the line above (left to right), 5-3 the pixel's line, 2-0 the line below.
    uint8_t table3x3[512] = {};
    // For each 12-bit code of a 3-line x 4-pixel window (4-bit groups, line above
    // first, leftmost pixel highest): the 3 x 3 values of its second and third pixel.
    uint8_t pair[4096][2] = {};
    // The sum of the two values of the pair entry.
    uint16_t pairSum[4096] = {};
    // 2^21 bytes: the value for each 21-bit code of a 5 x 5 neighbourhood
    // without its corners (3 + 5 + 5 + 5 + 3 pixels, top first, leftmost highest).
    uint8_t* table5x5 = nullptr;
};
