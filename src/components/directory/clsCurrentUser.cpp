#include "components/directory/clsCurrentUser.h"

#include "components/playout/clsPlayoutSysAudio.h"
#include "core/Log.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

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
    Changed();
    emit PreferencesChanged(Name);
}

void clsCurrentUser::RemovePreference(const QString& Name)
{
    const QString key = Name.toLower();
    if (!m_preferences.remove(key))
        return;
    const QString stored = m_prefNames.take(key);
    Changed();
    emit PreferencesChanged(stored);
}

bool clsCurrentUser::ReloadPreferences()
{
    const bool ok = m_userFile.isEmpty() ? true : Load();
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
    bool ok = false;
    const qint32 value = Preference(QString::fromLatin1(kPrefUnreadPeriod)).toInt(&ok);
    return ok && value >= 0 ? value : 86400;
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
    Changed();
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

void clsCurrentUser::setStoryRead(qint32 Reference, bool Read)
{
    if (Reference <= 0 || Read == m_readStories.contains(Reference))
        return;
    if (Read) {
        m_readStories.insert(Reference);
        m_readOrder.push_back(Reference);
        while (static_cast<qint32>(m_readOrder.size()) > kMaxReadStories) {
            m_readStories.remove(m_readOrder.front());
            m_readOrder.erase(m_readOrder.begin());
        }
    } else {
        m_readStories.remove(Reference);
        m_readOrder.erase(std::remove(m_readOrder.begin(), m_readOrder.end(), Reference), m_readOrder.end());
    }
    Changed();
}

void clsCurrentUser::Changed() const
{
    if (!m_userFile.isEmpty())
        Save();
}

bool clsCurrentUser::Save() const
{
    if (m_userFile.isEmpty())
        return false;
    QJsonObject prefs;
    for (auto it = m_preferences.constBegin(); it != m_preferences.constEnd(); ++it)
        prefs.insert(m_prefNames.value(it.key(), it.key()), QJsonValue::fromVariant(it.value()));
    QJsonArray read;
    for (const qint32 ref : m_readOrder)
        read.append(ref);
    QJsonObject root;
    root.insert(QStringLiteral("LoginName"), m_loginName);
    root.insert(QStringLiteral("Preferences"), prefs);
    root.insert(QStringLiteral("CartRights"), m_cartRights);
    root.insert(QStringLiteral("ReadStories"), read);

    QSaveFile file(m_userFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(root).toJson()) < 0 || !file.commit()) {
        ReportProblem(QStringLiteral("saving the preferences of user '%1'").arg(m_loginName), file.errorString(), true);
        return false;
    }
    return true;
}

bool clsCurrentUser::Load()
{
    QFile file(m_userFile);
    if (!file.exists())
        return true; // a new user: everything at its default
    if (!file.open(QIODevice::ReadOnly)) {
        ReportProblem(QStringLiteral("reading the preferences of user '%1'").arg(m_loginName), file.errorString(),
                      true);
        return false;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        ReportProblem(QStringLiteral("reading the preferences of user '%1'").arg(m_loginName), error.errorString(),
                      true);
        return false;
    }
    const QJsonObject root = doc.object();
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
    m_cartRights = root.value(QStringLiteral("CartRights")).toString();
    m_readStories.clear();
    m_readOrder.clear();
    for (const auto& v : root.value(QStringLiteral("ReadStories")).toArray()) {
        const qint32 ref = v.toInt();
        if (ref > 0 && !m_readStories.contains(ref)) {
            m_readStories.insert(ref);
            m_readOrder.push_back(ref);
        }
    }
    return true;
}

} // namespace zeze
