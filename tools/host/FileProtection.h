#pragma once

#include <juce_core/juce_core.h>

#include <string>

#include <sys/stat.h>
#include <sys/types.h>

namespace brisquel::host
{

/** What protects the file that a finished output takes the place of: its owner and group, its
    mode, its ACL and its extended attributes; or, for a new file, the permissions that a file
    created in its folder gets (the umask's, or the folder's default ACL).

    The output is written into a private temporary file that is renamed over the target once
    it is complete, so the target's protection is checked before anything is rendered and
    given to the temporary file only at the end, just before the rename.
*/
class FileProtection
{
public:
    /** Checks, as the kernel will, that the process may replace the regular file at `path`
        with a file of the same owner, group and permissions, and keeps it open to copy them
        from at the end. Throws OutputFileError, with `name` and the reason, for a file the
        process may not write (write-protected, immutable, append-only), one a rename cannot
        replace (a mount point, another user's file in a sticky folder, a file in a folder that
        is append-only), one whose owner or group a file of the process's cannot take (or that
        it could not then give the file's mode), and an unreadable file whose extended
        attributes could not be read to be kept. */
    static FileProtection ofReplacedFile (const std::string& path, const juce::String& name);

    /** The permissions of a new file in the folder; throws OutputFileError, with `name`, for
        a folder whose files cannot be renamed (append-only or immutable). */
    static FileProtection ofNewFileIn (const std::string& folder, const juce::String& name);

    FileProtection (FileProtection&&) noexcept;
    FileProtection& operator= (FileProtection&&) noexcept;
    ~FileProtection();

    /** Gives the open file `fd` this protection: the owner and group first, as a change of owner clears set-ID bits and file capabilities, then the
        mode and ACL, then the extended attributes. Throws std::runtime_error with the reason. */
    void applyTo (int fd) const;

private:
    FileProtection() = default;

    void copyOwnerTo (int fd, const struct stat& replaced) const;
    void copyPermissionsAndAttributesTo (int fd, const struct stat& replaced) const;
    void giveNewFilePermissionsTo (int fd) const;

    int source = -1;               // the replaced file, or -1 for a new file
    bool sourceIsReadable = false; // opened for reading; otherwise by path only (O_PATH)
    std::string folder;            // the one the file is in
};

} // namespace brisquel::host
