/*
 * Holds one news story's texts, dates and classification, its attachment file names, its
 * destinations and the collection of playout audio entries it owns. Most setters end in
 * markEdited, which raises Edited only when the flag flips; setHyperlink alone skips an unchanged
 * value, while setCategory and setPriority drop out-of-range input. The reading time is cached:
 * setBody and setWordsPerMinute only mark it stale, and ReadDuration counts the words on its next
 * call. GetAudioDuration refreshes the audio entries from the playout system while keeping their
 * Changed signal from marking an edit.
 */
#include "model/cZezeStory.h"

#include <QDir>
#include <QFileInfo>

#include "components/playout/clsHDItems.h"
#include "components/playout/clsPlayoutSysAudio.h"
#include "core/DateText.h"
#include "core/Log.h"
#include "core/Text.h"
#include "model/DateParse.h"

namespace zeze {

cZezeStory::cZezeStory(QObject* parent) : QObject(parent), m_hdItems(std::make_unique<clsHDItems>())
{
    // Every Changed of the owned collection, including those caused by GetAudioDuration, arrives
    // at onHDItemsChanged, which decides whether it counts as an edit.
    connect(m_hdItems.get(), &clsHDItems::Changed, this, &cZezeStory::onHDItemsChanged);
}

cZezeStory::~cZezeStory() = default;

// Shared by the plain text setters: always assigns and marks edited, even when the text is
// unchanged.
void cZezeStory::setText(QString& member, const QString& value)
{
    member = value;
    markEdited();
}

void cZezeStory::setReference(qint32 value)
{
    // Attachments and destinations belong to the old row.
    if (value != m_reference) {
        m_attachments.clear();
        m_destinations.clear();
    }
    m_reference = value;
    markEdited();
}

void cZezeStory::setGUID(const QString& value)
{
    setText(m_guid, value);
}

void cZezeStory::setSourceReference(qint32 value)
{
    m_sourceReference = value;
    markEdited();
}

void cZezeStory::setHasHighlightWords(bool value)
{
    m_hasHighlightWords = value;
    markEdited();
}

void cZezeStory::setCreated(const QDateTime& value)
{
    m_created = value;
    markEdited();
}

void cZezeStory::setLastModified(const QDateTime& value)
{
    m_lastModified = value;
    markEdited();
}

void cZezeStory::setStartDate(const QDateTime& value)
{
    m_startDate = value;
    markEdited();
}

void cZezeStory::setEndDate(const QDateTime& value)
{
    m_endDate = value;
    markEdited();
}

void cZezeStory::setKillDate(const QDateTime& value)
{
    m_killDate = value;
    markEdited();
}

QString cZezeStory::CreatedString() const
{
    return FormatDate(m_created, QStringLiteral("General Date"));
}

void cZezeStory::setCreatedString(const QString& value)
{
    QDateTime dt;
    if (ParseDateText(value, &dt))
        setCreated(dt);
}

QString cZezeStory::LastModifiedString() const
{
    return FormatDate(m_lastModified, QStringLiteral("General Date"));
}

void cZezeStory::setLastModifiedString(const QString& value)
{
    QDateTime dt;
    if (ParseDateText(value, &dt))
        setLastModified(dt);
}

void cZezeStory::setTitle(const QString& value)
{
    setText(m_title, value);
}

void cZezeStory::setBody(const QString& value)
{
    m_body = value;
    // Only flags the reading time as stale; the word count runs on the next ReadDuration call.
    updateReadDuration();
    markEdited();
}

void cZezeStory::setBodyShort(const QString& value)
{
    setText(m_bodyShort, value);
}
void cZezeStory::setWebTitle(const QString& value)
{
    setText(m_webTitle, value);
}
void cZezeStory::setWebSubTitle(const QString& value)
{
    setText(m_webSubTitle, value);
}
void cZezeStory::setWebBody(const QString& value)
{
    setText(m_webBody, value);
}
void cZezeStory::setWebBodyShort(const QString& value)
{
    setText(m_webBodyShort, value);
}
void cZezeStory::setDABBody(const QString& value)
{
    setText(m_dabBody, value);
}
void cZezeStory::setNotes(const QString& value)
{
    setText(m_notes, value);
}
void cZezeStory::setBulletinAmends(const QString& value)
{
    setText(m_bulletinAmends, value);
}
void cZezeStory::setAuthor(const QString& value)
{
    setText(m_author, value);
}
void cZezeStory::setOutCue(const QString& value)
{
    setText(m_outCue, value);
}
void cZezeStory::setCut(const QString& value)
{
    setText(m_cut, value);
}
void cZezeStory::setOriginalAudioFile(const QString& value)
{
    setText(m_originalAudioFile, value);
}
void cZezeStory::setExternalReference(const QString& value)
{
    setText(m_externalReference, value);
}

void cZezeStory::setHyperlink(const QString& value)
{
    if (value == m_hyperlink)
        return;
    // Compared first, so an unchanged hyperlink does not mark the story edited.
    setText(m_hyperlink, value);
}

void cZezeStory::setCategory(qint16 value)
{
    // A negative category returns without change or edit; 0 is accepted.
    if (value < 0)
        return;
    m_category = value;
    markEdited();
}

void cZezeStory::setStoryType(enStoryType value)
{
    m_storyType = value;
    markEdited();
}

void cZezeStory::setPriority(qint16 value)
{
    // Values outside 0 to 9 are dropped without any change or edit.
    if (value < 0 || value > 9)
        return;
    m_priority = value;
    markEdited();
}

void cZezeStory::setflags(qint32 value)
{
    m_flags = value;
    markEdited();
}

void cZezeStory::setEdited(bool value)
{
    // Emitting only on a flip means repeated edits raise Edited(true) once until setEdited(false)
    // clears the flag.
    if (value == m_edited)
        return;
    m_edited = value;
    emit Edited(value);
}

void cZezeStory::setWordsPerMinute(float value)
{
    m_wordsPerMinute = value;
    // Changes the reading speed without marking the story edited.
    updateReadDuration();
}

void cZezeStory::updateReadDuration()
{
    m_readDurationStale = true;
}

float cZezeStory::ReadDuration() const
{
    // The stale flag starts false with a cached 0, so a story gives 0 until setBody or
    // setWordsPerMinute is called.
    if (!m_readDurationStale)
        return m_readDuration;
    m_readDurationStale = false;
    // Clearing the flag before the checks caches the 0 for an empty body or a speed of zero or
    // below.
    if (m_wordsPerMinute <= 0 || m_body.isEmpty()) {
        m_readDuration = 0;
        return m_readDuration;
    }
    // Only a '<' can start a marker, so the body is searched for those once
    // rather than once per marker.
    static constexpr QLatin1StringView htmlMarkers[] = {QLatin1StringView("<html>"), QLatin1StringView("<body "),
                                                        QLatin1StringView("<font "), QLatin1StringView("<p>"),
                                                        QLatin1StringView("<p ")};
    bool isHtml = false;
    const QStringView body(m_body);
    for (qsizetype at = body.indexOf(QLatin1Char('<')); at >= 0 && !isHtml;
         at = body.indexOf(QLatin1Char('<'), at + 1)) {
        for (const QLatin1StringView marker : htmlMarkers) {
            if (body.mid(at).startsWith(marker, Qt::CaseInsensitive)) {
                isHtml = true;
                break;
            }
        }
    }
    // Markup would otherwise be counted as words, so HTML is turned into plain text first.
    const QString text = isHtml ? HtmlToPlainText(m_body) : m_body;
    const qint32 words = WordCount(text);
    // 150 words at 180 words per minute give 150 / 180 * 60 = 50 seconds.
    m_readDuration = static_cast<float>(static_cast<double>(words) / m_wordsPerMinute * 60.0);
    return m_readDuration;
}

float cZezeStory::TotalDuration() const
{
    // May run the word count through ReadDuration if the body changed since it was last asked for.
    return m_hdItems->TotalDuration() + ReadDuration();
}

QString cZezeStory::AttachmentFileName(qint32 index) const
{
    if (index < 1 || index > m_attachments.size())
        return QString();
    return m_attachments.at(index - 1);
}

QString cZezeStory::AttachmentFullFileName(qint32 index) const
{
    const QString name = AttachmentFileName(index);
    if (name.isEmpty())
        return QString();
    // Stored files carry the story reference as a prefix: reference 42 with 'a.jpg' under folder
    // 'att' gives 'att/42-a.jpg', or '42-a.jpg' with no folder.
    const QString stored = QString::number(m_reference) + QLatin1Char('-') + name;
    if (m_attachmentPath.isEmpty())
        return stored;
    return QDir(m_attachmentPath).filePath(stored);
}

qint16 cZezeStory::GetAttachedFileIndex(const QString& filename) const
{
    // Returns the 1-based position of the first case-insensitive match, so 'A.JPG' finds 'a.jpg'.
    if (filename.isEmpty())
        return 0;
    for (int i = 0; i < m_attachments.size(); ++i) {
        if (m_attachments.at(i).compare(filename, Qt::CaseInsensitive) == 0)
            return static_cast<qint16>(i + 1);
    }
    return 0;
}

bool cZezeStory::AddAttachment(const QString& fileName)
{
    // The cap keeps the count within the qint16 that NumberAttachments returns.
    if (fileName.isEmpty() || m_attachments.size() >= 32767)
        return false;
    // The name is joined to the attachment folder, so it must not lead out of it.
    if (fileName.contains(QLatin1Char('/')) || fileName.contains(QLatin1Char('\\')) || fileName == QLatin1String(".") ||
        fileName == QLatin1String(".."))
        return false;
    // Duplicates are found by upper-case comparison, so 'Photo.jpg' is refused when 'PHOTO.JPG' is
    // listed.
    const QString upper = fileName.toUpper();
    for (const QString& existing : m_attachments) {
        if (existing.toUpper() == upper)
            return false;
    }
    m_attachments.append(fileName);
    return true;
}

namespace {

bool IsImageFileName(const QString& name)
{
    // The extension is what follows the last dot, lower-cased: 'pic.JPG' counts as an image, while
    // 'pic.jpeg' and a name without a dot do not.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    const QString ext = name.mid(dot + 1).toLower();
    return ext == QLatin1String("bmp") || ext == QLatin1String("gif") || ext == QLatin1String("jpg");
}

} // namespace

qint16 cZezeStory::NumberAttachedImages() const
{
    qint16 count = 0;
    for (const QString& name : m_attachments) {
        if (IsImageFileName(name))
            ++count;
    }
    return count;
}

qint16 cZezeStory::AttachedImageIndex(qint32 imageIndex) const
{
    if (imageIndex < 1)
        return 0;
    // For attachments a.txt, b.gif, c.doc, d.jpg, image 2 is d.jpg, so the result is attachment
    // position 4.
    qint32 seen = 0;
    for (int i = 0; i < m_attachments.size(); ++i) {
        if (IsImageFileName(m_attachments.at(i)) && ++seen == imageIndex)
            return static_cast<qint16>(i + 1);
    }
    return 0;
}

QString cZezeStory::AttachedImageFullFileName(qint32 imageIndex) const
{
    const qint16 index = AttachedImageIndex(imageIndex);
    return index > 0 ? AttachmentFullFileName(index) : QString();
}

qint16 cZezeStory::AddDestination(std::shared_ptr<cStoryDestination> destination)
{
    if (!destination || destination->DestinationItemNumber() == 0)
        return 0;
    // A destination already listed with the same number returns its position; the new object is
    // not stored and nothing is marked edited.
    for (size_t i = 0; i < m_destinations.size(); ++i) {
        if (m_destinations[i]->DestinationItemNumber() == destination->DestinationItemNumber())
            return static_cast<qint16>(i + 1);
    }
    if (m_destinations.size() >= 32767)
        return 0;
    m_destinations.push_back(std::move(destination));
    markEdited();
    // The new count is also the position of the destination just appended.
    return NumberDestinations();
}

qint16 cZezeStory::AddDestinationByNumber(qint16 destinationNumber)
{
    auto destination = std::make_shared<cStoryDestination>();
    destination->setDestinationItemNumber(destinationNumber);
    // A fresh destination with status 0; it passes the same duplicate check, so a number already
    // listed leaves the list unchanged.
    destination->setStatus(0);
    return AddDestination(std::move(destination));
}

bool cZezeStory::RemoveDestination(qint16 destinationNumber)
{
    if (destinationNumber == 0)
        return false;
    // Only the first destination with that number is removed; no match returns false without an
    // edit.
    for (auto it = m_destinations.begin(); it != m_destinations.end(); ++it) {
        if ((*it)->DestinationItemNumber() == destinationNumber) {
            m_destinations.erase(it);
            markEdited();
            return true;
        }
    }
    return false;
}

std::shared_ptr<cStoryDestination> cZezeStory::Destination(qint32 index) const
{
    if (index < 1 || index > static_cast<qint32>(m_destinations.size()))
        return nullptr;
    return m_destinations[static_cast<size_t>(index - 1)];
}

float cZezeStory::GetAudioDuration(clsPlayoutSysAudio* playoutSysAudio)
{
    LogTrace trace(QStringLiteral("cZezeStory:GetAudioDuration"));
    if (!playoutSysAudio) {
        trace.Exit(QStringLiteral("No Playout System Audio object"));
        return 0;
    }
    // Raised for the whole loop so that the Changed signals from Refresh do not mark the story
    // edited.
    m_gettingAudioDuration = true;
    double total = 0;
    for (qint32 i = 1; i <= m_hdItems->Count(); ++i) {
        const std::shared_ptr<clsHDItem> entry = m_hdItems->Item(i);
        if (!entry)
            continue;
        // Entries the playout system cannot return are skipped and keep their old data; a negative
        // duration is refreshed but not added.
        const std::shared_ptr<clsHDItem> current = playoutSysAudio->GetHDItem(entry->HDReference(), hdmFull);
        if (!current)
            continue;
        m_hdItems->Refresh(i, *current);
        const float duration = current->Duration();
        if (duration >= 0)
            total += duration;
    }
    m_gettingAudioDuration = false;
    return static_cast<float>(total);
}

void cZezeStory::onHDItemsChanged()
{
    // Refreshing entries while reading durations is not an edit.
    if (!m_gettingAudioDuration)
        markEdited();
}

void cZezeStory::ResetDates()
{
    // These setters always mark edited, so resetting dates that are already null still edits the
    // story.
    setLastModified(QDateTime());
    setCreated(QDateTime());
}

void cZezeStory::ClearReference()
{
    // Through setReference, a nonzero reference going to 0 also empties the attachments and
    // destinations.
    setReference(0);
}

} // namespace zeze
