#pragma once
// The story list as a table model: the rows of one StoryListQuery in its seven
// grid columns. No widgets: uStoryList draws it, zezetool and tests drive it.
//
// Filling reads pages, each one statement that is read to its end and closed
// (keyset on the ORDER column plus Reference), so no record set stays open
// while other statements run on the connection. Pages start at the pause count
// and at most double (each statement may sort the whole list again), each
// sized to take about 5 ms at the rate the last one was read. The rows come
// into the model in slices of "PauseEveryItemCount" with a return to the event
// loop in between, the first slice within UpdateDisplay itself, so the first
// screen shows at once, the window stays responsive and a fill can be
// cancelled. Every row's Reference is kept; the values of a few pages only, and
// a page shown again is re-read by its references. A row's texts (dates,
// carts, read state, icon) are made when it is first asked for, so a fill
// spends nothing on rows no view shows.
//
// The order is the query's ORDER with Reference as tie-break in the same
// direction; rows whose ORDER column is NULL come last in a descending and
// first in an ascending order (the same on both backends).
//
//   StoryListModel model;
//   model.setZezeDatabase(&db);           // follows its saved / deleted events
//   model.setQuery(StoryListQuery::ForDatabase(db, nitStory, 100));
//   model.UpdateDisplay();                // first page now, the rest in slices
#include "controls/storylist/StoryListQuery.h"
#include "controls/storylist/StoryListRowText.h"
#include "core/Export.h"
#include "db/cZezeDB.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QVariant>

#include <memory>
#include <vector>

namespace zeze {

class cZezeAudio;
class cZezeBulletin;
class cZezeStory;

class ZEZE_EXPORT StoryListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The grid's columns; the header row holds these keys.
    enum Column {
        ColReference = 0,  // "Reference"
        ColIcon = 1,       // icon: category picture, lock, read state
        ColDate = 2,       // "Date"
        ColCut = 3,        // "Cut": the story's Cut text
        ColTitle = 4,      // "Title"
        ColCart = 5,       // "Cart"
        ColDateSerial = 6, // "DateSerial": "General Date" text
        ColumnCount = 7
    };
    // Roles of every column of a row.
    enum Role {
        ReferenceRole = Qt::UserRole + 1, // qint32
        DateSerialRole,                   // the "General Date" text
        DateRole,                         // QDateTime, null when the date is NULL
        ReadRole,                         // bool: false = unread (drawn bold)
        HighlightRole,                    // bool: HasHighlightWords (StoryHighlightFont)
        LockedRole,                       // bool
        PriorityRole,                     // qint16 (stories)
        CategoryRole,                     // qint16
        ItemTypeRole,                     // enZezeItemType as int
        IconKeyRole,                      // "scat100", "acat200", "bcat1"
        LongDateRole,                     // "ddd dd mmm hh:nn" (second line of a double-height title)
        InCaptureRangeRole,               // bool: a cart in the capture range
        CartsRole,                        // QStringList: every cart of the row
    };

    inline static constexpr qint32 kDefaultPauseEveryItemCount = 250;

    explicit StoryListModel(QObject* parent = nullptr);
    ~StoryListModel() override;

    cZezeDB* ZezeDatabase() const { return m_db; }
    // Clears the rows; the model then reacts to the database's saved and deleted
    // events (see UpdateOnItemChange).
    void setZezeDatabase(cZezeDB* db);
    // What the list shows; takes effect at the next UpdateDisplay.
    const StoryListQuery& Query() const { return m_query; }
    void setQuery(const StoryListQuery& query);

    // A saved item that is shown is re-read alone; a saved item that is not, or
    // a deleted one that is, rebuilds the list.
    bool UpdateOnItemChange() const { return m_updateOnItemChange; }
    void setUpdateOnItemChange(bool value) { m_updateOnItemChange = value; }

    // Rows per slice between returns to the event loop. Starts from the
    // registry; 0 or below means the default (250).
    qint32 PauseEveryItemCount() const;
    void setPauseEveryItemCount(qint32 value);
    static qint32 RegistryPauseEveryItemCount();

    // Rebuilds the list: the rows go, the first page is read now and the rest
    // in slices. False (nothing changes) without a database, an open connection
    // or a list item type, or while a fill runs.
    bool UpdateDisplay();
    // Empties the list (a running fill ends, unfinished).
    void Clear();
    // Stops a running fill after the row being read; the rows read stay.
    void Cancel();
    bool IsUpdating() const { return m_fill != nullptr; }
    // The SQL of the last UpdateDisplay.
    const StoryListSql& Sql() const { return m_sql; }

    // Re-reads the row that holds this reference and redraws it; false when no
    // row holds it.
    bool ReloadRow(qint32 reference);
    // Re-evaluates the read state of every row (the user's read list changed).
    void UpdateStoriesReadDisplay();

    qint32 NumberItems() const { return qint32(m_references.size()); }
    qint32 RowOfReference(qint32 reference) const;
    qint32 ReferenceAt(int row) const;
    // The row's texts and states (read again when its page is no longer held).
    StoryListRow RowAt(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // After each slice: rows so far, and a percentage that steps by 10 and wraps at 100.
    void FillProgress(qint32 Rows, qint32 Percent);
    // The fill ended: Completed is false when it was cancelled or a query failed.
    void FillFinished(bool Completed);

private:
    struct Fill;
    struct HeldRow;
    struct KeptRows;

    void onStorySaved(qint32 Reference, std::shared_ptr<zeze::cZezeStory> ZezeStory, bool Edited);
    void onAudioSaved(qint32 Reference, std::shared_ptr<zeze::cZezeAudio> ZezeAudio, bool Edited);
    void onBulletinSaved(qint32 Reference, std::shared_ptr<zeze::cZezeBulletin> Bulletin, bool Edited);
    void onItemDeleted(zeze::enZezeItemType ItemType, qint32 Reference);
    void itemSaved(enZezeItemType type, qint32 reference);
    void rebuild();

    void runSlice(quint64 generation);
    bool readPage(qint32 limit, QList<HeldRow>& page);
    void finishFill(bool completed);
    // Moves n rows of page, from `from` on, into the list.
    void appendRows(QList<HeldRow>& page, qsizetype from, qsizetype n);

    // The time rows are made at: the query's fixed time, else the clock, read once
    // for the rows made within kNowReuseMs of each other.
    QDateTime rowNow() const;
    void completeRow(StoryListRow& row) const;
    // The rows of a display statement, each as read; lastKey gets the last
    // row's value of that column as a record set gives it (keyColumn "": none).
    // keep: on PostgreSQL, the rows get their references only and the statement
    // is kept in m_kept for the rest (readKept).
    bool readRows(const QString& where, const QString& order, const QString& outerWhere, QList<HeldRow>& rows,
                  const QString& keyColumn = QString(), QVariant* lastKey = nullptr, bool keep = false) const;
    // A row's values from the kept statement, if it has not read them yet.
    void readKept(HeldRow& held) const;
    // Reads every held row's values still in the kept statement and drops it.
    void readKeptRows();
    HeldRow goneRow(qint32 reference) const;
    // The row with its texts made (read again when its page is no longer held);
    // its LongDateText only when longDate.
    const StoryListRow& shownRow(int row, bool longDate) const;
    QList<HeldRow>* cachedPage(int page) const;
    void cachePage(int page, QList<HeldRow> rows) const;
    void dropCache();

    QPointer<cZezeDB> m_db;
    StoryListQuery m_query;
    StoryListSql m_sql;
    enZezeItemType m_shownType = nitUnknown;
    bool m_updateOnItemChange = true;
    // 0 until set or first read from the registry.
    mutable qint32 m_pauseEvery = 0;
    bool m_rebuildPending = false;
    quint64 m_generation = 0;
    std::unique_ptr<Fill> m_fill;

    std::vector<qint32> m_references;
    // Rows by page of kCachePageRows rows, the most recently used last.
    mutable QHash<int, QList<HeldRow>> m_cache;
    mutable QList<int> m_cacheOrder;
    mutable std::unique_ptr<KeptRows> m_kept;
    static constexpr qint64 kNowReuseMs = 100;
    mutable QDateTime m_now;
    mutable qint64 m_nowMs = 0; // m_now as milliseconds since the epoch
};

} // namespace zeze
