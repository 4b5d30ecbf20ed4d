// Import of scanned pages into the page list.

#include "libimageprocess.h"

#include "cuiimage.h"
#include "scanimage.h"
#include "work_files.h"

#include <QDebug>
#include <QFile>
#include <QImage>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace vuro {

namespace {

// The largest page the scanner gives, 216 x 356 mm at 1200 dpi (10205 x
// 16819 pixels), rounded up to whole 256 pixels.
constexpr int kMaxPageWidth = 10240;
constexpr int kMaxPageHeight = 16896;

constexpr int kMonoGate = 128;

bool acceptableSize(int width, int height)
{
    if (width > 0 && height > 0 && width <= kMaxPageWidth && height <= kMaxPageHeight)
        return true;
    qWarning("page size %d x %d refused", width, height);
    return false;
}

std::uint64_t rawPageBytes(int width, int height)
{
    return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 3u;
}

// Opens the page file as the session wrote it: a regular file at the name
// (no link followed, no pipe waited on), the user's own, with no other name,
// no larger than the page. False, with `file` closed, for anything else.
bool openPageFile(QFile &file, const std::string &path, std::uint64_t expected)
{
    if (!work_files::openRegular(file, QFile::decodeName(path.c_str())))
        return false;
    struct stat info {};
    if (fstat(file.handle(), &info) == 0 && info.st_uid == geteuid() && info.st_nlink == 1 &&
        static_cast<std::uint64_t>(info.st_size) <= expected)
        return true;
    file.close();
    return false;
}

// The page's pixels from its raw file; what a short file does not supply is
// white paper. Null when memory is out or the file cannot be read.
std::unique_ptr<unsigned char[]> readRawPage(const std::string &path, std::uint64_t expected)
{
    QFile file;
    if (!openPageFile(file, path, expected)) {
        qWarning("cannot read %s", path.c_str());
        return nullptr;
    }
    std::unique_ptr<unsigned char[]> pixels(new (std::nothrow) unsigned char[expected]);
    if (pixels == nullptr) {
        qWarning("no memory for a page of %llu bytes", static_cast<unsigned long long>(expected));
        return nullptr;
    }
    std::uint64_t got = 0;
    while (got < expected) {
        const qint64 n = file.read(reinterpret_cast<char *>(pixels.get()) + got, static_cast<qint64>(expected - got));
        if (n <= 0)
            break;
        got += static_cast<std::uint64_t>(n);
    }
    file.close();
    qDebug() << "read size " << got << "size" << expected;
    std::memset(pixels.get() + got, 0xFF, expected - got);
    return pixels;
}

} // namespace

void Libimageprocess::appendRGBDataImage(const std::string &path, int width, int height)
{
    qDebug("append RGB Data image: %s", path.c_str());
    // Whatever stands at the name, a link or a pipe included.
    struct stat entry {};
    if (lstat(path.c_str(), &entry) != 0) {
        qDebug("file not exists");
        return;
    }
    std::unique_ptr<unsigned char[]> pixels;
    if (acceptableSize(width, height))
        pixels = readRawPage(path, rawPageBytes(width, height));
    ::unlink(path.c_str());
    if (pixels != nullptr)
        appendRGBDataImage(pixels.get(), width, height);
}

void Libimageprocess::appendRGBDataImage(const unsigned char *data, int width, int height)
{
    if (data == nullptr || !acceptableSize(width, height))
        return;
    qDebug() << "appendImage with data:" << width << height;
    const QImage wrapped(data, width, height, width * 3, QImage::Format_RGB888);
    qDebug("convert RGB888 to RGB32");
    QImage image = wrapped.convertToFormat(QImage::Format_RGB32);
    appendImage(&image);
}

void Libimageprocess::appendImage(const QString &path)
{
    qDebug() << "appendImage with file:" << path;
    QImage image(path);
    appendImage(&image);
}

std::shared_ptr<const work_files::PrivateFolder> Libimageprocess::pageFolder()
{
    if (m_pageFolder == nullptr || !m_pageFolder->made())
        m_pageFolder = std::make_shared<const work_files::PrivateFolder>(workFolder(), "pages");
    return m_pageFolder;
}

void Libimageprocess::appendImage(QImage *image)
{
    if (image == nullptr || image->isNull()) {
        qWarning("image is null");
        return;
    }
    qDebug() << "appendImage width QImage: " << image->size();
    // Gray and indexed files load as one channel; the pages are 32-bit.
    if (!ImageHelper::is32Bit(*image))
        *image = image->convertToFormat(QImage::Format_RGB32);
    if (m_colorFormat == color_gray) {
        if (!image->isGrayscale())
            ScanImage::handleGray(image, ScanImage::GrayWeighted, 0.3, 0.59, 0.11);
    } else if (m_colorFormat == color_mono) {
        if (!image->isGrayscale())
            ScanImage::handleMono(image, kMonoGate);
    }
    if (m_detectOrientation)
        correctOrientation(image);

    auto *p = new ScanImage(pageFolder());
    p->setMedianBlur(m_medianBlur, m_medianBlurSize);
    p->setImage(image, static_cast<unsigned>(m_dpi), m_quality);
    m_pages.append(p);
    m_selectedIndex = m_pages.size() - 1;
    qDebug("image list size is %d, selected index is %d", m_pages.size(), m_selectedIndex);
}

} // namespace vuro
