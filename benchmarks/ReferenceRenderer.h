#pragma once

#include "speakers/SpeakerLayout.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

class Convproc;

namespace brisquel::bench
{

/** The two ears' responses of every speaker of a layout (left ear in channel 0, right ear in
    channel 1), decoded from the embedded files and resampled like the framework does.
*/
std::vector<juce::AudioBuffer<float>> loadLayoutResponses (SpeakerLayoutID layoutId, double sampleRate);

/** Number of frames up to the last one that is not exactly zero in some channel (at least 1). */
int lengthWithoutSilentEnd (const juce::AudioBuffer<float>& response);

/** The same job as the rendering engine, done by zita-convolver: every speaker channel is
    convolved with its two ears' responses and summed into two outputs.

    Configured for a fair comparison: one partition level only (minimum partition = maximum
    partition = processing period), so the whole convolution runs in the calling thread with
    no helper threads and no latency, in uniform partitions of the given size. The library's
    smallest partition is 64 samples; host blocks shorter than the partition are collected
    until a period is full, which delays the output by one period minus one block.
*/
class ReferenceRenderer
{
public:
    /** With `skipSilentEnd`, each response is handed to the library without its run of exact
        zeros at the end (as the engine holds them); otherwise at its full resampled length.
    */
    ReferenceRenderer (SpeakerLayoutID layoutId, double sampleRate, int partitionSize, bool skipSilentEnd);
    ~ReferenceRenderer();

    /** Renders one host block in place: numSpeakers channels in, channels 0 and 1 out. */
    void process (juce::AudioBuffer<float>& buffer);

    /** Delay of the output against the engine's, in samples, for a given host block size. */
    int latencyFor (int hostBlockSize) const;

    int getPartitionSize() const { return partitionSize; }

    /** The library's limits on a single-level, zero-latency configuration. */
    static int smallestPartition();
    static int largestPartition();

private:
    std::unique_ptr<Convproc> convolver;
    int numSpeakers = 0;
    int partitionSize = 0;
    int fill = 0;    // samples of the current period already written
    int pending = 0; // rendered samples not given out yet
    juce::AudioBuffer<float> pendingOutput;
};

} // namespace brisquel::bench
