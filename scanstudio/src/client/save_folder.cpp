#include "save_folder.h"

#include "shared_file_io.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace save_folder {
namespace {

// `path` (with no link left in it) is a folder the user owns.
bool isOwnFolder(const QString &path)
{
    struct stat st {};
    return stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

// True when a file can be made in the folder. The probe is a file of our
// own, so a user's file of any name is never touched.
bool takesFiles(const QString &folder)
{
    QTemporaryFile probe(folder + QStringLiteral("/testXXXXXX"));
    return probe.open();
}

}  // namespace

void makeMissing(const QString &folder)
{
    QString existing = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    QStringList missing;
    while (!QFileInfo::exists(existing) && existing != QDir::rootPath()) {
        missing.prepend(QFileInfo(existing).fileName());
        existing = QFileInfo(existing).path();
    }
    if (missing.isEmpty())
        return;
    const QString parent = QFileInfo(existing).canonicalFilePath();
    if (!parent.isEmpty() && isOwnFolder(parent))
        QDir().mkpath(parent + QLatin1Char('/') + missing.join(QLatin1Char('/')));
}

QString usable(const QString &folder)
{
    const QString resolved = QFileInfo(folder).canonicalFilePath();
    return !resolved.isEmpty() && isOwnFolder(resolved) && takesFiles(resolved) ? resolved : QString();
}

void withdrawSharedMode(const QString &folder)
{
    const int fd = open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st {};
    if (fstat(fd, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 07777) == 0777)
        fchmod(fd, 0777 & ~helper::current_umask());
    close(fd);
}

}  // namespace save_folder
