#pragma once

#include "engine/MainProcessor.h"
#include "plugin/ApvtsManager.h"
#include "plugin/IAudioStateProvider.h"
#include "plugin/SpeakerActivityManager.h"
#include "speakers/SpeakerLayout.h"
#include "support/TestProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace brisquel::bench
{

constexpr auto stereoLayout = SpeakerLayoutID::Stereo;          // catalogue ID 0
constexpr auto surround222Layout = SpeakerLayoutID::Surround222; // catalogue ID 39

/** Number of speakers (input channels) of a catalogue layout. */
int numSpeakersOf (SpeakerLayoutID layoutId);

/** The parent that owns the plug-in's parameters, as the plug-in processor does for the engine. */
using ParameterParent = test::TestProcessor;

/** The rendering path as the plug-in drives it: a parent holding the parameters, the speaker
    store and one main processor for a layout, with one input channel per speaker and two
    output channels. Message thread for construction, prepare and destruction.
*/
class EngineFixture
{
public:
    EngineFixture (SpeakerLayoutID layoutId, double sampleRate, int announcedBlockSize);

    /** Builds a main processor for the layout and prepares it, as a layout change does. */
    static std::unique_ptr<MainProcessor> createPrepared (ParameterParent& parent,
                                                          SpeakerActivityManager& speakers,
                                                          SpeakerLayoutID layoutId,
                                                          double sampleRate,
                                                          int announcedBlockSize);

    /** Renders one host block in place: numSpeakers channels in, channels 0 and 1 out. */
    void process (juce::AudioBuffer<float>& buffer);

    /** Waits for the engines' background loads and runs silence through them until the
        responses are installed, their switch-over fades are over and their history is clear.
    */
    void settle (int deliveredBlockSize);

    int numChannels() const { return numInputs; }

    ParameterParent parent;
    ApvtsManager parameters { parent, parent };
    SpeakerActivityManager speakers;
    std::unique_ptr<MainProcessor> processor;

private:
    int numInputs;
    juce::MidiBuffer midi;
};

} // namespace brisquel::bench
