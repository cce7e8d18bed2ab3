// What the end-to-end test reads off a picture of the screen: solid squares
// of one ink (connected blobs of a colour class), and the run lengths and
// phases of a checkerboard in one ink.
//
// Colour detection is loose, geometry exact: an ink's colour class is a
// pattern of low and high channels, whatever the program's exact shade.
#pragma once

#include <QImage>
#include <QSize>

#include <string>
#include <vector>

namespace e2e {

enum class Ink { Cyan, Magenta, Yellow, Black };
char const* InkName(Ink ink);

// The colour the composite shows where only this ink is set.
bool IsInkColour(QRgb pixel, Ink ink);
// Whether this ink is set at the pixel, alone or with another of the
// checkerboard's inks: cyan lowers red, magenta lowers green, and blue stays
// high with either (so black text does not count).
bool HasInk(QRgb pixel, Ink ink);

struct SBlob {
    int left = 0, top = 0, right = 0, bottom = 0; // inclusive
    long area = 0;
    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
};

// Connected (4-neighbour) blobs of the ink's colour class.
std::vector<SBlob> FindBlobs(QImage const& image, Ink ink);
// The solid squares among the blobs (as wide as tall within 2 pixels, at
// least 90 % filled, at least 4 pixels a side), keeping only the largest size
// class: those of at least half the largest square's area. Smaller copies of
// the page (the navigator's) are set aside this way.
std::vector<SBlob> LargestSquares(std::vector<SBlob> const& blobs);

// Run lengths of one ink along rows (horizontal) or columns: the most common
// length of runs bounded by pixels without the ink on both sides and at
// least minLength long, with how often it occurs, and the most common phase
// (a run's start modulo `period`) difference between this ink's runs and
// another's in the same line.
struct SRuns {
    int length = 0;
    int count = 0;
};
SRuns CommonRun(QImage const& image, Ink ink, bool horizontal, int minLength);
// The most common (start of `other`'s first run - start of `ink`'s first run)
// modulo period, over lines where both have a bounded run of about `period`
// pixels; -1 when no line has both.
int CommonPhase(QImage const& image, Ink ink, Ink other, bool horizontal, int period);

// A text as a label of this size draws it (plain text, word-wrapped, left
// and vertically centred) in the standard font on the screen's 96 dots per
// inch, black on white; a carriage return is a space there, as in a label.
QImage LabelPicture(std::string const& text, QSize size);

} // namespace e2e
