/*
 * Turns one row of a story, audio or bulletin display query into the values and texts a list
 * shows. Two paths share one column lookup and one value reader. The record-set path (FromRecord,
 * or ReadValues then MakeTexts) converts the date while reading. The query path (ReadQueryValues
 * then FromValues) keeps the driver's raw date in StoryListValues until the row is shown.
 * columnsOf finds columns by name once, valuesOf reads NULL as 0, "" or false, and makeTexts
 * builds the date, cart, read-state and icon texts; only the record-set path fills LongDateText.
 */
#include "controls/storylist/StoryListRowText.h"

#include "components/directory/clsCurrentUser.h"
#include "core/DateText.h"
#include "db/ado/Recordset.h"
#include "db/ado/SqlDialect.h"

#include <QSqlQuery>
#include <QSqlRecord>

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

// Example for a story: "\"A12\"" gives A12, and "\"A1\",\"B2\"" gives "2 carts". Bulletins get
// "(n/a)" whatever the text, even when it is empty.
QString StoryListRowText::CartColumnText(enZezeItemType itemType, const QString& hdReferences)
{
    switch (itemType) {
    case nitStory: {
        if (hdReferences.isEmpty())
            return QString();
        // Empty parts are kept, so a trailing comma ("A1,") counts as 2 carts.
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

// The cheap tests come first, so the user's read list is only consulted for a story newer than the
// unread period. The age is measured with secsTo, so UnreadPeriod is compared as seconds.
bool StoryListRowText::IsRead(qint32 reference, const QDateTime& date, const clsCurrentUser* user, const QDateTime& now)
{
    if (reference == 0 || !date.isValid() || !user)
        return true;
    if (date.secsTo(now) > user->UnreadPeriod())
        return true;
    return user->IsStoryRead(reference);
}

// Looks the columns up again on every call; a list reading many rows uses StoryListColumns::Of
// once and then ReadValues per row.
StoryListRow StoryListRowText::FromRecord(const Recordset& rs, enZezeItemType itemType, qint32 dateFieldMode,
                                          const clsCurrentUser* user, const QDateTime& now)
{
    QString carts;
    StoryListRow row = ReadValues(rs, StoryListColumns::Of(rs, itemType, dateFieldMode), carts);
    MakeTexts(row, carts, user, now);
    return row;
}

namespace {

// The columns by name, through `find` (a name to its index, -1 when missing).
template <typename Find> StoryListColumns columnsOf(enZezeItemType itemType, qint32 dateFieldMode, const Find& find)
{
    StoryListColumns c;
    c.itemType = itemType;
    c.reference = find(QStringLiteral("Reference"));
    c.category = find(QStringLiteral("Category"));
    c.title = find(QStringLiteral("Title"));
    // The date as a text where the statement reads it so (DisplayDateColumns).
    const QString date = dateFieldMode == 1 ? QStringLiteral("Created") : QStringLiteral("LastModified");
    c.date = find(date + QStringLiteral("Text"));
    if (c.date < 0)
        c.date = find(date);
    // Stories read HDReferences (plural) and audio HDReference (singular); bulletins read only
    // Locked, and any other type keeps -1 for these columns.
    switch (itemType) {
    case nitStory:
        c.priority = find(QStringLiteral("Priority"));
        c.flags = find(QStringLiteral("Flags"));
        c.highlight = find(QStringLiteral("HasHighlightWords"));
        c.carts = find(QStringLiteral("HDReferences"));
        c.cut = find(QStringLiteral("Cut"));
        break;
    case nitAudio:
        c.carts = find(QStringLiteral("HDReference"));
        break;
    case nitBulletin:
        c.locked = find(QStringLiteral("Locked"));
        break;
    default:
        break;
    }
    return c;
}

// A number as Field reads it (NULL: 0); the drivers' integers without
// QVariant's general conversion.
qint32 numberOf(const QVariant& v)
{
    if (v.isNull())
        return 0;
    switch (v.typeId()) {
    case QMetaType::LongLong:
        // A 64-bit driver integer is narrowed to 32 bits by the cast; other types go through
        // toInt, which gives 0 when the value does not convert.
        return qint32(*static_cast<const qlonglong*>(v.constData()));
    case QMetaType::Int:
        return *static_cast<const int*>(v.constData());
    default:
        return v.toInt();
    }
}

bool boolOf(const QVariant& v)
{
    if (v.isNull())
        return false;
    switch (v.typeId()) {
    case QMetaType::LongLong:
        return *static_cast<const qlonglong*>(v.constData()) != 0;
    case QMetaType::Int:
        return *static_cast<const int*>(v.constData()) != 0;
    default:
        return v.toBool();
    }
}

// A row's values but its date, through `value` (an index to its value, null
// for -1), with Field's readings of NULL: 0, "" and false.
template <typename Value> void valuesOf(const StoryListColumns& columns, const Value& value, StoryListValues& row)
{
    // NULL becomes an empty string rather than the text of a null value.
    auto text = [&value](qint32 index) {
        const QVariant v = value(index);
        return v.isNull() ? QString() : v.toString();
    };
    row.ItemType = columns.itemType;
    row.Reference = numberOf(value(columns.reference));
    row.Category = static_cast<qint16>(numberOf(value(columns.category)));
    row.Title = text(columns.title);
    switch (columns.itemType) {
    case nitStory:
        row.Priority = static_cast<qint16>(numberOf(value(columns.priority)));
        row.Flags = numberOf(value(columns.flags));
        // Stories take Locked from the sfLocked bit of Flags, while bulletins read their own
        // Locked column.
        row.Locked = (row.Flags & sfLocked) != 0;
        row.HasHighlightWords = boolOf(value(columns.highlight));
        row.Carts = text(columns.carts);
        row.Cut = text(columns.cut);
        break;
    case nitAudio:
        row.Carts = text(columns.carts);
        break;
    case nitBulletin:
        row.Locked = boolOf(value(columns.locked));
        break;
    default:
        break;
    }
}

// Copies everything but Carts and Date: callers convert those themselves, the carts text being
// split in makeTexts and the date read by Fields().Date() or DateOf.
StoryListRow rowOf(const StoryListValues& values)
{
    StoryListRow row;
    row.ItemType = values.ItemType;
    row.Reference = values.Reference;
    row.Category = values.Category;
    row.Priority = values.Priority;
    row.Flags = values.Flags;
    row.Locked = values.Locked;
    row.HasHighlightWords = values.HasHighlightWords;
    row.Title = values.Title;
    row.Cut = values.Cut;
    return row;
}

} // namespace

StoryListColumns StoryListColumns::Of(const Recordset& rs, enZezeItemType itemType, qint32 dateFieldMode)
{
    return columnsOf(itemType, dateFieldMode, [&rs](const QString& name) { return rs.FieldIndex(name); });
}

StoryListColumns StoryListColumns::Of(const QSqlRecord& record, enZezeItemType itemType, qint32 dateFieldMode)
{
    // Without case, as the record set looks names up (PostgreSQL's are lower case).
    return columnsOf(itemType, dateFieldMode, [&record](const QString& name) { return record.indexOf(name); });
}

StoryListRow StoryListRowText::ReadValues(const Recordset& rs, const StoryListColumns& columns, QString& carts)
{
    // A column the set lacks reads as NULL.
    auto value = [&rs](qint32 index) { return index >= 0 ? rs.Fields(index).Value() : QVariant(); };
    StoryListValues values;
    valuesOf(columns, value, values);
    StoryListRow row = rowOf(values);
    carts = values.Carts;
    row.Date = columns.date >= 0 ? rs.Fields(columns.date).Date() : QDateTime();
    return row;
}

void StoryListRowText::ReadQueryValues(const QSqlQuery& query, const StoryListColumns& columns, StoryListValues& values)
{
    // The driver's values: integers may come as 64-bit, which read the same.
    auto value = [&query](qint32 index) { return index >= 0 ? query.value(index) : QVariant(); };
    valuesOf(columns, value, values);
    // The date stays as the driver gave it, so reading a row does no date conversion; FromValues
    // does that only for rows that are shown.
    values.Date = value(columns.date);
}

StoryListRow StoryListRowText::FromValues(const StoryListValues& values, const clsCurrentUser* user,
                                          const QDateTime& now)
{
    StoryListRow row = rowOf(values);
    row.Date = DateOf(values.Date);
    // Passing false leaves LongDateText empty; a view that needs it calls LongDateText on
    // row.Date.
    makeTexts(row, values.Carts, user, now, false);
    return row;
}

QDateTime StoryListRowText::DateOf(const QVariant& value)
{
    if (value.isNull())
        return QDateTime();
    // A driver date is moved to local time; any other non-null value is parsed as text, giving a
    // null date when it is not one.
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toLocalTime();
    return SqlDialect::DateFromText(value.toString());
}

QString StoryListRowText::LongDateText(const QDateTime& date)
{
    return FormatDate(date, QStringLiteral("ddd dd mmm hh:nn"));
}

void StoryListRowText::MakeTexts(StoryListRow& row, const QString& carts, const clsCurrentUser* user,
                                 const QDateTime& now)
{
    makeTexts(row, carts, user, now, true);
}

// CartText is built from the raw carts text, while Carts keeps each part with its double quotes.
void StoryListRowText::makeTexts(StoryListRow& row, const QString& carts, const clsCurrentUser* user,
                                 const QDateTime& now, bool longDate)
{
    row.DateText = DateColumnText(row.Date, now);
    if (longDate)
        row.LongDateText = LongDateText(row.Date);
    row.DateSerial = FormatDate(row.Date, QStringLiteral("General Date"));
    switch (row.ItemType) {
    case nitStory:
        // The empty check matters because splitting an empty string yields one empty entry, which
        // would count as a cart.
        if (!carts.isEmpty())
            row.Carts = carts.split(QLatin1Char(','));
        // Only stories get a read state; audio and bulletin rows keep the default true.
        row.Read = IsRead(row.Reference, row.Date, user, now);
        // Example: story category 12 gives the key "scat12".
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
