#pragma once
// Unsaved stories kept on disk so that a crash or a killed process loses
// nothing. Each running zeze-edit has a session folder under
// <AppDataLocation>/drafts, held by a lock file; each open editor writes its
// story there (QSaveFile: the old draft or the new one, never half of one).
// A session folder whose lock is stale (its process is gone) holds drafts
// to offer at the next start; a live session's drafts are left alone.
#include <QJsonObject>
#include <QList>
#include <QLockFile>
#include <QString>

#include <memory>

namespace zezeedit {

struct Draft {
    QString file;        // where it is stored
    QJsonObject content; // see StoryEditor::DraftContent
};

class Drafts {
public:
    // folder: the drafts folder (default <AppDataLocation>/drafts).
    explicit Drafts(const QString& folder = QString());
    ~Drafts();

    QString Folder() const { return m_folder; }
    // This session's folder (made and locked on first use).
    QString SessionFolder();

    // Writes atomically; name is the editor's own (a file name, no path).
    bool Write(const QString& name, const QJsonObject& content, QString* error = nullptr);
    void Remove(const QString& name);

    // Drafts left by sessions that ended without removing them, for database
    // key only (oldest first). Claims their folders: this session locks them
    // until Forget or Adopt.
    QList<Draft> Orphans(const QString& databaseKey);
    // The orphan is not wanted, or was taken over by a new editor.
    void Forget(const Draft& draft);

private:
    QString m_folder;
    QString m_session;
    std::unique_ptr<QLockFile> m_lock;
    QList<std::shared_ptr<QLockFile>> m_claimed; // orphan sessions being offered
};

} // namespace zezeedit
