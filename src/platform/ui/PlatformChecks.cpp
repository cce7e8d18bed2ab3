/*
 * Decides whether the platform meets the program's needs and gives the alert number and text for
 * the first need that fails. The facts come from the service in gFacts, which starts with the
 * fixed answers of RealPlatformFacts and can be replaced through InstallPlatformFactsService.
 */
#include "platform/ui/PlatformChecks.h"

#include "platform/ui/Service.h"

namespace fw {
namespace {

// Threads, drag and drop and Qt are part of every build: the real answers
// are fixed, at versions above the ones help tags need.
class RealPlatformFacts : public PlatformFactsService {
public:
    PlatformFacts Facts() override
    {
        PlatformFacts f;
        f.systemVersion = 0x1040;
        f.toolkitVersion = 0x0160;
        return f;
    }
};

RealPlatformFacts gRealFacts;
ServiceSlot<PlatformFactsService> gFacts(&gRealFacts);

} // namespace

PlatformFactsService& PlatformFactsSource() { return gFacts.Get(); }
PlatformFactsService* InstallPlatformFactsService(PlatformFactsService* service) { return gFacts.Install(service); }

// The order decides which alert is given: with no threads and an old system the result is 10000,
// not 10002. A version left at 0 by a failed query is below the minimum, so it is refused as too
// old.
int PlatformChecks(PlatformFacts const& facts)
{
    if (!facts.threadsPresent || !facts.threadsNative)
        return kAlertNoThreads;
    if (!facts.dragPresent)
        return kAlertNoDrag;
    if (facts.systemVersion < kMinSystemVersion)
        return kAlertOldSystem;
    if (facts.toolkitVersion < kMinToolkitVersion)
        return kAlertOldToolkit;
    return 0;
}

int PlatformChecks() { return PlatformChecks(PlatformFactsSource().Facts()); }

char const* PlatformCheckText(int alert)
{
    switch (alert) {
    case kAlertNoThreads:
        return "Quarryview needs the thread service, which this system does not offer.";
    case kAlertNoDrag:
        return "Quarryview needs drag and drop, which this system does not offer.";
    case kAlertOldSystem:
        return "Quarryview needs a newer version of the operating system.";
    case kAlertOldToolkit:
        return "Quarryview needs a newer version of the user-interface toolkit.";
    default:
        return "";
    }
}

} // namespace fw
