#pragma once
// Edit history rows and the item bookkeeping: titles by reference, the
// last-item-filed stamps (kept in the settings) and the highest stored reference.
#include <QDateTime>
#include <QString>

#include "db/cZezeDB.h"

namespace zeze {

struct DbContext;

class HistoryStore {
public:
    explicit HistoryStore(DbContext& ctx) : m_ctx(ctx) {}

    bool AddToEditHistory(enZezeItemType ItemType, qint32 ItemReference, const QDateTime& HistoryDate,
                          const QString& LoginName, const QString& Notes);
    RecordsetPtr GetEditHistory(enZezeItemType ItemType, qint32 ItemReference, const QString& LoginName,
                                const QString& ComputerName);
    QString GetItemTitle(enZezeItemType ZezeItemType, const QString& ItemReference, bool ExtendedTitle);
    QDateTime GetLastItemFiled(enZezeItemType ZezeItemType);
    void SetLastItemFiled(enZezeItemType ZezeItemType, const QDateTime& ItemDate);
    qint32 GetLastItemReference(enZezeItemType ZezeItemType);

    // The settings key holding the last-item-filed stamp of a kind ("" for other kinds).
    static QString LastItemFiledKey(enZezeItemType ZezeItemType);

private:
    DbContext& m_ctx;
};

} // namespace zeze
