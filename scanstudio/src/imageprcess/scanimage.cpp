/*
 * Keeps one scanned page as JPEG work files and rebuilds them whenever a setting changes. setImage
 * reserves the base name once, sets the resolution, removes speckles if asked and stores the page.
 * preHandle then reads it back and runs background reset, skew measurement, border cutting and the
 * turn, writing the corrected file and the 300 pixel wide display file. Contrast, brightness and
 * gamma only bump the revision; finishedImage applies them, with the colour conversion, to each
 * copy it hands out. Work files are deleted on destruction only once this page has reserved its
 * base name.
 */
#include "scanimage.h"

#include "cuiimage.h"
#include "imagehelper.h"
#include "page_steps.h"
#include "resolution.h"
#include "work_file_name.h"
#include "work_files.h"

#include <QDateTime>
#include <QDebug>
#include <QImage>

#include <algorithm>
#include <atomic>
#include <utility>

namespace vuro {

namespace {

// Width in pixels of the display file; the show box scales from this copy, not from the full page.
constexpr int kShowWidth = 300;
constexpr int kShowQuality = 70;
// The corrected file is written at the highest quality because getSaveImage reads it back for
// output.
constexpr int kHandleQuality = 100;
// Frame width handed to Image_ResetBackcolor, which paints a border of this many millimetres at
// the page's resolution.
constexpr int kFrameMillimetres = 3;
// Threshold handed to handleMono when a black-and-white copy is asked for.
constexpr int kMonoGate = 128;

QString now()
{
    return QDateTime::currentDateTime().toString("HH:mm:ss.zzz");
}

// The pipeline works on 32-bit pixels.
void ensure32Bit(QImage &image)
{
    if (!ImageHelper::is32Bit(image))
        image = image.convertToFormat(QImage::Format_RGB32);
}

std::uint64_t nextSerial()
{
    // Atomic and pre-incremented, so the first page gets 1 and pages made on different threads
    // still get distinct numbers.
    static std::atomic<std::uint64_t> serials{0};
    return ++serials;
}

} // namespace

// The base name is only a candidate here; it is reserved, and may change, on the first setImage.
ScanImage::ScanImage(std::shared_ptr<const work_files::PrivateFolder> folder)
    : m_serial(nextSerial()), m_folder(std::move(folder)), m_base(workFileBaseName())
{
    logFileNames();
}

ScanImage::~ScanImage()
{
    qDebug("delete scan image");
    // Only names this page created: an unreserved name may be another page's.
    if (m_ownsFiles) {
        m_folder->remove(m_base);
        m_folder->remove(handleName());
        m_folder->remove(showName());
    }
}

QString ScanImage::originalFile() const
{
    return m_folder->file(m_base);
}

QString ScanImage::handleFile() const
{
    return m_folder->file(handleName());
}

QString ScanImage::showFile() const
{
    return m_folder->file(showName());
}

void ScanImage::logFileNames() const
{
    qDebug("scan image temp file name %s", qPrintable(originalFile()));
    qDebug("scan image temp show file name %s", qPrintable(showFile()));
    qDebug("scan image temp handle file name %s", qPrintable(handleFile()));
}

void ScanImage::setImage(QImage *image, unsigned dpi, int quality)
{
    if (image == nullptr || image->isNull()) {
        qDebug("save image failed, because image is nullptr");
        return;
    }
    // The page size is recorded before the reservation, so it is kept even when the save below
    // returns early.
    m_width = image->width();
    m_height = image->height();
    // The reservation happens once per page; later calls overwrite the same three files under the
    // same base.
    if (!m_ownsFiles) {
        const QString reserved = reserveWorkFile(*m_folder, m_base);
        if (reserved.isEmpty()) {
            qDebug("save image path [%s] can't make", qPrintable(m_folder->file(QString())));
            return;
        }
        m_ownsFiles = true;
        // reserveWorkFile can hand back a different name when the candidate is taken; the handle
        // and show names follow from the new base.
        if (reserved != m_base) {
            m_base = reserved;
            logFileNames();
        }
    }
    ensure32Bit(*image);
    // For example, 300 dpi becomes 11811 dots per metre, the value the tests read back from saved
    // images.
    const int dpm = ImageHelper::dotsPerMeter(static_cast<int>(dpi));
    image->setDotsPerMeterX(dpm);
    image->setDotsPerMeterY(dpm);
    // The blur runs before the save, so the stored unedited page already has its speckles removed.
    handleMedianBlur(*image);
    if (m_folder->replaceJpeg(m_base, *image, quality))
        qDebug("save image to %s ok", qPrintable(originalFile()));
    else
        qDebug("save image failed");
    preHandle();
}

void ScanImage::setContract(int contrast)
{
    // No pipeline run is needed: the value is only used when finishedImage makes a copy. The
    // revision still rises because the handed-out images change.
    m_contrast = std::clamp(contrast, -100, 100);
    ++m_revision;
}

void ScanImage::setBrightness(int brightness)
{
    m_brightness = std::clamp(brightness, -100, 100);
    ++m_revision;
}

void ScanImage::setGamma(int gamma)
{
    m_gamma = std::clamp(gamma, 1, 50);
    ++m_revision;
}

void ScanImage::setOCROut(bool on)
{
    m_ocrOut = on;
}

void ScanImage::setRightAngle(int angle)
{
    // The remainder keeps its sign, so rote90Left from 0 stores -90 and getRoteAngle adds it
    // unchanged.
    m_rightAngle = angle % 360;
    preHandle();
}

void ScanImage::rote90Left()
{
    setRightAngle(m_rightAngle - 90);
}

void ScanImage::rote90Right()
{
    setRightAngle(m_rightAngle + 90);
}

void ScanImage::setFineAngle(int angle)
{
    m_fineAngle = angle % 360;
    preHandle();
}

void ScanImage::setDeskew(bool on)
{
    if (on == m_deskew)
        return;
    m_deskew = on;
    preHandle();
}

void ScanImage::setResetBGColor(bool on, QRgb colour)
{
    // The colour is stored before the early return, so it is used by the next pipeline run,
    // whatever triggers it.
    m_backgroundColour = colour;
    if (on == m_resetBackground)
        return;
    m_resetBackground = on;
    preHandle();
}

void ScanImage::setMedianBlur(bool on, int size)
{
    m_medianBlur = on;
    m_medianBlurSize = size;
    preHandle();
}

void ScanImage::setElimBorder(bool on)
{
    // Choosing the automatic border drops any manual rectangle, so the two never apply together.
    m_autoBorder = on;
    m_manualBorder = false;
    preHandle();
}

void ScanImage::setElimBorderRect(const QRect &rect)
{
    m_borderRect = rect;
    m_manualBorder = true;
    preHandle();
}

// The box only takes effect when getShowImage is called, so nothing is rebuilt and the revision
// stays the same.
void ScanImage::setShowSize(int width, int height, bool)
{
    m_showWidth = std::clamp(width, 1, 10000);
    m_showHeight = std::clamp(height, 1, 10000);
    qDebug("set show image size in (%d, %d) result is (%d, %d)", width, height, m_showWidth, m_showHeight);
}

QImage *ScanImage::finishedImage(const QString &name, const QSize *box, vuro_color_format format) const
{
    QImage loaded;
    // Without reserved files nothing is read; the null image then fails the format check and
    // nullptr is returned.
    if (m_ownsFiles)
        loaded = m_folder->readJpeg(name);
    if (loaded.format() != QImage::Format_RGB32) {
        qDebug("image format is %d not RGB32", static_cast<int>(loaded.format()));
        return nullptr;
    }
    QImage *image = nullptr;
    if (box != nullptr) {
        // keepAspectRatio has already computed the fitted size, so the scaling itself must not
        // adjust the aspect ratio again.
        const QSize size = keepAspectRatio(loaded.width(), loaded.height(), box->width(), box->height());
        image = new QImage(loaded.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    } else {
        image = new QImage(std::move(loaded));
    }
    // Order matters: tone and gamma work on the colour pixels before any gray or mono conversion;
    // gray uses weights 0.3, 0.59 and 0.11 on red, green and blue.
    handleContractAndBrightness(image, m_contrast, m_brightness);
    handleGamma(image, m_gamma);
    if (format == color_gray)
        handleGray(image, GrayWeighted, 0.3, 0.59, 0.11);
    else if (format == color_mono)
        handleMono(image, kMonoGate);
    return image;
}

QImage *ScanImage::getShowImage(vuro_color_format format) const
{
    const QSize box(m_showWidth, m_showHeight);
    QImage *image = finishedImage(showName(), &box, format);
    if (image != nullptr)
        qDebug("generate show image in (%d, %d)", image->width(), image->height());
    return image;
}

QImage *ScanImage::getSaveImage(vuro_color_format format) const
{
    qDebug("get save image");
    return finishedImage(handleName(), nullptr, format);
}

void ScanImage::preHandle()
{
    // Every run raises the revision, even when no page could be read.
    ++m_revision;
    QImage image;
    if (m_ownsFiles)
        image = m_folder->readJpeg(m_base);
    if (!image.isNull())
        ensure32Bit(image);

    // Order: whiten, measure skew on the uncut page, cut the automatic or manual border, then turn
    // by skew plus right and fine angles in one step.
    if (!image.isNull()) {
        handleResetBGColor(image);
        handleDeskew(image);
        handleElimBorder(image);
        handleManualElimBorder(image);
        qDebug("%s handle rote %d", "[ScanImage]", getRoteAngle());
        if (getRoteAngle() % 360 == 0)
            qDebug("skip handle rote");
        else
            steps::turnPage(image, getRoteAngle());
    }

    // The writes are attempted even when no page was read; their outcome is only logged.
    if (m_folder->replaceJpeg(handleName(), image, kHandleQuality))
        qDebug("save handle image to %s ok", qPrintable(handleFile()));
    else
        qDebug("save handle image failed");
    const QImage show = image.isNull() ? QImage() : image.scaledToWidth(kShowWidth, Qt::FastTransformation);
    if (m_folder->replaceJpeg(showName(), show, kShowQuality))
        qDebug("save show image to %s ok", qPrintable(showFile()));
    else
        qDebug("save show image failed");
}

void ScanImage::handleResetBGColor(QImage &image) const
{
    if (!m_resetBackground)
        return;
    qDebug("%s[%s] handle reset background color", qPrintable(now()), "ScanImage");
    ImageHelper::Image_ResetBackcolor(&image, m_backgroundColour, kFrameMillimetres);
}

void ScanImage::handleDeskew(const QImage &image)
{
    if (!m_deskew) {
        m_skewAngle = 0;
        return;
    }
    qDebug("%s[%s] handle deskew: ", qPrintable(now()), "ScanImage");
    // Only measures; the turn happens later in preHandle, through getRoteAngle.
    m_skewAngle = steps::measureSkew(image);
    qDebug("skew angle %d", m_skewAngle);
}

void ScanImage::handleElimBorder(QImage &image)
{
    // A manual rectangle wins over the automatic one: it is kept and cut once.
    if (!m_autoBorder || m_manualBorder)
        return;
    qDebug("%s[%s] handle elim black border", qPrintable(now()), "ScanImage");
    const QRect detected = ImageHelper::Image_DetectMaxRect(&image, true);
    // The rectangle is stored in the coordinates of the unedited page. For example, an original
    // 2480 wide read back at 2480 gives a factor of 1.0; the cut itself uses the detected
    // rectangle.
    m_borderRect = steps::scaleRect(detected, static_cast<double>(m_width) / image.width());
    image = image.copy(detected);
}

void ScanImage::handleManualElimBorder(QImage &image) const
{
    // Without a known page width the scale factor below could not be computed.
    if (!m_manualBorder || m_width <= 0)
        return;
    // This scales the stored rectangle from unedited-page coordinates into the current image, then
    // clips it to the image.
    const QRect cut = steps::scaleRect(m_borderRect, static_cast<double>(image.width()) / m_width)
                          .intersected(image.rect());
    // A rectangle wholly outside the page cuts nothing.
    if (!cut.isEmpty())
        image = image.copy(cut);
}

void ScanImage::handleMedianBlur(QImage &image) const
{
    if (!m_medianBlur)
        return;
    if (image.isNull()) {
        qDebug("skip handle median blur");
        return;
    }
    qDebug("%s[%s] handle median blur", qPrintable(now()), "ScanImage");
    steps::removeSpeckles(image, m_medianBlurSize);
}

} // namespace vuro
