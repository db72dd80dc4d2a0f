#pragma once
// Storage of the database information record (the news database's Description
// row). The database layer implements this; this layer only holds the rules.
#include "core/Export.h"
#include <QDateTime>
#include <QString>
#include <QtGlobal>

namespace zeze {

// One Description row (sub-type 0).
struct ZEZE_EXPORT DescriptionRow {
    QString Title;
    QString StationName;
    float Version = 0.0f;
    qint32 SubType = 0;
    QDateTime LastAccessed;
    QString LastAccessedSoftware;
};

class ZEZE_EXPORT IDatabaseInfoProvider {
public:
    enum ReadResult { rrUnreachable = 0, rrNoRow = 1, rrFound = 2 };
    virtual ~IDatabaseInfoProvider() = default;

    // Reads the Description row of (location, connection text, name).
    // rrUnreachable: the database cannot be opened or does not exist on its server.
    // rrNoRow: reachable, but no Description row (or no Description table) yet.
    virtual ReadResult ReadDescription(const QString& DBLocation, const QString& DBConnect, const QString& DBName,
                                       DescriptionRow& Row) = 0;

    // Adds the Description row (creating the table when missing), unless another
    // host added one meanwhile: there is only ever one. False on failure.
    virtual bool AddDescription(const QString& DBLocation, const QString& DBConnect, const QString& DBName,
                                const DescriptionRow& Row) = 0;

    // Writes the station name into the existing Description row.
    virtual bool WriteStationName(const QString& DBLocation, const QString& DBConnect, const QString& DBName,
                                  const QString& StationName) = 0;
};

} // namespace zeze
