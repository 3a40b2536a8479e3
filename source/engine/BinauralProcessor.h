#pragma once

#include "engine/ProcessorBase.h"
#include "speakers/SpeakerLayout.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>
#include <vector>

namespace brisquel
{

/** One embedded impulse-response file: a two-channel WAV (left ear, right ear). */
struct IrBinaryMetaData
{
    const char* data;
    juce::int64 size;
};

/** A response resampled from `sourceRate` to `targetRate` exactly as the framework's
    convolution engine resamples what it loads (a ResamplingAudioSource over a
    MemoryAudioSource, round (length / ratio) frames), with its level correction for
    unnormalised responses (source / target). Any thread; allocates.
*/
juce::AudioBuffer<float> resampleLikeTheConvolutionEngine (const juce::AudioBuffer<float>& response,
                                                           double sourceRate,
                                                           double targetRate);

/** The impulse-response files of a layout, one per speaker in channel order.
    Throws std::runtime_error for an ID outside the catalogue's layouts 0 to 41.
*/
const std::vector<IrBinaryMetaData>& GetIRBinaryListOf (SpeakerLayoutID layoutId);

/** Decodes one file and appends two prepared convolution engines to `convolvers`:
    the left ear's first, then the right ear's. The responses are used untrimmed and
    unnormalised, so levels and delays between speakers stay as measured. Each response is
    resampled here exactly as the framework's engine would resample it and handed over
    without the run of exact zeros that ends it, which renders identically at a fraction of
    the cost; the engines finish loading in the background.

    With a `loaderQueue`, the engines load on that queue's thread, which must outlive them;
    without one, each engine loads on a thread of its own.

    Message thread (or wherever a processor is prepared); allocates. Throws
    std::runtime_error when the file cannot be decoded, so that no later speaker is ever
    paired with another speaker's responses.
*/
void LoadIR (juce::AudioFormatManager& formatManager,
             IrBinaryMetaData binary,
             double sampleRate,
             int maximumBlockSize,
             std::vector<std::unique_ptr<juce::dsp::Convolution>>& convolvers,
             juce::dsp::ConvolutionMessageQueue* loaderQueue = nullptr);

/** Builds the two convolution engines per speaker of a layout, in speaker order
    (left ear, right ear), loading on `loaderQueue` as LoadIR does. Message thread;
    allocates; throws for an unknown layout.
*/
std::vector<std::unique_ptr<juce::dsp::Convolution>> createConvolvers (SpeakerLayoutID layoutId,
                                                                      double sampleRate,
                                                                      int maximumBlockSize,
                                                                      juce::dsp::ConvolutionMessageQueue* loaderQueue = nullptr);

/** Renders the speaker channels of one layout to two binaural channels.

    Input channel i feeds speaker i: it is convolved with that speaker's left-ear response
    into output 0 and with its right-ear response into output 1, summed over the speakers.
    A dry/wet mixer (balanced rule, 0.05 s smoothing) switches between that wet sum and the
    dry input channels 0 and 1; the convolutions run in both states, so switching costs no
    reload and leaves no gap.

    The engines are prepared for chunks of `chunkSize` samples, whatever block size the host
    announces, and are fed host blocks of any length chunk by chunk. A zero-latency engine
    transforms its whole frame forwards and back on every call, however few samples the call
    brings, and multiplies through all of its partitions once per chunk: preparing it for a
    large announced maximum would make every small block expensive, and preparing it for a
    small one would multiply through many short partitions. 256 is the cheapest for blocks
    of 32 to 256 samples and stays close for larger ones (measurements in benchmarks/README.md).

    Threads: prepareToPlay, releaseResources and reset on the message thread (through the
    processing graph), never during a block; processBlock and setBypassed on the audio
    thread, which allocates nothing and takes no lock.
*/
class BinauralProcessor : public ProcessorBase
{
public:
    static constexpr int chunkSize = 256;

    explicit BinauralProcessor (SpeakerLayoutID layoutId);
    ~BinauralProcessor() override;

    const juce::String getName() const override { return "BinauralProcessor"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using ProcessorBase::processBlock;
    void reset() override;

    /** True switches the output to the dry input ("KELO On" off). Any thread. */
    void setBypassed (bool shouldBeBypassed);
    bool isBypassed() const;

    /** Audio thread, before a block: only the first `numSamples` samples of the next block
        carry audio (the main processor runs its graph at one fixed block size); the rest is
        left as it is. -1, the default: the whole block.
    */
    void setActiveSamples (int numSamples) { activeSamples = numSamples; }

    /** The engines' latency: 0 for these zero-latency engines, and without engines. */
    int getLatencySamples() const;

private:
    void processChunk (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, bool bypassedNow);
    void convolveSpeaker (const juce::AudioBuffer<float>& buffer, int speaker, int startSample, int numSamples);
    double nextWetMixProportion (int numSamples, bool bypassedNow) const;

    // One loader thread for all engines, started by the first prepare (declared first: it
    // outlives them). A thread per engine would cost a layout change one thread stop per
    // engine, each waiting out the loader's 10 ms poll.
    std::unique_ptr<juce::dsp::ConvolutionMessageQueue> loaderQueue;
    std::vector<std::unique_ptr<juce::dsp::Convolution>> convolvers;
    juce::dsp::DryWetMixer<float> dryWetMixer;
    std::atomic<bool> bypassed { false };
    double wetMixProportion = 1.0;
    int activeSamples = -1;
    juce::AudioBuffer<float> monoBuffer;
    juce::AudioBuffer<float> stereoBuffer;
    SpeakerLayoutID speakerLayoutId;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BinauralProcessor)
};

} // namespace brisquel
