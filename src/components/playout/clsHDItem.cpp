/*
 * Copies every detail field from another item into this one while keeping this item's own cart
 * reference.
 */
#include "components/playout/clsHDItem.h"

namespace zeze {

void clsHDItem::CopyDetailsFrom(const clsHDItem& other)
{
    m_title = other.m_title;
    m_author = other.m_author;
    m_outCue = other.m_outCue;
    m_duration = other.m_duration;
    m_playoutCategory = other.m_playoutCategory;
    m_newsCategory = other.m_newsCategory;
    m_audioFilename = other.m_audioFilename;
}

} // namespace zeze
