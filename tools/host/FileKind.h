#pragma once

#include <juce_core/juce_core.h>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace brisquel::host
{

/** What a file that is not a regular file is, for messages: "a FIFO", "a socket", ... */
inline juce::String describeFileKind (mode_t mode)
{
    if (S_ISDIR (mode))
        return "a folder";
    if (S_ISFIFO (mode))
        return "a FIFO";
    if (S_ISSOCK (mode))
        return "a socket";
    if (S_ISCHR (mode))
        return "a character device";
    if (S_ISBLK (mode))
        return "a block device";
    if (S_ISLNK (mode))
        return "a symbolic link";
    return S_ISREG (mode) ? "a regular file" : "of an unknown kind";
}

/** The system's text for an errno value, for messages. */
inline juce::String systemError (int error)
{
    return std::strerror (error);
}

/** A failure of a system call on a path, for messages: `otherwise` with the system's reason,
    or that the path is longer than the system takes. */
inline juce::String pathProblem (const juce::String& otherwise, int error)
{
    if (error == ENAMETOOLONG)
        return "the path is too long for the system (" + systemError (error) + ")";
    return otherwise + " (" + systemError (error) + ")";
}

} // namespace brisquel::host
