/*
 * Answers lookups for one class key by comparing it with m_className; a key that differs, even in
 * letter case, gets a null pointer or a null QUuid instead of an error.
 */
#include "automation/QAxDefaultFactory.h"

#include "automation/Labrig.h"
#include "automation/LabrigIds.h"

QAxDefaultFactory::QAxDefaultFactory(const QUuid& libraryId, const QUuid& applicationId)
    : m_libraryId(libraryId)
    , m_applicationId(applicationId)
    , m_className(LabrigIds::className)
{
}

QStringList QAxDefaultFactory::featureList() const
{
    return QStringList{m_className};
}

// Each match makes a fresh object without a parent, so the caller owns it and must see to its
// deletion.
QObject* QAxDefaultFactory::createObject(const QString& key) const
{
    return key == m_className ? new Labrig(nullptr) : nullptr;
}

const QMetaObject* QAxDefaultFactory::metaObject(const QString& key) const
{
    return key == m_className ? &Labrig::staticMetaObject : nullptr;
}

QUuid QAxDefaultFactory::classID(const QString& key) const
{
    return key == m_className ? LabrigIds::classId : QUuid();
}

QUuid QAxDefaultFactory::interfaceID(const QString& key) const
{
    return key == m_className ? LabrigIds::interfaceId : QUuid();
}

QUuid QAxDefaultFactory::eventsID(const QString& key) const
{
    return key == m_className ? LabrigIds::eventsId : QUuid();
}
