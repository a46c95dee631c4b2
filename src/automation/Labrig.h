#pragma once
// The automation object: every member forwards to the one MainApp of the
// running program, in the GUI thread, so a call does what the same call
// through the named pipe does. It keeps nothing between calls. The order of
// the slots fixes the members' dispatch identifiers 1 to 10.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>

class Labrig : public QObject
{
    Q_OBJECT
public:
    explicit Labrig(QObject* parent = nullptr);

public slots:
    void quit();
    bool set(QString command, QVariant data);
    QVariant run(QString command, QVariant p1 = QVariant(), QVariant p2 = QVariant(),
                 QVariant p3 = QVariant(), QVariant p4 = QVariant(), QVariant p5 = QVariant());
    QVariant get(QString command);
    bool open(QString portname);
    bool close();
    QByteArray transfer(QByteArray data);
    void EnableUi();
    void DisableUi();
    void UpdateUi(QVariant appname = QVariant());
};

// The program's own object, made once with no parent on the first call and
// never handed to a client.
Labrig& automationObject();
