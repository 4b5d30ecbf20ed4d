#include "shared_file_io.h"

#include "utils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

namespace helper {

namespace {

int create_temporary(const std::string& path, std::string& temporary)
{
    std::random_device entropy;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".tmp%08x", static_cast<unsigned>(entropy()));
        temporary = path + suffix;
        // Readable by no one else until it has its final mode.
        int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

}  // namespace

mode_t current_umask()
{
    std::FILE* status = std::fopen("/proc/self/status", "re");
    unsigned mask = 022;
    if (status) {
        char line[256];
        while (std::fgets(line, sizeof line, status)) {
            if (std::sscanf(line, "Umask: %o", &mask) == 1)
                break;
        }
        std::fclose(status);
    }
    return static_cast<mode_t>(mask & 0777);
}

bool replace_file(const std::string& path, std::string_view content, mode_t mode, OldMode old_mode,
                  Durability durability)
{
    // The mode of a file, not of a link's target.
    struct stat old_file{};
    const bool keep_old =
        old_mode == OldMode::kept && lstat(path.c_str(), &old_file) == 0 && S_ISREG(old_file.st_mode);
    const mode_t new_mode =
        (keep_old ? old_file.st_mode & 0777 : mode & 0777 & ~current_umask()) | S_IRUSR | S_IWUSR;

    std::string temporary;
    int fd = create_temporary(path, temporary);
    if (fd < 0)
        return false;
    bool ok = write_all(fd, content.data(), content.size());
    if (ok)
        ok = fchmod(fd, new_mode) == 0;
    if (ok && durability == Durability::synced)
        ok = fsync(fd) == 0;
    if (close(fd) != 0)
        ok = false;
    if (ok)
        ok = rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok)
        unlink(temporary.c_str());
    return ok;
}

namespace {

// The descriptor when it is open on a regular file; else it is closed and -1.
int regular_or_closed(int fd)
{
    if (fd < 0)
        return -1;
    struct stat info{};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

// A new file may appear and go again between the two opens of a shared file.
constexpr int kSharedOpenAttempts = 8;

// Keeps `fd` when it is a regular file with this one name, truncated when
// `truncate` asks; otherwise closes it and gives -1.
int checked_shared_file(int fd, bool truncate)
{
    struct stat info{};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1 || (truncate && ftruncate(fd, 0) != 0)) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

// The flags of a shared file's open: never one that creates or truncates
// before the checks, never through a link.
int shared_open_flags(int flags)
{
    return (flags & ~(O_CREAT | O_EXCL | O_TRUNC)) | O_NOFOLLOW | O_CLOEXEC;
}

}  // namespace

int open_regular_file(const std::string& path)
{
    return open_regular_file_at(AT_FDCWD, path);
}

int open_regular_file_at(int folder, const std::string& name)
{
    return regular_or_closed(openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
}

int open_regular_for_append(const std::string& path)
{
    return regular_or_closed(
        open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
}

int open_existing_shared_file(const std::string& path, int flags)
{
    const int fd = open(path.c_str(), shared_open_flags(flags));
    return fd < 0 ? -1 : checked_shared_file(fd, (flags & O_TRUNC) != 0);
}

int open_shared_file(const std::string& path, int flags, mode_t mode)
{
    for (int attempt = 0; attempt < kSharedOpenAttempts; ++attempt) {
        const int existing = open_existing_shared_file(path, flags);
        if (existing >= 0 || errno != ENOENT)
            return existing;
        const int fd = open(path.c_str(), shared_open_flags(flags) | O_CREAT | O_EXCL, mode);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return -1;
        if (fchmod(fd, mode) != 0) {
            close(fd);
            return -1;
        }
        return checked_shared_file(fd, (flags & O_TRUNC) != 0);
    }
    return -1;
}

bool is_other_users_file(const std::string& path)
{
    struct stat info{};
    return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid != geteuid();
}

bool write_in_place(const std::string& path, std::string_view content, Durability durability)
{
    const int fd = open_existing_shared_file(path, O_WRONLY | O_TRUNC | O_NONBLOCK);
    if (fd < 0)
        return false;
    bool ok = write_all(fd, content.data(), content.size());
    if (ok && durability == Durability::synced)
        ok = fsync(fd) == 0;
    if (close(fd) != 0)
        ok = false;
    return ok;
}

}  // namespace helper
