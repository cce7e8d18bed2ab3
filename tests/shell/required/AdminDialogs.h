// The options, user, site, page-setup, page-operation and crop dialogs.
#pragma once

#include "Requirement.h"

namespace admin_required {

// The rectangle entry shared by the crop dialog and the floating selection
// window: unit popup, page-size read-out and the four fields.
inline std::vector<SRequiredPane> RectangleEntry(char const* popup, char const* field)
{
    return {{80, popup, 32580}, {81, "CSTX"}, {83, field, 32583}, {84, field, 32584}, {85, field, 32585},
        {86, field, 32586}};
}

// Every page-operation layout: file name, delete-source box, OK, Cancel and
// OK for all.
inline std::vector<SRequiredPane> OperationCommon()
{
    return {{12, "etxt"}, {14, "cbox"}, {15, "pbut", 19115}, {16, "pbut", 19116}, {17, "pbut", 19117}};
}

} // namespace admin_required

inline std::vector<SRequirement> AdminDialogsRequirements()
{
    using required::Join;
    using admin_required::OperationCommon;
    using admin_required::RectangleEntry;
    fw::MessageT const tabs = fw::MessageT(fw::FourCharCode("TABS"));
    return {
        // Options dialog: five panels under the tabs.
        {4000, "CONF",
            {
                {1, "mpvw"},
                {2, "tabs", tabs},
                // Memory and workspace.
                {101, "capt"},
                {102, "capt"},
                {103, "capt"},
                {104, "etxt"},
                {105, "pbut", 4105},
                {106, "capt"},
                {107, "etxt"},
                // Inputs and jobs.
                {201, "cbox", 4201},
                {202, "etxt"},
                {203, "cbox"},
                {204, "cbox"},
                {205, "cbox"},
                {206, "cbox", 4206},
                {207, "etxt"},
                {208, "cbox", 4208},
                {209, "popm"},
                {210, "cbox"},
                // Views: default view, down-sampling mode, extended menus.
                {301, "rbut"},
                {302, "rbut"},
                {303, "rbut", 4303},
                {304, "popm"},
                {305, "rbut"},
                {306, "rbut"},
                {307, "rbut"},
                {308, "rbut"},
                {309, "rbut", 4309},
                {310, "popm"},
                {311, "cbox", 4311},
                // Colour management.
                {401, "popm"},
                {402, "popm"},
                {403, "popm"},
                {404, "popm"},
                // Units.
                {501, "popm"},
                {502, "popm"},
                {503, "popm"},
                {504, "popm"},
            },
            {{1, 5}}},
        // User manager dialog.
        {29200, "USMD", {{2, "UMTV"}, {5, "pbut", 29205}, {100, "capt"}, {101, "capt"}, {102, "capt"}}, {}},
        // User dialog.
        {29400, "USRD",
            {
                {1, "etxt"},
                {2, "etxt"},
                {3, "etxt"},
                {4, "popm"},
                {5, "pbut", 29405},
                {6, "cbox"},
                {7, "cbox"},
                {8, "cbox"},
            },
            {}},
        // Site manager dialog.
        {29100, "STMD", {{2, "SMTV"}, {5, "pbut", 29105}, {100, "capt"}, {101, "capt"}}, {}},
        // Site dialog.
        {29300, "SITD",
            {
                {1, "etxt"},
                {2, "cbox"},
                {3, "cbox"},
                {4, "popm", 29304},
                {6, "SITV"},
                {7, "pbut", 29307},
                {100, "capt"},
                {101, "capt"},
            },
            {}},
        // Held page setups dialog.
        {29500, "PSMD", {{2, "PMTV"}, {3, "popm", 29503}, {4, "pbut", 29504}, {100, "capt"}, {101, "capt"}}, {}},
        // Page-operation dialog, modify: job name, colour name, file name.
        {19200, "MRGD",
            Join({
                {
                    {1, "LTXT", 19201},
                    {11, "etxt"},
                    {13, "cbox", 19113},
                },
                OperationCommon()}),
            {}},
        // Page-operation dialog, merge: no overwrite box. Pane 10 may be any two-value control.
        {19100, "MRGD",
            Join({
                {
                    {10, nullptr},
                    {11, "etxt"},
                },
                OperationCommon()}),
            {}},
        // Page-operation dialog, clean. Pane 2 may be a popup or a radio group.
        {19300, "MRGD",
            Join({
                {
                    {2, nullptr},
                    {10, nullptr},
                    {13, "cbox", 19113},
                },
                OperationCommon()}),
            {}},
        // Page-operation dialog, rotate or mirror: the orientation picture is an icon button.
        {19400, "MRGD",
            Join({
                {
                    {3, "cbox", 19103},
                    {4, "popm", 19104},
                    {5, "cicn", 19105},
                    {13, "cbox", 19113},
                },
                OperationCommon()}),
            {}},
        // Page-operation dialog, knock out: pane 11 is the option box.
        {29000, "MRGD",
            Join({
                {
                    {11, "cbox"},
                    {13, "cbox", 19113},
                },
                OperationCommon()}),
            {}},
        // Crop dialog: set and rectangle popups, file name and the rectangle entry.
        {32500, "MRGC",
            Join({
                {
                    {1, "FXPB", 32501},
                    {2, "FXPB", 32502},
                    {12, "FTXT"},
                    {13, "cbox", 19113},
                    {14, "cbox"},
                    {17, "pbut", 19117},
                },
                RectangleEntry("FXPB", "FTXT")}),
            {}},
        // Floating selection window: the same rectangle entry.
        {6400, "FSEL", RectangleEntry("FXPB", "FTXT"), {}},
    };
}
