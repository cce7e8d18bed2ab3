// The records the core builds for the windows around the page view: the crop
// dialog's list entries, the selection window's state, the light-source
// window's flags and the job-information panel's label/value pairs. They live
// in memory only; each is zero-filled (or default-built) before it is filled.
#pragma once

#include <cstdint>

class CCropSelectionManager;

// One entry of the crop dialog's list: a stored crop-selection set (or the
// last selection) with its rectangles scaled to the target page.
constexpr int kCropListNameSize = 512;
constexpr int kCropListRects = 60;
struct SCropListEntry {
    char name[kCropListNameSize] = {}; // zero-terminated
    bool lastSelection = false;        // built from the last crop selection
    int32_t current = 0;               // chosen rectangle (0 when none is chosen)
    int32_t count = 0;                 // rectangles, at most 60
    int32_t rects[kCropListRects][4] = {}; // left, top, width, height in target pixels
};

// What the selection window is told on every refresh.
struct SSelectionWindowState {
    CCropSelectionManager* crops = nullptr;
    uint8_t unitsWanted = 0;
    uint8_t geometryWanted = 0;
    uint8_t rebuildSetMenu = 0;
    uint8_t rebuildSelectionMenu = 0;
    uint8_t rectangleWanted = 0;
    int32_t set = 0; // current crop-selection set index
    // Page pixels; -1 each when there is none. Width and height, not right and bottom.
    double left = 0, top = 0, width = 0, height = 0;
    // The resolution the rectangle was recorded at.
    double referenceX = 0, referenceY = 0;
    int32_t imageWidth = 0, imageHeight = 0;
    double xResolution = 0, yResolution = 0;
    int32_t pageUnits = 0;
    bool selectionToolActive = false;
    bool selectionEdited = false;
};

// The light-source window's flags (positions as named).
constexpr int kLightSourceFlagCount = 14;
enum LightSourceFlag_Type {
    kLightVisible = 0,
    kLightEditing = 1,
    kLightValuesEditable = 2,
    kLightSetDeletable = 3,
    kLightMeasuringAllowed = 7,
    kLightValuesEditable2 = 9,
};

// The job-information panel: a shown flag and nine label/value pairs of
// translated texts; pairs not filled point at empty texts.
constexpr int kJobInfoPairs = 9;
struct SJobInfoRecord {
    uint8_t shown = 0;
    struct SPair {
        char const* label = "";
        char const* value = "";
    } pairs[kJobInfoPairs];
};

// The name a file compression kind is shown with (kind 1, uncompressed, has
// none: ""); kinds above 27 and below 0 are "Unknown". Untranslated.
char const* CompressionKindName(unsigned kind);

// What the page view core calls after every change of its crop selections:
// core is the core object; then re-read page geometry, rebuild the selection
// list, show the current rectangle.
void SelectionChangedCallback(void* core, bool geometry, bool selectionList, bool rectangle);
