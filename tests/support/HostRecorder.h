#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>
#include <vector>

namespace brisquel::test
{

/** What the host is told about parameters: 'B'egin, 'S'et, 'E'nd per call, and the values set. */
struct HostRecorder : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float newValue) override
    {
        events += "S";
        values.push_back (newValue);
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { events += "B"; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { events += "E"; }

    void clear()
    {
        events.clear();
        values.clear();
    }

    std::string events;
    std::vector<float> values;
};

} // namespace brisquel::test
