#pragma once

#include "WrittenPath.h"

#include <juce_core/juce_core.h>

#include <string>

#include <sys/stat.h>
#include <sys/types.h>

namespace brisquel::host
{

/** What protects the file that a finished output takes the place of: its owner and group, its
    mode, its ACL and its extended attributes. A new file needs none of it: it is created as any
    program's new file is (0666), and gets what its folder gives a new file, as the kernel, the
    server or the mount decides it (the umask, a default ACL, a drive's fixed owner and mode).

    The output is written into a temporary file that is renamed over the target once it is
    complete. For a replaced file the temporary is private until then; whether it can be given
    the target's owner and group is decided as soon as it exists, before anything is rendered,
    and what it lacks of the target's protection is given to it only at the end, just before the
    rename.
*/
class FileProtection
{
public:
    /** Checks, as the kernel will, that the process may replace the regular file at `path`,
        and keeps it open to copy its protection from at the end. Throws OutputFileError, with
        `name` and the reason, for a file the process may not write (write-protected,
        immutable, append-only), one a rename cannot replace (a mount point, another user's
        file in a sticky folder, a file in a folder that is append-only), and an unreadable
        file whose extended attributes could not be read to be kept. */
    static FileProtection ofReplacedFile (const WrittenPath& path, const juce::String& name);

    /** For a new file in the folder; throws OutputFileError, with `name`, for a folder whose
        files cannot be renamed (append-only or immutable). */
    static FileProtection ofNewFileIn (const WrittenPath& folder, const juce::String& name);

    FileProtection (FileProtection&&) noexcept;
    FileProtection& operator= (FileProtection&&) noexcept;
    ~FileProtection();

    /** The mode the temporary file is created with: private (0600) where it replaces a file,
        whose protection may be tighter than its folder's; 0666 for a new file, which the
        kernel narrows as it narrows any program's new file there. */
    mode_t temporaryMode() const;

    /** Checks that the temporary file `fd`, as it was created, can be given the replaced
        file's owner and group where it does not show them already (as on a drive whose owners
        are fixed at mount, it may), and then its permissions. Throws OutputFileError, with
        `name`, for another user's file or a group that the process may not give it. */
    void checkCanBeGivenTo (int fd, const juce::String& name) const;

    /** Gives the open file `fd` what it lacks of the replaced file's protection: the owner and
        group first, as a change of owner clears set-ID bits and file capabilities, then the
        mode, the ACL and the extended attributes. Whatever it already shows is not set again,
        so a file system that keeps no ACLs or attributes, or fixes owners and modes, is no
        error where the file already shows them. Nothing for a new file. Throws
        std::runtime_error with the reason. */
    void applyTo (int fd) const;

private:
    FileProtection() = default;

    void giveOwnerTo (int fd, const struct stat& replaced) const;
    void giveModeTo (int fd, const struct stat& replaced) const;
    void giveAclTo (int fd) const;
    void giveAttributesTo (int fd) const;

    int source = -1;               // the replaced file, or -1 for a new file
    bool sourceIsReadable = false; // opened for reading; otherwise by path only (O_PATH)
};

} // namespace brisquel::host
