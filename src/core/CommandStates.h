// The command-state record the core hands to the shell: which commands are
// enabled and which are checked, for the menus and the control box.
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes 0..85 enable commands, 86..127 are check marks (each needs its
// command's enabled byte), then the view's separation count and current
// separation index.
struct SCommandStates {
    unsigned char flags[128];
    int32_t separationCount; // 0 without a page on view
    int32_t currentSeparation; // -1 without a page on view
};
static_assert(sizeof(SCommandStates) == 136, "the shell reads the record at fixed offsets");
static_assert(offsetof(SCommandStates, separationCount) == 128 && offsetof(SCommandStates, currentSeparation) == 132,
              "the two integers follow the flags");
