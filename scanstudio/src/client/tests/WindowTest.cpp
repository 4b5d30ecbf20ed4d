// The main window shell on a temporary install root: what construction
// makes, the close rules, the reset to the main page, the scan log record
// and a clean shutdown with its threads running.

#include "WindowFixture.h"

#include "ModalAnswer.h"
#include "bgwidget.h"
#include "ui_mainwindow.h"
#include "vurocombobox.h"

#include "VuroScanSDK.h"

#include <QHostInfo>
#include <QStandardPaths>
#include <QTest>
#include <QTextCodec>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>

namespace {

namespace fs = std::filesystem;

// lstat, so a planted link reports its own mode; 0 when missing.
mode_t modeOf(const std::string &path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// The five files under scan/ that the window makes open to all.
const char *const kSharedFiles[] = {"scan/auth", "scan/scanApp.conf", "scan/scanAppLog.log",
                                    "scan/talirodaemon.pid", "scan/taliroLogDaemon.pid"};

TEST_F(WindowFixture, FirstStartCreatesTheSharedFilesOpenToAll)
{
    // The 022 umask covers only construction; 0777 afterwards shows the mode is set explicitly.
    const mode_t old = umask(022);
    auto window = makeWindow();
    umask(old);
    for (const char *name : kSharedFiles) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(fs::is_regular_file(path(name)));
        EXPECT_EQ(modeOf(path(name)), 0777u);
    }
    EXPECT_EQ(testsupport::readText(path("scan/auth")), "");
    // Destroying the window runs its exit path, which writes the profile.
    window.reset();
    // The profile is written at exit and keeps its mode.
    EXPECT_NE(testsupport::readText(path("scan/scanApp.conf")), "");
    EXPECT_EQ(modeOf(path("scan/scanApp.conf")), 0777u);
}

TEST_F(WindowFixture, LinksPlantedInScanAreLeftAloneThroughStartAndExit)
{
    testsupport::TempFolder outside;
    for (const char *name : kSharedFiles) {
        // Each link's target in the outside folder takes the file's base name, e.g. scan/auth
        // leads to outside/auth.
        const std::string target = outside.file(fs::path(name).filename().string());
        testsupport::writeText(target, "owned by someone else");
        chmod(target.c_str(), 0600);
        fs::create_symlink(target, path(name));
    }
    fs::create_directories(outside.file("folder"));
    outside.write("folder/precious", "x");
    fs::create_symlink(outside.file("folder"), path("scan/tmp/planted"));
    // A leftover page in the work folder shows the folder is still emptied with a folder link
    // beside it.
    testsupport::writeText(path("scan/tmp/taliroscane_1.rgb"), "left over");

    auto window = makeWindow();
    // A pending record makes exit try to write the log through the planted link.
    window->logData = MainWindow::genData(QString(), QStringLiteral("24-05-01-10-00-00"), QStringLiteral("x"));
    window.reset();

    for (const char *name : kSharedFiles) {
        SCOPED_TRACE(name);
        const std::string target = outside.file(fs::path(name).filename().string());
        EXPECT_EQ(testsupport::readText(target), "owned by someone else");
        EXPECT_EQ(modeOf(target), 0600u);
        // The profile is saved by renaming a new file over the link.
        if (std::string(name) != "scan/scanApp.conf") {
            EXPECT_TRUE(fs::is_symlink(path(name)));
        }
    }
    EXPECT_TRUE(fs::is_symlink(path("scan/tmp/planted")));
    EXPECT_EQ(outside.read("folder/precious"), "x");
    // The leftover page is gone even though the planted folder link stays.
    EXPECT_FALSE(fs::exists(path("scan/tmp/taliroscane_1.rgb")));
}

TEST_F(WindowFixture, ConstructionEndsOnTheMainPage)
{
    auto window = makeWindow();
    Ui::MainWindow &ui = *window->ui;
    // The static instance pointer points at the window just built.
    EXPECT_EQ(MainWindow::_instancePtr, window.get());
    EXPECT_FALSE(ui.widget_mainFrame->isHidden());
    EXPECT_TRUE(ui.wgt_advancedSettings->isHidden());
    EXPECT_TRUE(ui.widget_imageProcess->isHidden());
    EXPECT_TRUE(ui.cover_widget->isHidden());
    EXPECT_TRUE(ui.jiupianCheckBox->isHidden());
    EXPECT_TRUE(ui.jiupian_label->isHidden());
    EXPECT_TRUE(ui.cbx_configure->isHidden());
    EXPECT_EQ(window->policyCombo->parentWidget(), ui.config_widget);
    EXPECT_EQ(window->policyCombo->geometry(), ui.cbx_configure->geometry());
    EXPECT_EQ(window->bgWidget->parentWidget(), ui.widget_mainFrame);
    EXPECT_EQ(window->bgWidget->geometry(), QRect(220, 20, 271, 390));
    EXPECT_FALSE(ui.lbl_vuroLogo->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_EQ(ui.spx_paperWidth->maximum(), 216);
    EXPECT_EQ(ui.spx_paperHeight->maximum(), 356);
    EXPECT_EQ(ui.spx_bgFade->maximum(), 50);
    // The advanced page shows the new profile's filter size 0 as the minimum.
    EXPECT_EQ(ui.spx_bgFade->value(), 1);
    EXPECT_TRUE(ui.previewArea->hasMouseTracking());
    EXPECT_FALSE(ui.pb_mainCancel->isEnabled());
    EXPECT_EQ(ui.pb_mainCancel->styleSheet(), QStringLiteral("#pb_mainCancel{color:gray;}"));
    EXPECT_TRUE(window->pollThread->isRunning());
    EXPECT_EQ(window->pollThread->parent(), window.get());

    EXPECT_EQ(window->defaultFileRule, QStringLiteral("taliro_%datetime%"));
    EXPECT_EQ(window->boxTitle, QStringLiteral("ERROR"));
    EXPECT_DOUBLE_EQ(window->scaleX, 216.0 / 268.0);
    EXPECT_TRUE(window->logData.written);
    // The feeder list holds exactly one resolution fewer than the flatbed list.
    EXPECT_EQ(window->feederResolutions.size() + 1, window->flatbedResolutions.size());
    EXPECT_EQ(window->presets.back(), "Last configuration (default)");
    EXPECT_EQ(window->paperSizes, (std::vector<std::string>{"A4", "B5", "Custom"}));
}

TEST_F(WindowFixture, ClosingWithoutPagesClosesAtOnce)
{
    auto window = makeWindow();
    window->show();
    // The answer is set to Yes, but a count of 0 shows no box was shown at all.
    ModalAnswer answer(QMessageBox::Yes);
    EXPECT_TRUE(window->close());
    // Runs pending events so a box posted after close returns would still be counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(answer.count(), 0);
    window.reset();
    // No pages and no pending record means nothing is logged.
    EXPECT_EQ(logText(), "");
}

TEST_F(WindowFixture, ClosingWithPagesAnsweredNoClosesAndWritesThePendingRecordOnce)
{
    auto window = makeWindow();
    window->show();
    addPages(*window, 2);
    // A pending record that the No answer must flush to the log exactly once.
    window->logData = MainWindow::genData(QString(), QStringLiteral("24-05-01-10-00-00"),
                                          QStringLiteral("scanned,has not saved"));
    ModalAnswer answer(QMessageBox::No);
    EXPECT_TRUE(window->close());
    EXPECT_EQ(answer.count(), 1);
    EXPECT_EQ(answer.title(), QStringLiteral(" "));
    EXPECT_EQ(answer.text(), QStringLiteral("save before quit?"));
    window.reset();

    const std::string log = logText();
    // One record per line, so the newline count is the record count.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
    EXPECT_NE(log.find("\"fileName\":\"\",\"scanResult\":\"scanned,has not saved\",\"scanTime\":\"24-05-01-10-00-00\""),
              std::string::npos);
}

TEST_F(WindowFixture, ClosingWithPagesWhoseSaveDoesNotSucceedKeepsTheWindow)
{
    auto window = makeWindow();
    window->show();
    addPages(*window, 2);
    ModalAnswer answer(QMessageBox::Yes);
    // An empty file name answers the save dialog as cancelled, so the close is refused and both
    // pages stay.
    FileDialogAnswers saveAs({QString()});
    EXPECT_FALSE(window->close());
    EXPECT_EQ(answer.count(), 1);
    EXPECT_EQ(saveAs.count(), 1);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->imageprocess.getImageCount(), 2);
}

TEST_F(WindowFixture, ClosingUnderTheKeepScanningCoverIsRefusedSilently)
{
    auto window = makeWindow();
    window->show();
    addPages(*window, 1);
    // With keepScanShown and the cover visible while pages exist, close is refused before any box
    // appears.
    window->keepScanShown = true;
    window->ui->cover_widget->show();
    ModalAnswer answer(QMessageBox::No);
    EXPECT_FALSE(window->close());
    QCoreApplication::processEvents();
    EXPECT_EQ(answer.count(), 0);

    // The same cover without pages, or no cover, lets the close go on.
    window->ui->cover_widget->hide();
    EXPECT_TRUE(window->close());
}

TEST_F(WindowFixture, ClosingDuringAScanCancelsItAndClosesOnceItHasEnded)
{
    // Fifty feeder pages at 20 ms per read keep the scan running while the close is tried.
    script({"feeder_pages=50", "read_delay_ms=20"});
    auto window = makeWindow();
    window->show();
    startScan(*window);
    // The cancelled job's box comes while the wait below runs the events.
    ModalAnswers boxes({QMessageBox::Ok});

    // A close during a scan returns false, marks closeRequested and sends cancel to the backend.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->closeRequested);
    EXPECT_GE(countCalls("cancel"), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->pScanSDK->isFinished(); }, 10000));
    // busyState is reset by hand so closeIfRequested sees an idle window.
    window->busyState = MainWindow::Idle;

    EXPECT_TRUE(window->closeIfRequested());
    EXPECT_FALSE(window->isVisible());
}

TEST_F(WindowFixture, MainCancelAskedNoChangesNothingYesResets)
{
    auto window = makeWindow();
    window->show();
    addPages(*window, 2);
    window->ui->lightnessSlider->setValue(40);
    window->logData = MainWindow::genData(QString(), QStringLiteral("t"), QStringLiteral("r"));
    {
        ModalAnswer answer(QMessageBox::No);
        // A click on the disabled button emits nothing, so no box; it is then enabled and clicked
        // programmatically.
        QTest::mouseClick(window->ui->pb_mainCancel, Qt::LeftButton);  // disabled: no box
        window->ui->pb_mainCancel->setEnabled(true);
        window->ui->pb_mainCancel->click();
        EXPECT_EQ(answer.count(), 1);
        EXPECT_EQ(answer.title(), QStringLiteral("tip"));
        EXPECT_EQ(answer.text(), QStringLiteral("confirm_operation"));
    }
    EXPECT_EQ(window->imageprocess.getImageCount(), 2);
    EXPECT_EQ(window->ui->lightnessSlider->value(), 40);
    // Answering No leaves pages, slider value and log as they were.
    EXPECT_EQ(logText(), "");
    {
        ModalAnswer answer(QMessageBox::Yes);
        window->ui->pb_mainCancel->click();
        EXPECT_EQ(answer.count(), 1);
    }
    EXPECT_EQ(window->imageprocess.getImageCount(), 0);
    EXPECT_EQ(window->ui->lightnessSlider->value(), 0);
    EXPECT_EQ(window->ui->lightnessSpinBox->value(), 0);
    EXPECT_FALSE(window->ui->widget_mainFrame->isHidden());
    EXPECT_TRUE(window->ui->widget_imageProcess->isHidden());
    EXPECT_FALSE(window->ui->pb_mainCancel->isEnabled());
    EXPECT_EQ(window->selectedPage, -1);
    // The pending record went to the log, once.
    EXPECT_TRUE(window->logData.written);
    // initUIData runs again to show the flushed record is not written a second time.
    window->initUIData();
    const std::string log = logText();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
}

TEST_F(WindowFixture, ResultCancelResetsWithoutAsking)
{
    auto window = makeWindow();
    window->show();
    addPages(*window, 1);
    window->ui->sldr_gamma->setValue(30);
    window->ui->ckb_ElimBorder->setChecked(true);
    window->ui->cover_widget->show();
    window->ui->pb_coverLeft->show();
    window->ui->cover_text_center->setText(QStringLiteral("scanning..."));
    ModalAnswer answer(QMessageBox::No);
    // The result page's cancel resets at once: the No answer is never used.
    window->ui->btn_widget_imageprocess_cancel->click();
    EXPECT_EQ(answer.count(), 0);
    EXPECT_EQ(window->imageprocess.getImageCount(), 0);
    // gamma returns to 1, not 0, after the reset.
    EXPECT_EQ(window->ui->sldr_gamma->value(), 1);
    EXPECT_FALSE(window->ui->ckb_ElimBorder->isChecked());
    EXPECT_TRUE(window->ui->cover_widget->isHidden());
    EXPECT_TRUE(window->ui->pb_coverLeft->isHidden());
    EXPECT_TRUE(window->ui->pgb_scanProgress->isHidden());
    EXPECT_EQ(window->ui->cover_text_center->text(), QString());
    EXPECT_FALSE(window->ui->widget_mainFrame->isHidden());
}

// Under a UTF-8 locale every member of the line is UTF-8; the record is
// marked written before the log is opened, so a failed append is not tried
// again.
TEST_F(WindowFixture, ScanLogRecordFromTheWindow)
{
    QTextCodec *const oldCodec = QTextCodec::codecForLocale();
    // The locale codec is forced to UTF-8 and put back after the window is destroyed.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    auto window = makeWindow();

    // The result holds a quote and a backslash, which the expected line shows escaped as \" and
    // \\.
    const QString result = QString::fromUtf8("扫描 \"1\"\\");
    window->logData = MainWindow::genData(QString::fromUtf8("/home/ann/文件.pdf"), QStringLiteral("24-05-01-10-00-00"),
                                          result);
    const QString home = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    // userName is the last component of the home path, e.g. /home/x gives x.
    EXPECT_EQ(window->logData.userName, home.mid(home.lastIndexOf('/') + 1));
    EXPECT_EQ(window->logData.computerName, QHostInfo::localHostName());
    EXPECT_FALSE(window->logData.written);

    window->writJsonToLogFile(window->parseDataToJson(window->logData));
    EXPECT_TRUE(window->logData.written);
    window->writJsonToLogFile(window->parseDataToJson(
        MainWindow::genData(QString(), QStringLiteral("24-05-01-10-00-01"), QStringLiteral("save success"))));

    const std::string user = window->logData.userName.toStdString();
    const std::string host = window->logData.computerName.toStdString();
    // Keys appear in alphabetical order, one JSON object per line, both records appended in call
    // order.
    EXPECT_EQ(logText(),
              "{\"computerName\":\"" + host + "\",\"fileName\":\"/home/ann/文件.pdf\",\"scanResult\":\"扫描 \\\"1\\\"\\\\\","
              "\"scanTime\":\"24-05-01-10-00-00\",\"userName\":\"" + user + "\"}\n"
              "{\"computerName\":\"" + host + "\",\"fileName\":\"\",\"scanResult\":\"save success\","
              "\"scanTime\":\"24-05-01-10-00-01\",\"userName\":\"" + user + "\"}\n");

    // A log that cannot be opened loses the record, which stays written.
    fs::remove(path("scan/scanAppLog.log"));
    // The log becomes a dangling link, so initUIData's attempt to write the pending record cannot
    // open it, creates nothing at elsewhere, and still leaves the record marked written.
    fs::create_symlink(path("elsewhere"), path("scan/scanAppLog.log"));
    window->logData = MainWindow::genData(QString(), QStringLiteral("t"), QStringLiteral("r"));
    window->initUIData();
    EXPECT_TRUE(window->logData.written);
    EXPECT_FALSE(fs::exists(path("elsewhere")));
    window.reset();
    QTextCodec::setCodecForLocale(oldCodec);
}

// The device poll looks at the printer list at once when the window starts,
// then every 5 s: the backend is asked for its devices well before a first
// period has passed, and again at a later run once the list has changed.
TEST_F(WindowFixture, ThePollRunsAtOnceThenEveryFiveSeconds)
{
    // A fresh printer list so the first poll finds something to check.
    touchPrinterList(std::time(nullptr));
    auto window = makeWindow();
    window->show();
    // 4 s is under the 5 s period, so this first call comes from the run at start.
    EXPECT_TRUE(QTest::qWaitFor([&] { return countCalls("get_devices") == 1; }, 4000));
    ASSERT_TRUE(waitForRefresh(*window));
    EXPECT_EQ(window->pollTimer->interval(), 5000);

    // A modification time 100 s ahead counts as a change at a later poll run, allowed up to 20 s.
    touchPrinterList(std::time(nullptr) + 100);
    EXPECT_TRUE(QTest::qWaitFor([&] { return countCalls("get_devices") == 2; }, 20000));
    EXPECT_TRUE(waitForRefresh(*window));
}

// Threads are stopped in order: no "QThread: Destroyed while thread is
// still running", no timer stopped from another thread, the scan cancelled
// and its thread ended before the session goes.
std::mutex g_messagesMutex;
// Collected under the mutex, since Qt may call the handler from any thread.
QStringList g_threadMessages;

void recordThreadMessages(QtMsgType, const QMessageLogContext &, const QString &message)
{
    // "imer" catches both "Timer" and "timer" in Qt's messages.
    if (message.contains(QLatin1String("QThread")) || message.contains(QLatin1String("imer"))) {
        std::lock_guard<std::mutex> lock(g_messagesMutex);
        g_threadMessages << message;
    }
}

TEST_F(WindowFixture, ShutdownWithThePollRunningAndAScanUnderWay)
{
    script({"feeder_pages=50", "read_delay_ms=20"});
    g_threadMessages.clear();
    // Installed before the window exists so messages from construction through destruction are
    // caught, then the previous handler is restored.
    const QtMessageHandler previous = qInstallMessageHandler(recordThreadMessages);
    auto window = makeWindow();
    window->show();
    // Shutdown must meet the poll thread already running.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->pollThread->isRunning(); }, 5000));
    startScan(*window);
    // Destroys the window while the poll and the scan are both live.
    window.reset();
    qInstallMessageHandler(previous);

    EXPECT_TRUE(g_threadMessages.isEmpty()) << g_threadMessages.join('\n').toStdString();
    const std::vector<std::string> calls = callLog();
    // The scan was cancelled during shutdown.
    const auto cancel = std::find(calls.begin(), calls.end(), "cancel");
    ASSERT_NE(cancel, calls.end());
    // Nothing reads after the backend has been closed.
    const auto close = std::find(calls.begin(), calls.end(), "close");
    ASSERT_NE(close, calls.end());
    // Searching from close onward finds no read after the backend was closed.
    EXPECT_EQ(std::find(close, calls.end(), "read"), calls.end());
}

}  // namespace
