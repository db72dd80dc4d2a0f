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
    StoryListRow row = ReadValues(rs, StoryListColumns::Of(rs, itemType, dateFieldMode), carts);
    MakeTexts(row, carts, user, now);
    return row;
}

StoryListColumns StoryListColumns::Of(const Recordset& rs, enZezeItemType itemType, qint32 dateFieldMode)
{
    StoryListColumns c;
    c.itemType = itemType;
    c.reference = rs.FieldIndex(QStringLiteral("Reference"));
    c.category = rs.FieldIndex(QStringLiteral("Category"));
    c.title = rs.FieldIndex(QStringLiteral("Title"));
    c.date = rs.FieldIndex(dateFieldMode == 1 ? QStringLiteral("Created") : QStringLiteral("LastModified"));
    switch (itemType) {
    case nitStory:
        c.priority = rs.FieldIndex(QStringLiteral("Priority"));
        c.flags = rs.FieldIndex(QStringLiteral("Flags"));
        c.highlight = rs.FieldIndex(QStringLiteral("HasHighlightWords"));
        c.carts = rs.FieldIndex(QStringLiteral("HDReferences"));
        c.cut = rs.FieldIndex(QStringLiteral("Cut"));
        break;
    case nitAudio:
        c.carts = rs.FieldIndex(QStringLiteral("HDReference"));
        break;
    case nitBulletin:
        c.locked = rs.FieldIndex(QStringLiteral("Locked"));
        break;
    default:
        break;
    }
    return c;
}

StoryListRow StoryListRowText::ReadValues(const Recordset& rs, const StoryListColumns& columns, QString& carts)
{
    // A column the set lacks reads as NULL (Fields of -1 is an empty field).
    auto field = [&rs](qint32 index) { return index >= 0 ? rs.Fields(index) : Field(); };
    StoryListRow row;
    row.ItemType = columns.itemType;
    row.Reference = field(columns.reference).Int();
    row.Category = static_cast<qint16>(field(columns.category).Int());
    row.Title = field(columns.title).Text();
    row.Date = field(columns.date).Date();
    carts.clear();
    switch (columns.itemType) {
    case nitStory:
        row.Priority = static_cast<qint16>(field(columns.priority).Int());
        row.Flags = field(columns.flags).Int();
        row.Locked = (row.Flags & sfLocked) != 0;
        row.HasHighlightWords = field(columns.highlight).Value().toBool();
        carts = field(columns.carts).Text();
        row.Cut = field(columns.cut).Text();
        break;
    case nitAudio:
        carts = field(columns.carts).Text();
        break;
    case nitBulletin:
        row.Locked = field(columns.locked).Value().toBool();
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
