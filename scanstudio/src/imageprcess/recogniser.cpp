// The hand-off to the outside text recogniser: its version probe, the text
// of one page or of all pages, and the orientation of a new page.

#include "libimageprocess.h"

#include "scanimage.h"
#include "shared_file_io.h"
#include "utils.h"
#include "work_files.h"

#include <QDebug>
#include <QFile>
#include <QImage>
#include <QTransform>

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace vuro {

namespace {

constexpr int kOcrImageQuality = 100;
constexpr int kOrientationImageQuality = 50;
constexpr qint64 kOsdLineSize = 1024;
// Far above the text of any page.
constexpr qint64 kMaxTextSize = 64 * 1024 * 1024;

// The work files of one recogniser run, in a folder of the run's own that
// goes when it ends: captures of standard output and error, the page image,
// and the output base (with the ".txt" or ".osd" file the recogniser makes
// from it). The recogniser runs in that folder and gets these names, so
// nothing of the run is reached by a path through the shared work folder.
class RunFiles
{
public:
    explicit RunFiles(const QString &workFolder) : m_folder(workFolder, "ocr") {}

    static QString output() { return QStringLiteral("output"); }
    static QString error() { return QStringLiteral("error"); }
    static QString image() { return QStringLiteral("page"); }
    static QString base() { return QStringLiteral("text"); }
    static QString text() { return base() + ".txt"; }
    static QString osd() { return base() + ".osd"; }

    bool ok() const { return m_folder.made(); }
    int folder() const { return m_folder.descriptor(); }

    bool writeImage(const QImage &page, int quality) const
    {
        if (m_folder.writeJpeg(image(), page, quality))
            return true;
        qDebug("save [%s] failed", qPrintable(m_folder.file(image())));
        return false;
    }

    bool open(QFile &file, const QString &name) const { return m_folder.openRegular(file, name); }

    void logError() const
    {
        QFile file;
        if (open(file, error()))
            qDebug("%s", file.read(kMaxTextSize).constData());
    }

private:
    work_files::PrivateFolder m_folder;
};

// Writes the recognised text to `target`, replacing or appending; a link at
// the name is never written through and a pipe there never holds the call.
bool writeText(const QByteArray &text, const QString &target, bool append)
{
    const std::string path = QFile::encodeName(target).toStdString();
    if (!append)
        return helper::replace_file(path, std::string_view(text.constData(), static_cast<std::size_t>(text.size())),
                                    0666, helper::OldMode::kept, helper::Durability::synced);
    const int fd = helper::open_regular_for_append(path);
    if (fd < 0)
        return false;
    const bool written = helper::write_all(fd, text.constData(), static_cast<std::size_t>(text.size()));
    return ::close(fd) == 0 && written;
}

// The turn of the first "Rotate:" line of an orientation report; 0 without one.
int rotationOf(QFile &file)
{
    int angle = 0;
    bool found = false;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine(kOsdLineSize);
        qDebug("osd file content: %s", line.constData());
        if (!found && line.startsWith("Rotate:")) {
            angle = std::atoi(line.constData() + (line.startsWith("Rotate: ") ? 8 : 7));
            found = true;
        }
    }
    return angle;
}

} // namespace

bool Libimageprocess::probeRecogniser(QString &version) const
{
    RunFiles files(workFolder());
    if (!files.ok() ||
        systemsh(recogniserProgram(), {"--tessdata-dir", recogniserData(), "-v"}, files.folder(), files.output()) != 0)
        return false;
    QFile output;
    if (files.open(output, files.output()))
        version = QString::fromLocal8Bit(output.readLine(kOsdLineSize));
    return true;
}

bool Libimageprocess::recognise(const QImage &image, int quality, const QString &lang, QByteArray &text) const
{
    RunFiles files(workFolder());
    if (!files.ok() || !files.writeImage(image, quality))
        return false;
    if (systemsh(recogniserProgram(), {"--tessdata-dir", recogniserData(), files.image(), files.base(), "-l", lang},
                 files.folder(), files.output(), files.error()) != 0) {
        files.logError();
        return false;
    }
    QFile result;
    if (!files.open(result, files.text()) || result.size() > kMaxTextSize)
        return false;
    text = result.readAll();
    return true;
}

bool Libimageprocess::getOCREnable(QString &version)
{
    if (!probeRecogniser(version)) {
        qDebug("unsupport ocr");
        return false;
    }
    qDebug("ocr version: %s", qPrintable(version));
    return true;
}

bool Libimageprocess::ocr(int index, QByteArray &text, const QString &lang)
{
    ScanImage *p = page(index);
    if (p == nullptr)
        return false;
    std::unique_ptr<QImage> image(p->getSaveImage(color_full));
    return image != nullptr && recognise(*image, kOcrImageQuality, lang, text);
}

bool Libimageprocess::ocr(int index, const QString &outPath, const QString &lang, bool append)
{
    QByteArray text;
    if (!ocr(index, text, lang))
        return false;
    if (!writeText(text, outPath, append)) {
        qDebug("copy ocr content to %s failed", qPrintable(outPath));
        return false;
    }
    qDebug("append ocr content to %s", qPrintable(outPath));
    return true;
}

bool Libimageprocess::saveImagesToTxt(const QString &path, int quality, const QString &lang)
{
    qDebug("save images: %s ocr to text", qPrintable(path));
    if (m_pages.isEmpty())
        return false;
    const QString target = path.endsWith(".txt", Qt::CaseInsensitive) ? path : path + ".txt";
    QString version;
    if (!probeRecogniser(version)) {
        qDebug("system unsuport ocr");
        return false;
    }
    qDebug("ocr version: %s", qPrintable(version));
    for (int i = 0; i < m_pages.size(); ++i) {
        QImage *image = getSaveImage(i, color_full);
        QByteArray text;
        const bool recognised = image != nullptr && recognise(*image, quality, lang, text);
        endImage(image);
        if (!recognised)
            continue;
        if (writeText(text, target, true))
            qDebug("append ocr content to %s", qPrintable(target));
        else
            qDebug("copy ocr content to %s failed", qPrintable(target));
    }
    return true;
}

void Libimageprocess::correctOrientation(QImage *image)
{
    qDebug("correct image orientation");
    if (image == nullptr || image->isNull())
        return;
    QString version;
    if (!probeRecogniser(version)) {
        qDebug("system unsuport ocr");
        return;
    }
    RunFiles files(workFolder());
    if (!files.ok() || !files.writeImage(*image, kOrientationImageQuality))
        return;
    const int status = systemsh(recogniserProgram(),
                                {"--tessdata-dir", recogniserData(), files.image(), files.base(), "--psm", "0", "-l",
                                 "osd"},
                                files.folder(), files.output(), files.error());
    if (status != 0) {
        files.logError();
        return;
    }
    qDebug("detect rotate");
    QFile report;
    const int angle = files.open(report, files.osd()) ? rotationOf(report) : 0;
    if (angle == 0)
        return;
    // A page is only ever turned by right angles.
    if (angle % 90 != 0) {
        qDebug("ignore rotate %d degress, not a right angle", angle);
        return;
    }
    qDebug("need rotate %d degress to correct orientation", angle);
    *image = image->transformed(QTransform().rotate(angle), Qt::FastTransformation);
}

} // namespace vuro
