#include "PluginSupport.h"

#include "CpuClock.h"

namespace brisquel::bench
{

const juce::File& pluginBundle()
{
    static const juce::File file { juce::File (KELO_BENCHMARK_BUNDLE).getLinkedTarget() };
    return file;
}

double secondsUntilSound (juce::AudioPluginInstance& instance, int blockSize, double timeoutSeconds)
{
    juce::AudioBuffer<float> block (juce::jmax (2, instance.getTotalNumInputChannels()), blockSize);
    juce::MidiBuffer midi;
    juce::Random random (5);

    const auto start = wallSeconds();
    while (wallSeconds() - start < timeoutSeconds)
    {
        // Only the left speaker sounds: the right ear hears it once the rendering runs,
        // whereas a silent or passing-through plug-in leaves the right channel silent.
        block.clear();
        for (int i = 0; i < blockSize; ++i)
            block.setSample (0, i, 0.1f * (random.nextFloat() * 2.0f - 1.0f));

        instance.processBlock (block, midi);
        if (block.getMagnitude (1, 0, blockSize) > 1.0e-3f)
            return wallSeconds() - start;

        juce::Thread::sleep (1);
    }
    return -1.0;
}

} // namespace brisquel::bench
