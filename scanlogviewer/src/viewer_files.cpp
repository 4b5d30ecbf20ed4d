/*
 * Opens the viewer's log files so that a symbolic link at the name is not followed and a fifo or
 * device cannot block. Reading opens with O_NOFOLLOW and O_NONBLOCK; truncating goes through the
 * shared-file helpers. adopt then checks with fstat that the descriptor is a regular file before
 * QFile takes ownership; anything else is closed and reported as Failed.
 */
#include "viewer_files.h"

#include "shared_file_io.h"

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace viewer_files {
namespace {

// Hands `fd` to `file` when it is open on a regular file; else closes it.
Opened adopt(int fd, QIODevice::OpenMode mode, QFile &file)
{
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return Opened::Failed;
    }
    return Opened::Ok;
}

}  // namespace

Opened openForReading(const QString &path, QFile &file)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? Opened::Missing : Opened::Failed;
    return adopt(fd, QIODevice::ReadOnly | QIODevice::Text, file);
}

Opened openTruncated(const QString &path, bool create, QFile &file)
{
    const std::string name = QFile::encodeName(path).toStdString();
    const int flags = O_WRONLY | O_TRUNC | O_NONBLOCK;
    const int fd = create ? helper::open_shared_file(name, flags, 0777) : helper::open_existing_shared_file(name, flags);
    // ENOENT counts as Missing only when no file was to be made; when creating, it is a failure.
    if (fd < 0)
        return errno == ENOENT && !create ? Opened::Missing : Opened::Failed;
    return adopt(fd, QIODevice::WriteOnly | QIODevice::Text, file);
}

}  // namespace viewer_files
