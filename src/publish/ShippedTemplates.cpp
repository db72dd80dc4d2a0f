/*
 * Finds the folder of templates that ship with the program and copies them into a station's
 * template folder. InstallShippedTemplates calls ShippedTemplatesFolder first; when no folder is
 * found, or the target is empty or cannot be created, nothing is copied and the list is empty.
 */
#include "publish/ShippedTemplates.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zeze {

QString ShippedTemplatesFolder()
{
    QStringList candidates;
    const QString env = qEnvironmentVariable("ZEZE_TEMPLATES");
    if (!env.isEmpty())
        candidates << env;
    const QString bin = QCoreApplication::applicationDirPath();
    candidates << QDir(bin).filePath(QStringLiteral("../share/zeze/templates"))
               << QDir(bin).filePath(QStringLiteral("../../share/templates"))
               << QDir(bin).filePath(QStringLiteral("../../../share/templates"));
#ifdef ZEZE_TEMPLATE_DIR
    candidates << QStringLiteral(ZEZE_TEMPLATE_DIR);
#endif
    // The first candidate that exists and holds at least one .htm or .html file wins, so an
    // environment folder with no templates falls through to the next candidate.
    for (const QString& c : candidates)
        if (QDir(c).exists() &&
            !QDir(c).entryList({QStringLiteral("*.htm"), QStringLiteral("*.html")}, QDir::Files).isEmpty())
            return QDir::cleanPath(c);
    return QString();
}

QStringList InstallShippedTemplates(const QString& templateFolder)
{
    QStringList copied;
    const QString from = ShippedTemplatesFolder();
    if (from.isEmpty() || templateFolder.isEmpty() || !QDir().mkpath(templateFolder))
        return copied;
    for (const QFileInfo& fi : QDir(from).entryInfoList(QDir::Files)) {
        const QString target = QDir(templateFolder).filePath(fi.fileName());
        // A file already in the target is skipped, so a station's edited template is never
        // replaced; a failed copy is left out of the returned names.
        if (QFileInfo::exists(target))
            continue;
        if (QFile::copy(fi.absoluteFilePath(), target))
            copied << fi.fileName();
    }
    return copied;
}

} // namespace zeze
