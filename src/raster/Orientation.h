// Orientation codes: how a page or bitmap is turned. Code 2k is a clockwise
// turn by k x 90 degrees; an odd code is the turn below followed by a
// left-right mirror of the turned picture. Codes arrive from stored job
// records, so every function first reduces its code to 0..7.
//
//   code  turn  mirrored  CBitMap operation         (x, y) goes to
//   0       0   no        none                      (x, y)
//   1       0   yes       FlipHorizontal            (W-1-x, y)
//   2      90   no        Rotate90Clockwise         (H-1-y, x)
//   3     270   yes       Transverse                (H-1-y, W-1-x)
//   4     180   no        Rotate180                 (W-1-x, H-1-y)
//   5     180   yes       FlipVertical              (x, H-1-y)
//   6     270   no        Rotate90CounterClockwise  (y, W-1-x)
//   7      90   yes       Transpose                 (y, x)
//
// A further clockwise quarter turn adds 2, a counter-clockwise one 6, a
// further mirror makes 9 - code (all modulo 8).
#pragma once

class CBitMap;

// The code as 0..7 (negative codes wrap as well).
int NormalizeOrientation(int code);

// Turns the code clockwise by ceil(degrees / 90) quarter turns when degrees
// is above 0 (1 to 90 degrees: one), then mirrors it when asked.
void RotateOrientation(int* code, int degrees, bool mirror);
// Turns the code by floor(degrees / 90) quarter turns, clockwise when that is
// positive, counter-clockwise when negative (45: none, -10: one
// counter-clockwise), then mirrors it when asked.
void RotateOrientationSigned(int* code, int degrees, bool mirror);
// The clockwise turn (0, 90, 180 or 270) and mirror flag of a code.
void OrientationToRotation(int code, int* degrees, bool* mirrored);

// The CBitMap operation that puts a picture into the orientation of the code;
// null for code 0.
using BitMapOperation = void (CBitMap::*)();
BitMapOperation OrientationOperation(int code);
// Applies that operation to the bitmap.
void OrientBitMap(CBitMap& bitmap, int code);
