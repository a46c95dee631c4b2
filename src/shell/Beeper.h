#pragma once
// A short-lived thread that plays a melody "freq:ms;freq:ms;..." on the tone
// sink. Create it with new and keep no pointer: a valid melody starts at once
// at low priority and the object releases itself when the last tone has
// ended; a melody that does not parse plays nothing and the object is
// released from the event loop.
#include <QList>
#include <QPair>
#include <QString>
#include <QThread>

class Beeper : public QThread
{
    Q_OBJECT
public:
    explicit Beeper(const QString& melody);

    // The melody as (frequency in Hz, duration in ms) pairs; started tells
    // whether the text is played. The constructor uses the same parse.
    static QList<QPair<int, int>> parseMelody(const QString& melody, bool* started);

protected:
    void run() override;

private:
    QList<QPair<int, int>> m_melody;
};

// Blocks the calling thread for that many milliseconds.
void sleepMs(int milliseconds);
