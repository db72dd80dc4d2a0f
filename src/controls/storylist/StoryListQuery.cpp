/*
 * Builds the WHERE, outer WHERE and ORDER texts of a story, audio or bulletin list from the
 * query's settings, and reads the rows they select. ForDatabase fills a query from a database: the
 * categories of its item type, the current user, the sound-ex columns of the settings and the
 * connection's SQL dialect. Build turns the sort rule, search text and scope, date range, selected
 * category and archive rule into clauses. Fetch calls Build, opens the display record set of the
 * item type and makes one row per record, marking rows that have a cart in the capture range. Both
 * take the query's fixed time when it is valid, else the clock.
 */
#include "controls/storylist/StoryListQuery.h"

#include "components/directory/clsCategories.h"
#include "components/directory/clsCurrentUser.h"
#include "core/Log.h"
#include "core/Text.h"
#include "db/ado/Connection.h"
#include "db/ado/Recordset.h"
#include "db/ado/SqlDialect.h"
#include "db/cZezeDB.h"
#include "db/cZezeDBSettings.h"

namespace zeze {

namespace {

// Prefix, archive and date clauses join with " AND"; scope groups and the
// category clause with " AND " (their texts differ in leading blanks).
void andClause(QString& text, const QString& clause, bool spaced)
{
    // The first clause gets no " AND", so the text never starts with one; for example, an empty
    // text plus " [Created]>=..." stays " [Created]>=...".
    if (!text.isEmpty())
        text += spaced ? QStringLiteral(" AND ") : QStringLiteral(" AND");
    text += clause;
}

QString likeTerm(const QString& fragment, const QString& x)
{
    // The fragment ends in "LIKE '%", so the result reads like " [title] LIKE '%abc%'"; x must
    // already be pattern-escaped by the caller.
    return fragment + x + QStringLiteral("%'");
}

bool startsWithWord(const QString& text, const QString& prefix)
{
    // The prefix must be given in upper case: "cart: 12" matches "CART:". A text shorter than the
    // prefix never matches.
    return text.left(prefix.size()).toUpper() == prefix;
}

} // namespace

StoryListSoundExColumns StoryListSoundExColumns::FromSettings(const cZezeDBSettings& settings)
{
    StoryListSoundExColumns c;
    c.Title = settings.SoundExTitle();
    c.Body = settings.SoundExBody();
    c.WebTitle = settings.SoundExWebTitle();
    c.WebSubTitle = settings.SoundExWebSubTitle();
    c.WebBody = settings.SoundExWebBody();
    c.WebBodyShort = settings.SoundExWebBodyShort();
    c.Notes = settings.SoundExNotes();
    return c;
}

// Categories are set only for story, audio and bulletin types; for any other type Build finds no
// category, so it never sorts by title and adds no descendant numbers.
StoryListQuery StoryListQuery::ForDatabase(const cZezeDB& db, enZezeItemType CategoryType, qint16 SelectedCategory)
{
    StoryListQuery q;
    q.setCategoryType(CategoryType);
    q.setSelectedCategory(SelectedCategory);
    switch (CategoryType) {
    case nitStory:
        q.setCategories(db.StoryCategories());
        break;
    case nitAudio:
        q.setCategories(db.AudioCategories());
        break;
    case nitBulletin:
        q.setCategories(db.BulletinCategories());
        break;
    default:
        break;
    }
    q.setCurrentUser(db.CurrentUser());
    if (const cZezeDBSettings* settings = db.Settings())
        q.setSoundExColumns(StoryListSoundExColumns::FromSettings(*settings));
    if (const auto connection = db.ADOConnection())
        q.setDialect(&connection->Dialect());
    return q;
}

bool StoryListQuery::IsSearching() const
{
    const QString x = m_searchText.trimmed();
    // "<all items>" in any case, after trimming, counts as no search.
    return !x.isEmpty() && x.toLower() != QStringLiteral("<all items>");
}

StoryListSql StoryListQuery::Build() const
{
    LogTrace trace(QStringLiteral("StoryListQuery:Build"), 10);
    StoryListSql out;
    const QDateTime now = m_now.isValid() ? m_now : QDateTime::currentDateTime();

    std::shared_ptr<clsCategory> category;
    // The category is looked up only for a positive selection with categories set; otherwise the
    // list is never sorted by title.
    if (m_selectedCategory > 0 && m_categories)
        category = m_categories->Item(m_selectedCategory);
    out.SortByTitle = category && category->SortOrder() == csmTitle;

    // Order and the date the rows show.
    if (out.SortByTitle) {
        out.Order = QStringLiteral("[Title] ASC");
        out.DateFieldMode = 0;
    } else if (!m_currentUser) {
        out.Order = QStringLiteral("[Created] DESC");
        out.DateFieldMode = 1;
    } else if (m_currentUser->StoriesListSortOrder() == 1) {
        out.Order = QStringLiteral(" [Created] DESC");
        out.DateFieldMode = 1;
    } else {
        out.Order = QStringLiteral(" [LastModified] DESC");
        out.DateFieldMode = 0;
    }

    // Search.
    bool excludeArchive = true;
    if (IsSearching()) {
        const QString raw = m_searchText.trimmed();
        // x is the escaped text used by the scope terms; raw keeps the prefixes for the cart,
        // author and sound-ex searches.
        const QString x = SqlDialect::LikeText(raw);
        const bool isStory = m_categoryType == nitStory;
        const bool isAudio = m_categoryType == nitAudio;
        // The cart and author prefixes apply to stories and audio only; a bulletin search for
        // "CART: 1" is plain text under the scope.
        const bool isCart = (isStory || isAudio) && startsWithWord(raw, QStringLiteral("CART:"));
        const bool isAuthor = (isStory || isAudio) && startsWithWord(raw, QStringLiteral("AUTHOR:"));
        if (isCart) {
            // Carts hold no blanks; "CART: 12" means cart 12.
            const QString cart = raw.mid(5).trimmed();
            if (isStory) {
                // HDReferences is wrapped in commas and matched against ",cart," so cart 12 finds
                // ",12,34," but not ",123,". This clause goes to OuterWhere, not Where.
                const QStringList parts{QStringLiteral("','"), QStringLiteral("[HDReferences]"), QStringLiteral("','")};
                const QString joined = m_dialect
                                           ? m_dialect->Concat(parts)
                                           : QLatin1Char('(') + parts.join(QStringLiteral(" || ")) + QLatin1Char(')');
                andClause(out.OuterWhere,
                          QStringLiteral(" (") + joined + QStringLiteral(" LIKE '%,") + SqlDialect::LikeText(cart) +
                              QStringLiteral(",%')"),
                          false);
            } else {
                // An equality: the cart as a plain literal, no pattern escapes.
                andClause(out.Where, QStringLiteral(" [HDReference]=") + SqlDialect::TextLiteral(cart), false);
            }
            // A search by cart or author also finds archived items.
            excludeArchive = false;
        } else if (isAuthor) {
            andClause(out.Where,
                      likeTerm(QStringLiteral(" [Author] LIKE '%"), SqlDialect::LikeText(raw.mid(7).trimmed())), false);
            excludeArchive = false;
        } else if (m_searchScope != 0) {
            const qint32 m = m_searchScope;
            const bool all = m == slsEntireStory;
            QString list;
            auto add = [&](const QString& fragment) {
                if (!list.isEmpty())
                    list += QStringLiteral(" OR ");
                list += likeTerm(fragment, x);
            };
            if (m_categoryType == nitBulletin) {
                // The title is the only column a bulletin can be searched by, so
                // every scope searches it rather than listing nothing.
                add(QStringLiteral(" [title] LIKE '%"));
            } else {
                if (m & slsTitle)
                    add(QStringLiteral(" [title] LIKE '%"));
                if (isStory && (m & slsBody))
                    add(QStringLiteral(" [Body] LIKE '%"));
                if (m & slsAuthor)
                    add(QStringLiteral(" [Author] LIKE '%"));
                if (isStory && (m & slsWebTitles)) {
                    add(QStringLiteral(" [WebTitle] LIKE '%"));
                    add(QStringLiteral(" [WebSubTitle] LIKE '%"));
                }
                if (isStory && (m & slsWebBodies)) {
                    add(QStringLiteral(" [webbody] LIKE '%"));
                    add(QStringLiteral(" [webbodyshort] LIKE '%"));
                }
                if (all) {
                    if (isStory)
                        add(QStringLiteral(" [Notes] LIKE '%"));
                    // OutCue is searched only under the entire scope, for stories and audio alike;
                    // its fragment carries its own "OR".
                    list += likeTerm(QStringLiteral("OR [OutCue] LIKE '%"), x);
                }
                if (m_currentUser && m_currentUser->SoundExSearch()) {
                    // Codes are letters and digits; each goes through the pattern
                    // quoting all the same, joined by "%" as the stored keys are by blanks.
                    QStringList codes = SoundexPhrase(raw).split(QLatin1Char(' '), Qt::SkipEmptyParts);
                    for (QString& code : codes)
                        code = SqlDialect::LikeText(code);
                    // A search with no codes (only punctuation) must not turn into
                    // "LIKE '%%'", which would list everything.
                    if (!codes.isEmpty()) {
                        const QString s = codes.join(QLatin1Char('%'));
                        auto sound = [&](bool on, const char* column) {
                            if (!on)
                                return;
                            if (!list.isEmpty())
                                list += QStringLiteral(" OR");
                            list += QStringLiteral(" [") + QLatin1String(column) + QStringLiteral("] LIKE '%") + s +
                                    QStringLiteral("%'");
                        };
                        // Each sound-ex column is searched only when the settings enable it and
                        // the scope includes its text column; Notes needs the entire scope.
                        sound(m_soundEx.Title && (m & slsTitle), "TitleSoundEx");
                        if (isStory) {
                            sound(m_soundEx.Body && (m & slsBody), "BodySoundEx");
                            sound(m_soundEx.WebTitle && (m & slsWebTitles), "WebTitleSoundEx");
                            sound(m_soundEx.WebSubTitle && (m & slsWebTitles), "WebSubTitleSoundEx");
                            sound(m_soundEx.WebBody && (m & slsWebBodies), "WebBodySoundEx");
                            sound(m_soundEx.WebBodyShort && (m & slsWebBodies), "WebBodyShortSoundEx");
                            sound(m_soundEx.Notes && all, "NotesSoundEx");
                        }
                    }
                }
            }
            // A scope with no column of this item type finds nothing (not everything).
            if (list.isEmpty())
                list = QStringLiteral("1=0");
            // The parentheses keep the OR list a single term when it is joined by AND.
            andClause(out.Where, QLatin1Char('(') + list + QLatin1Char(')'), true);
        }
    }

    // Date range: a title-sorted category lists everything it holds.
    if (!out.SortByTitle) {
        const qint32 hours = m_dateRangeHours;
        if (hours > 0) {
            // Progress shows for ranges over 48 hours or no range at all. For example, 72 hours
            // shows progress and keeps rows created at or after now minus 259200 seconds.
            out.ShowProgress = hours > 48;
            andClause(out.Where,
                      QStringLiteral(" [Created]>=") + SqlDialect::DateLiteral(now.addSecs(-qint64(hours) * 3600)),
                      false);
        } else {
            out.ShowProgress = true;
        }
    }

    // Category with all its descendants, depth first.
    if (m_selectedCategory > 0) {
        // For category 5 with descendants 7 and 9 this gives "([Category]=5 OR [Category]=7 OR
        // [Category]=9) ".
        QString clause = QStringLiteral("([Category]=") + QString::number(m_selectedCategory);
        if (m_categories) {
            for (const qint16 n : m_categories->DescendantNumbers(m_selectedCategory))
                clause += QStringLiteral(" OR [Category]=") + QString::number(n);
        }
        clause += QStringLiteral(") ");
        andClause(out.Where, clause, true);
    }

    // The archive shows only when chosen (or found by cart or author).
    if (m_selectedCategory == dscArchive)
        excludeArchive = false;
    // The archive stays out unless it is the selected category or the search is by cart or author.
    if (excludeArchive)
        andClause(out.Where, QStringLiteral(" ([Category]<>") + QString::number(dscArchive) + QLatin1Char(')'), false);

    trace.Line(QStringLiteral("WHERE: ") + out.Where + QStringLiteral(" OUTER WHERE: ") + out.OuterWhere +
               QStringLiteral(" ORDER: ") + out.Order);
    return out;
}

QList<StoryListRow> StoryListQuery::Fetch(cZezeDB& db, bool* ok, const std::function<bool()>& cancel) const
{
    LogTrace trace(QStringLiteral("StoryListQuery:Fetch"), 10);
    QList<StoryListRow> rows;
    // ok stays false when there is no list item type or no record set. It becomes true once the
    // loop ends, even when cancel stopped it early.
    if (ok)
        *ok = false;
    const StoryListSql sql = Build();
    RecordsetPtr rs;
    switch (m_categoryType) {
    case nitStory:
        rs = db.GetStoriesDisplayRS(sql.Where, sql.Order, sql.OuterWhere);
        break;
    case nitAudio:
        // Audio and bulletin statements take no outer clause; only a story cart search sets
        // OuterWhere.
        rs = db.GetAudiosDisplayRS(sql.Where, sql.Order);
        break;
    case nitBulletin:
        rs = db.GetBulletinsDisplayRS(sql.Where, sql.Order);
        break;
    default:
        trace.Exit(QStringLiteral("Not a list item type"));
        return rows;
    }
    if (!rs) {
        trace.Exit(QStringLiteral("No Recordset"));
        return rows;
    }
    const QDateTime now = m_now.isValid() ? m_now : QDateTime::currentDateTime();
    // The capture range is checked only when a playout audio system exists, and never for
    // bulletins.
    const bool checkCapture = db.PlayoutSysAudio() != nullptr;
    while (rs->IsOpen() && !rs->IsEOF()) {
        // cancel is checked before each record, so rows made before it returned true are kept.
        if (cancel && cancel())
            break;
        StoryListRow row =
            StoryListRowText::FromRecord(*rs, m_categoryType, sql.DateFieldMode, m_currentUser.get(), now);
        if (checkCapture && m_categoryType != nitBulletin) {
            for (const QString& cart : row.Carts) {
                // The first cart in the range marks the row; the rest are not checked.
                if (db.AudioInCaptureAudioRange(cart)) {
                    row.InCaptureAudioRange = true;
                    break;
                }
            }
        }
        rows.append(std::move(row));
        rs->MoveNext();
    }
    // The record set is closed whether the loop reached the end or was cancelled.
    rs->Close();
    if (ok)
        *ok = true;
    return rows;
}

} // namespace zeze
