#pragma once
// Shared helpers of the controller-link tests: a log collector that lives in
// the GUI thread and a user who answers the next modal window.
#include <QApplication>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <thread>

// A thread that is joined however the test function is left.
struct JoiningThread
{
    template <typename F>
    explicit JoiningThread(F f) : thread(std::move(f)) {}
    ~JoiningThread() { join(); }
    void join()
    {
        if (thread.joinable())
            thread.join();
    }
    std::thread thread;
};

class LogCollector : public QObject
{
    Q_OBJECT
public:
    QList<int> levels;
    QStringList lines;
    int count(const QString& part) const
    {
        int n = 0;
        for (const QString& l : lines)
            n += l.contains(part) ? 1 : 0;
        return n;
    }
    bool has(const QString& part) const { return count(part) > 0; }
    void clear()
    {
        levels.clear();
        lines.clear();
    }
public slots:
    void onLog(int level, QString text)
    {
        levels.append(level);
        lines.append(text);
    }
};

// Waits (from the event loop) for the next modal window and hands it to `act`.
inline void answerNextModal(std::function<void(QWidget*)> act, int timeoutMs = 10000)
{
    auto* timer = new QTimer;
    auto* waited = new int(0);
    QObject::connect(timer, &QTimer::timeout, [timer, waited, act, timeoutMs] {
        QWidget* w = QApplication::activeModalWidget();
        *waited += 20;
        if (w || *waited > timeoutMs) {
            timer->stop();
            timer->deleteLater();
            delete waited;
            if (w)
                act(w);
        }
    });
    timer->start(20);
}
