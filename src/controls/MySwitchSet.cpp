/*
 * Keeps a group of switches in step: after one member changes, the others are set from it. A
 * user's click arrives through signal_clicked and a change by program through setMemberState, and
 * both paths end in applyRule with the changed switch as reference. The guarded pointers let a
 * member be deleted elsewhere; its entry stays in the list as null, so the indexes of the others
 * do not shift.
 */
#include "controls/MySwitchSet.h"

#include <QSet>

namespace CustomControls {

MySwitchSet::MySwitchSet(int mode)
    : QObject(nullptr)
    , m_mode(mode)
{
}

MySwitchSet::~MySwitchSet()
{
    // Each member once; one that its Qt parent has already deleted is gone
    // from its guard and is skipped.
    QSet<MySwitch*> deleted;
    // The list is emptied before the first delete, so code that runs while a member is being
    // destroyed finds no members to act on.
    const QList<QPointer<MySwitch>> members = m_members;
    m_members.clear();
    for (const QPointer<MySwitch>& member : members) {
        MySwitch* sw = member.data();
        if (!sw || deleted.contains(sw))
            continue;
        deleted.insert(sw);
        delete sw;
    }
}

void MySwitchSet::addSwitch(MySwitch* sw)
{
    if (!sw)
        return;
    m_members.append(QPointer<MySwitch>(sw));
    connect(sw, &MySwitch::signal_clicked, this, &MySwitchSet::slot_SwitchClick);
}

MySwitch* MySwitchSet::member(int index) const
{
    if (index < 0 || index >= m_members.size())
        return nullptr;
    return m_members.at(index).data();
}

void MySwitchSet::setMemberState(int index, int state)
{
    MySwitch* sw = member(index);
    if (!sw)
        return;
    sw->setCurrentState(state);
    applyRule(sw);
}

void MySwitchSet::setMemberState(const QString& key, int state)
{
    for (int i = 0; i < m_members.size(); ++i) {
        MySwitch* sw = m_members.at(i).data();
        if (sw && sw->key() == key) {
            setMemberState(i, state);
            return;
        }
    }
}

void MySwitchSet::slot_SwitchClick()
{
    // On a direct call sender() is null, and applyRule then changes nothing.
    applyRule(qobject_cast<MySwitch*>(sender()));
}

void MySwitchSet::applyRule(MySwitch* reference)
{
    if (!reference)
        return;
    for (const QPointer<MySwitch>& member : m_members) {
        MySwitch* sw = member.data();
        if (!sw || sw == reference)
            continue;
        // With value 2 on the reference, Exclusive passes 0 to the others and Follow passes 2;
        // another mode number leaves them alone.
        if (m_mode == Exclusive)
            sw->setCurrentState(0);
        else if (m_mode == Follow)
            sw->setCurrentState(reference->currentValue());
    }
}

} // namespace CustomControls
