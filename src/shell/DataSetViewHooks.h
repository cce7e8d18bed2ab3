// The four data-set windows as the core's view hooks fill them: dot gain,
// tone curve, spectral data and light source. Each call rewrites the whole
// window from the set and the core's flag bytes (byte 0: show the window;
// the others enable controls or give a toggle's state); every control is
// set with its broadcasting off. A field with the keyboard focus keeps its
// visibility and enabled state, so editing is not interrupted.
#pragma once

#include "platform/ui/Types.h"

#include <string>
#include <vector>

class QWidget;
class CDotGainSet;
class CToneCurveSet;
class CSpectralDataSet;
class CScannerManager;

namespace datasetviews {

constexpr int kToneCurveRows = 24;
constexpr int kSpectralSamples = 36;
constexpr fw::PaneIDT kFirstSampleField = 200;

// Colour popup 41: the entries' names; the 32nd item disabled when the set
// holds 32 entries; value active + 1.
void FillColorPopup(QWidget* window, std::vector<std::string> const& names, int active);
// Device popup: the devices' names, value chosen + 1.
void FillDevicePopup(QWidget* window, fw::PaneIDT popup, CScannerManager* devices, int chosen);

// Slider positions of the dot-gain window, truncated.
int LaserDotPosition(int maximum, float laserDot);
int ExposurePosition(int maximum, float exposure);

// The text of read-out 65 for the two gains.
std::string SecondGainText(double firstGain, double secondGain);

// Why the values of the dot-gain or tone-curve palette cannot be changed
// now, as the program's state gives it: the palette says so (its note, pane
// 65, and the help tags of its greyed controls) rather than showing
// controls that look live and do nothing.
struct SEditBlock {
    bool pageOnView = false;
    bool rightDepth = false; // every selected separation is of the kind's depth
    bool zoomedOut = false;  // coarser than actual pixels
    bool displayOff = false; // the kind's display is switched off (View menu)
};
constexpr fw::PaneIDT kNotePane = 65;
// The note of each palette: empty while editing; else why its values are
// read only and what the operator can do about it. editToggle: the edit
// button is enabled (the block is then only that editing has not begun).
std::string DotGainNote(bool editing, bool editToggle, SEditBlock const& block);
std::string ToneCurveNote(bool editing, bool editToggle, SEditBlock const& block);

void UpdateDotGain(QWidget* window, unsigned char const* flags, CDotGainSet* set, std::string const& note = {});
void UpdateToneCurve(QWidget* window, unsigned char const* flags, CToneCurveSet* set, std::string const& note = {});
void UpdateSpectralData(QWidget* window, unsigned char const* flags, CSpectralDataSet* set, int packedColor,
                        CScannerManager* devices, int device);
void UpdateLightSource(QWidget* window, unsigned char const* flags, CSpectralDataSet* set, CScannerManager* devices,
                       int device);

} // namespace datasetviews
