#pragma once
// Entry points shared by the libFuzzer targets (fuzz/Main.cpp, clang, ZEZE_FUZZ)
// and the plain test that feeds every seed file through them (test_reliability).
// Each takes raw bytes, calls the routine under test and checks what must hold
// whatever the input; a broken rule aborts.
#include <cstddef>
#include <cstdint>

namespace zeze::fuzz {

using Entry = int (*)(const uint8_t* data, size_t size);

int KeyValueText(const uint8_t* data, size_t size);   // drag and key/value text reader
int TemplateExpand(const uint8_t* data, size_t size); // template escapes and tag expansion
int RssValues(const uint8_t* data, size_t size);      // RSS writer's values
int HtmlToText(const uint8_t* data, size_t size);     // HTML to plain text (and clean-up)
int EscapeSql(const uint8_t* data, size_t size);      // EscapeSQLText and the dialect's quoting
int Soundex(const uint8_t* data, size_t size);        // sound-alike codes
int FormatString(const uint8_t* data, size_t size);   // audio format strings and date formats
int PublishStory(const uint8_t* data, size_t size);   // story fields into pages and the feed
int DragTextReader(const uint8_t* data, size_t size); // the drag-text codec's readers
int FeedDocumentReader(const uint8_t* data, size_t size); // RSS and Atom documents, as the capture reads them

struct Target {
    const char* name; // also the folder of its seeds: fuzz/corpus/<name>
    Entry entry;
};
// Every target, for the seed test and scripts/fuzz.
const Target* Targets(size_t* count);

} // namespace zeze::fuzz
