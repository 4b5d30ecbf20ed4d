// The private folders of the recogniser runs and of an OFD save, made in a
// work folder that every user may write (0777, no sticky bit), while another
// user swaps each of them, as soon as it is made, for a link to a folder of
// its own that holds links to the user's files, or pipes, at the names of
// the outputs: no file outside changes, every call returns, and each result
// is a clear failure or a correct output.

#include "child_process.h"
#include "libimageprocess.h"
#include "page_fixture.h"
#include "pipe_watch.h"
#include "scripted_recogniser.h"
#include "test_pages.h"

#include <QDir>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using vuro::Libimageprocess;

constexpr uid_t kNobody = 65534;
// Far above every run here; a call still held then is held for good.
constexpr std::chrono::seconds kHoldLimit{30};

// Names the runs' outputs have in their folders, and the package's first level.
const char *const kOutputNames[] = {"output", "error", "page", "text.txt", "text.osd",
                                    "ofd0.jpg", "ofd1.jpg", "OFD.xml"};

// Another user watching the work folder: every folder made there is
// swapped at once (renameat2 RENAME_EXCHANGE) for a link to `bait`.
class FolderSwapper {
public:
    FolderSwapper(const std::string &work, const std::string &bait)
        : m_work(open(work.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
        , m_watch(inotify_init1(IN_CLOEXEC | IN_NONBLOCK))
        , m_bait(bait)
    {
        inotify_add_watch(m_watch, work.c_str(), IN_CREATE);
        m_thread = std::thread([this] { run(); });
    }
    ~FolderSwapper()
    {
        m_stop = true;
        m_thread.join();
        close(m_watch);
        close(m_work);
    }

    int swaps() const { return m_swaps; }

private:
    void run()
    {
        while (!m_stop) {
            pollfd ready{m_watch, POLLIN, 0};
            if (poll(&ready, 1, 20) <= 0)
                continue;
            alignas(inotify_event) char buffer[4096];
            const ssize_t got = read(m_watch, buffer, sizeof buffer);
            for (ssize_t at = 0; at < got;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                if ((event->mask & IN_ISDIR) && event->len > 0)
                    swap(event->name);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    void swap(const char *name)
    {
        const std::string link = "swapped" + std::to_string(m_links++);
        if (symlinkat(m_bait.c_str(), m_work, link.c_str()) == 0 &&
            renameat2(m_work, link.c_str(), m_work, name, RENAME_EXCHANGE) == 0)
            ++m_swaps;
    }

    int m_work;
    int m_watch;
    std::string m_bait;
    int m_links = 0;
    std::atomic<int> m_swaps{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

enum class Plant { Links, Pipes };

class SwappedPrivateFolders : public PageFixture, public ::testing::WithParamInterface<Plant> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(workFolder()));
        ASSERT_EQ(chmod(QFile::encodeName(workFolder()).constData(), 0777), 0);
        recogniser.answer("text", "words\n");
        recogniser.answer("osd", "Rotate: 90\n");

        // The user's own files outside the work folder.
        fs::create_directories(users() + "/doc/Res");
        for (const char *name : kOutputNames)
            testsupport::writeText(users() + "/" + name, std::string("the user's ") + name);
        for (const char *name : {"Document.xml", "DocumentRes.xml", "Res/image_2.jpg"})
            testsupport::writeText(users() + "/doc/" + name, std::string("the user's ") + name);

        // The other user's folder.
        fs::create_directories(bait());
        for (const char *name : kOutputNames) {
            const std::string planted = bait() + "/" + name;
            if (GetParam() == Plant::Links)
                fs::create_symlink(users() + "/" + name, planted);
            else
                ASSERT_EQ(mkfifo(planted.c_str(), 0666), 0);
        }
        fs::create_symlink(users() + "/doc", bait() + "/Doc_0");
        for (const auto &entry : fs::recursive_directory_iterator(bait()))
            ASSERT_EQ(lchown(entry.path().c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(chown(bait().c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(chmod(bait().c_str(), 0777), 0);
        before = outside();
    }

    std::string users() const { return root().toStdString() + "users"; }
    std::string bait() const { return root().toStdString() + "other"; }

    // Every entry outside the work folder: its kind, and its bytes or target.
    std::map<std::string, std::string> outside() const
    {
        std::map<std::string, std::string> entries;
        for (const std::string &top : {users(), bait()}) {
            for (const auto &entry : fs::recursive_directory_iterator(top)) {
                const std::string path = entry.path().string();
                if (entry.is_symlink())
                    entries[path] = "link " + fs::read_symlink(entry.path()).string();
                else if (entry.is_fifo())
                    entries[path] = "pipe";
                else if (entry.is_regular_file())
                    entries[path] = "file " + testsupport::readText(path);
                else
                    entries[path] = "folder";
            }
        }
        return entries;
    }

    // The paths whose entries differ between two views of outside().
    static std::set<std::string> changed(const std::map<std::string, std::string> &was,
                                         const std::map<std::string, std::string> &is)
    {
        std::set<std::string> paths;
        for (const auto &[path, entry] : was)
            if (is.count(path) == 0 || is.at(path) != entry)
                paths.insert(path);
        for (const auto &[path, entry] : is)
            if (was.count(path) == 0)
                paths.insert(path);
        return paths;
    }

    void addPage()
    {
        QImage image = TestPages::blank(60, 40, 100, qRgb(200, 200, 200));
        list.appendImage(&image);
    }

    ScriptedRecogniser recogniser{root()};
    Libimageprocess list{root()};
    std::map<std::string, std::string> before;
};

TEST_P(SwappedPrivateFolders, NothingOutsideChangesAndEveryCallReturns)
{
    addPage();
    addPage();
    testsupport::PipeWatch watch(bait(), kHoldLimit);
    FolderSwapper swapper(workFolder().toStdString(), bait());

    QString version;
    if (list.getOCREnable(version)) {
        EXPECT_EQ(version, "tesseract 5.9.1\n");
    }

    QByteArray text;
    if (list.ocr(0, text, "chi_sim")) {
        EXPECT_EQ(text, "words\n");
    }

    QImage image = TestPages::blank(200, 100, 100, qRgb(255, 255, 255));
    list.correctOrientation(&image);
    EXPECT_TRUE(image.size() == QSize(100, 200) || image.size() == QSize(200, 100)) << image.width();

    const std::string saved = root().toStdString() + "saved.ofd";
    if (list.saveImagesToOFD(root() + "saved", 90, color_full)) {
        std::string names;
        EXPECT_EQ(testbed::runProgram({"/usr/bin/unzip", "-t", saved}, 30000), 0);
        EXPECT_EQ(testbed::runProgram({"/usr/bin/unzip", "-Z1", saved}, 30000, &names), 0);
        for (const char *name : {"OFD.xml", "Doc_0/Document.xml", "Doc_0/Res/image_2.jpg", "Doc_0/Res/image_6.jpg"})
            EXPECT_NE(names.find(name), std::string::npos) << name;
    } else {
        EXPECT_FALSE(fs::exists(saved));
    }

    const int swaps = swapper.swaps();
    EXPECT_FALSE(watch.stop()) << "a call was held by a pipe";
    EXPECT_GT(swaps, 0) << "no folder was swapped";
    EXPECT_EQ(changed(before, outside()), std::set<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(SharedWorkFolder, SwappedPrivateFolders, ::testing::Values(Plant::Links, Plant::Pipes),
                         [](const ::testing::TestParamInfo<Plant> &info) {
                             return info.param == Plant::Links ? "Links" : "Pipes";
                         });

} // namespace
