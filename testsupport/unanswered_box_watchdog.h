#pragma once

// Keeps a GUI test from hanging on a modal box or dialog that nobody
// answers: one that has stayed the active modal widget for the whole
// time-out, through many turns of the event loop, is closed (rejected) and
// the running test fails naming its title and text. The helpers that answer
// boxes in tests (ModalAnswer and its kin) poll every few milliseconds, so
// a box they answer never reaches the time-out. Made once per test program,
// after its application object.

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace testsupport {

class UnansweredBoxWatchdog {
public:
    static constexpr int kTimeoutMs = 5000;
    static constexpr int kPollMs = 100;
    // Turns of the event loop a box must have been seen up through: a loop
    // held up by a busy machine gives an answering helper no turn either.
    static constexpr int kMinTurns = 20;

    UnansweredBoxWatchdog();

private:
    void poll();

    QTimer m_timer;
    QPointer<QWidget> m_box;
    QElapsedTimer m_shown;
    int m_turns = 0;
};

}  // namespace testsupport
