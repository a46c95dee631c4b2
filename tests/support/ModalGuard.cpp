/*
 * Polls ten times a second for the active modal widget and closes one that has stayed unanswered
 * for patienceMs. A startup hook creates the guard, so a test program needs no call of its own.
 * The timer drives check(), which remembers the widget and when it first saw it. A modal box runs
 * its own event loop, so the timer keeps firing while the test function is stuck inside it.
 */
#include "support/ModalGuard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTest>

namespace {

// A modal widget that waits for an answer: a message, input or file box, or
// a dialog with buttons. A modal splash without buttons answers nothing.
bool waitsForAnswer(QWidget* modal)
{
    if (qobject_cast<QMessageBox*>(modal) || qobject_cast<QInputDialog*>(modal) ||
        qobject_cast<QFileDialog*>(modal))
        return true;
    return qobject_cast<QDialog*>(modal) && !modal->findChildren<QAbstractButton*>().isEmpty();
}

void installGuard()
{
    // A program without widgets fails this cast and gets no guard. The application is the parent
    // and so owns the guard.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        new ModalGuard(app);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installGuard)

ModalGuard::ModalGuard(QObject* parent) : QObject(parent)
{
    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, &ModalGuard::check);
    m_timer.start();
}

QString ModalGuard::describe(QWidget* modal)
{
    QString text;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        text = box->text();
        if (!box->informativeText().isEmpty())
            text += QLatin1Char(' ') + box->informativeText();
    } else if (auto* input = qobject_cast<QInputDialog*>(modal)) {
        text = input->labelText();
    } else {
        QStringList labels;
        for (QLabel* label : modal->findChildren<QLabel*>()) {
            if (!label->text().isEmpty())
                labels << label->text();
        }
        text = labels.join(QLatin1Char(' '));
    }
    return QStringLiteral("%1 \"%2\": %3")
        .arg(QString::fromLatin1(modal->metaObject()->className()), modal->windowTitle(), text);
}

void ModalGuard::check()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !waitsForAnswer(modal)) {
        m_seen = nullptr;
        return;
    }
    // A different box starts a wait of its own. m_seen is a QPointer and turns null when its box
    // is destroyed, so a new box at the same address is not taken for the old one.
    if (modal != m_seen) {
        m_seen = modal;
        m_since.start();
        return;
    }
    if (m_since.elapsed() < patienceMs)
        return;
    // The text is taken before the box is closed, while its labels can still be read.
    const QString message = QStringLiteral("a modal box nobody answered: ") + describe(modal);
    if (QTest::currentTestFunction())
        QTest::qFail(qPrintable(message), __FILE__, __LINE__);
    else
        qCritical("%s", qPrintable(message));
    // Forgotten before the closing, so a box that stays open gets a full new wait before it is
    // reported again.
    m_seen = nullptr;
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
    else
        modal->close();
}
