// What the application's hooks look up: the panes of the main window, the
// tool bars, the palettes and the data-set windows that start-up, the
// dispatcher and the hooks reach, the alerts, the session dialogs, find job,
// the dialog runners, printing and the name questions. Tool bars are counted
// from 1 here: tool bar 1 is window 2000, tool bar 6 window 2500.
#pragma once

#include "Requirement.h"

#include <initializer_list>

namespace shell_required {

inline SRequiredPane Bar(fw::PaneIDT id, char const* classID)
{
    return {id, classID, 1000 + id};
}

// A one-string name question: the name field, OK and Cancel.
inline SRequirement NameQuestion(int layout)
{
    return {layout, "dlog", {{1, "etxt"}, {2, nullptr, 900}, {3, nullptr, 901}}, {}};
}

} // namespace shell_required

inline std::vector<SRequirement> ShellRequirements()
{
    using shell_required::Bar;
    using required::Join;
    using shell_required::NameQuestion;
    using required::Run;
    return {
        // ---- Start-up ----
        // The main window: the grid and ink-limit fields focus on hover, the
        // page view, the control box and the dock panels.
        {1000, "MAIN", {{116, "FTXT"}, {126, "FTXT"}, {136, "FTXT"}, {241, "ROAM"}, {300, "mpvw"}, {340, "mpvw"}}, {}},

        // ---- Dispatch ----
        // The main window: twin fields and swatches, the drop tool bar, the
        // panels the toggles move, the job list and the job operations.
        {1000, "MAIN",
            {Bar(111, "popm"), Bar(116, "FTXT"), Bar(126, "FTXT"), Bar(136, "FTXT"), {128, "HCSC", 1128}, {138, "HCSC", 1138},
                Bar(130, "PBVB"), {190, "DPTB"}, {241, "ROAM"}, {100, "view"}, {200, "view"}, {300, "mpvw"},
                {400, "view"}, Bar(312, "popm"), Bar(314, "FXPB"), Bar(316, "pbut"), Bar(317, "pbut"), {3112, "popb"},
                Bar(318, "HCIC"), Bar(319, "HBVB"), Bar(322, "popm"), Bar(323, "pbut"), Bar(324, "pbut"),
                Bar(325, "pbut"), Bar(326, "popm"), Bar(327, "pbut"), Bar(335, "HCIC"), Bar(3110, "pbut"),
                Bar(3111, "pbut"), Bar(3210, "HBVB"), Bar(3212, "pbut"), Bar(3213, "pbut"), Bar(3214, "pbut"),
                Bar(3215, "pbut")},
            {}},
        // Tool bar 3: the zoom-level popup.
        {2200, "FBAR", {Bar(111, "popm")}, {}},
        // Tool bar 4: the grid-size twin field.
        {2300, "FBAR", {Bar(116, "FTXT")}, {}},
        // Tool bar 5: the paper-colour button.
        {2400, "FBAR", {Bar(130, "PBVB")}, {}},
        // Tool bar 6: the ink-limit twin fields and swatches.
        {2500, "FBAR", {Bar(126, "FTXT"), Bar(136, "FTXT"), {128, "HCSC", 1128}, {138, "HCSC", 1138}}, {}},
        // The tools window: tool toggles, aperture field, roam selection mode.
        {18000, "FTOL",
            Join({Run(2, 8, "HTBU", 18002), {{12, "HTBU", 18012}, {9, "FTXT", 18009}, {11, nullptr, 18011}}}), {}},
        // The dot-gain window: sets, colours, sliders, mode and the sections
        // the disclosure triangles open.
        {6000, "FDOT",
            {{10, "FXPB", 6010}, {20, "HCIC", 6020}, {30, "FIXT", 6030}, {40}, {41, "FXPB", 6041}, {42, "HCIC", 6042},
                {43, "cbox", 6043}, {50}, {51, "FIXT", 6051}, {60}, {61, "slid", 6061}, {62, "slid", 6062},
                {63, "HTBU", 6063}, {64, "FXPB", 6064}, {70}, {71, "FIXT", 6071}, {80}},
            {}},
        // The duplex window: back side, opacity, flip.
        {6300, "FDUP", {{1, "HTBU", 6301}, {2, "slid", 6302}, {3, "FXPB", 6303}}, {}},
        // The selection window: sets, selections, delete buttons, the tool
        // toggle, the rectangle panel, and the unit popup and entry fields
        // whose messages the dispatcher passes back to the window.
        {6400, "FSEL",
            Join({{{10, "FXPB", 6410}, {11, "FXPB", 6411}, {20, "HCIC", 6420}, {21, "HCIC", 6421}, {23, "HTBU", 6423},
                      {30, "FIXT", 6430}, {40}, {80, "FXPB", 32580}},
                Run(83, 86, "FTXT", 32583)}),
            {}},
        // The tone-curve window: sets, colours, units, mode, the sections and
        // the point fields.
        {6600, "FTON",
            Join({{{10, "FXPB", 6610}, {20, "HCIC", 6620}, {30, "FIXT", 6630}, {40}, {41, "FXPB", 6641},
                      {42, "HCIC", 6642}, {43, "cbox", 6643}, {50}, {51, "FIXT", 6651}, {60}, {61, "FXPB", 6661},
                      {62, "cbox", 6662}, {63, "HTBU", 6663}, {64, "FXPB", 6664}, {70}, {71, "FIXT", 6671}, {80}},
                Run(100, 123, "FTXT", 66100), Run(200, 223, "FTXT", 66200)}),
            {}},
        // The spectral data window: sets, colours, device, measuring, density
        // field, the sections and the sample fields.
        {9000, "FSPE",
            Join({{{10, "FXPB", 9010}, {20, "HCIC", 9020}, {30, "FIXT", 9030}, {40}, {41, "FXPB", 9041},
                      {42, "HCIC", 9042}, {43, "cbox", 9043}, {50}, {51, "FIXT", 9051}, {60}, {61, "FXPB", 9061},
                      {62, "HCIC", 9062}, {63, "FTXT", 90063}, {66, "HCIC", 9066}, {69, "HTBU", 9069}, {70},
                      {71, "FIXT", 9071}, {80}},
                Run(200, 235, "FTXT", 90200)}),
            {}},
        // The light-source window: sets, device, measuring, the sections and
        // the sample fields.
        {9400, "FLIG",
            Join({{{10, "FXPB", 9410}, {20, "HCIC", 9420}, {50}, {51, "FIXT", 9451}, {60}, {63, "HTBU", 9463},
                      {64, "FXPB", 9464}, {65, "HCIC", 9465}, {70}, {71, "FIXT", 9471}, {80}},
                Run(200, 235, "FTXT", 94200)}),
            {}},

        // ---- Command status and keys ----
        // The main window: the top and bottom bars whose visibility marks
        // their menu items.
        {1000, "MAIN", {{100, "view"}, {400, "view"}}, {}},
        // The dot-gain window: the slider the arrow keys move.
        {6000, "FDOT", {{61, "slid", 6061}}, {}},

        // ---- Alerts ----
        // The alert and warning dialogs: the text and OK.
        {32000, "dlog", {{1, "capt"}, {2, nullptr, 900}}, {}}, // warning
        {32100, "dlog", {{1, "capt"}, {2, nullptr, 900}}, {}}, // alert
        // The OK/Cancel and Yes/No questions.
        {32200, "dlog", {{1, "capt"}, {2, nullptr, 900}, {3, nullptr, 901}}, {}}, // OK or Cancel
        {32300, "dlog", {{1, "capt"}, {2, nullptr, 900}, {3, nullptr, 901}}, {}}, // Yes or No
        // The measuring instrument's prompt: text, OK (hidden while an
        // instrument's own button answers) and Cancel.
        {32400, "dlog", {{1, "capt"}, {2, nullptr, 900}, {3, nullptr, 901}}, {}},

        // ---- Input, job and page list hooks ----
        // The main window: the input area, the job popup, the page lists, the
        // page menu and the operation buttons.
        {1000, "MAIN",
            {{311, "gbox"}, {312, "popm"}, {314, "FXPB"}, {316, "pbut"}, {317, "pbut"}, {3110, "pbut"}, {3111, "pbut"},
                {3112, "popb"}, {319, "HBVB"}, {335, "HCIC"}, {321, "LPGL"}, {328, "IPGL"}, {326, "popm", 1326},
                {323, "pbut"}, {324, "pbut"}, {325, "pbut"}, {327, "pbut"}, {3212, "pbut"}, {3213, "pbut"},
                {3214, "pbut"}, {3215, "pbut"}},
            {}},
        // The separations window: its page list, the table, and the page menu
        // the list holds (it answers with the main window's number).
        {1300, "FSEP", {{12, "LPGL"}, {22, "SEPS"}}, {}},
        {1300, "FSEP", {{326, "popm", 1326}}, {}, 12},

        // ---- Progress, status and traffic lights ----
        // The main window: the control box disabled while busy, the status
        // texts, the progress bar, the arrows and the traffic light.
        {1000, "MAIN", {{300, "mpvw"}, {410, "capt"}, {420, "capt"}, {440, "prgb"}, {450, "chas"}, {251, "TRAF"}}, {}},

        // ---- Job information, title and notes ----
        // The main window: the dock's information labels and values (the
        // values' IDs repeat the docked tool bars'), the notes panel's toggle
        // and editor, and the corner box.
        {1000, "MAIN", {{340, "mpvw"}, {210, "CORN"}}, {{340, 3}}},
        {1000, "MAIN", Join({Run(1, 11, "capt"), Run(101, 111, "capt")}), {}, 340, 1},
        {1000, "MAIN", {{1, "HTBU", 10101}, {2, "txtv"}}, {}, 340, 2},

        // ---- Logon, password and find job ----
        // The splash window.
        {3000, "dlog", {}, {}},
        // The choice between logging on and quitting.
        {29700, "dlog", {{2, nullptr, 29702}, {3, nullptr, 29703}}, {}},
        // The logon: name and password.
        {29800, "dlog", {{1, "etxt"}, {2, "etxt"}, {3, nullptr, 29803}, {4, nullptr, 29804}}, {}},
        // The password confirmation, with the logon's OK and Cancel numbers.
        {29900, "dlog", {{2, "etxt"}, {3, nullptr, 29803}, {4, nullptr, 29804}}, {}},
        // The administrator's first password: the entry and its confirmation.
        {29910, "dlog", {{2, "etxt"}, {3, "etxt"}, {7, nullptr, 900}, {8, nullptr, 901}}, {}},
        // Find job: the search text and the refresh option.
        {19000, "dlog", {{1, "etxt"}, {4, "cbox"}, {2, nullptr, 900}, {3, nullptr, 901}}, {}},

        // ---- Dialog runners and file choosers ----
        // The manager dialogs, with the Done and Cancel numbers the
        // dispatcher acts on.
        {14000, "FLMD", {{6, nullptr, -14006}}, {}}, // filters
        {5000, "CNMD", {{6, nullptr, -5006}}, {}}, // inputs
        {12000, "COLD", {{4, nullptr, -12004}, {7, nullptr, -12006}, {6, nullptr, -12007}}, {}}, // colour library
        {29100, "STMD", {{6, nullptr, -29106}}, {}}, // sites
        {29200, "USMD", {{6, nullptr, -29206}}, {}}, // users
        {29500, "PSMD", {{5, nullptr, -29505}}, {}}, // held page setups
        {29600, "LGVD", {{4, nullptr, 29604}}, {}}, // event log
        // The options dialog.
        {4000, "CONF", {{3, nullptr, 900}, {4, nullptr, 901}}, {}},
        // The page-operation dialogs by operation kind, and the crop dialog:
        // OK, Cancel, OK for all.
        {19200, "MRGD", {{15, nullptr, 19115}, {16, nullptr, 19116}, {17, nullptr, 19117}}, {}}, // modify separations
        {19100, "MRGD", {{15, nullptr, 19115}, {16, nullptr, 19116}, {17, nullptr, 19117}}, {}}, // merge
        {19300, "MRGD", {{15, nullptr, 19115}, {16, nullptr, 19116}, {17, nullptr, 19117}}, {}}, // clean
        {19400, "MRGD", {{15, nullptr, 19115}, {16, nullptr, 19116}, {17, nullptr, 19117}}, {}}, // rotate or mirror
        {29000, "MRGD", {{15, nullptr, 19115}, {16, nullptr, 19116}, {17, nullptr, 19117}}, {}}, // knock out
        {32500, "MRGC", {{15, nullptr, 19115}, {16, nullptr, 19116}, {17, nullptr, 19117}}, {}}, // crop
        // The multi-selection dialog.
        {28000, "MSCD", {{3, nullptr, 28003}, {2, nullptr, 28002}}, {}},
        // The job popup whose value the multi-selection dialog starts from.
        {1000, "MAIN", {{314, "FXPB"}}, {}},
        // The filter popup in the choose-folder dialog.
        {1200, "view", {{1, "popm"}}, {}},

        // ---- Printing ----
        // The printing dialog: its Cancel stops the print job.
        {1002, "dlog", {{3, nullptr, -1003}}, {}},
        // The page view, which prints its panels itself.
        {1000, "MAIN", {{241, "ROAM"}}, {}},

        // ---- Windows, palettes and the dock ----
        // The main window: drop and docked tool bars, rulers and corner, the
        // page-view area, the page lists with their scroller, mode button and
        // focus border, the tab strips over the dock panels, the position.
        {1000, "MAIN",
            Join({{{190, "DPTB"}}, Run(191, 196, "DGTB"),
                {{210, "CORN"}, {220, "RULE"}, {230, "RULE"}, {250}, {260}, {240, "view"}, {241, "ROAM"}, {321, "LPGL"},
                    {328, "IPGL"}, {329, "sclv"}, {3210, "HBVB"}, {3211, "focb"}, {331, "DOCK"}, {332, "DOCK"},
                    {333, "tabs"}, {334, "tabs"}, {340, "mpvw"}, {430, "POSN"}}}),
            {{340, 3}}},
        // No printout layout with a placeholder ships: the page view prints itself.
        // The navigator window.
        {10300, "FNAV", {{1, "NAVG"}}, {}},
        // The tools window: its view and the aperture field.
        {18000, "FTOL", {{1, "TOOL"}, {9, "FTXT"}}, {}},
        // The magnifier window.
        {6100, "FMAG", {{1, "MAGN"}}, {}},
        // The dot-gain window: its curve view.
        {6000, "FDOT", {{81, "GAIN"}}, {}},
        // The duplex window: opacity slider and flip popup.
        {6300, "FDUP", {{2, "slid"}, {3, "FXPB"}}, {}},
        // The selection window.
        {6400, "FSEL", {}, {}},
        // The tone-curve window: point fields and their read-outs.
        {6600, "FTON", Join({Run(100, 123, "FTXT"), Run(200, 223, "FTXT"), Run(300, 323, "CSTX")}), {}},
        // The separations window: its table and page list.
        {1300, "FSEP", {{22, "SEPS"}, {12, "LPGL"}}, {}},
        // The spectral data and light-source windows: the sample fields.
        {9000, "FSPE", Run(200, 235, "FTXT"), {}}, // spectral data
        {9400, "FLIG", Run(200, 235, "FTXT"), {}}, // light source
        // The six tool bar windows; 4 and 6 hold the twin fields.
        {2000, "FBAR", {}, {}}, // tool bar 1
        {2100, "FBAR", {}, {}}, // tool bar 2
        {2200, "FBAR", {}, {}}, // tool bar 3
        {2300, "FBAR", {{116, "FTXT"}}, {}}, // tool bar 4
        {2400, "FBAR", {}, {}}, // tool bar 5
        {2500, "FBAR", {{126, "FTXT"}, {136, "FTXT"}}, {}}, // tool bar 6

        // ---- Control box, view settings and menus ----
        // Tool bar 1: input manager and refresh.
        {2000, "FBAR", {Bar(101, "HCIC"), Bar(102, "HBVB")}, {}},
        // Tool bar 2: the hand, selection and measurement tools, view
        // selection, the zoom tools.
        {2100, "FBAR", {Bar(104, "HTBU"), Bar(141, "HTBU"), Bar(105, "HTBU"), Bar(142, "HTBU"), Bar(106, "HBVB")}, {}},
        // Tool bar 3: magnifier, zoom buttons, actual pixels, best fit,
        // down-sampling, the zoom-level popup.
        {2200, "FBAR",
            {Bar(132, "HTBU"), Bar(110, "HCIC"), Bar(112, "HCIC"), Bar(108, "HTBU"), Bar(109, "HTBU"), Bar(113, "HCIC"),
                Bar(111, "popm")},
            {}},
        // Tool bar 4: rulers, grid lines, grid size.
        {2300, "FBAR", {Bar(114, "HTBU"), Bar(115, "HTBU"), Bar(116, "FTXT")}, {}},
        // Tool bar 5: duplex view, cylinder seam, compare separations, rotate
        // and mirror, paper colour.
        {2400, "FBAR",
            {Bar(139, "HTBU"), Bar(140, "HBVB"), Bar(135, "HTBU"), Bar(117, "HCIC"), Bar(118, "HCIC"), Bar(119, "HCIC"),
                Bar(130, "PBVB")},
            {}},
        // Tool bar 6: the view toggles, ink limits and their colours, dot
        // gain, tone curve, colour management, gamut check, colour library.
        {2500, "FBAR",
            {Bar(120, "HTBU"), Bar(123, "HTBU"), Bar(147, "HTBU"), Bar(124, "HTBU"), Bar(125, "HTBU"), Bar(126, "FTXT"),
                Bar(136, "FTXT"), {128, "HCSC", 1128}, {138, "HCSC", 1138}, Bar(133, "HTBU"), Bar(143, "HTBU"), Bar(144, "HTBU"),
                Bar(145, "HTBU"), Bar(122, "HCIC")},
            {}},
        // The tools window: the tool toggles, aperture, roam selection mode
        // and the read-out area that grows the window.
        {18000, "FTOL",
            Join({Run(2, 8, "HTBU", 18002),
                {{12, "HTBU", 18012}, {9, "FTXT", 18009}, {11, nullptr, 18011}, {10, "mpvw"}}}),
            {}},
        // The duplex window: the back-side toggle.
        {6300, "FDUP", {{1, "HTBU", 6301}}, {}},
        // The main window: the docked copies of every tool bar control, the
        // control box toggle, find job, multi-selection, the sort button, the
        // separation colour popup, and the bars and areas the toggles move.
        {1000, "MAIN",
            {Bar(101, "HCIC"), Bar(102, "HBVB"), Bar(104, "HTBU"), Bar(141, "HTBU"), Bar(105, "HTBU"), Bar(142, "HTBU"),
                Bar(106, "HBVB"), Bar(132, "HTBU"), Bar(110, "HCIC"), Bar(112, "HCIC"), Bar(108, "HTBU"),
                Bar(109, "HTBU"), Bar(113, "HCIC"), Bar(111, "popm"), Bar(114, "HTBU"), Bar(115, "HTBU"),
                Bar(116, "FTXT"), Bar(139, "HTBU"), Bar(140, "HBVB"), Bar(135, "HTBU"), Bar(117, "HCIC"),
                Bar(118, "HCIC"), Bar(119, "HCIC"), Bar(130, "PBVB"), Bar(120, "HTBU"), Bar(123, "HTBU"),
                Bar(147, "HTBU"), Bar(124, "HTBU"), Bar(125, "HTBU"), Bar(126, "FTXT"), Bar(136, "FTXT"), {128, "HCSC", 1128},
                {138, "HCSC", 1138}, Bar(133, "HTBU"), Bar(143, "HTBU"), Bar(144, "HTBU"), Bar(145, "HTBU"), Bar(122, "HCIC"),
                Bar(129, "HTBU"), Bar(318, "HCIC"), Bar(335, "HCIC"), Bar(319, "HBVB"), Bar(322, "popm"), {100, "view"},
                {200, "view"}, {300, "mpvw"}, {400, "view"}, {190, "DPTB"}, {191, "DGTB"}},
            {}},
        // The separations window: the colour popup of its page list and
        // table (it answers with the main window's number).
        {1300, "FSEP", {{322, "popm", 1322}}, {}, 12},
        {1300, "FSEP", {{322, "popm", 1322}}, {}, 22},

        // ---- Data-set menus ----
        // The set and colour popups of the data-set windows.
        {6000, "FDOT", {{10, "FXPB", 6010}, {41, "FXPB", 6041}}, {}}, // dot gain
        {9000, "FSPE", {{10, "FXPB", 9010}, {41, "FXPB", 9041}}, {}}, // spectral data
        {9400, "FLIG", {{10, "FXPB", 9410}}, {}}, // light source
        {6600, "FTON", {{10, "FXPB", 6610}, {41, "FXPB", 6641}}, {}}, // tone curve
        // The selection window: sets, selections, the delete buttons, the
        // tool toggle and the unit popup.
        {6400, "FSEL",
            {{10, "FXPB", 6410}, {11, "FXPB", 6411}, {20, "HCIC", 6420}, {21, "HCIC", 6421}, {23, "HTBU", 6423},
                {80, "FXPB"}},
            {}},
        // The paper-colour button of tool bar 5 and its docked copy.
        {2400, "FBAR", {Bar(130, "PBVB")}, {}}, // tool bar 5
        {1000, "MAIN", {Bar(130, "PBVB")}, {}}, // main window
        // The name questions: selection set, dot-gain set and colour, spectral
        // set and colour, light source, tone-curve set and colour.
        NameQuestion(6500), // selection set
        NameQuestion(6200), // dot-gain set
        NameQuestion(6900), // dot-gain colour
        NameQuestion(9100), // spectral data set
        NameQuestion(9200), // spectral data colour
        NameQuestion(9500), // light source
        NameQuestion(6700), // tone-curve set
        NameQuestion(6800), // tone-curve colour

        // ---- Data-set views ----
        // The dot-gain window: colours, check box, sliders, dot sense, curve,
        // toggle and buttons.
        {6000, "FDOT",
            {{41, "FXPB"}, {43, "cbox"}, {61, "slid"}, {62, "slid"}, {64, "FXPB"}, {81, "GAIN"}, {63, "HTBU"},
                {20, "HCIC"}, {42, "HCIC"}},
            {}},
        // The tone-curve window: colours, units, type, check boxes, the point
        // rows, curve, toggle and buttons.
        {6600, "FTON",
            Join({{{41, "FXPB"}, {61, "FXPB"}, {64, "FXPB"}, {43, "cbox"}, {62, "cbox"}, {81, "TONE"}, {63, "HTBU"},
                      {20, "HCIC"}, {42, "HCIC"}},
                Run(100, 123, "FTXT"), Run(200, 223, "FTXT"), Run(300, 323, "CSTX")}),
            {}},
        // The spectral data window: colours, device, swatch, gamut light,
        // check box, samples, plot and scale, gain field and read-outs,
        // toggle and buttons.
        {9000, "FSPE",
            Join({{{41, "FXPB"}, {61, "FXPB"}, {67, "COLP"}, {68, "TRAF"}, {43, "cbox"}, {81, "SPEC"}, {82, "CSTX"},
                      {63, "FTXT"}, {64, "CSTX"}, {65, "CSTX"}, {69, "HTBU"}, {20, "HCIC"}, {42, "HCIC"}, {62, "HCIC"},
                      {66, "HCIC"}},
                Run(200, 235, "FTXT")}),
            {}},
        // The light-source window: device, samples, plot and scale, toggle
        // and buttons.
        {9400, "FLIG",
            Join({{{64, "FXPB"}, {81, "SPEC"}, {82, "CSTX"}, {63, "HTBU"}, {20, "HCIC"}, {65, "HCIC"}},
                Run(200, 235, "FTXT")}),
            {}},
    };
}
