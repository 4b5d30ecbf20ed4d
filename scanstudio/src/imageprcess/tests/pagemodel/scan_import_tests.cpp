// The window's road: the scan session on the stand-in backend announces each
// page file with the size the backend reports, and the page list imports it.

#include "StandinScriptFile.h"
#include "VuroScanSDK.h"
#include "a4_colour_request.h"
#include "libimageprocess.h"
#include "other_user.h"
#include "page_fixture.h"
#include "test_pages.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

class ScanImportTest : public PageFixture {
protected:
    void TearDown() override { standin::dropScript(); }

    // Scans one feeder page of 40 x 30 pixels with what the backend reports
    // from `script` into the page list; the page files announced.
    std::vector<QString> scan(const std::vector<std::string> &script) { return scanInto(list, script); }

    // The same into `pages`; the lines of `script` win over those defaults.
    std::vector<QString> scanInto(vuro::Libimageprocess &pages, const std::vector<std::string> &script)
    {
        std::vector<std::string> lines{"feeder_pages=1", "width=40", "height=30"};
        lines.insert(lines.end(), script.begin(), script.end());
        standin::useScript(m_root.file("backend.script"), lines);

        std::vector<QString> files;
        VuroScanSDK session;
        std::vector<SANE_Device> devices;
        EXPECT_EQ(session.InitContext(STANDIN_BACKEND), SANE_STATUS_GOOD);
        session.GetAllDevice(devices);
        if (devices.empty() || session.OpenDev(devices.front()) != SANE_STATUS_GOOD) {
            ADD_FAILURE() << "no stand-in device";
            return files;
        }
        QEventLoop loop;
        QObject::connect(&session, &VuroScanSDK::sigPageCompleteBack, &loop,
                         [&](const QString &file, int width, int height) {
                             files.push_back(file);
                             pages.appendRGBDataImage(file.toStdString(), width, height);
                         });
        QObject::connect(&session, &VuroScanSDK::sigJobCompleteBack, &loop, &QEventLoop::quit);
        QDir().mkpath(pages.workFolder());
        EXPECT_EQ(session.StartScan(a4ColourRequest(75, true), pages.workFolder().toStdString() + "taliroscane"),
                  SANE_STATUS_GOOD);
        session.start();
        loop.exec();
        session.wait();
        session.CancelScan();
        session.CloseDev();
        return files;
    }

    vuro::Libimageprocess list{root()};
};

TEST_F(ScanImportTest, PageOfTheReportedSizeIsImported)
{
    const std::vector<QString> files = scan({});
    ASSERT_EQ(files.size(), 1u);
    ASSERT_EQ(list.getImageCount(), 1);
    EXPECT_EQ(list.getImageSize(0), QSize(40, 30));
    EXPECT_FALSE(QFile::exists(files.front()));
}

TEST_F(ScanImportTest, ImpossibleReportedSizesImportNothing)
{
    for (const auto &size : std::vector<std::vector<std::string>>{{"report_width=0"},
                                                                   {"report_height=-30"},
                                                                   {"report_width=-40", "report_height=-30"},
                                                                   {"report_width=2000000000"},
                                                                   {"report_height=40000"}}) {
        const std::vector<QString> files = scan(size);
        ASSERT_EQ(files.size(), 1u) << size.front();
        EXPECT_EQ(list.getImageCount(), 0) << size.front();
        EXPECT_FALSE(QFile::exists(files.front())) << size.front();
    }
}

TEST_F(ScanImportTest, ShortPageIsCompletedWithWhitePaper)
{
    // The backend claims 60 rows and delivers 30.
    ASSERT_EQ(scan({"report_height=60"}).size(), 1u);
    ASSERT_EQ(list.getImageCount(), 1);
    std::unique_ptr<QImage> page(list.getSaveImage(0, color_full));
    ASSERT_TRUE(page);
    ASSERT_EQ(page->size(), QSize(40, 60));
    EXPECT_GT(meanGray(*page, QRect(0, 50, 40, 10)), 245);
}

// Seconds of page names another user takes, from the current one on: far
// more than the import and the scan below take.
constexpr int kTakenSeconds = 10;
constexpr int kNamesPerSecond = 1000;

class TakenPageNames : public ScanImportTest {
protected:
    // A tilted sheet imported and three feeder pages scanned into `pages`,
    // with whitening, deskew and border removal on every page; the save
    // images.
    std::vector<QImage> importScanAndCorrect(vuro::Libimageprocess &pages)
    {
        QImage sheet = TestPages::tiltedRectangle(300, 400, 75, 4.0, 40);
        pages.appendImage(&sheet);
        scanInto(pages, {"feeder_pages=3", "width=400", "height=560"});
        pages.setResetBGColor(true, qRgb(255, 255, 255));
        pages.setElimBorder(true);
        std::vector<QImage> saved;
        for (int i = 0; i < pages.getImageCount(); ++i) {
            pages.setDeskew(i, true);
            std::unique_ptr<QImage> image(pages.getSaveImage(i, color_full));
            saved.push_back(image ? *image : QImage());
        }
        return saved;
    }

    // Every entry of the work folder: its owner, file number and bytes.
    std::map<std::string, std::string> workFolderEntries() const
    {
        std::map<std::string, std::string> entries;
        for (const auto &entry : std::filesystem::directory_iterator(workFolder().toStdString())) {
            struct stat info {};
            if (lstat(entry.path().c_str(), &info) != 0)
                continue;
            entries[entry.path().filename().string()] =
                std::to_string(info.st_uid) + " " + std::to_string(info.st_ino) + " " +
                (S_ISREG(info.st_mode) ? testsupport::readText(entry.path().string()) : "no file");
        }
        return entries;
    }
};

// Another user has made every page name of the coming seconds in the shared
// work folder (sticky and open to all, as installed): the pages of an import
// and of a scan are all kept, corrected as without those files, and every
// file of the other user stays as it was.
TEST_F(TakenPageNames, KeepNoPageOutAndAreLeftAlone)
{
    testsupport::TempFolder alone;
    vuro::Libimageprocess reference{QString::fromStdString(alone.dir())};
    const std::vector<QImage> expected = importScanAndCorrect(reference);
    ASSERT_EQ(expected.size(), 4u);
    for (const QImage &page : expected)
        ASSERT_FALSE(page.isNull());

    ASSERT_EQ(chmod(m_root.path().c_str(), 0755), 0);
    ASSERT_TRUE(QDir().mkpath(workFolder()));
    for (const QString &folder : {root() + "scan", workFolder()})
        ASSERT_EQ(chmod(QFile::encodeName(folder).constData(), 01777), 0);
    const QDateTime start = QDateTime::currentDateTime();
    testsupport::runAs("nobody", [&] {
        for (int second = 0; second < kTakenSeconds; ++second) {
            const QString time = start.addSecs(second).toString("yyyyMMddHHmmss");
            for (int number = 0; number < kNamesPerSecond; ++number) {
                const QByteArray name = QFile::encodeName(workFolder() + time + "r" + QString::number(number));
                const int fd = open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
                ASSERT_GE(fd, 0) << name.constData();
                EXPECT_EQ(write(fd, "not yours", 9), 9);
                close(fd);
            }
        }
    });
    const std::map<std::string, std::string> taken = workFolderEntries();
    ASSERT_EQ(taken.size(), static_cast<std::size_t>(kTakenSeconds * kNamesPerSecond));

    const std::vector<QImage> pages = importScanAndCorrect(list);
    ASSERT_EQ(pages.size(), expected.size());
    for (std::size_t i = 0; i < pages.size(); ++i)
        EXPECT_TRUE(pages[i] == expected[i]) << "page " << i << (pages[i].isNull() ? " has no image" : " differs");

    const std::map<std::string, std::string> after = workFolderEntries();
    std::size_t changed = 0;
    std::string first;
    for (const auto &[name, entry] : taken) {
        const auto found = after.find(name);
        if ((found == after.end() || found->second != entry) && changed++ == 0)
            first = name;
    }
    EXPECT_EQ(changed, 0u) << "first: " << first;
}

} // namespace
