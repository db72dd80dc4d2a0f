#include "db/DatabaseOpening.h"

#include "db/DbContext.h"

namespace zeze {

qint32 DatabaseOpening::Open(const QString&, const QString&, const QString&, enZezeAppType) { return -1; }
qint32 DatabaseOpening::Close() { return 0; }
bool DatabaseOpening::ValidateStructureAgain() { return false; }
QString DatabaseOpening::SoftwareText() { return QStringLiteral("Zeze Core v4.23.0"); }
void DatabaseOpening::notifyHost(qint32, const QString&, const QString&) {}
void DatabaseOpening::addSampleStory() {}
qint16 UpdateDatabaseLastAccessed(const QString&, const QString&, const QString&, const QDateTime&, const QString&,
                                  qint32, bool)
{
    return 0;
}
void InstallDescriptionProvider() {}

} // namespace zeze
