// CLaserDotModel: how much of each pixel of a 1-bit raster a laser exposes.
//
// Every exposed pixel receives a circular spot of radius r centred on it; two
// exposed neighbours in one row are also joined by a stripe as tall as the
// spot (the beam stays on along the row). A pixel's exposed fraction is the
// stripe term at full strength plus the spot term times a weight. For a
// negative dot sense the exposed pixels are the complement of the image's.
//
// Up to r = 1.5 a pixel is evaluated from its 3 x 3 neighbourhood with closed
// forms per radius band (approximations that belong to the design, kept rule
// by rule); above it from its 5 x 5 neighbourhood by classifying whole pixels
// and quadrants and sampling the rest on an 8 x 8 grid per quadrant.
// Lengths are pixel widths, areas pixel areas; x runs along a row, y down.
#pragma once

#include <cstdint>

class CLaserDotModel {
public:
    CLaserDotModel() = default;
    ~CLaserDotModel();
    CLaserDotModel(CLaserDotModel const&) = delete;
    CLaserDotModel& operator=(CLaserDotModel const&) = delete;

    // Radius (capped at 2.5), spot weight, sense; computes the band's area terms.
    void SetLaserDot(double radius, double weight, bool positiveSense);
    // A width x height grid on the given bytes (not owned) or on an owned
    // array; every pixel cleared, a fresh cache of zeros. False on a bad size
    // or when memory runs out (the model must then not be evaluated).
    bool SetGrid(int width, int height, uint8_t* pixels);
    // Stores on XOR inverted; coordinates outside the grid are ignored.
    void SetPixel(int x, int y, int on);
    // The 25-bit neighbourhood for the next evaluation (bit 12 - 5 dy - dx),
    // complemented within 25 bits for a negative sense; serves one evaluation.
    void SetPattern(unsigned bits);
    // Exposed fraction (0..1) of the pixel; cached at the pixel.
    double PixelCoverage(int x, int y);
    // Half-width of the neighbourhood a pixel change can affect.
    int Reach() const { return r > 1.5 ? 2 : 1; }
    // Scales the area terms so that a cell's n pixel coverages add up to its fraction.
    void NormaliseToCell(double n);
    double CachedCoverage(int x, int y) const;

    double Radius() const { return r; }
    double LastStripeTerm() const { return lastStripe; }
    double CellScale() const { return cellScale; }
    int Width() const { return width; }
    int Height() const { return height; }

    // The 5 x 5 evaluation (r > 1.5): returns the spot term and leaves the stripe
    // term in LastStripeTerm. x and y must already be wrapped.
    double Coverage5x5(int x, int y);

private:
    struct Neighbourhood;
    int Wrap(int v, int n) const;
    int Pixel(int x, int y) const;
    double StripeTerm(Neighbourhood const& nb) const;
    double SpotTerm(Neighbourhood const& nb, double T) const;
    double Union(int band, Neighbourhood const& nb) const;
    double SpotB23(int band, Neighbourhood const& nb, double T) const;
    double SpotB456(int band, Neighbourhood const& nb, double T) const;
    void PrepareSampling();
    int BandOf() const;

    double r = 0, weight = 0;
    bool inverted = false;
    double r2 = 0;
    double a0 = 0, a1 = 0, a2 = 0, a3 = 0, a4 = 0, a5 = 0, a6 = 0, a7 = 0, a8 = 0;
    double s0 = 0, s1 = 0, s2 = 0;
    double c0 = 0, c1 = 0, c2 = 0;
    bool h1 = false, h2 = false, h3 = false, h4 = false;
    bool ownsPixels = false;
    uint8_t* pixels = nullptr;
    double* cache = nullptr;
    int width = 1, height = 1, pixelCount = 1;
    int pattern = -1;
    double lastStripe = 0;
    double cellScale = 1.0;
    // Sampling masks of the upper-left quadrant (bit 8 k + l is sample (l, k)):
    // the samples each pattern position's spot reaches, and the sample rows the
    // stripe of a left pair in row dy covers.
    uint64_t spotReach[25] = {};
    uint64_t stripeReach[5] = {};
};
