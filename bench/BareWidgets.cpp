// kdr_bench_bare SOCKET: a main window and a local server on SOCKET, nothing
// else; the start-up time of a Qt Widgets program on this machine.
#include <QApplication>
#include <QLocalServer>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    QMainWindow window;
    window.resize(800, 600);
    window.show();
    QLocalServer server;
    QLocalServer::removeServer(QString::fromLocal8Bit(argv[1]));
    if (!server.listen(QString::fromLocal8Bit(argv[1])))
        return 1;
    return app.exec();
}
