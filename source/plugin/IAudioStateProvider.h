#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace brisquel
{

/** The plug-in processor as the layout model and the editor see it.

    A change message is sent (asynchronously) after the host applied a new buses layout;
    listeners then read the layout again. Readers may call from any thread except the audio
    thread: getBusesLayout takes a lock and allocates its copy.
*/
class IAudioStateProvider : public juce::ChangeBroadcaster
{
public:
    ~IAudioStateProvider() override = default;

    /** The sample rate of the last prepare. */
    virtual double getCurrentSampleRate() const = 0;

    /** The maximum block size of the last prepare. */
    virtual int getCurrentBlockSize() const = 0;

    /** The processor's current buses layout (a copy). */
    virtual juce::AudioProcessor::BusesLayout getBusesLayout() const = 0;
};

} // namespace brisquel
