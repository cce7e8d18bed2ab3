/*
 * Routes alert text to one process-wide alert, which starts as the headless one and can be swapped
 * at run time.
 */
#include "platform/DefaultDialogs.h"

#include <atomic>
#include <cstdio>

namespace {

// Initialised at compile time, so alerts already work from other files' static initialisers.
constinit CHeadlessAlert sHeadlessAlert;
std::atomic<CStandardAlert*> sInstalled{&sHeadlessAlert};

char const* KindName(AlertKind_Type kind)
{
    switch (kind) {
    case AlertKind_Type::kAlert:
        return "alert";
    case AlertKind_Type::kWarning:
        return "warning";
    case AlertKind_Type::kOKCancel:
        return "question (OK/Cancel, answered Cancel)";
    case AlertKind_Type::kYesNo:
        return "question (Yes/No, answered No)";
    }
    return "alert";
}

} // namespace

bool CHeadlessAlert::Show(AlertKind_Type kind, char const* text)
{
    std::fprintf(stderr, "Quarryview %s: %s\n", KindName(kind), text ? text : "");
    return false;
}

bool ShowStandardAlert(AlertKind_Type kind, char const* text)
{
    return sInstalled.load()->Show(kind, text ? text : "");
}

CStandardAlert* InstallStandardAlert(CStandardAlert* alert)
{
    // Swaps in one step and takes no ownership: alert must outlive its installation.
    return sInstalled.exchange(alert ? alert : &sHeadlessAlert);
}
