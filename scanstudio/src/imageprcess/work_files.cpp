/*
 * Reads and writes page work files through descriptors rather than paths. adopt hands a descriptor
 * from the helper routines to a QFile, which then owns it. PrivateFolder makes, renames, reads and
 * removes files by names relative to its own folder's descriptor.
 */
#include "work_files.h"

#include "file_routines.h"
#include "shared_file_io.h"

#include <QFile>
#include <QImage>

#include <unistd.h>

#include <cstdio>

namespace vuro::work_files {

namespace {

// Hands the open descriptor to `file`; false, with the descriptor closed,
// when there is none or Qt refuses it.
bool adopt(QFile &file, int fd, QIODevice::OpenMode mode)
{
    if (fd < 0)
        return false;
    // With AutoCloseHandle the QFile closes fd when it closes; when open refuses, the descriptor
    // is still ours, hence the close below.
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
    // The flush pushes QFile's buffered bytes to the descriptor, so a failed write shows in the
    // result before the QFile closes on return.
    return image.save(&file, "jpg", quality) && file.flush();
}

bool PrivateFolder::replaceJpeg(const QString &name, const QImage &image, int quality) const
{
    // Work files are made again from the unedited page: no need to sync them.
    const QString part = name + ".part";
    // A part left by an earlier failed call would make writeJpeg's exclusive create fail, so it is
    // removed first.
    remove(part);
    if (!writeJpeg(part, image, quality)) {
        remove(part);
        return false;
    }
    // renameat inside the one folder swaps the new file in over name in a single step.
    return ::renameat(descriptor(), QFile::encodeName(part).constData(), descriptor(),
                      QFile::encodeName(name).constData()) == 0;
}

bool PrivateFolder::openRegular(QFile &file, const QString &name) const
{
    return adopt(file, helper::open_regular_file_at(descriptor(), QFile::encodeName(name).toStdString()),
                 QIODevice::ReadOnly);
}

QImage PrivateFolder::readJpeg(const QString &name) const
{
    QImage image;
    QFile file;
    if (openRegular(file, name))
        image.load(&file, "jpg");
    return image;
}

void PrivateFolder::remove(const QString &name) const
{
    ::unlinkat(descriptor(), QFile::encodeName(name).constData(), 0);
}

} // namespace vuro::work_files
