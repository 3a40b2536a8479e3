#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace juce
{
// The framework's own one-message dispatcher; its modal loops are switched off in plug-ins,
// so the tests pump the message queue through it directly.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace brisquel::test
{

/** Dispatches messages on the calling (message) thread for the given time. */
inline void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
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
inline bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;
    while (! condition() && juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    return condition();
}

} // namespace brisquel::test
