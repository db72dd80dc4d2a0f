/*
 * Reads, saves and deletes Twitter and RSS capture subscriptions in the TwitterRSSFeeds table, and
 * answers the capture's questions about them: which category and priority a source files into,
 * whether a source is already subscribed, and when it was last read. Every look-up first
 * normalises the account name or address with the helpers below, then compares it with [Source]
 * without regard to case, using the condition that sourceEquals builds. Each public method needs
 * the context's connection and returns 0, false or null without one. Deleting a subscription also
 * clears the capture's record of it, inside one transaction.
 */
#include "db/stores/FeedStore.h"

#include "db/DbContext.h"
#include "db/ado/Connection.h"
#include "db/ado/Recordset.h"
#include "db/ado/Transaction.h"
#include "db/stores/CaptureStore.h"

#include "model/cTwitterRSSFeed.h"

#include "core/Log.h"
#include "core/UiServices.h"

namespace zeze {

namespace {

const QString kHttp = QStringLiteral("http://");

// Account names are kept without "@".
QString twitterSource(const QString& name)
{
    // Trimming comes first, then every "@" anywhere in the name is removed, so " @BBCNews "
    // becomes "BBCNews".
    QString s = name.trimmed();
    s.remove(QLatin1Char('@'));
    return s;
}

// Look-ups drop a leading scheme only.
QString rssLookupSource(const QString& url)
{
    QString s = url.trimmed().toLower();
    if (s.startsWith(kHttp))
        s.remove(0, kHttp.size());
    return s;
}

// The last-read update drops the scheme wherever it appears.
QString rssUpdateSource(const QString& url)
{
    QString s = url.trimmed().toLower();
    s.remove(kHttp);
    return s;
}

// Picks the normalisation used by every look-up query; the last-read update uses rssUpdateSource
// instead.
QString lookupSource(enCaptureFeedType type, const QString& value)
{
    return type == enTwitter ? twitterSource(value) : rssLookupSource(value);
}

} // namespace

// Yields SQL condition text with one "?" placeholder, to be appended to a WHERE clause and bound
// to a normalised source.
QString FeedStore::sourceEquals() const
{
    // Account names and addresses match without regard to case, as they always did.
    return m_ctx.Dialect().EqualsIgnoringCase(QStringLiteral("[Source]"), QStringLiteral("?"));
}

// Returns null when there is no connection, when the query fails or when no row has this
// reference, so callers must check for null before use.
std::shared_ptr<cTwitterRSSFeed> FeedStore::GetFeedSettings(qint32 Reference)
{
    LogTrace trace(QStringLiteral("cZezeDB:GetFeedSettings"), 10);
    if (!m_ctx.HasConnection()) {
        trace.Exit(QStringLiteral("No ZezeADO Connection"));
        return nullptr;
    }
    Recordset rs;
    if (!rs.Open(QStringLiteral("SELECT * FROM [TwitterRSSFeeds] WHERE [reference]=?"), *m_ctx.connection,
                 Recordset::adLockReadOnly, {Reference})) {
        trace.Exit(QStringLiteral("Failed to read the Feed settings - ") + rs.LastErrorDescription());
        return nullptr;
    }
    if (rs.IsEOF()) {
        trace.Exit(QStringLiteral("No Feed with Reference ") + QString::number(Reference));
        return nullptr;
    }
    auto feed = std::make_shared<cTwitterRSSFeed>();
    feed->Reference = rs.Fields(QStringLiteral("reference")).Int();
    // The stored integer is cast straight to the enum without checking its range.
    feed->FeedType = enCaptureFeedType(rs.Fields(QStringLiteral("FeedType")).Int());
    feed->source = rs.Fields(QStringLiteral("source")).Text();
    feed->Category = rs.Fields(QStringLiteral("Category")).Int();
    feed->Priority = rs.Fields(QStringLiteral("Priority")).Int();
    feed->LastStatusID = rs.Fields(QStringLiteral("LastStatusID")).Text();
    feed->LastRetrieval = rs.Fields(QStringLiteral("LastRetrieval")).Date();
    return feed;
}

// A Reference of zero or below adds a new row; a positive one edits that row and fails if it has
// gone. On any failure the problem is reported, unless the context is in silent mode, and false is
// returned.
bool FeedStore::SaveFeedSettings(const std::shared_ptr<cTwitterRSSFeed>& clsFeed)
{
    LogTrace trace(QStringLiteral("cZezeDB:SaveFeedSettings"), 5);
    if (!m_ctx.HasConnection()) {
        trace.Exit(QStringLiteral("No ZezeADO Connection"));
        return false;
    }
    if (!clsFeed) {
        trace.Exit(QStringLiteral("No Feed object supplied"));
        return false;
    }
    const QString what = QStringLiteral("saving the Feed settings");
    Recordset rs;
    // Negative references are folded to 0, so every non-positive reference takes the add-new
    // branch below.
    const qint32 reference = clsFeed->Reference > 0 ? clsFeed->Reference : 0;
    // The optimistic lock makes the recordset editable, both for AddNew and for changing the row
    // found.
    if (!rs.Open(QStringLiteral("SELECT * FROM [TwitterRSSFeeds] WHERE [reference]=?"), *m_ctx.connection,
                 Recordset::adLockOptimistic, {reference})) {
        ReportProblem(what, rs.LastErrorDescription(), m_ctx.silentMode);
        return false;
    }
    if (reference == 0) {
        if (!rs.AddNew()) {
            ReportProblem(what, rs.LastErrorDescription(), m_ctx.silentMode);
            return false;
        }
    } else if (rs.IsEOF()) {
        // Saving over a subscription that is gone would silently lose the edit.
        ReportProblem(what,
                      QStringLiteral("The Feed (Reference ") + QString::number(reference) +
                          QStringLiteral(") no longer exists"),
                      m_ctx.silentMode);
        return false;
    }
    // The && chain stops at the first field that cannot be set, leaving ok false and the remaining
    // fields untouched.
    bool ok = rs.setValue(QStringLiteral("FeedType"), qint32(clsFeed->FeedType)) &&
              rs.setValue(QStringLiteral("source"), clsFeed->source) &&
              rs.setValue(QStringLiteral("Category"), clsFeed->Category) &&
              rs.setValue(QStringLiteral("Priority"), clsFeed->Priority);
    // A subscription saved without a read date keeps the one it has.
    if (ok && clsFeed->LastRetrieval.isValid())
        ok = rs.setValue(QStringLiteral("LastRetrieval"), clsFeed->LastRetrieval);
    if (ok)
        ok = rs.setValue(QStringLiteral("LastStatusID"), clsFeed->LastStatusID);
    if (ok)
        ok = rs.Update();
    if (!ok) {
        ReportProblem(what, rs.LastErrorDescription(), m_ctx.silentMode);
        // Cancels only a pending add or edit, so the recordset is not left mid-edit after a failed
        // save.
        if (rs.editMode() != Recordset::adEditNone)
            rs.CancelUpdate();
        return false;
    }
    // The caller can go on editing (or check for duplicates) with the stored row.
    clsFeed->Reference = rs.Fields(QStringLiteral("reference")).Int();
    trace.Line(QStringLiteral("Feed Reference=") + QString::number(clsFeed->Reference));
    return true;
}

bool FeedStore::DeleteTwitterRSSFeedSettings(qint32 Reference)
{
    LogTrace trace(QStringLiteral("cZezeDB:DeleteTwitterRSSFeedSettings"), 5);
    if (!m_ctx.HasConnection()) {
        trace.Exit(QStringLiteral("No ZezeADO Connection"));
        return false;
    }
    // The capture's record of the subscription goes with it.
    Connection& conn = *m_ctx.connection;
    // The delete, ForgetFeed and Commit all run inside this transaction, and Commit is reached
    // only when every earlier step succeeded.
    Transaction tx(conn);
    // Execute returning 0 (no row with this reference) is not treated as a failure; only a
    // negative count is.
    if (!tx.IsActive() ||
        conn.Execute(QStringLiteral("DELETE FROM [TwitterRSSFeeds] WHERE [reference] = ?"), {Reference}) < 0 ||
        !CaptureStore(m_ctx).ForgetFeed(Reference) || !tx.Commit()) {
        ReportProblem(QStringLiteral("deleting the Feed Settings"), conn.LastErrorDescription(), m_ctx.silentMode);
        return false;
    }
    return true;
}

// Returns the feed's category, 0 when the source has no subscription or on any failure. A read
// error is logged, shown in a message box unless the context is silent, and then logged again with
// the 0 it falls back to.
qint16 FeedStore::categoryFor(enCaptureFeedType type, const QString& value)
{
    LogTrace trace(type == enTwitter ? QStringLiteral("cZezeDB:GetTwitterUserCategoryFromScreenName")
                                     : QStringLiteral("cZezeDB:GetRSSFeedCategoryFromURL"),
                   10);
    qint16 category = 0;
    QString error;
    if (!feedNumber(QStringLiteral("category"), type, value, trace, category, error)) {
        // feedNumber leaves error empty only when there is no connection, and it has already
        // written that to the trace.
        if (error.isEmpty())
            return 0; // no connection
        const QString message = (type == enTwitter ? QStringLiteral("Error retrieving category for '")
                                                   : QStringLiteral("Error retrieving RSS category for '")) +
                                lookupSource(type, value) + QStringLiteral("' : ") + error;
        WriteDebugLog(message, 5);
        if (!m_ctx.silentMode)
            ShowMessage(message, MsgButtons::OK, MsgIcon::Exclamation);
        WriteDebugLog((type == enTwitter ? QStringLiteral("Category error.  Twitter user category:")
                                         : QStringLiteral("Category error.  RSS feed category:")) +
                          QString::number(0),
                      5);
        return 0;
    }
    return category;
}

// Unlike categoryFor, a read error is only written to the trace, never shown; the result is 0 for
// every failure and for an unknown source.
qint16 FeedStore::priorityFor(enCaptureFeedType type, const QString& value)
{
    LogTrace trace(type == enTwitter ? QStringLiteral("cZezeDB:GetStoryPriorityFromTwitterUser")
                                     : QStringLiteral("cZezeDB:GetStoryPriorityFromRSSFeed"),
                   10);
    qint16 priority = 0;
    QString error;
    if (!feedNumber(QStringLiteral("priority"), type, value, trace, priority, error) && !error.isEmpty())
        trace.Exit(QStringLiteral("Failed - ") + error);
    return priority;
}

// number is zeroed first, so every path, failure or no matching row, leaves it at 0.
bool FeedStore::feedNumber(const QString& column, enCaptureFeedType type, const QString& value, LogTrace& trace,
                           qint16& number, QString& error)
{
    number = 0;
    if (!m_ctx.HasConnection()) {
        trace.Exit(QStringLiteral("No ZezeADO Connection"));
        return false;
    }
    // The type is part of the condition: an account and a feed may share a source text.
    Recordset rs;
    // column is spliced into the SQL text, while the type and the normalised source are bound in
    // the order of their placeholders.
    if (!rs.Open(QStringLiteral("SELECT [") + column +
                     QStringLiteral("] FROM [TwitterRSSFeeds] WHERE [FeedType] = ? AND ") + sourceEquals(),
                 *m_ctx.connection, Recordset::adLockReadOnly, {qint32(type), lookupSource(type, value)})) {
        error = rs.LastErrorDescription();
        // A generic reason is substituted so that a failed query always leaves error non-empty,
        // which callers use to tell it apart from having no connection.
        if (error.isEmpty())
            error = QStringLiteral("the query failed");
        return false;
    }
    // Only the first matching row is read, and its value is truncated to qint16.
    if (!rs.IsEOF())
        number = qint16(rs.Fields(0).Int());
    return true;
}

qint16 FeedStore::GetTwitterUserCategoryFromScreenName(const QString& ScreenName)
{
    return categoryFor(enTwitter, ScreenName);
}

qint16 FeedStore::GetRSSFeedCategoryFromURL(const QString& URL)
{
    return categoryFor(enRSS, URL);
}

qint16 FeedStore::GetStoryPriorityFromTwitterUser(const QString& ScreenName)
{
    return priorityFor(enTwitter, ScreenName);
}

qint16 FeedStore::GetStoryPriorityFromRSSFeed(const QString& URL)
{
    return priorityFor(enRSS, URL);
}

// The reference of the Sources row named "@Twitter", or 0 with no connection, a failed query or no
// such row.
qint32 FeedStore::GetTwitterSourceReference()
{
    if (!m_ctx.HasConnection())
        return 0;
    Recordset rs;
    if (!rs.Open(QStringLiteral("SELECT [ItemNumber] FROM [Sources] WHERE [name]='@Twitter'"), *m_ctx.connection) ||
        rs.IsEOF())
        return 0;
    return rs.Fields(0).Int();
}

bool FeedStore::UpdateTwitterRSSFeedLastRetrieved(const QString& source, const QString& lastID,
                                                  const QDateTime& lastDate, enCaptureFeedType FeedType)
{
    LogTrace trace(QStringLiteral("cZezeDB:UpdateTwitterRSSFeedLastRetrieved"), 10);
    if (!m_ctx.HasConnection()) {
        trace.Exit(QStringLiteral("No ZezeADO Connection"));
        return false;
    }
    // For RSS the scheme is removed wherever it appears, so this source can differ from the one
    // the look-ups would compare.
    const QString normalised = FeedType == enTwitter ? twitterSource(source) : rssUpdateSource(source);
    // The condition compares only the source, not FeedType, so every row whose source matches, of
    // either type, is updated.
    if (m_ctx.connection->Execute(QStringLiteral("UPDATE [TwitterRSSFeeds] SET LastStatusID = ?, LastRetrieval=? "
                                                 "WHERE ") +
                                      sourceEquals(),
                                  {lastID, lastDate, normalised}) < 0) {
        ReportProblem(QStringLiteral("updating the Last Status information for ") + normalised,
                      m_ctx.connection->LastErrorDescription(), m_ctx.silentMode);
        return false;
    }
    return true;
}

// Counts rows of the same type and source other than Reference, so editing a subscription does not
// find itself; a new one passes 0. A failed query also yields false.
bool FeedStore::subscribedTo(enCaptureFeedType type, qint32 Reference, const QString& value)
{
    if (!m_ctx.HasConnection())
        return false;
    Recordset rs;
    if (!rs.Open(QStringLiteral("SELECT COUNT(reference) FROM [TwitterRSSFeeds] WHERE [feedtype] = ? AND ") +
                     sourceEquals() + QStringLiteral(" AND [reference] <> ?"),
                 *m_ctx.connection, Recordset::adLockReadOnly, {qint32(type), lookupSource(type, value), Reference}) ||
        rs.IsEOF())
        return false;
    // COUNT is read as a 64-bit value before the comparison, so it is not narrowed to an int.
    return rs.Fields(0).Value().toLongLong() > 0;
}

bool FeedStore::TwitterUsernameSubscribedTo(qint32 Reference, const QString& Username)
{
    return subscribedTo(enTwitter, Reference, Username);
}

bool FeedStore::RSSFeedSubscribedTo(qint32 Reference, const QString& URL)
{
    return subscribedTo(enRSS, Reference, URL);
}

} // namespace zeze
