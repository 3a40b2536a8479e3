#include "FileProtection.h"
#include "FileKind.h"
#include "WavFileWriter.h"

#include <acl/libacl.h>
#include <attr/libattr.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace brisquel::host
{
namespace
{
/** Whether the process holds a capability in its effective set, as the kernel checks it
    (root without it, as under a bounding set that drops it, may not do what it allows). */
bool hasCapability (int capability)
{
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] {};
    if (syscall (SYS_capget, &header, data) != 0)
        return geteuid() == 0;
    return (data[capability / 32].effective & (1u << (capability % 32))) != 0;
}

bool isInGroup (gid_t group)
{
    if (group == getegid())
        return true;
    std::vector<gid_t> groups ((size_t) juce::jmax (0, getgroups (0, nullptr)));
    groups.resize ((size_t) juce::jmax (0, getgroups ((int) groups.size(), groups.data())));
    return std::find (groups.begin(), groups.end(), group) != groups.end();
}

juce::String userName (uid_t user)
{
    std::vector<char> buffer (16384);
    passwd entry {}, *found = nullptr;
    if (getpwuid_r (user, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
        return juce::String::fromUTF8 (found->pw_name) + " (" + juce::String ((juce::int64) user) + ")";
    return "user " + juce::String ((juce::int64) user);
}

juce::String groupName (gid_t group)
{
    std::vector<char> buffer (16384);
    struct group entry {}, *found = nullptr;
    if (getgrgid_r (group, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
        return juce::String::fromUTF8 (found->gr_name) + " (" + juce::String ((juce::int64) group) + ")";
    return "group " + juce::String ((juce::int64) group);
}

/** What statx tells of a file beyond stat: its attributes (immutable, append-only, root of a
    mount) where the file system reports them, and the mount it lies in where the kernel
    tells it. */
struct ExtendedStatus
{
    bool immutable = false, appendOnly = false, mountRoot = false;
    std::optional<juce::uint64> mountId;
};

ExtendedStatus extendedStatusOf (int fd, const char* path, int flags)
{
    struct statx status {};
    if (statx (fd, path, flags, STATX_BASIC_STATS | STATX_MNT_ID, &status) != 0)
        return {};
    const auto has = [&] (juce::uint64 attribute) { return (status.stx_attributes_mask & attribute) != 0 && (status.stx_attributes & attribute) != 0; };
    ExtendedStatus result { has (STATX_ATTR_IMMUTABLE), has (STATX_ATTR_APPEND), has (STATX_ATTR_MOUNT_ROOT), std::nullopt };
    if ((status.stx_mask & STATX_MNT_ID) != 0)
        result.mountId = status.stx_mnt_id;
    return result;
}

/** Whether a user or group ID has a name in this process's user namespace (`map` is
    /proc/self/uid_map or gid_map): no file can be given one that has none. */
bool isMapped (juce::int64 id, const char* map)
{
    std::ifstream ranges (map);
    if (! ranges)
        return true;
    for (juce::int64 inside = 0, outside = 0, count = 0; ranges >> inside >> outside >> count;)
        if (id >= inside && id - inside < count)
            return true;
    return false;
}

std::string descriptorPath (int fd)
{
    return "/proc/self/fd/" + std::to_string (fd);
}

/** Whether the file (through its descriptor's path, which works for a descriptor opened by
    path alone) has extended attributes that are copied with it: those that libattr copies,
    not the ACL's, which go with the permissions. */
bool hasAttributesToCopy (int fd)
{
    const auto path = descriptorPath (fd);
    const auto size = listxattr (path.c_str(), nullptr, 0);
    if (size <= 0)
        return false;
    std::vector<char> names ((size_t) size);
    const auto listed = listxattr (path.c_str(), names.data(), names.size());
    for (ssize_t at = 0; at < listed; at += (ssize_t) std::strlen (names.data() + at) + 1)
        if (attr_copy_action (names.data() + at, nullptr) == 0)
            return true;
    return false;
}

/** The umask, read without changing it (another thread may be creating a file). */
mode_t currentUmask()
{
    std::ifstream status ("/proc/self/status");
    for (std::string line; std::getline (status, line);)
        if (line.rfind ("Umask:", 0) == 0)
            return (mode_t) std::strtoul (line.c_str() + 6, nullptr, 8);
    const auto mask = umask (022);
    umask (mask);
    return mask;
}
/** Why no file in the folder can be written (created, renamed or removed), or nothing. */
juce::String folderProblem (const std::string& folder, const ExtendedStatus& parent)
{
    if (! parent.immutable && ! parent.appendOnly)
        return {};
    return "the folder " + juce::String::fromUTF8 (folder.c_str()) + " is " + (parent.immutable ? "immutable" : "append-only")
           + ", so no file in it can be written";
}

/** Why the process may not write the file, as the kernel decides it, or nothing. */
juce::String writeProblem (const std::string& path, const ExtendedStatus& file)
{
    if (file.immutable)
        return "is immutable, so it cannot be replaced";
    if (file.appendOnly)
        return "is append-only, so it cannot be replaced";
    // The kernel answers for the real IDs with ACLs and capabilities counted; for other
    // effective IDs only faccessat2 does, which the C library asks for with AT_EACCESS.
    const auto flags = getuid() == geteuid() && getgid() == getegid() ? 0 : AT_EACCESS;
    if (faccessat (AT_FDCWD, path.c_str(), W_OK, flags) == 0)
        return {};
    return errno == EACCES ? juce::String ("is write-protected: you may not write it, so it is not replaced")
                           : "cannot be written (" + systemError (errno) + ")";
}

/** Why a rename cannot replace the file, as the kernel decides it, or nothing. */
juce::String renameProblem (const std::string& folder, const struct stat& status, const ExtendedStatus& file,
                            const struct stat& folderStatus, const ExtendedStatus& parent)
{
    // An overlay of layers on different file systems gives its files and folders different
    // devices: the mount's own ID tells where the kernel gives one.
    const auto sameMount = file.mountId && parent.mountId ? *file.mountId == *parent.mountId : status.st_dev == folderStatus.st_dev;
    if (file.mountRoot || ! sameMount)
        return "is a mount point, so it cannot be replaced";
    if (const auto problem = folderProblem (folder, parent); problem.isNotEmpty())
        return problem;

    const auto user = geteuid();
    if ((folderStatus.st_mode & S_ISVTX) != 0 && status.st_uid != user && folderStatus.st_uid != user && ! hasCapability (CAP_FOWNER))
        return "belongs to " + userName (status.st_uid) + ", and in the folder " + juce::String::fromUTF8 (folder.c_str())
               + " (sticky) only its owner may replace it";
    return {};
}

/** Why a file that the process creates in the folder cannot be given the file's owner and
    group, and then its permissions, or nothing. */
juce::String ownershipProblem (const struct stat& status, const struct stat& folderStatus)
{
    // A new file is the process's, in the folder's group where the folder is set-group-ID.
    const auto newGroup = (folderStatus.st_mode & S_ISGID) != 0 ? folderStatus.st_gid : getegid();
    if (status.st_uid != geteuid())
    {
        // Giving a file away takes CAP_CHOWN; setting the mode of a file not one's own then
        // takes CAP_FOWNER; and the owner must have a name in this user namespace.
        if (! hasCapability (CAP_CHOWN) || ! hasCapability (CAP_FOWNER) || ! isMapped (status.st_uid, "/proc/self/uid_map"))
            return "belongs to " + userName (status.st_uid) + "; the file replacing it would be yours, and you may not give it away, "
                   + "so it is not replaced";
    }
    if (status.st_gid != newGroup)
    {
        if ((! isInGroup (status.st_gid) && ! hasCapability (CAP_CHOWN)) || ! isMapped (status.st_gid, "/proc/self/gid_map"))
            return "belongs to the group " + groupName (status.st_gid) + ", which you are not in; the file replacing it could not "
                   + "keep that group, so it is not replaced";
    }
    return {};
}
} // namespace

FileProtection::FileProtection (FileProtection&& other) noexcept
{
    *this = std::move (other);
}

FileProtection& FileProtection::operator= (FileProtection&& other) noexcept
{
    if (this != &other)
    {
        if (source >= 0)
            close (source);
        source = std::exchange (other.source, -1);
        sourceIsReadable = other.sourceIsReadable;
        folder = std::move (other.folder);
    }
    return *this;
}

FileProtection::~FileProtection()
{
    if (source >= 0)
        close (source);
}

FileProtection FileProtection::ofReplacedFile (const std::string& path, const juce::String& name)
{
    const auto refuse = [&name] (const juce::String& problem) { throw OutputFileError ((name + ": " + problem).toStdString()); };

    FileProtection protection;
    protection.folder = folderOf (path);

    // Open for reading where the file allows it (the ACL and extended attributes are copied
    // through the descriptor), by path alone where it does not; never waiting, never a link.
    protection.source = open (path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    protection.sourceIsReadable = protection.source >= 0;
    if (protection.source < 0 && errno == EACCES)
        protection.source = open (path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat status {}, folderStatus {};
    if (protection.source < 0 || fstat (protection.source, &status) != 0 || stat (protection.folder.c_str(), &folderStatus) != 0)
        refuse ("cannot be written (" + systemError (errno) + ")");
    if (! S_ISREG (status.st_mode))
        refuse ("is no longer a regular file");

    const auto file = extendedStatusOf (protection.source, "", AT_EMPTY_PATH);
    const auto parent = extendedStatusOf (AT_FDCWD, protection.folder.c_str(), 0);
    if (const auto problem = writeProblem (path, file); problem.isNotEmpty())
        refuse (problem);
    if (const auto problem = renameProblem (protection.folder, status, file, folderStatus, parent); problem.isNotEmpty())
        refuse (problem);
    if (const auto problem = ownershipProblem (status, folderStatus); problem.isNotEmpty())
        refuse (problem);
    if (! protection.sourceIsReadable && hasAttributesToCopy (protection.source))
        refuse ("has extended attributes that you may not read (the file is not readable), so they could not be kept");
    return protection;
}

FileProtection FileProtection::ofNewFileIn (const std::string& folder, const juce::String& name)
{
    if (const auto problem = folderProblem (folder, extendedStatusOf (AT_FDCWD, folder.c_str(), 0)); problem.isNotEmpty())
        throw OutputFileError ((name + ": " + problem).toStdString());
    FileProtection protection;
    protection.folder = folder;
    return protection;
}

void FileProtection::applyTo (int fd) const
{
    if (source < 0)
    {
        giveNewFilePermissionsTo (fd);
        return;
    }
    // The replaced file as it is now, should it have changed hands while the render ran.
    struct stat replaced {};
    if (fstat (source, &replaced) != 0)
        throw std::runtime_error (systemError (errno).toStdString());
    copyOwnerTo (fd, replaced);
    copyPermissionsAndAttributesTo (fd, replaced);
}

void FileProtection::copyOwnerTo (int fd, const struct stat& replaced) const
{
    struct stat written {};
    if (fstat (fd, &written) != 0)
        throw std::runtime_error (systemError (errno).toStdString());
    if ((written.st_uid != replaced.st_uid || written.st_gid != replaced.st_gid) && fchown (fd, replaced.st_uid, replaced.st_gid) != 0)
        throw std::runtime_error (("cannot give it the owner and group of the file it replaces: " + systemError (errno)).toStdString());
}

void FileProtection::copyPermissionsAndAttributesTo (int fd, const struct stat& replaced) const
{
    if (fchmod (fd, replaced.st_mode & 07777) != 0)
        throw std::runtime_error (("cannot give it the mode of the file it replaces: " + systemError (errno)).toStdString());

    // An unreadable file's ACL and attributes are reached through its descriptor's path.
    const auto from = descriptorPath (source), to = descriptorPath (fd);
    const auto aclCopied = sourceIsReadable ? perm_copy_fd (from.c_str(), source, to.c_str(), fd, nullptr)
                                            : perm_copy_file (from.c_str(), to.c_str(), nullptr);
    if (aclCopied != 0)
        throw std::runtime_error (("cannot give it the ACL of the file it replaces: " + systemError (errno)).toStdString());
    // A file that cannot be read had no attributes to copy when the render began (see
    // ofReplacedFile); should it have gained some since, they cannot be read now either.
    if (! sourceIsReadable && hasAttributesToCopy (source))
        throw std::runtime_error ("cannot read the extended attributes of the file it replaces");
    if (sourceIsReadable && attr_copy_fd (from.c_str(), source, to.c_str(), fd, nullptr, nullptr) != 0)
        throw std::runtime_error (("cannot give it the extended attributes of the file it replaces: " + systemError (errno)).toStdString());
}

void FileProtection::giveNewFilePermissionsTo (int fd) const
{
    // A nameless file made in the folder as the render's file would have been made gets
    // exactly the permissions the kernel gives a new file there: the umask's, or the folder's
    // default ACL, which the umask does not touch.
    const auto probe = open (folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (probe >= 0)
    {
        const auto copied = perm_copy_fd (descriptorPath (probe).c_str(), probe, descriptorPath (fd).c_str(), fd, nullptr);
        const auto error = errno;
        close (probe);
        if (copied != 0)
            throw std::runtime_error (("cannot give it a new file's permissions: " + systemError (error)).toStdString());
        return;
    }
    if (fchmod (fd, 0666 & ~currentUmask()) != 0)
        throw std::runtime_error (("cannot give it a new file's permissions: " + systemError (errno)).toStdString());
}

} // namespace brisquel::host
