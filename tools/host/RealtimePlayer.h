#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace brisquel::host
{

/** Plays a prepared VST3 instance in real time, as a DAW's audio device drives it: an audio
    thread calls the plug-in's process at the pace that the sample rate and the block sizes set,
    while the thread that owns the player (the host's message thread) stays free to run the
    message loop, so the plug-in's timers, fades and rebuilds interleave with the audio as they
    do in a DAW.

    The audio thread calls the plug-in's own IAudioProcessor::process with separate input and
    output buffers, as DAWs do, rather than the framework host's processBlock: that one fills
    its own channel lists on its first block, so allocations counted around a block would not
    all be the plug-in's. The transport stands still, so parameters set through the instance
    reach the plug-in through its edit controller on the message thread; automate() delivers
    a change the way hosts play automation, in the parameter changes of the next process
    call. The instance is prepared and released through the framework as usual.

    Threads: construction, start, stop, setBlockPattern and automate on the host's message
    thread; the client's functions on the audio thread.
*/
class RealtimePlayer : private juce::Thread
{
public:
    /** Feeds the audio thread and sees its results; called on the audio thread only, where it
        must neither allocate nor lock. */
    class Client
    {
    public:
        virtual ~Client() = default;

        /** Fills the main input bus's channels with the input that starts at the given sample
            of the playback (counted over every start and stop). */
        virtual void fillInput (juce::AudioBuffer<float>& input, juce::int64 position) = 0;

        /** Called right before and right after the plug-in's process; the output holds the
            main output bus's channels. */
        virtual void aboutToProcess() {}
        virtual void processed (const juce::AudioBuffer<float>& output, juce::int64 position) = 0;
    };

    RealtimePlayer (juce::AudioPluginInstance& instance, Client& client);
    ~RealtimePlayer() override;

    /** Starts the audio thread at the rate and the largest block size that the instance was
        prepared with; the sizes of the blocks repeat the pattern (each at most maxBlockSize).
        Throws std::runtime_error for an instance that is not a VST3 plug-in with one input
        and one output bus. */
    void start (double sampleRate, int maxBlockSize, const std::vector<int>& blockPattern);

    /** Stops the audio thread after its current block; the instance is then free for the
        host's calls (releaseResources, prepareToPlay). */
    void stop();

    bool isPlaying() const { return isThreadRunning(); }

    /** Changes the block sizes while playing, from the next block on. */
    void setBlockPattern (const std::vector<int>& blockPattern);

    /** Hands the plug-in a new value of the named parameter (as the text it shows for it) in
        the parameter changes of the next process call, at the block's first sample. Throws
        std::runtime_error for an unknown name or when too many changes are still waiting. */
    void automate (const juce::String& parameterName, const juce::String& valueText);

    /** The automated changes that the plug-in's process has received so far. */
    int getDeliveredChanges() const { return deliveredChanges.load(); }

    /** The samples played so far, over every start and stop. */
    juce::int64 getPosition() const { return position.load(); }

    /** Blocks that started later than their due time (the machine was too busy). */
    int getLateBlocks() const { return lateBlocks.load(); }

private:
    struct Vst3Process;
    class ParameterChangeList;

    /** A change on its way from the message thread to the audio thread. */
    struct PendingChange
    {
        juce::uint32 parameterId = 0;
        double normalisedValue = 0.0;
    };
    static constexpr int maxPendingChanges = 16;

    void run() override;
    void processBlock (int numSamples, juce::int64 at);
    void takePendingChanges();
    const std::vector<int>& publishPattern (const std::vector<int>& blockPattern);

    juce::AudioPluginInstance& instance;
    Client& client;

    double sampleRate = 48000.0;
    int maxBlockSize = 0;
    juce::AudioBuffer<float> input, output;
    std::unique_ptr<Vst3Process> vst3;

    // Patterns stay alive until the player dies, so the audio thread never sees one freed.
    std::vector<std::unique_ptr<const std::vector<int>>> patterns;
    std::atomic<const std::vector<int>*> currentPattern { nullptr };

    juce::AbstractFifo pendingChangesFifo { maxPendingChanges };
    std::array<PendingChange, maxPendingChanges> pendingChanges;

    std::atomic<juce::int64> position { 0 };
    std::atomic<int> lateBlocks { 0 };
    std::atomic<int> deliveredChanges { 0 };
};

} // namespace brisquel::host
