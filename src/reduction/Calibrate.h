// The tone response of a screen cell under the laser-spot model: for every
// number k of pixels turned on in the cell's turn-on order, the fraction of the
// cell that ends up covered, rounded to three decimals.
#pragma once

#include "reduction/LaserDotModel.h"

#include <cstdint>

class CCalibrate {
public:
    CCalibrate() = default;
    ~CCalibrate();
    CCalibrate(CCalibrate const&) = delete;
    CCalibrate& operator=(CCalibrate const&) = delete;

    // The model must have had SetLaserDot; it is used up (its grid is replaced
    // and its terms normalised to the cell). The order arrays hold width x height
    // positions inside the cell; a position outside it, a bad size or a failed
    // allocation gives false.
    bool Calibrate(CLaserDotModel* model, int width, int height, uint16_t const* orderX, uint16_t const* orderY,
                   bool positiveSense);
    int CalibrationSize() const { return size; }
    // size + 1 entries: entry k belongs to the first k pixels of the order on.
    float const* CalibrationCurve() const { return curve; }

private:
    int width = 1;
    int height = 1;
    int size = 0;
    float* curve = nullptr;
};

// One screen cell with its turn-on order and its calibration. The holder clears
// and frees the order arrays itself.
struct SCurve {
    SCurve() = default;
    ~SCurve() = default;
    int loaded;
    int width, height;
    uint16_t* orderX;
    uint16_t* orderY;
    CCalibrate calibration;
};
