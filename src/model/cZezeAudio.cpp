/*
 * Setters of the audio record store a value and call markEdited. setEdited raises the Edited
 * signal only when the flag actually changes.
 */
#include "model/cZezeAudio.h"

namespace zeze {

cZezeAudio::cZezeAudio(QObject* parent) : QObject(parent) {}

cZezeAudio::~cZezeAudio() = default;

// The text, reference and category setters return early on an equal value, so setting them again
// does not call markEdited.
void cZezeAudio::setReference(qint32 value)
{
    if (value == m_reference)
        return;
    m_reference = value;
    markEdited();
}

void cZezeAudio::setHDReference(const QString& value)
{
    if (value == m_hdReference)
        return;
    m_hdReference = value;
    markEdited();
}

void cZezeAudio::setTitle(const QString& value)
{
    if (value == m_title)
        return;
    m_title = value;
    markEdited();
}

void cZezeAudio::setAuthor(const QString& value)
{
    if (value == m_author)
        return;
    m_author = value;
    markEdited();
}

void cZezeAudio::setOutCue(const QString& value)
{
    if (value == m_outCue)
        return;
    m_outCue = value;
    markEdited();
}

void cZezeAudio::setCategory(qint16 value)
{
    if (value == m_category)
        return;
    m_category = value;
    markEdited();
}

// Dates and duration are not compared, so setting even the same value calls markEdited.
void cZezeAudio::setCreated(const QDateTime& value)
{
    m_created = value;
    markEdited();
}

void cZezeAudio::setLastModified(const QDateTime& value)
{
    m_lastModified = value;
    markEdited();
}

void cZezeAudio::setAudioDuration(float value)
{
    m_audioDuration = value;
    markEdited();
}

void cZezeAudio::setEdited(bool value)
{
    if (value == m_edited)
        return;
    m_edited = value;
    emit Edited(value);
}

void cZezeAudio::ResetDates()
{
    setLastModified(QDateTime());
    setCreated(QDateTime());
}

// Goes through setReference, so an item already at 0 is not marked again.
void cZezeAudio::ClearReference()
{
    setReference(0);
}

} // namespace zeze
