#pragma once

#include <juce_core/juce_core.h>

#include <cerrno>
#include <climits>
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

/** A failure of a system call on a path, for messages: `otherwise` with the system's reason,
    or that the path is longer than the system takes. */
inline juce::String pathProblem (const juce::String& otherwise, int error)
{
    if (error == ENAMETOOLONG)
        return "the path is too long for the system (" + systemError (error) + ")";
    return otherwise + " (" + systemError (error) + ")";
}

/** A path by which the system reaches the file: its absolute path, or, where that is longer
    than the system takes (PATH_MAX), as under a deep working folder, its path from the working
    folder, which the kernel resolves from there. */
inline std::string systemPathOf (const juce::File& file)
{
    auto absolute = file.getFullPathName().toStdString();
    if (absolute.size() < PATH_MAX)
        return absolute;
    const auto relative = "./" + file.getRelativePathFrom (juce::File::getCurrentWorkingDirectory()).toStdString();
    return relative.size() < absolute.size() ? relative : absolute;
}

/** The folder part of a path ("/" for a file at the root); the path holds a slash. */
inline std::string folderOf (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    return slash == 0 ? "/" : path.substr (0, slash);
}

} // namespace brisquel::host
