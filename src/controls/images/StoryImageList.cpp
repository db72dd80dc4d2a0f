/*
 * Wraps one story and the database so the images strip can list, add, reorder and remove pictures;
 * every change is a cZezeDB call on the story. The strip's paths are matched back to attachment
 * names by comparing cleaned full paths. The story may be null, in which case the lists are empty
 * and every change fails; the database reference must outlive the object.
 */
#include "controls/images/StoryImageList.h"

#include "core/Log.h"
#include "db/cZezeDB.h"
#include "db/cZezeDBSettings.h"
#include "model/cZezeStory.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstdlib>

namespace zeze {

StoryImageList::StoryImageList(cZezeDB& db, std::shared_ptr<cZezeStory> story) : m_db(db), m_story(std::move(story)) {}

QStringList StoryImageList::ImageFiles() const
{
    QStringList files;
    if (!m_story)
        return files;
    // Indices are 1-based; paths are cleaned the same way attachmentName cleans them, so a path
    // from here matches there.
    for (qint16 i = 1; i <= m_story->NumberAttachedImages(); ++i)
        files << QDir::cleanPath(m_story->AttachedImageFullFileName(i));
    return files;
}

qint32 StoryImageList::Count() const
{
    return m_story ? m_story->NumberAttachedImages() : 0;
}

qint32 StoryImageList::MaxImages() const
{
    const cZezeDBSettings* settings = m_db.Settings();
    // No settings, or a negative setting, count as 0, which means no limit.
    return settings ? qMax<qint32>(0, settings->MaxImages()) : 0;
}

bool StoryImageList::IsStoryImageName(const QString& fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    // Case-insensitive, and .jpeg is not counted, unlike in the editor's list.
    return suffix == QLatin1String("jpg") || suffix == QLatin1String("gif") || suffix == QLatin1String("bmp");
}

QString StoryImageList::DisplayName(const QString& imagePath)
{
    const QFileInfo info(imagePath);
    const QString name = info.fileName();
    if (info.dir().dirName().compare(QLatin1String("StoryFiles"), Qt::CaseInsensitive) != 0)
        return name;
    // Strips a leading run of digits and its hyphen: "12-cat.jpg" shows as "cat.jpg"; a name
    // without that prefix is kept whole.
    static const QRegularExpression stored(QStringLiteral("^[0-9]+-(.+)$"));
    const QRegularExpressionMatch m = stored.match(name);
    return m.hasMatch() ? m.captured(1) : name;
}

qint32 StoryImageList::AddFiles(const QStringList& files, QStringList* refused)
{
    LogTrace trace(QStringLiteral("StoryImageList:AddFiles"));
    auto refuse = [&](const QString& file, const QString& why) {
        trace.Line(QStringLiteral("Picture not added (") + file + QStringLiteral(") : ") + why, 5);
        if (refused)
            *refused << QFileInfo(file).fileName() + QStringLiteral(": ") + why;
    };
    qint32 added = 0;
    // A story without a positive Reference counts as unsaved, so every file is refused.
    if (!m_story || m_story->Reference() <= 0) {
        for (const QString& f : files)
            refuse(f, QStringLiteral("the story must be saved before pictures can be attached"));
        return 0;
    }
    for (const QString& file : files) {
        const QFileInfo info(file);
        // The limit and Count are read again for each file, and the checks run in this order, so
        // the first failing reason is the one reported.
        const qint32 limit = MaxImages();
        if (!info.isFile()) {
            refuse(file, QStringLiteral("there is no such file"));
        } else if (!IsStoryImageName(info.fileName())) {
            refuse(file, QStringLiteral("only .jpg, .gif and .bmp pictures can be attached (open it in the image "
                                        "editor and save it as .jpg)"));
        } else if (limit > 0 && Count() >= limit) {
            refuse(file, QStringLiteral("the story already has the most pictures allowed (%1)").arg(limit));
        } else if (m_story->GetAttachedFileIndex(info.fileName()) > 0) {
            refuse(file, QStringLiteral("the story already has a picture of that name"));
        } else if (!m_db.AddAttachmentToStory(m_story, info.absoluteFilePath())) {
            refuse(file, QStringLiteral("it could not be copied into the story files folder"));
        } else {
            ++added;
        }
    }
    return added;
}

QString StoryImageList::attachmentName(const QString& imagePath) const
{
    if (!m_story)
        return QString();
    const QString wanted = QDir::cleanPath(imagePath);
    for (qint16 i = 1; i <= m_story->NumberAttachments(); ++i) {
        if (QDir::cleanPath(m_story->AttachmentFullFileName(i)) == wanted)
            return m_story->AttachmentFileName(i);
    }
    return QString();
}

bool StoryImageList::move(const QString& imagePath, bool up)
{
    const QString name = attachmentName(imagePath);
    if (name.isEmpty())
        return false;
    // Other attachments (documents) sit between the pictures: step past them
    // to the neighbouring picture, or the strip would show no change.
    const qint16 from = m_story->GetAttachedFileIndex(name);
    qint16 to = from;
    do {
        to += up ? -1 : 1;
    } while (to >= 1 && to <= m_story->NumberAttachments() && !IsStoryImageName(m_story->AttachmentFileName(to)));
    if (to < 1 || to > m_story->NumberAttachments())
        return false;
    // MoveStoryAttachment moves one place per call, so it is repeated once per position crossed;
    // e.g. with picture, document, picture, moving the last one up takes two calls. A failure part
    // way returns false and keeps the earlier steps.
    for (qint16 step = 0; step < std::abs(to - from); ++step) {
        if (!m_db.MoveStoryAttachment(m_story, name, up))
            return false;
    }
    return true;
}

bool StoryImageList::MoveUp(const QString& imagePath)
{
    return move(imagePath, true);
}

bool StoryImageList::MoveDown(const QString& imagePath)
{
    return move(imagePath, false);
}

bool StoryImageList::Remove(const QString& imagePath)
{
    const QString name = attachmentName(imagePath);
    // A path that matches no attachment returns false without touching the database.
    return !name.isEmpty() && m_db.RemoveAttachmentFromStory(m_story, name);
}

bool StoryImageList::Reload()
{
    return m_story && m_db.ReadStoryAttachments(m_story);
}

} // namespace zeze
