#pragma once

#include <juce_core/juce_core.h>

#include <cstring>
#include <string>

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

/** The folder part of a path ("/" for a file at the root); the path holds a slash. */
inline std::string folderOf (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    return slash == 0 ? "/" : path.substr (0, slash);
}

} // namespace brisquel::host
