#pragma once
// A story on paper (or in a PDF): title, its dates and times, carts and
// out-cue, then the air text. The texts go in as text, never as markup, so
// what was typed is what is printed.
#include <QString>

#include <memory>

class QPrinter;
class QTextDocument;

namespace zeze {
class cZezeDB;
class cZezeStory;
} // namespace zeze

namespace zezeedit {

class StoryPrint {
public:
    // The page as a document; the carts' titles and lengths come from the
    // playout system the database is linked to.
    static std::unique_ptr<QTextDocument> Document(const zeze::cZezeStory& story, zeze::cZezeDB* db);
    // Prints to the printer as set up (a printer, or a PDF file). False when
    // the printer could not start (no such printer, a PDF that cannot be written).
    static bool Print(const zeze::cZezeStory& story, zeze::cZezeDB* db, QPrinter& printer);
};

} // namespace zezeedit
