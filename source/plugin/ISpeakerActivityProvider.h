#pragma once

#include "speakers/SpeakerLayout.h"

#include <atomic>
#include <cstddef>

namespace brisquel
{

/** Read side of the speaker mute/solo store: which speakers of a layout are heard.

    Threads: listener registration and isActive on the message thread; getSpeakerActivities
    on any thread (the records never move, their flags are atomics). Nothing here allocates
    or locks, except that isActive throws for a speaker the layout does not have.
    Not owned through this interface, so it has no public destructor.
*/
class ISpeakerActivityProvider
{
public:
    /** One speaker of a layout: whether it is heard, and the gain the audio thread gave its
        channel last. A new record is inactive with gain 0.
    */
    struct SpeakerActivity
    {
        Speaker speaker;
        std::atomic<bool> isActive { false };
        std::atomic<float> gainLevel { 0.0f };
    };

    /** A non-owning view of a layout's records, in the layout's speaker (channel) order. */
    template <typename Record>
    class View
    {
    public:
        constexpr View() noexcept = default;
        constexpr View (Record* firstRecord, std::size_t numRecords) noexcept
            : first (firstRecord), count (numRecords) {}

        constexpr Record* begin() const noexcept { return first; }
        constexpr Record* end() const noexcept { return first + count; }
        constexpr Record& operator[] (std::size_t index) const noexcept { return first[index]; }
        constexpr std::size_t size() const noexcept { return count; }
        constexpr bool empty() const noexcept { return count == 0; }

    private:
        Record* first = nullptr;
        std::size_t count = 0;
    };

    using ConstSpeakerActivities = View<const SpeakerActivity>;
    using MutableSpeakerActivities = View<SpeakerActivity>;

    /** Told after every solo operation, on the thread that made it (the message thread). */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void activityChanged (SpeakerLayoutID layoutId) = 0;
    };

    /** A null listener or one already registered is ignored. */
    virtual void addSpeakerActivityListener (Listener* listener) = 0;

    /** Safe to call from within activityChanged. */
    virtual void removeSpeakerActivityListener (Listener* listener) = 0;

    /** Throws std::runtime_error when the layout has no such speaker. */
    virtual bool isActive (SpeakerLayoutID layoutId, SpeakerID speakerId) const = 0;

    /** The layout's records; empty for a layout the store does not hold. */
    virtual ConstSpeakerActivities getSpeakerActivities (SpeakerLayoutID layoutId) const = 0;

protected:
    ~ISpeakerActivityProvider() = default;
};

} // namespace brisquel
