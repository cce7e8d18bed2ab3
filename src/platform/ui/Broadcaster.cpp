/*
 * Keeps the links between broadcasters and listeners on both sides: adding, removing and either
 * destructor change the two vectors together, so neither side keeps a pointer to a dead partner.
 * Neither side owns the other.
 */
#include "platform/ui/Broadcaster.h"

#include <algorithm>

namespace fw {

Listener::~Listener()
{
    for (Broadcaster* b : m_Broadcasters)
        std::erase(b->m_Listeners, this);
}

bool Listener::HasBroadcaster(Broadcaster const* b) const
{
    return std::find(m_Broadcasters.begin(), m_Broadcasters.end(), b) != m_Broadcasters.end();
}

Broadcaster::Broadcaster() : m_Alive(std::make_shared<bool>(true)) {}

Broadcaster::~Broadcaster()
{
    *m_Alive = false;
    for (Listener* l : m_Listeners)
        std::erase(l->m_Broadcasters, this);
}

void Broadcaster::AddListener(Listener* listener)
{
    if (listener == nullptr || HasListener(listener))
        return;
    m_Listeners.push_back(listener);
    listener->m_Broadcasters.push_back(this);
}

void Broadcaster::RemoveListener(Listener* listener)
{
    if (listener == nullptr)
        return;
    std::erase(m_Listeners, listener);
    std::erase(listener->m_Broadcasters, this);
}

bool Broadcaster::HasListener(Listener const* listener) const
{
    return std::find(m_Listeners.begin(), m_Listeners.end(), listener) != m_Listeners.end();
}

void Broadcaster::BroadcastMessage(MessageT message, void* param)
{
    if (!m_Broadcasting)
        return;
    // Listeners may add, remove or destroy listeners, or this broadcaster,
    // while they hear the message: walk a copy and check before each call.
    std::shared_ptr<bool> alive = m_Alive;
    std::vector<Listener*> listeners = m_Listeners;
    for (Listener* l : listeners) {
        // The flag is shared and outlives the broadcaster, so it must be tested before
        // HasListener, which reads the broadcaster's own vector.
        if (!*alive)
            return;
        // HasListener compares pointers only, so a listener destroyed meanwhile is skipped before
        // IsListening would touch it.
        if (!HasListener(l) || !l->IsListening())
            continue;
        l->ListenToMessage(message, param);
    }
}

} // namespace fw
