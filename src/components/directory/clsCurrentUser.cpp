#include "components/directory/clsCurrentUser.h"

#include "components/playout/clsPlayoutSysAudio.h"
#include "core/Log.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zeze {

namespace {

QString PrefName(const char* pattern, qint32 index)
{
    return QString::fromLatin1(pattern).arg(index);
}

// Accepts "9000-9999, 100 ,200-210"; false when any part is not a number or range.
bool ParseCartRights(const QString& text, std::vector<std::pair<qint64, qint64>>& ranges)
{
    ranges.clear();
    const QStringList parts = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& raw : parts) {
        const QString part = raw.trimmed();
        if (part.isEmpty())
            continue;
        const qsizetype dash = part.indexOf(QLatin1Char('-'));
        qint64 first = 0;
        qint64 last = 0;
        if (dash < 0) {
            if (!clsPlayoutSysAudio::HDRefNumber(part, first))
                return false;
            last = first;
        } else if (!clsPlayoutSysAudio::HDRefNumber(part.left(dash), first) ||
                   !clsPlayoutSysAudio::HDRefNumber(part.mid(dash + 1), last)) {
            return false;
        }
        ranges.emplace_back(std::min(first, last), std::max(first, last));
    }
    return true;
}

// ---- read list ----

// Key of the user file telling which log generation continues it (absent = 0).
constexpr const char* kGenerationKey = "ReadLogGeneration";
// Beyond this the log is folded into the user file (about as many marks as the cap).
constexpr qint64 kCompactLogBytes = qint64(clsCurrentUser::kMaxReadStories) * 8;

// One mark, applied exactly as setStoryRead does: a read story goes to the
// newest end (already read: unchanged), the oldest go beyond the cap.
void ApplyReadMark(std::deque<qint32>& order, QSet<qint32>& read, qint32 ref, bool isRead)
{
    if (ref <= 0 || isRead == read.contains(ref))
        return;
    if (isRead) {
        read.insert(ref);
        order.push_back(ref);
        while (order.size() > static_cast<size_t>(clsCurrentUser::kMaxReadStories)) {
            read.remove(order.front());
            order.pop_front();
        }
    } else {
        read.remove(ref);
        order.erase(std::find(order.begin(), order.end(), ref));
    }
}

// Signed marks as logged: positive read, negative unread.
void ApplyReadMarks(std::deque<qint32>& order, QSet<qint32>& read, const std::vector<qint32>& marks)
{
    for (const qint32 mark : marks)
        ApplyReadMark(order, read, std::abs(mark), mark > 0);
}

void LoadReadList(const QJsonObject& root, std::deque<qint32>& order, QSet<qint32>& read)
{
    order.clear();
    read.clear();
    for (const auto& v : root.value(QStringLiteral("ReadStories")).toArray())
        ApplyReadMark(order, read, v.toInt(), true);
}

qint64 Generation(const QJsonObject& root)
{
    return root.value(QString::fromLatin1(kGenerationKey)).toInteger();
}

enum class JsonState { Missing, Ok, Damaged };

JsonState ReadUserJson(const QString& path, QJsonObject& root, QString* error = nullptr)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (!file.exists())
            return JsonState::Missing;
        if (error)
            *error = file.errorString();
        return JsonState::Damaged;
    }
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parse);
    if (parse.error != QJsonParseError::NoError || !doc.isObject()) {
        if (error)
            *error = parse.error != QJsonParseError::NoError ? parse.errorString() : QStringLiteral("not an object");
        return JsonState::Damaged;
    }
    root = doc.object();
    return JsonState::Ok;
}

// The log: an optional first line "#<generation>", then one mark per line,
// "+<reference>" (read; a bare number too) or "-<reference>" (unread). Lines that are not marks are
// skipped. A torn append (a crash mid-write) leaves a line without its end: the
// last line without a newline is ignored, and a torn record glued to the next
// one ("+12+345") yields the complete one at its end.
struct ReadLog {
    qint64 generation = 0;
    std::vector<qint32> marks; // +reference read, -reference unread
};

ReadLog ParseReadLog(const QByteArray& data)
{
    ReadLog log;
    qsizetype start = 0;
    bool first = true;
    while (start < data.size()) {
        const qsizetype end = data.indexOf('\n', start);
        if (end < 0)
            break;
        QByteArrayView line = QByteArrayView(data).sliced(start, end - start).trimmed();
        start = end + 1;
        if (first && line.startsWith('#')) {
            bool ok = false;
            const qint64 g = line.sliced(1).toLongLong(&ok);
            if (ok)
                log.generation = g;
        }
        first = false;
        const qsizetype sign = std::max(line.lastIndexOf('+'), line.lastIndexOf('-'));
        const QByteArrayView digits = line.sliced(sign + 1);
        if (digits.isEmpty() || digits.size() > 10 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        bool ok = false;
        const qint32 ref = digits.toInt(&ok);
        if (ok && ref > 0)
            log.marks.push_back(sign >= 0 && line[sign] == '-' ? -ref : ref);
    }
    return log;
}

// The log file opened and flock()ed for the object's lifetime. Appends are
// small O_APPEND writes without a sync: a lost mark after a power failure is
// the accepted price for not syncing once per story.
struct LockedFile {
    int fd = -1;

    LockedFile(const QString& path, int flags, int lockOp)
    {
        const QByteArray name = QFile::encodeName(path);
        do
            fd = ::open(name.constData(), flags | O_CLOEXEC, 0666);
        while (fd < 0 && errno == EINTR);
        if (fd < 0)
            return;
        int rc = 0;
        do
            rc = ::flock(fd, lockOp);
        while (rc < 0 && errno == EINTR);
        if (rc < 0) {
            const int saved = errno;
            ::close(fd);
            fd = -1;
            errno = saved;
        }
    }
    ~LockedFile()
    {
        if (fd >= 0)
            ::close(fd); // releases the lock
    }
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;

    qint64 Size() const
    {
        struct stat st {};
        return ::fstat(fd, &st) == 0 ? qint64(st.st_size) : -1;
    }
    QByteArray ReadAll() const
    {
        QByteArray data;
        char buffer[65536];
        off_t offset = 0;
        for (;;) {
            const ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            data.append(buffer, n);
            offset += n;
        }
        return data;
    }
    bool WriteAt(const QByteArray& data, off_t offset) const
    {
        qsizetype done = 0;
        while (done < data.size()) {
            const ssize_t n = offset < 0
                                  ? ::write(fd, data.constData() + done, size_t(data.size() - done))
                                  : ::pwrite(fd, data.constData() + done, size_t(data.size() - done), offset + done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }
    bool Append(const QByteArray& data) const { return WriteAt(data, -1); }
    // The generation named by the log's first line (0 without one); false when unreadable.
    bool HeadGeneration(qint64& generation) const
    {
        char head[32];
        ssize_t n = 0;
        do
            n = ::pread(fd, head, sizeof head, 0);
        while (n < 0 && errno == EINTR);
        if (n < 0)
            return false;
        generation = 0;
        if (n < 2 || head[0] != '#')
            return true;
        const QByteArrayView line(head, n);
        const qsizetype end = line.indexOf('\n');
        bool ok = false;
        const qint64 value = line.sliced(1, end < 0 ? n - 1 : end - 1).trimmed().toLongLong(&ok);
        if (ok)
            generation = value;
        return true;
    }
    // Empties the log and starts it again with the given first line.
    bool Restart(const QByteArray& header) const { return ::ftruncate(fd, 0) == 0 && WriteAt(header, 0); }
};

} // namespace

clsCurrentUser::clsCurrentUser(const QString& LoginName, QObject* parent) : QObject(parent), m_loginName(LoginName) {}

QVariant clsCurrentUser::Preference(const QString& Name, const QVariant& Default) const
{
    const auto it = m_preferences.constFind(Name.toLower());
    return it == m_preferences.constEnd() ? Default : it.value();
}

bool clsCurrentUser::HasPreference(const QString& Name) const
{
    return m_preferences.contains(Name.toLower());
}

QStringList clsCurrentUser::PreferenceNames() const
{
    return m_prefNames.values();
}

void clsCurrentUser::setPreference(const QString& Name, const QVariant& Value)
{
    const QString key = Name.toLower();
    if (key.isEmpty())
        return;
    const auto it = m_preferences.constFind(key);
    if (it != m_preferences.constEnd() && it.value() == Value && it.value().typeId() == Value.typeId())
        return;
    m_preferences.insert(key, Value);
    if (!m_prefNames.contains(key))
        m_prefNames.insert(key, Name);
    takeListPreferences();
    changed();
    emit PreferencesChanged(Name);
}

void clsCurrentUser::RemovePreference(const QString& Name)
{
    const QString key = Name.toLower();
    if (!m_preferences.remove(key))
        return;
    const QString stored = m_prefNames.take(key);
    takeListPreferences();
    changed();
    emit PreferencesChanged(stored);
}

bool clsCurrentUser::ReloadPreferences()
{
    const bool ok = m_userFile.isEmpty() ? true : load();
    emit PreferencesChanged(QString());
    return ok;
}

qint16 clsCurrentUser::AudioDefaultCategory() const
{
    bool ok = false;
    const int value = Preference(QString::fromLatin1(kPrefAudioDefaultCategory)).toInt(&ok);
    return ok && value > 0 && value <= 32767 ? static_cast<qint16>(value) : 100;
}

void clsCurrentUser::setAudioDefaultCategory(qint16 value)
{
    setPreference(QString::fromLatin1(kPrefAudioDefaultCategory), static_cast<int>(value));
}

qint16 clsCurrentUser::StoryDefaultCategory() const
{
    bool ok = false;
    const int value = Preference(QString::fromLatin1(kPrefStoryDefaultCategory)).toInt(&ok);
    if (ok && value == -1)
        return -1;
    return ok && value > 0 && value <= 32767 ? static_cast<qint16>(value) : 100;
}

void clsCurrentUser::setStoryDefaultCategory(qint16 value)
{
    setPreference(QString::fromLatin1(kPrefStoryDefaultCategory), static_cast<int>(value));
}

qint32 clsCurrentUser::StoriesListSortOrder() const
{
    return Preference(QString::fromLatin1(kPrefStoriesListSortOrder), 0).toInt() == 1 ? 1 : 0;
}

void clsCurrentUser::setStoriesListSortOrder(qint32 value)
{
    setPreference(QString::fromLatin1(kPrefStoriesListSortOrder), value == 1 ? 1 : 0);
}

bool clsCurrentUser::SoundExSearch() const
{
    return Preference(QString::fromLatin1(kPrefSoundExSearch), true).toBool();
}

void clsCurrentUser::setSoundExSearch(bool value)
{
    setPreference(QString::fromLatin1(kPrefSoundExSearch), value);
}

qint32 clsCurrentUser::UnreadPeriod() const
{
    return m_unreadPeriod;
}

void clsCurrentUser::takeListPreferences()
{
    // A story list asks for the unread period for every row it shows.
    bool ok = false;
    const qint32 value = Preference(QString::fromLatin1(kPrefUnreadPeriod)).toInt(&ok);
    m_unreadPeriod = ok && value >= 0 ? value : 86400;
}

void clsCurrentUser::setUnreadPeriod(qint32 value)
{
    setPreference(QString::fromLatin1(kPrefUnreadPeriod), std::max<qint32>(0, value));
}

QString clsCurrentUser::DateRangeText(qint32 Index) const
{
    static const char* defaults[] = {"Last 12 Hours", "Last 48 Hours", "All Stories"};
    if (Index < 1 || Index > 3)
        return QString();
    return Preference(PrefName(kPrefDateRangeText, Index), QString::fromLatin1(defaults[Index - 1])).toString();
}

qint32 clsCurrentUser::DateRangeHours(qint32 Index) const
{
    static const qint32 defaults[] = {12, 48, 0};
    if (Index < 1 || Index > 3)
        return 0;
    bool ok = false;
    const qint32 value = Preference(PrefName(kPrefDateRangeHours, Index)).toInt(&ok);
    return ok && value >= 0 ? value : defaults[Index - 1];
}

void clsCurrentUser::setDateRange(qint32 Index, const QString& Text, qint32 Hours)
{
    if (Index < 1 || Index > 3)
        return;
    setPreference(PrefName(kPrefDateRangeText, Index), Text);
    setPreference(PrefName(kPrefDateRangeHours, Index), std::max<qint32>(0, Hours));
}

bool clsCurrentUser::SortCategories() const
{
    return Preference(QString::fromLatin1(kPrefSortCategories), true).toBool();
}

void clsCurrentUser::setSortCategories(bool value)
{
    setPreference(QString::fromLatin1(kPrefSortCategories), value);
}

bool clsCurrentUser::DisplayPreview() const
{
    return Preference(QString::fromLatin1(kPrefDisplayPreview), false).toBool();
}

void clsCurrentUser::setDisplayPreview(bool value)
{
    setPreference(QString::fromLatin1(kPrefDisplayPreview), value);
}

QString clsCurrentUser::ListFont() const
{
    return Preference(QString::fromLatin1(kPrefListFont)).toString();
}

void clsCurrentUser::setListFont(const QString& value)
{
    setPreference(QString::fromLatin1(kPrefListFont), value);
}

qint32 clsCurrentUser::PreviewPaneHeight(const QString& Layout) const
{
    return Preference(QString::fromLatin1(kPrefPreviewPaneHeight) + QLatin1Char('.') + Layout, 0).toInt();
}

void clsCurrentUser::setPreviewPaneHeight(const QString& Layout, qint32 value)
{
    setPreference(QString::fromLatin1(kPrefPreviewPaneHeight) + QLatin1Char('.') + Layout, value);
}

void clsCurrentUser::setCartRights(const QString& value)
{
    if (value == m_cartRights)
        return;
    m_cartRights = value;
    changed();
}

bool clsCurrentUser::CanAlterCart(const QString& HDReference) const
{
    if (!RestrictCarts())
        return true;
    std::vector<std::pair<qint64, qint64>> ranges;
    // Unreadable rights restrict everything rather than nothing.
    if (!ParseCartRights(m_cartRights, ranges))
        return false;
    qint64 cart = 0;
    if (!clsPlayoutSysAudio::HDRefNumber(HDReference, cart))
        return false;
    for (const auto& [first, last] : ranges) {
        if (cart >= first && cart <= last)
            return true;
    }
    return false;
}

QString clsCurrentUser::ReadLogFile() const
{
    return m_userFile.isEmpty() ? QString() : m_userFile + QStringLiteral(".read");
}

void clsCurrentUser::setStoryRead(qint32 Reference, bool Read)
{
    if (Reference <= 0 || Read == m_readStories.contains(Reference))
        return;
    ApplyReadMark(m_readOrder, m_readStories, Reference, Read);
    if (!m_userFile.isEmpty())
        logReadMarks({Read ? Reference : -Reference});
}

void clsCurrentUser::AddReadStories(const std::vector<qint32>& References)
{
    std::vector<qint32> marks;
    for (const qint32 ref : References) {
        if (ref <= 0 || m_readStories.contains(ref))
            continue;
        ApplyReadMark(m_readOrder, m_readStories, ref, true);
        marks.push_back(ref);
    }
    if (!marks.empty() && !m_userFile.isEmpty())
        logReadMarks(marks);
}

void clsCurrentUser::logReadMarks(const std::vector<qint32>& marks)
{
    const QString what = QStringLiteral("recording the read stories of user '%1'").arg(m_loginName);
    qint64 size = -1;
    {
        LockedFile log(ReadLogFile(), O_RDWR | O_APPEND | O_CREAT, LOCK_EX);
        if (log.fd >= 0) {
            QByteArray record;
            // The log must continue the user file's generation: a log left by a
            // save cut short is stale (its marks are in the user file) and would
            // hide new marks. The user file is read only when the log's first
            // line changed since last checked, i.e. once per compaction.
            const qint64 size0 = log.Size();
            qint64 head = -1;
            const bool headKnown = size0 == 0 || log.HeadGeneration(head);
            if (headKnown && (size0 == 0 || head != m_logGeneration)) {
                QJsonObject root;
                const JsonState state = ReadUserJson(m_userFile, root);
                if (state != JsonState::Damaged) {
                    const qint64 generation = state == JsonState::Ok ? Generation(root) : 0;
                    if (head != generation) {
                        if (size0 > 0 && !log.Restart(QByteArray()))
                            ReportProblem(what, QString::fromLocal8Bit(strerror(errno)), true);
                        record = '#' + QByteArray::number(generation) + '\n';
                    }
                    m_logGeneration = generation;
                }
            }
            for (const qint32 mark : marks)
                record += (mark > 0 ? '+' : '-') + QByteArray::number(std::abs(mark)) + '\n';
            if (log.Append(record))
                size = log.Size();
        }
        if (size < 0) {
            ReportProblem(what, QString::fromLocal8Bit(strerror(errno)), true);
            m_unlogged.insert(m_unlogged.end(), marks.begin(), marks.end());
        }
    }
    // The lock is released first: Save takes it again. A refused mark is kept by
    // a full save when that still works.
    if (size < 0 || size > kCompactLogBytes)
        Save();
}

void clsCurrentUser::changed() const
{
    if (!m_userFile.isEmpty())
        Save();
}

// The user file's read list and the log are merged under the log's exclusive
// lock, so marks appended by another process of the same user since this
// object was loaded are kept, and no mark can be appended between reading the
// log and emptying it. The user file is replaced first (QSaveFile, synced) and
// carries a new generation; the log is then emptied and restarted with that
// generation. A crash in between leaves a log of the older generation, which
// loading ignores: its marks are in the user file already, and replaying them
// there could move marks the cap had dropped back to the newest end.
bool clsCurrentUser::Save() const
{
    if (m_userFile.isEmpty())
        return false;
    const QString what = QStringLiteral("saving the preferences of user '%1'").arg(m_loginName);
    LockedFile log(ReadLogFile(), O_RDWR | O_CREAT, LOCK_EX);
    if (log.fd < 0) {
        ReportProblem(what, QString::fromLocal8Bit(strerror(errno)), true);
        return false;
    }

    std::deque<qint32> order;
    QSet<qint32> read;
    QJsonObject disk;
    qint64 generation = 0;
    bool applyAnyLog = false;
    switch (ReadUserJson(m_userFile, disk)) {
    case JsonState::Ok:
        generation = Generation(disk);
        LoadReadList(disk, order, read);
        break;
    case JsonState::Missing:
        break;
    case JsonState::Damaged:
        // What this object holds is the best left; the log's marks go on top.
        order = m_readOrder;
        for (const qint32 ref : order)
            read.insert(ref);
        applyAnyLog = true;
        break;
    }
    const ReadLog changes = ParseReadLog(log.ReadAll());
    if (applyAnyLog || changes.generation == generation) {
        ApplyReadMarks(order, read, changes.marks);
    }
    ApplyReadMarks(order, read, m_unlogged);
    ++generation;

    QJsonObject prefs;
    for (auto it = m_preferences.constBegin(); it != m_preferences.constEnd(); ++it)
        prefs.insert(m_prefNames.value(it.key(), it.key()), QJsonValue::fromVariant(it.value()));
    QJsonArray list;
    for (const qint32 ref : order)
        list.append(ref);
    QJsonObject root;
    root.insert(QStringLiteral("LoginName"), m_loginName);
    root.insert(QStringLiteral("Preferences"), prefs);
    root.insert(QStringLiteral("CartRights"), m_cartRights);
    root.insert(QStringLiteral("ReadStories"), list);
    root.insert(QString::fromLatin1(kGenerationKey), generation);

    QSaveFile file(m_userFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(root).toJson()) < 0 || !file.commit()) {
        ReportProblem(what, file.errorString(), true);
        return false;
    }
    m_unlogged.clear();
    // Should this fail, the next mark restarts the log (it sees a stale generation).
    if (log.Restart('#' + QByteArray::number(generation) + '\n'))
        m_logGeneration = generation;
    else
        ReportProblem(what, QString::fromLocal8Bit(strerror(errno)), true);
    return true;
}

bool clsCurrentUser::load()
{
    const QString what = QStringLiteral("reading the preferences of user '%1'").arg(m_loginName);
    // Shared lock: never the user file of one generation with the log of another.
    LockedFile log(ReadLogFile(), O_RDONLY, LOCK_SH);
    QJsonObject root;
    QString error;
    const JsonState state = ReadUserJson(m_userFile, root, &error);
    if (state == JsonState::Damaged) {
        ReportProblem(what, error, true);
        return false;
    }
    qint64 generation = 0;
    if (state == JsonState::Ok) {
        m_preferences.clear();
        m_prefNames.clear();
        const QJsonObject prefs = root.value(QStringLiteral("Preferences")).toObject();
        for (auto it = prefs.constBegin(); it != prefs.constEnd(); ++it) {
            QVariant value = it.value().toVariant();
            // JSON has one number type; whole numbers come back as integers.
            if (it.value().isDouble()) {
                const double d = it.value().toDouble();
                if (d == static_cast<double>(static_cast<qint64>(d)) && d >= -2147483648.0 && d <= 2147483647.0)
                    value = static_cast<int>(d);
            }
            m_preferences.insert(it.key().toLower(), value);
            m_prefNames.insert(it.key().toLower(), it.key());
        }
        takeListPreferences();
        m_cartRights = root.value(QStringLiteral("CartRights")).toString();
        generation = Generation(root);
    }
    // A new user (no file yet) may still have read marks in the log.
    LoadReadList(root, m_readOrder, m_readStories);
    if (log.fd >= 0) {
        const ReadLog changes = ParseReadLog(log.ReadAll());
        if (changes.generation == generation)
            ApplyReadMarks(m_readOrder, m_readStories, changes.marks);
    }
    m_logGeneration = -1; // checked again by the next mark
    ApplyReadMarks(m_readOrder, m_readStories, m_unlogged);
    return true;
}

} // namespace zeze
