// The input, filter, colour-library, multi-selection and event-log dialogs.
#pragma once

#include "Requirement.h"

namespace input_dialogs_required {

enum EInputKind { kRIP, kTIFF, kLEN, kPDI, kRAS };

// The input configuration of one kind: every kind's layout holds the same
// pane IDs for the same settings, and only the panes of its kind. Its controls
// send the layout's number plus their pane ID; the dialog hears them all as
// the RIP layout's.
inline SRequirement ConfigureInput(int layout, EInputKind kind)
{
    bool const folder = kind != kRIP;
    bool const filtered = kind == kTIFF || kind == kLEN || kind == kPDI;
    SRequirement r{layout, "CINP", {}, {}};
    auto add = [&r](fw::PaneIDT id, char const* classID, std::optional<fw::MessageT> message = {}) {
        r.panes.push_back({id, classID, message});
    };
    add(1, "mpvw");
    // The tab control sends the layout's number plus 9 in place of 'TABS'.
    add(9, "tabs", layout + 9);
    add(2, "pbut", -7003); // OK
    add(3, "pbut", -7002); // Cancel
    add(101, "etxt");
    add(102, "etxt");
    add(103, "pbut", layout + 103); // chooses the input folder
    add(104, "FXPB");
    if (folder)
        add(111, "cbox", layout + 111);
    if (kind == kRIP) {
        add(121, "etxt");
        add(122, "etxt");
    }
    if (filtered) {
        add(131, "FXPB");
        add(132, "pbut", layout + 132); // the Filters button
    }
    add(201, "cbox", layout + 201);
    add(203, "etxt");
    add(204, "pbut", layout + 204);
    if (folder) {
        add(211, "cbox", layout + 211);
        add(213, "etxt");
        add(214, "pbut", layout + 214);
        add(215, "cbox");
        add(216, "cbox");
    }
    for (fw::PaneIDT units = 301; units <= 304; ++units)
        add(units, "FXPB");
    if (folder)
        add(411, "etxt");
    if (kind == kTIFF) {
        add(412, "etxt");
        add(431, "etxt");
        add(432, "etxt");
    }
    return r;
}

} // namespace input_dialogs_required

inline std::vector<SRequirement> InputDialogsRequirements()
{
    using namespace input_dialogs_required;
    // clang-format off
    return {
        // Input manager: the table of inputs, its buttons, the two kind popups and the column captions.
        {5000,
         "CNMD",
         {{2, "CNTV"},
          {3, "pbut", 5003},
          {4, "pbut", 5004},
          {5, "pbut", 5005},
          {6, "pbut", -5006}, // the closing button
          {7, "FXPB", 5007},
          {8, "FXPB"},
          {100, "capt"},
          {101, "capt"},
          {102, "capt"},
          {103, "capt"}},
         {}},
        // Input configuration of a RIP input.
        ConfigureInput(7000, kRIP),
        // Input configuration of a TIFF input.
        ConfigureInput(7500, kTIFF),
        // Input configuration of a LEN input.
        ConfigureInput(8000, kLEN),
        // Input configuration of a PDI input.
        ConfigureInput(5500, kPDI),
        // Input configuration of a RAS input.
        ConfigureInput(8500, kRAS),
        // Filter manager: the table of filters, New, Edit, Delete, the closing button and the captions.
        {14000,
         "FLMD",
         {{2, "FLTV"},
          {3, "pbut", 14003},
          {4, "pbut", 14004},
          {5, "pbut", 14005},
          {6, "pbut", -14006},
          {100, "capt"},
          {101, "capt"}},
         {}},
        // Filter dialog: name and pattern, the wizard button, OK and Cancel.
        {15000,
         "FLCD",
         {{1, "etxt"}, {2, "etxt"}, {5, "pbut", 15005}, {4, "pbut", -15004}, {3, "pbut", -15003}},
         {}},
        // Filter wizard: one panel per step, the window's four buttons and each step's controls.
        // Fields 201 and 401 report every change through the dialog's own connection, not a value message.
        {17000,
         "FLWZ",
         {{1, "mpvw"},
          {2, "pbut", 17002},
          {3, "pbut", 17003},
          {4, "pbut", 17004},
          {5, "pbut", 17005},
          {101, "cbox"},
          {201, "etxt"},
          {202, "pbut", 17202},
          {301, "STXT"},
          {302, "FXPB"},
          {303, "FXPB", 17303},
          {304, "etxt"},
          {305, "rbut"},
          {306, "rbut"},
          {307, "NTXT"},
          {308, nullptr, 17308},
          {309},
          {310, nullptr, 17310},
          {401, "etxt"},
          {402, "NTXT"}},
         {{1, 4}}},
        // The wizard's pattern information, shown until its OK.
        {17500, "dlog", {{1, "pbut", 900}}, {}},
        // Colour library: the buttons of both modes, the table, the two options and the column captions.
        // Import is a push button with its caption, for want of an icon of its own.
        {12000,
         "COLD",
         {{1, "pbut", 12001},
          {2, "pbut", 12002},
          {3, "pbut", 12003},
          {4, "pbut", -12004},
          {5, "pbut", 12005},
          {6, "pbut", -12007},
          {7, "pbut", -12006},
          {9, "COLT"},
          {10, "cbox"},
          {11, "cbox"},
          {12, nullptr, 12012},
          {100, "capt"},
          {101, "capt"},
          {102, "capt"},
          {103, "capt"},
          {104, "capt"},
          {105, "capt"}},
         {}},
        // The colour name question, run by the modal handler.
        {13000, "dlog", {{1, "etxt"}, {2, "pbut", 900}, {3, "pbut", 901}}, {}},
        // The colour alias question, run by the modal handler.
        {16000, "dlog", {{1, "etxt"}, {2, "pbut", 900}, {3, "pbut", 901}}, {}},
        // Multi-selection: the two lists of jobs, their captions, the buttons between them, OK and Cancel.
        {28000,
         "MSCD",
         {{2, "pbut", 28002},
          {3, "pbut", 28003},
          {4, "pbut", 28004},
          {5, "pbut", 28005},
          {8, "MSTV"},
          {9, "MSTV"},
          {100, "capt"},
          {200, "capt"}},
         {}},
        // Main window: the job popup, whose value names the current job of the multi-selection.
        {1000, "MAIN", {{314, "FXPB"}}, {}},
        // Event-log viewer: the type and sort popups, the text of the events and the closing button.
        {29600, "LGVD", {{1, "popm", 29601}, {2, "popm", 29602}, {3, "txtv"}, {4, "pbut", 29604}}, {}},
    };
    // clang-format on
}
