// Two ordinary users in turn at the real install root (run by
// scanstudio/tests/every_user_blackbox.sh inside the private namespaces with
// the build installed): each user's window, in a child that has become that
// user, sets its own save folder and naming rule on the advanced page, scans
// the stand-in's feeder pages, saves them as a PDF and closes, so the second
// user's profile save goes over the first user's scanApp.conf. Then the
// scan log holds a line of each, the profile the second user's settings,
// and the work folder none of their files.

#include "ModalAnswer.h"
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "VuroScanSDK.h"

#include <other_user.h>
#include <temp_folder.h>

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

const char *const kUsers[] = {"daemon", "bin"};

QString home(const char *user)
{
    return QStringLiteral("/opt/home/") + QLatin1String(user);
}

QString installPath(const char *relative)
{
    return MainWindow::defaultInstallRoot() + QLatin1String(relative);
}

uid_t uidOf(const char *user)
{
    const passwd *entry = getpwnam(user);
    return entry != nullptr ? entry->pw_uid : 0;
}

// The window's road as `user`; runs in the child that has become the user.
void scanSaveAndSet(const char *user)
{
    qputenv("HOME", home(user).toUtf8());
    qputenv("XDG_RUNTIME_DIR", (home(user) + "/run").toUtf8());
    MainWindow window;
    Ui::MainWindow &ui = *window.ui;
    window.show();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window.busyState == MainWindow::Idle && ui.cbx_scanners->count() > 0; }, 30000));

    // The setting: this user's save folder and naming rule.
    const QString folder = home(user) + "/taliroScan";
    ui.pb_advancedSettings->click();
    ui.txt_saveFilePath->setText(folder);
    ui.txt_saveFlieName->setText(QLatin1String(user) + "_%datetime%");
    ui.btn_asConfirm->click();

    ui.cbx_scanSource->setCurrentIndex(1);  // the feeder
    ui.cbx_resolution->setCurrentIndex(0);  // 75 dpi
    ui.cbx_saveType->setCurrentIndex(4);    // PDF
    QSignalSpy ended(&window, &MainWindow::scanFinished);
    {
        // An error box would be answered, and shown here.
        ModalAnswers errors({QMessageBox::Ok});
        ui.pb_scan->click();
        ASSERT_TRUE(ended.wait(60000)) << "no job end";
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window.pScanSDK->isRunning(); }, 20000));
        ASSERT_EQ(errors.texts().join(" | ").toStdString(), "");
    }
    ui.pb_coverRight_2->click();  // finish: to the result page
    ASSERT_EQ(window.imageprocess.getImageCount(), 3);

    ModalAnswers answers({QMessageBox::Ok});
    ui.btn_widget_imageprocess_save->click();
    EXPECT_EQ(answers.texts(), QStringList{"save Finished"});
    const QStringList saved = QDir(folder).entryList({QLatin1String(user) + "_*.pdf"}, QDir::Files);
    ASSERT_EQ(saved.size(), 1) << saved.join(' ').toStdString();
    const std::string pdf = (folder + '/' + saved.front()).toStdString();
    EXPECT_EQ(testsupport::readText(pdf).rfind("%PDF-", 0), 0u);
    struct stat info {};
    ASSERT_EQ(stat(pdf.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, getuid());
}

// The script has made each user's home and the printer list.
TEST(EveryUser, TwoUsersScanSaveAndSetInTurn)
{
    for (const char *user : kUsers) {
        SCOPED_TRACE(user);
        testsupport::runAs(user, [user] { scanSaveAndSet(user); });
    }

    // A save line of each user, with the file in that user's folder.
    const QString log = QString::fromStdString(testsupport::readText(installPath("scan/scanAppLog.log").toStdString()));
    for (const char *user : kUsers) {
        const QRegularExpression line("^\\{\"computerName\":\"[^\"]*\",\"fileName\":\"" +
                                          QRegularExpression::escape(home(user) + "/taliroScan/" + user + "_") +
                                          "[-0-9]+\\.pdf\",\"scanResult\":\"save success\",\"scanTime\":\"[-0-9]+\","
                                          "\"userName\":\"" + user + "\"\\}$",
                                      QRegularExpression::MultilineOption);
        EXPECT_TRUE(line.match(log).hasMatch()) << user << " has no save line in:\n" << log.toStdString();
    }

    // The second user's settings, saved over the first user's file.
    const std::string profile = testsupport::readText(installPath("scan/scanApp.conf").toStdString());
    EXPECT_NE(profile.find("\"file_rule\" : \"bin_%datetime%\""), std::string::npos) << profile;
    EXPECT_NE(profile.find("\"save_directory\" : \"/opt/home/bin/taliroScan\""), std::string::npos) << profile;

    // Each window removed its own work files at its end.
    for (const auto &entry : fs::recursive_directory_iterator(installPath("scan/tmp").toStdString())) {
        struct stat info {};
        ASSERT_EQ(lstat(entry.path().c_str(), &info), 0);
        EXPECT_TRUE(info.st_uid != uidOf(kUsers[0]) && info.st_uid != uidOf(kUsers[1]) || S_ISDIR(info.st_mode))
            << entry.path() << " left behind";
    }
}

}  // namespace
