#pragma once
// Opening and closing a news database for cZezeDB: the database information, the
// connection, the structure check and version update, the working folders, the
// last-access stamp and the host notifications.
#include "core/Export.h"
#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include "model/ZezeTypes.h"

namespace zeze {

struct DbContext;
class Connection;

// The version this library brings a database's structure up to.
inline constexpr float kCurrentDatabaseVersion = 4.023f;
inline constexpr const char* kCurrentDatabaseVersionText = "4.023";
// The settings key of the station's time zone (an IANA name such as "Europe/London").
inline constexpr const char* kStationTimeZoneKey = "Station.TimeZone";

class ZEZE_EXPORT DatabaseOpening {
public:
    explicit DatabaseOpening(DbContext& ctx) : m_ctx(ctx) {}

    qint32 Open(const QString& DBLocation, const QString& DBConnect, const QString& DBName,
                enZezeAppType ApplicationType);
    qint32 Close();
    bool ValidateStructureAgain();

    // The software text stamped into Description.LastAccessedSoftware.
    static QString SoftwareText();

private:
    void notifyHost(qint32 subType, const QString& title, const QString& text);
    void addSampleStory();
    void useStationTimeZone(Connection& connection, bool readOnly);

    DbContext& m_ctx;
};

// Stamps the last access on the database's Description row with a connection of
// its own. Returns 0 when done or skipped, otherwise an error number.
ZEZE_EXPORT qint16 UpdateDatabaseLastAccessed(const QString& Location, const QString& ConnectText,
                                              const QString& DBName, const QDateTime& AccessDate,
                                              const QString& SoftwareText, qint32 SubType, bool silent);

} // namespace zeze
