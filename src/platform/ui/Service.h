// A replaceable platform service: the real implementation unless another one
// (a test's fake) is installed.
#pragma once

namespace fw {

template <class Service>
class ServiceSlot {
public:
    explicit constexpr ServiceSlot(Service* real) : m_Real(real), m_Current(real) {}
    Service& Get() const { return *m_Current; }
    // Installs service (null: the real one) and returns the one it replaces.
    Service* Install(Service* service)
    {
        Service* old = m_Current;
        m_Current = service != nullptr ? service : m_Real;
        return old;
    }

private:
    Service* m_Real;
    Service* m_Current;
};

} // namespace fw
