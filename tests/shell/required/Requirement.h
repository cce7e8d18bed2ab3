// What the program requires of a shipped layout: its root's class, the panes
// the code looks up by ID with their classes and the messages they send, and
// the panel counts of its multi-panel views. The lint in Registry.cpp checks
// every shipped layout against these tables, and every shipped layout must
// have at least one entry.
#pragma once

#include "platform/ui/Types.h"

#include <initializer_list>
#include <optional>
#include <vector>

struct SRequiredPane {
    fw::PaneIDT id;
    char const* classID = nullptr;         // null: any class will do
    std::optional<fw::MessageT> message{}; // unset: not checked
};

struct SRequirement {
    int layout;
    char const* rootClass;
    std::vector<SRequiredPane> panes;
    std::vector<std::pair<fw::PaneIDT, int>> panels;
    // Panes whose IDs repeat in a window (one set per panel of a multi-panel
    // view, a popup in each list) are looked for inside this pane only, and
    // inside its panel when it is a multi-panel view and panel is not 0.
    fw::PaneIDT within = 0;
    int panel = 0;
};

namespace required {

// Panes first to last, all of one class; with a first message, pane
// first + k sends firstMessage + k.
inline std::vector<SRequiredPane> Run(fw::PaneIDT first, fw::PaneIDT last, char const* classID,
                                      std::optional<fw::MessageT> firstMessage = std::nullopt)
{
    std::vector<SRequiredPane> panes;
    for (fw::PaneIDT id = first; id <= last; ++id) {
        std::optional<fw::MessageT> m;
        if (firstMessage)
            m = *firstMessage + (id - first);
        panes.push_back({id, classID, m});
    }
    return panes;
}

inline std::vector<SRequiredPane> Join(std::initializer_list<std::vector<SRequiredPane>> parts)
{
    std::vector<SRequiredPane> all;
    for (auto const& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

} // namespace required
