// Save and Save As from the result page: the file names the naming rule
// makes, the path the page list is asked to write, the scan log record of
// each outcome, the save folder's check and the folder dialogs, a failed
// save that keeps the pages, and a user's files left alone; and saving as a
// user who cannot write everywhere.

#include "ResultFixture.h"

#include "ModalAnswer.h"
#include "ui_mainwindow.h"

#include <other_user.h>

#include <QDir>
#include <QRegularExpression>
#include <QTextCodec>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace {

namespace fs = std::filesystem;

// One line of the scan log, taken apart.
struct LogLine {
    std::string fileName;
    std::string scanResult;
    std::string scanTime;
};

std::vector<LogLine> logLines(const std::string &text)
{
    static const QRegularExpression line(QStringLiteral(
        "^\\{\"computerName\":\"[^\"]*\",\"fileName\":\"([^\"]*)\",\"scanResult\":\"([^\"]*)\","
        "\"scanTime\":\"([^\"]*)\",\"userName\":\"[^\"]*\"\\}$"));
    std::vector<LogLine> lines;
    for (const QString &raw : QString::fromStdString(text).split('\n', Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = line.match(raw);
        EXPECT_TRUE(match.hasMatch()) << raw.toStdString();
        lines.push_back({match.captured(1).toStdString(), match.captured(2).toStdString(),
                         match.captured(3).toStdString()});
    }
    return lines;
}

class Save : public ResultFixture {
protected:
    // A shown window with `count` pages on the result page, saving into the
    // folder "saved" of the test (or, with `profilesFolder`, into the one of
    // scan/scanApp.conf), and a page list writer that records what it is
    // asked to write and answers `writerResult`.
    std::unique_ptr<MainWindow> resultWindow(int count = 2, bool profilesFolder = false)
    {
        // With a scanner open, so the save types are listed.
        auto window = makeReadyWindow();
        addDistinctPages(*window, count);
        window->showScanResultSlot();
        fs::create_directories(path("saved"));
        if (!profilesFolder)
            window->ui->txt_saveFilePath->setText(QString::fromStdString(path("saved")));
        window->imageprocess.setStreamWriter([this](const QString &file, int, vuro_color_format) {
            written << file;
            return writerResult;
        });
        window->logData = MainWindow::genData(QString(), QStringLiteral("24-05-01-09-00-00"),
                                              QStringLiteral("scanned,has not saved"));
        return window;
    }

    // A folder path that no user can make: below a regular file.
    std::string unusableFolder() const
    {
        testsupport::writeText(path("plainfile"), "x");
        return path("plainfile/sub");
    }

    QStringList written;
    bool writerResult = true;
};

TEST_F(Save, NamesFromTheRuleAndRecordsTheBaseWithTheExtension)
{
    struct Case {
        QString rule;
        int saveType;
        bool streams;  // gray and black-and-white streams: suffixes on the written files
        QString extension;
    };
    const Case cases[] = {
        {QStringLiteral("taliro_%datetime%"), 4, false, QStringLiteral("pdf")},
        {QStringLiteral("taliro_%datetime%"), 0, true, QStringLiteral("jpg")},
        {QStringLiteral("plain name"), 3, false, QStringLiteral("tif")},
        {QStringLiteral("%datetime%and%datetime%"), 5, false, QStringLiteral("ofd")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rule.toStdString() + " " + c.extension.toStdString());
        testsupport::writeText(path("scan/scanAppLog.log"), "");
        written.clear();
        auto window = resultWindow();
        Ui::MainWindow &ui = *window->ui;
        ui.txt_saveFlieName->setText(c.rule);
        ui.cbx_saveType->setCurrentIndex(c.saveType);
        window->imageprocess.setMultiColorOutGray(c.streams);
        window->imageprocess.setMultiColorOutMono(c.streams);
        ModalAnswers answers({QMessageBox::Ok});
        ui.btn_widget_imageprocess_save->click();

        EXPECT_EQ(answers.titles(), QStringList{"Save Finish"});
        EXPECT_EQ(answers.texts(), QStringList{"save Finished"});
        const std::vector<LogLine> lines = logLines(logText());
        ASSERT_EQ(lines.size(), 1u);
        const QString time = QString::fromStdString(lines[0].scanTime);
        EXPECT_TRUE(QRegularExpression("^\\d\\d-\\d\\d-\\d\\d-\\d\\d-\\d\\d-\\d\\d$").match(time).hasMatch());
        const QString base = QString::fromStdString(path("saved/")) + QString(c.rule).replace("%datetime%", time);
        EXPECT_EQ(written, c.streams ? QStringList({base + "_gray", base + "_mono"}) : QStringList{base});
        EXPECT_EQ(lines[0].fileName, (base + "." + c.extension).toStdString());
        EXPECT_EQ(lines[0].scanResult, "save success");
        // Back on the main page with the pages gone; Save is no Save As.
        EXPECT_EQ(window->imageprocess.getImageCount(), 0);
        EXPECT_FALSE(ui.widget_mainFrame->isHidden());
        EXPECT_TRUE(ui.widget_imageProcess->isHidden());
        EXPECT_FALSE(window->saveFinished);
        window.reset();
        EXPECT_EQ(logLines(logText()).size(), 1u);
    }
}

TEST_F(Save, TwoSavesOfOneRunGiveTwoLinesInOrder)
{
    auto window = resultWindow();
    ModalAnswers answers({QMessageBox::Ok});
    window->ui->btn_widget_imageprocess_save->click();
    addDistinctPages(*window, 1);
    window->showScanResultSlot();
    FileDialogAnswers files({QString::fromStdString(path("other/second.jpg"))});
    window->ui->btn_widget_imageprocess_saveAs->click();
    window.reset();
    const std::vector<LogLine> lines = logLines(logText());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].scanResult, "save success");
    EXPECT_EQ(lines[1].fileName, path("other/second.jpg"));
    EXPECT_EQ(logText().back(), '\n');
}

TEST_F(Save, SaveAsTakesStreamSuffixesOutOfTheFileNameOnly)
{
    struct Case {
        std::string answer;
        std::string saved;
    };
    const Case cases[] = {
        {"x/scan_color.jpg", "x/scan.jpg"},
        {"d/my_colorful/scan_color.jpg", "d/my_colorful/scan.jpg"},
        {"d/my_gray_mono/scan_mono.jpg", "d/my_gray_mono/scan.jpg"},
        {"x/plain.jpg", "x/plain.jpg"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer);
        testsupport::writeText(path("scan/scanAppLog.log"), "");
        written.clear();
        auto window = resultWindow();
        window->ui->txt_saveFlieName->setText(QStringLiteral("scan_%datetime%"));
        FileDialogAnswers files({QString::fromStdString(path(c.answer))});
        ModalAnswers answers({QMessageBox::Ok});
        window->ui->btn_widget_imageprocess_saveAs->click();

        ASSERT_EQ(files.count(), 1);
        EXPECT_EQ(files.captions(), QStringList{"save as"});
        EXPECT_TRUE(QRegularExpression("^" + QRegularExpression::escape(QString::fromStdString(path("saved/scan_"))) +
                                       "\\d\\d-\\d\\d-\\d\\d-\\d\\d-\\d\\d-\\d\\d\\.jpg$")
                        .match(files.proposals().value(0))
                        .hasMatch())
            << files.proposals().value(0).toStdString();
        EXPECT_EQ(written, QStringList{QString::fromStdString(path(c.saved))});
        EXPECT_TRUE(window->saveFinished);
        EXPECT_EQ(window->imageprocess.getImageCount(), 0);
        const std::vector<LogLine> lines = logLines(logText());
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].fileName, path(c.saved));
        EXPECT_EQ(lines[0].scanResult, "save success");
    }
}

TEST_F(Save, CancelledSaveAsChangesNothing)
{
    auto window = resultWindow();
    Ui::MainWindow &ui = *window->ui;
    FileDialogAnswers files({QString()});
    ModalAnswers answers({QMessageBox::Ok});
    ui.btn_widget_imageprocess_saveAs->click();
    EXPECT_EQ(files.count(), 1);
    EXPECT_EQ(answers.count(), 0);
    EXPECT_TRUE(written.isEmpty());
    EXPECT_FALSE(window->saveFinished);
    EXPECT_EQ(window->imageprocess.getImageCount(), 2);
    EXPECT_FALSE(ui.widget_imageProcess->isHidden());
    EXPECT_FALSE(window->logData.written);
    EXPECT_EQ(window->logData.scanResult, QStringLiteral("scanned,has not saved"));
    EXPECT_EQ(logText(), "");
}

// A failed save keeps the pages on the result page, and its record is on
// the log at once, once.
TEST_F(Save, FailedSaveKeepsThePagesAndRecordsItOnce)
{
    struct Case {
        const char *name;
        std::function<void(MainWindow &)> press;
        std::string fileName;
    };
    const Case cases[] = {
        {"save, the writer fails",
         [this](MainWindow &w) {
             writerResult = false;
             w.ui->txt_saveFlieName->setText(QStringLiteral("fixed"));
             w.ui->btn_widget_imageprocess_save->click();
         },
         path("saved/fixed.jpg")},
        {"save from the keep-scanning question",
         [this](MainWindow &w) {
             writerResult = false;
             w.ui->txt_saveFlieName->setText(QStringLiteral("fixed"));
             w.ui->widget_imageProcess->hide();
             w.ui->widget_mainFrame->show();
             w.genKeepScaningDialog();
             w.ui->pb_coverRight_1->click();
         },
         path("saved/fixed.jpg")},
        {"save as, no folder can be made",
         [this](MainWindow &w) {
             FileDialogAnswers files({QString::fromStdString(unusableFolder() + "/scan.jpg")});
             w.ui->btn_widget_imageprocess_saveAs->click();
         },
         path("plainfile/sub/scan.jpg")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::writeText(path("scan/scanAppLog.log"), "");
        auto window = resultWindow();
        ModalAnswers answers({QMessageBox::Ok});
        c.press(*window);
        EXPECT_EQ(answers.titles(), QStringList{"ERROR"});
        EXPECT_EQ(answers.texts(), QStringList{"save unFinished"});
        EXPECT_EQ(window->imageprocess.getImageCount(), 2);
        EXPECT_FALSE(window->ui->widget_imageProcess->isHidden());
        EXPECT_TRUE(window->ui->widget_mainFrame->isHidden());
        EXPECT_TRUE(window->ui->cover_widget->isHidden());
        EXPECT_EQ(tiles(*window).size(), 2u);
        EXPECT_FALSE(window->saveFinished);
        std::vector<LogLine> lines = logLines(logText());
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].fileName, c.fileName);
        EXPECT_EQ(lines[0].scanResult, "save faile");
        window.reset();
        EXPECT_EQ(logLines(logText()).size(), 1u);
    }
}

TEST_F(Save, UnusableFolderIsResetToTheDefaultAndTheNextSaveGoesWhereTheDialogSays)
{
    const QString defaultFolder = QString::fromStdString(home() + "/taliroScan");
    const QString chosen = QString::fromStdString(path("chosen"));
    QDir().mkpath(chosen);
    struct Case {
        const char *name;
        QString dialogAnswer;
        QStringList boxes;
        QString nextFolder;
    };
    const Case cases[] = {
        {"dialog cancelled", QString(), {"path cant reach,reset save path"}, defaultFolder},
        {"folder chosen", chosen, {"path cant reach,reset save path"}, chosen},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        written.clear();
        testsupport::writeText(path("scan/scanAppLog.log"), "");
        auto window = resultWindow();
        Ui::MainWindow &ui = *window->ui;
        ui.txt_saveFilePath->setText(QString::fromStdString(unusableFolder()));
        {
            FileDialogAnswers folders({c.dialogAnswer});
            ModalAnswers answers({QMessageBox::Ok});
            ui.btn_widget_imageprocess_save->click();
            EXPECT_EQ(answers.titles().value(0), QStringLiteral("path cant reach"));
            EXPECT_EQ(answers.texts(), c.boxes);
            ASSERT_EQ(folders.count(), 1);
            EXPECT_EQ(folders.captions(), QStringList{"select folder"});
        }
        // The field's folder is stored in the profile.
        EXPECT_EQ(QString::fromStdString(window->scanProfile.config.save_directory), c.nextFolder);
        EXPECT_TRUE(written.isEmpty());
        EXPECT_EQ(window->imageprocess.getImageCount(), 2);
        EXPECT_EQ(ui.txt_saveFilePath->text(), c.nextFolder);
        EXPECT_EQ(logText(), "");

        ModalAnswers answers({QMessageBox::Ok});
        ui.btn_widget_imageprocess_save->click();
        ASSERT_EQ(written.size(), 1);
        EXPECT_TRUE(written[0].startsWith(c.nextFolder + "/taliro_")) << written[0].toStdString();
    }
}

// Under a UTF-8 locale: the user name is the home folder's last component,
// quotation marks are escaped and Chinese text is written as its bytes, and
// the file name and the record share one time text.
TEST_F(Save, RecordOfASaveWithQuotesAndChineseText)
{
    QTextCodec *const oldCodec = QTextCodec::codecForLocale();
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    const std::string home = path("安妮 \"A\"");
    fs::create_directories(home);
    qputenv("HOME", QByteArray::fromStdString(home));
    const std::string folder = path("保存 \"x\"");
    fs::create_directories(folder);
    {
        auto window = resultWindow();
        window->ui->txt_saveFilePath->setText(QString::fromStdString(folder));
        window->ui->txt_saveFlieName->setText(QString::fromUtf8("扫描_%datetime%"));
        window->ui->cbx_saveType->setCurrentIndex(4);
        ModalAnswers answers({QMessageBox::Ok});
        window->ui->btn_widget_imageprocess_save->click();
        ASSERT_EQ(written.size(), 1);
    }
    QTextCodec::setCodecForLocale(oldCodec);
    const std::string line = logText();
    const QRegularExpressionMatch time =
        QRegularExpression("\"scanTime\":\"([-0-9]+)\"").match(QString::fromStdString(line));
    ASSERT_TRUE(time.hasMatch()) << line;
    const std::string stamp = time.captured(1).toStdString();
    EXPECT_EQ(written[0].toStdString(), folder + "/扫描_" + stamp);
    EXPECT_NE(line.find("\"fileName\":\"" + path("保存 \\\"x\\\"") + "/扫描_" + stamp + ".pdf\""),
              std::string::npos)
        << line;
    EXPECT_NE(line.find("\"userName\":\"安妮 \\\"A\\\"\"}\n"), std::string::npos) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
}

// A new profile has no save folder: Save goes to the default one, never to
// the root folder.
TEST_F(Save, NoSaveFolderMeansTheDefaultOne)
{
    auto window = resultWindow();
    window->ui->txt_saveFilePath->clear();
    ModalAnswers answers({QMessageBox::Ok});
    window->ui->btn_widget_imageprocess_save->click();
    const QString defaultFolder = QString::fromStdString(home() + "/taliroScan");
    EXPECT_EQ(answers.texts(), QStringList{"save Finished"});
    EXPECT_EQ(window->ui->txt_saveFilePath->text(), defaultFolder);
    ASSERT_EQ(written.size(), 1);
    EXPECT_TRUE(written[0].startsWith(defaultFolder + "/taliro_")) << written[0].toStdString();

    addDistinctPages(*window, 1);
    window->showScanResultSlot();
    window->ui->txt_saveFilePath->clear();
    FileDialogAnswers files({QString()});
    window->ui->btn_widget_imageprocess_saveAs->click();
    EXPECT_TRUE(files.proposals().value(0).startsWith(defaultFolder + "/taliro_"))
        << files.proposals().value(0).toStdString();
}

// The save folder that Save makes, and the default folder that earlier
// versions made writable for every user, have the user's own mode (0777 less
// the umask); a mode the user gave the default folder stays.
TEST_F(Save, TheDefaultFolderHasTheUsersOwnMode)
{
    struct Case {
        const char *name;
        int before;  // the default folder's mode, -1 when it is missing
        mode_t mask;
        bool savedThere;  // else into the folder "saved"
        unsigned after;
    };
    const Case cases[] = {
        {"made by Save", -1, 022, true, 0755},
        {"made by Save, private umask", -1, 077, true, 0700},
        {"left 0777 by an earlier version", 0777, 022, true, 0755},
        {"left 0777, saved elsewhere", 0777, 027, false, 0750},
        {"the user's own group mode", 0775, 022, true, 0775},
        {"the user's own private mode", 0700, 022, true, 0700},
    };
    const std::string defaultFolder = home() + "/taliroScan";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(defaultFolder);
        if (c.before >= 0) {
            fs::create_directory(defaultFolder);
            ASSERT_EQ(chmod(defaultFolder.c_str(), static_cast<mode_t>(c.before)), 0);
        }
        written.clear();
        const mode_t oldMask = umask(c.mask);
        auto window = resultWindow();
        if (c.savedThere)
            window->ui->txt_saveFilePath->setText(QString::fromStdString(defaultFolder));
        ModalAnswers answers({QMessageBox::Ok});
        window->ui->btn_widget_imageprocess_save->click();
        umask(oldMask);
        EXPECT_EQ(answers.texts(), QStringList{"save Finished"});
        ASSERT_EQ(written.size(), 1);
        EXPECT_TRUE(written[0].startsWith(QString::fromStdString(c.savedThere ? defaultFolder : path("saved")) + "/"))
            << written[0].toStdString();
        struct stat st {};
        ASSERT_EQ(stat(defaultFolder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.after) << std::oct << (st.st_mode & 07777);
    }
}

// scan/scanApp.conf is shared by every user: a save folder named there that
// another user owns takes no file. The first Save resets it to the default
// folder, says so and opens the folder dialog, where another user's folder
// is refused too; the next Save goes to the default folder. A folder reached
// through another user's link is saved into as the folder it is.
TEST_F(Save, AFolderOfAnotherUsersFromTheProfileTakesNoFile)
{
    const passwd *nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    // Another user's folders, open to all as earlier versions made them.
    const std::string theirs = path("theirs");
    fs::create_directories(theirs + "/sub");
    for (const std::string &folder : {theirs, theirs + "/sub"}) {
        ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
        ASSERT_EQ(lchown(folder.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    const std::string mine = path("mine");
    fs::create_directories(mine);
    fs::create_directory_symlink(mine, theirs + "/to-mine");
    ASSERT_EQ(lchown((theirs + "/to-mine").c_str(), nobody->pw_uid, nobody->pw_gid), 0);

    const QString defaultFolder = QString::fromStdString(home() + "/taliroScan");
    struct Case {
        const char *name;
        std::string profileFolder;
        QString dialogAnswer;
        QStringList boxes;  // before the result box of the save that writes
        QString savedInto;
    };
    const Case cases[] = {
        {"their folder, dialog cancelled", theirs, QString(), {"path cant reach,reset save path"}, defaultFolder},
        {"their folder, their folder chosen",
         theirs,
         QString::fromStdString(theirs + "/sub"),
         {"path cant reach,reset save path", "path cant reach"},
         defaultFolder},
        {"a folder made in theirs", theirs + "/new", QString(), {"path cant reach,reset save path"}, defaultFolder},
        {"their link to my folder", theirs + "/to-mine", QString(), {}, QString::fromStdString(mine)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vuro::profile stored;
        stored.config.save_directory = c.profileFolder;
        ASSERT_TRUE(stored.save(path("scan/scanApp.conf").c_str()));
        written.clear();
        auto window = resultWindow(2, true);
        Ui::MainWindow &ui = *window->ui;
        ASSERT_EQ(ui.txt_saveFilePath->text(), QString::fromStdString(c.profileFolder));
        if (!c.boxes.isEmpty()) {
            FileDialogAnswers folders({c.dialogAnswer});
            ModalAnswers answers({QMessageBox::Ok});
            ui.btn_widget_imageprocess_save->click();
            EXPECT_EQ(answers.texts(), c.boxes);
            EXPECT_EQ(folders.captions(), QStringList{"select folder"});
            EXPECT_TRUE(written.isEmpty());
            EXPECT_EQ(ui.txt_saveFilePath->text(), defaultFolder);
            EXPECT_EQ(QString::fromStdString(window->scanProfile.config.save_directory), defaultFolder);
        }
        ModalAnswers answers({QMessageBox::Ok});
        ui.btn_widget_imageprocess_save->click();
        EXPECT_EQ(answers.texts(), QStringList{"save Finished"});
        ASSERT_EQ(written.size(), 1);
        EXPECT_TRUE(written[0].startsWith(c.savedInto + "/taliro_")) << written[0].toStdString();
        EXPECT_EQ(ui.txt_saveFilePath->text(), c.savedInto);
        EXPECT_FALSE(fs::exists(theirs + "/new"));
        std::set<std::string> left;
        for (const auto &entry : fs::directory_iterator(theirs))
            left.insert(entry.path().filename().string());
        EXPECT_EQ(left, (std::set<std::string>{"sub", "to-mine"}));
    }
}

// The naming rule is shared too: a rule that names another folder falls
// back to the default rule, and the file stays in the save folder.
TEST_F(Save, ARuleHoldingASlashNamesAFileInTheFolder)
{
    for (const char *rule : {"../escape_%datetime%", "sub/name_%datetime%", "/tmp/name"}) {
        SCOPED_TRACE(rule);
        testsupport::writeText(path("scan/scanAppLog.log"), "");
        written.clear();
        auto window = resultWindow();
        window->ui->txt_saveFlieName->setText(QString::fromLatin1(rule));
        window->ui->cbx_saveType->setCurrentIndex(4);
        ModalAnswers answers({QMessageBox::Ok});
        window->ui->btn_widget_imageprocess_save->click();
        ASSERT_EQ(written.size(), 1);
        const std::vector<LogLine> lines = logLines(logText());
        ASSERT_EQ(lines.size(), 1u);
        const std::string base = path("saved/taliro_") + lines[0].scanTime;
        EXPECT_EQ(written[0].toStdString(), base);
        EXPECT_EQ(lines[0].fileName, base + ".pdf");
    }
}

// The folder checks of Save, of Save's folder dialog and of Browse use a
// file of their own: a user's "test" file stays, and nothing is left.
TEST_F(Save, AUsersTestFileSurvivesEveryFolderCheck)
{
    const std::string folder = path("mine");
    fs::create_directories(folder);
    testsupport::writeText(folder + "/test", "my notes");
    const QString mine = QString::fromStdString(folder);
    auto window = resultWindow();
    Ui::MainWindow &ui = *window->ui;

    ui.txt_saveFilePath->setText(mine);
    EXPECT_TRUE(window->verifySaveDir());

    ui.txt_saveFilePath->setText(QString::fromStdString(unusableFolder()));
    {
        FileDialogAnswers folders({mine});
        ModalAnswers answers({QMessageBox::Ok});
        ui.btn_widget_imageprocess_save->click();
        EXPECT_EQ(ui.txt_saveFilePath->text(), mine);
    }
    ui.txt_saveFilePath->clear();
    {
        FileDialogAnswers folders({mine});
        ModalAnswers answers({QMessageBox::Ok});
        ui.btn_selectSaveFilePath->click();
        EXPECT_EQ(folders.captions(), QStringList{"select folder"});
        EXPECT_EQ(answers.count(), 0);
        EXPECT_EQ(ui.txt_saveFilePath->text(), mine);
    }
    EXPECT_EQ(testsupport::readText(folder + "/test"), "my notes");
    std::set<std::string> left;
    for (const auto &entry : fs::directory_iterator(folder))
        left.insert(entry.path().filename().string());
    EXPECT_EQ(left, std::set<std::string>{"test"});
}

// A close answered Yes goes on only when its Save As saved the pages.
TEST_F(Save, CloseAnsweredYesClosesOnlyAfterASuccessfulSaveAs)
{
    struct Case {
        const char *name;
        std::function<QString()> answer;
        bool closes;
    };
    const Case cases[] = {
        {"failed", [this] { return QString::fromStdString(unusableFolder() + "/scan.jpg"); }, false},
        {"saved", [this] { return QString::fromStdString(path("kept/scan.jpg")); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto window = resultWindow();
        FileDialogAnswers files({c.answer()});
        ModalAnswers answers({QMessageBox::Yes, QMessageBox::Ok});
        EXPECT_EQ(window->close(), c.closes);
        EXPECT_EQ(answers.texts().value(0), QStringLiteral("save before quit?"));
        EXPECT_EQ(files.count(), 1);
        EXPECT_EQ(window->isVisible(), !c.closes);
        EXPECT_EQ(window->imageprocess.getImageCount(), c.closes ? 0 : 2);
    }
}

// Run as a user who cannot write everywhere, where a folder without write
// permission fails for real. Root runs each case in a child process that has
// become nobody, on a test folder given to nobody with its own copy of the
// backend, so that nothing outside the folder (the build tree may lie in a
// folder only root can enter) need be reachable; any other user runs it as
// it is.
class AsOtherUser : public Save {
protected:
    void SetUp() override
    {
        Save::SetUp();
        fs::create_directories(path("readonly"));
        fs::permissions(path("readonly"), fs::perms::owner_read | fs::perms::owner_exec);
    }
    void TearDown() override
    {
        fs::permissions(path("readonly"), fs::perms::owner_all);
        Save::TearDown();
    }

    void asOtherUser(const std::function<void()> &body)
    {
        if (geteuid() != 0) {
            body();
            return;
        }
        const passwd *nobody = getpwnam("nobody");
        ASSERT_NE(nobody, nullptr);
        const uid_t uid = nobody->pw_uid;
        const gid_t gid = nobody->pw_gid;
        ASSERT_EQ(lchown(m_dir.path().c_str(), uid, gid), 0);
        for (const fs::directory_entry &entry : fs::recursive_directory_iterator(m_dir.path()))
            ASSERT_EQ(lchown(entry.path().c_str(), uid, gid), 0) << entry.path();
        testsupport::runAs("nobody", body);
    }
};

TEST_F(AsOtherUser, SaveAsIntoAFolderTheUserCannotWriteKeepsThePages)
{
    asOtherUser([&] {
        auto window = resultWindow();
        // The page list's own writers.
        window->imageprocess.setStreamWriter([&pages = window->imageprocess](const QString &file, int quality,
                                                                              vuro_color_format format) {
            return pages.saveImages(file, quality, format);
        });
        FileDialogAnswers files({QString::fromStdString(path("readonly/scan_color.jpg"))});
        ModalAnswers answers({QMessageBox::Ok});
        window->ui->btn_widget_imageprocess_saveAs->click();
        EXPECT_EQ(answers.texts(), QStringList{"save unFinished"});
        EXPECT_EQ(window->imageprocess.getImageCount(), 2);
        EXPECT_FALSE(window->ui->widget_imageProcess->isHidden());
        window.reset();
        const std::vector<LogLine> lines = logLines(logText());
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].fileName, path("readonly/scan.jpg"));
        EXPECT_EQ(lines[0].scanResult, "save faile");
        EXPECT_TRUE(fs::is_empty(path("readonly")));
    });
}

TEST_F(AsOtherUser, BrowseToAFolderTheUserCannotWriteKeepsTheFieldAndTheProfile)
{
    asOtherUser([&] {
        auto window = resultWindow();
        Ui::MainWindow &ui = *window->ui;
        const std::string stored = window->scanProfile.config.save_directory;
        FileDialogAnswers folders({QString::fromStdString(path("readonly"))});
        ModalAnswers answers({QMessageBox::Ok});
        ui.btn_selectSaveFilePath->click();
        EXPECT_EQ(answers.titles(), QStringList{"path cant reach"});
        EXPECT_EQ(answers.texts(), QStringList{"path cant reach"});
        EXPECT_EQ(ui.txt_saveFilePath->text(), QString::fromStdString(path("saved")));
        EXPECT_EQ(window->scanProfile.config.save_directory, stored);
    });
}

TEST_F(AsOtherUser, SaveDialogsChosenFolderTheUserCannotWriteIsRefused)
{
    asOtherUser([&] {
        auto window = resultWindow();
        window->ui->txt_saveFilePath->setText(QString::fromStdString(path("readonly")));
        FileDialogAnswers folders({QString::fromStdString(path("readonly"))});
        ModalAnswers answers({QMessageBox::Ok});
        window->ui->btn_widget_imageprocess_save->click();
        EXPECT_EQ(answers.texts(), (QStringList{"path cant reach,reset save path", "path cant reach"}));
        EXPECT_EQ(answers.titles(), (QStringList{"path cant reach", "path cant reach"}));
        EXPECT_EQ(window->ui->txt_saveFilePath->text(), QString::fromStdString(home() + "/taliroScan"));
        EXPECT_TRUE(written.isEmpty());
    });
}

}  // namespace
