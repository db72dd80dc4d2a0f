#include "controls/storylist/StoryListRowText.h"

#include "components/directory/clsCurrentUser.h"
#include "core/DateText.h"
#include "db/ado/Recordset.h"

namespace zeze {

QString StoryListRowText::DateColumnText(const QDateTime& date, const QDateTime& now)
{
    if (!date.isValid())
        return QString();
    // Calendar days, as DateDiff("d") counts them, not 24-hour periods.
    const qint64 days = date.date().daysTo(now.date());
    if (days == 0)
        return FormatDate(date, QStringLiteral("hh:nn"));
    if (days <= 7)
        return FormatDate(date, QStringLiteral("ddd hh:nn"));
    return FormatDate(date, QStringLiteral("dd/mm hh:nn"));
}

QString StoryListRowText::CartColumnText(enZezeItemType itemType, const QString& hdReferences)
{
    switch (itemType) {
    case nitStory: {
        if (hdReferences.isEmpty())
            return QString();
        const QStringList carts = hdReferences.split(QLatin1Char(','));
        if (carts.size() == 1) {
            QString cart = carts.first();
            cart.remove(QLatin1Char('"'));
            return cart;
        }
        return QString::number(carts.size()) + QStringLiteral(" carts");
    }
    case nitAudio:
        return hdReferences;
    case nitBulletin:
        return QStringLiteral("(n/a)");
    default:
        return QString();
    }
}

bool StoryListRowText::IsRead(qint32 reference, const QDateTime& date, const clsCurrentUser* user, const QDateTime& now)
{
    if (reference == 0 || !date.isValid() || !user)
        return true;
    if (date.secsTo(now) > user->UnreadPeriod())
        return true;
    return user->IsStoryRead(reference);
}

StoryListRow StoryListRowText::FromRecord(const Recordset& rs, enZezeItemType itemType, qint32 dateFieldMode,
                                          const clsCurrentUser* user, const QDateTime& now)
{
    QString carts;
    StoryListRow row = ReadValues(rs, itemType, dateFieldMode, carts);
    MakeTexts(row, carts, user, now);
    return row;
}

StoryListRow StoryListRowText::ReadValues(const Recordset& rs, enZezeItemType itemType, qint32 dateFieldMode,
                                          QString& carts)
{
    StoryListRow row;
    row.ItemType = itemType;
    row.Reference = rs.Fields(QStringLiteral("Reference")).Int();
    row.Category = static_cast<qint16>(rs.Fields(QStringLiteral("Category")).Int());
    row.Title = rs.Fields(QStringLiteral("Title")).Text();
    row.Date = rs.Fields(dateFieldMode == 1 ? QStringLiteral("Created") : QStringLiteral("LastModified")).Date();
    carts.clear();
    switch (itemType) {
    case nitStory:
        row.Priority = static_cast<qint16>(rs.Fields(QStringLiteral("Priority")).Int());
        row.Flags = rs.Fields(QStringLiteral("Flags")).Int();
        row.Locked = (row.Flags & sfLocked) != 0;
        row.HasHighlightWords = rs.Fields(QStringLiteral("HasHighlightWords")).Value().toBool();
        carts = rs.Fields(QStringLiteral("HDReferences")).Text();
        if (rs.HasField(QStringLiteral("Cut")))
            row.Cut = rs.Fields(QStringLiteral("Cut")).Text();
        break;
    case nitAudio:
        carts = rs.Fields(QStringLiteral("HDReference")).Text();
        break;
    case nitBulletin:
        row.Locked = rs.Fields(QStringLiteral("Locked")).Value().toBool();
        break;
    default:
        break;
    }
    return row;
}

void StoryListRowText::MakeTexts(StoryListRow& row, const QString& carts, const clsCurrentUser* user,
                                 const QDateTime& now)
{
    row.DateText = DateColumnText(row.Date, now);
    row.LongDateText = FormatDate(row.Date, QStringLiteral("ddd dd mmm hh:nn"));
    row.DateSerial = FormatDate(row.Date, QStringLiteral("General Date"));
    switch (row.ItemType) {
    case nitStory:
        if (!carts.isEmpty())
            row.Carts = carts.split(QLatin1Char(','));
        row.Read = IsRead(row.Reference, row.Date, user, now);
        row.IconKey = QStringLiteral("scat") + QString::number(row.Category);
        break;
    case nitAudio:
        if (!carts.isEmpty())
            row.Carts = QStringList{carts};
        row.IconKey = QStringLiteral("acat") + QString::number(row.Category);
        break;
    case nitBulletin:
        row.IconKey = QStringLiteral("bcat") + QString::number(row.Category);
        break;
    default:
        break;
    }
    row.CartText = CartColumnText(row.ItemType, carts);
}

} // namespace zeze
