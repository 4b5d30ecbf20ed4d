// The image file writers of the page list: the dispatch by output format and
// the one-file-per-page formats.

#include "libimageprocess.h"

#include "file_routines.h"
#include "resolution.h"
#include "writer_files.h"

#include <QDebug>
#include <QFile>
#include <QImage>

#include <memory>

namespace vuro {

namespace {

// Writes the image to `file` through a temporary file renamed over it.
bool writeImageFile(const QImage &image, const QString &file, const char *formatName, int quality)
{
    helper::PendingFile pending(QFile::encodeName(file).toStdString());
    QFile output;
    // A negative descriptor means no temporary file could be made. DontCloseHandle leaves the
    // descriptor with `pending`, which still needs it for the commit after the QFile is closed.
    if (pending.descriptor() < 0 ||
        !output.open(pending.descriptor(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
        return false;
    // The flush pushes QFile's buffered bytes to the descriptor before the commit, so the
    // committed file is complete.
    const bool written = image.save(&output, formatName, quality) && output.flush();
    output.close();
    // The commit runs only when both the save and the flush succeeded.
    return written && pending.commit();
}

} // namespace

bool Libimageprocess::saveImages(const QString &path, int quality, vuro_color_format format)
{
    qDebug("save images: %s", qPrintable(path));
    // Quality and colour format pass unchanged to the writer chosen by the page list's format.
    switch (m_imageFormat) {
    case image_jpg:
        return saveImagesToJPG(path, quality, format);
    case image_png:
        return saveImagesToPNG(path, quality, format);
    case image_bmp:
        return saveImagesToBMP(path, quality, format);
    case image_tif:
        return saveImagesToTIF(path, quality, format);
    case image_pdf:
        return saveImagesToPDF(path, quality, format);
    case image_ofd:
        return saveImagesToOFD(path, quality, format);
    }
    // A format value outside the six cases writes nothing.
    return false;
}

bool Libimageprocess::saveImagesToJPG(const QString &path, int quality, vuro_color_format format)
{
    return saveImagesToSingleFile(path, "jpg", quality, format);
}

bool Libimageprocess::saveImagesToPNG(const QString &path, int quality, vuro_color_format format)
{
    return saveImagesToSingleFile(path, "png", quality, format);
}

bool Libimageprocess::saveImagesToBMP(const QString &path, int quality, vuro_color_format format)
{
    return saveImagesToSingleFile(path, "bmp", quality, format);
}

bool Libimageprocess::saveImagesToSingleFile(const QString &path, const char *formatName, int quality,
                                             vuro_color_format format)
{
    qDebug("save images format %s: %s", formatName, qPrintable(path));
    const QString extension = formatName;
    const int count = getImageCount();
    if (count == 0) {
        qDebug("not image to save");
        return false;
    }

    bool ok = true;
    for (int i = 0; i < count; ++i) {
        // A single page is taken through the index-free form, so the selected page is written.
        std::unique_ptr<QImage> image(count == 1 ? getSaveImage(format) : getSaveImage(i, format));
        QString file = count == 1 ? path : writer_files::pageFile(path, extension, i);
        // Only a single page without the extension gets the page list's dpi. For example, "scan"
        // becomes "scan.jpg" at m_dpi, while "scan.JPG" is written as given with the image's own
        // resolution.
        if (count == 1 && !writer_files::hasExtension(path, extension)) {
            qDebug("set dpm");
            if (image) {
                image->setDotsPerMeterX(ImageHelper::dotsPerMeter(m_dpi));
                image->setDotsPerMeterY(ImageHelper::dotsPerMeter(m_dpi));
            }
            file = path + "." + extension;
        }
        // A null image counts as a failed page, but the loop goes on with the rest.
        const bool saved = image && writeImageFile(*image, file, formatName, quality);
        // Ownership goes back through endImage, even for a null image, so the image is deleted
        // once.
        endImage(image.release());
        // logSaved runs before `&& ok`, so every page is logged even after an earlier failure.
        ok = writer_files::logSaved(saved, "file", file) && ok;
    }
    return ok;
}

} // namespace vuro
