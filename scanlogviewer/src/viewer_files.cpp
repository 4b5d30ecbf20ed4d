#include "viewer_files.h"

#include "shared_file_io.h"

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace viewer_files {
namespace {

Opened openRegular(const QString &path, int flags, bool create, QIODevice::OpenMode mode, QFile &file)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = create ? helper::open_shared_file(name.toStdString(), flags | O_NONBLOCK, 0777)
                          : ::open(name.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT && !create ? Opened::Missing : Opened::Failed;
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
    return openRegular(path, O_RDONLY, false, QIODevice::ReadOnly | QIODevice::Text, file);
}

Opened openTruncated(const QString &path, bool create, QFile &file)
{
    return openRegular(path, O_WRONLY | O_TRUNC, create, QIODevice::WriteOnly | QIODevice::Text, file);
}

}  // namespace viewer_files
