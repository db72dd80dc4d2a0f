#pragma once
// Published pages and feeds read by the tools that will read them: libxml2's XML
// parser and Debian's rapper for the feed, libxml2's HTML parser for pages, and
// headless Chromium for what a visitor's browser does.
#include "core/Text.h"

#include <QByteArray>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <functional>

namespace zeze::test {

// Empty when the bytes are a well-formed XML document (namespaces checked too);
// else libxml2's first complaint.
inline QString XmlProblem(const QByteArray& bytes)
{
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    xmlDocPtr doc = xmlCtxtReadMemory(ctxt, bytes.constData(), int(bytes.size()), "feed.xml", nullptr,
                                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    QString problem;
    if (!doc || !ctxt->wellFormed || !ctxt->nsWellFormed) {
        const xmlError* e = xmlCtxtGetLastError(ctxt);
        problem = e && e->message ? QString::fromUtf8(e->message).trimmed() : QStringLiteral("not well-formed");
        if (e)
            problem += QStringLiteral(" (line ") + QString::number(e->line) + QLatin1Char(')');
    }
    xmlFreeDoc(doc);
    xmlFreeParserCtxt(ctxt);
    return problem;
}

// Runs a program; its exit code (-1 when it did not run or finish), output and errors.
struct ToolRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

inline ToolRun RunProgram(const QString& program, const QStringList& args, int timeoutMs = 60000)
{
    ToolRun r;
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(10000)) {
        r.err = (program + QStringLiteral(" did not start: ") + p.errorString()).toUtf8();
        return r;
    }
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(5000);
        r.err = program.toUtf8() + " did not finish";
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// Empty when Debian's RDF parser reads the feed file as RDF/XML without an error
// or a warning; else what it said.
inline QString RapperProblem(const QString& feedFile)
{
    const ToolRun r =
        RunProgram(QStringLiteral("rapper"), {QStringLiteral("-q"), QStringLiteral("-i"), QStringLiteral("rdfxml"),
                                              QStringLiteral("-o"), QStringLiteral("ntriples"), feedFile});
    if (r.exitCode != 0 || !r.err.trimmed().isEmpty())
        return QStringLiteral("rapper exit ") + QString::number(r.exitCode) + QStringLiteral(": ") +
               QString::fromUtf8(r.err).trimmed();
    if (r.out.trimmed().isEmpty())
        return QStringLiteral("rapper read no triples");
    return {};
}

// What a page holds that could run in a browser: script elements, on* attributes
// and javascript: or vbscript: addresses, as found by libxml2's HTML parser.
inline QStringList RunnableInPage(const QByteArray& page)
{
    QStringList found;
    htmlDocPtr doc = htmlReadMemory(page.constData(), int(page.size()), nullptr, nullptr,
                                    HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    if (!doc)
        return {QStringLiteral("unparsable page")};
    std::function<void(xmlNode*)> walk = [&](xmlNode* n) {
        for (; n; n = n->next) {
            if (n->type != XML_ELEMENT_NODE)
                continue;
            const QString name = QString::fromUtf8(reinterpret_cast<const char*>(n->name)).toLower();
            if (name == QLatin1String("script"))
                found << QStringLiteral("script element");
            for (xmlAttr* a = n->properties; a; a = a->next) {
                const QString attr = QString::fromUtf8(reinterpret_cast<const char*>(a->name)).toLower();
                xmlChar* v = xmlNodeListGetString(doc, a->children, 1);
                QString value = v ? QString::fromUtf8(reinterpret_cast<const char*>(v)) : QString();
                xmlFree(v);
                if (attr.startsWith(QLatin1String("on")))
                    found << (name + QLatin1Char(' ') + attr);
                // Text attributes (alt, title) may say "javascript:"; addresses may not be one.
                value.remove(QRegularExpression(QStringLiteral("[\\x00-\\x20]")));
                const bool address = attr == QLatin1String("href") || attr == QLatin1String("src") ||
                                     attr == QLatin1String("action") || attr == QLatin1String("formaction") ||
                                     attr == QLatin1String("data") || attr == QLatin1String("cite") ||
                                     attr == QLatin1String("background") || attr == QLatin1String("poster");
                if (address && (value.contains(QLatin1String("javascript:"), Qt::CaseInsensitive) ||
                                value.contains(QLatin1String("vbscript:"), Qt::CaseInsensitive)))
                    found << (name + QLatin1Char(' ') + attr + QLatin1Char('=') + value);
            }
            walk(n->children);
        }
    };
    walk(xmlDocGetRootElement(doc));
    xmlFreeDoc(doc);
    return found;
}

// The text a reader sees in a page, blanks collapsed.
inline QString VisibleText(const QByteArray& page)
{
    return HtmlToPlainText(QString::fromLatin1(page)).simplified();
}

// The document headless Chromium holds after loading the page (scripts run, images
// tried), or empty with the reason in error.
inline QString ChromiumDom(const QString& pageFile, QString* error)
{
    QTemporaryDir profile;
    const ToolRun r =
        RunProgram(QStringLiteral("chromium"),
                   {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                    QStringLiteral("--disable-quic"), QStringLiteral("--no-first-run"),
                    QStringLiteral("--disable-background-networking"), QStringLiteral("--disable-component-update"),
                    QStringLiteral("--disable-sync"), QStringLiteral("--user-data-dir=") + profile.path(),
                    QStringLiteral("--virtual-time-budget=3000"), QStringLiteral("--dump-dom"),
                    QStringLiteral("file://") + pageFile},
                   120000);
    if (r.exitCode != 0 || r.out.isEmpty()) {
        if (error)
            *error = QStringLiteral("chromium exit ") + QString::number(r.exitCode) + QStringLiteral(": ") +
                     QString::fromUtf8(r.err.right(2000));
        return {};
    }
    return QString::fromUtf8(r.out);
}

} // namespace zeze::test
