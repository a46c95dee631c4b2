// kdr_simcontroller PORT_DIR COM_NAME [IDENTIFICATION [LINES_FILE [REPLY_DELAY_MS]]]
// Serves the simulated controller on a pseudo-terminal linked as
// PORT_DIR/COM_NAME until SIGTERM or SIGINT; prints "ready" once the link
// exists. Every line it receives is appended to LINES_FILE when given (an
// empty argument: none); every reply goes out REPLY_DELAY_MS late when given.
#include "support/SimController.h"

#include <csignal>
#include <cstdio>
#include <pthread.h>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s PORT_DIR COM_NAME [IDENTIFICATION [LINES_FILE [REPLY_DELAY_MS]]]\n",
                     argv[0]);
        return 2;
    }
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);   // the serving thread inherits the mask

    SimController sim(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    if (argc > 3 && argv[3][0])
        sim.setIdentification(QByteArray(argv[3]));
    if (argc > 4 && argv[4][0])
        sim.setLogFile(QString::fromLocal8Bit(argv[4]));
    if (argc > 5)
        sim.setReplyDelay(QByteArray(argv[5]).toInt());
    if (!sim.start()) {
        std::fprintf(stderr, "cannot create the simulated controller\n");
        return 1;
    }
    std::printf("ready %s\n", sim.slavePath().toLocal8Bit().constData());
    std::fflush(stdout);
    int sig = 0;
    sigwait(&set, &sig);
    sim.stop();
    return 0;
}
