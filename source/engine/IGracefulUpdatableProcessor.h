#pragma once

#include "engine/ProcessorBase.h"

#include <atomic>

namespace brisquel
{

/** A processor that fades its content out, stays silent while the content is replaced on
    the message thread, and fades it back in.

    Fades move linearly in decibels, by whole blocks, over 50 ms; within a block the gain
    ramps linearly in amplitude. Only the message thread leaves FadingIn and Silent; only
    the audio thread leaves FadingOut.

    The audio thread never posts a message (posting may lock and allocate): when a fade-out
    ends it only flags the silence, and a message-thread watcher turns the flag into the
    asynchronous update that calls onBecomeSilent. The watcher polls every 5 ms, but only
    while a fade-out runs and blocks arrive; a fade-out that waits for the host to resume
    processing is looked after by the subclass's own periodic timer (checkForSilence), so an
    idle instance does not wake the message thread for it.

    onBecomeSilent is only ever called while the engine is silent: an update that arrives
    after the engine has left the silent state (because an earlier update already rebuilt
    it) is ignored, so the content that the audio thread runs is never replaced under it.

    Threads: processBlock on the audio thread (no lock, no allocation); prepareToPlay and
    releaseResources on the host's thread; startFadingOut, startFadingIn, the hooks and the
    asynchronous update on the message thread.
*/
class IGracefulUpdatableProcessor : public ProcessorBase,
                                    public juce::AsyncUpdater
{
public:
    enum class FadeState : int
    {
        FadingOut = 0,
        Silent = 1,
        FadingIn = 2
    };

    static constexpr float silenceDecibels = -48.0f;

    IGracefulUpdatableProcessor();
    ~IGracefulUpdatableProcessor() override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using ProcessorBase::processBlock;

    virtual bool isSilent() const;

    /** The fade length in samples at the current sample rate. */
    virtual int getFadingDuration() const;

    virtual void onStartFadingOut() {}
    virtual void onStartFadingIn() {}
    virtual void prepareToPlayImpl (double sampleRate, int maximumExpectedSamplesPerBlock) = 0;
    virtual void processBlockImpl (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) = 0;
    virtual void releaseResourcesImpl() {}
    void handleAsyncUpdate() override;
    virtual void onBecomeSilent() = 0;

    /** Message thread: from playing or fading in, starts a fade-out; otherwise does nothing. */
    void startFadingOut();

    /** Message thread: starts (or keeps) fading in, which is also the playing state. */
    void startFadingIn();

    FadeState getFadeState() const { return fadeState.load(); }

    /** Fade gain for a level in decibels: silence at or below -48 dB. */
    static float decibelsToGain (float decibels);

    /** floor(sample rate × 0.05): 2205 samples at 44.1 kHz. */
    static int fadingDurationFor (double sampleRate);

protected:
    /** Host thread, while no block is processed: silences the engine at once and lets the
        message thread call onBecomeSilent, as if a fade-out had just ended.
    */
    void becomeSilentNow();

    /** Message thread, from the subclass's periodic timer: posts the update for a fade-out
        that has ended, and watches closely again once blocks arrive during a fade-out.
    */
    void checkForSilence();

private:
    /** Polls for the end of a fade-out; stops once it has posted the update, or once no
        block has arrived for a while (the host stopped processing).
    */
    class SilenceWatcher : public juce::Timer
    {
    public:
        explicit SilenceWatcher (IGracefulUpdatableProcessor& ownerIn) : owner (ownerIn) {}
        void watch();
        void timerCallback() override;

    private:
        IGracefulUpdatableProcessor& owner;
        juce::uint32 blocksSeen = 0;
        int ticksWithoutBlocks = 0;
    };

    /** Message thread: posts the update when the audio thread has flagged the silence. */
    bool postUpdateIfSilenceReported();

    std::atomic<FadeState> fadeState { FadeState::FadingIn };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> fadeGainDecibels;
    std::atomic<bool> silenceReported { false };
    std::atomic<juce::uint32> blocksProcessed { 0 };   // audio thread counts; the watchers compare
    juce::uint32 blocksSeenByCheck = 0;
    SilenceWatcher silenceWatcher { *this };
};

} // namespace brisquel
