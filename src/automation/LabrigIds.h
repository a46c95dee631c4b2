#pragma once
// The fixed identifiers of the automation class, defined once: the factory,
// the type library text and the bus names all take them from here.
#include <QString>
#include <QUuid>

namespace LabrigIds {

inline const QString className = QStringLiteral("Labrig");
// The version-independent ProgID, also the bus name.
inline QString progId() { return QStringLiteral("KDR3317B.") + className; }
inline const QString factoryPath = QStringLiteral("/Labrig");
inline const QString factoryInterface = QStringLiteral("KDR3317B.LabrigFactory");
inline const QString objectInterface = QStringLiteral("KDR3317B.ILabrig");
inline const QString eventsInterface = QStringLiteral("KDR3317B.ILabrigEvents");

inline const QUuid typeLibraryId{QStringLiteral("{6f3c2a41-8d5e-4b17-9a62-3e1f0c7b5d24}")};
inline const QUuid classId{QStringLiteral("{2b9d7e13-5a4c-4f8e-b1d6-7c0a9e3f6b52}")};
inline const QUuid interfaceId{QStringLiteral("{9e41c6b8-3f27-4d5a-8c19-b6e2f7a0d385}")};
inline const QUuid eventsId{QStringLiteral("{c57a2e94-1b6d-4e83-a7f0-5d9b3c8e1f66}")};
inline const QUuid applicationId{QStringLiteral("{4d8e1f27-9c3b-4a65-be02-8f7d6a1c4e93}")};

} // namespace LabrigIds
