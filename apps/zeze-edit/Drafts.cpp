/*
 * Keeps editor drafts as JSON files in one session folder per Drafts object; SessionFolder creates
 * and locks that folder when it is first needed, and the destructor removes it if no drafts are
 * left. Write and Remove act only inside the session folder. Orphans scans the other session
 * folders, locks those it can, returns their drafts for one database and keeps those locks in
 * m_claimed. Forget deletes one draft and, once its folder has no drafts left, releases the
 * matching lock and removes the folder.
 */
#include "Drafts.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>

#include <algorithm>

namespace zezeedit {

namespace {
const QString kLockName = QStringLiteral("session.lock");
}

Drafts::Drafts(const QString& folder)
    : m_folder(folder.isEmpty() ? QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
                                      .filePath(QStringLiteral("drafts"))
                                : folder)
{
}

Drafts::~Drafts()
{
    // A session that ends normally has no drafts left; its folder goes with it.
    if (m_lock) {
        // The listing is taken while the lock is still held; the lock is released before the
        // removal because its file lives inside the folder.
        QDir dir(m_session);
        // Only *.json files count as drafts, so the lock file alone does not keep the folder.
        const bool empty = dir.entryList({QStringLiteral("*.json")}, QDir::Files).isEmpty();
        m_lock->unlock();
        m_lock.reset();
        if (empty)
            dir.removeRecursively();
    }
}

QString Drafts::SessionFolder()
{
    // m_lock also serves as the "session exists" flag, so the folder, its permissions and the lock
    // are set up once per Drafts object.
    if (!m_lock) {
        m_session =
            QDir(m_folder).filePath(QStringLiteral("session-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
        QDir().mkpath(m_session);
        // Drafts hold unpublished text: the user's eyes only.
        QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile::setPermissions(m_session, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_lock = std::make_unique<QLockFile>(QDir(m_session).filePath(kLockName));
        // With a stale time of 0, age alone never makes this lock stale, so a long-running session
        // keeps its drafts.
        m_lock->setStaleLockTime(0);
        // Tries once without waiting.
        m_lock->tryLock(0);
    }
    return m_session;
}

bool Drafts::Write(const QString& name, const QJsonObject& content, QString* error)
{
    // The first Write creates the session folder; QSaveFile writes to a temporary file, and only
    // commit replaces the target.
    QSaveFile f(QDir(SessionFolder()).filePath(name));
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    f.write(QJsonDocument(content).toJson(QJsonDocument::Indented));
    if (!f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

void Drafts::Remove(const QString& name)
{
    // Before any Write there is no session folder and so nothing to remove.
    if (m_lock)
        QFile::remove(QDir(m_session).filePath(name));
}

QList<Draft> Drafts::Orphans(const QString& databaseKey)
{
    QList<Draft> found;
    QDir root(m_folder);
    for (const QFileInfo& session :
         root.entryInfoList({QStringLiteral("session-*")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Skips this object's own session folder.
        if (session.absoluteFilePath() == QFileInfo(m_session).absoluteFilePath())
            continue;
        auto lock = std::make_shared<QLockFile>(QDir(session.absoluteFilePath()).filePath(kLockName));
        lock->setStaleLockTime(0);
        // Held by a running zeze-edit (or another start offering them now): not ours.
        if (!lock->tryLock(0))
            continue;
        // any records whether the folder held at least one readable, non-empty draft, for any
        // database.
        bool any = false;
        QDir dir(session.absoluteFilePath());
        for (const QFileInfo& fi : dir.entryInfoList({QStringLiteral("*.json")}, QDir::Files)) {
            QFile f(fi.absoluteFilePath());
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
            // Files that cannot be read, or that are not a JSON object with content, are skipped
            // and do not count.
            if (o.isEmpty())
                continue;
            any = true;
            // Drafts for other databases still set any, so their folder is kept and stays claimed
            // even though none of them is returned.
            if (o.value(QStringLiteral("database")).toString() == databaseKey)
                found.append(Draft{fi.absoluteFilePath(), o});
        }
        // A folder with no usable draft is released and removed at once.
        if (!any) {
            lock->unlock();
            dir.removeRecursively();
            continue;
        }
        // The folder stays locked for the rest of this object's life, or until Forget empties it,
        // so another start cannot offer the same drafts meanwhile.
        m_claimed.append(lock);
    }
    // Drafts are ordered by their "written" value, compared as text; drafts without that value
    // compare as empty and come first.
    std::sort(found.begin(), found.end(), [](const Draft& a, const Draft& b) {
        return a.content.value(QStringLiteral("written")).toString() <
               b.content.value(QStringLiteral("written")).toString();
    });
    return found;
}

void Drafts::Forget(const Draft& draft)
{
    QFile::remove(draft.file);
    const QString folder = QFileInfo(draft.file).absolutePath();
    QDir dir(folder);
    // Other drafts in the same folder keep the folder and its lock.
    if (!dir.entryList({QStringLiteral("*.json")}, QDir::Files).isEmpty())
        return;
    for (int i = 0; i < m_claimed.size(); ++i) {
        // A claimed lock's file lies inside its session folder, so comparing the lock's folder
        // with the draft's folder finds the matching lock.
        if (QFileInfo(m_claimed[i]->fileName()).absolutePath() == QFileInfo(folder).absoluteFilePath()) {
            m_claimed[i]->unlock();
            m_claimed.removeAt(i);
            break;
        }
    }
    // Removes the emptied folder, lock file included.
    dir.removeRecursively();
}

} // namespace zezeedit
