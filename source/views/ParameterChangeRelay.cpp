/*
 * Turns one parameter's change notifications into deferred onChange calls. The two constructors
 * differ only in where the listener is registered. Each one stores a lambda that can later
 * unregister from the same source. parameterChanged only raises an atomic flag. The timer runs
 * flush every intervalMs, and flush consumes the flag.
 */
#include "views/ParameterChangeRelay.h"

namespace brisquel
{

ParameterChangeRelay::ParameterChangeRelay (IProcessorStateProvider& provider, const juce::String& parameterId, std::function<void()> callback)
    : removeListener ([&provider, parameterId] (Listener* l) { provider.removeParameterListener (parameterId, l); }),
      onChange (std::move (callback))
{
    provider.addParameterListener (parameterId, this);
    startTimer (intervalMs);
}

ParameterChangeRelay::ParameterChangeRelay (juce::AudioProcessorValueTreeState& apvts, const juce::String& parameterId, std::function<void()> callback)
    : removeListener ([&apvts, parameterId] (Listener* l) { apvts.removeParameterListener (parameterId, l); }),
      onChange (std::move (callback))
{
    apvts.addParameterListener (parameterId, this);
    startTimer (intervalMs);
}

ParameterChangeRelay::~ParameterChangeRelay()
{
    // Unregistering before the timer stops means no notification can arrive once the relay is
    // being torn down.
    removeListener (this);
    stopTimer();
}

void ParameterChangeRelay::parameterChanged (const juce::String&, float)
{
    changed.store (true);
}

void ParameterChangeRelay::timerCallback()
{
    flush();
}

void ParameterChangeRelay::flush()
{
    // exchange clears the flag before onChange runs, so a change that arrives during the callback
    // is run on the next tick rather than lost.
    if (changed.exchange (false) && onChange != nullptr)
        onChange();
}

} // namespace brisquel
