#include "db/stores/AudioRows.h"

#include "db/ado/Recordset.h"
#include "model/cZezeAudio.h"

namespace zeze {

std::shared_ptr<cZezeAudio> AudioFromRow(const Recordset& rs)
{
    auto audio = std::make_shared<cZezeAudio>();
    audio->setReference(rs.Fields(QStringLiteral("Reference")).Int());
    auto text = [&](const char* column, void (cZezeAudio::*set)(const QString&)) {
        const Field f = rs.Fields(QLatin1String(column));
        if (!f.IsNull())
            (audio.get()->*set)(f.Text());
    };
    if (!rs.IsNull(QStringLiteral("Category")))
        audio->setCategory(qint16(rs.Fields(QStringLiteral("Category")).Int()));
    text("Title", &cZezeAudio::setTitle);
    text("HDReference", &cZezeAudio::setHDReference);
    text("Author", &cZezeAudio::setAuthor);
    text("OutCue", &cZezeAudio::setOutCue);
    if (!rs.IsNull(QStringLiteral("AudioDuration")))
        audio->setAudioDuration(float(rs.Fields(QStringLiteral("AudioDuration")).Double()));
    if (!rs.IsNull(QStringLiteral("Created")))
        audio->setCreated(rs.Fields(QStringLiteral("Created")).Date());
    if (!rs.IsNull(QStringLiteral("LastModified")))
        audio->setLastModified(rs.Fields(QStringLiteral("LastModified")).Date());
    audio->setEdited(false);
    return audio;
}

} // namespace zeze
