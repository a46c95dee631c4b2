/*
 * Parses a melody in the constructor and plays it tone by tone on the object's own thread. The
 * list is filled before the thread starts and not changed afterwards, so run reads it without a
 * lock.
 */
#include "shell/Beeper.h"

#include <QStringList>

#include "platform/ToneSink.h"

QList<QPair<int, int>> Beeper::parseMelody(const QString& melody, bool* started)
{
    QList<QPair<int, int>> pairs;
    bool lastValid = false;
    bool complete = true;
    const QStringList parts = melody.split(QLatin1Char(';'));
    for (const QString& part : parts) {
        const QStringList fields = part.split(QLatin1Char(':'));
        // A part without exactly one colon ends the parse: "440:200;" has an empty last part, so
        // the pair (440, 200) is returned but started is false.
        if (fields.size() != 2) {
            complete = false;
            break;
        }
        bool okFrequency = false;
        bool okDuration = false;
        const int frequency = fields.at(0).toInt(&okFrequency, 10);
        const int duration = fields.at(1).toInt(&okDuration, 10);
        pairs.append(qMakePair(frequency, duration));
        lastValid = okFrequency && okDuration;
    }
    if (started)
        *started = complete && lastValid;
    return pairs;
}

Beeper::Beeper(const QString& melody)
{
    bool start = false;
    m_melody = parseMelody(melody, &start);
    if (start) {
        // Connected before the start, so that even a very short melody cannot finish unnoticed and
        // leave the object behind.
        connect(this, &QThread::finished, this, &QObject::deleteLater);
        QThread::start(QThread::LowPriority);
    } else {
        // Nobody holds a pointer to an unplayed melody: release it from the event loop.
        m_melody.clear();
        deleteLater();
    }
}

void Beeper::run()
{
    for (const QPair<int, int>& tone : qAsConst(m_melody)) {
        // A tone the sink cannot play is skipped, as the next one follows.
        ToneSink::instance()->beep(tone.first, tone.second);
    }
}

void sleepMs(int milliseconds)
{
    // A negative value would become a huge wait in the unsigned cast.
    if (milliseconds > 0)
        QThread::msleep(static_cast<unsigned long>(milliseconds));
}
