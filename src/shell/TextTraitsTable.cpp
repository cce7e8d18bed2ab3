#include "shell/TextTraitsTable.h"

#include "platform/ui/TextTraits.h"

void RegisterApplicationTextTraits()
{
    // The input group's title: no RIP mode, a held RIP input, a direct one,
    // and any input while the main window is inactive.
    fw::TextTraits plain;
    plain.style = fw::kStyleBold;
    fw::RegisterTextTraits(130, plain);
    fw::TextTraits held = plain;
    held.color = fw::RGBColor{0xB000, 0x5800, 0x0000};
    fw::RegisterTextTraits(131, held);
    fw::TextTraits direct = plain;
    direct.color = fw::RGBColor{0x0000, 0x7000, 0x2000};
    fw::RegisterTextTraits(132, direct);
    fw::TextTraits inactive;
    inactive.color = fw::RGBColor{0x8000, 0x8000, 0x8000};
    fw::RegisterTextTraits(133, inactive);
}
