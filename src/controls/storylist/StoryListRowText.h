#pragma once
// The texts and states the story list shows for one row of a display query
// (GetStoriesDisplayRS / GetAudiosDisplayRS / GetBulletinsDisplayRS). No widgets:
// zezetool prints these, uStoryList draws them.
#include "core/Export.h"
#include "model/ZezeTypes.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtGlobal>

#include <memory>

class QSqlQuery;
class QSqlRecord;

namespace zeze {

class Recordset;
class clsCurrentUser;

struct ZEZE_EXPORT StoryListRow {
    enZezeItemType ItemType = nitUnknown;
    qint32 Reference = 0; // grid column 0
    qint16 Category = 0;
    qint16 Priority = 0;              // stories
    qint32 Flags = 0;                 // stories: enStoryFlags
    bool Locked = false;              // stories: sfLocked; bulletins: the Locked column
    bool HasHighlightWords = false;   // stories: drawn in StoryHighlightFont
    QString Cut;                      // grid column 3: stories' Cut text
    QString Title;                    // grid column 4
    QDateTime Date;                   // Created (date-field mode 1) or LastModified; null when NULL
    QString DateText;                 // grid column 2: "hh:nn" / "ddd hh:nn" / "dd/mm hh:nn"
    QString LongDateText;             // "ddd dd mmm hh:nn", the second line of a double-height title
    QString DateSerial;               // grid column 6: "General Date"
    QStringList Carts;                // stories: HDReferences in order; audio: its cart
    QString CartText;                 // grid column 5: one cart, "n carts", the audio cart, "(n/a)"
    bool InCaptureAudioRange = false; // any cart in the capture range (filled by StoryListQuery::Fetch)
    bool Read = true;                 // stories: false = unread, drawn in bold
    QString IconKey;                  // "scat" / "acat" / "bcat" + category
};

// One row's values as a display statement gave them, before any text is made:
// what a list holds for the many rows it reads and never shows.
struct ZEZE_EXPORT StoryListValues {
    enZezeItemType ItemType = nitUnknown;
    qint32 Reference = 0;
    qint32 Flags = 0;
    qint16 Category = 0;
    qint16 Priority = 0;
    bool Locked = false;
    bool HasHighlightWords = false;
    QString Title;
    QString Cut;
    QString Carts; // the HDReferences / HDReference text
    QVariant Date; // as the driver gave it (see DateOf)
};

// Where ReadValues finds its columns in one display record set: looked up once,
// then used for each of its rows. -1 for a column the set does not have.
struct ZEZE_EXPORT StoryListColumns {
    enZezeItemType itemType = nitUnknown;
    qint32 reference = -1, category = -1, title = -1, date = -1;
    qint32 priority = -1, flags = -1, highlight = -1, carts = -1, cut = -1, locked = -1;
    // dateFieldMode 1 = Created, else LastModified.
    static StoryListColumns Of(const Recordset& rs, enZezeItemType itemType, qint32 dateFieldMode);
    static StoryListColumns Of(const QSqlRecord& record, enZezeItemType itemType, qint32 dateFieldMode);
};

class ZEZE_EXPORT StoryListRowText {
public:
    // The current row of a display record set. dateFieldMode 1 = Created, else
    // LastModified. user may be null (then every story counts as read).
    static StoryListRow FromRecord(const Recordset& rs, enZezeItemType itemType, qint32 dateFieldMode,
                                   const clsCurrentUser* user, const QDateTime& now = QDateTime::currentDateTime());

    // FromRecord in two steps, for a list that makes the texts of the rows it
    // shows only: the row's values (carts gets the HDReferences / HDReference
    // text), then its texts, carts and read state from them.
    static StoryListRow ReadValues(const Recordset& rs, const StoryListColumns& columns, QString& carts);
    static void MakeTexts(StoryListRow& row, const QString& carts, const clsCurrentUser* user,
                          const QDateTime& now = QDateTime::currentDateTime());
    // ReadValues from the current row of a display statement's query
    // (cZezeDB::ReadDisplayRows), for a list that reads many rows: the values
    // only, the date as the driver gave it; FromValues makes the row when shown,
    // all but its LongDateText (few views show it: LongDateText makes it).
    static void ReadQueryValues(const QSqlQuery& query, const StoryListColumns& columns, StoryListValues& values);
    static StoryListRow FromValues(const StoryListValues& values, const clsCurrentUser* user,
                                   const QDateTime& now = QDateTime::currentDateTime());
    // "ddd dd mmm hh:nn"; empty for a null date.
    static QString LongDateText(const QDateTime& date);
    // A date column's value as the driver gave it, read as a record set reads
    // it: local time; null for NULL or a text that is no date.
    static QDateTime DateOf(const QVariant& value);

    // "hh:nn" today, "ddd hh:nn" up to 7 calendar days back, else "dd/mm hh:nn";
    // empty for a null date.
    static QString DateColumnText(const QDateTime& date, const QDateTime& now = QDateTime::currentDateTime());
    // Stories: "" / the one cart without double quotes / "n carts"; audio: the
    // cart; bulletins: "(n/a)".
    static QString CartColumnText(enZezeItemType itemType, const QString& hdReferences);
    // Read when reference or date is 0, without a user, when older than the
    // user's unread period, or when in the user's read list.
    static bool IsRead(qint32 reference, const QDateTime& date, const clsCurrentUser* user,
                       const QDateTime& now = QDateTime::currentDateTime());

private:
    static void makeTexts(StoryListRow& row, const QString& carts, const clsCurrentUser* user, const QDateTime& now,
                          bool longDate);
};

} // namespace zeze
