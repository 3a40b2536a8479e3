#include "FileProtection.h"
#include "FileKind.h"
#include "WavFileWriter.h"

#include <acl/libacl.h>
#include <attr/libattr.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sys/acl.h>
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

/** The names of the file's extended attributes that are copied with it: those that libattr
    copies, not the ACL's, which go with the permissions. Listed through the descriptor's path,
    which works for a descriptor opened by path alone; empty where the file system keeps none. */
std::vector<std::string> copiedAttributeNames (int fd)
{
    std::vector<std::string> names;
    const auto path = descriptorPath (fd);
    const auto size = listxattr (path.c_str(), nullptr, 0);
    if (size <= 0)
        return names;
    std::vector<char> list ((size_t) size);
    const auto listed = listxattr (path.c_str(), list.data(), list.size());
    for (ssize_t at = 0; at < listed; at += (ssize_t) std::strlen (list.data() + at) + 1)
        if (attr_copy_action (list.data() + at, nullptr) == 0)
            names.emplace_back (list.data() + at);
    return names;
}

bool hasAttributesToCopy (int fd)
{
    return ! copiedAttributeNames (fd).empty();
}

/** Why no file in the folder can be written (created, renamed or removed), or nothing. */
juce::String folderProblem (const WrittenPath& folder, const ExtendedStatus& parent)
{
    if (! parent.immutable && ! parent.appendOnly)
        return {};
    return "the folder " + folder.getText() + " is " + (parent.immutable ? "immutable" : "append-only")
           + ", so no file in it can be written";
}

/** Why the process may not write the file, as the kernel decides it, or nothing. */
juce::String writeProblem (const WrittenPath& path, const ExtendedStatus& file)
{
    if (file.immutable)
        return "is immutable, so it cannot be replaced";
    if (file.appendOnly)
        return "is append-only, so it cannot be replaced";
    // The kernel answers for the real IDs with ACLs and capabilities counted; for other
    // effective IDs only faccessat2 does, which the C library asks for with AT_EACCESS.
    const auto flags = getuid() == geteuid() && getgid() == getegid() ? 0 : AT_EACCESS;
    if (faccessat (AT_FDCWD, path.forSystem(), W_OK, flags) == 0)
        return {};
    return errno == EACCES ? juce::String ("is write-protected: you may not write it, so it is not replaced")
                           : "cannot be written (" + systemError (errno) + ")";
}

/** Why a rename cannot replace the file, as the kernel decides it, or nothing. */
juce::String renameProblem (const WrittenPath& folder, const struct stat& status, const ExtendedStatus& file,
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
        return "belongs to " + userName (status.st_uid) + ", and in the folder " + folder.getText()
               + " (sticky) only its owner may replace it";
    return {};
}

juce::String ownerName (uid_t user)
{
    return user == geteuid() ? juce::String ("yours") : userName (user) + "'s";
}

/** Why the temporary file, as it was created, cannot be given the replaced file's owner and
    group, and then its permissions, or nothing. */
juce::String ownershipProblem (const struct stat& replaced, const struct stat& created)
{
    if (replaced.st_uid != created.st_uid)
    {
        // Giving a file away takes CAP_CHOWN; setting the mode of a file not one's own then
        // takes CAP_FOWNER; and the owner must have a name in this user namespace.
        if (! hasCapability (CAP_CHOWN) || ! hasCapability (CAP_FOWNER) || ! isMapped (replaced.st_uid, "/proc/self/uid_map"))
            return "belongs to " + userName (replaced.st_uid) + "; the file replacing it would be " + ownerName (created.st_uid)
                   + ", and you may not give it away, so it is not replaced";
    }
    if (replaced.st_gid != created.st_gid)
    {
        if ((! isInGroup (replaced.st_gid) && ! hasCapability (CAP_CHOWN)) || ! isMapped (replaced.st_gid, "/proc/self/gid_map"))
            return "belongs to the group " + groupName (replaced.st_gid) + ", which you are not in; the file replacing it could not "
                   + "keep that group, so it is not replaced";
    }
    return {};
}

struct stat statusOf (int fd)
{
    struct stat status {};
    if (fstat (fd, &status) != 0)
        throw std::runtime_error (systemError (errno).toStdString());
    return status;
}

struct AclFree
{
    void operator() (void* acl) const { acl_free (acl); }
};
using AclPointer = std::unique_ptr<std::remove_pointer_t<acl_t>, AclFree>;

/** The value of an extended attribute, or nothing where the file has none of that name. */
std::optional<std::vector<char>> attributeValue (int fd, const char* name)
{
    for (;;)
    {
        const auto size = fgetxattr (fd, name, nullptr, 0);
        if (size < 0)
            return std::nullopt;
        std::vector<char> value ((size_t) size);
        const auto read = fgetxattr (fd, name, value.data(), value.size());
        if (read < 0 && errno == ERANGE)
            continue;   // it grew in between
        if (read < 0)
            return std::nullopt;
        value.resize ((size_t) read);
        return value;
    }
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
    }
    return *this;
}

FileProtection::~FileProtection()
{
    if (source >= 0)
        close (source);
}

FileProtection FileProtection::ofReplacedFile (const WrittenPath& path, const juce::String& name)
{
    const auto refuse = [&name] (const juce::String& problem) { throw OutputFileError ((name + ": " + problem).toStdString()); };

    FileProtection protection;
    const auto folder = path.getFolder();

    // Open for reading where the file allows it (the ACL and extended attributes are copied
    // through the descriptor), by path alone where it does not; never waiting, never a link.
    protection.source = open (path.forSystem(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    protection.sourceIsReadable = protection.source >= 0;
    if (protection.source < 0 && errno == EACCES)
        protection.source = open (path.forSystem(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat status {}, folderStatus {};
    if (protection.source < 0 || fstat (protection.source, &status) != 0 || stat (folder.forSystem(), &folderStatus) != 0)
        refuse (pathProblem ("cannot be written", errno));
    if (! S_ISREG (status.st_mode))
        refuse ("is no longer a regular file");

    const auto file = extendedStatusOf (protection.source, "", AT_EMPTY_PATH);
    const auto parent = extendedStatusOf (AT_FDCWD, folder.forSystem(), 0);
    if (const auto problem = writeProblem (path, file); problem.isNotEmpty())
        refuse (problem);
    if (const auto problem = renameProblem (folder, status, file, folderStatus, parent); problem.isNotEmpty())
        refuse (problem);
    if (! protection.sourceIsReadable && hasAttributesToCopy (protection.source))
        refuse ("has extended attributes that you may not read (the file is not readable), so they could not be kept");
    return protection;
}

FileProtection FileProtection::ofNewFileIn (const WrittenPath& folder, const juce::String& name)
{
    if (const auto problem = folderProblem (folder, extendedStatusOf (AT_FDCWD, folder.forSystem(), 0)); problem.isNotEmpty())
        throw OutputFileError ((name + ": " + problem).toStdString());
    return {};
}

mode_t FileProtection::temporaryMode() const
{
    return source >= 0 ? 0600 : 0666;
}

void FileProtection::checkCanBeGivenTo (int fd, const juce::String& name) const
{
    if (source < 0)
        return;
    struct stat replaced {}, created {};
    if (fstat (source, &replaced) != 0 || fstat (fd, &created) != 0)
        throw OutputFileError ((name + ": cannot be written (" + systemError (errno) + ")").toStdString());
    if (const auto problem = ownershipProblem (replaced, created); problem.isNotEmpty())
        throw OutputFileError ((name + ": " + problem).toStdString());
}

void FileProtection::applyTo (int fd) const
{
    if (source < 0)
        return;
    // The replaced file as it is now, should it have changed hands while the render ran.
    const auto replaced = statusOf (source);
    giveOwnerTo (fd, replaced);
    giveModeTo (fd, replaced);
    giveAclTo (fd);
    giveAttributesTo (fd);
}

void FileProtection::giveOwnerTo (int fd, const struct stat& replaced) const
{
    const auto written = statusOf (fd);
    const auto owner = written.st_uid != replaced.st_uid ? replaced.st_uid : (uid_t) -1;
    const auto group = written.st_gid != replaced.st_gid ? replaced.st_gid : (gid_t) -1;
    if ((owner != (uid_t) -1 || group != (gid_t) -1) && fchown (fd, owner, group) != 0)
        throw std::runtime_error (("cannot give it the owner and group of the file it replaces: " + systemError (errno)).toStdString());
}

void FileProtection::giveModeTo (int fd, const struct stat& replaced) const
{
    // Read again: a change of owner may have cleared set-ID bits.
    if ((statusOf (fd).st_mode & 07777) != (replaced.st_mode & 07777) && fchmod (fd, replaced.st_mode & 07777) != 0)
        throw std::runtime_error (("cannot give it the mode of the file it replaces: " + systemError (errno)).toStdString());
}

void FileProtection::giveAclTo (int fd) const
{
    // An unreadable file's ACL is reached through its descriptor's path.
    const AclPointer acl (acl_get_file (descriptorPath (source).c_str(), ACL_TYPE_ACCESS));
    if (acl == nullptr)
    {
        if (errno == ENOTSUP || errno == ENOSYS)
            return;   // its file system keeps no ACL: the mode is all there is
        throw std::runtime_error (("cannot read the ACL of the file it replaces: " + systemError (errno)).toStdString());
    }
    // A temporary that inherited a folder's default ACL holds entries that a plain mode lacks.
    const AclPointer current (acl_get_fd (fd));
    if (current == nullptr && (errno == ENOTSUP || errno == ENOSYS) && acl_equiv_mode (acl.get(), nullptr) == 0)
        return;
    if (current != nullptr && acl_cmp (acl.get(), current.get()) == 0)
        return;
    if (acl_set_fd (fd, acl.get()) != 0)
        throw std::runtime_error (("cannot give it the ACL of the file it replaces: " + systemError (errno)).toStdString());
}

void FileProtection::giveAttributesTo (int fd) const
{
    // A file that cannot be read had no attributes to copy when the render began (see
    // ofReplacedFile); should it have gained some since, they cannot be read now either.
    if (! sourceIsReadable)
    {
        if (hasAttributesToCopy (source))
            throw std::runtime_error ("cannot read the extended attributes of the file it replaces");
        return;
    }
    for (const auto& name : copiedAttributeNames (source))
    {
        const auto value = attributeValue (source, name.c_str());
        if (! value || value == attributeValue (fd, name.c_str()))
            continue;
        if (fsetxattr (fd, name.c_str(), value->data(), value->size(), 0) != 0)
            throw std::runtime_error (("cannot give it the extended attributes of the file it replaces: " + systemError (errno)).toStdString());
    }
}

} // namespace brisquel::host
