#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

namespace juce
{
// The framework's own one-message dispatcher; its modal loops are switched off in plug-ins,
// so the tests pump the message queue through it directly.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace brisquel::test
{

/** How long a wait for something that must happen may take before the test calls it a hang.
    Only a fault ever waits this long: on a busy machine the message thread and the threads it
    waits for may be held up for a while, so a wait is never judged by its speed. */
constexpr int hangTimeoutMilliseconds = 60000;

/** Dispatches messages on the calling (message) thread for the given time. A busy machine may
    dispatch few or none in that time: only what must not happen can be checked after it. */
inline void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

/** Dispatches the messages that are waiting now, without sleeping. */
inline void dispatchPendingMessages()
{
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

/** Dispatches messages until the condition holds or the time is up; returns the condition. */
inline bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMilliseconds = hangTimeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMilliseconds;
    while (! condition() && juce::Time::getMillisecondCounterHiRes() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    return condition();
}

/** Dispatches messages until every message posted before the call (asynchronous updates,
    change messages, asynchronous calls) has been delivered, however long that takes: the queue
    delivers in the order of posting. Returns false only after a hang. */
inline bool deliverPostedMessages()
{
    const auto delivered = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([delivered] { delivered->store (true); });
    return pumpMessagesUntil ([&delivered] { return delivered->load(); });
}

} // namespace brisquel::test
