#pragma once

// Files the daemon creates under scan/, a folder every user may write to,
// while it runs as root: never opened through a link, always mode 0644 (the
// daemon's umask is 0), readable by the client and changed only by the daemon.
//
// The daemon's names there are known in advance, so another user may have put
// something at one first: a folder, a pipe, a link or a file of their own.
// Such an entry is moved aside to a new name beside it ("<name>.moved-<random>"),
// never written into, followed or deleted, and the daemon's file is made at
// the name. `movedAside` then names where it went, for the caller's log line.

#include <cstddef>
#include <string>
#include <sys/statvfs.h>
#include <sys/types.h>

inline constexpr mode_t kDaemonFileMode = 0644;

// Creates a new empty file at path for writing (`flags` adds open flags such
// as O_APPEND); a file of the daemon's own there is replaced, its mode not
// kept. -1 when it cannot be created.
int createFileAnew(const std::string& path, int flags, std::string& movedAside);

// Opens the daemon's regular file at path for appending (without O_CREAT,
// helper::open_shared_file), creating it when it is missing. -1 when it can
// be neither opened nor created.
int openForAppend(const std::string& path, std::string& movedAside);

// Frees the name for a file of the daemon's: its own file there is removed,
// anything else moved aside. False when the name could not be freed.
bool clearName(const std::string& path, std::string& movedAside);

// True when a regular file of the daemon's own user is at path (a link is not followed).
bool isDaemonsOwnFile(const std::string& path);

// Renames the daemon's file `from` to `to`, replacing the daemon's own file
// there; anything else at `to` is moved aside first.
bool renameOver(const std::string& from, const std::string& to, std::string& movedAside);

// The daemon serves every user, so it leaves what a file system keeps for
// root alone: false when `bytes` more (and with `newFile` one more inode)
// would take blocks or inodes that ordinary users may no longer have.
// A file system that gives no figures is taken to have room.
bool fitsUsersShare(const struct statvfs& figures, size_t bytes, bool newFile);

// Where the figures come from: the file systems themselves, or a test's.
class FileSystemFigures {
public:
    virtual ~FileSystemFigures() = default;
    // The figures of the file system of the open file or the folder; false when they cannot be read.
    virtual bool ofFile(int fd, struct statvfs& figures) const;
    virtual bool ofFolder(const std::string& folder, struct statvfs& figures) const;
};

// Whether `bytes` more fit into the file of fd, and a new file into folder,
// by fitsUsersShare; a file system whose figures cannot be read has room.
bool roomToWrite(const FileSystemFigures& fileSystems, int fd, size_t bytes);
bool roomForNewFile(const FileSystemFigures& fileSystems, const std::string& folder);
