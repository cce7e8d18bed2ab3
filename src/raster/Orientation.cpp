/*
 * Orientation codes are handled as plain arithmetic modulo 8, and a table of member pointers then
 * carries the resulting code over to the pixels.
 */
#include "raster/Orientation.h"

#include "raster/BitMap.h"

namespace {

// Quarter turns modulo 4 as a change of code; a negative count turns back.
int TurnCode(int code, long long quarterTurns)
{
    const int turns = int(((quarterTurns % 4) + 4) % 4);
    return (code + 2 * turns) % 8;
}

// Needs a code already in 0..7, where 9 - code stays positive. Mirroring twice restores the code:
// 2 gives 7 and 7 gives 2.
int MirrorCode(int code) { return (9 - code) % 8; }

} // namespace

int NormalizeOrientation(int code) { return ((code % 8) + 8) % 8; }

void RotateOrientation(int* code, int degrees, bool mirror)
{
    int c = NormalizeOrientation(*code);
    // Rounds up without adding to degrees, which could overflow: 90 gives 89 / 90 + 1 = 1 turn, 91
    // gives 2.
    if (degrees > 0)
        c = TurnCode(c, (degrees - 1) / 90 + 1);
    *code = mirror ? MirrorCode(c) : c;
}

void RotateOrientationSigned(int* code, int degrees, bool mirror)
{
    long long turns = degrees / 90;
    if (degrees % 90 != 0 && degrees < 0)
        --turns; // floor, not truncation
    const int c = TurnCode(NormalizeOrientation(*code), turns);
    *code = mirror ? MirrorCode(c) : c;
}

void OrientationToRotation(int code, int* degrees, bool* mirrored)
{
    // Undoing the mirror leaves an even code, twice the turn count: 3 becomes 6, so 270 degrees.
    const int c = NormalizeOrientation(code);
    *mirrored = (c & 1) != 0;
    *degrees = (*mirrored ? MirrorCode(c) : c) / 2 * 90;
}

BitMapOperation OrientationOperation(int code)
{
    static constexpr BitMapOperation kOperations[8] = {
        nullptr,
        &CBitMap::FlipHorizontal,
        &CBitMap::Rotate90Clockwise,
        &CBitMap::Transverse,
        &CBitMap::Rotate180,
        &CBitMap::FlipVertical,
        &CBitMap::Rotate90CounterClockwise,
        &CBitMap::Transpose,
    };
    return kOperations[NormalizeOrientation(code)];
}

void OrientBitMap(CBitMap& bitmap, int code)
{
    if (BitMapOperation op = OrientationOperation(code))
        (bitmap.*op)();
}
