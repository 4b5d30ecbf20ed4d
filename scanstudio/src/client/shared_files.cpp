#include "shared_files.h"

#include "shared_file_io.h"
#include "single_instance.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace shared_files {
namespace {

// Changes the mode where this user may: another user's entry keeps its own.
void setModeOnDescriptor(int fd, bool (*kindOk)(const struct stat &))
{
    struct stat st {};
    if (fstat(fd, &st) == 0 && kindOk(st))
        fchmod(fd, 0777);
}

// A hard link to a file elsewhere is no file of the shared folder's.
bool isRegular(const struct stat &st) { return S_ISREG(st.st_mode) && st.st_nlink == 1; }

// Deletes this user's files below the open folder `dirFd`, which it closes;
// other users' entries, and what lies below their folders, stay.
void deleteFilesIn(int dirFd)
{
    DIR *dir = fdopendir(dirFd);
    if (!dir) {
        close(dirFd);
        return;
    }
    while (const dirent *entry = readdir(dir)) {
        const char *name = entry->d_name;
        if (name[0] == '.')
            continue;  // ".", ".." and hidden entries stay
        struct stat st {};
        if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != geteuid())
            continue;
        if (S_ISDIR(st.st_mode)) {
            const int child = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0)
                deleteFilesIn(child);
            continue;
        }
        struct stat target {};
        if (S_ISLNK(st.st_mode) && fstatat(dirFd, name, &target, 0) == 0 && S_ISDIR(target.st_mode))
            continue;  // a link to a folder: neither followed nor removed
        unlinkat(dirFd, name, 0);
    }
    closedir(dir);
}

// Gives the regular file `name` mode 0777, creating it when `create` asks.
void shareFileAt(const QByteArray &name, bool create)
{
    // Read-only and non-blocking: enough for fchmod, and a planted fifo
    // cannot hold the start-up.
    const int flags = O_RDONLY | O_NONBLOCK;
    const int fd = create ? helper::open_shared_file(name.toStdString(), flags, 0777)
                          : open(name.constData(), flags | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    setModeOnDescriptor(fd, isRegular);
    close(fd);
}

// The name without trailing slashes, which would make open() follow a link
// at the last component.
QByteArray withoutTrailingSlash(const QString &path)
{
    QByteArray name = QFile::encodeName(path);
    while (name.size() > 1 && name.endsWith('/'))
        name.chop(1);
    return name;
}

}  // namespace

void makeSharedFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const int held = held_lock_descriptor(name.constData());
    if (held >= 0) {
        setModeOnDescriptor(held, isRegular);
        return;
    }
    shareFileAt(name, true);
}

void shareExistingFile(const QString &path)
{
    shareFileAt(QFile::encodeName(path), false);
}

int openForAppend(const QString &path)
{
    return helper::open_shared_file(QFile::encodeName(path).toStdString(), O_WRONLY | O_APPEND | O_NONBLOCK, 0777);
}

bool deleteFilesBelow(const QString &path)
{
    if (path.isEmpty())
        return false;
    const int fd = open(withoutTrailingSlash(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0)
        deleteFilesIn(fd);
    return true;
}

}  // namespace shared_files
