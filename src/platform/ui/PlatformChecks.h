// What the program needs of the platform before it builds anything: the
// cooperative thread service and drag and drop, on a system and toolkit new
// enough. The answers come from a replaceable service: on Linux with Qt the
// real one reports everything present; a test's fake reports what it is told,
// so the refusals stay testable.
#pragma once

#include <cstdint>

namespace fw {

struct PlatformFacts {
    bool threadsPresent = true;      // the thread service exists...
    bool threadsNative = true;       // ...and runs natively
    bool dragPresent = true;         // drag and drop
    uint32_t systemVersion = 0;      // 'sysv', 0 when the query failed
    uint32_t toolkitVersion = 0;     // 'cbon', 0 when the query failed
};

class PlatformFactsService {
public:
    virtual ~PlatformFactsService() = default;
    virtual PlatformFacts Facts() = 0;
};

PlatformFactsService& PlatformFactsSource();
PlatformFactsService* InstallPlatformFactsService(PlatformFactsService* service); // null: the real one

// The alert numbers of the checks, in the order they are made.
constexpr int kAlertNoThreads = 10000;
constexpr int kAlertNoDrag = 10001;
constexpr int kAlertOldSystem = 10002;
constexpr int kAlertOldToolkit = 10003;

// The lowest versions accepted: 9.0 and 1.1 (0x08FF and 0x010F are refused).
constexpr uint32_t kMinSystemVersion = 0x0900;
constexpr uint32_t kMinToolkitVersion = 0x0110;

// 0 when every check passes, else the alert of the first that fails.
int PlatformChecks(PlatformFacts const& facts);
// The same on the installed service's facts.
int PlatformChecks();
// The English text of a check's alert ("" for another number).
char const* PlatformCheckText(int alert);

} // namespace fw
