/*
 * Keeps a bulletin's running order and its stored properties, and tracks whether anything has been
 * edited. Most setters skip unchanged values and otherwise call markEdited, which goes through
 * setEdited and raises BulletinEdited while m_raiseEditedEvents is on. Every change to the item
 * list sets m_lengthStale, so Length sums the item durations on demand through computeLength,
 * while UpdateLength forces a fresh sum. The title is generated from BulletinTime or the clock
 * until setTitle replaces it, and Clear returns the list, title, length and use record to that
 * starting state.
 */
#include "model/cZezeBulletin.h"

#include "core/Clock.h"
#include "core/DateText.h"
#include "core/Log.h"
#include "model/DateParse.h"
#include "model/TimeOfDay.h"
#include "model/cZezeAdvert.h"
#include "model/cZezeAudio.h"
#include "model/cZezeStory.h"

namespace zeze {

cZezeBulletin::cZezeBulletin(QObject* parent) : QObject(parent)
{
    // Clear gives a new bulletin its generated title and, through setEdited(false), raises
    // BulletinEdited(false) before any receiver can be connected.
    Clear();
}

cZezeBulletin::~cZezeBulletin() = default;

void cZezeBulletin::setReference(qint32 value)
{
    if (value == m_reference)
        return;
    m_reference = value;
    markEdited();
}

void cZezeBulletin::setTitle(const QString& value)
{
    if (value == m_title)
        return;
    m_title = value;
    // From now on setBulletinTime leaves the title alone; setting the same text as the generated
    // title keeps the flag on.
    m_titleIsDefault = false;
    markEdited();
}

void cZezeBulletin::setCategory(qint16 value)
{
    if (value == m_category)
        return;
    m_category = value;
    markEdited();
}

void cZezeBulletin::setBulletinType(enBulletinType value)
{
    if (value == m_bulletinType)
        return;
    m_bulletinType = value;
    markEdited();
}

void cZezeBulletin::setBulletinTime(float value)
{
    if (value == m_bulletinTime)
        return;
    m_bulletinTime = value;
    if (m_titleIsDefault)
        generateDefaultTitle();
    markEdited();
}

void cZezeBulletin::setCreated(const QDateTime& value)
{
    if (value == m_created)
        return;
    m_created = value;
    markEdited();
}

void cZezeBulletin::setLastModified(const QDateTime& value)
{
    if (value == m_lastModified)
        return;
    m_lastModified = value;
    markEdited();
}

void cZezeBulletin::setImportAdverts(bool value)
{
    if (value == m_importAdverts)
        return;
    m_importAdverts = value;
    markEdited();
}

void cZezeBulletin::setStationDatabase(const QString& value)
{
    if (value == m_stationDatabase)
        return;
    m_stationDatabase = value;
    markEdited();
}

void cZezeBulletin::setPadList(const QString& value)
{
    if (value == m_padList)
        return;
    m_padList = value;
    markEdited();
}

void cZezeBulletin::setRecordHDReference(const QString& value)
{
    if (value == m_recordHDReference)
        return;
    m_recordHDReference = value;
    markEdited();
}

void cZezeBulletin::setMaxRecordingLength(float value)
{
    if (value == m_maxRecordingLength)
        return;
    m_maxRecordingLength = value;
    markEdited();
}

QString cZezeBulletin::CreatedString() const
{
    return FormatDate(m_created, QStringLiteral("General Date"));
}

void cZezeBulletin::setCreatedString(const QString& value)
{
    QDateTime dt;
    // Text that ParseDateText rejects leaves the date untouched and the bulletin unedited.
    if (ParseDateText(value, &dt))
        setCreated(dt);
}

QString cZezeBulletin::LastModifiedString() const
{
    return FormatDate(m_lastModified, QStringLiteral("General Date"));
}

void cZezeBulletin::setLastModifiedString(const QString& value)
{
    QDateTime dt;
    if (ParseDateText(value, &dt))
        setLastModified(dt);
}

void cZezeBulletin::setUsedCount(qint32 value)
{
    // Unlike the other setters, this marks edited even when the count is unchanged.
    m_usedCount = value;
    markEdited();
}

void cZezeBulletin::setEdited(bool value)
{
    m_edited = value;
    // Emits on every call, changed or not, so Clear raises BulletinEdited(false) even on a
    // bulletin that was never edited.
    if (m_raiseEditedEvents)
        emit BulletinEdited(value);
}

std::shared_ptr<iZezeItem> cZezeBulletin::ZezeItem(qint32 index) const
{
    // Positions are 1-based: index 1 is m_items[0]; out of range gives nullptr.
    if (index < 1 || index > static_cast<qint32>(m_items.size()))
        return nullptr;
    return m_items[static_cast<size_t>(index - 1)];
}

void cZezeBulletin::setZezeItem(qint32 index, std::shared_ptr<iZezeItem> item)
{
    if (index < 1 || index > static_cast<qint32>(m_items.size()))
        return;
    m_items[static_cast<size_t>(index - 1)] = std::move(item);
    // Flags the length for recomputation but, unlike ReplaceItem, neither marks edited nor refuses
    // a null item.
    m_lengthStale = true;
}

bool cZezeBulletin::InsertItem(std::shared_ptr<iZezeItem> item, qint32 index)
{
    LogTrace trace(QStringLiteral("cZezeBulletin:InsertItem"));
    if (!item) {
        trace.Exit(QStringLiteral("No Item supplied"));
        return false;
    }
    // With 3 items, index 0 inserts at the front, index 4 appends and index 5 is refused. The
    // 32767 cap keeps the count within the qint16 that NumberItems returns.
    if (index < 1)
        index = 1;
    // A gap in the running order would leave an empty position, so refuse it.
    if (index > static_cast<qint32>(m_items.size()) + 1 || m_items.size() >= 32767) {
        trace.Exit(QStringLiteral("Index beyond the end of the list"));
        return false;
    }
    m_items.insert(m_items.begin() + (index - 1), std::move(item));
    m_lengthStale = true;
    markEdited();
    return true;
}

qint16 cZezeBulletin::AppendItem(std::shared_ptr<iZezeItem> item)
{
    // A null item or a full list yields 0, which a successful append cannot return since the count
    // is then at least 1.
    if (!item || m_items.size() >= 32767)
        return 0;
    m_items.push_back(std::move(item));
    m_lengthStale = true;
    markEdited();
    return NumberItems();
}

void cZezeBulletin::RemoveItem(qint32 index)
{
    if (index < 1 || index > static_cast<qint32>(m_items.size()))
        return;
    m_items.erase(m_items.begin() + (index - 1));
    m_lengthStale = true;
    markEdited();
}

bool cZezeBulletin::ReplaceItem(qint32 index, std::shared_ptr<iZezeItem> newItem)
{
    if (!newItem || index < 1 || index > static_cast<qint32>(m_items.size()))
        return false;
    m_items[static_cast<size_t>(index - 1)] = std::move(newItem);
    m_lengthStale = true;
    markEdited();
    return true;
}

void cZezeBulletin::Clear()
{
    m_items.clear();
    // Uses the current BulletinTime, so a bulletin without a time gets the next quarter hour from
    // the clock at the moment of the call.
    generateDefaultTitle();
    m_length = 0;
    m_lengthStale = false;
    // Assigned directly rather than through the setter, so this reset does not mark edited;
    // Created, the type and the station settings keep their values.
    m_lastModified = QDateTime();
    m_usedCount = 0;
    m_usedHistory.clear();
    setEdited(false);
}

float cZezeBulletin::Length() const
{
    if (m_lengthStale)
        computeLength();
    return m_length;
}

void cZezeBulletin::UpdateLength()
{
    computeLength();
}

void cZezeBulletin::computeLength() const
{
    // Summed in double and narrowed once at the end, so rounding does not build up over many
    // items.
    double total = 0;
    for (const auto& item : m_items) {
        if (!item)
            continue;
        // ItemType picks the class to cast to; a null slot, a failed cast, a nested bulletin or
        // any other type adds nothing.
        switch (item->ItemType()) {
        case nitAdvert:
            if (auto advert = dynamic_cast<const cZezeAdvert*>(item.get()))
                total += advert->AudioDuration();
            break;
        case nitStory:
            // A story counts its audio plus its reading time, which may parse the body on first
            // use.
            if (auto story = dynamic_cast<const cZezeStory*>(item.get()))
                total += story->TotalDuration();
            break;
        case nitAudio:
            if (auto audio = dynamic_cast<const cZezeAudio*>(item.get()))
                total += audio->AudioDuration();
            break;
        default:
            break;
        }
    }
    m_length = static_cast<float>(total);
    m_lengthStale = false;
}

void cZezeBulletin::IncrementUsedCount()
{
    const QDateTime now = Clock::Now();
    // Prepending keeps the newest use at the top; setUsedCount then marks the bulletin edited.
    m_usedHistory.prepend(FormatDate(now, QStringLiteral("Long Date")) + QLatin1Char(' ') +
                          FormatDate(now, QStringLiteral("hh:nn")) + QStringLiteral("\r\n"));
    setUsedCount(m_usedCount + 1);
}

void cZezeBulletin::ResetDates()
{
    // These setters skip unchanged values, so a bulletin whose dates are already null stays
    // unedited.
    setCreated(QDateTime());
    setLastModified(QDateTime());
}

void cZezeBulletin::ClearReference()
{
    setReference(0);
}

void cZezeBulletin::generateDefaultTitle()
{
    // At 10:20:30, intoHour is 1230, so add is 1800 and the slot is 10:30; at exactly 10:15:00
    // intoHour is 900 and the slot is 10:15 itself.
    if (m_bulletinTime < 0) {
        // The next quarter hour; past 23:45 that is tomorrow's 00:00.
        const QDateTime now = Clock::Now();
        const int hour = now.time().hour();
        const double intoHour = now.time().msecsSinceStartOfDay() / 1000.0 - hour * 3600;
        int add;
        if (intoHour <= 900)
            add = 900;
        else if (intoHour <= 1800)
            add = 1800;
        else if (intoHour <= 2700)
            add = 2700;
        else
            add = 3600;
        // Built from midnight so that hour 23 plus 3600 seconds rolls into the next date.
        const QDateTime slot = QDateTime(now.date(), QTime(0, 0)).addSecs(hour * 3600 + add);
        m_title = FormatDate(slot, QStringLiteral("dd mmm yyyy")) + QStringLiteral(", ") +
                  TimeOfDayText(slot.time().msecsSinceStartOfDay() / 1000.0);
    } else {
        // With a time set, the title is just that time of day, without a date.
        m_title = TimeOfDayText(m_bulletinTime);
    }
    m_titleIsDefault = true;
}

} // namespace zeze
