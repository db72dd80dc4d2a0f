#pragma once
// The story list's query: from what the list is set to (item type, category,
// search text and scope, date range) and who is looking (current user's
// preferences), the WHERE, OUTER WHERE and ORDER texts handed to cZezeDB's
// display queries. No widgets: zezetool's "story/audio/bulletin list" and
// uStoryList use this same class.
//
//   StoryListQuery q = StoryListQuery::ForDatabase(db, nitStory, 100);
//   q.setSearchText("CART:12");           // "<All Items>" (any case) = no search
//   q.setSearchScope(slsTitleBody);       // mask of enStoryListScope bits
//   q.setDateRangeHours(48);              // 0 = all items
//   StoryListSql sql = q.Build();         // texts only
//   bool ok; QList<StoryListRow> rows = q.Fetch(db, &ok); // runs the display query
//
// The texts are in the house SQL form that every Connection translates
// (T-SQL "[Name]", LIKE with "[...]" sets, 'yyyymmdd hh:mm:ss' dates), so one
// text gives the same rows on SQLite and PostgreSQL. Search text reaches SQL
// only through SqlDialect::LikeText / TextLiteral: "%", "_", "[" and "'" in a
// search mean themselves.
#include "controls/storylist/StoryListRowText.h"
#include "core/Export.h"
#include "model/ZezeTypes.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

namespace zeze {

class SqlDialect;
class clsCategories;
class clsCurrentUser;
class cZezeDB;
class cZezeDBSettings;

// Search scope (the scope selector's item data): bits of the searched columns.
enum enStoryListScope : qint32 {
    slsNone = 0,
    slsTitle = 1,         // title (stories, audio, bulletins)
    slsBody = 2,          // body (stories)
    slsWebTitles = 4,     // web title and subtitle (stories)
    slsWebBodies = 8,     // web body and short web body (stories)
    slsAuthor = 16,       // author (stories, audio)
    slsTitleBody = 3,     // "Title+Body"
    slsTitleBodyWeb = 15, // "Title+Body+Web"
    slsEntireStory = -1,  // "Entire story": all of the above plus notes and out-cue
};

// Which sound-alike key columns are kept (cZezeDBSettings' SoundEx* switches).
struct ZEZE_EXPORT StoryListSoundExColumns {
    bool Title = true;
    bool Body = false;
    bool WebTitle = true;
    bool WebSubTitle = true;
    bool WebBody = false;
    bool WebBodyShort = false;
    bool Notes = false;
    static StoryListSoundExColumns FromSettings(const cZezeDBSettings& settings);
};

// What Build() produces.
struct ZEZE_EXPORT StoryListSql {
    QString Where;             // for SQLWhere
    QString OuterWhere;        // stories only: for OuterSQLWhere (tests HDReferences)
    QString Order;             // for SQLOrder
    qint32 DateFieldMode = 0;  // 1 = Created is the row date and order, else LastModified
    bool SortByTitle = false;  // the category lists by title; the date range is ignored
    bool ShowProgress = false; // all items, or a range of more than 2 days
};

class ZEZE_EXPORT StoryListQuery {
public:
    StoryListQuery() = default;

    // Everything that comes from the open database: its dialect, the category
    // collection of the type, the current user and the sound-alike switches.
    static StoryListQuery ForDatabase(const cZezeDB& db, enZezeItemType CategoryType, qint16 SelectedCategory = 0);

    // nitStory, nitAudio or nitBulletin.
    enZezeItemType CategoryType() const { return m_categoryType; }
    void setCategoryType(enZezeItemType value) { m_categoryType = value; }
    // 0 = all categories; 900 lists the archive, anything else excludes it.
    qint16 SelectedCategory() const { return m_selectedCategory; }
    void setSelectedCategory(qint16 value) { m_selectedCategory = value; }
    // The collection of CategoryType (descendants and sort order); not owned, may be null.
    const clsCategories* Categories() const { return m_categories; }
    void setCategories(const clsCategories* value) { m_categories = value; }
    // As typed; trimmed here. "CART:n" and "AUTHOR:name" prefixes (any case).
    QString SearchText() const { return m_searchText; }
    void setSearchText(const QString& value) { m_searchText = value; }
    // enStoryListScope mask; 0 adds no search.
    qint32 SearchScope() const { return m_searchScope; }
    void setSearchScope(qint32 value) { m_searchScope = value; }
    // 0 = no date limit.
    qint32 DateRangeHours() const { return m_dateRangeHours; }
    void setDateRangeHours(qint32 value) { m_dateRangeHours = value; }
    // List-sort, sound-alike and unread preferences, read list; null = none.
    std::shared_ptr<clsCurrentUser> CurrentUser() const { return m_currentUser; }
    void setCurrentUser(std::shared_ptr<clsCurrentUser> value) { m_currentUser = std::move(value); }
    StoryListSoundExColumns SoundExColumns() const { return m_soundEx; }
    void setSoundExColumns(const StoryListSoundExColumns& value) { m_soundEx = value; }
    // Needed for the "CART:" concatenation of stories; null = SQLite's form
    // (the same text on both backends today).
    const SqlDialect* Dialect() const { return m_dialect; }
    void setDialect(const SqlDialect* value) { m_dialect = value; }
    // "Now" of the date range and row dates; null = the local clock at each use.
    QDateTime Now() const { return m_now; }
    void setNow(const QDateTime& value) { m_now = value; }

    // False when the search text is empty or "<All Items>" (any case).
    bool IsSearching() const;
    StoryListSql Build() const;

    // Builds, runs the type's display query on db and reads every row.
    // ok = false when the query failed (an empty list then). cancel, when set,
    // is asked before each row and stops the read when it returns true.
    QList<StoryListRow> Fetch(cZezeDB& db, bool* ok = nullptr, const std::function<bool()>& cancel = {}) const;

private:
    enZezeItemType m_categoryType = nitStory;
    qint16 m_selectedCategory = 0;
    const clsCategories* m_categories = nullptr;
    QString m_searchText;
    qint32 m_searchScope = slsTitle;
    qint32 m_dateRangeHours = 0;
    std::shared_ptr<clsCurrentUser> m_currentUser;
    StoryListSoundExColumns m_soundEx;
    const SqlDialect* m_dialect = nullptr;
    QDateTime m_now;
};

} // namespace zeze
