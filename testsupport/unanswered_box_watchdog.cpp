/*
 * A timer calls poll every kPollMs. poll follows the active modal widget, restarting the clock and
 * turn count whenever it changes. A box seen through kMinTurns polls and kTimeoutMs fails the
 * running test, naming its class, title and text from textOf, and is then rejected or closed.
 */
#include "unanswered_box_watchdog.h"

#include <QApplication>
#include <QDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QStringList>

#include <gtest/gtest.h>

namespace testsupport {

namespace {

// What the box says: a message box's text, an input dialog's label, else
// the texts of the dialog's labels.
QString textOf(const QWidget &box)
{
    if (const auto *message = qobject_cast<const QMessageBox *>(&box))
        return message->text();
    if (const auto *input = qobject_cast<const QInputDialog *>(&box))
        return input->labelText();
    QStringList texts;
    // Empty labels are skipped, so labels "A", "" and "B" give "A | B".
    for (const QLabel *label : box.findChildren<QLabel *>()) {
        if (!label->text().isEmpty())
            texts << label->text();
    }
    return texts.join(QLatin1String(" | "));
}

}  // namespace

UnansweredBoxWatchdog::UnansweredBoxWatchdog()
{
    m_timer.setInterval(kPollMs);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
    m_timer.start();
}

void UnansweredBoxWatchdog::poll()
{
    QWidget *box = QApplication::activeModalWidget();
    if (box != m_box) {
        m_box = box;
        m_shown.start();
        m_turns = 0;
        return;
    }
    // At 100 ms polls, 20 turns take about 2 s, so the 5 s time-out usually decides.
    if (box == nullptr || ++m_turns < kMinTurns || m_shown.elapsed() < kTimeoutMs)
        return;
    ADD_FAILURE() << "a " << box->metaObject()->className() << " nobody answered within " << kTimeoutMs / 1000
                  << " s was closed: title \"" << box->windowTitle().toStdString() << "\", text \""
                  << textOf(*box).toStdString() << "\"";
    // Cleared first, so a box still up after closing starts a fresh count instead of failing again
    // at once.
    m_box = nullptr;
    if (auto *dialog = qobject_cast<QDialog *>(box))
        dialog->reject();
    else
        box->close();
}

}  // namespace testsupport
