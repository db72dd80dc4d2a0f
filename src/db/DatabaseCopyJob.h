#pragma once
// Copies a whole news database into another one, for example an embedded
// newsroom onto a PostgreSQL server. The target's tables are made from the
// schema (not from the source), every table of the schema is copied row by row
// with its keys, so references between items stay as they were, and the
// auto-numbered keys then continue past the copied ones. Row counts are
// compared on both sides at the end.
//
// The target is written in one transaction: a failed or cancelled copy leaves
// it without a row. The source is held under its write lock (SQLite) for the
// whole copy, so nothing another workstation commits meanwhile is left behind;
// such a save waits, or fails visibly, instead.
//
// A target that already holds rows is refused unless replaceTarget is set; its
// rows are then deleted in the same transaction. A source with tables or
// columns that the schema does not know (a newer version) is refused, so
// nothing is dropped silently.
#include "core/Export.h"
#include "core/Job.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace zeze {

class Connection;
class Recordset;

class ZEZE_EXPORT DatabaseCopyJob : public Job {
    Q_OBJECT
public:
    struct TableCount {
        QString table;
        qint64 sourceRows = 0;
        qint64 targetRows = 0;
    };

    DatabaseCopyJob(Connection& source, Connection& target, bool replaceTarget, QObject* parent = nullptr);
    ~DatabaseCopyJob() override;

    static constexpr int kSliceRows = 500;

    // Each table in copy order, filled as the copy goes; targetRows is the
    // count read back after the commit.
    const QList<TableCount>& Tables() const { return m_tables; }
    qint64 RowsCopied() const { return m_copied; }
    // The copy was refused because the target held rows and replaceTarget was off.
    bool TargetNotEmpty() const { return m_targetNotEmpty; }

signals:
    void TableCopied(const QString& table, qint64 rows);

protected:
    void DoStart() override;

private:
    bool prepare();
    bool step();
    void finish();
    bool fail(const QString& text);
    bool openTable();
    qint64 lastNumber(const QString& table) const;
    bool tableDone();

    Connection& m_source;
    Connection& m_target;
    bool m_replace;
    QStringList m_names;
    QList<TableCount> m_tables;
    int m_table = -1;
    QStringList m_columns; // of the table in hand
    QString m_insert;
    std::unique_ptr<Recordset> m_rows;
    qint64 m_total = 0;
    qint64 m_copied = 0;
    bool m_sourceLocked = false;
    bool m_targetOpen = false;
    bool m_targetNotEmpty = false;
    QString m_error;
};

} // namespace zeze
