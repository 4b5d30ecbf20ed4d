/*
 * Builds a throwaway install root for each window test and drives the window and a standin scanner
 * backend on it. SetUp makes scan/tmp, copies the standin backend object into scan/ and installs
 * an empty script, and TearDown drops that script again. The standin writes one line per backend
 * call to calls.log, which callLog, countCalls and optionsSet read back. makeWindow builds
 * MainWindow over the root, and the wait helpers poll busyState, the scanner list and the scan
 * thread until they settle or time out. A test that needs other standin behaviour calls script
 * again before makeWindow, replacing the empty one from SetUp.
 */
#include "WindowFixture.h"

#include "ui_mainwindow.h"

#include "StandinScriptFile.h"
#include "VuroScanSDK.h"
#include "a4_colour_request.h"

#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

void WindowFixture::SetUp()
{
    // scan/tmp is the window's work folder, which the window empties of files.
    fs::create_directories(path("scan/tmp"));
    // A copy: the window loads no backend object through a link.
    fs::copy_file(STANDIN_BACKEND, path("scan/sane-taliro-q804.so"));
    // Every test starts with an empty script; a test changes the standin by calling script before
    // makeWindow.
    script({});
}

void WindowFixture::TearDown()
{
    // Dropping the script keeps one test's standin setup from reaching the next.
    standin::dropScript();
}

void WindowFixture::script(const std::vector<std::string> &lines)
{
    standin::useScript(path("standin.script"), lines, path("calls.log"));
}

std::vector<std::string> WindowFixture::callLog() const
{
    return testsupport::readLines(path("calls.log"));
}

int WindowFixture::countCalls(const std::string &call) const
{
    int count = 0;
    // Whole-line comparison: "read" does not count a line such as "read 5".
    for (const std::string &line : callLog())
        count += line == call ? 1 : 0;
    return count;
}

void WindowFixture::clearCallLog() const
{
    testsupport::writeText(path("calls.log"), "");
}

std::map<int, std::string> WindowFixture::optionsSet() const
{
    std::map<int, std::string> options;
    for (const std::string &line : callLog()) {
        std::istringstream in(line);
        std::string word;
        std::string verb;
        int option = 0;
        // Only lines of the form "option <n> set <value>" count, e.g. "option 3 set 300" gives
        // options[3] = "300"; a later set of the same option overwrites, so the map holds the last
        // value, and std::ws drops the spaces before a value that may itself contain spaces.
        if (in >> word >> option >> verb && word == "option" && verb == "set") {
            std::string value;
            std::getline(in >> std::ws, value);
            options[option] = value;
        }
    }
    return options;
}

void WindowFixture::touchPrinterList(std::time_t when) const
{
    fs::create_directories(path("cfg"));
    const std::string file = path("cfg/printerlist.ini");
    // Created only when missing, so existing contents are kept; then both access and modification
    // times are set to when.
    if (!fs::exists(file))
        testsupport::writeText(file, "[printers]\n");
    const utimbuf times{when, when};
    utime(file.c_str(), &times);
}

std::unique_ptr<MainWindow> WindowFixture::makeReadyWindow()
{
    // The printer list gets a current time before the window exists.
    touchPrinterList(std::time(nullptr));
    auto window = makeWindow();
    window->show();
    EXPECT_TRUE(waitForRefresh(*window));
    return window;
}

bool WindowFixture::waitForRefresh(MainWindow &window)
{
    // Ready means idle with at least one scanner listed, within 10 s.
    return QTest::qWaitFor(
        [&] { return window.busyState == MainWindow::Idle && window.ui->cbx_scanners->count() > 0; }, 10000);
}

bool WindowFixture::scanAndWait(MainWindow &window)
{
    QSignalSpy ended(&window, &MainWindow::scanFinished);
    window.ui->pb_scan->click();
    // The count is checked first because the click may emit scanFinished before wait starts
    // listening; the window must then also go idle with the scan thread stopped.
    return (ended.count() > 0 || ended.wait(20000)) && waitForJobEnd(window);
}

bool WindowFixture::waitForJobEnd(MainWindow &window)
{
    return QTest::qWaitFor([&] { return window.busyState == MainWindow::Idle && !window.pScanSDK->isRunning(); },
                           20000);
}

std::unique_ptr<MainWindow> WindowFixture::makeWindow()
{
    // The temporary folder is passed as the window's install root.
    return std::make_unique<MainWindow>(nullptr, QString::fromStdString(m_dir.dir()));
}

void WindowFixture::addPages(MainWindow &window, int count)
{
    const int width = 40;
    const int height = 60;
    // One 40 x 60 RGB page is 40 * 60 * 3 = 7200 bytes, all set to 200; count copies are appended
    // and the result page is shown in place of the main page.
    std::vector<unsigned char> page(static_cast<std::size_t>(width * height * 3), 200);
    for (int i = 0; i < count; ++i)
        window.imageprocess.appendRGBDataImage(page.data(), width, height);
    window.ui->widget_mainFrame->hide();
    window.ui->widget_imageProcess->show();
}

void WindowFixture::startScan(MainWindow &window)
{
    std::vector<SANE_Device> devices;
    // Drives the scan SDK directly instead of through the scan button, using the first device the
    // standin reports.
    ASSERT_EQ(window.pScanSDK->GetAllDevice(devices), 0);
    ASSERT_FALSE(devices.empty());
    ASSERT_EQ(window.pScanSDK->OpenDev(devices[0]), 0);
    ASSERT_EQ(window.pScanSDK->StartScan(a4ColourRequest(75, true),
                                         window.installPath("scan/tmp/taliroscane").toStdString()),
              0);
    // Set by hand because the button path that would set it is bypassed.
    window.busyState = MainWindow::Scanning;
    window.pScanSDK->start();
    // Waits for two reads so the scan is mid-job when the test acts.
    ASSERT_TRUE(QTest::qWaitFor([this] { return countCalls("read") >= 2; }, 10000));
}
