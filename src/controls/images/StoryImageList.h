#pragma once
// A story's pictures as the images strip shows them, and the changes a host
// makes from the strip's events: pictures dropped or added, moved up or down,
// removed. Every change goes to the database at once (StoryAttachments and the
// story files folder), so other workstations see it when they reload.
//
//   StoryImageList images(db, story);
//   strip.Clear(); for (auto& f : images.ImageFiles()) strip.AddImage(f);
//   connect(&strip, &uStoryImages::ImageUpClicked, [&](qint16, QString path) {
//       if (images.MoveUp(path)) rebuild(); });
//
// The strip shows what the story counts as an image: .jpg, .gif and .bmp files.
#include "core/Export.h"
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <memory>

namespace zeze {

class cZezeDB;
class cZezeStory;

class ZEZE_EXPORT StoryImageList {
public:
    StoryImageList(cZezeDB& db, std::shared_ptr<cZezeStory> story);

    // Full paths of the story's pictures, in order.
    QStringList ImageFiles() const;
    qint32 Count() const;
    // The most pictures a story may have (the database's MaxImages; 0 = no limit).
    qint32 MaxImages() const;

    // Copies picture files into the story, in order, while there is room.
    // Returns how many were added; refused gets one line per file left out.
    qint32 AddFiles(const QStringList& files, QStringList* refused = nullptr);
    bool MoveUp(const QString& imagePath);
    bool MoveDown(const QString& imagePath);
    bool Remove(const QString& imagePath);
    // Reads the list again from the database.
    bool Reload();

    // Whether a file name is one the story counts as a picture.
    static bool IsStoryImageName(const QString& fileName);
    // The name a person gave the picture: a story file ("StoryFiles/<story>-<name>")
    // without the story's number; any other file's own name.
    static QString DisplayName(const QString& imagePath);

private:
    // The attachment name behind a path the strip shows; empty when not the story's.
    QString attachmentName(const QString& imagePath) const;
    bool move(const QString& imagePath, bool up);

    cZezeDB& m_db;
    std::shared_ptr<cZezeStory> m_story;
};

} // namespace zeze
