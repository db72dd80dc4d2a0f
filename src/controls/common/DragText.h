#pragma once
// The drag texts the controls exchange: a format name ("!VXZezeItem" or
// "!VXHardDiskItem") followed by blank-separated key=value pairs written by the
// shared key/value text routine. Other programs (the playout system's lists,
// older hosts) read and write the same text through the clipboard, so it goes
// out as text/plain and, for our own controls, under a private MIME type too.
//
// Readers refuse anything they could misread: an unknown format name, a missing
// or non-numeric number, a number out of range, a repeated key, a text longer
// than any drag text. A refused text leaves the output untouched.
#include "core/Export.h"
#include "core/KeyValueText.h"
#include "model/ZezeTypes.h"

#include <QString>

class QMimeData;

namespace zeze {

// A story, audio item, bulletin or advert dragged from a list or a bulletin.
struct ZEZE_EXPORT ZezeItemDrag {
    qint32 Reference = 0;
    enZezeItemType ItemType = nitUnknown;
    bool HasLocked = false; // the story list writes it; bulletin rows do not
    bool Locked = false;
    qint32 BulletinStoryPosition = 0;       // bulletin rows: row index from 1, else 0
    qint32 RandomBulletinBaseReference = 0; // bulletin rows: the source control, else 0
    KeyValueText Extra;                     // keys this version does not know, kept in order
};

// A cart dragged from the playout system's lists or a story's cart list.
struct ZEZE_EXPORT HardDiskItemDrag {
    QString Reference;              // the cart (HD reference) as written
    qint32 StoryHDItemPosition = 0; // 0 when absent
    KeyValueText Extra;
};

class ZEZE_EXPORT DragText {
public:
    enum class Format { Unknown, ZezeItem, HardDiskItem };

    static const QString ZezeItemFormat;     // "!VXZezeItem"
    static const QString HardDiskItemFormat; // "!VXHardDiskItem"
    static const QString MimeType;           // the project's private type
    // No drag text is anywhere near this; longer texts are refused unread.
    static constexpr qsizetype MaxLength = 4096;

    static QString Write(const ZezeItemDrag& item);
    static QString Write(const HardDiskItemDrag& item);

    // The format a text claims (its first word), without checking the pairs.
    static Format FormatOf(const QString& text);
    // True and out filled when the text is a valid drag text of that format;
    // otherwise false, out unchanged and the reason in why.
    static bool Read(const QString& text, ZezeItemDrag& out, QString* why = nullptr);
    static bool Read(const QString& text, HardDiskItemDrag& out, QString* why = nullptr);

    // Puts the text under text/plain and the private type.
    static void SetMimeData(QMimeData& data, const QString& text);
    // The drag text of the data (private type first), or a null text when it
    // carries none or one longer than MaxLength.
    static QString FromMimeData(const QMimeData* data);
    static bool CanDecode(const QMimeData* data, Format format);
};

} // namespace zeze
