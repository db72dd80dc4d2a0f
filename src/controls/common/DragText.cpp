/*
 * Converts dragged items to a one-line drag text and back, and moves that text in and out of
 * QMimeData. Each writer fills a KeyValueText with the known keys, then adds any Extra keys that
 * do not clash with them, and compose puts the format word in front. Each reader passes the text
 * through split, which checks the length, the format word and the keys, and then validates every
 * known key with readNumber. The result is built in a local item and copied to out only at the
 * very end, so a refused text leaves out as it was. CanDecode runs FromMimeData and then Read to
 * test a drop and throws the decoded item away.
 */
#include "controls/common/DragText.h"

#include <QMimeData>
#include <QRegularExpression>

#include <limits>

namespace zeze {

const QString DragText::ZezeItemFormat = QStringLiteral("!VXZezeItem");
const QString DragText::HardDiskItemFormat = QStringLiteral("!VXHardDiskItem");
const QString DragText::MimeType = QStringLiteral("application/x-zeze-dragtext");

namespace {

const QString kReference = QStringLiteral("Reference");
const QString kItemType = QStringLiteral("ItemType");
const QString kLocked = QStringLiteral("Locked");
const QString kPosition = QStringLiteral("BulletinStoryPosition");
const QString kBase = QStringLiteral("RandomBulletinBaseReference");
const QString kHdPosition = QStringLiteral("StoryHDItemPosition");

// Bulletin positions and the controls' base references stay far below this.
constexpr qint64 kMaxPosition = 1000000;

// Stores the reason only when why is non-null and always returns false, so callers can write
// return fail(...) in one step.
bool fail(QString* why, const QString& reason)
{
    if (why)
        *why = reason;
    return false;
}

// Decimal digits only (an optional leading minus), so "1e3", "0x10", " 5" and
// "+5" are refused rather than read as something the writer never meant.
bool readNumber(const QString& text, qint64 low, qint64 high, qint64& value)
{
    // The longest qint64 is 19 digits plus a minus sign, so any text over 20 characters is refused
    // before conversion.
    if (text.isEmpty() || text.size() > 20)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A minus is accepted only as the first character and only when digits follow, so "-" on
        // its own is refused.
        if (!(c >= QLatin1Char('0') && c <= QLatin1Char('9')) && !(i == 0 && c == QLatin1Char('-') && text.size() > 1))
            return false;
    }
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    // toLongLong clears ok on overflow, and both bounds are inclusive: for example, "0" with low 1
    // is refused.
    if (!ok || v < low || v > high)
        return false;
    value = v;
    return true;
}

// Splits the text into its format word and pairs; refuses what no writer makes.
bool split(const QString& text, const QString& format, KeyValueText& pairs, QString* why)
{
    if (text.size() > DragText::MaxLength)
        return fail(why, QStringLiteral("The drag text is too long"));
    const KeyValueText all = KeyValueText::Parse(text);
    const auto& list = all.Pairs();
    // The first pair must be exactly the format word, parsed as a key with an empty value.
    if (list.isEmpty() || list.first().first != format || !list.first().second.isEmpty())
        return fail(why, QStringLiteral("The drag text is not ") + format);
    // "!VXZezeItem=..." parses as a key with a value; make sure the word stood alone.
    const QString trimmed = text.trimmed();
    if (trimmed.size() > format.size() && !trimmed.at(format.size()).isSpace())
        return fail(why, QStringLiteral("The drag text is not ") + format);
    // The loop starts at 1 to skip the format word. A key starting with '!' would look like a
    // second format word, and a repeated key is refused so that neither copy silently wins.
    for (qsizetype i = 1; i < list.size(); ++i) {
        const QString& key = list.at(i).first;
        if (key.startsWith(QLatin1Char('!')) || key.contains(QLatin1Char('"')))
            return fail(why, QStringLiteral("The drag text has a bad key '") + key.left(40) + QLatin1Char('\''));
        if (pairs.Has(key))
            return fail(why, QStringLiteral("The drag text repeats the key '") + key.left(40) + QLatin1Char('\''));
        pairs.Set(key, list.at(i).second);
    }
    return true;
}

// The match ignores case, so an Extra key such as "reference" is dropped on both write and read
// and can never shadow the known value.
bool isKnown(const QString& key, std::initializer_list<const QString*> keys)
{
    for (const QString* k : keys)
        if (key.compare(*k, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString compose(const QString& format, const KeyValueText& pairs)
{
    const QString rest = pairs.ToText();
    // With no pairs the text is just the format word.
    return rest.isEmpty() ? format : format + QLatin1Char(' ') + rest;
}

} // namespace

QString DragText::Write(const ZezeItemDrag& item)
{
    KeyValueText kv;
    // Reference is always written, even when it is 0. Read accepts 0 only for a bulletin row.
    kv.Set(kReference, QString::number(item.Reference));
    kv.Set(kItemType, QString::number(static_cast<qint32>(item.ItemType)));
    if (item.HasLocked)
        kv.Set(kLocked, item.Locked ? QStringLiteral("1") : QStringLiteral("0"));
    // Position and base are written together or not at all, because Read requires both once either
    // one appears.
    if (item.BulletinStoryPosition > 0) {
        kv.Set(kPosition, QString::number(item.BulletinStoryPosition));
        kv.Set(kBase, QString::number(item.RandomBulletinBaseReference));
    }
    for (const auto& p : item.Extra.Pairs())
        if (!isKnown(p.first, {&kReference, &kItemType, &kLocked, &kPosition, &kBase}))
            kv.Set(p.first, p.second);
    return compose(ZezeItemFormat, kv);
}

QString DragText::Write(const HardDiskItemDrag& item)
{
    KeyValueText kv;
    // The cart reference is written exactly as it is held, with no number conversion.
    kv.Set(kReference, item.Reference);
    if (item.StoryHDItemPosition > 0)
        kv.Set(kHdPosition, QString::number(item.StoryHDItemPosition));
    for (const auto& p : item.Extra.Pairs())
        if (!isKnown(p.first, {&kReference, &kHdPosition}))
            kv.Set(p.first, p.second);
    return compose(HardDiskItemFormat, kv);
}

DragText::Format DragText::FormatOf(const QString& text)
{
    if (text.size() > MaxLength)
        return Format::Unknown;
    // Takes the first whitespace-separated word after trimming. "!VXZezeItem junk" still reports
    // ZezeItem here, although Read would refuse it.
    const QString first = text.trimmed().section(QRegularExpression(QStringLiteral("\\s")), 0, 0);
    if (first == ZezeItemFormat)
        return Format::ZezeItem;
    if (first == HardDiskItemFormat)
        return Format::HardDiskItem;
    return Format::Unknown;
}

bool DragText::Read(const QString& text, ZezeItemDrag& out, QString* why)
{
    KeyValueText kv;
    if (!split(text, ZezeItemFormat, kv, why))
        return false;
    ZezeItemDrag item;
    qint64 n = 0;
    // The range 0 to INT32_MAX fits the qint32 cast below; a 0 is checked again further down.
    if (!kv.Has(kReference) || !readNumber(kv.Value(kReference), 0, std::numeric_limits<qint32>::max(), n))
        return fail(why, QStringLiteral("The drag text has no valid Reference"));
    item.Reference = static_cast<qint32>(n);
    // Values inside 0..nitBulletin that are not one of the four listed types are refused as well.
    if (!kv.Has(kItemType) || !readNumber(kv.Value(kItemType), 0, nitBulletin, n) ||
        (n != nitAdvert && n != nitStory && n != nitAudio && n != nitBulletin))
        return fail(why, QStringLiteral("The drag text has no valid ItemType"));
    item.ItemType = static_cast<enZezeItemType>(n);
    if (kv.Has(kLocked)) {
        // Readers take the numeric value (non-zero: locked); older writers put True/False.
        const QString locked = kv.Value(kLocked);
        // "True" and "False" are accepted in any case; otherwise the value must be a qint32, and
        // any non-zero value, such as "2" or "-1", reads as locked.
        if (locked.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            n = 1;
        else if (locked.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            n = 0;
        else if (!readNumber(locked, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max(), n))
            return fail(why, QStringLiteral("The drag text has a bad Locked value"));
        item.HasLocked = true;
        item.Locked = n != 0;
    }
    // When either key is present, both must read as numbers from 1 to kMaxPosition, or the whole
    // text is refused.
    if (kv.Has(kPosition) || kv.Has(kBase)) {
        qint64 base = 0;
        if (!readNumber(kv.Value(kPosition), 1, kMaxPosition, n) || !readNumber(kv.Value(kBase), 1, kMaxPosition, base))
            return fail(why, QStringLiteral("The drag text has a bad bulletin position"));
        item.BulletinStoryPosition = static_cast<qint32>(n);
        item.RandomBulletinBaseReference = static_cast<qint32>(base);
    }
    // Only a bulletin row (an advert, an unsaved item) may carry no stored reference.
    if (item.Reference == 0 && item.BulletinStoryPosition == 0)
        return fail(why, QStringLiteral("The drag text has no valid Reference"));
    // Unknown keys are kept in parsed order so that a later Write passes them on after the known
    // keys.
    for (const auto& p : kv.Pairs())
        if (!isKnown(p.first, {&kReference, &kItemType, &kLocked, &kPosition, &kBase}))
            item.Extra.Set(p.first, p.second);
    out = item;
    return true;
}

bool DragText::Read(const QString& text, HardDiskItemDrag& out, QString* why)
{
    KeyValueText kv;
    if (!split(text, HardDiskItemFormat, kv, why))
        return false;
    HardDiskItemDrag item;
    qint64 n = 0;
    // Carts are numbers above 0 (the cart ranges compare them as numbers).
    if (!kv.Has(kReference) || !readNumber(kv.Value(kReference), 1, std::numeric_limits<qint32>::max(), n))
        return fail(why, QStringLiteral("The drag text has no valid cart Reference"));
    item.Reference = kv.Value(kReference);
    if (kv.Has(kHdPosition)) {
        if (!readNumber(kv.Value(kHdPosition), 1, kMaxPosition, n))
            return fail(why, QStringLiteral("The drag text has a bad StoryHDItemPosition"));
        item.StoryHDItemPosition = static_cast<qint32>(n);
    }
    for (const auto& p : kv.Pairs())
        if (!isKnown(p.first, {&kReference, &kHdPosition}))
            item.Extra.Set(p.first, p.second);
    out = item;
    return true;
}

void DragText::SetMimeData(QMimeData& data, const QString& text)
{
    // The same text goes under both formats, so plain-text readers and this program's own controls
    // see identical content.
    data.setText(text);
    data.setData(MimeType, text.toUtf8());
}

QString DragText::FromMimeData(const QMimeData* data)
{
    if (!data)
        return {};
    // The private type is preferred over text/plain when the data carries both.
    if (data->hasFormat(MimeType)) {
        const QByteArray bytes = data->data(MimeType);
        // This cheap size check skips decoding oversized payloads; the exact character limit is
        // applied after decoding.
        if (bytes.size() > MaxLength * 4)
            return {};
        const QString text = QString::fromUtf8(bytes);
        return text.size() > MaxLength ? QString() : text;
    }
    if (data->hasText()) {
        const QString text = data->text();
        return text.size() > MaxLength ? QString() : text;
    }
    return {};
}

bool DragText::CanDecode(const QMimeData* data, Format format)
{
    const QString text = FromMimeData(data);
    // FromMimeData returns a null text for missing or oversized data, so no parse is attempted.
    if (text.isNull())
        return false;
    if (format == Format::ZezeItem) {
        ZezeItemDrag item;
        return Read(text, item);
    }
    if (format == Format::HardDiskItem) {
        HardDiskItemDrag item;
        return Read(text, item);
    }
    return false;
}

} // namespace zeze
