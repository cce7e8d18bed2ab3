// The page lists, the page view and its satellites, the main window, the tools
// palette and its read-outs, the separations table, the floating windows, the
// navigator's dock, the tool bars, the curve plots and the about box.
#pragma once

#include "Requirement.h"

#include <initializer_list>

namespace required_views {

// Controls that broadcast their own pane ID, as the tools palette's do.
inline std::vector<SRequiredPane> OwnID(std::initializer_list<fw::PaneIDT> ids, char const* classID)
{
    std::vector<SRequiredPane> panes;
    for (fw::PaneIDT id : ids)
        panes.push_back({id, classID, fw::MessageT(id)});
    return panes;
}

} // namespace required_views

inline std::vector<SRequirement> ViewsRequirements()
{
    using required::Join;
    using required_views::OwnID;
    using required::Run;
    return {
        // Main window: the hierarchical page list.
        {1000, "MAIN", {{321, "LPGL"}}, {}},
        // Main window: the page view.
        {1000, "MAIN", {{241, "ROAM"}}, {}},
        // Floating navigator window: its navigator.
        {10300, "FNAV", {{1, "NAVG"}}, {}},
        // Magnifier window: its magnifier.
        {6100, "FMAG", {{1, "MAGN"}}, {}},
        // Main window: the corner box, the two rulers and the position read-out.
        {1000, "MAIN", {{210, "CORN"}, {220, "RULE"}, {230, "RULE"}, {430, "POSN"}}, {}},
        // Main window: the thumbnail page list.
        {1000, "MAIN", {{328, "IPGL"}}, {}},
        // Tools window: the palette and its ten read-out panels.
        {18000, "FTOL", {{1, "TOOL"}, {10, "mpvw"}}, {{10, 10}}},
        // Tools window, 1-D object panel: first and second row, units button.
        {18000, "FTOL",
            Join({OwnID({120, 121}, "rbut"), OwnID({130}, "HBVB"), Run(101, 103, "capt"), Run(111, 113, "capt")}), {}},
        // Tools window, 2-D object panel.
        {18000, "FTOL",
            Join({OwnID({220, 221}, "rbut"), OwnID({230}, "HBVB"), Run(201, 204, "capt"), Run(211, 214, "capt")}), {}},
        // Tools window, manual screen panel.
        {18000, "FTOL", Join({OwnID({320, 321}, "rbut"), Run(301, 303, "capt"), Run(311, 313, "capt")}), {}},
        // Tools window, up to four automatic screen results: name, ruling, unit, angle, fixed text.
        {18000, "FTOL",
            Join({Run(401, 404, "capt"), Run(411, 414, "capt"), Run(421, 424, "capt"), Run(431, 434, "capt"),
                Run(441, 444, "capt")}),
            {}},
        // Tools window, more screen results: the scrolling read-out.
        {18000, "FTOL", {{450, "NSCN"}}, {}},
        // Tools window, colour panel: swatch, values, units.
        {18000, "FTOL", Join({{{501, "COLP"}}, Run(502, 504, "capt"), Run(512, 514, "capt")}), {}},
        // Tools window, up to four densities: name, value, unit.
        {18000, "FTOL", Join({Run(601, 604, "capt"), Run(611, 614, "capt"), Run(621, 624, "capt")}), {}},
        // Tools window, more densities: the scrolling read-out.
        {18000, "FTOL", {{650, "NDEN"}}, {}},
        // Tools window, barcode panel: the popup and the fourteen result panels.
        // (The popup is a framework popup menu, as the main window's input popup: the registry has no popup button.)
        {18000, "FTOL", Join({OwnID({701}, "popm"), {{702, "mpvw"}}}), {{702, 14}}},
        // Tools window, surface pattern panel: scale, width and height popups, the pattern's text.
        {18000, "FTOL", Join({OwnID({551, 552, 553}, "popm"), {{554, "txtv"}}}), {}},
        // Tools window: the column templates of the scrolling screen and density read-outs.
        {18000, "FTOL", {{451, "capt"}, {461, "capt"}, {471, "capt"}, {481, "capt"}, {491, "capt"}}, {}},
        {18000, "FTOL", {{651, "capt"}, {661, "capt"}, {671, "capt"}}, {}},

        // Tools window, barcode result panels: each family's deviation, unit and
        // magnification (10 to 12), its data panes and its check values.
        {18000, "FTOL", {{10, "capt"}, {11, "capt"}, {12, "capt"}, {20, "capt"}, {21, "capt"}, {22, "capt"}, {13, "capt"}, {14, "capt"}}, {}, 702, 1},
        {18000, "FTOL", {{10, "capt"}, {11, "capt"}, {12, "capt"}, {20, "capt"}, {21, "capt"}, {22, "capt"}, {23, "capt"}, {13, "capt"}, {14, "capt"}}, {}, 702, 2},
        {18000, "FTOL", {{10, "capt"}, {11, "capt"}, {12, "capt"}, {20, "capt"}, {21, "capt"}, {13, "capt"}, {14, "capt"}}, {}, 702, 3},
        {18000, "FTOL", {{10, "capt"}, {11, "capt"}, {12, "capt"}, {20, "capt"}, {21, "capt"}, {22, "capt"}, {23, "capt"}, {13, "capt"}, {14, "capt"}}, {}, 702, 4},
        {18000, "FTOL", {{10, "capt"}, {11, "capt"}, {12, "capt"}, {20, "capt"}, {21, "capt"}, {22, "capt"}, {23, "capt"}, {24, "capt"}, {13, "capt"}, {14, "capt"}}, {}, 702, 5},
        {18000, "FTOL", {{10, "capt"}, {11, "capt"}, {12, "capt"}, {20, "capt"}, {21, "capt"}, {22, "capt"}, {23, "capt"}, {24, "capt"}, {13, "capt"}, {14, "capt"}}, {}, 702, 6},
        {18000, "FTOL", {{10, "capt"}, {11, "capt"}, {12, "capt"}, {20, "capt"}, {21, "capt"}, {13, "capt"}, {14, "capt"}}, {}, 702, 7},
        {18000, "FTOL", {{10, "capt"}, {11, "capt"}, {12, "capt"}, {20, "capt"}, {13, "capt"}, {14, "capt"}, {15, "capt"}, {16, "capt"}}, {}, 702, 8},
        {18000, "FTOL", {{10, "capt"}, {11, "capt"}, {12, "capt"}, {20, "txtv"}, {21, "sclv"}}, {}, 702, 9},
        {18000, "FTOL", {{10, "capt"}, {11, "capt"}, {12, "capt"}, {20, "capt"}, {21, "capt"}, {22, "capt"}, {23, "capt"}, {13, "capt"}, {14, "capt"}}, {}, 702, 10},
        {18000, "FTOL", {{10, "capt"}, {11, "capt"}, {12, "capt"}, {20, "capt"}, {21, "capt"}, {22, "capt"}, {13, "capt"}, {14, "capt"}}, {}, 702, 11},
        {18000, "FTOL", {{10, "capt"}, {11, "capt"}, {12, "capt"}, {20, "capt"}, {21, "capt"}, {22, "capt"}}, {}, 702, 12},
        {18000, "FTOL", {{10, "capt"}, {11, "capt"}, {12, "capt"}, {20, "capt"}, {21, "capt"}}, {}, 702, 13},
        {18000, "FTOL", {{10, "capt"}, {11, "capt"}, {12, "capt"}, {20, "txtv"}}, {}, 702, 14},

        // Separations window: the separations table with its two column panes, and its page list.
        {1300, "FSEP", {{22, "SEPS"}, {23, nullptr}, {24, nullptr}, {12, "LPGL"}}, {}},
        // Tools window.
        {18000, "FTOL", {}, {}},
        // Magnifier window.
        {6100, "FMAG", {}, {}},
        // Dot-gain window.
        {6000, "FDOT", {}, {}},
        // Duplex window.
        {6300, "FDUP", {}, {}},
        // Selection window.
        {6400, "FSEL", {}, {}},
        // Tone-curve window.
        {6600, "FTON", {}, {}},
        // Separations window.
        {1300, "FSEP", {}, {}},
        // Spectral data window.
        {9000, "FSPE", {}, {}},
        // Light-source window.
        {9400, "FLIG", {}, {}},
        // Main window: the tab strips over the dock, with and without the navigator tab.
        {1000, "MAIN", {{331, "DOCK"}, {332, "DOCK"}, {333, "tabs"}, {334, "tabs"}}, {}},
        // Main window: the drop tool bar and its six docked bars.
        {1000, "MAIN", Join({{{190, "DPTB"}}, Run(191, 196, "DGTB")}), {}},
        // Tool bar windows 0 to 5.
        {2000, "FBAR", {}, {}},
        {2100, "FBAR", {}, {}},
        {2200, "FBAR", {}, {}},
        {2300, "FBAR", {}, {}},
        {2400, "FBAR", {}, {}},
        {2500, "FBAR", {}, {}},
        // Tone-curve window: its plot.
        {6600, "FTON", {{81, "TONE"}}, {}},
        // Dot-gain window: its plot.
        {6000, "FDOT", {{81, "GAIN"}}, {}},
        // Spectral data window: its plot.
        {9000, "FSPE", {{81, "SPEC"}}, {}},
        // Light-source window: its plot.
        {9400, "FLIG", {{81, "SPEC"}}, {}},
        // About box.
        {128, "AQVD", {}, {}},
    };
}
