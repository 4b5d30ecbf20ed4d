#include "work_files.h"

#include "file_routines.h"
#include "shared_file_io.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

#include <unistd.h>

namespace vuro::work_files {

bool writeJpeg(const QImage &image, const QString &path, int quality)
{
    if (image.isNull())
        return false;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "jpg", quality))
        return false;
    // The user's page, readable by the user alone whatever stood at the name.
    // Work files are made again from the unedited page: no need to sync them.
    return helper::replace_file(QFile::encodeName(path).toStdString(),
                                std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), 0600,
                                helper::OldMode::ignored, helper::Durability::unsynced);
}

QImage readJpeg(const QString &path)
{
    QImage image;
    QFile file;
    if (openRegular(file, path))
        image.load(&file, "jpg");
    return image;
}

namespace {

// Hands the open descriptor to `file`; false, with the descriptor closed,
// when there is none or Qt refuses it.
bool adopt(QFile &file, int fd, QIODevice::OpenMode mode)
{
    if (fd < 0)
        return false;
    if (file.open(fd, mode, QFileDevice::AutoCloseHandle))
        return true;
    ::close(fd);
    return false;
}

} // namespace

bool openRegular(QFile &file, const QString &path)
{
    return adopt(file, helper::open_regular_file(QFile::encodeName(path).toStdString()), QIODevice::ReadOnly);
}

PrivateFolder::PrivateFolder(const QString &parent, const char *prefix)
    : m_folder(QFile::encodeName(parent).toStdString(), prefix)
{
}

QString PrivateFolder::file(const QString &name) const
{
    return QFile::decodeName(helper::combine_path_file(m_folder.path(), QFile::encodeName(name).toStdString()).c_str());
}

bool PrivateFolder::writeJpeg(const QString &name, const QImage &image, int quality) const
{
    QFile file;
    if (image.isNull() ||
        !adopt(file, helper::create_file_at(descriptor(), QFile::encodeName(name).toStdString()), QIODevice::WriteOnly))
        return false;
    return image.save(&file, "jpg", quality) && file.flush();
}

bool PrivateFolder::openRegular(QFile &file, const QString &name) const
{
    return adopt(file, helper::open_regular_file_at(descriptor(), QFile::encodeName(name).toStdString()),
                 QIODevice::ReadOnly);
}

} // namespace vuro::work_files
