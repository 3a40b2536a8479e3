/*
 * Tests SpeakerActivityManager, which holds one activity record per speaker for each layout of the
 * two-channel edition. Solo operations and load change the records' isActive flags, and only the
 * solo operations notify listeners. updateGainLevel moves each record's gainLevel toward its flag,
 * one block at a time, on the audio-thread path. The tests cover the initial records, the solo
 * rules, listener bookkeeping, ramp timing and its guards, and the absence of allocation and
 * locking on that path. They also cover the saved document and how load treats input it does not
 * recognise.
 */
#include "plugin/SpeakerActivityManager.h"

#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <vector>

namespace brisquel
{
namespace
{
using Flags = std::vector<bool>;

// Copies each record's isActive in layout order, so a whole layout is compared in one expectation,
// e.g. {true, false} for Stereo with L30 on and R30 off.
Flags flagsOf (const SpeakerActivityManager& store, SpeakerLayoutID layoutId)
{
    Flags flags;
    for (const auto& record : store.getSpeakerActivities (layoutId))
        flags.push_back (record.isActive);
    return flags;
}

// Solo operations and load must leave these values unchanged; only updateGainLevel moves them.
std::vector<float> gainsOf (const SpeakerActivityManager& store, SpeakerLayoutID layoutId)
{
    std::vector<float> gains;
    for (const auto& record : store.getSpeakerActivities (layoutId))
        gains.push_back (record.gainLevel);
    return gains;
}

// Keeps every notified layout id in arrival order, so both the number of notifications and their
// layouts can be compared.
struct RecordingListener : ISpeakerActivityProvider::Listener
{
    void activityChanged (SpeakerLayoutID layoutId) override { calls.push_back (layoutId); }

    std::vector<SpeakerLayoutID> calls;
};

// Adds a failure naming the text if it is not well-formed XML, so a broken test document is
// reported as such.
std::unique_ptr<juce::XmlElement> parse (const char* text)
{
    auto document = juce::parseXML (juce::String (text));
    EXPECT_NE (document, nullptr) << text;
    return document;
}

constexpr auto stereo = SpeakerLayoutID::Stereo;
constexpr auto lfe2ch = SpeakerLayoutID::Lfe2ch;
} // namespace

TEST (SpeakerActivityManager, NewStoreHoldsEveryValidLayoutActiveAtZeroGain)
{
    SpeakerActivityManager store;

    for (const auto& layout : getValidSpeakerLayouts (Edition::TwoChannel))
    {
        SCOPED_TRACE (layout.name);
        const auto records = store.getSpeakerActivities (layout.id);
        ASSERT_EQ (records.size(), layout.speakers.size());
        // The mutable view starts at the same address, so both accessors expose the same storage
        // rather than a copy.
        EXPECT_EQ (store.getMutableSpeakerActivities (layout.id).begin(), records.begin());

        for (size_t i = 0; i < records.size(); ++i)
        {
            EXPECT_EQ (records[i].speaker.id, layout.speakers[i].id);
            EXPECT_EQ (records[i].speaker.label, layout.speakers[i].label);
            EXPECT_TRUE (records[i].isActive);
            EXPECT_EQ (records[i].gainLevel, 0.0f);
            EXPECT_TRUE (store.isActive (layout.id, layout.speakers[i].id));
        }
    }

    // Layouts outside the edition have no records, rather than records made on demand.
    for (auto id : { SpeakerLayoutID::Surround51, SpeakerLayoutID::Invalid, static_cast<SpeakerLayoutID> (99) })
    {
        EXPECT_TRUE (store.getSpeakerActivities (id).empty());
        EXPECT_TRUE (store.getMutableSpeakerActivities (id).empty());
    }
}

// isActive throws this exact runtime_error for any pair missing from the store: a speaker the
// layout lacks, an invalid speaker, or a layout outside the edition.
TEST (SpeakerActivityManager, IsActiveThrowsForASpeakerTheLayoutLacks)
{
    SpeakerActivityManager store;

    const std::pair<SpeakerLayoutID, SpeakerID> pairs[] = {
        { stereo, SpeakerID::C },
        { stereo, SpeakerID::Invalid },
        { SpeakerLayoutID::Lfe, SpeakerID::LFEL40 },
        { SpeakerLayoutID::Surround51, SpeakerID::L30 },
    };

    for (const auto& [layoutId, speakerId] : pairs)
    {
        try
        {
            store.isActive (layoutId, speakerId);
            ADD_FAILURE() << "no exception for speaker " << (int) speakerId;
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ (error.what(), "Unexpected layoutId and speakerId pair is specified");
        }
    }
}

TEST (SpeakerActivityManager, SoloOperationsFollowTheClickRulesAndAlwaysNotify)
{
    enum class Operation { set, add, toggle };

    struct Step
    {
        Operation operation;
        SpeakerID speaker;
        Flags expected; // L30, R30
    };

    // Starting with both speakers on, toggle solos the speaker it names, and toggling the only
    // active speaker turns every speaker back on. set solos exclusively and add turns a speaker on
    // without muting the others. A speaker the layout lacks counts as inactive: toggling it from
    // {true, false} mutes both, and toggling again with none active turns both back on.
    const Step steps[] = {
        { Operation::toggle, SpeakerID::L30, { true, false } },
        { Operation::toggle, SpeakerID::L30, { true, true } },
        { Operation::set, SpeakerID::R30, { false, true } },
        { Operation::add, SpeakerID::L30, { true, true } },
        { Operation::toggle, SpeakerID::R30, { false, true } },
        { Operation::toggle, SpeakerID::L30, { true, false } }, // an inactive speaker takes the solo
        { Operation::add, SpeakerID::L30, { true, false } },    // no change, still notifies
        { Operation::set, SpeakerID::L30, { true, false } },
        // Speakers the layout lacks.
        { Operation::add, SpeakerID::C, { true, false } },
        { Operation::toggle, SpeakerID::C, { false, false } },
        { Operation::toggle, SpeakerID::C, { true, true } },
        { Operation::set, SpeakerID::C, { false, false } },
    };

    SpeakerActivityManager store;
    RecordingListener listener;
    store.addSpeakerActivityListener (&listener);

    for (size_t i = 0; i < std::size (steps); ++i)
    {
        SCOPED_TRACE ("step " + std::to_string (i));
        const auto& step = steps[i];

        switch (step.operation)
        {
            case Operation::set:    store.setSolo (stereo, step.speaker); break;
            case Operation::add:    store.addSolo (stereo, step.speaker); break;
            case Operation::toggle: store.toggleSolo (stereo, step.speaker); break;
        }

        EXPECT_EQ (flagsOf (store, stereo), step.expected);
        // Exactly one notification per operation, even for steps that change nothing: after step i
        // the listener holds i + 1 Stereo calls.
        EXPECT_EQ (listener.calls, std::vector<SpeakerLayoutID> (i + 1, stereo));
    }

    // Other layouts keep their own state; the gains are the audio thread's to move.
    EXPECT_EQ (flagsOf (store, lfe2ch), (Flags { true, true }));
    EXPECT_EQ (flagsOf (store, SpeakerLayoutID::Lfe), (Flags { true }));
    EXPECT_EQ (gainsOf (store, stereo), (std::vector<float> { 0.0f, 0.0f }));

    store.removeSpeakerActivityListener (&listener);
}

// A null listener and a second add of the same listener are ignored, and a listener may remove
// itself from inside its own callback without disturbing the others' calls.
TEST (SpeakerActivityManager, ListenersAreHeldOnceAndMayLeaveDuringANotification)
{
    struct LeavingListener : RecordingListener
    {
        explicit LeavingListener (SpeakerActivityManager& s) : store (s) {}

        void activityChanged (SpeakerLayoutID layoutId) override
        {
            RecordingListener::activityChanged (layoutId);
            // Removes itself while the store is in the middle of notifying, so it receives only
            // the first change.
            store.removeSpeakerActivityListener (this);
        }

        SpeakerActivityManager& store;
    };

    SpeakerActivityManager store;
    RecordingListener staying, removed;
    LeavingListener leaving { store };

    store.addSpeakerActivityListener (nullptr);
    store.addSpeakerActivityListener (&staying);
    store.addSpeakerActivityListener (&staying);
    store.addSpeakerActivityListener (&leaving);
    store.addSpeakerActivityListener (&removed);
    store.removeSpeakerActivityListener (&removed);
    store.removeSpeakerActivityListener (nullptr);

    // Two changes to LFE2ch, so each listener's call count shows how many notifications it
    // received.
    store.setSolo (lfe2ch, SpeakerID::LFEL40);
    store.addSolo (lfe2ch, SpeakerID::LFER40);

    EXPECT_EQ (staying.calls, (std::vector<SpeakerLayoutID> { lfe2ch, lfe2ch }));
    EXPECT_EQ (leaving.calls, (std::vector<SpeakerLayoutID> { lfe2ch }));
    EXPECT_TRUE (removed.calls.empty());

    store.removeSpeakerActivityListener (&staying);
}

TEST (SpeakerActivityManager, GainSwingsFullyInATenthOfASecondAtTheGivenRate)
{
    struct Case
    {
        double sampleRate;
        int blockSize;
        int blocksForFullSwing;
    };

    const Case cases[] = { { 48000.0, 480, 10 }, { 96000.0, 480, 20 }, { 44100.0, 441, 10 }, { 44100.0, 512, 9 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.sampleRate) + " Hz, " + juce::String (c.blockSize));
        SpeakerActivityManager store;
        auto& record = store.getMutableSpeakerActivities (stereo)[0];
        // The share of a full 0-to-1 swing covered per block when a swing takes 0.1 s. For
        // example, 480 / 48000 = 0.01 s gives a step of 0.1 and 10 blocks, while 512 / 44100 gives
        // about 0.1161, so 8 blocks reach about 0.929 and the ninth stops at 1.
        const auto step = (float) (c.blockSize / c.sampleRate / 0.1);

        for (auto active : { true, false })
        {
            record.isActive = active;
            auto expectedStart = active ? 0.0f : 1.0f;

            for (int block = 1; block <= c.blocksForFullSwing; ++block)
            {
                // Returns the gain at the block's start and end and stores the end in the record,
                // so the next call starts where this one ended.
                const auto [start, end] = store.updateGainLevel (record, c.sampleRate, c.blockSize);
                // Earlier blocks land on whole multiples of the step; the last one lands exactly
                // on the target instead of overshooting.
                const auto expectedEnd = block == c.blocksForFullSwing ? (active ? 1.0f : 0.0f)
                                                                       : (active ? block * step : 1.0f - block * step);
                EXPECT_EQ (start, expectedStart) << "block " << block;
                EXPECT_NEAR (end, expectedEnd, 1.0e-5f) << "block " << block;
                EXPECT_EQ (record.gainLevel, end);
                expectedStart = end;
            }

            // Exactly at the target: flat from then on.
            const auto target = active ? 1.0f : 0.0f;
            EXPECT_EQ (expectedStart, target);
            // Once at the target, both ends equal it, so the block is applied with a constant
            // gain.
            EXPECT_EQ (store.updateGainLevel (record, c.sampleRate, c.blockSize), std::make_pair (target, target));
        }
    }
}

TEST (SpeakerActivityManager, GainFollowsTheLatestFlagAndStopsAtTheEnds)
{
    SpeakerActivityManager store;
    auto& record = store.getMutableSpeakerActivities (stereo)[1];

    record.gainLevel = 0.95f;
    // 0.95 + 0.1 would pass 1, so the end is held at 1.
    EXPECT_EQ (store.updateGainLevel (record, 48000.0, 480), std::make_pair (0.95f, 1.0f));

    record.gainLevel = 0.3f;
    record.isActive = false;
    const auto [start, end] = store.updateGainLevel (record, 48000.0, 480);
    EXPECT_EQ (start, 0.3f);
    // 0.3 - 0.1, compared loosely because of float rounding.
    EXPECT_NEAR (end, 0.2f, 1.0e-6f);

    record.gainLevel = 0.05f;
    // 0.05 - 0.1 would fall below 0, so the end is held at 0, and the next call stays flat at 0.
    EXPECT_EQ (store.updateGainLevel (record, 48000.0, 480), std::make_pair (0.05f, 0.0f));
    EXPECT_EQ (store.updateGainLevel (record, 48000.0, 480), std::make_pair (0.0f, 0.0f));
}

TEST (SpeakerActivityManager, GainHoldsStillWithoutAUsableTimeBase)
{
    struct Case
    {
        double sampleRate;
        int numSamples;
    };

    // A NaN, negative or zero sample rate and a negative or zero sample count give no usable step,
    // so the gain must hold at 0.5 in both directions.
    const Case cases[] = {
        { std::numeric_limits<double>::quiet_NaN(), 480 },
        { -48000.0, 480 },
        { 48000.0, -480 },
        { 48000.0, 0 },
        { 0.0, 0 },
    };

    SpeakerActivityManager store;
    auto& record = store.getMutableSpeakerActivities (stereo)[0];
    record.gainLevel = 0.5f;

    for (auto active : { true, false })
    {
        record.isActive = active;

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.sampleRate) + " Hz, " + juce::String (c.numSamples));
            EXPECT_EQ (store.updateGainLevel (record, c.sampleRate, c.numSamples), std::make_pair (0.5f, 0.5f));
            EXPECT_EQ (record.gainLevel, 0.5f);
        }
    }
}

TEST (SpeakerActivityManager, AudioThreadPathNeitherAllocatesNorLocks)
{
    SpeakerActivityManager store;
    store.setSolo (stereo, SpeakerID::L30);
    // The calls go through the ISpeakerActivityController interface rather than the concrete
    // class.
    ISpeakerActivityController& controller = store;

    const test::RealtimeGuard guard;
    float sum = 0.0f;

    // Surround51 has no records, so its inner loop never runs. At 48000 Hz and 480 samples the
    // step is 0.1 a block, so each rising speaker sums 0.1 + ... + 1.0 = 5.5 over the first ten
    // blocks and 10 over the last ten: 4 × 15.5 = 62.
    for (int block = 0; block < 20; ++block)
        for (auto layoutId : { stereo, SpeakerLayoutID::Lfe, lfe2ch, SpeakerLayoutID::Surround51 })
            for (auto& record : controller.getMutableSpeakerActivities (layoutId))
                sum += controller.updateGainLevel (record, 48000.0, 480).second;

    // The guard must record no allocation and no blocking lock anywhere on the loop's path.
    EXPECT_EQ (guard.allocations(), 0);
    EXPECT_EQ (guard.blockingLocks(), 0);
    // L30, LFE, LFEL40 and LFER40 rise 0.1 a block to 1, then stay; R30 stays muted.
    EXPECT_NEAR (sum, 4.0f * (5.5f + 10.0f), 1.0e-4f);
}

TEST (SpeakerActivityManager, SaveWritesEveryLayoutBySpeakerLabel)
{
    SpeakerActivityManager store;
    store.setSolo (lfe2ch, SpeakerID::LFER40);

    // Layouts appear in edition order, each speaker is named by its LABEL, and ACTIVE is written
    // as 1 or 0. Soloing LFER40 leaves LFEL40 as the only 0.
    const auto text = store.save()->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine());
    EXPECT_EQ (text, "<SPEAKER-ACTIVITY>"
                     "<SPEAKER-LAYOUT LABEL=\"Stereo\">"
                     "<SPEAKER LABEL=\"L30\" ACTIVE=\"1\"/><SPEAKER LABEL=\"R30\" ACTIVE=\"1\"/>"
                     "</SPEAKER-LAYOUT>"
                     "<SPEAKER-LAYOUT LABEL=\"LFE\"><SPEAKER LABEL=\"LFE\" ACTIVE=\"1\"/></SPEAKER-LAYOUT>"
                     "<SPEAKER-LAYOUT LABEL=\"LFE2ch\">"
                     "<SPEAKER LABEL=\"LFEL40\" ACTIVE=\"0\"/><SPEAKER LABEL=\"LFER40\" ACTIVE=\"1\"/>"
                     "</SPEAKER-LAYOUT>"
                     "</SPEAKER-ACTIVITY>");
}

TEST (SpeakerActivityManager, LoadRestoresWhatSaveWrote)
{
    SpeakerActivityManager saved;
    saved.setSolo (stereo, SpeakerID::R30);
    saved.setSolo (SpeakerLayoutID::Lfe, SpeakerID::C); // mutes the only speaker
    saved.setSolo (lfe2ch, SpeakerID::LFEL40);

    SpeakerActivityManager restored;
    restored.setSolo (stereo, SpeakerID::L30); // the opposite, so both directions are restored
    RecordingListener listener;
    restored.addSpeakerActivityListener (&listener);

    // The listener stays silent, so load applies flags without notifying.
    restored.load (saved.save().get());

    for (const auto& layout : getValidSpeakerLayouts (Edition::TwoChannel))
        EXPECT_EQ (flagsOf (restored, layout.id), flagsOf (saved, layout.id)) << layout.name;

    EXPECT_TRUE (listener.calls.empty());
    // The text of the two saves must match, which also covers speakers the flag loop compares only
    // through flagsOf.
    EXPECT_EQ (saved.save()->toString(), restored.save()->toString());
    restored.removeSpeakerActivityListener (&listener);
}

// The root and the tags must match exactly, with case, and layouts and speakers are matched by
// LABEL. ACTIVE takes only 0, 1, true or false, and a later element for the same speaker overrides
// an earlier one. Unknown elements and text are ignored, and an unknown layout does not stop the
// layouts after it.
TEST (SpeakerActivityManager, LoadSkipsWhatItDoesNotRecognise)
{
    struct Case
    {
        const char* name;
        const char* document;
        Flags stereoFlags;
        Flags lfe2chFlags;
    };

    // Every store starts with Stereo {L30 on, R30 off} and LFE2ch all on.
    const Case cases[] = {
        { "another root", R"(<PLUGIN><SPEAKER-LAYOUT LABEL="Stereo"><SPEAKER LABEL="R30" ACTIVE="1"/></SPEAKER-LAYOUT></PLUGIN>)", { true, false }, { true, true } },
        { "root in lower case", R"(<speaker-activity><SPEAKER-LAYOUT LABEL="Stereo"><SPEAKER LABEL="R30" ACTIVE="1"/></SPEAKER-LAYOUT></speaker-activity>)", { true, false }, { true, true } },
        { "layout tag in lower case", R"(<SPEAKER-ACTIVITY><speaker-layout LABEL="Stereo"><SPEAKER LABEL="R30" ACTIVE="1"/></speaker-layout></SPEAKER-ACTIVITY>)", { true, false }, { true, true } },
        { "speaker tag in lower case", R"(<SPEAKER-ACTIVITY><SPEAKER-LAYOUT LABEL="Stereo"><speaker LABEL="R30" ACTIVE="1"/></SPEAKER-LAYOUT></SPEAKER-ACTIVITY>)", { true, false }, { true, true } },
        { "unknown layout name", R"(<SPEAKER-ACTIVITY><SPEAKER-LAYOUT LABEL="stereo"><SPEAKER LABEL="R30" ACTIVE="1"/></SPEAKER-LAYOUT></SPEAKER-ACTIVITY>)", { true, false }, { true, true } },
        { "no layout name", R"(<SPEAKER-ACTIVITY><SPEAKER-LAYOUT><SPEAKER LABEL="R30" ACTIVE="1"/></SPEAKER-LAYOUT></SPEAKER-ACTIVITY>)", { true, false }, { true, true } },
        { "layout of another edition", R"(<SPEAKER-ACTIVITY><SPEAKER-LAYOUT LABEL="5.1ch"><SPEAKER LABEL="R30" ACTIVE="1"/><SPEAKER LABEL="L30" ACTIVE="0"/></SPEAKER-LAYOUT></SPEAKER-ACTIVITY>)", { true, false }, { true, true } },
        { "speaker the layout lacks", R"(<SPEAKER-ACTIVITY><SPEAKER-LAYOUT LABEL="Stereo"><SPEAKER LABEL="r30" ACTIVE="1"/><SPEAKER LABEL="C" ACTIVE="0"/><SPEAKER ACTIVE="0"/></SPEAKER-LAYOUT></SPEAKER-ACTIVITY>)", { true, false }, { true, true } },
        { "flag missing or unreadable", R"(<SPEAKER-ACTIVITY><SPEAKER-LAYOUT LABEL="Stereo"><SPEAKER LABEL="L30"/><SPEAKER LABEL="L30" ACTIVE=""/><SPEAKER LABEL="L30" ACTIVE="no"/><SPEAKER LABEL="R30" ACTIVE="yes"/><SPEAKER LABEL="R30" ACTIVE="2"/><SPEAKER LABEL="R30" ACTIVE="nan"/><SPEAKER LABEL="R30" ACTIVE="10"/></SPEAKER-LAYOUT></SPEAKER-ACTIVITY>)", { true, false }, { true, true } },
        { "other tags and text between", R"(<SPEAKER-ACTIVITY>noise<FOO/><SPEAKER-LAYOUT LABEL="Stereo">noise<BAR LABEL="L30" ACTIVE="0"/><SPEAKER LABEL="R30" ACTIVE="1"/></SPEAKER-LAYOUT></SPEAKER-ACTIVITY>)", { true, true }, { true, true } },
        { "later element wins", R"(<SPEAKER-ACTIVITY><SPEAKER-LAYOUT LABEL="Stereo"><SPEAKER LABEL="R30" ACTIVE="0"/><SPEAKER LABEL="R30" ACTIVE="1"/><SPEAKER LABEL="L30" ACTIVE="0"/></SPEAKER-LAYOUT></SPEAKER-ACTIVITY>)", { false, true }, { true, true } },
        { "good layout after a bad one", R"(<SPEAKER-ACTIVITY><SPEAKER-LAYOUT LABEL="Nowhere"><SPEAKER LABEL="L30" ACTIVE="0"/></SPEAKER-LAYOUT><SPEAKER-LAYOUT LABEL="LFE2ch"><SPEAKER LABEL="LFER40" ACTIVE="0"/></SPEAKER-LAYOUT></SPEAKER-ACTIVITY>)", { true, false }, { true, false } },
        { "spelled-out flags", R"(<SPEAKER-ACTIVITY><SPEAKER-LAYOUT LABEL="Stereo"><SPEAKER LABEL="L30" ACTIVE="false"/><SPEAKER LABEL="R30" ACTIVE="true"/></SPEAKER-LAYOUT></SPEAKER-ACTIVITY>)", { false, true }, { true, true } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SpeakerActivityManager store;
        // Gives Stereo {true, false}, so a document that wrongly turned R30 on or L30 off shows up
        // in the Stereo flags.
        store.setSolo (stereo, SpeakerID::L30);
        RecordingListener listener;
        store.addSpeakerActivityListener (&listener);

        const auto document = parse (c.document);
        store.load (document.get());

        EXPECT_EQ (flagsOf (store, stereo), c.stereoFlags);
        EXPECT_EQ (flagsOf (store, lfe2ch), c.lfe2chFlags);
        EXPECT_EQ (flagsOf (store, SpeakerLayoutID::Lfe), (Flags { true }));
        EXPECT_EQ (gainsOf (store, stereo), (std::vector<float> { 0.0f, 0.0f }));
        // load must not notify even in the cases where it does change flags.
        EXPECT_TRUE (listener.calls.empty());
        store.removeSpeakerActivityListener (&listener);
    }
}

} // namespace brisquel
