#pragma once

#include "FileProtection.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace brisquel::host
{

/** An output path that kelo-host will not write to; the message names it and says why, in one
    line. */
class OutputFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/** Writes 32-bit float samples block by block through libsndfile into a WAV file, which
    becomes an RF64 file once it passes 4 GiB; any length that fits on the disk.

    Only the target is written. It is a new regular file, or a regular file replaced whole:
    the samples go into a temporary file beside it, which replaces it in commit(). For a new
    file the temporary is made as any program's new file (0666, narrowed by the umask, the
    folder's default ACL or the drive), so it has a new file's permissions from the start; for
    a replaced file it is private (0600) until it has been given what it lacks of the replaced
    file's owner, group, mode, ACL and extended attributes. Until commit(), and after any
    failure, the target is as it was and the temporary is removed. A symbolic link is followed and its target
    replaced; the null device takes the samples and is left as it is. Everything else is
    refused when the writer is made, before any sample is written: the input file itself
    (under any name or link), devices, FIFOs, sockets, folders, links to nothing, a missing
    folder, a folder that cannot be written to, and a file that the process may not replace
    with one like it (see FileProtection::ofReplacedFile).
*/
class WavFileWriter
{
public:
    /** Throws OutputFileError for a target it refuses (see above); `input` is the file the
        samples come from, if any, which is never written. */
    WavFileWriter (const WrittenPath& target, int numChannels, double sampleRate, const WrittenPath& input = {});
    ~WavFileWriter();

    /** Throws std::runtime_error, naming the target and the reason, when the samples cannot
        be written (a full disk, a file size limit). */
    void write (const juce::AudioBuffer<float>& source, int startSample, int frames);

    /** Finishes the file and moves it over the target; throws std::runtime_error, leaving the
        target as it was, when it cannot. */
    void commit();

    /** True when the target is the null device, which takes the samples unwritten. */
    bool discardsSamples() const { return discarding; }

    juce::int64 getFramesWritten() const { return framesWritten; }

    /** Makes every signal that would end the process (and can be caught) remove the
        temporary file of the writer that is writing at the time, before the process ends as
        the signal would end it. Signals that are ignored, or have a handler, are left so. */
    static void removeTemporaryOnInterruption();

    WavFileWriter (const WavFileWriter&) = delete;
    WavFileWriter& operator= (const WavFileWriter&) = delete;

private:
    struct FileCloser
    {
        void operator() (void* file) const;
    };

    void openFolder();
    void closeFolder();
    void createTemporary();
    [[noreturn]] void failToWrite (const juce::String& reason) const;
    void discardTemporary();
    void checkReadsBack() const;

    const juce::String targetName;   // as written, for messages
    const int numChannels;
    WrittenPath destination;         // the target, or the regular file its links lead to
    int folderFd = -1;               // the folder it is in, which holds the temporary file
    std::string destinationName;     // its name in that folder
    std::string temporary;           // the temporary file's name in that folder
    std::optional<FileProtection> protection;   // of the file it replaces, or of a new file
    bool discarding = false, committed = false;
    int fd = -1;
    std::unique_ptr<void, FileCloser> file;
    std::vector<float> interleaved;
    juce::int64 framesWritten = 0;
};

} // namespace brisquel::host
