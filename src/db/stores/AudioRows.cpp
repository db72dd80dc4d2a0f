/*
 * Builds a fresh cZezeAudio from the recordset's current row by column name. Columns that are NULL
 * are skipped, so the record keeps its own defaults for them.
 */
#include "db/stores/AudioRows.h"

#include "db/ado/Recordset.h"
#include "model/cZezeAudio.h"

namespace zeze {

std::shared_ptr<cZezeAudio> AudioFromRow(const Recordset& rs)
{
    auto audio = std::make_shared<cZezeAudio>();
    // Reference is read without a NULL check, unlike the other columns.
    audio->setReference(rs.Fields(QStringLiteral("Reference")).Int());
    // Calls the given setter with the column's text only when the column is not NULL.
    auto text = [&](const char* column, void (cZezeAudio::*set)(const QString&)) {
        const Field f = rs.Fields(QLatin1String(column));
        if (!f.IsNull())
            (audio.get()->*set)(f.Text());
    };
    if (const Field f = rs.Fields(QStringLiteral("Category")); !f.IsNull())
        audio->setCategory(qint16(f.Int()));
    text("Title", &cZezeAudio::setTitle);
    text("HDReference", &cZezeAudio::setHDReference);
    text("Author", &cZezeAudio::setAuthor);
    text("OutCue", &cZezeAudio::setOutCue);
    if (const Field f = rs.Fields(QStringLiteral("AudioDuration")); !f.IsNull())
        audio->setAudioDuration(float(f.Double()));
    if (const Field f = rs.Fields(QStringLiteral("Created")); !f.IsNull())
        audio->setCreated(f.Date());
    if (const Field f = rs.Fields(QStringLiteral("LastModified")); !f.IsNull())
        audio->setLastModified(f.Date());
    // Set last, after all the setters have run, so a record that was just read counts as unedited.
    audio->setEdited(false);
    return audio;
}

} // namespace zeze
