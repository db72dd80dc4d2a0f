#pragma once
// Edit history rows and the item bookkeeping: titles by reference, the
// last-item-filed stamps (kept in the settings) and the highest stored reference.
#include <QDateTime>
#include <QString>
#include <utility>
#include <vector>

#include "db/cZezeDB.h"

namespace zeze {

struct DbContext;
class RowValues;

class HistoryStore {
public:
    explicit HistoryStore(DbContext& ctx) : m_ctx(ctx) {}

    bool AddToEditHistory(enZezeItemType ItemType, qint32 ItemReference, const QDateTime& HistoryDate,
                          const QString& LoginName, const QString& Notes);
    // One line per item, by this user and computer, in a few statements;
    // false when one was refused (logged only, as above; the lines of the
    // statements after it are not tried).
    bool AddToEditHistory(enZezeItemType ItemType, const std::vector<qint32>& ItemReferences,
                          const QDateTime& HistoryDate, const QString& Notes);
    // The same with each item's own date.
    bool AddToEditHistory(enZezeItemType ItemType, const std::vector<std::pair<qint32, QDateTime>>& Items,
                          const QString& Notes);
    RecordsetPtr GetEditHistory(enZezeItemType ItemType, qint32 ItemReference, const QString& LoginName,
                                const QString& ComputerName);
    QString GetItemTitle(enZezeItemType ZezeItemType, const QString& ItemReference, bool ExtendedTitle);
    QDateTime GetLastItemFiled(enZezeItemType ZezeItemType);
    void SetLastItemFiled(enZezeItemType ZezeItemType, const QDateTime& ItemDate);
    qint32 GetLastItemReference(enZezeItemType ZezeItemType);

    // The settings key holding the last-item-filed stamp of a kind ("" for other kinds).
    static QString LastItemFiledKey(enZezeItemType ZezeItemType);

private:
    RowValues historyRow(enZezeItemType type, qint32 reference, const QDateTime& when, const QString& login,
                         const QString& notes) const;

    DbContext& m_ctx;
    QString m_insertSql; // one history row's INSERT (historyRow's columns do not change)
};

} // namespace zeze
