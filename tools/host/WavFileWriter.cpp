#include "WavFileWriter.h"
#include "FileKind.h"
#include "FileProtection.h"

#include <sndfile.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brisquel::host
{
namespace
{
bool isNullDevice (const struct stat& status)
{
    struct stat null {};
    return S_ISCHR (status.st_mode) && stat ("/dev/null", &null) == 0 && S_ISCHR (null.st_mode) && null.st_rdev == status.st_rdev;
}

bool isSameFile (const struct stat& status, const WrittenPath& other)
{
    struct stat otherStatus {};
    return ! other.isEmpty() && stat (other.forSystem(), &otherStatus) == 0
           && otherStatus.st_dev == status.st_dev && otherStatus.st_ino == status.st_ino;
}

/** The file that a chain of symbolic links leads to: each link's text read from the folder
    the link lies in, as the kernel follows it, without making the path absolute (which could
    pass the system's limit where the given path does not). Empty, with errno set, where a link
    cannot be read or the chain is too long. */
WrittenPath followLinks (WrittenPath path)
{
    for (int hops = 0; hops < 40; ++hops)   // the kernel's own limit
    {
        struct stat status {};
        if (lstat (path.forSystem(), &status) != 0)
            return {};
        if (! S_ISLNK (status.st_mode))
            return path;
        std::string text (PATH_MAX, '\0');
        const auto length = readlink (path.forSystem(), text.data(), text.size());
        if (length < 0)
            return {};
        text.resize ((size_t) length);
        path = WrittenPath (text.front() == '/' ? text : path.getFolder().getBytes() + "/" + text);
    }
    errno = ELOOP;
    return {};
}

std::string randomName()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = ".kelo-host-";
    auto& random = juce::Random::getSystemRandom();
    for (int i = 0; i < 10; ++i)
        name += letters[random.nextInt ((int) sizeof (letters) - 1)];
    return name + ".part";
}

// The temporary file that an interruption removes, by its name in the folder's descriptor
// (the working folder may change while the plug-in loads): written before it is marked
// pending, read only by the signal handler.
int interruptedFolder = -1;
char interruptedName[NAME_MAX + 1];
std::atomic<bool> temporaryPending { false };

extern "C" void removeTemporaryAndEnd (int signalNumber)
{
    if (temporaryPending.load())
        unlinkat (interruptedFolder, interruptedName, 0);
    raise (signalNumber);   // the handler was reset to the default as it was entered
}

void markPending (int folder, const std::string& name)
{
    if (name.size() > NAME_MAX)
        return;
    interruptedFolder = folder;
    std::memcpy (interruptedName, name.c_str(), name.size() + 1);
    temporaryPending = true;
}

/** Every signal whose default action ends the process and that can be caught. */
std::vector<int> endingSignals()
{
    std::vector<int> signals { SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE,
                               SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSYS };
    for (auto realtime = SIGRTMIN; realtime <= SIGRTMAX; ++realtime)
        signals.push_back (realtime);
    return signals;
}
} // namespace

void WavFileWriter::FileCloser::operator() (void* opened) const
{
    sf_close (static_cast<SNDFILE*> (opened));
}

void WavFileWriter::removeTemporaryOnInterruption()
{
    struct sigaction action {};
    action.sa_handler = removeTemporaryAndEnd;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigfillset (&action.sa_mask);
    for (const auto signalNumber : endingSignals())
    {
        // Only a signal left to its default: one that the process was started to ignore (as a
        // shell's background job ignores SIGINT) stays ignored, and a handler of a sanitizer's
        // stays in place.
        struct sigaction previous {};
        if (sigaction (signalNumber, nullptr, &previous) == 0 && (previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_DFL)
            sigaction (signalNumber, &action, nullptr);
    }
}

WavFileWriter::WavFileWriter (const WrittenPath& target, int channels, double rate, const WrittenPath& input)
    : targetName (target.getText()), numChannels (channels), destination (target)
{
    const auto refuse = [this] (const juce::String& problem) { throw OutputFileError ((targetName + ": " + problem).toStdString()); };

    struct stat status {};
    if (lstat (target.forSystem(), &status) != 0)
    {
        if (errno != ENOENT)
            refuse (pathProblem ("cannot be written", errno));
        const auto folderPath = target.getFolder();
        struct stat folder {};
        const auto found = stat (folderPath.forSystem(), &folder) == 0;
        if (! found && errno != ENOENT && errno != ENOTDIR)
            refuse (pathProblem ("cannot be written", errno));
        if (! found || ! S_ISDIR (folder.st_mode))
            refuse ("no folder " + folderPath.getText());
    }
    else
    {
        if (S_ISLNK (status.st_mode))
        {
            if (stat (target.forSystem(), &status) != 0)
                refuse (errno == ENOENT ? juce::String ("is a symbolic link to a missing file") : pathProblem ("cannot be written", errno));
            destination = followLinks (target);
            if (destination.isEmpty())
                refuse (pathProblem ("cannot be written", errno));
        }

        if (isNullDevice (status))
        {
            discarding = true;
            return;
        }
        if (S_ISDIR (status.st_mode))
            refuse ("is a folder; give the WAV file to write");
        if (! S_ISREG (status.st_mode))
            refuse ("is " + describeFileKind (status.st_mode) + "; the output is written only to a regular file or to /dev/null");
        if (isSameFile (status, input))
            refuse ("is the input file; write the output to another file");
        protection = FileProtection::ofReplacedFile (destination, targetName);
    }
    if (! protection)
        protection = FileProtection::ofNewFileIn (destination.getFolder(), targetName);

    try
    {
        openFolder();
        createTemporary();
        protection->checkCanBeGivenTo (fd, targetName);
        SF_INFO info {};
        info.samplerate = juce::roundToInt (rate);
        info.channels = numChannels;
        info.format = SF_FORMAT_RF64 | SF_FORMAT_FLOAT;
        file.reset (sf_open_fd (fd, SFM_WRITE, &info, SF_FALSE));
        if (file == nullptr)
            failToWrite (sf_strerror (nullptr));
        // Plain WAV for anything under 4 GiB, RF64 beyond.
        sf_command (static_cast<SNDFILE*> (file.get()), SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    }
    catch (...)
    {
        discardTemporary();
        closeFolder();
        throw;
    }
}

WavFileWriter::~WavFileWriter()
{
    if (! committed)
        discardTemporary();
    closeFolder();
}

void WavFileWriter::closeFolder()
{
    if (folderFd >= 0)
        close (folderFd);
    folderFd = -1;
}

void WavFileWriter::openFolder()
{
    // Every later step names its file in this descriptor: the plug-in's loading may change
    // the working folder that a relative path starts from.
    const auto folder = destination.getFolder();
    folderFd = open (folder.forSystem(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        throw OutputFileError ((targetName + ": " + pathProblem ("cannot write in the folder " + folder.getText(), errno)).toStdString());
    destinationName = destination.getLastPart();
}

void WavFileWriter::createTemporary()
{
    for (int attempt = 0; fd < 0; ++attempt)
    {
        const auto candidate = randomName();
        // Pending before it exists, so that no signal finds it made and not yet pending (a
        // name this random is nobody else's).
        markPending (folderFd, candidate);
        fd = openat (folderFd, candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, protection->temporaryMode());
        if (fd >= 0)
            temporary = candidate;
        else
            temporaryPending = false;
        if (fd < 0 && (errno != EEXIST || attempt == 100))
            throw OutputFileError ((targetName + ": " + pathProblem ("cannot write in the folder " + destination.getFolder().getText(), errno))
                                       .toStdString());
    }
}

void WavFileWriter::discardTemporary()
{
    file.reset();
    if (fd >= 0)
        close (fd);
    fd = -1;
    // Removed before it stops being pending, so that a signal in between cannot leave it.
    if (! temporary.empty())
        unlinkat (folderFd, temporary.c_str(), 0);
    temporaryPending = false;
    temporary.clear();
}

void WavFileWriter::failToWrite (const juce::String& reason) const
{
    throw std::runtime_error (("cannot write " + targetName + " (" + reason.trimEnd().trimCharactersAtEnd (".") + ")").toStdString());
}

void WavFileWriter::write (const juce::AudioBuffer<float>& source, int startSample, int frames)
{
    jassert (source.getNumChannels() >= numChannels && ! committed);
    if (discarding)
    {
        framesWritten += frames;
        return;
    }

    constexpr int framesPerWrite = 4096;
    interleaved.resize ((size_t) (framesPerWrite * numChannels));
    for (int done = 0; done < frames;)
    {
        const auto n = juce::jmin (framesPerWrite, frames - done);
        for (int channel = 0; channel < numChannels; ++channel)
        {
            const auto* from = source.getReadPointer (channel, startSample + done);
            for (int i = 0; i < n; ++i)
                interleaved[(size_t) (i * numChannels + channel)] = from[i];
        }
        if (sf_writef_float (static_cast<SNDFILE*> (file.get()), interleaved.data(), n) != n)
            failToWrite (sf_strerror (static_cast<SNDFILE*> (file.get())));
        done += n;
        framesWritten += n;
    }
}

void WavFileWriter::checkReadsBack() const
{
    SF_INFO written {};
    const std::unique_ptr<void, FileCloser> check (lseek (fd, 0, SEEK_SET) == 0 ? sf_open_fd (fd, SFM_READ, &written, SF_FALSE) : nullptr);
    if (check == nullptr || written.frames != framesWritten || written.channels != numChannels)
        failToWrite ("the finished file does not read back");
}

void WavFileWriter::commit()
{
    jassert (! committed);
    if (discarding)
    {
        committed = true;
        return;
    }

    // libsndfile writes its final header as it closes, and reports no failure of that
    // write: the file is read back, through its descriptor, before it replaces anything.
    file.reset();
    checkReadsBack();
    try
    {
        protection->applyTo (fd);
    }
    catch (const std::runtime_error& e)
    {
        failToWrite (e.what());
    }
    if (fsync (fd) != 0)
        failToWrite (systemError (errno));
    const auto closed = close (fd);
    fd = -1;
    if (closed != 0)
        failToWrite (systemError (errno));
    if (renameat (folderFd, temporary.c_str(), folderFd, destinationName.c_str()) != 0)
        failToWrite (systemError (errno));

    committed = true;
    temporaryPending = false;
    temporary.clear();

    // The rename itself lasts once the folder is on disk.
    const auto folder = openat (folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0)
    {
        fsync (folder);
        close (folder);
    }
}

} // namespace brisquel::host
