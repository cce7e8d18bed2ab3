// The command-state record the core hands to the shell: which commands are
// enabled and which are checked, for the menus and the control box.
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes 0..85 enable commands, 86..109 are check marks (each needs its
// command's enabled byte), 110..127 the control box's on flags, then the
// page view's cylinder seam and orientation.
struct SCommandStates {
    unsigned char flags[128];
    int32_t cylinderSeam; // 1 none, 2 across, 3 down; 0 without a page on view
    int32_t orientation;  // 0..7; -1 without a page on view
};
static_assert(sizeof(SCommandStates) == 136, "the shell reads the record at fixed offsets");
static_assert(offsetof(SCommandStates, cylinderSeam) == 128 && offsetof(SCommandStates, orientation) == 132,
              "the two integers follow the flags");
