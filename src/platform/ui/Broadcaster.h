// Broadcasters and listeners: a pane tells whoever listens that something
// happened, as a message number with a pointer (a control sends its value
// message with a pointer to its 32-bit value).
//
// Only the framework's own broadcasts reach listeners. The Qt signals of the
// widgets underneath are never connected to them, so a change made by code
// through Qt is silent; the controls broadcast from their own steps.
//
// Either side may go away at any time, also while a message is on its way: a
// listener that is destroyed or removed during a broadcast is not called, and
// a broadcaster destroyed by one of its listeners stops there.
#pragma once

#include "platform/ui/Types.h"

#include <memory>
#include <vector>

namespace fw {

class Broadcaster;

class Listener {
public:
    Listener() = default;
    virtual ~Listener();
    Listener(Listener const&) = delete;
    Listener& operator=(Listener const&) = delete;

    virtual void ListenToMessage(MessageT message, void* param) = 0;

    // A listener that stopped listening hears nothing until it starts again.
    bool IsListening() const { return m_Listening; }
    void StartListening() { m_Listening = true; }
    void StopListening() { m_Listening = false; }

    bool HasBroadcaster(Broadcaster const* b) const;

private:
    friend class Broadcaster;
    std::vector<Broadcaster*> m_Broadcasters;
    bool m_Listening = true;
};

class Broadcaster {
public:
    Broadcaster();
    virtual ~Broadcaster();
    Broadcaster(Broadcaster const&) = delete;
    Broadcaster& operator=(Broadcaster const&) = delete;

    // Adding a listener twice keeps one entry; listeners hear in the order added.
    void AddListener(Listener* listener);
    void RemoveListener(Listener* listener);
    bool HasListener(Listener const* listener) const;

    // Sends the message to every listener that listens; nothing while stopped.
    void BroadcastMessage(MessageT message, void* param);

    void StartBroadcasting() { m_Broadcasting = true; }
    void StopBroadcasting() { m_Broadcasting = false; }
    bool IsBroadcasting() const { return m_Broadcasting; }

private:
    friend class Listener;
    std::vector<Listener*> m_Listeners;
    bool m_Broadcasting = true;
    std::shared_ptr<bool> m_Alive;
};

// Stops a broadcaster for the scope and then puts back what it was, so a
// broadcaster that was already stopped stays stopped.
class StopBroadcastingScope {
public:
    explicit StopBroadcastingScope(Broadcaster& b) : m_Broadcaster(b), m_Was(b.IsBroadcasting())
    {
        b.StopBroadcasting();
    }
    ~StopBroadcastingScope()
    {
        if (m_Was)
            m_Broadcaster.StartBroadcasting();
    }
    StopBroadcastingScope(StopBroadcastingScope const&) = delete;
    StopBroadcastingScope& operator=(StopBroadcastingScope const&) = delete;

private:
    Broadcaster& m_Broadcaster;
    bool m_Was;
};

} // namespace fw
