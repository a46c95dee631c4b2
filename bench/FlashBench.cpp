// Time to flash a 64 KiB image through the "set flash=" dialog against the
// simulated controller on a pseudo-terminal, at 115200 and at 2304000 baud,
// beside the wire time of the same bytes (10 bits a byte: the lines with
// their CR LF and the controller's reply lines). A pty does not pace bytes to
// the rate, so the ratio shows what the dialog and the link add per line.
//   kdr_bench_flash [RUNS]
#include "controller/Bootloader.h"
#include "controller/ControlBoard.h"
#include "support/SimController.h"
#include "../tests/controller/FirmwareTestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// 64 KiB in 16-byte records from address 0.
QByteArray image64k()
{
    QByteArray text = hexRecord(4, 0, QByteArray(2, '\0'));
    for (int at = 0; at < 65536; at += 16) {
        QByteArray data(16, '\0');
        for (int i = 0; i < 16; ++i)
            data[i] = char((at + i) * 7 % 251);
        text += hexRecord(0, quint16(at), data);
    }
    return text + ":00000001FF\r\n";
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    qputenv("KDR_PORT_DIR", QFile::encodeName(dir.path()));
    const QString hexPath = dir.filePath("image.hex");
    {
        QFile f(hexPath);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(image64k());
    }
    // Any box (a failed line) is answered, and counted as a failure.
    int boxes = 0;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            ++boxes;
            box->button(QMessageBox::Ok)->click();
        }
    });
    answer.start(5);

    std::printf("%-9s %6s %10s %10s %7s %s\n", "baud", "lines", "flash ms", "wire ms", "ratio", "failures");
    for (const int baud : {115200, 2304000}) {
        std::vector<double> ms;
        int lines = 0;
        qint64 wireBytes = 0;
        for (int run = 0; run < runs; ++run) {
            SimController sim(dir.path(), "COM3");
            if (!sim.start())
                return 1;
            ControlBoard board;
            if (!board.connectPort("COM3")) {
                std::fprintf(stderr, "connect failed\n");
                return 1;
            }
            board.setBaudrate(baud);
            Bootloader dialog(&board);
            dialog.loadHex(hexPath);
            sim.clearReceived();
            sim.clearFlash();
            boxes = 0;
            QElapsedTimer clock;
            clock.start();
            dialog.findChild<QPushButton*>("pbFlash")->click();
            ms.push_back(double(clock.nsecsElapsed()) / 1e6);
            lines = sim.flashLineCount();
            wireBytes = 0;
            for (const QByteArray& line : sim.receivedLines())
                wireBytes += line.size() + 2 + 9;   // CR LF, then "flash:ok\n"
            if (boxes || sim.endMarkerCount() != 1)
                std::fprintf(stderr, "run %d at %d: %d failed lines\n", run, baud, boxes);
        }
        std::sort(ms.begin(), ms.end());
        const double median = ms[ms.size() / 2];
        const double wire = double(wireBytes) * 10.0 * 1000.0 / double(baud);
        std::printf("%-9d %6d %10.1f %10.1f %7.2f %d\n", baud, lines, median, wire, median / wire, boxes);
    }
    return 0;
}
