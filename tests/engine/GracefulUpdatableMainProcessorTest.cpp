// The fade, silence, rebuild and fade-in cycle of the engine, with a stand-in main processor.
#include "engine/GracefulUpdatableMainProcessor.h"
#include "plugin/ApvtsManager.h"
#include "plugin/ParameterIds.h"
#include "plugin/SpeakerActivityManager.h"
#include "speakers/Utils.h"
#include "support/MessagePump.h"
#include "support/RealtimeGuard.h"
#include "support/TestProcessor.h"

#include <gtest/gtest.h>

#include <thread>

namespace brisquel
{
namespace
{
constexpr auto stereo = (SpeakerLayoutID) 0;
constexpr auto lfe = (SpeakerLayoutID) 40;
constexpr auto lfe2ch = (SpeakerLayoutID) 41;

/** Outputs a constant that names its layout, so a test hears which processor plays. */
class FakeMainProcessor : public IMainProcessor
{
public:
    explicit FakeMainProcessor (SpeakerLayoutID layoutIn) : layout (layoutIn) {}

    void prepareToPlay (double, int) override { ++prepares; }
    using IMainProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), levelOf (layout), buffer.getNumSamples());
    }

    static float levelOf (SpeakerLayoutID id) { return 0.1f + 0.01f * (float) (int) id; }

    SpeakerLayoutID layout;
    int prepares = 0;
};

struct FakeFactory : IMainProcessorFactory
{
    std::unique_ptr<IMainProcessor> create (juce::AudioProcessor*, ISpeakerActivityController*,
                                            const juce::AudioProcessor::BusesLayout&, SpeakerLayoutID id) override
    {
        built->push_back (id);
        if (*engine != nullptr)
            statesAtBuild->push_back ((*engine)->getFadeState());
        return std::make_unique<FakeMainProcessor> (id);
    }

    std::vector<SpeakerLayoutID>* built;
    std::vector<IGracefulUpdatableProcessor::FadeState>* statesAtBuild;
    std::unique_ptr<GracefulUpdatableMainProcessor>* engine;
};

struct EngineFixture
{
    EngineFixture()
    {
        auto factory = std::make_unique<FakeFactory>();
        factory->built = &built;
        factory->statesAtBuild = &statesAtBuild;
        factory->engine = &engine;
        engine = std::make_unique<GracefulUpdatableMainProcessor> (&parent, &speakers, std::move (factory));
        engine->setBusesLayout (createCanonicalBusesLayout (2, 2));
    }

    ~EngineFixture() { engine.reset(); }

    /** One block of ones; returns the output. */
    juce::AudioBuffer<float> process (int numSamples)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, numSamples);
        juce::MidiBuffer midi;
        engine->processBlock (buffer, midi);
        return buffer;
    }

    /** Blocks until the engine is silent; returns how many blocks it took. */
    int blocksUntilSilent (int blockSize, int limit = 100)
    {
        for (int block = 1; block <= limit; ++block)
        {
            process (blockSize);
            if (engine->isSilent())
                return block;
        }
        return -1;
    }

    /** Lets the message thread deliver the rebuild. */
    bool rebuild() { return test::pumpMessagesUntil ([this] { return ! engine->isSilent(); }); }

    void chooseLayout (const juce::String& name) { parameters.setParameterWithChoice (ParameterIds::channelConfig, name); }

    FakeMainProcessor* current() { return dynamic_cast<FakeMainProcessor*> (engine->getMainProcessor()); }

    test::TestProcessor parent;
    ApvtsManager parameters { parent, parent };
    SpeakerActivityManager speakers;
    std::vector<SpeakerLayoutID> built;
    std::vector<IGracefulUpdatableProcessor::FadeState> statesAtBuild;
    std::unique_ptr<GracefulUpdatableMainProcessor> engine;
};

/** Prepares on the message thread and plays the first main processor at full level. */
void startPlaying (EngineFixture& f, SpeakerLayoutID layout)
{
    f.engine->prepareToPlay (48000.0, 480);
    f.engine->setCurrentSpeakerLayout (layout);
    ASSERT_GT (f.blocksUntilSilent (480), 0);
    ASSERT_TRUE (f.rebuild());
    for (int i = 0; i < 6; ++i)
        f.process (480);
}

/** Runs `action` on the message thread after the engine's update has been posted and before
    it is delivered: a message that keeps re-posting itself always waits in the queue ahead
    of an update posted after it.
*/
void runOnceUpdatePosted (GracefulUpdatableMainProcessor& engine, std::function<void()> action, bool& done)
{
    juce::MessageManager::callAsync ([&engine, action, &done]
    {
        if (! engine.isUpdatePending())
        {
            runOnceUpdatePosted (engine, action, done);
            return;
        }

        action();
        done = true;
    });
}

/** Chooses a layout through "Channel Config" and waits for the engine's poll to request it. */
bool requestThroughTheParameter (EngineFixture& f, const juce::String& name, SpeakerLayoutID id)
{
    f.chooseLayout (name);
    return test::pumpMessagesUntil ([&] { return f.engine->getRequestedSpeakerLayout() == id; });
}
} // namespace

TEST (GracefulUpdate, FadeLengthAndGainLaw)
{
    EXPECT_EQ (IGracefulUpdatableProcessor::fadingDurationFor (44100.0), 2205);
    EXPECT_EQ (IGracefulUpdatableProcessor::fadingDurationFor (48000.0), 2400);
    EXPECT_EQ (IGracefulUpdatableProcessor::fadingDurationFor (96000.0), 4800);
    EXPECT_EQ (IGracefulUpdatableProcessor::fadingDurationFor (19.0), 0);
    EXPECT_EQ (IGracefulUpdatableProcessor::decibelsToGain (-48.0f), 0.0f);
    EXPECT_EQ (IGracefulUpdatableProcessor::decibelsToGain (-60.0f), 0.0f);
    EXPECT_NEAR (IGracefulUpdatableProcessor::decibelsToGain (-6.0f), 0.501187f, 1.0e-6f);
    EXPECT_EQ (IGracefulUpdatableProcessor::decibelsToGain (0.0f), 1.0f);
}

TEST (GracefulUpdate, PassesInputThroughUntilTheFirstBuild)
{
    EngineFixture f;
    f.engine->prepareToPlay (44100.0, 512);
    const auto out = f.process (512);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (out.getSample (0, i), 1.0f);
    EXPECT_EQ (f.engine->getMainProcessor(), nullptr);
}

TEST (GracefulUpdate, FadeOutTakesFiveBlocksAt44100And512ThenBuildsAndFadesIn)
{
    EngineFixture f;
    f.engine->prepareToPlay (44100.0, 512);
    f.engine->setCurrentSpeakerLayout (stereo);
    EXPECT_EQ (f.engine->getFadeState(), IGracefulUpdatableProcessor::FadeState::FadingOut);

    for (int block = 1; block <= 4; ++block)
    {
        f.process (512);
        EXPECT_FALSE (f.engine->isSilent()) << block;
    }
    const auto fifth = f.process (512);
    EXPECT_TRUE (f.engine->isSilent());
    EXPECT_NEAR (fifth.getSample (0, 511), 0.0f, 1.0e-3f);
    EXPECT_EQ (f.process (512).getMagnitude (0, 512), 0.0f);

    ASSERT_TRUE (f.rebuild());
    EXPECT_EQ (f.built, std::vector<SpeakerLayoutID> { stereo });
    ASSERT_NE (f.current(), nullptr);
    EXPECT_EQ (f.current()->prepares, 1);

    // Fading in over five blocks; the sixth plays the new processor at full level.
    juce::AudioBuffer<float> out;
    for (int block = 0; block < 6; ++block)
        out = f.process (512);
    EXPECT_NEAR (out.getSample (0, 511), FakeMainProcessor::levelOf (stereo), 1.0e-6f);
    EXPECT_EQ (f.engine->getFadeState(), IGracefulUpdatableProcessor::FadeState::FadingIn);
}

TEST (GracefulUpdate, OnlyTheLastOfSeveralChangesIsBuilt)
{
    EngineFixture f;
    f.engine->prepareToPlay (48000.0, 480);
    f.engine->setCurrentSpeakerLayout (stereo);
    f.process (480);
    f.engine->setCurrentSpeakerLayout (lfe);       // while fading out
    ASSERT_GT (f.blocksUntilSilent (480), 0);
    f.engine->setCurrentSpeakerLayout (lfe2ch);    // while silent
    ASSERT_TRUE (f.rebuild());
    EXPECT_EQ (f.built, std::vector<SpeakerLayoutID> { lfe2ch });
}

TEST (GracefulUpdate, TimerFollowsChannelConfigAndIgnoresAnUnchangedOrRevertedChoice)
{
    EngineFixture f;
    f.engine->prepareToPlay (48000.0, 480);

    // The first tick requests the chosen layout.
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return f.engine->getRequestedSpeakerLayout() == stereo; }));
    ASSERT_GT (f.blocksUntilSilent (480), 0);
    ASSERT_TRUE (f.rebuild());
    for (int i = 0; i < 6; ++i)
        f.process (480);

    // A change reverted before the next tick is never seen.
    f.chooseLayout ("LFE");
    f.chooseLayout ("Stereo");
    test::pumpMessages (250);
    EXPECT_EQ (f.engine->getFadeState(), IGracefulUpdatableProcessor::FadeState::FadingIn);

    f.chooseLayout ("LFE2ch");
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return f.engine->getRequestedSpeakerLayout() == lfe2ch; }));
    EXPECT_EQ (f.engine->getFadeState(), IGracefulUpdatableProcessor::FadeState::FadingOut);
    ASSERT_GT (f.blocksUntilSilent (480), 0);
    ASSERT_TRUE (f.rebuild());
    EXPECT_EQ (f.built, (std::vector<SpeakerLayoutID> { stereo, lfe2ch }));
}

TEST (GracefulUpdate, UnknownLayoutKeepsTheCurrentOne)
{
    EngineFixture f;
    f.engine->setCurrentSpeakerLayout (stereo);
    f.engine->setCurrentSpeakerLayout (SpeakerLayoutID::Invalid);
    EXPECT_EQ (f.engine->getRequestedSpeakerLayout(), stereo);
}

TEST (GracefulUpdate, PrepareDuringAFadeCompletesIt)
{
    EngineFixture f;
    f.engine->prepareToPlay (48000.0, 480);
    f.engine->setCurrentSpeakerLayout (stereo);
    f.process (480);
    f.engine->prepareToPlay (48000.0, 480);     // jumps to -48 dB
    f.process (480);
    EXPECT_TRUE (f.engine->isSilent());
    ASSERT_TRUE (f.rebuild());

    f.process (480);                           // part-way into the fade-in
    f.engine->prepareToPlay (48000.0, 480);     // jumps to 0 dB
    const auto out = f.process (480);
    EXPECT_NEAR (out.getSample (0, 0), FakeMainProcessor::levelOf (stereo), 1.0e-6f);
}

TEST (GracefulUpdate, PrepareFromAnotherThreadRebuildsOnTheMessageThreadOnlyWhenSettingsChange)
{
    EngineFixture f;
    f.engine->prepareToPlay (48000.0, 480);
    f.engine->setCurrentSpeakerLayout (stereo);
    ASSERT_GT (f.blocksUntilSilent (480), 0);
    ASSERT_TRUE (f.rebuild());
    auto* first = f.current();

    std::thread ([&] { f.engine->prepareToPlay (48000.0, 480); }).join();
    EXPECT_FALSE (f.engine->isSilent());
    EXPECT_EQ (f.current(), first);
    EXPECT_EQ (first->prepares, 1);

    std::thread ([&] { f.engine->prepareToPlay (96000.0, 256); }).join();
    EXPECT_TRUE (f.engine->isSilent());
    EXPECT_EQ (f.current(), first);             // not touched off the message thread
    ASSERT_TRUE (f.rebuild());
    EXPECT_NE (f.current(), nullptr);
    EXPECT_EQ (f.built.size(), 2u);
}

TEST (GracefulUpdate, PrepareOnTheMessageThreadRebuildsOnlyWhenTheBusesChange)
{
    EngineFixture f;
    startPlaying (f, stereo);
    auto* first = f.current();

    // Same buses, new rate: prepared again in place, still playing.
    f.engine->prepareToPlay (44100.0, 512);
    EXPECT_EQ (f.current(), first);
    EXPECT_EQ (first->prepares, 2);
    EXPECT_NEAR (f.process (512).getSample (0, 511), FakeMainProcessor::levelOf (stereo), 1.0e-6f);

    // New buses: the main processor no longer fits and is built again for them.
    const auto sixInputs = createCanonicalBusesLayout (6, 2);
    f.engine->setBusesLayout (sixInputs);
    f.engine->prepareToPlay (44100.0, 512);
    EXPECT_TRUE (f.engine->isSilent());
    ASSERT_TRUE (f.rebuild());
    EXPECT_EQ (f.built, (std::vector<SpeakerLayoutID> { stereo, stereo }));
    ASSERT_NE (f.current(), nullptr);
    EXPECT_EQ (f.current()->getBusesLayout(), sixInputs);
}

TEST (GracefulUpdate, AnUpdateDeliveredAfterTheRebuildReplacesNothing)
{
    EngineFixture f;
    startPlaying (f, stereo);
    auto* playing = f.current();

    // A stale silence update while the engine plays must not swap the processor that the
    // audio thread is running.
    f.engine->triggerAsyncUpdate();
    ASSERT_TRUE (test::deliverPostedMessages());
    EXPECT_EQ (f.current(), playing);
    EXPECT_EQ (f.built, std::vector<SpeakerLayoutID> { stereo });
}

TEST (GracefulUpdate, PrepareFromAnotherThreadBetweenThePostAndTheDeliveryOfTheRebuildBuildsOnceWhileSilent)
{
    using State = IGracefulUpdatableProcessor::FadeState;
    EngineFixture f;
    startPlaying (f, stereo);

    ASSERT_TRUE (requestThroughTheParameter (f, "LFE", lfe));
    ASSERT_GT (f.blocksUntilSilent (480), 0);

    // The host prepares (with new settings) after the update was posted, before it arrives.
    bool prepared = false;
    runOnceUpdatePosted (*f.engine, [&] { std::thread ([&] { f.engine->prepareToPlay (44100.0, 512); }).join(); }, prepared);
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return prepared; }));
    ASSERT_TRUE (test::deliverPostedMessages());   // the update posted before
    test::pumpMessages (100);

    EXPECT_EQ (f.built, (std::vector<SpeakerLayoutID> { stereo, lfe }));
    EXPECT_EQ (f.statesAtBuild, (std::vector<State> { State::Silent, State::Silent }));
    ASSERT_NE (f.current(), nullptr);
    EXPECT_EQ (f.current()->layout, lfe);
    EXPECT_EQ (f.engine->getFadeState(), State::FadingIn);
}

TEST (GracefulUpdate, AFadeOutThatWaitedForTheHostEndsInARebuildOnceBlocksArrive)
{
    EngineFixture f;
    startPlaying (f, stereo);

    // The host stops processing in the middle of a fade-out, for longer than the close watch.
    ASSERT_TRUE (requestThroughTheParameter (f, "LFE", lfe));
    f.process (480);
    test::pumpMessages (300);
    EXPECT_EQ (f.engine->getFadeState(), IGracefulUpdatableProcessor::FadeState::FadingOut);

    ASSERT_GT (f.blocksUntilSilent (480), 0);
    ASSERT_TRUE (f.rebuild());
    EXPECT_EQ (f.current()->layout, lfe);
}

TEST (GracefulUpdate, AudioThreadPathAllocatesNothingAndNeverLocks)
{
    EngineFixture f;
    f.engine->prepareToPlay (48000.0, 480);
    f.engine->setCurrentSpeakerLayout (stereo);
    juce::AudioBuffer<float> buffer (2, 480);
    juce::MidiBuffer midi;

    const test::RealtimeGuard guard;
    for (int block = 0; block < 20; ++block)   // fade-out into silence
    {
        buffer.clear();
        f.engine->processBlock (buffer, midi);
    }
    EXPECT_EQ (guard.allocations(), 0);
    EXPECT_EQ (guard.blockingLocks(), 0);
    EXPECT_TRUE (f.engine->isSilent());
}

} // namespace brisquel
