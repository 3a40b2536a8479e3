#pragma once

#include <juce_events/juce_events.h>

#include <vector>

namespace brisquel::bench
{

/** Watches the message thread with a 1 ms timer and keeps, per phase of a run, the longest
    time between two of its callbacks: how long the thread was kept from its other work (a
    host's repaints, its own timers) by whatever ran on it. With it goes the CPU time the
    thread used in that gap, which a busy machine does not inflate.

    A phase starts with startPhase(), which is called just before the step that begins it
    (e.g. a host call made on this thread), so that the step's own duration counts in it.
    Message thread only.
*/
class MessageThreadProbe : private juce::Timer
{
public:
    struct Phase
    {
        juce::String name;
        double longestGapMs = 0.0;
        double longestGapCpuMs = 0.0;   // the thread's own CPU time within that gap
    };

    MessageThreadProbe();
    ~MessageThreadProbe() override;

    /** Ends the current phase (its last gap is cut at this moment) and starts a new one. */
    void startPhase (const juce::String& name);

    /** Ends the current phase; later callbacks are not counted. */
    void finish();

    const std::vector<Phase>& getPhases() const { return phases; }

private:
    void timerCallback() override;
    void closeGapAt (double nowMs);

    std::vector<Phase> phases;
    double lastTickMs = 0.0;
    double lastTickCpuMs = 0.0;
    bool running = false;
};

} // namespace brisquel::bench
