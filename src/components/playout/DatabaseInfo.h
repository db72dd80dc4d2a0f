#pragma once
// The playout engine's record of one news database: where it is, how to reach it,
// its station name and structure version.
#include "core/Export.h"
#include <QDateTime>
#include <QString>
#include <QtGlobal>

namespace zeze {

class ZEZE_EXPORT DatabaseInfo {
public:
    QString Title() const { return m_title; }
    void setTitle(const QString& value) { m_title = value; }

    // Database folder (working folders and the embedded database live under it).
    QString Location() const { return m_location; }
    void setLocation(const QString& value) { m_location = value; }

    // Connection text without the database name.
    QString ConnectText() const { return m_connectText; }
    void setConnectText(const QString& value) { m_connectText = value; }

    QString DBName() const { return m_dbName; }
    void setDBName(const QString& value) { m_dbName = value; }

    // Holder only; DatabaseInfoService::StoreStationName also writes it back.
    QString StationName() const { return m_stationName; }
    void setStationName(const QString& value) { m_stationName = value; }

    // Structure version (4.023 is current; 0 for a database never opened).
    float Version() const { return m_version; }
    void setVersion(float value) { m_version = value; }

    // True for every database this library opens (SQLite and PostgreSQL alike);
    // false would mean a Jet database, which the library refuses.
    bool IsSQLServer() const { return m_isSqlServer; }
    void setIsSQLServer(bool value) { m_isSqlServer = value; }

    qint32 SubType() const { return m_subType; }
    void setSubType(qint32 value) { m_subType = value; }

    QDateTime LastAccessed() const { return m_lastAccessed; }
    void setLastAccessed(const QDateTime& value) { m_lastAccessed = value; }
    QString LastAccessedSoftware() const { return m_lastAccessedSoftware; }
    void setLastAccessedSoftware(const QString& value) { m_lastAccessedSoftware = value; }

    // Texts empty, numbers 0, dates null, flag false (done on close).
    void Clear() { *this = DatabaseInfo(); }

private:
    QString m_title;
    QString m_location;
    QString m_connectText;
    QString m_dbName;
    QString m_stationName;
    float m_version = 0.0f;
    bool m_isSqlServer = false;
    qint32 m_subType = 0;
    QDateTime m_lastAccessed;
    QString m_lastAccessedSoftware;
};

} // namespace zeze
