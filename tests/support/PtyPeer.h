#pragma once
// The far end of a serial line for tests: a pseudo-terminal whose slave side
// is linked as a COM name in a port directory (point KDR_PORT_DIR at it), and
// a thread that hands every byte the program writes to received(). Derived
// classes hold only their protocol; they call stop() in their own destructor,
// before their part of the object is gone.
#include <QByteArray>
#include <QString>

#include <atomic>
#include <thread>

class PtyPeer
{
public:
    // portDir: the directory to create the COM link in (it must exist).
    PtyPeer(const QString& portDir, const QString& comName);
    virtual ~PtyPeer();
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    bool start();                 // opens the pty, creates the link, starts the thread
    void stop();                  // ends the thread, closes the pty, removes the link
    bool isRunning() const { return m_running.load(); }

    QString portDir() const { return m_portDir; }
    QString comName() const { return m_comName; }
    QString linkPath() const;     // portDir/comName
    QString slavePath() const { return m_slavePath; }

    // A controller busy elsewhere: after `moreBytes` further bytes nothing more
    // is read for `ms` milliseconds, so the program's writes stall on a full
    // line. Once; call while the line is quiet, before those bytes come.
    void pauseReadingAfter(qint64 moreBytes, int ms);

protected:
    // Called on the serving thread with each chunk read from the line.
    virtual void received(const char* data, int n) = 0;
    // Writes all of `bytes` to the program, waiting briefly while the line is full.
    void writeOut(const QByteArray& bytes);
    int masterFd() const { return m_master; }
    // The program's side; kept open here too, so the master never sees the
    // hang-up (EIO) when the program closes and reopens the port.
    int slaveFd() const { return m_slave; }

private:
    void loop();
    void closeAll();

    QString m_portDir;
    QString m_comName;
    QString m_slavePath;
    int m_master = -1;
    int m_slave = -1;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<qint64> m_pauseAt{-1};
    std::atomic<int> m_pauseMs{0};
    std::atomic<qint64> m_readTotal{0};
};
