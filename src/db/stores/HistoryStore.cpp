#include "db/stores/HistoryStore.h"

#include "db/DbContext.h"

namespace zeze {

bool HistoryStore::AddToEditHistory(enZezeItemType, qint32, const QDateTime&, const QString&, const QString&)
{
    return false;
}
RecordsetPtr HistoryStore::GetEditHistory(enZezeItemType, qint32, const QString&, const QString&) { return nullptr; }
QString HistoryStore::GetItemTitle(enZezeItemType, const QString&, bool) { return {}; }
QDateTime HistoryStore::GetLastItemFiled(enZezeItemType) { return {}; }
void HistoryStore::SetLastItemFiled(enZezeItemType, const QDateTime&) {}
qint32 HistoryStore::GetLastItemReference(enZezeItemType) { return 0; }
QString HistoryStore::LastItemFiledKey(enZezeItemType ZezeItemType)
{
    switch (ZezeItemType) {
    case nitStory: return QStringLiteral("Stories.LastItemFiledXML");
    case nitAudio: return QStringLiteral("Audio.LastItemFiledXML");
    case nitBulletin: return QStringLiteral("Bulletins.LastItemFiledXML");
    default: return QString();
    }
}

} // namespace zeze
