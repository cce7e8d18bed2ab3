// Broadcasters and listeners: who hears a message, and what happens when
// either side goes away while the message is on its way.
#include "platform/ui/Broadcaster.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using ui_test::RecordingListener;

// A listener that runs an action when it hears something.
class ActingListener : public fw::Listener {
public:
    std::function<void()> action;
    int heard = 0;
    void ListenToMessage(fw::MessageT, void*) override
    {
        // The count goes up before the action runs, so a listener whose action ends the broadcast
        // still shows that it was called.
        ++heard;
        if (action)
            action();
    }
};

TEST(Broadcaster, EveryListeningListenerHearsInOrderAddedOnce)
{
    fw::Broadcaster b;
    RecordingListener first, second, deaf;
    b.AddListener(&first);
    b.AddListener(&second);
    b.AddListener(&first); // a second add keeps one entry
    b.AddListener(&deaf);
    // Stopping does not take the listener off the broadcaster's list: message 702 reaches it after
    // StartListening without a second AddListener.
    deaf.StopListening();
    // The recorder keeps the number behind the pointer, so the payload is an int32_t; a null
    // payload is recorded as nullopt, not as 0.
    int32_t value = 42;
    b.BroadcastMessage(700, &value);
    b.BroadcastMessage(701, nullptr);
    std::vector<RecordingListener::SHeard> expected{{700, 42}, {701, std::nullopt}};
    EXPECT_EQ(first.Heard(), expected);
    EXPECT_EQ(second.Heard(), expected);
    EXPECT_TRUE(deaf.Heard().empty());
    deaf.StartListening();
    b.BroadcastMessage(702, nullptr);
    // One entry, not three: what was sent while the listener was deaf is not kept for later.
    EXPECT_EQ(deaf.Heard().size(), 1u);
}

TEST(Broadcaster, StoppedBroadcasterSendsNothingAndTheScopePutsBackTheOldState)
{
    fw::Broadcaster b;
    RecordingListener l;
    b.AddListener(&l);
    {
        fw::StopBroadcastingScope quiet(b);
        EXPECT_FALSE(b.IsBroadcasting());
        b.BroadcastMessage(1, nullptr);
    }
    EXPECT_TRUE(b.IsBroadcasting());
    b.BroadcastMessage(2, nullptr);
    // Message 1 was dropped, not held back until the scope ended, so 2 is the first one heard.
    ASSERT_EQ(l.Heard().size(), 1u);
    EXPECT_EQ(l.Heard()[0].message, 2);

    // A broadcaster stopped before the scope stays stopped after it.
    b.StopBroadcasting();
    {
        fw::StopBroadcastingScope quiet(b);
    }
    EXPECT_FALSE(b.IsBroadcasting());
}

TEST(Broadcaster, ListenerRemovedOrDestroyedDuringABroadcastIsNotCalled)
{
    fw::Broadcaster b;
    ActingListener remover;
    RecordingListener removed;
    auto doomed = std::make_unique<RecordingListener>();
    b.AddListener(&remover);
    b.AddListener(&removed);
    b.AddListener(doomed.get());
    // The remover was added first, so its action runs while the other two are still waiting for
    // this message. One is unlinked by a call and the other by its destructor, and the running
    // broadcast must cope with both.
    remover.action = [&] {
        b.RemoveListener(&removed);
        doomed.reset();
    };
    b.BroadcastMessage(5, nullptr);
    EXPECT_EQ(remover.heard, 1);
    EXPECT_TRUE(removed.Heard().empty());
    EXPECT_FALSE(b.HasListener(&removed));
    EXPECT_FALSE(removed.HasBroadcaster(&b));
}

TEST(Broadcaster, BroadcasterDestroyedByAListenerStopsThere)
{
    auto b = std::make_unique<fw::Broadcaster>();
    // Kept only as a key to ask the listeners about once the object is gone; it is not
    // dereferenced.
    fw::Broadcaster const* raw = b.get();
    ActingListener killer;
    RecordingListener after;
    b->AddListener(&killer);
    b->AddListener(&after);
    // This deletes the broadcaster inside its own BroadcastMessage, which therefore must not touch
    // its members, or go on to the next listener, once the killer returns.
    killer.action = [&] { b.reset(); };
    b->BroadcastMessage(9, nullptr);
    EXPECT_EQ(killer.heard, 1);
    EXPECT_TRUE(after.Heard().empty());
    // Neither listener still knows the dead broadcaster.
    EXPECT_FALSE(killer.HasBroadcaster(raw));
    EXPECT_FALSE(after.HasBroadcaster(raw));
}

TEST(Broadcaster, EitherSideGoingAwayUnlinksTheOther)
{
    fw::Broadcaster b;
    {
        RecordingListener shortLived;
        b.AddListener(&shortLived);
        EXPECT_TRUE(shortLived.HasBroadcaster(&b));
    }
    // The listener was destroyed without a RemoveListener, so its destructor has to do the
    // unlinking; a pointer left in the list would be called here.
    b.BroadcastMessage(1, nullptr); // must not reach the destroyed listener

    RecordingListener l;
    fw::Broadcaster* raw = nullptr;
    {
        fw::Broadcaster shortLived;
        raw = &shortLived;
        shortLived.AddListener(&l);
    }
    EXPECT_FALSE(l.HasBroadcaster(raw));
}

} // namespace
