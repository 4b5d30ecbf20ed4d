// The page list: settings, order and selection, import and the images it
// hands out.

#include "libimageprocess.h"
#include "page_fixture.h"
#include "resolution.h"
#include "test_pages.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace {

using vuro::Libimageprocess;

// Each test gets a fresh list rooted at the fixture's temporary folder. Pages are told apart only
// by their red channel, so order() can read back the arrangement after moves and removals.
class PageListTest : public PageFixture {
protected:
    // Pages told apart by their red value: page i is red 40 x i.
    void addPages(int count)
    {
        for (int i = 0; i < count; ++i) {
            // Red steps 40 per page (0, 40, 80, ...), wide enough apart to survive the list's
            // lossy saving.
            QImage image = TestPages::blank(60, 40, 100, qRgb(40 * i, 0, 0));
            list.appendImage(&image);
        }
    }
    std::vector<int> order()
    {
        std::vector<int> pages;
        for (int i = 0; i < list.getImageCount(); ++i) {
            std::unique_ptr<QImage> image(list.getSaveImage(i, color_full));
            // Rounds to the nearest step of 40, so colour drift of up to 19 still gives the right
            // page. For example, red 83 gives (83 + 20) / 40 = 2. A missing save image is recorded
            // as -1.
            pages.push_back(image ? (qRed(image->pixel(30, 20)) + 20) / 40 : -1);
        }
        return pages;
    }
    // A raw page file in the work folder.
    std::string rawFile(const QByteArray &bytes)
    {
        QDir().mkpath(workFolder());
        // The raw-page name the tests reuse. Every call truncates and rewrites the same file.
        const QString path = workFolder() + "taliroscane_0.rgb";
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path.toStdString();
    }

    Libimageprocess list{root()};
};

// DPI is clamped to 75..1200. Quality out of 0..100 is stored as -1, while 0 and 100 are kept.
// Paper size is clamped to 1..216 by 1..356, so zero and negatives become 1 x 1. initConfig
// restores the defaults checked at the end: full colour, no gray output, chi_sim, 200 dpi, quality
// 70 and overall gamma 10.
TEST_F(PageListTest, SettingsAreHeldToTheirRanges)
{
    struct DpiCase
    {
        int set, stored;
    };
    for (const DpiCase &c : {DpiCase{50, 75}, DpiCase{2400, 1200}, DpiCase{300, 300}}) {
        list.setDPI(c.set);
        EXPECT_EQ(list.getDPI(), c.stored) << c.set;
    }
    for (const DpiCase &c : {DpiCase{101, -1}, DpiCase{-5, -1}, DpiCase{0, 0}, DpiCase{100, 100}}) {
        list.setQuality(c.set);
        EXPECT_EQ(list.getQuality(), c.stored) << c.set;
    }
    struct PaperCase
    {
        QSize set, stored;
    };
    for (const PaperCase &c : {PaperCase{{0, 0}, {1, 1}}, PaperCase{{300, 400}, {216, 356}},
                               PaperCase{{-5, -7}, {1, 1}}, PaperCase{{210, 297}, {210, 297}}}) {
        list.setPaperSize(c.set.width(), c.set.height());
        EXPECT_EQ(QSize(list.getPaperWidth(), list.getPaperHeight()), c.stored) << c.set.width();
    }

    list.setColorFormat(color_mono);
    list.setMultiColorOutGray(true);
    list.setOCRLang("eng");
    list.initConfig();
    EXPECT_EQ(list.getColorFormat(), color_full);
    EXPECT_FALSE(list.getMultiColorOutGray());
    EXPECT_EQ(list.getOCRLang(), "chi_sim");
    EXPECT_EQ(list.getDPI(), 200);
    EXPECT_EQ(list.getQuality(), 70);
    EXPECT_EQ(list.getGammeAll(), 10);
}

// Lives at namespace scope because a QtMessageHandler is a plain function pointer and cannot carry
// state.
QStringList g_debugLines;

void recordDebug(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Only debug messages are kept, so warnings raised by a setter do not break the one-line
    // match.
    if (type == QtDebugMsg)
        g_debugLines.append(message);
}

// Each setter emits exactly one debug line with the value as the caller passed it, even when it is
// out of range (quality 101, height -3). Enums appear as their numbers, and booleans as true or
// false.
TEST_F(PageListTest, EverySettingLogsItsValue)
{
    struct Case
    {
        std::function<void(Libimageprocess &)> set;
        const char *line;
    };
    const Case cases[] = {
        {[](Libimageprocess &l) { l.setImageFormat(image_pdf); }, "set image format 4"},
        {[](Libimageprocess &l) { l.setMediumType(medium_idcard); }, "set medium type 1"},
        {[](Libimageprocess &l) { l.setColorFormat(color_gray); }, "set color format 1"},
        {[](Libimageprocess &l) { l.setPaperUnit(unit_inch); }, "set paper unit 2"},
        {[](Libimageprocess &l) { l.setDPI(300); }, "set dpi 300"},
        {[](Libimageprocess &l) { l.setQuality(85); }, "set quality 85"},
        {[](Libimageprocess &l) { l.setQuality(101); }, "set quality 101"},
        {[](Libimageprocess &l) { l.setPaperSize(210, 297); }, "set paper size 210 297"},
        {[](Libimageprocess &l) { l.setPaperSize(400, -3); }, "set paper size 400 -3"},
        {[](Libimageprocess &l) { l.setDetectOrientation(true); }, "set detect orientation true"},
        {[](Libimageprocess &l) { l.setDetectOrientation(false); }, "set detect orientation false"},
        {[](Libimageprocess &l) { l.setMultiColorOutMono(true); }, "set multi color out mono true"},
        {[](Libimageprocess &l) { l.setOCROut(false); }, "set OCR out false"},
        {[](Libimageprocess &l) { l.setOCRLang("eng"); }, "set OCR lang eng"},
    };
    for (const Case &c : cases) {
        g_debugLines.clear();
        // The handler is installed only around the single call and the previous one is put back,
        // so gtest's own output is not captured.
        const QtMessageHandler previous = qInstallMessageHandler(recordDebug);
        c.set(list);
        qInstallMessageHandler(previous);
        EXPECT_EQ(g_debugLines, QStringList{c.line}) << c.line;
    }
}

// With no pages, selecting returns -1. An import selects the newest page. Out-of-range indexes
// clamp to the ends (7 becomes 2, -3 becomes 0), and next and previous stop at the last and first
// page instead of wrapping.
TEST_F(PageListTest, SelectionIsHeldToThePages)
{
    EXPECT_EQ(list.setSelectedIndex(2), -1) << "empty list";
    addPages(3);
    EXPECT_EQ(list.getSelectedIndex(), 2) << "the newest page after an import";
    struct Case
    {
        int set, stored;
    };
    for (const Case &c : {Case{7, 2}, Case{-3, 0}, Case{1, 1}}) {
        EXPECT_EQ(list.setSelectedIndex(c.set), c.stored);
        EXPECT_EQ(list.getSelectedIndex(), c.stored);
    }
    list.setSelectedIndex(2);
    EXPECT_EQ(list.selectNextImage(), 2);
    EXPECT_EQ(list.selectPrevImage(), 1);
    list.setSelectedIndex(0);
    EXPECT_EQ(list.selectPrevImage(), 0);
}

// A move returns 0 on success, 1 for a source outside the pages and 2 for a target outside them.
// On success the selection follows the moved page to its new place. On failure both the order and
// the selection (1) stay as they were.
TEST_F(PageListTest, MovesReorderThePagesAndSelectTheTarget)
{
    struct Case
    {
        const char *name;
        std::function<int(Libimageprocess &)> move;
        int result;
        std::vector<int> order;
        int selected;
    };
    const Case cases[] = {
        {"first to last", [](Libimageprocess &l) { return l.moveImage(0, 2); }, 0, {1, 2, 0}, 2},
        {"last to first", [](Libimageprocess &l) { return l.moveImage(2, 0); }, 0, {2, 0, 1}, 0},
        {"to next", [](Libimageprocess &l) { return l.moveImageToNext(0); }, 0, {1, 0, 2}, 1},
        {"to previous", [](Libimageprocess &l) { return l.moveImageToPrev(2); }, 0, {0, 2, 1}, 1},
        {"from past the end", [](Libimageprocess &l) { return l.moveImage(3, 0); }, 1, {0, 1, 2}, 1},
        {"from below zero", [](Libimageprocess &l) { return l.moveImage(-1, 0); }, 1, {0, 1, 2}, 1},
        {"to past the end", [](Libimageprocess &l) { return l.moveImageToNext(2); }, 2, {0, 1, 2}, 1},
        {"to below zero", [](Libimageprocess &l) { return l.moveImageToPrev(0); }, 2, {0, 1, 2}, 1},
    };
    for (const Case &c : cases) {
        // Each case starts from three fresh pages with page 1 selected, so no case sees an earlier
        // case's reordering.
        list.clearList();
        addPages(3);
        list.setSelectedIndex(1);
        EXPECT_EQ(c.move(list), c.result) << c.name;
        EXPECT_EQ(order(), c.order) << c.name;
        EXPECT_EQ(list.getSelectedIndex(), c.selected) << c.name;
    }
}

// Each page leaves three files in the work folder (9 for three pages), and removal deletes that
// page's three. Removing the selected last page moves the selection to the new last page.
// Out-of-range indexes are ignored. clearList removes every file and sets the selection to -1.
TEST_F(PageListTest, RemovalDeletesThePageAndKeepsTheSelectionValid)
{
    addPages(3);
    EXPECT_EQ(workFiles().size(), 9u);
    list.removeImage(2);
    EXPECT_EQ(order(), (std::vector<int>{0, 1}));
    EXPECT_EQ(list.getSelectedIndex(), 1) << "the new last page";
    EXPECT_EQ(workFiles().size(), 6u);

    list.removeImage(5);
    list.removeImage(-1);
    EXPECT_EQ(list.getImageCount(), 2);

    list.setSelectedIndex(0);
    list.removeImage(0);
    EXPECT_EQ(order(), (std::vector<int>{1}));
    EXPECT_EQ(list.getSelectedIndex(), 0);

    list.clearList();
    EXPECT_EQ(list.getImageCount(), 0);
    EXPECT_TRUE(workFiles().empty());
    EXPECT_EQ(list.getSelectedIndex(), -1);
}

// The list makes no folder until its first page arrives. Then it makes exactly one folder below
// the work folder, mode 0700 and owned by the effective user. Destroying the list removes that
// folder and everything in it.
TEST_F(PageListTest, WorkFilesLieInAFolderOfTheListsOwnThatGoesWithIt)
{
    const std::string work = workFolder().toStdString();
    ASSERT_TRUE(QDir().mkpath(workFolder()));
    auto pages = std::make_unique<Libimageprocess>(root());
    EXPECT_TRUE(std::filesystem::is_empty(work)) << "nothing before the first page";
    for (int i = 0; i < 2; ++i) {
        QImage image = TestPages::blank(60, 40, 100, qRgb(40 * i, 0, 0));
        pages->appendImage(&image);
    }
    int folders = 0;
    for (const auto &entry : std::filesystem::directory_iterator(work)) {
        struct stat info {};
        // lstat rather than stat, so a symbolic link to a folder fails the S_ISDIR check instead
        // of passing as one.
        ASSERT_EQ(lstat(entry.path().c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode) && (info.st_mode & 07777) == 0700 && info.st_uid == geteuid())
            << entry.path();
        ++folders;
    }
    EXPECT_EQ(folders, 1);
    EXPECT_EQ(workFiles().size(), 6u);

    pages.reset();
    EXPECT_TRUE(std::filesystem::is_empty(work));
}

// With one page, both -1 and 1 are outside the list. Setters return false, getters give 0, false,
// a null rect or size, and image getters return nullptr. Index 0 then works, showing the page
// itself was left untouched.
TEST_F(PageListTest, InvalidIndexesChangeNothing)
{
    addPages(1);
    for (int index : {-1, 1}) {
        EXPECT_FALSE(list.setContract(index, 10));
        EXPECT_FALSE(list.setBrightness(index, 10));
        EXPECT_FALSE(list.setGamma(index, 20));
        EXPECT_FALSE(list.setFineAngle(index, 10));
        EXPECT_FALSE(list.rote90Left(index));
        EXPECT_FALSE(list.rote90Right(index));
        EXPECT_FALSE(list.setDeskew(index, true));
        EXPECT_FALSE(list.setElimBorder(index, true));
        EXPECT_FALSE(list.setResetBGColor(index, true, 0xFFFFFFFFu));
        EXPECT_FALSE(list.setElimBorderRect(index, QRect(0, 0, 5, 5)));
        EXPECT_FALSE(list.setOCROut(index, true));
        EXPECT_EQ(list.getGamma(index), 0);
        EXPECT_FALSE(list.getElimBorder(index));
        EXPECT_TRUE(list.getElimBorderRect(index).isNull());
        EXPECT_FALSE(list.getImageSize(index).isValid());
        EXPECT_EQ(list.getShowImage(index, 158, 224, color_full), nullptr);
        EXPECT_EQ(list.getSaveImage(index, color_full), nullptr);
    }
    EXPECT_TRUE(list.setContract(0, 10));
    EXPECT_EQ(list.getContract(0), 10);
    EXPECT_EQ(list.getImageSize(0), QSize(60, 40));
}

// appendImage changes the caller's image in place, which is why `image` is read back after import.
// For gray: 0.3 x 200 + 0.59 x 40 + 0.11 x 40 = 88. In mono, gray 88 falls to black and (200, 200,
// 120) gives 191, which goes to white. Neutral 128 stays gray on the page, but its save image is
// dithered, so its save-image pixel is not checked.
TEST_F(PageListTest, ImportReducesColourAsTheScanAsks)
{
    struct Case
    {
        const char *name;
        vuro_color_format scan;
        QRgb source;
        int red, green;  // of the page after import
        int savedRed;    // of its save image, -1 where dithered
    };
    const Case cases[] = {
        {"colour kept", color_full, qRgb(200, 40, 40), 200, 40, 200},
        {"gray by 0.3, 0.59, 0.11", color_gray, qRgb(200, 40, 40), 88, 88, 88},
        {"black below the gate", color_mono, qRgb(200, 40, 40), 0, 0, 0},
        {"white above the gate", color_mono, qRgb(200, 200, 120), 255, 255, 255},
        {"neutral gray kept gray", color_mono, qRgb(128, 128, 128), 128, 128, -1},
    };
    for (const Case &c : cases) {
        list.clearList();
        list.setColorFormat(c.scan);
        QImage image = TestPages::blank(40, 40, 100, c.source);
        list.appendImage(&image);
        EXPECT_NEAR(qRed(image.pixel(20, 20)), c.red, 1) << c.name;
        EXPECT_NEAR(qGreen(image.pixel(20, 20)), c.green, 1) << c.name;
        // The scan's colour format still converts the save image.
        std::unique_ptr<QImage> saved(list.getSaveImage(0, color_full));
        ASSERT_TRUE(saved) << c.name;
        // A mono scan gives a one-bit save image even when the stream asks for full colour.
        if (c.scan == color_mono) {
            EXPECT_EQ(saved->format(), QImage::Format_Mono) << c.name;
        }
        if (c.savedRed >= 0) {
            EXPECT_NEAR(qRed(saved->pixel(20, 20)), c.savedRed, 3) << c.name;
        }
    }
}

// Gray in either the scan or the stream gives Indexed8, and gray wins over mono. Mono without gray
// gives Mono, and full colour in both gives RGB32. Indexed8 images carry a 256-level gray palette
// and the list's 200 dpi default.
TEST_F(PageListTest, SaveImageFormatFollowsTheScanAndTheStream)
{
    struct Case
    {
        vuro_color_format scan, stream;
        QImage::Format format;
    };
    const Case cases[] = {
        {color_full, color_full, QImage::Format_RGB32}, {color_full, color_gray, QImage::Format_Indexed8},
        {color_full, color_mono, QImage::Format_Mono},  {color_gray, color_full, QImage::Format_Indexed8},
        {color_gray, color_mono, QImage::Format_Indexed8}, {color_mono, color_full, QImage::Format_Mono},
        {color_mono, color_gray, QImage::Format_Indexed8},
    };
    addPages(1);
    for (const Case &c : cases) {
        list.setColorFormat(c.scan);
        std::unique_ptr<QImage> saved(list.getSaveImage(0, c.stream));
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->format(), c.format) << c.scan << " " << c.stream;
        EXPECT_EQ(saved->size(), QSize(60, 40));
        if (c.format == QImage::Format_Indexed8) {
            // The gray ramp from black, whatever colours the page holds.
            EXPECT_EQ(saved->colorCount(), 256);
            for (int level : {0, 1, 128, 255})
                EXPECT_EQ(saved->color(level), qRgb(level, level, level)) << level;
            EXPECT_EQ(ImageHelper::dpiX(*saved), 200);
            EXPECT_EQ(ImageHelper::dpiY(*saved), 200);
        }
    }
    list.setSelectedIndex(0);
    // The overloads without an index act on the selected page, which is why page 0 is selected
    // first.
    list.endImage(list.getSaveImage(color_full));
    std::unique_ptr<QImage> shown(list.getShowImage(158, 224, color_full));
    ASSERT_TRUE(shown);
    // The 60 x 40 page is fitted into 158 x 224 keeping its 3:2 shape. The scale 158 / 60 gives a
    // height of 105.3, stored as 105.
    EXPECT_EQ(shown->size(), QSize(158, 105));
}

TEST_F(PageListTest, RawPageOfOddWidthKeepsItsRows)
{
    // 101 x 40, the left 50 columns black: rows of 303 bytes, no padding.
    QByteArray bytes;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 101; ++x)
            bytes.append(QByteArray(3, x < 50 ? '\0' : '\xff'));
    const std::string path = rawFile(bytes);
    // Quality 100 keeps JPEG blur at the black-white edge small enough for the 30 and 225 limits.
    list.setQuality(100);
    list.appendRGBDataImage(path, 101, 40);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path))) << "the page file is consumed";
    ASSERT_EQ(list.getImageCount(), 1);
    std::unique_ptr<QImage> saved(list.getSaveImage(0, color_full));
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->size(), QSize(101, 40));
    // Columns 45 and 55 sit either side of the edge at column 50. If rows were read with padding,
    // the edge would shift from row to row and fail these checks on later rows.
    for (int y = 0; y < 40; y += 3) {
        EXPECT_LT(qGray(saved->pixel(45, y)), 30) << "row " << y;
        EXPECT_GT(qGray(saved->pixel(55, y)), 225) << "row " << y;
    }
}

// Widths above 10240 and heights above 16896 are refused, as are zero and negative sizes. INT_MAX
// by INT_MAX covers a byte count that does not fit an int. A refused page file is still deleted. A
// null buffer or a missing file adds no page.
TEST_F(PageListTest, RawPageSizesOutsideWhatAScannerGivesAreRefused)
{
    struct Case
    {
        int width, height;
    };
    for (const Case &c : {Case{0, 10}, Case{10, 0}, Case{-1, 10}, Case{10, -3}, Case{10241, 10}, Case{10, 16897},
                          Case{INT_MAX, INT_MAX}, Case{INT_MIN, -1}}) {
        const std::string path = rawFile(QByteArray(300, '\x40'));
        list.appendRGBDataImage(path, c.width, c.height);
        EXPECT_EQ(list.getImageCount(), 0) << c.width << "x" << c.height;
        EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
    }
    list.appendRGBDataImage(static_cast<const unsigned char *>(nullptr), 10, 10);
    list.appendRGBDataImage(workFolder().toStdString() + "missing.rgb", 10, 10);
    EXPECT_EQ(list.getImageCount(), 0);
}

TEST_F(PageListTest, ShortPageFileIsFilledWithWhite)
{
    // 20 x 10 needs 600 bytes; the file holds the first five rows, black.
    const std::string path = rawFile(QByteArray(300, '\0'));
    list.setQuality(100);
    list.appendRGBDataImage(path, 20, 10);
    ASSERT_EQ(list.getImageCount(), 1);
    std::unique_ptr<QImage> saved(list.getSaveImage(0, color_full));
    ASSERT_TRUE(saved);
    EXPECT_LT(meanGray(*saved, QRect(0, 0, 20, 3)), 30);
    // Rows 7..9 are clear of the row 4/5 edge, where JPEG smoothing blends black and white.
    EXPECT_GT(meanGray(*saved, QRect(0, 7, 20, 3)), 225);
}

QStringList g_warnings;

void recordWarning(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg)
        g_warnings.append(message);
}

// Each planted path must be refused with exactly one warning, "cannot read <path>", and no page.
// The cases are a file with a second hard link, a file one byte longer than 600, a file owned by
// uid 65534, a symbolic link, and a folder.
TEST_F(PageListTest, OnlyThePageFileTheSessionWroteIsRead)
{
    // 20 x 10 needs 600 bytes.
    const QByteArray page(600, '\0');
    const std::string elsewhere = root().toStdString() + "elsewhere";
    struct Case
    {
        const char *what;
        std::function<void(const std::string &path)> plant;
    };
    const Case cases[] = {
        {"a file with a second name",
         [&](const std::string &) { ASSERT_EQ(link(rawFile(page).c_str(), elsewhere.c_str()), 0); }},
        {"a file larger than the page", [&](const std::string &) { rawFile(page + '\0'); }},
        {"another user's file",
         [&](const std::string &path) {
             rawFile(page);
             // Tests run as root, which passes every owner check on root's files.
             if (geteuid() == 0) {
                 // Only as root can the file be given to another owner.
                 ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
             }
         }},
        {"a link to the user's file",
         [&](const std::string &path) {
             // Moves the real file aside and leaves a symbolic link at the path the list reads.
             QFile::rename(QString::fromStdString(rawFile(page)), QString::fromStdString(elsewhere));
             ASSERT_EQ(symlink(elsewhere.c_str(), path.c_str()), 0);
         }},
        {"a folder", [&](const std::string &path) { ASSERT_TRUE(QDir().mkpath(QString::fromStdString(path))); }},
    };
    QDir().mkpath(workFolder());
    const std::string path = (workFolder() + "taliroscane_0.rgb").toStdString();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.plant(path);
        g_warnings.clear();
        const QtMessageHandler previous = qInstallMessageHandler(recordWarning);
        list.appendRGBDataImage(path, 20, 10);
        qInstallMessageHandler(previous);
        EXPECT_EQ(list.getImageCount(), 0);
        EXPECT_EQ(g_warnings, QStringList{QString::fromStdString("cannot read " + path)});
        // Clears what a case leaves behind: rmdir removes the planted folder and does nothing to a
        // file, and remove deletes the second name or the link's target.
        QDir().rmdir(QString::fromStdString(path));
        QFile::remove(QString::fromStdString(elsewhere));
    }
    // The session's own file, of the page's size, is read.
    list.appendRGBDataImage(rawFile(page), 20, 10);
    EXPECT_EQ(list.getImageCount(), 1);
}

TEST_F(PageListTest, OneChannelImageFilesArePagesLikeAnyOther)
{
    // Grayscale8 has one channel per pixel. Gray 90 must survive import and JPEG saving to within
    // 3.
    QImage gray(64, 48, QImage::Format_Grayscale8);
    gray.fill(90);
    const QString path = root() + "gray.png";
    ASSERT_TRUE(gray.save(path, "png"));
    list.appendImage(path);
    ASSERT_EQ(list.getImageCount(), 1);
    std::unique_ptr<QImage> saved(list.getSaveImage(0, color_full));
    ASSERT_TRUE(saved);
    EXPECT_NEAR(qGray(saved->pixel(32, 24)), 90, 3);
}

TEST_F(PageListTest, AllPageCorrectionsReachEveryPage)
{
    // With no pages, these all-page corrections return false.
    EXPECT_FALSE(list.setElimBorder(true));
    EXPECT_FALSE(list.setResetBGColor(true, 0xFFFFFFFFu));
    EXPECT_FALSE(list.setMedianBlur(false, 3));
    list.setElimBorder(false);
    list.setResetBGColor(false, 0xFFFFFFFFu);

    addPages(2);
    // With pages present, each flag and the overall gamma of 20 reach every existing page.
    EXPECT_TRUE(list.setElimBorder(true));
    EXPECT_TRUE(list.setResetBGColor(true, 0xFFFFFFFFu));
    list.setGammaAll(20);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(list.getElimBorder(i));
        EXPECT_TRUE(list.getResetBGColor(i));
        EXPECT_EQ(list.getGamma(i), 20);
    }
    EXPECT_TRUE(list.getElimBorder());
    EXPECT_EQ(list.getGammeAll(), 20);

    // A page imported later takes speckle removal, not the other settings.
    EXPECT_TRUE(list.setMedianBlur(true, 3));
    QImage speckled = TestPages::darkBox(300, 300, 150, QRect(100, 100, 100, 100));
    speckled.setPixel(20, 20, qRgb(0, 0, 0));
    list.appendImage(&speckled);
    EXPECT_EQ(speckled.pixel(20, 20), qRgb(255, 255, 255));
    EXPECT_FALSE(list.getElimBorder(2));
    EXPECT_FALSE(list.getResetBGColor(2));
    EXPECT_EQ(list.getGamma(2), 10);
}

} // namespace
