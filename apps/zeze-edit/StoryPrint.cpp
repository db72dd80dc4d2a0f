/*
 * Builds a printable QTextDocument from one story and sends it to a printer. Document writes the
 * title as a heading, then a line of read, audio and total times, then labelled lines for dates,
 * author, category, priority, reference, carts and out-cue, and last the air text as paragraphs.
 * Print checks the printer, and for PDF output the target file, before building the document
 * through Document and printing it. The database is optional: without it category and priority are
 * left out and carts use only the story's own titles and durations.
 */
#include "StoryPrint.h"

#include "TextHtml.h"

#include "components/directory/clsCategories.h"
#include "components/directory/clsCategory.h"
#include "components/playout/clsHDItem.h"
#include "components/playout/clsHDItems.h"
#include "components/playout/clsPlayoutSysAudio.h"
#include "core/DateText.h"
#include "db/cZezeDB.h"
#include "model/cZezeStory.h"

#include <QFile>
#include <QPrinter>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace zezeedit {

using namespace zeze;

namespace {

QString when(const QDateTime& d)
{
    return FormatDate(d, QStringLiteral("ddd dd mmm yyyy hh:nn"));
}

// A real date: the zero date and the editor's "none" (1 January 1900) print as nothing.
bool isSet(const QDateTime& d)
{
    return d.isValid() && d.date().year() > 1900;
}

QString categoryName(clsCategories* list, qint16 number)
{
    // Falls back to the number itself when there is no list or no entry, so category 7 with no
    // entry prints as "7".
    const auto node = list ? list->Item(number) : nullptr;
    return node ? node->Description() : QString::number(number);
}

} // namespace

std::unique_ptr<QTextDocument> StoryPrint::Document(const cZezeStory& story, cZezeDB* db)
{
    auto doc = std::make_unique<QTextDocument>();
    doc->setDocumentMargin(0);
    QTextCursor c(doc.get());

    QTextCharFormat plain;
    plain.setFontPointSize(10);
    QTextCharFormat label = plain;
    label.setFontWeight(QFont::Bold);
    QTextCharFormat heading;
    heading.setFontPointSize(16);
    heading.setFontWeight(QFont::Bold);
    QTextBlockFormat spaced;
    spaced.setTopMargin(12);

    c.setCharFormat(heading);
    c.insertText(story.Title().trimmed().isEmpty() ? QStringLiteral("(no title)") : story.Title(), heading);

    // Rows with an empty value are skipped, so unset dates, a missing database and an empty cart
    // list leave no row at all.
    auto line = [&](const QString& name, const QString& value) {
        if (value.isEmpty())
            return;
        c.insertBlock(QTextBlockFormat(), plain);
        c.insertText(name + QStringLiteral(": "), label);
        c.insertText(value, plain);
    };

    // The times a presenter and an editor look for first.
    std::shared_ptr<clsPlayoutSysAudio> playout = db ? db->PlayoutSysAudio() : nullptr;
    // Only positive durations are summed; a cart with zero or negative seconds adds nothing and
    // shows no duration in its text.
    float audio = 0;
    QStringList carts;
    if (clsHDItems* items = story.HDItems()) {
        // The items are numbered from 1 through Count inclusive; null items are skipped.
        for (qint32 i = 1; i <= items->Count(); ++i) {
            const auto item = items->Item(i);
            if (!item)
                continue;
            // The playout system's current item for the same reference wins, so title and duration
            // follow the audio as it is now; the story's stored copy is used only when there is no
            // playout or no match.
            const auto live = playout ? playout->GetHDItem(item->HDReference()) : nullptr;
            const QString title = live ? live->Title() : item->Title();
            const float seconds = live ? live->Duration() : item->Duration();
            if (seconds > 0)
                audio += seconds;
            // For example, a cart "A1" titled "News" with 35 seconds prints as "A1 News (" plus
            // FormatDuration(35) plus ")".
            QString text = item->HDReference();
            if (!title.isEmpty())
                text += QStringLiteral(" ") + title;
            if (seconds > 0)
                text += QStringLiteral(" (") + FormatDuration(seconds) + QLatin1Char(')');
            carts << text;
        }
    }
    const float read = story.ReadDuration();
    c.insertBlock(spaced, plain);
    c.insertText(QStringLiteral("Read: "), label);
    c.insertText(FormatDuration(read), plain);
    c.insertText(QStringLiteral("   Audio: "), label);
    c.insertText(FormatDuration(audio), plain);
    c.insertText(QStringLiteral("   Total: "), label);
    // Total is read plus audio: 40 seconds of reading and 35 of audio give FormatDuration(75).
    c.insertText(FormatDuration(read + audio), plain);

    // isSet turns the zero date and 1900 into an empty value, which line() then drops.
    line(QStringLiteral("Created"), isSet(story.Created()) ? when(story.Created()) : QString());
    line(QStringLiteral("Last modified"), isSet(story.LastModified()) ? when(story.LastModified()) : QString());
    line(QStringLiteral("Start"), isSet(story.StartDate()) ? when(story.StartDate()) : QString());
    line(QStringLiteral("End"), isSet(story.EndDate()) ? when(story.EndDate()) : QString());
    line(QStringLiteral("Kill"), isSet(story.KillDate()) ? when(story.KillDate()) : QString());
    line(QStringLiteral("Author"), story.Author());
    line(QStringLiteral("Category"), db ? categoryName(db->StoryCategories(), story.Category()) : QString());
    line(QStringLiteral("Priority"), db ? categoryName(db->StoryPriorities(), story.Priority()) : QString());
    // Zero and negative references are left out.
    if (story.Reference() > 0)
        line(QStringLiteral("Reference"), QString::number(story.Reference()));
    line(QStringLiteral("Carts"), carts.join(QStringLiteral(", ")));
    line(QStringLiteral("Out-cue"), story.OutCue());

    // The air text, paragraph by paragraph, a little larger for reading aloud.
    QTextCharFormat body;
    body.setFontPointSize(13);
    QTextBlockFormat paragraph;
    paragraph.setTopMargin(8);
    // An HTML body is reduced to plain text first, so that the split on newlines finds its
    // paragraphs.
    const QString text = TextHtml::LooksLikeHtml(story.Body()) ? TextHtml::PlainText(story.Body()) : story.Body();
    bool first = true;
    for (const QString& p : text.split(QLatin1Char('\n'))) {
        QTextBlockFormat f = paragraph;
        // Only the first paragraph gets the larger gap, which sets the air text apart from the
        // labelled rows.
        if (first)
            f.setTopMargin(20);
        first = false;
        c.insertBlock(f, body);
        c.insertText(p, body);
    }
    return doc;
}

bool StoryPrint::Print(const cZezeStory& story, cZezeDB* db, QPrinter& printer)
{
    // An invalid printer fails before any document is built.
    if (!printer.isValid())
        return false;
    // print() says nothing when the file cannot be written: find out first.
    if (printer.outputFormat() == QPrinter::PdfFormat) {
        QFile out(printer.outputFileName());
        // An empty file name, or one that cannot be opened for writing, makes Print return false
        // instead of a silent failed print.
        if (printer.outputFileName().isEmpty() || !out.open(QIODevice::WriteOnly))
            return false;
    }
    std::unique_ptr<QTextDocument> doc = Document(story, db);
    doc->setMetaInformation(QTextDocument::DocumentTitle, story.Title());
    printer.setDocName(story.Title());
    doc->print(&printer);
    // Success is read from the printer's state after printing, since print() itself returns
    // nothing.
    return printer.printerState() != QPrinter::Error;
}

} // namespace zezeedit
