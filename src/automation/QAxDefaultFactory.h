#pragma once
// The class factory of the automation server: it knows the one class
// "Labrig" (keys compared case-sensitively), makes its objects and names its
// identifiers.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

struct QMetaObject;

class QAxDefaultFactory
{
public:
    QAxDefaultFactory(const QUuid& libraryId, const QUuid& applicationId);

    QStringList featureList() const;
    // A new Labrig with no parent for the key "Labrig", else null.
    QObject* createObject(const QString& key) const;
    const QMetaObject* metaObject(const QString& key) const;
    QUuid classID(const QString& key) const;
    QUuid interfaceID(const QString& key) const;
    QUuid eventsID(const QString& key) const;

    QUuid typeLibID() const { return m_libraryId; }
    QUuid appID() const { return m_applicationId; }

private:
    QUuid m_libraryId;
    QUuid m_applicationId;
    QString m_className;
};
