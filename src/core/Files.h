#pragma once
// File and folder helpers.
#include "core/Export.h"
#include <QByteArray>
#include <QString>

namespace zeze {

// Full name of an unused file in folder (the user's temporary folder when empty)
// ending in "." + extension. Leaves no placeholder file behind.
ZEZE_EXPORT QString GetTempFile(const QString& folder, const QString& extension);
ZEZE_EXPORT bool RenameFile(const QString& oldName, const QString& newName);
// Fills every byte of buffer with the text's character codes, 0 past its end.
ZEZE_EXPORT void TextToBytes(QByteArray& buffer, const QString& text);
// A local file as a "file:" URL, for libraries that read a name as a URL: a
// name such as "news:clip.wav" or "http:x" then stays a file name.
ZEZE_EXPORT QByteArray LocalFileUrl(const QString& fileName);

// The folder browser's behaviours, as calls of the UI services (the dialog
// itself is drawn by the widgets layer).
class ZEZE_EXPORT FolderBrowserBehaviour {
public:
    explicit FolderBrowserBehaviour(QString initialFolder) : m_initial(std::move(initialFolder)) {}
    QString Initialised() const { return m_initial; }    // folder to select
    QString SelectionChanged(const QString& path) const; // status text
    // The typed folder does not exist: asks, creates on Yes; returns the folder to
    // select, or an empty text when nothing was created.
    QString FolderMissing(const QString& path) const;

private:
    QString m_initial;
};

} // namespace zeze
