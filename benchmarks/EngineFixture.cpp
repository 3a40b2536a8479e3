/*
 * Builds and drives the plug-in's rendering path for benchmarks. The constructor gives the parent
 * its rate and block size, then createPrepared makes a main processor with one input per speaker
 * and two outputs, and prepares it. process hands each block to it with an empty MIDI buffer.
 * settle should run after construction and before timed process calls.
 */
#include "EngineFixture.h"

#include "speakers/Utils.h"

namespace brisquel::bench
{

int numSpeakersOf (SpeakerLayoutID layoutId)
{
    return (int) getSpeakerLayout (layoutId).speakers.size();
}

EngineFixture::EngineFixture (SpeakerLayoutID layoutId, double sampleRate, int announcedBlockSize)
    : numInputs (numSpeakersOf (layoutId))
{
    parent.setRateAndBufferSizeDetails (sampleRate, announcedBlockSize);
    processor = createPrepared (parent, speakers, layoutId, sampleRate, announcedBlockSize);
}

std::unique_ptr<MainProcessor> EngineFixture::createPrepared (ParameterParent& parent,
                                                              SpeakerActivityManager& speakers,
                                                              SpeakerLayoutID layoutId,
                                                              double sampleRate,
                                                              int announcedBlockSize)
{
    const auto busesLayout = createCanonicalBusesLayout (numSpeakersOf (layoutId), 2);
    auto processor = std::make_unique<MainProcessor> (&parent, &speakers, busesLayout, layoutId);
    // The buses layout is applied before prepareToPlay, so preparation sees the final channel
    // counts.
    processor->setBusesLayout (busesLayout);
    processor->prepareToPlay (sampleRate, announcedBlockSize);
    return processor;
}

void EngineFixture::process (juce::AudioBuffer<float>& buffer)
{
    processor->processBlock (buffer, midi);
}

void EngineFixture::settle (int deliveredBlockSize)
{
    // The engines load on their own threads; a freshly installed one fades in over 50 ms.
    juce::Thread::sleep (250);

    const auto sampleRate = processor->getSampleRate();
    juce::AudioBuffer<float> silence (numInputs, deliveredBlockSize);
    // For example, 48000 Hz with 512-sample blocks gives 46 + 2 = 48 blocks, about 0.51 s; the +2
    // ensures at least two blocks however large the block is.
    const auto blocks = (int) (0.5 * sampleRate / deliveredBlockSize) + 2;
    for (int i = 0; i < blocks; ++i)
    {
        // Rendering happens in place, so the buffer is cleared every time; otherwise the outputs
        // in channels 0 and 1 would become the next block's input.
        silence.clear();
        process (silence);
    }
}

} // namespace brisquel::bench
