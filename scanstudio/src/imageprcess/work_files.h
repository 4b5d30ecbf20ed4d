#pragma once

#include "file_routines.h"

#include <QString>

#include <string>

class QFile;
class QImage;

// The page model's files in the shared work folder, where other users may
// plant links and pipes, and the private folders below it that hold its work
// files: read only when a regular file is at the name.
namespace vuro::work_files {

// Opens the regular file at `path` for reading into `file`; false, with
// `file` closed, for anything else.
bool openRegular(QFile &file, const QString &path);

// A new folder of its own (mode 0700) below a work folder, held by its
// descriptor (helper::PrivateDirectory): files in it are made and read only
// through that descriptor, and it is removed with all it holds when its
// owner goes.
class PrivateFolder
{
public:
    PrivateFolder(const QString &parent, const char *prefix);

    // False when no folder could be made.
    bool made() const { return m_folder.made(); }
    // The folder's descriptor, for names relative to it.
    int descriptor() const { return m_folder.fd(); }
    // The path of `name` in the folder, for messages.
    QString file(const QString &name) const;

    // Writes `image` as JPEG at `quality` to the new file `name`; false for
    // a null image, a name already taken or a failed write.
    bool writeJpeg(const QString &name, const QImage &image, int quality) const;
    // The same written to a new file and renamed over `name`, whatever stood
    // there, so a reader sees the old image or the new one; false, with the
    // old file kept, for a null image or a failed write.
    bool replaceJpeg(const QString &name, const QImage &image, int quality) const;
    // The JPEG `name`, or a null image when it is missing or no regular file.
    QImage readJpeg(const QString &name) const;
    // Removes the entry `name`, a folder excepted.
    void remove(const QString &name) const;
    // Opens the regular file `name` for reading into `file`; false, with
    // `file` closed, for anything else.
    bool openRegular(QFile &file, const QString &name) const;

private:
    helper::PrivateDirectory m_folder;
};

} // namespace vuro::work_files
