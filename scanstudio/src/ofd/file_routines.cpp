/*
 * Descriptor-based file helpers. A path is opened once as a folder, and later names are resolved
 * relative to that descriptor without following links. PrivateDirectory makes a randomly named
 * 0700 folder and removes its tree when it goes. PendingFile writes under a random ".part" name
 * and commit renames it over the target. Both compare device and inode to check that a name still
 * holds what they opened.
 */
#include "file_routines.h"

#include "shared_file_io.h"
#include "utils.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

namespace helper {

namespace {

constexpr std::size_t kCopyBlock = 8192;
// PrivateDirectory and PendingFile each try this many random names, moving on only after EEXIST.
constexpr int kNameAttempts = 32;

bool is_folder(const std::string& path)
{
    struct stat info{};
    // stat follows links, so a link to a folder counts as a folder here; this only decides whether
    // parent must be made.
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Opens the folder `name` of `parent` when it is a folder of this user with
// mode 0700, not through a link. Its descriptor, or -1.
int open_own_folder(int parent, const std::string& name)
{
    const int fd = open_directory_at(parent, name);
    if (fd < 0)
        return -1;
    struct stat info{};
    // Masking with 07777 keeps the special bits too, so a folder with setgid or sticky set is
    // refused, as is one wider than 0700.
    if (fstat(fd, &info) != 0 || info.st_uid != geteuid() || (info.st_mode & 07777) != 0700) {
        close(fd);
        return -1;
    }
    return fd;
}

// Removes everything in the open folder `folder`.
void remove_entries(int folder)
{
    for_each_entry(folder, [folder](const std::string& name, const struct stat& info) {
        // for_each_entry gives the status of a link itself, so a link to a folder is unlinked as
        // an entry and never entered.
        if (!S_ISDIR(info.st_mode)) {
            unlinkat(folder, name.c_str(), 0);
            return;
        }
        // O_NOFOLLOW in open_directory_at keeps a folder swapped for a link between listing and
        // opening from being entered.
        const int child = open_directory_at(folder, name);
        if (child >= 0) {
            remove_entries(child);
            close(child);
        }
        // AT_REMOVEDIR removes only an empty folder, so one that could not be emptied stays.
        unlinkat(folder, name.c_str(), AT_REMOVEDIR);
    });
}

bool copy_contents(int from, int to)
{
    char block[kCopyBlock];
    for (;;) {
        const ssize_t got = read(from, block, sizeof block);
        if (got == 0)
            return true;
        if (got < 0) {
            // A read interrupted by a signal is retried; a short read is written out as it stands.
            if (errno == EINTR)
                continue;
            return false;
        }
        if (!write_all(to, block, static_cast<std::size_t>(got)))
            return false;
    }
}

}  // namespace

std::string combine_path_file(const std::string& dir, const std::string& file)
{
    std::string result = dir;
    if (!result.empty() && result.back() != '/')
        result += '/';
    // For ("a", " /b") this gives "a/b", and for a file of only spaces, such as ("a", "  "), it
    // gives "a/".
    std::size_t start = file.find_first_not_of(' ');
    if (start == std::string::npos)
        return result;
    if (file[start] == '/')
        ++start;
    return result + file.substr(start);
}

bool copy_file(int src_folder, const std::string& src, int dest_folder, const std::string& dest)
{
    const int from = open_regular_file_at(src_folder, src);
    if (from < 0)
        return false;
    const int to = create_file_at(dest_folder, dest);
    bool copied = false;
    if (to >= 0) {
        copied = copy_contents(from, to);
        // close's result counts, since a write error can be reported only when the file is closed.
        copied = close(to) == 0 && copied;
    }
    close(from);
    return copied;
}

std::string random_hex_bytes(std::size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::random_device source;
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        // Each byte takes the low 8 bits of one draw and becomes two digits, high nibble first:
        // 0xA7 gives "a7", so 8 bytes give 16 digits.
        const unsigned byte = source() & 0xFFu;
        text += digits[byte >> 4];
        text += digits[byte & 0x0Fu];
    }
    return text;
}

PrivateDirectory::PrivateDirectory(const std::string& parent, const std::string& prefix)
{
    if (!is_folder(parent) && !create_directory(parent))
        return;
    parent_ = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent_ < 0)
        return;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string name = prefix + random_hex_bytes(8);
        // A name clash (EEXIST) tries another name; any other mkdirat error ends construction with
        // made() false.
        if (mkdirat(parent_, name.c_str(), 0700) == 0) {
            // Whatever is at the name now is only used when it is ours;
            // what was made is left, empty, when it was swapped away.
            fd_ = open_own_folder(parent_, name);
            if (fd_ >= 0) {
                name_ = name;
                path_ = combine_path_file(parent, name);
            }
            return;
        }
        if (errno != EEXIST)
            return;
    }
}

PrivateDirectory::~PrivateDirectory()
{
    if (fd_ >= 0) {
        // Removal goes by parent_ and name_, so the name is unlinked only while it still holds the
        // folder fd_ refers to.
        remove_directory_tree(parent_, name_, fd_);
        close(fd_);
    }
    if (parent_ >= 0)
        close(parent_);
}

int create_directory_at(int folder, const std::string& relative)
{
    int current = folder;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = relative.find('/', start);
        // For "a/b", the first pass makes and opens "a", and the second makes "b" under it and
        // then closes "a".
        const std::string name = relative.substr(start, slash == std::string::npos ? slash : slash - start);
        // An existing step is used only when open_own_folder accepts it as this user's 0700
        // folder, without following a link.
        const int next = mkdirat(current, name.c_str(), 0700) == 0 || errno == EEXIST
                             ? open_own_folder(current, name)
                             : -1;
        // Only descriptors opened here are closed; the caller's folder stays open.
        if (current != folder)
            close(current);
        if (next < 0 || slash == std::string::npos)
            return next;
        current = next;
        start = slash + 1;
    }
}

int create_file_at(int folder, const std::string& name)
{
    return openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

std::function<void(const std::string& path)> pending_file_hook;

PendingFile::PendingFile(const std::string& target)
{
    const std::size_t slash = target.rfind('/');
    // "out.ofd" gives folder "." and name "out.ofd", "/x" gives "/" and "x", and "d/" gives an
    // empty name, so no file is made.
    folder_path_ = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    target_name_ = slash == std::string::npos ? target : target.substr(slash + 1);
    if (target_name_.empty())
        return;
    // The folder is held, so every step below happens in the same one.
    folder_ = open(folder_path_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0)
        return;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string name = target_name_ + "." + random_hex_bytes(4) + ".part";
        const int fd = openat(folder_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            fd_ = fd;
            part_name_ = name;
            if (pending_file_hook)
                pending_file_hook(combine_path_file(folder_path_, part_name_));
            return;
        }
        if (errno != EEXIST)
            return;
    }
}

PendingFile::~PendingFile()
{
    if (fd_ >= 0) {
        // The part is unlinked only while its name still holds this file, so anything put there by
        // someone else is left alone.
        if (!renamed_ && holds_this_file(part_name_))
            unlinkat(folder_, part_name_.c_str(), 0);
        close(fd_);
    }
    if (folder_ >= 0)
        close(folder_);
}

int PendingFile::duplicate() const
{
    // The duplicate refers to the same open file, so a writer closing it leaves fd_ open for
    // holds_this_file and commit.
    return fd_ < 0 ? -1 : fcntl(fd_, F_DUPFD_CLOEXEC, 0);
}

bool PendingFile::holds_this_file(const std::string& name) const
{
    struct stat at_name{};
    struct stat open_file{};
    // With AT_SYMLINK_NOFOLLOW, a link at the name is examined itself and has its own inode, so it
    // does not match.
    return fstatat(folder_, name.c_str(), &at_name, AT_SYMLINK_NOFOLLOW) == 0 && fstat(fd_, &open_file) == 0 &&
           at_name.st_dev == open_file.st_dev && at_name.st_ino == open_file.st_ino;
}

bool PendingFile::commit()
{
    // A second commit returns false through renamed_.
    if (fd_ < 0 || renamed_ || !holds_this_file(part_name_))
        return false;
    if (renameat(folder_, part_name_.c_str(), folder_, target_name_.c_str()) != 0)
        return false;
    renamed_ = true;
    if (pending_file_hook)
        pending_file_hook(combine_path_file(folder_path_, target_name_));
    // renamed_ is already set, so the destructor never unlinks; a target swapped right after the
    // rename makes commit return false.
    return holds_this_file(target_name_);
}

void remove_directory_tree(int parent, const std::string& name, int folder)
{
    remove_entries(folder);
    struct stat held{};
    struct stat named{};
    // A name that no longer refers to the held folder is left in place.
    if (fstat(folder, &held) == 0 && fstatat(parent, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino)
        unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

int open_directory_at(int folder, const std::string& name)
{
    return openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

void for_each_entry(int folder, const std::function<void(const std::string&, const struct stat&)>& visit)
{
    // A listing of its own: the folder's descriptor keeps its offset.
    const int listing_fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = listing_fd >= 0 ? fdopendir(listing_fd) : nullptr;
    if (listing == nullptr) {
        if (listing_fd >= 0)
            close(listing_fd);
        return;
    }
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        struct stat info{};
        // An entry removed between listing and fstatat is skipped.
        if (name != "." && name != ".." && fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
            visit(name, info);
    }
    closedir(listing);
}

}  // namespace helper
