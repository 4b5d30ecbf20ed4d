// The raw page files in the shared work folder, through the window: what
// another user puts at a page's name or at the name a page is kept under is
// never read, copied, followed or waited on, and the user's pages and their
// work files are readable by the user alone.

#include "WindowFixture.h"

#include "ui_mainwindow.h"

#include "VuroScanSDK.h"
#include "pipe_watch.h"

#include <QFile>
#include <QSignalSpy>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

// Tests run as root, which passes every owner check on root's files.
constexpr uid_t kNobody = 65534;

// Qt's warnings, and a step run on the page's name right after the import
// has removed the page file (its next step logs "appendImage with data:").
struct Messages {
    std::mutex lock;
    QStringList warnings;
    std::string importedPage;
    std::function<void(const std::string &)> afterPageRemoved;
};
Messages g_messages;

void recordMessage(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    static const QString kImport = QStringLiteral("append RGB Data image: ");
    std::function<void(const std::string &)> step;
    std::string page;
    {
        std::lock_guard<std::mutex> hold(g_messages.lock);
        if (type == QtWarningMsg)
            g_messages.warnings << message;
        if (message.startsWith(kImport))
            g_messages.importedPage = QFile::encodeName(message.mid(kImport.size())).toStdString();
        if (message.startsWith(QLatin1String("appendImage with data:"))) {
            step = std::exchange(g_messages.afterPageRemoved, nullptr);
            page = g_messages.importedPage;
        }
    }
    if (step)
        step(page);
}

// Puts what `make` creates at a new name in place of `page`, in one rename,
// as another user would.
void replaceWith(const std::string &page, const std::function<void(const std::string &)> &make)
{
    const std::string planted = page + ".planted";
    make(planted);
    ASSERT_EQ(rename(planted.c_str(), page.c_str()), 0);
}

class PageFiles : public WindowFixture {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        script({"width=40", "height=60"});
        m_previous = qInstallMessageHandler(recordMessage);
    }
    void TearDown() override
    {
        qInstallMessageHandler(m_previous);
        {
            std::lock_guard<std::mutex> hold(g_messages.lock);
            g_messages.warnings.clear();
            g_messages.afterPageRemoved = nullptr;
        }
        WindowFixture::TearDown();
    }

    static QStringList warnings()
    {
        std::lock_guard<std::mutex> hold(g_messages.lock);
        return g_messages.warnings;
    }
    static void afterPageRemoved(std::function<void(const std::string &)> step)
    {
        std::lock_guard<std::mutex> hold(g_messages.lock);
        g_messages.afterPageRemoved = std::move(step);
    }

private:
    QtMessageHandler m_previous = nullptr;
};

TEST_F(PageFiles, WhatStandsAtThePageNameInsteadOfTheScanIsNotReadAndHoldsNothing)
{
    // A black page of the job's size; the scanned one is light.
    const std::string foreign(40 * 60 * 3, '\0');
    testsupport::writeText(path("private"), foreign);
    ASSERT_EQ(chmod(path("private").c_str(), 0600), 0);
    struct Case {
        const char *what;
        std::function<void(const std::string &)> make;
    };
    const Case cases[] = {
        {"pipe", [](const std::string &name) { ASSERT_EQ(mkfifo(name.c_str(), 0666), 0); }},
        {"another user's file",
         [&](const std::string &name) {
             testsupport::writeText(name, foreign);
             if (geteuid() == 0) {
                 ASSERT_EQ(chown(name.c_str(), kNobody, kNobody), 0);
             }
         }},
        {"link to a private file",
         [&](const std::string &name) { ASSERT_EQ(symlink(path("private").c_str(), name.c_str()), 0); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::promise<std::string> announced;
        auto window = makeReadyWindow();
        // Runs on the scan thread; the window takes the page only once this
        // thread runs its events again, after the plant.
        const QMetaObject::Connection plant = QObject::connect(
            window->pScanSDK, &VuroScanSDK::sigPageCompleteBack, window->pScanSDK,
            [&](const QString &fileName, int, int) {
                const std::string page = QFile::encodeName(fileName).toStdString();
                replaceWith(page, c.make);
                announced.set_value(page);
            },
            Qt::DirectConnection);
        QSignalSpy ended(window.get(), &MainWindow::scanFinished);
        window->ui->pb_scan->click();
        std::future<std::string> page = announced.get_future();
        ASSERT_EQ(page.wait_for(20s), std::future_status::ready);
        const std::string name = page.get();

        testsupport::PipeWatch release(fs::path(name).parent_path(), 10s);
        const bool finished = ended.count() > 0 || ended.wait(20000);
        EXPECT_FALSE(release.stop()) << "the window waited on the pipe";
        ASSERT_TRUE(finished && waitForJobEnd(*window));
        QObject::disconnect(plant);
        EXPECT_EQ(window->imageprocess.getImageCount(), 0);
        EXPECT_TRUE(warnings().contains(QStringLiteral("cannot read ") + QFile::decodeName(name.c_str())))
            << warnings().join('\n').toStdString();
        EXPECT_EQ(testsupport::readText(path("private")), foreign);
    }
}

TEST_F(PageFiles, APageIsKeptByARenameThatNeverCopiesThroughALink)
{
    auto window = makeReadyWindow();
    const std::string target = path("target");
    std::string kept;
    bool planted = false;
    afterPageRemoved([&](const std::string &page) {
        // The kept name shares the job's base with the page: "<base>_<n>.rgb".
        kept = page.substr(0, page.rfind('_')) + "_40_60.rgb";
        ASSERT_EQ(symlink(target.c_str(), kept.c_str()), 0);
        testsupport::writeText(page, "another user's page");
        if (geteuid() == 0) {
            ASSERT_EQ(chown(page.c_str(), kNobody, kNobody), 0);
        }
        planted = true;
    });

    ASSERT_TRUE(scanAndWait(*window));
    EXPECT_TRUE(planted);
    EXPECT_EQ(window->imageprocess.getImageCount(), 1);
    struct stat info {};
    EXPECT_NE(lstat(target.c_str(), &info), 0) << "created through the link";
    EXPECT_TRUE(fs::is_symlink(kept));
    window.reset();
    EXPECT_NE(lstat(target.c_str(), &info), 0) << "created through the link";
}

// Sets the umask for the life of the object.
class Umask {
public:
    explicit Umask(mode_t mask) : m_old(umask(mask)) {}
    ~Umask() { umask(m_old); }

private:
    mode_t m_old;
};

TEST_F(PageFiles, ScannedPagesAndTheirWorkFilesAreTheUsersAlone)
{
    const Umask usual(022);
    auto window = makeReadyWindow();
    window->ui->cbx_scanSource->setCurrentIndex(1);
    std::mutex lock;
    std::vector<mode_t> announced;
    const QMetaObject::Connection record = QObject::connect(
        window->pScanSDK, &VuroScanSDK::sigPageCompleteBack, window->pScanSDK,
        [&](const QString &fileName, int, int) {
            struct stat info {};
            const int found = lstat(QFile::encodeName(fileName).constData(), &info);
            std::lock_guard<std::mutex> hold(lock);
            announced.push_back(found == 0 ? info.st_mode & 07777 : 07777);
        },
        Qt::DirectConnection);
    const bool scanned = scanAndWait(*window);
    QObject::disconnect(record);
    ASSERT_TRUE(scanned);
    EXPECT_EQ(announced, (std::vector<mode_t>{0600, 0600, 0600}));

    ASSERT_EQ(window->imageprocess.getImageCount(), 3);
    window->ui->turnLeftBtn->click();
    // Each work file with the mode of the folder it lies in.
    const fs::path work = path("scan/tmp");
    std::map<std::string, std::pair<mode_t, mode_t>> workFiles;
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(work)) {
        struct stat file {};
        struct stat folder {};
        if (lstat(entry.path().c_str(), &file) == 0 && S_ISREG(file.st_mode) &&
            lstat(entry.path().parent_path().c_str(), &folder) == 0)
            workFiles[entry.path().lexically_relative(work).string()] = {file.st_mode & 07777, folder.st_mode & 07777};
    }
    EXPECT_EQ(workFiles.size(), 9u);
    for (const auto &[name, modes] : workFiles) {
        EXPECT_EQ(modes.first, 0600u) << name;
        EXPECT_EQ(modes.second, 0700u) << name;
    }
    // Their folder goes with the window.
    window.reset();
    EXPECT_TRUE(fs::is_empty(work));
}

}  // namespace
