#include "FirstInstanceRun.h"

#include "HeadlessHost.h"
#include "SteadyOutput.h"
#include "support/MessagePump.h"

#include <stdexcept>

namespace brisquel::bench
{

namespace
{
constexpr int idleAfterStepMs = 300;
constexpr int editorSettleMs = 500;
constexpr int layoutChangeMs = 1500;
constexpr double renderedSecondsBeforeLayoutChanges = 1.0;
constexpr float steadyTolerance = 1.0e-5f;   // relative to the settled render's peak

/** Independent noise on both speakers, a quarter of full scale. */
juce::AudioBuffer<float> makeNoise (int numSamples)
{
    juce::AudioBuffer<float> noise (2, numSamples);
    juce::Random random (7);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < numSamples; ++i)
            noise.setSample (channel, i, 0.25f * (random.nextFloat() * 2.0f - 1.0f));
    return noise;
}
} // namespace

FirstInstanceRun::FirstInstanceRun (Options runOptions)
    : options (std::move (runOptions))
{
    const auto blocks = (int) std::ceil (options.longestPlaySeconds * options.sampleRate / options.blockSize);
    input = makeNoise (blocks * options.blockSize);
}

FirstInstanceRun::Result FirstInstanceRun::run()
{
    // A DAW has drawn text long before it loads a plug-in. This host has not: the title bar
    // of its window would make its own copy of the framework scan every installed font inside
    // the measured "show editor" step. The plug-in's copy keeps a font list of its own, which
    // it still builds while the instance is created.
    juce::Font::findAllTypefaceNames();

    test::pumpMessages (idleAfterStepMs);   // the probe's timer is running

    probe.startPhase ("create instance");
    juce::String error;
    instance = format.createInstanceFromDescription (options.plugin, options.sampleRate, options.blockSize, error);
    if (instance == nullptr)
        throw std::runtime_error ("cannot create the instance: " + error.toStdString());
    test::pumpMessages (idleAfterStepMs);

    if (options.editorBeforePrepare)
        openEditor();
    prepareAndPlay();
    if (! options.editorBeforePrepare)
        openEditor();

    changeLayout ("LFE");
    changeLayout ("Stereo");
    probe.finish();

    closeEditorAndStop();
    return analyse();
}

void FirstInstanceRun::openEditor()
{
    probe.startPhase ("create editor");
    editor.reset (instance->createEditorIfNeeded());
    if (editor == nullptr)
        throw std::runtime_error ("the plug-in gave no editor");
    test::pumpMessages (idleAfterStepMs);

    // Showing it attaches the plug-in's view, which then runs on this thread's run loop.
    probe.startPhase ("show editor");
    window = std::make_unique<juce::DocumentWindow> ("host", juce::Colours::black, 0, true);
    window->setContentNonOwned (editor.get(), true);
    window->setVisible (true);
    test::pumpMessages (editorSettleMs);
}

void FirstInstanceRun::prepareAndPlay()
{
    auto layout = instance->getBusesLayout();
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::stereo();
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();
    if (! instance->setBusesLayout (layout))
        throw std::runtime_error ("the plug-in refuses stereo in and out");

    const auto recordedBlocks = input.getNumSamples() / options.blockSize;
    recorder = std::make_unique<NoiseRecorder> (input, options.blockSize, recordedBlocks);
    player = std::make_unique<host::RealtimePlayer> (*instance, *recorder);

    probe.startPhase ("prepare and play");
    prepareStartMs = juce::Time::getMillisecondCounterHiRes();
    instance->setNonRealtime (false);
    instance->prepareToPlay (options.sampleRate, options.blockSize);
    player->start (options.sampleRate, options.blockSize, { options.blockSize });

    // Plays until the output has been rendered without a break for a while (the steady point
    // is found later, against a settled render), or until the recording is full.
    const auto renderedBlocksWanted = (int) std::ceil (renderedSecondsBeforeLayoutChanges * options.sampleRate / options.blockSize);
    test::pumpMessagesUntil ([&]
    {
        return recorder->getBlocksPlayed() >= recordedBlocks || recorder->getRenderedBlocksInARow() >= renderedBlocksWanted;
    }, (int) (1000.0 * options.longestPlaySeconds) + 5000);

    playedBeforeLayoutChanges = juce::jmin (recorder->getBlocksPlayed(), recordedBlocks);
}

void FirstInstanceRun::changeLayout (const juce::String& layoutName)
{
    probe.startPhase ("Channel Config -> " + layoutName);
    host::HeadlessHost::setParameter (*instance, "Channel Config", layoutName);
    test::pumpMessages (layoutChangeMs);
}

void FirstInstanceRun::closeEditorAndStop()
{
    player->stop();
    if (window != nullptr)
        window->clearContentComponent();
    window.reset();
    editor.reset();
    test::pumpMessages (50);
}

juce::AudioBuffer<float> FirstInstanceRun::renderSettled (int numBlocks)
{
    // The instance is back on "Stereo" and settled: a second of silence clears what the
    // engines hold, then the same input from its start.
    juce::AudioBuffer<float> block (2, options.blockSize);
    juce::MidiBuffer midi;
    const auto silentBlocks = (int) std::ceil (options.sampleRate / options.blockSize);
    for (int i = 0; i < silentBlocks; ++i)
    {
        block.clear();
        instance->processBlock (block, midi);
    }

    juce::AudioBuffer<float> reference (2, numBlocks * options.blockSize);
    for (int i = 0; i < numBlocks; ++i)
    {
        for (int channel = 0; channel < 2; ++channel)
            block.copyFrom (channel, 0, input, channel, i * options.blockSize, options.blockSize);
        instance->processBlock (block, midi);
        for (int channel = 0; channel < 2; ++channel)
            reference.copyFrom (channel, i * options.blockSize, block, channel, 0, options.blockSize);
    }
    return reference;
}

FirstInstanceRun::Result FirstInstanceRun::analyse()
{
    Result result;
    result.phases = probe.getPhases();

    const auto numBlocks = playedBeforeLayoutChanges;
    const auto reference = renderSettled (numBlocks);
    instance->releaseResources();

    // Steady must also have lasted: at least the last half second before the layout changes.
    const auto steady = findSteadyBlock (recorder->getRecording(), reference, options.blockSize, numBlocks, steadyTolerance);
    const auto halfSecondOfBlocks = (int) (0.5 * options.sampleRate / options.blockSize);
    if (steady >= 0 && steady <= numBlocks - halfSecondOfBlocks)
        result.steadyAfterPrepareMs = recorder->getBlockDoneMs (steady) - prepareStartMs;

    player.reset();
    recorder.reset();
    instance.reset();
    return result;
}

} // namespace brisquel::bench
