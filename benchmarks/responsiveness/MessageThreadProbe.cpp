/*
 * Records, for each phase, the longest interval between successive 1 ms timer ticks on the message
 * thread, together with the thread CPU time spent in that interval. startPhase and finish close
 * the open interval at the moment they are called, so no gap spans two phases. Gaps only count
 * while running is set, that is, between the first startPhase and finish.
 */
#include "MessageThreadProbe.h"

#include <ctime>

namespace brisquel::bench
{

namespace
{
// CPU time of the calling thread only; every caller here runs on the message thread.
double threadCpuMs()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return 1000.0 * (double) t.tv_sec + 1.0e-6 * (double) t.tv_nsec;
}
} // namespace

MessageThreadProbe::MessageThreadProbe()
{
    startTimer (1);
}

MessageThreadProbe::~MessageThreadProbe()
{
    stopTimer();
}

void MessageThreadProbe::startPhase (const juce::String& name)
{
    const auto now = juce::Time::getMillisecondCounterHiRes();
    // Closes the old phase's open gap at this moment, so the time up to now counts in that phase
    // and not the new one.
    if (running)
        closeGapAt (now);

    phases.push_back ({ name, 0.0, 0.0 });
    lastTickMs = now;
    lastTickCpuMs = threadCpuMs();
    running = true;
}

void MessageThreadProbe::finish()
{
    if (running)
        closeGapAt (juce::Time::getMillisecondCounterHiRes());
    running = false;
    stopTimer();
}

void MessageThreadProbe::timerCallback()
{
    if (! running)
        return;

    const auto now = juce::Time::getMillisecondCounterHiRes();
    closeGapAt (now);
    lastTickMs = now;
    lastTickCpuMs = threadCpuMs();
}

// The CPU figure is taken only when a gap sets a new record, so it always belongs to that gap.
// Example: ticks at 100 and 135 ms make a 35 ms gap, kept if it beats the phase's longest so far.
void MessageThreadProbe::closeGapAt (double nowMs)
{
    auto& phase = phases.back();
    if (nowMs - lastTickMs > phase.longestGapMs)
    {
        phase.longestGapMs = nowMs - lastTickMs;
        phase.longestGapCpuMs = threadCpuMs() - lastTickCpuMs;
    }
}

} // namespace brisquel::bench
