// The recogniser hand-off against a scripted recogniser: the command lines,
// the version probe, the text copies and the orientation step.

#include "libimageprocess.h"
#include "page_fixture.h"
#include "pipe_watch.h"
#include "scripted_recogniser.h"
#include "test_pages.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using vuro::Libimageprocess;
using Runs = ScriptedRecogniser::Runs;

// Members are built in declaration order, so the scripted recogniser is set up under root() before
// the page list is made.
class RecogniserTest : public PageFixture {
protected:
    // A plain grey page; its pixels do not matter because the scripted recogniser answers with
    // fixed text.
    void addPage()
    {
        QImage image = TestPages::blank(60, 40, 100, qRgb(200, 200, 200));
        list.appendImage(&image);
    }
    // The folder the tests expect to follow --tessdata-dir in every command line.
    std::string data() const { return root().toStdString() + "data/talirotessdata"; }

    ScriptedRecogniser recogniser{root()};
    Libimageprocess list{root()};
};

TEST_F(RecogniserTest, VersionProbeGivesTheFirstLine)
{
    QString version;
    // The probe is the only run: exactly three arguments, with -v last, and the reported version
    // is the first line of its output, newline included.
    EXPECT_TRUE(list.getOCREnable(version));
    EXPECT_EQ(version, "tesseract 5.9.1\n");
    EXPECT_EQ(recogniser.runs(), (Runs{{"--tessdata-dir", data(), "-v"}}));
    EXPECT_TRUE(workFiles().empty()) << "the probe's capture is removed";
}

TEST_F(RecogniserTest, FailedVersionProbeDisablesEverything)
{
    // A failing probe status must turn off orientation detection, text saving and everything after
    // it, even with a Rotate: 90 answer scripted.
    recogniser.answer("version.status", "1");
    QString version;
    EXPECT_FALSE(list.getOCREnable(version));

    list.setDetectOrientation(true);
    recogniser.answer("osd", "Rotate: 90\n");
    QImage image = TestPages::blank(200, 100, 100, qRgb(255, 255, 255));
    list.appendImage(&image);
    EXPECT_EQ(list.getImageSize(0), QSize(200, 100)) << "no page is turned";
    EXPECT_FALSE(list.saveImagesToTxt(root() + "out", 100, "chi_sim"));
    // Every recorded run ends with -v, so only probes were started and no page was ever sent for
    // recognition.
    for (const auto &run : recogniser.runs())
        EXPECT_EQ(run.back(), "-v");
    EXPECT_FALSE(QFile::exists(root() + "out.txt"));
}

TEST_F(RecogniserTest, MissingRecogniserIsNotUsable)
{
    // With the program file under root() removed, the probe reports that recognition is not
    // usable.
    QFile::remove(root() + "bin/taliroocr");
    QString version;
    EXPECT_FALSE(list.getOCREnable(version));
}

TEST_F(RecogniserTest, OcrReplacesOrAppendsTheText)
{
    addPage();
    const QString out = root() + "scan/ocr.txt";
    recogniser.answer("text", "first\n");
    // With append false each run replaces the target, so the second run's text is all that
    // remains; the third run, with append true, adds to it.
    EXPECT_TRUE(list.ocr(0, out, "chi_sim", false));
    recogniser.answer("text", "second\n");
    EXPECT_TRUE(list.ocr(0, out, "chi_sim", false));
    EXPECT_EQ(ScriptedRecogniser::readFile(out), "second\n");
    EXPECT_TRUE(list.ocr(0, out, "eng", true));
    EXPECT_EQ(ScriptedRecogniser::readFile(out), "second\nsecond\n");

    const Runs runs = recogniser.runs();
    ASSERT_EQ(runs.size(), 3u);
    // Six arguments: the data option and folder, two file names, then -l and the language of that
    // call.
    ASSERT_EQ(runs[2].size(), 6u);
    EXPECT_EQ(runs[2][0], "--tessdata-dir");
    EXPECT_EQ(runs[2][1], data());
    EXPECT_EQ(runs[2][4], "-l");
    EXPECT_EQ(runs[2][5], "eng");
    // The three files left are the page's own work files; each run's files are gone.
    EXPECT_EQ(workFiles().size(), 3u) << "only the page's own files stay";
}

TEST_F(RecogniserTest, FailedOcrKeepsTheTarget)
{
    addPage();
    const QString out = root() + "kept.txt";
    recogniser.answer("text", "new\n");
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("old\n");
    file.close();
    recogniser.answer("recognise.status", "1");
    // Both a failing recogniser and a page index beyond the single page return false and leave the
    // earlier text untouched.
    EXPECT_FALSE(list.ocr(0, out, "chi_sim", false));
    EXPECT_FALSE(list.ocr(3, out, "chi_sim", false));
    EXPECT_EQ(ScriptedRecogniser::readFile(out), "old\n");
}

TEST_F(RecogniserTest, SaveTextFollowsEarlierTextAndKeepsItsExtension)
{
    addPage();
    addPage();
    recogniser.answer("text", "page\n");
    const QString upper = root() + "out.TXT";
    QFile file(upper);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("earlier\n");
    file.close();
    // An existing target is appended to: the earlier line stays, then one line for each of the two
    // pages. The upper-case extension is kept and no second .txt is added.
    EXPECT_TRUE(list.saveImagesToTxt(upper, 100, "chi_sim"));
    EXPECT_EQ(ScriptedRecogniser::readFile(upper), "earlier\npage\npage\n");
    EXPECT_FALSE(QFile::exists(upper + ".txt"));

    // A path with no extension gets .txt.
    EXPECT_TRUE(list.saveImagesToTxt(root() + "plain", 100, "chi_sim"));
    EXPECT_EQ(ScriptedRecogniser::readFile(root() + "plain.txt"), "page\npage\n");

    recogniser.answer("recognise.status", "2");
    // A page whose recognition fails does not fail the call, but with no page text at all no file
    // is made.
    EXPECT_TRUE(list.saveImagesToTxt(root() + "failing", 100, "chi_sim")) << "single pages may fail";
    EXPECT_FALSE(QFile::exists(root() + "failing.txt"));

    list.clearList();
    // A list with no pages gives false.
    EXPECT_FALSE(list.saveImagesToTxt(root() + "empty", 100, "chi_sim"));
}

TEST_F(RecogniserTest, SaveWritesTheTextBesideTheImagesWhenAsked)
{
    addPage();
    recogniser.answer("text", "words\n");
    // The stream writer always reports success, so the image part of save never fails and only the
    // text part varies.
    list.setStreamWriter([](const QString &, int, vuro_color_format) { return true; });
    list.setOCROut(true);
    recogniser.answer("recognise.status", "1");
    // With recognition failing, save still succeeds; the second save, with a working recogniser,
    // writes saved.txt beside the images.
    EXPECT_TRUE(list.save(root() + "saved")) << "the text does not decide the save";
    recogniser.answer("recognise.status", "0");
    EXPECT_TRUE(list.save(root() + "saved"));
    EXPECT_EQ(ScriptedRecogniser::readFile(root() + "saved.txt"), "words\n");
}

// The text's target is the user's choice, but a link or a pipe at its name
// may have been put there by someone else: a replaced text replaces the
// name, an appended one is refused, and nothing waits on a pipe.
TEST_F(RecogniserTest, TextIsNeverWrittenThroughALinkOrAPipeAtTheTarget)
{
    addPage();
    recogniser.answer("text", "words\n");
    recogniser.answer("victim", "the user's own\n");
    namespace fs = std::filesystem;
    const std::string base = root().toStdString();
    // watch.stop() at the end must return false, meaning no call was held by a pipe; the 30
    // seconds set the watch's bound.
    testsupport::PipeWatch watch(base, std::chrono::seconds(30));
    for (const bool pipe : {false, true}) {
        const std::string kind = pipe ? "pipe" : "link";
        // Replaces the name with either a FIFO or a symbolic link to the victim, depending on the
        // loop's kind.
        const auto plant = [&](const std::string &name) {
            fs::remove(base + name);
            if (pipe)
                ASSERT_EQ(mkfifo((base + name).c_str(), 0666), 0);
            else
                fs::create_symlink(base + "victim", base + name);
        };
        plant("appended.txt");
        // Appending through a link or a pipe is refused outright.
        EXPECT_FALSE(list.ocr(0, root() + "appended.txt", "chi_sim", true)) << kind;
        plant("saved.txt");
        // The save itself succeeds, but symlink_status does not follow links, so this checks that
        // the planted entry is still there untouched.
        EXPECT_TRUE(list.saveImagesToTxt(root() + "saved", 100, "chi_sim")) << kind;
        EXPECT_EQ(fs::symlink_status(base + "saved.txt").type(), pipe ? fs::file_type::fifo : fs::file_type::symlink)
            << kind;
        plant("replaced.txt");
        // A replacing write puts a regular file at the name instead of writing through what was
        // there, and the victim keeps its own text.
        EXPECT_TRUE(list.ocr(0, root() + "replaced.txt", "chi_sim", false)) << kind;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(base + "replaced.txt"))) << kind;
        EXPECT_EQ(ScriptedRecogniser::readFile(root() + "replaced.txt"), "words\n") << kind;
        EXPECT_EQ(ScriptedRecogniser::readFile(root() + "victim"), "the user's own\n") << kind;
    }
    EXPECT_FALSE(watch.stop()) << "a call was held by a pipe";
}

// Where the black mark of the top-left corner ends up.
QPoint markOf(const QImage &image)
{
    // Scans every fifth pixel row by row and takes the first dark one (gray below 60), giving its
    // quadrant, or (-1, -1) when no mark is found.
    for (int y = 0; y < image.height(); y += 5)
        for (int x = 0; x < image.width(); x += 5)
            if (qGray(image.pixel(x, y)) < 60)
                return QPoint(x < image.width() / 2 ? 0 : 1, y < image.height() / 2 ? 0 : 1);
    return QPoint(-1, -1);
}

TEST_F(RecogniserTest, OrientationTurnsOnlyByRightAngles)
{
    struct Case
    {
        const char *osd;
        QSize size;
        QPoint mark;  // quadrant of the mark: x right, y down
    };
    // The 200 x 100 page has its mark top left. Rotate: 90 turns it clockwise to 100 x 200 with
    // the mark top right, and 270 puts it bottom left. An orientation line without Rotate, 45, and
    // an empty answer leave the page as it was.
    const Case cases[] = {
        {"Orientation in degrees: 270\nRotate: 90\n", QSize(100, 200), QPoint(1, 0)},
        {"Rotate: 180\n", QSize(200, 100), QPoint(1, 1)},
        {"Rotate: 270\n", QSize(100, 200), QPoint(0, 1)},
        {"Rotate: 0\n", QSize(200, 100), QPoint(0, 0)},
        {"Orientation in degrees: 90\n", QSize(200, 100), QPoint(0, 0)},
        {"Rotate: 45\n", QSize(200, 100), QPoint(0, 0)},
        {"", QSize(200, 100), QPoint(0, 0)},
    };
    for (const Case &c : cases) {
        recogniser.answer("osd", c.osd);
        QImage image = withCornerMark(TestPages::blank(200, 100, 100, qRgb(255, 255, 255)), 20, 5);
        list.correctOrientation(&image);
        EXPECT_EQ(image.size(), c.size) << c.osd;
        EXPECT_EQ(markOf(image), c.mark) << c.osd;
    }
    const Runs runs = recogniser.runs();
    ASSERT_FALSE(runs.empty());
    // The orientation run has eight arguments, the last four asking for page segmentation mode 0
    // with the osd language.
    ASSERT_EQ(runs.back().size(), 8u);
    EXPECT_EQ(std::vector<std::string>(runs.back().begin() + 4, runs.back().end()),
              (std::vector<std::string>{"--psm", "0", "-l", "osd"}));
    // No page was added to the list and each run's files are removed, so nothing is left.
    EXPECT_TRUE(workFiles().empty());
}

TEST_F(RecogniserTest, ImportTurnsThePageUprightWhenAsked)
{
    recogniser.answer("osd", "Rotate: 90\n");
    list.setDetectOrientation(true);
    QImage image = TestPages::blank(200, 100, 100, qRgb(255, 255, 255));
    list.appendImage(&image);
    // With detection on, a 200 x 100 page scripted as Rotate: 90 is stored upright at 100 x 200.
    EXPECT_EQ(list.getImageSize(0), QSize(100, 200));
}

TEST_F(RecogniserTest, EveryRunHasAPrivateFolderOfItsOwn)
{
    addPage();
    recogniser.answer("text", "words\n");
    recogniser.answer("osd", "Rotate: 0\n");
    EXPECT_TRUE(list.ocr(0, root() + "a.txt", "chi_sim", false));
    EXPECT_TRUE(list.saveImagesToTxt(root() + "b", 100, "chi_sim"));
    QImage image = TestPages::blank(200, 100, 100, qRgb(255, 255, 255));
    list.correctOrientation(&image);

    const std::string log = ScriptedRecogniser::readFile(root() + "folders.log");
    std::set<std::string> folders;
    std::size_t runs = 0;
    // Each complete line of the log is one run; a last line without a newline is not counted.
    for (std::size_t start = 0, end; (end = log.find('\n', start)) != std::string::npos; start = end + 1, ++runs) {
        const std::string line = log.substr(start, end - start);
        const std::size_t space = line.find(' ');
        // Each line is the folder's mode and its path: mode 700, a path under the work folder,
        // gone after the run, and never the same folder twice.
        EXPECT_EQ(line.substr(0, space), "700") << line;
        const std::string folder = line.substr(space + 1);
        // rfind with position 0 only matches at the start, so this is a prefix test.
        EXPECT_EQ(folder.rfind(workFolder().toStdString(), 0), 0u) << line;
        EXPECT_FALSE(std::filesystem::exists(folder)) << line;
        folders.insert(folder);
    }
    // One run each for ocr, for saving the single page's text and for the orientation check.
    EXPECT_EQ(runs, 3u);
    EXPECT_EQ(folders.size(), runs);
    EXPECT_EQ(workFiles().size(), 3u) << "only the page's own files stay";
    // The recogniser is started in the folder and given names in it.
    for (const auto &run : recogniser.runs()) {
        // Runs other than probes get the relative names page and text at positions 2 and 3.
        if (run.back() != "-v") {
            ASSERT_GE(run.size(), 4u);
            EXPECT_EQ(run[2], "page");
            EXPECT_EQ(run[3], "text");
        }
    }
}

// A recogniser whose output is a pipe, or a link to another file, gave no
// output: nothing waits on the pipe and nothing is read through the link.
TEST_F(RecogniserTest, OutputThatIsNoFileIsNoOutput)
{
    addPage();
    // The victim holds a Rotate line and foreign text; if it were read through the link, the page
    // would turn or the text would arrive.
    recogniser.answer("victim", "Rotate: 90\nnot the page's text\n");
    for (const char *kind : {"pipe", "link"}) {
        recogniser.answer("output.kind", kind);
        const QString out = root() + kind + ".txt";
        // The call fails and no target is made, and the orientation check leaves the 200 x 100
        // page unturned.
        EXPECT_FALSE(list.ocr(0, out, "chi_sim", false)) << kind;
        EXPECT_FALSE(QFile::exists(out)) << kind;
        QImage image = TestPages::blank(200, 100, 100, qRgb(255, 255, 255));
        list.correctOrientation(&image);
        EXPECT_EQ(image.size(), QSize(200, 100)) << kind;
    }
}

// A root and a save path full of what a shell would act on.
class HostilePathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The root holds a space, a quote, a semicolon, $() and backticks; if any path reached a
        // shell, the touch commands would make files named x, y, z or w.
        m_root = QString::fromStdString(m_folder.dir()) + "a b'c;d$(touch x)`touch y`/";
        QDir().mkpath(m_root);
    }
    // Collects the file names of every entry below the temporary folder, at any depth.
    std::set<std::string> allNames() const
    {
        std::set<std::string> names;
        for (const auto &entry : std::filesystem::recursive_directory_iterator(m_folder.path()))
            names.insert(entry.path().filename().string());
        return names;
    }

    testsupport::TempFolder m_folder;
    QString m_root;
};

TEST_F(HostilePathTest, TextArrivesAndNothingElseRuns)
{
    ScriptedRecogniser recogniser(m_root);
    Libimageprocess list(m_root);
    recogniser.answer("text", "text\n");
    QImage image = TestPages::blank(60, 40, 100, qRgb(255, 255, 255));
    list.appendImage(&image);
    list.setStreamWriter([](const QString &, int, vuro_color_format) { return true; });
    list.setOCROut(true);

    const QString path = m_root + "out dir/it's \"$(touch z)\";name";
    EXPECT_TRUE(list.save(path));
    EXPECT_EQ(ScriptedRecogniser::readFile(path + ".txt"), "text\n");
    EXPECT_TRUE(list.ocr(0, m_root + "o; $(touch w).txt", "chi_sim", false));
    EXPECT_EQ(ScriptedRecogniser::readFile(m_root + "o; $(touch w).txt"), "text\n");

    const Runs runs = recogniser.runs();
    ASSERT_FALSE(runs.empty());
    // The data folder reaches the recogniser as one argument with the hostile root kept exactly as
    // it is.
    EXPECT_EQ(runs.back()[1], m_root.toStdString() + "data/talirotessdata");
    for (const char *stray : {"x", "y", "z", "w"}) {
        EXPECT_EQ(allNames().count(stray), 0u) << stray;
        // The strays are also looked for relative to the current working directory, where a shell
        // command would make them.
        EXPECT_FALSE(QFile::exists(stray)) << stray;
    }
}

} // namespace
