#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace brisquel
{

class EditorImageDecoder;
class KeloLookAndFeel;

/** What all plug-in instances of the process share: the framework's default look and feel,
    a KeloLookAndFeel whose default sans-serif typeface is the embedded Roboto Medium, and the
    editor's images (the skins above all), decoded off the message thread from the moment the
    object is created so that opening an editor does not stall on them.

    The object lives while anybody holds a pointer from getInstance; each processor holds one
    from the end of its constructor to the start of its destructor. The first getInstance
    creates it and installs the look and feel; dropping the last pointer destroys it, which
    uninstalls the look and feel unless another one has been installed since.

    Threads: getInstance, getInstanceWithoutCreation and dropping a pointer may happen on any
    thread. One process-wide mutex covers the lookup, the construction and the destruction,
    so a destruction running while another thread creates the next object can never uninstall
    the new look and feel. Installing and uninstalling change the framework's process-wide
    default on the calling thread, so no component of ours may be painting meanwhile; the
    editor is always gone before its processor, which makes that hold. The image decodes run
    on threads of their own; the destructor waits for those still running (up to one skin's
    decode), outside the mutex.
*/
class SharedApplicationState
{
    struct ConstructionKey
    {
        explicit ConstructionKey() = default;
    };

public:
    /** The live object, or a new one when there is none. Any thread; may block while another
        thread creates or destroys the object. Exceptions from the construction reach the caller.
    */
    static std::shared_ptr<SharedApplicationState> getInstance();

    /** The live object, or an empty pointer; never creates one. Any thread. */
    static std::shared_ptr<SharedApplicationState> getInstanceWithoutCreation();

    /** Only getInstance can make the key: starts decoding the editor's images, creates the
        look and feel with the embedded typeface and installs it as the framework's default.
        Runs under the mutex.
    */
    explicit SharedApplicationState (ConstructionKey);

    /** Runs on the thread that drops the last pointer; takes the mutex, then waits for image
        decodes still running.
    */
    ~SharedApplicationState();

    /** The editor's image decoder: wait on it before fetching those images from
        juce::ImageCache. Any thread.
    */
    const EditorImageDecoder& getImageDecoder() const { return *imageDecoder; }

private:
    static std::weak_ptr<SharedApplicationState> instance;

    std::unique_ptr<EditorImageDecoder> imageDecoder; // destroyed last, after the mutex is released
    std::unique_ptr<KeloLookAndFeel> lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE (SharedApplicationState)
};

} // namespace brisquel
