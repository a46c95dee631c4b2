#pragma once
// Every test program with a QApplication gets one guard (installed when the
// application object is made): a box or dialog that waits for an answer and
// that nobody answers within a few seconds fails the running test function
// with its text and is closed, so the test goes on instead of hanging until
// its time-out. Boxes that a test expects are answered by the test's own
// answerer long before.
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QWidget;

class ModalGuard : public QObject
{
public:
    static constexpr int patienceMs = 5000;

    explicit ModalGuard(QObject* parent);

    // The text that names a box in the failure: its class, title and text.
    static QString describe(QWidget* modal);

private:
    void check();
    QTimer m_timer;
    QPointer<QWidget> m_seen;
    QElapsedTimer m_since;
};
