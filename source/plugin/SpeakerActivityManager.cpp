/*
 * Keeps, for each speaker layout of the two-channel edition, a fixed list of speaker records whose
 * active flags the solo operations rewrite and whose gains the audio thread ramps towards those
 * flags. The message thread edits flags through setSolo, addSolo and toggleSolo, each of which
 * then tells every listener which layout changed. The audio thread fetches a layout's records and
 * calls updateGainLevel once per record and block, getting the gains to fade between. save and
 * load carry the flags through an XML document keyed by layout name and speaker label rather than
 * by id.
 */
#include "plugin/SpeakerActivityManager.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace brisquel
{
namespace
{
const juce::String tagSpeakerActivity { "SPEAKER-ACTIVITY" };
const juce::String tagSpeakerLayout { "SPEAKER-LAYOUT" };
const juce::String tagSpeaker { "SPEAKER" };
const juce::String attrLabel { "LABEL" };
const juce::String attrActive { "ACTIVE" };

/** Seconds of audio over which a speaker's gain swings fully between 0 and 1. */
constexpr double gainSwingSeconds = 0.1;

/** The "ACTIVE" flag, when it is one that save writes ("1", "0") or a plain boolean word.
    Anything else is no flag at all, so that damaged data mutes nothing.
*/
std::optional<bool> readActiveFlag (const juce::XmlElement& speakerElement)
{
    // Trimming lets " 1 " or "TRUE" through; an empty or missing attribute gives nullopt, so the
    // speaker's flag stays as it was.
    const auto text = speakerElement.getStringAttribute (attrActive).trim();

    if (text == "1" || text.equalsIgnoreCase ("true"))
        return true;

    if (text == "0" || text.equalsIgnoreCase ("false"))
        return false;

    return std::nullopt;
}

/** Tags compare case-sensitively, as XML defines them (the framework's hasTagName does not). */
bool hasExactTag (const juce::XmlElement& element, const juce::String& tag)
{
    return element.getTagName() == tag;
}

// Returns the first record whose label matches, or null; the view refers to the stored records, so
// writing through the pointer changes the kept flag.
template <typename Record>
Record* findRecord (ISpeakerActivityProvider::View<Record> records, const juce::String& label)
{
    for (auto& record : records)
        if (record.speaker.label == label)
            return &record;

    return nullptr;
}
} // namespace

SpeakerActivityManager::SpeakerActivityManager()
{
    // Each list is sized once here and never resized, so the record addresses behind the views
    // handed out stay valid for the manager's lifetime.
    for (const auto& layout : getValidSpeakerLayouts (Edition::TwoChannel))
    {
        auto list = std::make_unique<SpeakerActivityList> (layout.speakers.size());

        for (size_t i = 0; i < layout.speakers.size(); ++i)
        {
            (*list)[i].speaker = layout.speakers[i];
            (*list)[i].isActive = true;
        }

        activities.emplace (layout.id, std::move (list));
    }
}

SpeakerActivityManager::~SpeakerActivityManager() = default;

//==============================================================================
void SpeakerActivityManager::addSpeakerActivityListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.add (listener);
}

void SpeakerActivityManager::removeSpeakerActivityListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.remove (listener);
}

bool SpeakerActivityManager::isActive (SpeakerLayoutID layoutId, SpeakerID speakerId) const
{
    // An unknown layout gives an empty view, so it reaches the throw just as an unknown speaker
    // does.
    for (const auto& record : getSpeakerActivities (layoutId))
        if (record.speaker.id == speakerId)
            return record.isActive;

    throw std::runtime_error ("Unexpected layoutId and speakerId pair is specified");
}

SpeakerActivityManager::ConstSpeakerActivities SpeakerActivityManager::getSpeakerActivities (SpeakerLayoutID layoutId) const
{
    const auto found = activities.find (layoutId);

    if (found == activities.end())
        return {};

    return { found->second->data(), found->second->size() };
}

SpeakerActivityManager::MutableSpeakerActivities SpeakerActivityManager::getMutableSpeakerActivities (SpeakerLayoutID layoutId)
{
    const auto found = activities.find (layoutId);

    if (found == activities.end())
        return {};

    return { found->second->data(), found->second->size() };
}

//==============================================================================
void SpeakerActivityManager::setSolo (SpeakerLayoutID layoutId, SpeakerID speakerId)
{
    // A speakerId that is not in the layout leaves every speaker inactive; listeners are told even
    // for an unknown layout where nothing changed.
    for (auto& record : getMutableSpeakerActivities (layoutId))
        record.isActive = (record.speaker.id == speakerId);

    notifyListeners (layoutId);
}

void SpeakerActivityManager::addSolo (SpeakerLayoutID layoutId, SpeakerID speakerId)
{
    // Other speakers keep their flags, so repeated calls build up a set of soloed speakers.
    for (auto& record : getMutableSpeakerActivities (layoutId))
        if (record.speaker.id == speakerId)
            record.isActive = true;

    notifyListeners (layoutId);
}

void SpeakerActivityManager::toggleSolo (SpeakerLayoutID layoutId, SpeakerID speakerId)
{
    const auto records = getMutableSpeakerActivities (layoutId);

    // Example with L, R and C all active: toggling L finds R active, so only L stays on; toggling
    // L again finds no other active speaker, so all three come back on.
    const auto anotherIsActive = std::any_of (records.begin(), records.end(), [speakerId] (const SpeakerActivity& record)
                                              { return record.speaker.id != speakerId && record.isActive; });

    for (auto& record : records)
        record.isActive = anotherIsActive ? (record.speaker.id == speakerId) : true;

    notifyListeners (layoutId);
}

void SpeakerActivityManager::notifyListeners (SpeakerLayoutID layoutId)
{
    listeners.call ([layoutId] (Listener& listener) { listener.activityChanged (layoutId); });
}

//==============================================================================
std::pair<float, float> SpeakerActivityManager::updateGainLevel (SpeakerActivity& activity, double sampleRate, int numSamples)
{
    // The pair is the gain at the start and at the end of this block, for the caller to fade
    // across it.
    const auto start = activity.gainLevel.load();
    const auto target = activity.isActive ? 1.0f : 0.0f;

    if (start == target)
        return { start, start };

    // Example: 480 samples at 48000 Hz is 0.01 s, so step is 0.1; a speaker going from muted to
    // active reaches gain 0.1 after this block and 1 after ten such blocks.
    const auto step = ((double) numSamples / sampleRate) / gainSwingSeconds;

    // No time base (or a negative one) would turn the gain into NaN or run it backwards.
    if (! (step > 0.0))
        return { start, start };

    // The flag may have changed since the check above; ramp towards its latest value.
    const auto end = activity.isActive ? juce::jmin ((float) (start + step), 1.0f)
                                       : juce::jmax ((float) (start - step), 0.0f);

    activity.gainLevel.exchange (end);
    return { start, end };
}

//==============================================================================
std::unique_ptr<juce::XmlElement> SpeakerActivityManager::save() const
{
    auto document = std::make_unique<juce::XmlElement> (tagSpeakerActivity);

    for (const auto& [layoutId, list] : activities)
    {
        auto* layoutElement = document->createNewChildElement (tagSpeakerLayout);
        // Layouts are written by name, so the document does not depend on numeric ids; the map
        // walk orders them by id.
        layoutElement->setAttribute (attrLabel, getSpeakerLayout (layoutId).name);

        for (const auto& record : *list)
        {
            auto* speakerElement = layoutElement->createNewChildElement (tagSpeaker);
            speakerElement->setAttribute (attrLabel, record.speaker.label);
            // The integer form writes "1" or "0", both of which readActiveFlag reads back.
            speakerElement->setAttribute (attrActive, record.isActive ? 1 : 0);
        }
    }

    return document;
}

void SpeakerActivityManager::load (const juce::XmlElement* document)
{
    // A missing document or one with another root tag changes nothing.
    if (document == nullptr || ! hasExactTag (*document, tagSpeakerActivity))
        return;

    for (const auto* layoutElement : document->getChildIterator())
        if (hasExactTag (*layoutElement, tagSpeakerLayout))
            loadLayout (*layoutElement);
}

void SpeakerActivityManager::loadLayout (const juce::XmlElement& layoutElement)
{
    const auto& layout = getSpeakerLayout (layoutElement.getStringAttribute (attrLabel));

    // Also empty for a catalogue layout that this edition does not offer.
    const auto records = getMutableSpeakerActivities (layout.id);

    for (const auto* speakerElement : layoutElement.getChildIterator())
    {
        if (! hasExactTag (*speakerElement, tagSpeaker))
            continue;

        // When a document names the same speaker twice, the later element's readable flag wins,
        // since each one overwrites the record.
        auto* record = findRecord (records, speakerElement->getStringAttribute (attrLabel));
        const auto flag = readActiveFlag (*speakerElement);

        if (record != nullptr && flag.has_value())
            record->isActive = *flag;
    }
}

} // namespace brisquel
