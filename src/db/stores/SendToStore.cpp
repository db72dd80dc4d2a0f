/*
 * Reads and writes the send-to locations in the SendTo table over the shared connection. fromRow
 * turns the current row of a recordset into a cSendTo, and each read goes through it; the
 * description lookup first finds a reference and then loads the row through GetSendToLocation.
 * SaveSendToLocations replaces the whole table in one transaction: it deletes every row, adds each
 * location, commits, and only then writes the new references back into the objects. Each method
 * gives an empty list, null or false when there is no connection or a statement fails.
 */
#include "db/stores/SendToStore.h"

#include "db/DbContext.h"
#include "db/ado/Connection.h"
#include "db/ado/Recordset.h"

#include "model/cSendTo.h"

#include "core/Log.h"

#include <vector>

namespace zeze {

namespace {

// Columns are read by name, so the column order of the SELECT * queries does not matter; the
// ItemType and FileType integers are cast straight to their enums.
std::shared_ptr<cSendTo> fromRow(const Recordset& rs)
{
    auto location = std::make_shared<cSendTo>();
    location->setReference(rs.Fields(QStringLiteral("Reference")).Int());
    location->setDescription(rs.Fields(QStringLiteral("Description")).Text());
    location->setItemType(enZezeItemType(rs.Fields(QStringLiteral("ItemType")).Int()));
    location->setFileType(enSendToFileType(rs.Fields(QStringLiteral("FileType")).Int()));
    location->setFormatString(rs.Fields(QStringLiteral("FormatString")).Text());
    location->setFilepath(rs.Fields(QStringLiteral("FilePath")).Text());
    location->setFilenamePrefix(rs.Fields(QStringLiteral("FilenamePrefix")).Text());
    location->setFilenameFormat(rs.Fields(QStringLiteral("FilenameFormat")).Text());
    location->setFilenameSuffix(rs.Fields(QStringLiteral("FilenameSuffix")).Text());
    return location;
}

} // namespace

QList<std::shared_ptr<cSendTo>> SendToStore::GetSendToLocations(enZezeItemType ItemType)
{
    LogTrace trace(QStringLiteral("cZezeDB:GetSendToLocations"), 10);
    QList<std::shared_ptr<cSendTo>> result;
    if (!m_ctx.HasConnection()) {
        trace.Exit(QStringLiteral("No ADO Connection"));
        return result;
    }
    QString sql = QStringLiteral("SELECT * FROM [SendTo]");
    QVariantList parameters;
    // nitUnknown means no filter, so every location of every item type is listed.
    if (ItemType != nitUnknown) {
        sql += QStringLiteral(" WHERE ItemType=?");
        parameters << qint32(ItemType);
    }
    // Alphabetical as users read it, whatever the backend's collation.
    sql += QStringLiteral(" ORDER BY LOWER(Description), Description, Reference");
    Recordset rs;
    if (!rs.Open(sql, *m_ctx.connection, Recordset::adLockReadOnly, parameters)) {
        trace.Exit(QStringLiteral("Failed - ") + rs.LastErrorDescription());
        return result;
    }
    while (!rs.IsEOF()) {
        result.append(fromRow(rs));
        rs.MoveNext();
    }
    return result;
}

std::shared_ptr<cSendTo> SendToStore::GetSendToLocationByDescription(const QString& SendToDescription)
{
    LogTrace trace(QStringLiteral("cZezeDB:GetSendToLocationByDescription"), 10);
    if (!m_ctx.HasConnection()) {
        trace.Exit(QStringLiteral("No ADO Connection"));
        return nullptr;
    }
    // Only the reference is kept past this block, so this recordset is closed before
    // GetSendToLocation opens its own.
    qint32 reference = 0;
    {
        Recordset rs;
        // Descriptions are names people type: matched without regard to case, as
        // they always were; an exact match wins over one that differs in case.
        const SqlDialect& d = m_ctx.Dialect();
        if (!rs.Open(QStringLiteral("SELECT Reference FROM [SendTo] WHERE ") +
                         d.EqualsIgnoringCase(QStringLiteral("Description"), QStringLiteral("?")) +
                         QStringLiteral(" ORDER BY CASE WHEN Description=? THEN 0 ELSE 1 END, Reference"),
                     *m_ctx.connection, Recordset::adLockReadOnly, {SendToDescription, SendToDescription})) {
            trace.Exit(QStringLiteral("Failed - ") + rs.LastErrorDescription());
            return nullptr;
        }
        // No description matched: null is returned without a trace exit message, unlike a failed
        // query.
        if (rs.IsEOF())
            return nullptr;
        reference = rs.Fields(0).Int();
    }
    // A second query loads the full row; if that row is gone by then, the result is null.
    return GetSendToLocation(reference);
}

std::shared_ptr<cSendTo> SendToStore::GetSendToLocation(qint32 Reference)
{
    LogTrace trace(QStringLiteral("cZezeDB:GetSendToLocation"), 10);
    if (!m_ctx.HasConnection()) {
        trace.Exit(QStringLiteral("No ADO Connection"));
        return nullptr;
    }
    Recordset rs;
    if (!rs.Open(QStringLiteral("SELECT * FROM [SendTo] WHERE Reference=?"), *m_ctx.connection,
                 Recordset::adLockReadOnly, {Reference})) {
        trace.Exit(QStringLiteral("Failed - ") + rs.LastErrorDescription());
        return nullptr;
    }
    // No row has this reference.
    if (rs.IsEOF())
        return nullptr;
    return fromRow(rs);
}

bool SendToStore::SaveSendToLocations(const QList<std::shared_ptr<cSendTo>>& Locations)
{
    LogTrace trace(QStringLiteral("cZezeDB:SaveSendToLocations"), 5);
    if (!m_ctx.HasConnection()) {
        trace.Exit(QStringLiteral("No ADO Connection"));
        return false;
    }
    if (!m_ctx.databaseInfo) {
        trace.Exit(QStringLiteral("No DBInfo"));
        return false;
    }
    Connection& connection = *m_ctx.connection;
    const bool silent = m_ctx.silentMode;

    trace.Line(QStringLiteral("DB:BeginTrans"));
    // A depth of 0 means no transaction was begun; nothing has been changed yet, so there is
    // nothing to roll back.
    if (connection.BeginTrans() == 0) {
        ReportProblem(QStringLiteral("beginning a Transaction to save SendTo Locations"),
                      connection.LastErrorDescription(), silent);
        trace.Exit(QStringLiteral("Failed to begin a Transaction"));
        return false;
    }
    // Every failure after this point rolls back, which also restores the rows removed by the
    // DELETE below.
    auto rollback = [&](const QString& line) {
        trace.Line(line);
        connection.RollbackTrans();
    };

    trace.Line(QStringLiteral("Remove existing SendTo Locations"));
    // Only a negative count is a failure; deleting from an already empty table returns 0 and goes
    // on.
    if (connection.Execute(QStringLiteral("DELETE FROM [SendTo]")) < 0) {
        ReportProblem(QStringLiteral("removing all the existing Send To Locations from the Database"),
                      connection.LastErrorDescription(), silent);
        rollback(QStringLiteral("DB:RollbackTrans"));
        trace.Exit(QStringLiteral("Failed to delete existing SendTo"));
        return false;
    }

    // References are handed to the objects only once the whole set is stored, so a
    // failed save leaves them describing the rows that are still there.
    std::vector<qint32> references;
    references.reserve(size_t(Locations.size()));
    {
        trace.Line(QStringLiteral("Creating new Dynamic Recordset"));
        Recordset rs;
        // This recordset is opened with optimistic locking only as a place to add rows through
        // AddNew; the rows it selects are not read.
        if (!rs.Open(QStringLiteral("SELECT * FROM [SendTo] WHERE Reference=0"), connection,
                     Recordset::adLockOptimistic)) {
            ReportProblem(QStringLiteral("saving the Send-To Locations to the database"), rs.LastErrorDescription(),
                          silent);
            rollback(QStringLiteral("DB:Rollback"));
            return false;
        }
        for (const auto& location : Locations) {
            // A null entry fails the whole save, reported as "No Send-To Location object", and
            // rolls back every row added before it.
            bool ok = location && rs.AddNew();
            if (ok)
                ok = rs.setValue(QStringLiteral("Description"), location->Description()) &&
                     rs.setValue(QStringLiteral("ItemType"), qint32(location->ItemType())) &&
                     rs.setValue(QStringLiteral("FileType"), qint32(location->FileType())) &&
                     rs.setValue(QStringLiteral("FormatString"), location->FormatString()) &&
                     rs.setValue(QStringLiteral("FilePath"), location->Filepath()) &&
                     rs.setValue(QStringLiteral("FilenamePrefix"), location->FilenamePrefix()) &&
                     rs.setValue(QStringLiteral("FilenameFormat"), location->FilenameFormat()) &&
                     rs.setValue(QStringLiteral("FilenameSuffix"), location->FilenameSuffix());
            if (ok) {
                trace.Line(QStringLiteral("DB:Update"));
                ok = rs.Update();
            }
            if (!ok) {
                const QString description = location ? location->Description() : QString();
                ReportProblem(
                    QStringLiteral("saving the Send-To Location '") + description + QStringLiteral("' to the database"),
                    location ? rs.LastErrorDescription() : QStringLiteral("No Send-To Location object"), silent);
                // A row begun with AddNew is cancelled before the recordset closes, so it is not
                // written as the recordset is torn down; the rollback then undoes the rest.
                if (rs.editMode() != Recordset::adEditNone)
                    rs.CancelUpdate();
                rs.Close();
                rollback(QStringLiteral("DB:Rollback"));
                trace.Exit(QStringLiteral("Failed to save '") + description + QLatin1Char('\''));
                return false;
            }
            // The reference is read back after Update because the database assigns it; it is only
            // stored in the list for now.
            const qint32 reference = rs.Fields(QStringLiteral("Reference")).Int();
            trace.Line(QStringLiteral("New Reference=") + QString::number(reference));
            references.push_back(reference);
        }
    }

    trace.Line(QStringLiteral("DB:CommitTrans"));
    // A failed commit leaves the references unassigned, so the objects keep the references they
    // had before the save.
    if (!connection.CommitTrans()) {
        ReportProblem(QStringLiteral("saving the Send-To Locations to the database"), connection.LastErrorDescription(),
                      silent);
        trace.Exit(QStringLiteral("Failed to commit"));
        return false;
    }
    // references has one entry per location, since every entry either pushed one or returned; for
    // three locations saved as 41, 42 and 43, the first object gets 41, the second 42 and the
    // third 43.
    for (qsizetype i = 0; i < Locations.size(); ++i)
        Locations[i]->setReference(references[size_t(i)]);
    return true;
}

} // namespace zeze
