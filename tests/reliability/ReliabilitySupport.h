#pragma once
// Shared pieces of the reliability tests: an opened cZezeDB per backend, the
// table of hostile texts, and child processes (the test program re-executed
// with a gtest filter and ZEZE_RELIABILITY_ROLE naming what the child does).
#include "support/db/ZezeDbTest.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <vector>

namespace zeze::test {

struct HostileText {
    const char* name;
    QString text;
};

// Texts that have broken SQL built as text somewhere at some time. NUL is
// listed separately: the stores strip it (see NulIsStripped).
inline const std::vector<HostileText>& HostileTexts()
{
    static const std::vector<HostileText> texts = [] {
        std::vector<HostileText> t;
        t.push_back({"quotes", QStringLiteral("O'Brien said \"it's\" ''twice'' `tick`")});
        t.push_back({"inject_drop", QStringLiteral("x'); DROP TABLE [Sentinel]; --")});
        t.push_back({"inject_or", QStringLiteral("' OR '1'='1")});
        t.push_back({"inject_dq", QStringLiteral("\" OR \"\"=\"; DELETE FROM Stories; --")});
        t.push_back({"brackets", QStringLiteral("[draft] (v2) {x} [^a-z] [%]")});
        t.push_back({"wildcards", QStringLiteral("100% sure_thing %_ %%")});
        t.push_back({"semicolons", QStringLiteral("a; b;; DELETE FROM [Sentinel];")});
        t.push_back({"comments", QStringLiteral("-- not a comment /* nor this */ */ /*")});
        t.push_back({"backslash", QStringLiteral("C:\\news\\ \\' \\\\ \\0 $1 $$x$$")});
        t.push_back({"nonlatin", QString::fromUtf8("Ünïcödé Ελληνικά Русский 日本語 العربية \xF0\x9F\x8E\x99")});
        t.push_back({"control", QStringLiteral("tab\there") + QChar(1) + QChar(31) + QChar(127) + QStringLiteral(" end")});
        t.push_back({"linebreaks", QStringLiteral("line1\r\nline2\nline3\r")});
        t.push_back({"question", QStringLiteral("? ?? :name @p1 %s {0}")});
        t.push_back({"near_limit", QString(240, QLatin1Char('y')) + QStringLiteral("'%_[;--")});
        return t;
    }();
    return texts;
}

// The role this process was started in ("" for the normal test run).
inline QString ChildRole() { return qEnvironmentVariable("ZEZE_RELIABILITY_ROLE"); }

// Starts this test program again running only `filter`, with env added.
inline std::unique_ptr<QProcess> StartChild(const QString& filter, const QMap<QString, QString>& env)
{
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (auto it = env.begin(); it != env.end(); ++it)
        e.insert(it.key(), it.value());
    p->setProcessEnvironment(e);
    p->setProcessChannelMode(QProcess::MergedChannels);
    p->start(QCoreApplication::applicationFilePath(),
             {QStringLiteral("--gtest_filter=") + filter, QStringLiteral("--gtest_brief=1")});
    return p;
}

// A count scaled by ZEZE_RELIABILITY_SCALE (a factor; 1 = the default size).
inline int Scaled(int count)
{
    bool ok = false;
    const double f = qEnvironmentVariable("ZEZE_RELIABILITY_SCALE").toDouble(&ok);
    return ok && f > 0 ? qMax(1, int(count * f)) : count;
}

// A cZezeDB opened on a fresh database, every table built.
class OpenDbTest : public OpenZezeDbTest {
protected:
    OpenDbTest() : OpenZezeDbTest(true) {}
    qint64 count(const QString& sql) { return ZezeDbTest::count(conn(), sql); }
    qint64 count(const QString& sql, const QVariantList& params)
    {
        Recordset rs;
        if (!rs.Open(sql, conn(), Recordset::adLockReadOnly, params) || rs.IsEOF())
            return -1;
        return rs.Fields(0).Value().toLongLong();
    }
};

} // namespace zeze::test
