// Dot-gain neighbourhood tables of one separation.
//
// The laser-spot model is evaluated once per possible neighbourhood and the
// printed value of the centre pixel stored: by 3 x 3 window (512 entries, with
// the pair and pair-sum tables the reducers read two pixels at a time from) or
// by 5 x 5 window without its corners (2^21 entries). The inputs are the three
// values of a colour's dot-gain settings: LaserDot, Exposure and DotSense.
#pragma once

#include "reduction/DotGainLUT.h"

class CLaserDotModel;

class CDotGainTable : public CDotGainLUT {
public:
    CDotGainTable() = default;
    ~CDotGainTable();
    CDotGainTable(CDotGainTable const&) = delete;
    CDotGainTable& operator=(CDotGainTable const&) = delete;

    // Builds the 3 x 3 tables (spot radius 0.5 + 0.5 LaserDot up to 1.5) or the
    // 5 x 5 table (above); negative inverts every value. False when the model's
    // grid or the 5 x 5 table cannot be allocated; the tables are then unchanged.
    bool Build(float laserDot, float exposure, bool dotSense, bool negative);

    // -1: no dot gain for this separation; 0: the set's default entry; else the
    // set entry whose own table this is.
    int ColorIndex() const { return colorIndex; }
    void SetColorIndex(int index) { colorIndex = index; }
    int WindowRadius() const { return radius; }

    static unsigned FlipRows3(unsigned index);
    static unsigned MirrorRows3(unsigned index);
    static unsigned FlipRows5(unsigned index);
    static unsigned MirrorRows5(unsigned index);
    bool AllocateTable5();
    static void SetModelPixels(CLaserDotModel* model, unsigned pattern, int width, int height);
    static int ModelValue(CLaserDotModel* model, bool dotSense, bool negative, int width, int height);

private:
    int colorIndex = -1;
};
