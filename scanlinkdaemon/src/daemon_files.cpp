/*
 * Creates, opens, renames and frees names for the daemon's files in a folder that any user writes
 * to, so that an entry someone else placed at a name is moved aside under a random suffix instead
 * of being opened, followed or removed. Every helper loops up to kNameAttempts times, because the
 * name can be taken again between checking it and using it. The room checks compare statvfs
 * figures with what unprivileged users may still use.
 */
#include "daemon_files.h"

#include "shared_file_io.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Another user can put something at a name again after each try.
constexpr int kNameAttempts = 8;

std::string randomSuffix()
{
    unsigned char bytes[8] = {};
    // Eight random bytes become sixteen hex digits; a failed or short read gives an empty suffix,
    // which makes moveAside give up rather than try a guessable name.
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
        return "";
    char text[2 * sizeof bytes + 1] = {};
    for (size_t i = 0; i < sizeof bytes; ++i)
        std::snprintf(text + 2 * i, 3, "%02x", bytes[i]);
    return text;
}

// Moves whatever is at path to a new name beside it.
bool moveAside(const std::string& path, std::string& movedAside)
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string suffix = randomSuffix();
        if (suffix.empty())
            return false;
        const std::string aside = path + ".moved-" + suffix;
        // RENAME_NOREPLACE keeps the move from overwriting anything already at the new name; a
        // clash gives EEXIST and another suffix is drawn.
        if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
            movedAside = aside;
            return true;
        }
        // The entry vanished on its own, so the name is free and movedAside stays unchanged.
        if (errno == ENOENT)
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool isOwnRegularFile(const struct stat& info) { return S_ISREG(info.st_mode) && info.st_uid == geteuid(); }

// Clears the name for a new file: the daemon's own file goes (unless
// `keepOwnFile` and it is a plain one-named file, which is no obstacle), any
// other entry is moved aside. False when nothing can be done.
bool clearName(const std::string& path, bool keepOwnFile, std::string& movedAside)
{
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0)
        return errno == ENOENT;
    if (!isOwnRegularFile(info))
        return moveAside(path, movedAside);
    // With keepOwnFile, a singly linked regular file of the daemon's that still could not be
    // opened is not deleted; the caller fails instead.
    if (keepOwnFile && info.st_nlink == 1)
        return false;
    // A second link means the file may also live elsewhere, so only this name is unlinked.
    return unlink(path.c_str()) == 0 || errno == ENOENT;
}

}  // namespace

int createFileAnew(const std::string& path, int flags, std::string& movedAside)
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        // O_EXCL with O_NOFOLLOW never opens an existing entry or a link; only EEXIST leads to
        // clearing the name and trying again.
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | flags, kDaemonFileMode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
        if (!clearName(path, false, movedAside))
            return -1;
    }
    return -1;
}

int openForAppend(const std::string& path, std::string& movedAside)
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        // Non-blocking, so that a pipe at the name cannot hold the open.
        const int fd = helper::open_shared_file(path, O_WRONLY | O_APPEND | O_NONBLOCK, kDaemonFileMode);
        struct stat info {};
        if (fd >= 0 && fstat(fd, &info) == 0 && info.st_uid == geteuid()) {
            // F_SETFL replaces the status flags, which drops O_NONBLOCK and keeps append mode for
            // later writes.
            fcntl(fd, F_SETFL, O_APPEND);
            return fd;
        }
        if (fd >= 0)
            close(fd);
        if (!clearName(path, true, movedAside))
            return -1;
    }
    return -1;
}

bool clearName(const std::string& path, std::string& movedAside) { return clearName(path, false, movedAside); }

bool isDaemonsOwnFile(const std::string& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && isOwnRegularFile(info);
}

bool renameOver(const std::string& from, const std::string& to, std::string& movedAside)
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        struct stat info {};
        // The daemon's own regular file at `to` is simply replaced by rename; anything else is
        // moved aside first.
        if (lstat(to.c_str(), &info) == 0 && !isOwnRegularFile(info) && !moveAside(to, movedAside))
            return false;
        if (rename(from.c_str(), to.c_str()) == 0)
            return true;
        // Another user put a folder there meanwhile.
        if (errno != EISDIR && errno != ENOTEMPTY && errno != EEXIST)
            return false;
    }
    return false;
}

bool fitsUsersShare(const struct statvfs& figures, size_t bytes, bool newFile)
{
    // f_files of 0 means the file system reports no inode count, so only a reported count with
    // none left for users refuses.
    if (newFile && figures.f_files > 0 && figures.f_favail == 0)
        return false;
    if (figures.f_blocks == 0 || figures.f_frsize == 0)
        return true;
    // Rounds up to whole fragments: 5000 bytes with 4096-byte fragments need 2 blocks, and 3 for a
    // new file.
    const unsigned long long blocks = (bytes + figures.f_frsize - 1) / figures.f_frsize;
    return figures.f_bavail >= blocks + (newFile ? 1 : 0);
}

bool FileSystemFigures::ofFile(int fd, struct statvfs& figures) const { return fstatvfs(fd, &figures) == 0; }

bool FileSystemFigures::ofFolder(const std::string& folder, struct statvfs& figures) const
{
    return statvfs(folder.c_str(), &figures) == 0;
}

bool roomToWrite(const FileSystemFigures& fileSystems, int fd, size_t bytes)
{
    struct statvfs figures {};
    return !fileSystems.ofFile(fd, figures) || fitsUsersShare(figures, bytes, false);
}

bool roomForNewFile(const FileSystemFigures& fileSystems, const std::string& folder)
{
    struct statvfs figures {};
    return !fileSystems.ofFolder(folder, figures) || fitsUsersShare(figures, 0, true);
}
