#pragma once
// A group of picture switches: a click on one member moves the others
// (mode 1: all others to value 0; mode 2: all others to the clicked value).
// The group owns its members and deletes them with itself.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include "controls/MySwitch.h"

namespace CustomControls {

class MySwitchSet : public QObject
{
    Q_OBJECT
public:
    enum Mode { Exclusive = 1, Follow = 2 };

    explicit MySwitchSet(int mode);
    ~MySwitchSet() override;

    int mode() const { return m_mode; }
    void addSwitch(MySwitch* sw);
    // Null when the index lies outside the list or the member is gone.
    MySwitch* member(int index) const;
    int count() const { return m_members.size(); }
    void setMemberState(int index, int state);
    // The first member whose key equals key; nothing when none does.
    void setMemberState(const QString& key, int state);

private slots:
    void slot_SwitchClick();

private:
    void applyRule(MySwitch* reference);

    int m_mode;
    QList<QPointer<MySwitch>> m_members;
};

} // namespace CustomControls
