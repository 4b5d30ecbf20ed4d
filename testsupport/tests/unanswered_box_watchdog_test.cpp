// The watchdog every GUI test program makes: a box left up with nobody to
// answer it fails the running test and is closed, so the test goes on.

#include "unanswered_box_watchdog.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

// Never destroyed: the offscreen platform leaves its screen behind when the
// application object is.
int s_argc = 1;
char s_name[] = "testsupport_gui_tests";
char *s_argv[] = {s_name, nullptr};
QApplication *s_app = nullptr;

class ApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override { s_app = new QApplication(s_argc, s_argv); }
};

const auto *const registered = ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

// A box nobody answers, held up until something closes it. Should the
// watchdog leave it up, it is closed after ten of its time-outs, failing
// once more.
void execBoxNobodyAnswers()
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Unanswered title"), QStringLiteral("Nobody reads this"),
                    QMessageBox::Ok);
    QTimer::singleShot(10 * testsupport::UnansweredBoxWatchdog::kTimeoutMs, &box, [&box] {
        ADD_FAILURE() << "the box was still up";
        box.reject();
    });
    box.exec();
}

TEST(UnansweredBoxWatchdog, FailsTheTestNamingTheBoxAndClosesIt)
{
    const testsupport::UnansweredBoxWatchdog watchdog;
    // One failure only: the watchdog's, and the box closed by it.
    EXPECT_NONFATAL_FAILURE(execBoxNobodyAnswers(), "title \"Unanswered title\", text \"Nobody reads this\"");
}

}  // namespace
