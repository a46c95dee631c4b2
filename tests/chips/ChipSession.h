#pragma once
// The two chip windows of the KDR3318 program running in the test process
// against the simulated controller: a private working and temporary
// directory, the simulated controller as "COM3" in a private port directory,
// the application core started with the real windows, and the connection.
#include <QAbstractButton>
#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QList>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <memory>
#include <unistd.h>

#include "applet/Applet.h"
#include "chips/SpiRaw.h"
#include "chips/kdr3318/Board.h"
#include "controller/ControlBoard.h"
#include "platform/ToneSink.h"
#include "shell/Globals.h"
#include "shell/MainApp.h"
#include "platform/ProgramProfile.h"
#include "support/SimController.h"

// The session runs the KDR3318 program's board window.
using kdr3318::Board;

// Error beeps are not heard in tests; they end at once.
class SilentToneSink : public ToneSink
{
public:
    bool beep(int frequency, int milliseconds) override
    {
        Q_UNUSED(milliseconds);
        return playable(frequency);
    }
};

class ChipSession
{
public:
    ~ChipSession()
    {
        if (sim)
            sim->stop();
    }

    // Everything up to (not including) the connection.
    bool start()
    {
        if (!dir.isValid())
            return false;
        // Never deleted: a beep thread may still call it while the process ends.
        ToneSink::setInstance(new SilentToneSink);
        // The pipe's socket lives in the temporary directory and the settings
        // file in the working directory: both private to this process.
        qputenv("TMPDIR", dir.path().toLocal8Bit());
        qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit());
        if (chdir(dir.path().toLocal8Bit().constData()) != 0)
            return false;
        QDir(dir.path()).mkdir(QStringLiteral("ports"));
        qputenv("KDR_PORT_DIR", (dir.path() + QStringLiteral("/ports")).toLocal8Bit());
        sim = std::make_unique<SimController>(dir.path() + QStringLiteral("/ports"), QStringLiteral("COM3"));
        if (!sim->start())
            return false;

        chipName = QStringLiteral("KDR3318");
        ProgramProfile profile = ProgramProfile::kdr3318();
        profile.createSpiRaw = [] {
            auto* spi = new SpiRaw(nullptr);
            spiRawApplet = spi;
            return static_cast<Applet*>(spi);
        };
        profile.createBoard = [] { return static_cast<Applet*>(new Board(nullptr)); };
        MainApp::instance()->setProfile(profile);
        answerBoxes();
        if (!MainApp::instance()->init())
            return false;
        MainApp::instance()->start();
        spi = spiRawApplet;
        board = qobject_cast<Board*>(boardApplet);
        return spi && board;
    }

    bool connect()
    {
        answerBoxes();
        // Tests run side by side under the sanitizers: a reply may take
        // longer than a real board's.
        link()->setTimeout(2000);
        const bool ok = MainApp::instance()->openPort(QStringLiteral("COM3"));
        // The speed switch that ends the connection gets no reply: wait until
        // it has arrived, so it never lands among a later case's lines.
        if (ok) {
            sim->waitForLine("set baudrate=", 2000);
            link()->setTimeout(2000);
        }
        return ok;
    }

    void disconnect() { MainApp::instance()->closeConnection(); }

    ControlBoard* link() const { return MainApp::instance()->controlBoard(); }

    // The lines the controller received since the last clear, without the
    // link checks' control bytes and the empty lines of the identification.
    QList<QByteArray> lines() const
    {
        QList<QByteArray> out;
        for (const QByteArray& line : sim->receivedLines()) {
            if (!line.isEmpty())
                out.append(line);
        }
        return out;
    }

    // The lines of `wanted` in order, as one contiguous run of what came.
    static bool containsRun(const QList<QByteArray>& lines, const QList<QByteArray>& wanted)
    {
        for (int start = 0; start + wanted.size() <= lines.size(); ++start) {
            if (lines.mid(start, wanted.size()) == wanted)
                return true;
        }
        return false;
    }

    void clear() { sim->clearReceived(); }

    QTemporaryDir dir;
    std::unique_ptr<SimController> sim;
    SpiRaw* spi = nullptr;
    Board* board = nullptr;

private:
    // A box the core raises while connecting is answered like a user would:
    // keep the link open.
    void answerBoxes()
    {
        QTimer::singleShot(200, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                QAbstractButton* b = box->button(QMessageBox::Ignore);
                if (!b)
                    b = box->button(QMessageBox::Ok);
                if (b)
                    b->click();
            }
        });
    }
};

// The whole 7-line configuration for the given values.
inline QList<QByteArray> spiConfigLines(int number, int channel, int freqHz, int cpol, int phase,
                                            int dlyBs, int dlyBct)
{
    const QByteArray n = QByteArray::number(number);
    const QByteArray c = QByteArray::number(channel);
    const QByteArray p = "set SPI" + n + "CS" + c;
    return {"set SPI" + n + "CONF",
            p + "CONF",
            p + "SPEED=" + QByteArray::number(freqHz),
            p + "CPOL=" + QByteArray::number(cpol),
            p + "NCPHA=" + QByteArray::number(phase),
            p + "DLYBS=" + QByteArray::number(dlyBs),
            p + "DLYBCT=" + QByteArray::number(dlyBct)};
}
